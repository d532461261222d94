// The GUI frame and the drawing library in a running game: the GUI size and
// panel colours, the text routines, key glyphs, shapes and the coloured text
// renderer, each drawing read back from a surface and compared with what
// the runner's own built-ins draw for the same picture.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

namespace gui_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

Var v_inside{"inside"}, v_after{"after"};

constexpr int kW = 128, kH = 64; // the size Drawn reads back
constexpr int32_t kWhite = 0xFFFFFF, kShadow = 1967879;

bool Blank(const std::vector<uint32_t>& pixels)
{
    for (const uint32_t p : pixels)
        if (p != 0)
            return false;
    return true;
}

// [the two drawings give the same pixels, the first drew something]
Value Same(const std::function<void()>& draw, const std::function<void()>& expected)
{
    const std::vector<uint32_t> a = Drawn(draw), b = Drawn(expected);
    return Arr({a == b, !Blank(a)});
}
const char* const kSame = "[true, true]";

// A colour word's pixel on a surface, opaque.
uint32_t Opaque(int32_t colour) { return 0xFF000000u | uint32_t(colour); }

bool Holds(const std::vector<uint32_t>& pixels, uint32_t pixel)
{
    for (const uint32_t p : pixels)
        if (p == pixel)
            return true;
    return false;
}

// The settings, the run state and the input controller as a new game has them.
Value PrepareGui()
{
    L(ovl_Script_default_set_settings);
    L(ovl_Script_default_set_file);
    TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
    CallScript(ovl_Script_default_set_controls, caller, caller, nullptr, 0);
    return Value();
}

void WithRoom(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    harness::TestRoom& room = h.AddRoom("r_test_gui", 384, 216);
    room.Place(obj::o_Controller_main, 0, 0);
}

Value GuiSize() { return Arr({f_display_get_gui_width(nullptr), f_display_get_gui_height(nullptr)}); }

TEST(Gui, FrameSizesAndColours)
{
    RunCases(
        {
            {"set up", PrepareGui, "undefined"},
            {"sizes",
             [] {
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 for (const Value& size : {Value(), Value(2), Value(1.5)}) {
                     const Value r = size.IsUndefined() ? L(ovl_Script_GUI_init) : L(ovl_Script_GUI_init, {size});
                     out[i++] = Arr({r, GuiSize()});
                 }
                 L(ovl_Script_GUI_init, {Value()});
                 out[i++] = GuiSize();
                 return out;
             },
             "[[-4, [384, 216]], [-4, [768, 432]], [-4, [576, 324]], [384, 216]]"},
            {"panel colours",
             [] {
                 global[v_PLAYER_COLOR] = Arr({200, 100, 50});
                 const Value out = Arr({L(ovl_Script_GUI_get_bg_colour), L(ovl_Script_GUI_get_bg_colour, {0}),
                                        L(ovl_Script_GUI_get_bg_colour, {0.5}), L(ovl_Script_GUI_get_bg_colour, {-0.5}),
                                        L(ovl_Script_GUI_get_bg_colour, {2})});
                 global[v_PLAYER_COLOR] = Arr({7, 7, 50});
                 return out;
             },
             "[" + std::to_string(200 + 100 * 256 + 50 * 65536) + ", 0, " + std::to_string(100 + 50 * 256 + 25 * 65536) +
                 ", " + std::to_string(25 + 50 * 256 + 100 * 65536) + ", " +
                 std::to_string(400 + 200 * 256 + 100 * 65536) + "]"},
            // 0.5 is neutral for both: brightness 0.25 with saturation 0.5 halves a colour.
            {"the brightness pair",
             [] {
                 global[v_Settings][v_VISUAL][v_brightness] = 0.25;
                 global[v_Settings][v_VISUAL][v_saturation] = 0.5;
                 Value inside;
                 const std::vector<uint32_t> through = Drawn([&] {
                     L(ovl_Script_GUI_draw_start);
                     inside = f_shader_current(nullptr);
                     f_draw_rectangle_colour(nullptr, 0, 0, kW, kH, 0x3264C8, 0x3264C8, 0x3264C8, 0x3264C8, false);
                     L(ovl_Script_GUI_draw_end);
                 });
                 return Arr({inside, f_shader_current(nullptr), double(through[size_t(kW) * 10 + 10])});
             },
             "[" + std::to_string(sh::sh_brightness_saturation) + ", -1, " + std::to_string(Opaque(0x193264)) + "]"},
        },
        {}, WithRoom);
}

// The size factor that fills the window follows its height in full screen.
TEST(Gui, FullscreenSizeFollowsTheWindow)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    WithRoom(h);
    h.Display(2560, 1440);
    h.Probe(0, "set up", [] {
        PrepareGui();
        return "";
    });
    auto sizes = [] {
        return Show(Arr({f_window_get_height(nullptr), L(ovl_Script_GUI_get_size_fullscreen),
                         L(ovl_Script_GUI_get_scaled_value, {768}), L(ovl_Script_GUI_get_scaled_value, {0})}));
    };
    h.Probe(0, "at the start", sizes);
    // A size set in one step is the window's from the next.
    h.Probe(0, "resize", [] {
        f_window_set_size(nullptr, 1920, 1080);
        return "";
    });
    h.Probe(1, "at 1080", sizes);
    h.Probe(1, "windowed", [] {
        global[v_Settings][v_VISUAL][v_fullscreen] = false;
        return Show(Arr({L(ovl_Script_GUI_get_size_fullscreen), L(ovl_Script_GUI_get_scaled_value, {768})}));
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(harness::Unexpected(r.errors).empty()) << harness::Unexpected(r.errors).front();
    EXPECT_EQ(r.Text("at the start"), "[216, 0.5, 192, 0]");
    EXPECT_EQ(r.Text("at 1080"), "[1080, 2.5, 960, 0]");
    EXPECT_EQ(r.Text("windowed"), "[2, 768]");
}

// --- texts ---------------------------------------------------------------------------------------

// A text as the game's routines draw it (through draw_text_transformed).
void Text(double x, double y, const char* text, int32_t colour)
{
    f_draw_set_colour(nullptr, colour);
    f_draw_text_transformed(nullptr, x, y, text, 1, 1, 0);
}

// A table of drawings and the built-ins' drawing each must equal.
struct DrawCase {
    const char* what;
    std::function<void()> draw, expected;
};

std::vector<DrawCase> TextCases()
{
    return {
        {"shadow with the defaults",
         [] { L(ovl_Script_draw_text_shadow, {10, 10, "Ab"}); },
         [] {
             Text(10, 10, "Ab", kShadow);
             Text(10, 11, "Ab", kShadow);
             Text(10, 10, "Ab", kWhite);
         }},
        {"shadow of size 0: one pass under the text",
         [] { L(ovl_Script_draw_text_shadow, {10, 10, "Ab", 255, 0, 0xFF0000}); },
         [] {
             Text(10, 10, "Ab", 0xFF0000);
             Text(10, 10, "Ab", 255);
         }},
        {"shadow of size 3",
         [] { L(ovl_Script_draw_text_shadow, {10, 10, "Ab", 255, 3, 0xFF0000}); },
         [] {
             for (int i = 0; i <= 3; ++i)
                 Text(10, 10 + i, "Ab", 0xFF0000);
             Text(10, 10, "Ab", 255);
         }},
        {"negative shadow: the text alone",
         [] { L(ovl_Script_draw_text_shadow, {10, 10, "Ab", 255, -1, 0xFF0000}); },
         [] { Text(10, 10, "Ab", 255); }},
        {"outline of 1: six passes",
         [] { L(ovl_Script_draw_text_outline, {10, 10, "Ab", 1, 255, 0xFF0000}); },
         [] {
             for (int j = -1; j <= 1; ++j)
                 for (int i = -1; i <= 0; ++i)
                     Text(10 + i, 10 + j, "Ab", 0xFF0000);
             Text(10, 10, "Ab", 255);
         }},
        {"outline of 2: twenty passes",
         [] { L(ovl_Script_draw_text_outline, {10, 10, "Ab", 2}); },
         [] {
             for (int j = -2; j <= 2; ++j)
                 for (int i = -2; i <= 1; ++i)
                     Text(10 + i, 10 + j, "Ab", 0);
             Text(10, 10, "Ab", kWhite);
         }},
        {"outline of 0: the text alone",
         [] { L(ovl_Script_draw_text_outline, {10, 10, "Ab", 0, 255}); },
         [] { Text(10, 10, "Ab", 255); }},
        {"negative outline: the text alone",
         [] { L(ovl_Script_draw_text_outline, {10, 10, "Ab", -2, 255}); },
         [] { Text(10, 10, "Ab", 255); }},
        // A size that is no whole number ends: its rows and columns step from -n.
        {"outline of 1.25 ends",
         [] { L(ovl_Script_draw_text_outline, {10, 10, "Ab", 1.25, 255, 0xFF0000}); },
         [] {
             for (double j = -1.25; j <= 1.25; j += 1)
                 for (double i = -1.25; i < 1.25; i += 1)
                     Text(10 + i, 10 + j, "Ab", 0xFF0000);
             Text(10, 10, "Ab", 255);
         }},
        {"sized text",
         [] { L(ovl_Script_draw_text_size, {10, 10, "Ab", 16}); },
         [] { f_draw_text_transformed(nullptr, 10, 10, "Ab", 2, 2, 0); }},
        {"scaled and turned guarded text",
         [] { L(ovl_Script_draw_text_fixed, {30, 30, "Ab", 2, 1, 90}); },
         [] { f_draw_text_transformed(nullptr, 30, 30, "Ab", 2, 1, 90); }},
        {"frame rates",
         [] {
             L(ovl_Script_draw_fps, {2, 2});
             L(ovl_Script_draw_fps_real, {2, 30});
         },
         [] {
             f_draw_text(nullptr, 2, 2, f_string(nullptr, "{0}/{1} FPS", Ref(nullptr, v_fps.Id()).Get(), 60));
             f_draw_text(nullptr, 2, 30, f_string(nullptr, "{0} RFPS", Ref(nullptr, v_fps_real.Id()).Get()));
         }},
    };
}

TEST(Gui, TextRoutines)
{
    std::vector<Case> cases = {{"set up", PrepareGui, "undefined"}};
    for (const DrawCase& c : TextCases())
        cases.push_back({c.what, [c] { return Same(c.draw, c.expected); }, kSame});
    cases.push_back({"colour left at the text's",
                     [] {
                         L(ovl_Script_draw_text_shadow, {10, 10, "Ab", 255, 1, 0xFF0000});
                         const Value shadow = f_draw_get_colour(nullptr);
                         L(ovl_Script_draw_text_outline, {10, 10, "Ab", 1, 0x00FF00, 0xFF0000});
                         return Arr({shadow, f_draw_get_colour(nullptr)});
                     },
                     "[255, 65280]"});
    cases.push_back({"both alignments, cut towards zero",
                     [] {
                         L(ovl_Script_draw_set_align, {1.9, 0.5});
                         const Value out = Arr({f_draw_get_halign(nullptr), f_draw_get_valign(nullptr)});
                         L(ovl_Script_draw_set_align, {2, 2});
                         return Arr({out, f_draw_get_halign(nullptr), f_draw_get_valign(nullptr)});
                     },
                     "[[1, 0], 2, 2]"});
    // A text that cannot be drawn: an error line, and the caller is deactivated.
    cases.push_back({"guarded text",
                     [] {
                         TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
                         const Value args[] = {10, 10, Value::NewStruct(), Value::NewArray()};
                         const Value r = CallScript(ovl_Script_draw_text_fixed, caller, caller, args, 4);
                         return Arr({r, f_instance_exists(nullptr, obj::o_Controller_main)});
                     },
                     "[undefined, 0]"});
    RunCases(
        cases,
        [](const harness::RunResult& r) {
            EXPECT_NE(r.output.find(" [!] TRYING TO DRAW A TEXT THAT DOESN'T EXIST: \n {"), std::string::npos)
                << r.output;
        },
        WithRoom, {"TRYING TO DRAW A TEXT THAT DOESN'T EXIST: "});
}

// --- key glyphs ----------------------------------------------------------------------------------

// The input controller's sheets and keyboard map, as a test sets them.
void Device(bool gamepad, std::vector<std::pair<const char*, int32_t>> keys = {})
{
    Value keymap = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP);
    Value keyboard = keymap.At(0);
    for (const auto& [action, code] : keys)
        SetMember(keyboard, action, code);
    game::ObjectVar_Set(obj::o_Controller_inputs, v_CURRENT_KEYMAP_IS_GAMEPAD, gamepad);
}

void Part(int32_t sheet, int32_t left, int32_t top, double x, double y, int32_t w = 8, int32_t h = 9)
{
    f_draw_sprite_part(nullptr, sheet, 0, left, top, w, h, x, y);
}

// The key's character centred on (x, y) as the glyph prints it.
void Letter(double x, double y, const char* letter)
{
    f_draw_set_font(nullptr, fnt::font_1);
    f_draw_set_halign(nullptr, 1);
    f_draw_set_valign(nullptr, 1);
    f_draw_set_colour(nullptr, kWhite);
    f_draw_text_transformed(nullptr, x, y, letter, 1, 1, 0);
    Draw_Reset();
}

Value Mini(int32_t action, double x = 40, double y = 30)
{
    return L(ovl_Script_draw_key_mini, {action, 0, x, y});
}

// The drawing state as the glyph routines must give it back.
Value StateNow()
{
    return Arr({f_draw_get_halign(nullptr), f_draw_get_valign(nullptr), f_draw_get_alpha(nullptr),
                f_draw_get_colour(nullptr), f_draw_get_font(nullptr)});
}

TEST(Gui, KeyGlyphs)
{
    RunCases(
        {
            {"set up", PrepareGui, "undefined"},
            {"gamepad: the pad sheet's cell, no letter",
             [] {
                 Device(true);
                 return Same([] { Mini(5, 100, 50); }, [] { Part(spr::s_keys_gamepad_a, 16, 0, 96, 46); });
             },
             kSame},
            {"gamepad: another sheet in use",
             [] {
                 Value sheets = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP_SPRITE);
                 sheets[1] = spr::s_item_sheet;
                 game::ObjectVar_Set(obj::o_Controller_inputs, v_CURRENT_KEYMAP_SPRITE, sheets);
                 const Value out = Same([] { Mini(9); }, [] { Part(spr::s_item_sheet, 16, 9, 36, 26); });
                 sheets[1] = spr::s_keys_gamepad_a;
                 game::ObjectVar_Set(obj::o_Controller_inputs, v_CURRENT_KEYMAP_SPRITE, sheets);
                 return out;
             },
             kSame},
            {"keyboard: a letter key on the action's cap",
             [] {
                 Device(false, {{"attack", 75}});
                 return Same([] { Mini(5); }, [] {
                     Part(spr::s_keys_keyboard, 16, 0, 36, 26);
                     Letter(40, 30, "K");
                 });
             },
             kSame},
            {"keyboard: the caller's state comes back",
             [] {
                 f_draw_set_halign(nullptr, 2);
                 f_draw_set_valign(nullptr, 2);
                 f_draw_set_alpha(nullptr, 0.5);
                 f_draw_set_colour(nullptr, 255);
                 f_draw_set_font(nullptr, fnt::font_5);
                 const Value before = StateNow();
                 Mini(5);
                 const Value after = StateNow();
                 Draw_Reset();
                 return Arr({Equal(Show(before), Show(after)), after.At(0), after.At(1), after.At(3), after.At(4)});
             },
             "[true, 2, 2, 255, " + std::to_string(fnt::font_5) + "]"},
            {"keyboard: an arrow key shows its arrow",
             [] {
                 // Whichever member the action names, bound to the up arrow.
                 Device(false, {{"jump", 38}, {"confirm", 38}, {"special", 37}});
                 return Arr({Same([] { Mini(16); }, [] { Part(spr::s_keys_keyboard, 0, 27, 36, 26); }),
                             Same([] { Mini(7); }, [] { Part(spr::s_keys_keyboard, 24, 27, 36, 26); })});
             },
             "[[true, true], [true, true]]"},
            {"keyboard: directions and start print no letter",
             [] {
                 Device(false, {{"up", 87}, {"start", 80}});
                 return Arr({Same([] { Mini(3); }, [] { Part(spr::s_keys_keyboard, 0, 27, 36, 26); }),
                             Same([] { Mini(14); }, [] { Part(spr::s_keys_keyboard, 16, 18, 36, 26); }),
                             Same([] { Mini(0); }, [] { Part(spr::s_keys_keyboard, 0, 18, 36, 26); })});
             },
             "[[true, true], [true, true], [true, true]]"},
            {"cells by action",
             [] {
                 Device(true);
                 Value out = Value::NewArray();
                 int32_t i = 0;
                 const struct { int32_t action, left, top; } cells[] = {
                     {8, 8, 0}, {17, 8, 0}, {7, 24, 0}, {11, 0, 9}, {13, 0, 9}, {12, 8, 9}, {10, 24, 9},
                     {15, 8, 18}, {4, 8, 27}, {2, 16, 27}, {1, 24, 27}, {6, 0, 0}, {99, 0, 0}};
                 for (const auto& c : cells)
                     out[i++] = Same([&] { Mini(c.action); },
                                     [&] { Part(spr::s_keys_gamepad_a, c.left, c.top, 36, 26); }).At(0);
                 return out;
             },
             "[true, true, true, true, true, true, true, true, true, true, true, true, true]"},
            {"label",
             [] {
                 Device(false, {{"action", 69}});
                 f_draw_set_colour(nullptr, 255);
                 const Value before = StateNow();
                 const Value same = Same(
                     [] { L(ovl_Script_draw_key_label, {10, 20, 8, "Go"}); },
                     [] {
                         Part(spr::s_keys_keyboard, 8, 0, 6, 16);
                         Letter(10, 20, "E");
                         f_draw_set_valign(nullptr, 1);
                         Text(16, 20, "Go", 16761538);
                     });
                 f_draw_set_colour(nullptr, 255);
                 L(ovl_Script_draw_key_label, {10, 20, 8});
                 return Arr({same, Equal(Show(before), Show(StateNow()))});
             },
             "[[true, true], true]"},
            {"large glyphs",
             [] {
                 return Arr({Same([] { L(ovl_Script_draw_key, {5, 0, 40, 30}); },
                                  [] { Part(spr::s_keys_large, 32, 0, 32, 22, 16, 16); }),
                             Same([] { L(ovl_Script_draw_key, {12, 0, 40, 30}); },
                                  [] { Part(spr::s_keys_large, 0, 0, 32, 22, 16, 16); }),
                             Same([] { L(ovl_Script_draw_key, {13, 0, 40, 30, 32, 32}); },
                                  [] { Part(spr::s_keys_large, 0, 16, 32, 22, 32, 32); }),
                             Blank(Drawn([] {
                                 L(ovl_Script_draw_key, {-1, 0, 40, 30});
                                 L(ovl_Script_draw_key, {5, -1, 40, 30});
                             }))});
             },
             "[[true, true], [true, true], [true, true], true]"},
        },
        {}, WithRoom);
}

// --- the coloured text renderer --------------------------------------------------------------------

constexpr int32_t kGold = 46076, kCoral = 5275647, kHpColour = 5046527, kHpShadow = 2887050;
const std::string kHpIcon = "\xEC\x9C\xB8", kKeyMark = "\xEC\x8D\x90";

double Width(const std::string& text) { return f_string_width(nullptr, text).Real(); }

// The renderer with its shadow and spacing corrections off, at (10, 10).
void Coloured(const std::string& text, Value keys = Value::NewArray(), bool shadow = false)
{
    L(ovl_Script_textbox_draw_colored_text, {10, 10, text, Value::NewArray(), shadow, keys, false});
}

// Each character of `shown` at 10 + the width of `before` (the text still in the message ahead of it).
struct Glyph {
    std::string before, c;
    int32_t colour;
};
void Glyphs(const std::vector<Glyph>& glyphs, double y = 10)
{
    for (const Glyph& g : glyphs)
        Text(10 + Width(g.before), y, g.c.c_str(), g.colour);
}

std::vector<DrawCase> ColouredCases()
{
    return {
        {"a gold word between stars, the stars not drawn",
         [] { Coloured("ab*cd*e"); },
         [] { Glyphs({{"", "a", kWhite}, {"a", "b", kWhite}, {"ab", "c", kGold}, {"abc", "d", kGold},
                      {"abcd", "e", kWhite}}); }},
        {"visible brackets in their span's colour",
         [] { Coloured("a[b]c"); },
         [] { Glyphs({{"", "a", kWhite}, {"a", "[", kCoral}, {"a[", "b", kCoral}, {"a[b", "]", kCoral},
                      {"a[b]", "c", kWhite}}); }},
        {"any closer ends the open span and is drawn in its colour",
         [] { Coloured("*a]b"); },
         [] { Glyphs({{"", "a", kGold}, {"a", "]", kGold}, {"a]", "b", kWhite}}); }},
        {"an opener inside a span opens nothing",
         [] { Coloured("*a[b*c"); },
         [] { Glyphs({{"", "a", kGold}, {"a", "[", kGold}, {"a[", "b", kGold}, {"a[b", "c", kWhite}}); }},
        {"a skip mark hides itself and the character after it",
         [] { Coloured("a|bc/c"); },
         [] { Glyphs({{"", "a", kWhite}, {"a|b", "c", kWhite}}); }},
        {"the HP icon opens its span with its own shadow",
         [] { Coloured(kHpIcon + "x*y", Value::NewArray(), true); },
         [] {
             f_draw_sprite(nullptr, spr::s_stat_icons, 5, 11, 15);
             for (const auto& [c, colour, shadow] : {std::tuple{"x", kHpColour, kHpShadow},
                                                      std::tuple{"y", kWhite, kShadow}}) {
                 const double x = 10 + Width(kHpIcon + (c == std::string("x") ? "" : "x"));
                 Text(x, 11, c, shadow);
                 Text(x, 10, c, colour);
             }
         }},
        {"a stat icon without a span: a star after it opens one",
         [] { Coloured("\xEC\x9C\xBB*x*"); },
         [] {
             f_draw_sprite(nullptr, spr::s_stat_icons, 0, 11, 15);
             Text(10 + Width("\xEC\x9C\xBB"), 10, "x", kGold);
         }},
        {"a key glyph on the third line",
         [] { Coloured("a\nb\n" + kKeyMark, Arr({5})); },
         [] {
             Text(10, 10, "a", kWhite);
             Text(10, 21, "b", kWhite);
             L(ovl_Script_draw_key_mini, {5, 0, 7, 42});
         }},
        {"centred lines, each character centred on its own place",
         [] {
             f_draw_set_halign(nullptr, 1);
             L(ovl_Script_textbox_draw_colored_text,
               {60, 10, "ab\ncde", L(ovl_Script_textbox_get_lines_width, {"ab\ncde"}), false, Value::NewArray(), false});
         },
         [] {
             f_draw_set_halign(nullptr, 1);
             const double top = Width("ab") / 2, bottom = Width("cde") / 2;
             Text(60 - top, 10, "a", kWhite);
             Text(60 + Width("a") - top, 10, "b", kWhite);
             Text(60 - bottom, 21, "c", kWhite);
             Text(60 + Width("c") - bottom, 21, "d", kWhite);
             Text(60 + Width("cd") - bottom, 21, "e", kWhite);
         }},
    };
}

TEST(Gui, ColouredText)
{
    std::vector<Case> cases = {{"set up", PrepareGui, "undefined"}};
    for (const DrawCase& c : ColouredCases())
        cases.push_back({c.what, [c] { return Same(c.draw, c.expected); }, kSame});
    cases.push_back({"the colour left behind",
                     [] {
                         Value out = Value::NewArray();
                         int32_t i = 0;
                         for (const char* text : {"ab*c*", "ab*c", "ab"}) {
                             Drawn([&] {
                                 Coloured(text);
                                 out[i++] = f_draw_get_colour(nullptr);
                             });
                         }
                         // A base colour that is a span's own cannot close that span: the star opens again.
                         Drawn([&] {
                             f_draw_set_colour(nullptr, kGold);
                             Coloured("*a*b[c");
                             out[i++] = f_draw_get_colour(nullptr);
                         });
                         return out;
                     },
                     "[16777215, 46076, 16777215, 5275647]"});
    cases.push_back({"information text: its markers become the keys' glyphs",
                     [] {
                         Device(true);
                         auto cell = [](int32_t left) {
                             return Drawn([&] { Part(spr::s_keys_gamepad_a, left, 0, 0, 0); })[0];
                         };
                         const uint32_t attack = cell(16), special = cell(24);
                         const std::vector<uint32_t> shown = Drawn([] {
                             L(ovl_Script_draw_text_info, {4, 20, "%key% or %key%", Arr({5, 7})});
                         });
                         const std::vector<uint32_t> none = Drawn([] {
                             L(ovl_Script_draw_text_info, {4, 20, "%key% or %key%", Arr({8, 8})});
                         });
                         const Value same = Same(
                             [] { L(ovl_Script_draw_text_info, {4, 20, "%key% or", Arr({5}), false}); },
                             [] {
                                 const std::string text = " " + kKeyMark + "  or";
                                 L(ovl_Script_textbox_draw_colored_text,
                                   {4, 21, text, L(ovl_Script_textbox_get_lines_width, {text}), true, Arr({5}), false});
                             });
                         return Arr({Holds(shown, attack), Holds(shown, special), Holds(none, attack), same});
                     },
                     "[true, true, false, [true, true]]"});
    RunCases(cases, {}, WithRoom);
}

// --- shapes, fills and layers ----------------------------------------------------------------------

TBObjectBase* g_Drawn = nullptr; // the instance drawn by draw_self_ext

KIT_EVENT(o_test_drawn, Create_0)
{
    self[v_sprite_index] = spr::s_item_sheet;
    self[v_image_xscale] = 0.25;
    self[v_image_yscale] = -0.2;
    self[v_image_angle] = 30;
    self[v_image_blend] = 0x80FF40;
    self[v_image_alpha] = 0.75;
    self[v_x] = 40;
    self[v_y] = 30;
}

Value OnDrawn(int32_t code, std::vector<Value> args)
{
    g_Drawn = f_instance_find(nullptr, f_asset_get_index(nullptr, "o_test_drawn"), 0).Target();
    return CallScript(code, g_Drawn, g_Drawn, args.data(), int32_t(args.size()));
}

// Lines of a width, each from (x1, y1) to (x2, y2).
void Lines(std::initializer_list<std::array<double, 4>> lines, double width)
{
    for (const auto& [x1, y1, x2, y2] : lines)
        f_draw_line_width(nullptr, x1, y1, x2, y2, width);
}

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kW + size_t(x)]; }

TEST(Gui, ShapesFillsAndLayers)
{
    RunCases(
        {
            {"set up", PrepareGui, "undefined"},
            {"draw_self_ext with the defaults is the instance's own drawing",
             [] { return Same([] { OnDrawn(ovl_Script_draw_self_ext, {}); }, [] { f_draw_self(g_Drawn); }); },
             kSame},
            {"draw_self_ext with a position of its own",
             [] {
                 return Same([] { OnDrawn(ovl_Script_draw_self_ext, {Value(), Value(), 60, 20}); }, [] {
                     f_draw_sprite_ext(g_Drawn, spr::s_item_sheet, 0, 60, 20, 0.25, -0.2, 30, 0x80FF40, 0.75);
                 });
             },
             kSame},
            {"a square of four sides, the last edge on the first",
             [] {
                 return Same([] { L(ovl_Script_draw_figure, {40, 30, 4, 10}); },
                             [] { Lines({{50, 30, 40, 20}, {40, 20, 30, 30}, {30, 30, 40, 40}, {40, 40, 50, 30}}, 1); });
             },
             kSame},
            {"quad from white to black",
             [] {
                 const std::vector<uint32_t> p = Drawn([] {
                     L(ovl_Script_draw_quad, {Arr({0, 0}), Arr({40, 0}), Arr({0, 40}), Arr({40, 40}), kWhite, 0, 1});
                 });
                 const uint32_t top = At(p, 20, 0) & 0xFF, middle = At(p, 20, 20) & 0xFF, bottom = At(p, 20, 39) & 0xFF;
                 return Arr({top > 240, middle > 100 && middle < 160, bottom < 16, At(p, 60, 20) == 0});
             },
             "[true, true, true, true]"},
            {"wide rectangle",
             [] {
                 return Same([] { L(ovl_Script_draw_rectangle_width, {10, 10, 40, 25, 2}); },
                             [] { Lines({{10, 10, 40, 10}, {40, 10, 40, 25}, {10, 25, 40, 25}, {10, 10, 10, 25}}, 2); });
             },
             kSame},
            {"rotated rectangles",
             [] {
                 auto lit = [](const std::vector<uint32_t>& p, int x, int y) {
                     return (At(p, x, y) | At(p, x - 1, y) | At(p, x, y - 1) | At(p, x - 1, y - 1)) != 0;
                 };
                 const std::vector<uint32_t> flat = Drawn([] { L(ovl_Script_draw_rectangle_rotated, {50, 30, 10, 5, 0}); });
                 const std::vector<uint32_t> turned = Drawn([] { L(ovl_Script_draw_rectangle_rotated, {50, 30, 10, 5, 90}); });
                 const std::vector<uint32_t> filled =
                     Drawn([] { L(ovl_Script_draw_rectangle_rotated, {50, 30, 10, 5, 0, false}); });
                 return Arr({lit(flat, 60, 30), lit(flat, 50, 35), lit(flat, 50, 30), lit(turned, 55, 30),
                             lit(turned, 50, 40), lit(turned, 60, 30), lit(filled, 50, 30), lit(filled, 62, 30)});
             },
             "[true, true, false, true, true, false, true, false]"},
            {"alpha writes off keep the surface's alpha",
             [] {
                 const Value surface = f_surface_create(nullptr, 8, 8);
                 f_surface_set_target(nullptr, surface);
                 f_draw_clear_alpha(nullptr, 0, 0.5);
                 f_surface_reset_target(nullptr);
                 const uint32_t cleared = uint32_t(f_surface_getpixel_ext(nullptr, surface, 4, 4).Real());
                 f_surface_set_target(nullptr, surface);
                 L(ovl_Script_gpu_set_alpha_overwrite, {false});
                 f_draw_rectangle(nullptr, 0, 0, 8, 8, false);
                 L(ovl_Script_gpu_set_alpha_overwrite, {true});
                 f_surface_reset_target(nullptr);
                 const uint32_t p = uint32_t(f_surface_getpixel_ext(nullptr, surface, 4, 4).Real());
                 f_surface_free(nullptr, surface);
                 return Arr({(p >> 24) == (cleared >> 24), double(p & 0xFFFFFF)});
             },
             "[true, 16777215]"},
            {"screen fill over the base area whatever the GUI size",
             [] {
                 L(ovl_Script_GUI_init, {2});
                 const std::vector<uint32_t> p = Drawn([] { L(ovl_Script_draw_screen_fill, {0x3264C8, 1}); });
                 L(ovl_Script_GUI_init);
                 // Without an alpha of its own: the drawing alpha.
                 const Value half = Same(
                     [] {
                         f_draw_set_alpha(nullptr, 0.5);
                         L(ovl_Script_draw_screen_fill, {0x3264C8});
                     },
                     [] { f_draw_sprite_stretched_ext(nullptr, spr::s_pixel, 0, 0, 0, 384, 216, 0x3264C8, 0.5); });
                 return Arr({double(At(p, 0, 0)), double(At(p, kW - 1, kH - 1)), half});
             },
             "[" + std::to_string(Opaque(0x3264C8)) + ", " + std::to_string(Opaque(0x3264C8)) + ", [true, true]]"},
            {"a layer's tilemap",
             [] {
                 const Value tiles = f_layer_get_id(nullptr, "Tiles");
                 return Arr({Equal(L(ovl_Script_layer_tilemap_get_id_fixed, {tiles}),
                                   f_layer_tilemap_get_id(nullptr, tiles)),
                             L(ovl_Script_layer_tilemap_get_id_fixed, {"Backdrop"})});
             },
             "[true, -1]"},
        },
        {},
        [](harness::GameHarness& h) {
            h.BareObject(obj::o_Controller_main);
            const int32_t drawn = h.AddObject("o_test_drawn", {{"Create_0", ovl_Object_o_test_drawn_Create_0}});
            harness::TestRoom& own = h.AddRoom("r_test_shapes", 384, 216);
            own.Place(obj::o_Controller_main, 0, 0);
            own.Place(drawn, 0, 0);
            own.Tiles("Tiles", 50, ts::ts_7, {{1, 2}});
            own.Background("Backdrop", 100, -1, 0x202020);
        });
}

// A room layer drawn between the layer scripts, as the runner calls them
// around a layer: into the save-point menu's surface while it exists.
KIT_EVENT(o_test_layer, Draw_0)
{
    Self menu(f_instance_find(self, obj::o_sp_menu, 0).Target());
    if (!f_surface_exists(self, menu[v_surf_seq].Get()).Bool())
        menu[v_surf_seq] = f_surface_create(self, 16, 16);
    CallScript(ovl_Script_layer_to_surface_start, self, self, nullptr, 0);
    self[v_inside] = Equal(f_surface_get_target(self), menu[v_surf_seq].Get());
    f_draw_rectangle_colour(self, 0, 0, 4, 4, 255, 255, 255, 255, false);
    CallScript(ovl_Script_layer_to_surface_end, self, self, nullptr, 0);
    self[v_after] = Equal(f_surface_get_target(self), Ref(nullptr, v_application_surface.Id()).Get());
}

TEST(Gui, LayerDrawnIntoTheMenuSurface)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::o_sp_menu);
    const int32_t layer = h.AddObject("o_test_layer", {{"Draw_0", ovl_Object_o_test_layer_Draw_0}});
    harness::TestRoom& room = h.AddRoom("r_test_layer", 384, 216);
    room.Place(obj::o_sp_menu, 0, 0, {{"surf_seq", -1.0}}); // the menu makes its surface when it draws
    const int32_t id = room.Place(layer, 0, 0);
    h.Probe(2, "drawn", [id] {
        const Value surface = game::ObjectVar_Get(obj::o_sp_menu, v_surf_seq);
        return harness::InstanceVar(id, "inside") + " " + harness::InstanceVar(id, "after") + " " +
               std::to_string(uint32_t(f_surface_getpixel_ext(nullptr, surface, 2, 2).Real())) + " " +
               std::to_string(uint32_t(f_surface_getpixel_ext(nullptr, surface, 10, 10).Real()));
    });
    const harness::RunResult r = h.Run(2);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(harness::Unexpected(r.errors).empty()) << harness::Unexpected(r.errors).front();
    // Drawn into the surface, cleared to transparent around it, and the target given back.
    EXPECT_EQ(r.Text("drawn"), "1 1 " + std::to_string(Opaque(255)) + " 0");
}

} // namespace

} // namespace gui_test
