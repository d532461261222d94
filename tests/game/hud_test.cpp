// The HUD in a running game: the game boots as it does, then enters a test
// room with the HUD and a player that is a plain store of variables (its
// water and item states are the test's to set); the HUD's steps are probed
// frame by frame, its drawing recorded call by call at two GUI scales and
// read back from a surface, and the item, bar and map routines read back.
#include "game_cases.h"

#include "code/builtin_functions.h"
#include "gfx/batch.h"
#include "gfx/frame.h"
#include "game_index.h"
#include "gui.h"
#include "player.h"
#include "builtin_handles.h"
#include "game_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hud_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

constexpr int kIn = kBoot + 1; // the test room's first frame

Value Hud() { return f_instance_find(nullptr, obj::o_GUI_HUD, 0); }
using game_calls::Of_On;
using game_calls::Set_On;
Value Group(const Var& group) { return game::Player_Group(Self(g_pGlobalObject), group); }

// A HUD and a player that only holds variables (with what the camera reads
// as it follows it), after the boot.
struct HudRoom {
    harness::GameHarness h;
    harness::TestRoom* room = nullptr;
    int32_t player = 0;

    // hud: the HUD's object, or a test object of its own that makes one (the
    // HUD's child) in its place.
    explicit HudRoom(std::vector<std::pair<std::string, harness::Scalar>> playerVars = {},
                     std::function<int32_t(harness::GameHarness&)> hud = {})
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        h.BareObject(obj::o_Player_Zode);
        h.BareObject(obj::parent_Player);
        room = &h.AddRoom("r_test_hud", 640, 360, false);
        playerVars.insert(playerVars.begin(), {{"main_state", 0.0}, {"state", 0.0}, {"yspd", 0.0}}); // the camera follows it
        player = room->Place(obj::o_Player_Zode, 200, 200, playerVars);
        room->Place(hud ? hud(h) : int32_t(obj::o_GUI_HUD), 0, 0);
        const int32_t index = room->Index();
        h.Probe(kBoot, "enter", [index] {
            f_room_goto(nullptr, index);
            return std::string("ok");
        });
    }

    // A probe that shows what `read` answers after the frame.
    void Show(int frame, const std::string& key, std::function<Value()> read)
    {
        Show_At(h, frame, key, std::move(read));
    }
    void Do(int frame, const std::string& key, std::function<void()> act)
    {
        Show(frame, key, [act] {
            act();
            return Value();
        });
    }
    // A HUD variable after every frame from..to, as "name#frame".
    void Track(const char* name, int from, int to)
    {
        for (int f = from; f <= to; ++f)
            Show(f, std::string(name) + "#" + std::to_string(f), [name] { return Of_On(Hud(), name); });
    }

    harness::RunResult Run(int frames, const std::vector<std::string>& allowed = {})
    {
        harness::RunResult r = h.Run(frames);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const std::string& line : harness::Unexpected(r.errors)) {
            bool ok = false;
            for (const std::string& a : allowed)
                ok = ok || line.find(a) != std::string::npos;
            if (!ok)
                ADD_FAILURE() << "error line: " << line;
        }
        return r;
    }
};

std::string HudAt(const harness::RunResult& r, const char* name, int frame)
{
    return r.Text(std::string(name) + "#" + std::to_string(frame));
}

// --- state and refresh ------------------------------------------------------------------------------

TEST(Hud, FadesInItsStepsAndHidingRedrawsItsTexts)
{
    HudRoom t;
    const int fade = kIn + 2;
    t.Do(fade, "fade from 0", [] {
        Set_On(Hud(), "image_alpha", 0);
        L(ovl_Script_HUD_set_visible, {true});
    });
    t.Track("image_alpha", fade + 1, fade + 3);
    const int hide = fade + 40;
    t.Show(hide, "hidden", [] {
        const Value hud = Hud();
        f_surface_free(nullptr, Of_On(hud, "surf_HUD_text"));
        const Value r = L(ovl_Script_HUD_set_visible, {false});
        return Arr({r, Of_On(hud, "visible"), Of_On(hud, "hud_alpha_to"), f_surface_exists(nullptr, Of_On(hud, "surf_HUD_text"))});
    });
    // The next step shows it again at 0.84 of its opacity; the next pass fades it back in.
    t.Show(hide + 1, "after hiding", [] { return Arr({Of_On(Hud(), "visible"), Of_On(Hud(), "image_alpha")}); });
    // A second HUD destroys itself; the first keeps its state.
    t.Show(hide + 2, "second", [] {
        Set_On(Hud(), "skill_rot", 1234);
        f_instance_create_depth(nullptr, 0, 0, 0, obj::o_GUI_HUD);
        return Arr({f_instance_number(nullptr, obj::o_GUI_HUD), Of_On(Hud(), "skill_rot")});
    });
    const harness::RunResult r = t.Run(hide + 2);
    // image_alpha is kept in single precision.
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(std::stod(HudAt(r, "image_alpha", fade + k)), 1 - std::pow(0.84, k), 1e-6) << k;
    EXPECT_EQ(r.Text("hidden"), "[false, 0, false, 1]");
    EXPECT_EQ(r.Text("after hiding").substr(0, 4), "[1, ");
    EXPECT_NEAR(std::stod(r.Text("after hiding").substr(4)), 0.84, 0.001);
    EXPECT_EQ(r.Text("second"), "[1, 1234]");
}

// The quarter-second pass refreshes the cached values on request and the
// wheel turns and grows back by its shares.
TEST(Hud, RefreshesOnRequestAndTurnsItsWheel)
{
    HudRoom t;
    const int at = kIn + 20;
    t.Do(at, "request", [] {
        global[v_HUD_slot_selected] = 5;
        Set_On(Hud(), "item_selector_deg_max", 240);
        Set_On(Hud(), "item_selector_len", 8);
        Set_On(Hud(), "timer_update", 20);
        L(ovl_Script_HUD_update_values);
    });
    t.Track("item_selector_len", at + 1, at + 2);
    t.Track("item_selector_deg", at + 1, at + 1);
    t.Show(at + 1, "refreshed", [] {
        const Value hud = Hud();
        const Value slot1 = global[v_HUD_items].Get().At(1).Get(v_ID);
        return Arr({Of_On(hud, "update_hud_values"), Of_On(hud, "timer_update"),
                    cases::Show(Of_On(hud, "item_selector_origins")) ==
                        cases::Show(L(ovl_Script_item_get_origin, {slot1}))});
    });
    const harness::RunResult r = t.Run(at + 2);
    EXPECT_EQ(HudAt(r, "item_selector_len", at + 1), "10.4");
    EXPECT_EQ(HudAt(r, "item_selector_len", at + 2), "12.56");
    EXPECT_EQ(HudAt(r, "item_selector_deg", at + 1), "60");
    EXPECT_EQ(r.Text("refreshed"), "[false, 0, true]");
}

// --- meters -------------------------------------------------------------------------------------------

TEST(Hud, HealthClosesAFifteenthOfTheGapAndSoulsRollInTheirSteps)
{
    HudRoom t;
    const int at = kIn + 2;
    t.Do(at, "set", [] {
        Value base = Group(v_BASE), total = Group(v_TOTAL);
        total.Set(v_HP, 100);
        base.Set(v_HP, 100);
        Set_On(Hud(), "HP_act", 0);
    });
    t.Track("HP_act", at + 1, at + 5);
    // The souls count from `from` towards `to`: one step, then where it stands after `steps`.
    struct Roll {
        double from, to;
        int steps;
        const char* first;
        const char* after;
    };
    const Roll rolls[] = {
        {0, 1234, 1, "50", "50"},       {0, 600, 1, "10", "10"},    {0, 300, 1, "5", "5"},
        {0, 99, 1, "1", "1"},           {1229, 1234, 6, "1230", "1234"}, // reached exactly, then it stays
        {1234, 1134, 1, "1229", "1229"}, // a loss of 100 rolls down by 5
    };
    int frame = at;
    for (const Roll& roll : rolls) {
        const std::string key = std::to_string(int(roll.from)) + ">" + std::to_string(int(roll.to));
        t.Do(frame, "set " + key, [roll] {
            Group(v_OTHER).Set(v_SCORE, roll.from);
            Group(v_OTHER).Set(v_SCORE_NEXT, roll.to);
        });
        t.Show(frame + 1, "first " + key, [] { return Group(v_OTHER).Get(v_SCORE); });
        t.Show(frame + roll.steps, "after " + key, [] { return Group(v_OTHER).Get(v_SCORE); });
        frame += roll.steps;
    }
    t.Do(frame, "cheat", [] { global[v_Settings][v_DEBUG][v_CHEATS][v_inf_souls] = true; });
    t.Show(frame + 1, "cheat on", [] { return Group(v_OTHER).Get(v_SCORE); });
    const harness::RunResult r = t.Run(frame + 1);
    const char* const kHealth[] = {"7", "14", "20", "26", "31"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HudAt(r, "HP_act", at + 1 + i), kHealth[i]) << i;
    for (const Roll& roll : rolls) {
        const std::string key = std::to_string(int(roll.from)) + ">" + std::to_string(int(roll.to));
        EXPECT_EQ(r.Text("first " + key), roll.first) << key;
        EXPECT_EQ(r.Text("after " + key), roll.after) << key;
    }
    EXPECT_EQ(r.Text("cheat on"), "9999999");
}

TEST(Hud, OxygenRunsDownDrownsAndRefills)
{
    HudRoom t({{"main_state", 1.0}});
    t.h.RecordAudio();
    const int at = kIn + 1;
    t.Show(at, "capacity", [] { return Arr({Of_On(Hud(), "O2_max"), Of_On(Hud(), "O2_act"), Of_On(Hud(), "O2_t")}); });
    const int low = at + 6;
    t.Do(low, "nearly out", [] { Set_On(Hud(), "O2_act", 0.2); });
    t.Track("O2_act", low + 1, low + 2);
    t.Show(low + 3, "alarm", [] {
        return Arr({Of_On(Hud(), "O2_act"), Value(Ref(Hud().Target(), v_alarm.Id(), 0).Get())});
    });
    // A hit: a tenth of the maximum health, a white flash, re-armed the same frame.
    t.Do(low + 3, "hit next", [] {
        Group(v_TOTAL).Set(v_HP, 120);
        Group(v_BASE).Set(v_HP, 100);
        Ref(Hud().Target(), v_alarm.Id(), 0) = 1;
    });
    t.Show(low + 4, "hit", [] {
        return Arr({Group(v_BASE).Get(v_HP), Of_On(Hud(), "HP_white_t"), Value(Ref(Hud().Target(), v_alarm.Id(), 0).Get())});
    });
    // Out of the water: the supply refills a third a step and a pending hit is cancelled.
    t.Do(low + 4, "out", [] { Set_On(f_instance_find(nullptr, obj::parent_Player, 0), "main_state", 0); });
    t.Track("O2_act", low + 5, low + 6);
    t.Show(low + 6, "cancelled", [] { return Value(Ref(Hud().Target(), v_alarm.Id(), 0).Get()); });
    // Using an item under water counts as out of it; no control freezes the supply.
    t.Do(low + 6, "item", [] {
        const Value p = f_instance_find(nullptr, obj::parent_Player, 0);
        Set_On(p, "main_state", 1);
        Set_On(p, "state", 30);
    });
    t.Track("O2_act", low + 7, low + 7);
    t.Do(low + 7, "frozen", [] { Set_On(f_instance_find(nullptr, obj::parent_Player, 0), "main_state", 2); });
    t.Track("O2_act", low + 8, low + 8);
    const harness::RunResult r = t.Run(low + 8);
    EXPECT_EQ(r.Text("capacity"), "[100, 99.833333333333329, 180]");
    EXPECT_EQ(HudAt(r, "O2_act", low + 1), "0.033333333333333354");
    EXPECT_EQ(HudAt(r, "O2_act", low + 2), "0");
    EXPECT_EQ(r.Text("alarm"), "[0, 66]");
    EXPECT_EQ(r.Text("hit"), "[88, 14, 66]"); // the flash already counted once by the Step
    EXPECT_EQ(HudAt(r, "O2_act", low + 5), "0.33333333333333331");
    EXPECT_EQ(HudAt(r, "O2_act", low + 6), "0.66666666666666663");
    EXPECT_EQ(r.Text("cancelled"), "-1");
    EXPECT_EQ(HudAt(r, "O2_act", low + 7), "1");
    EXPECT_EQ(HudAt(r, "O2_act", low + 8), "1");
    int warnings = 0, splashes = 0;
    for (const harness::AudioCall& c : r.AudioCalls("audio_play_sound")) {
        warnings += !c.args.empty() && c.args[0] == double(snd::snd_drown_warning);
        splashes += !c.args.empty() && c.args[0] == double(snd::snd_water_splash);
    }
    EXPECT_EQ(warnings, 2); // armed, then re-armed after the hit
    EXPECT_EQ(splashes, 1);
}

// --- drawing ------------------------------------------------------------------------------------------

// The drawing built-ins the HUD's Draw GUI End calls, recorded as
// "name(args)" while they still draw.
constexpr const char* kDrawCalls[] = {"display_set_gui_size", "draw_sprite_ext",   "draw_sprite_stretched",
                                      "draw_sprite_part",     "draw_surface_ext",  "draw_rectangle",
                                      "draw_line_width",      "gpu_set_blendmode"};
constexpr size_t kDrawCount = std::size(kDrawCalls);
TRoutine g_DrawRoutines[kDrawCount] = {};
std::vector<std::string>* g_Drawn = nullptr;

template <size_t N>
void RecordedDraw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::string line = std::string(kDrawCalls[N]) + "(";
    for (int i = 0; i < argc; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.6g", kit::Value::CopyOf(&args[i]).Real());
        line += (i > 0 ? ", " : "") + std::string(number);
    }
    if (g_Drawn != nullptr)
        g_Drawn->push_back(line + ")");
    g_DrawRoutines[N](result, self, other, argc, args);
}

template <size_t... N>
void Recording(bool on, std::index_sequence<N...>)
{
    const TRoutine wrappers[] = {RecordedDraw<N>...};
    for (size_t i = 0; i < kDrawCount; ++i) {
        int id = -1, argc = 0;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        if (!FunctionId_FindByName(kDrawCalls[i], &id) || !BuiltinFunction_GetEntry(id, &entry, &routine, &argc))
            continue;
        if (on && g_DrawRoutines[i] == nullptr)
            g_DrawRoutines[i] = routine, entry->routine = wrappers[i];
        else if (!on && g_DrawRoutines[i] != nullptr)
            entry->routine = g_DrawRoutines[i], g_DrawRoutines[i] = nullptr;
    }
}

// The HUD's Draw GUI End into a surface, with its calls recorded.
std::vector<std::string> DrawHud(const Value& surface)
{
    std::vector<std::string> drawn;
    g_Drawn = &drawn;
    Recording(true, std::make_index_sequence<kDrawCount>{});
    f_surface_set_target(nullptr, surface);
    f_draw_clear_alpha(nullptr, 0, 0);
    f_event_perform(Hud().Target(), 8, 75);
    f_surface_reset_target(nullptr);
    Recording(false, std::make_index_sequence<kDrawCount>{});
    g_Drawn = nullptr;
    return drawn;
}

// Everything the HUD can show, at a scale.
void ShowAll(double scale)
{
    const Value hud = Hud();
    Set_On(hud, "_hud_scale", scale);
    Set_On(hud, "image_alpha", 1);
    Set_On(hud, "visible", true);
    Set_On(hud, "minimap_visible", true);
    Set_On(hud, "minimap_glow_t", 0);
    Set_On(hud, "O2_t", 1000);
    Set_On(hud, "O2_max", 100);
    Set_On(hud, "O2_act", 42);
    Set_On(hud, "skill_active", 0);
    Set_On(hud, "skill_time", 5);
    Set_On(hud, "skill_rot", 0);
    Set_On(hud, "item_selector_deg", 0);
    Set_On(hud, "item_selector_len", 32);
    global[v_HUD_slot_selected] = 1;
    global[v_HUD_item_selected] = 0;
}

bool Has(const std::vector<std::string>& drawn, const std::string& call)
{
    return std::find(drawn.begin(), drawn.end(), call) != drawn.end();
}

TEST(Hud, DrawsItsPartsAtItsScale)
{
    HudRoom t;
    const int at = kIn + 2;
    for (const double scale : {1.0, 2.5}) {
        t.Show(at, "calls at " + std::to_string(scale), [scale] {
            ShowAll(scale);
            const Value surface = f_surface_create(nullptr, 384 * scale, 216 * scale);
            const std::vector<std::string> drawn = DrawHud(surface);
            f_surface_free(nullptr, surface);
            const double w = 384 * scale, h = 216 * scale;
            char text[512];
            const std::string first = drawn.empty() ? "" : drawn.front(), last = drawn.empty() ? "" : drawn.back();
            auto has = [&](const char* format, auto... values) {
                std::snprintf(text, sizeof text, format, values...);
                return Value(Has(drawn, text));
            };
            const double d = 32 * std::cos(M_PI / 4);
            return Arr({first, last,
                        // the minimap frame meets the bottom-right corner; the glow on its centre cell
                        has("draw_sprite_stretched(%d, 0, %g, %g, 56, 40)", spr::s_minimap_frame, w - 56, h - 40),
                        has("draw_rectangle(%g, %g, %g, %g, 0)", w - 32, h - 24, w - 25, h - 17),
                        // the wheel's visible copy at 45 degrees around the bottom-left corner
                        has("draw_sprite_ext(%d, 1, %.6g, %.6g, 1, 1, 0, %s", spr::s_hud_slot, d, h - d, "") ||
                            std::any_of(drawn.begin(), drawn.end(),
                                        [&](const std::string& c) {
                                            char prefix[128];
                                            std::snprintf(prefix, sizeof prefix, "draw_sprite_ext(%d, 1, %.6g, %.6g,",
                                                          spr::s_hud_slot, d, h - d);
                                            return c.rfind(prefix, 0) == 0;
                                        }),
                        // the oxygen track and level line at the centre: 42 of 100
                        has("draw_line_width(%g, %g, %g, %g, 1)", w / 2 - 21, h / 2 - 3, w / 2 + 19, h / 2 - 3),
                        has("draw_line_width(%g, %g, %g, %g, 1)", w / 2 - 9.4, h / 2 - 3, w / 2 + 7.4, h / 2 - 3)});
        });
    }
    // Hidden, or with the GUI switched off, nothing at all is drawn.
    t.Show(at, "hidden", [] {
        ShowAll(1);
        Set_On(Hud(), "visible", false);
        const Value surface = f_surface_create(nullptr, 384, 216);
        const size_t hidden = DrawHud(surface).size();
        Set_On(Hud(), "visible", true);
        Set_On(Hud(), "debug_show_gui", false);
        const size_t off = DrawHud(surface).size();
        Set_On(Hud(), "debug_show_gui", true);
        Set_On(Hud(), "_hud_scale", 0);
        const size_t zero = DrawHud(surface).size();
        f_surface_free(nullptr, surface);
        return Arr({double(hidden), double(off), double(zero), f_display_get_gui_width(nullptr)});
    });
    const harness::RunResult r = t.Run(at);
    EXPECT_EQ(r.Text("calls at 1.000000"),
              "[\"display_set_gui_size(384, 216)\", \"display_set_gui_size(384, 216)\", true, true, true, true, true]");
    EXPECT_EQ(r.Text("calls at 2.500000"),
              "[\"display_set_gui_size(960, 540)\", \"display_set_gui_size(384, 216)\", true, true, true, true, true]");
    EXPECT_EQ(r.Text("hidden"), "[0, 0, 0, 384]");
}

// The bars' lengths read back: health at half, stamina full, a zero maximum empty.
TEST(Hud, BarsFillToTheirShareReadBack)
{
    HudRoom t;
    const int at = kIn + 2;
    t.Show(at, "bars", [] {
        const Value hud = Hud();
        ShowAll(1);
        Set_On(hud, "minimap_visible", false);
        Set_On(hud, "O2_t", 0);
        Set_On(hud, "skill_active", -1);
        global[v_HUD_slot_selected] = 0; // the wheel on the item in hand draws nothing
        Group(v_OTHER).Set(v_LVL, 99);  // E = 96: the full health bar is 160 long, stamina 150
        Set_On(hud, "HP_act", 50);
        Set_On(hud, "HP_max", 100);
        Set_On(hud, "STA_act", 300);
        Set_On(hud, "STA_max", 100);
        Set_On(hud, "_hud_player_xp", 0);
        Set_On(hud, "_hud_player_xp_to_up", 0);
        const Value blank = f_surface_create(nullptr, 384, 216);
        f_surface_set_target(nullptr, blank);
        f_draw_clear_alpha(nullptr, 0, 0);
        f_surface_reset_target(nullptr);
        Set_On(hud, "surf_HUD_text", blank); // the texts left out
        const Value surface = f_surface_create(nullptr, 384, 216);
        auto pixel = [&](int x, int y) { return f_surface_getpixel_ext(nullptr, surface, x, y); };
        DrawHud(surface);
        // health: x 46 .. 126 (80 of 160), row 16 .. 21; stamina: x 47 .. 197, row 25 .. 28
        const Value out = Arr({Equal(pixel(47, 18), pixel(125, 18)), Equal(pixel(125, 18), pixel(127, 18)),
                               Equal(pixel(48, 26), pixel(196, 26)), Equal(pixel(196, 26), pixel(199, 26))});
        Set_On(hud, "HP_max", 0);
        DrawHud(surface);
        const Value empty = Arr({Equal(pixel(47, 18), pixel(130, 18))});
        f_surface_free(nullptr, surface);
        return Arr({out, empty});
    });
    const harness::RunResult r = t.Run(at);
    EXPECT_EQ(r.Text("bars"), "[[true, false, true, false], [true]]");
}

// --- item, bar and map drawing -------------------------------------------------------------------------

constexpr int kDrawnW = 128, kDrawnH = 96;

// [the two drawings give the same pixels, the first drew something]
Value Same(const std::function<void()>& draw, const std::function<void()>& expected)
{
    const std::vector<uint32_t> a = Drawn(draw, kDrawnW, kDrawnH), b = Drawn(expected, kDrawnW, kDrawnH);
    bool any = false;
    for (const uint32_t p : a)
        any = any || p != 0;
    return Arr({a == b, any});
}

void Part(int32_t sprite, double left, double top, double x, double y, double xs = 1, int32_t colour = 0xFFFFFF)
{
    f_draw_sprite_part_ext(nullptr, sprite, 0, left, top, 16, 16, x, y, xs, 1, colour, 1);
}

void Line(double x1, double x2, double y, int32_t colour)
{
    f_draw_set_colour(nullptr, colour);
    f_draw_line_width(nullptr, x1, y, x2, y, 1);
}

TEST(Hud, ItemBarAndMapRoutinesReadBack)
{
    HudRoom t;
    const int at = kIn + 1;
    const std::vector<std::pair<const char*, std::function<Value()>>> cases = {
        {"item cells", [] {
             return Arr({Same([] { L(ovl_Script_draw_item_sprite, {21, 10, 10}); },
                              [] { Part(spr::s_item_sheet, 16, 16, 10, 10); }),
                         Same([] { L(ovl_Script_draw_item_sprite, {20, 10, 10}); },
                              [] { Part(spr::s_item_sheet, 0, 16, 10, 10); }),
                         Same([] { L(ovl_Script_draw_item_sprite, {3, 40, 10, Arr({-1, 1})}); },
                              [] { Part(spr::s_item_sheet, 48, 0, 40, 10, -1); }),
                         Same([] { L(ovl_Script_draw_item_shield, {4, 2.7, 10, 10}); },
                              [] { Part(spr::s_shield_sheet, 32, 16, 10, 10); })});
         }},
        // A level-2 item half-way to its next level: the first segment full, the second to 18 + 8 + 1.
        {"level bar", [] {
             const Value item = global[v_HUD_items].Get().At(0);
             const Value id = item.Get(v_ID);
             Value changed = item;
             changed.Set(v_lvl, 2);
             changed.Set(v_xp, 0);
             changed.Set(v_xp, L(ovl_Script_item_get_xp_next, {id}) / Value(2));
             const Value colour = 3466240, background = 798732;
             return Same([id] { L(ovl_Script_draw_item_bar, {id, 10, 20}); },
                         [&] {
                             for (int i = 0; i < 4; ++i) {
                                 Line(10 + 18 * i, 10 + 18 * i + 17, 20, background.Int());
                                 if (i == 0)
                                     Line(10, 27, 20, colour.Int());
                             }
                             Line(28, 37, 20, colour.Int());
                         });
         }},
        {"boxed item", [] {
             const Value id = global[v_HUD_items].Get().At(0).Get(v_ID);
             return Same([id] { L(ovl_Script_draw_item_boxed, {id, 60, 50, 16}); },
                         [id] {
                             f_draw_set_colour(nullptr, 0);
                             f_draw_rectangle(nullptr, 50, 40, 70, 60, false);
                             L(ovl_Script_draw_item_sprite, {id, 52, 42, 1, 1});
                             f_draw_set_colour(nullptr, 0xFFFFFF);
                             L(ovl_Script_draw_rectangle_width, {50.5, 40.5, 68.5, 58.5, 1});
                         });
         }},
        {"fill bars", [] {
             return Arr({Same([] { L(ovl_Script_draw_bar_fill, {spr::s_hud_hp_bar, 4, 4, 0, 255, 0xFF0000}); },
                              [] { f_draw_sprite_ext(nullptr, spr::s_hud_hp_bar, 0, 4, 4, 1, 1, 0, 0xFF0000, 1); }),
                         Same([] { L(ovl_Script_draw_bar_fill, {spr::s_hud_hp_bar, 4, 4, 1, 255, 0xFF0000}); },
                              [] { f_draw_sprite_ext(nullptr, spr::s_hud_hp_bar, 0, 4, 4, 1, 1, 0, 255, 1); }),
                         Same([] { L(ovl_Script_draw_bar_fill, {spr::s_hud_hp_bar, 4, 4, 0.5, 255, 0xFF0000}); },
                              [] {
                                  f_draw_sprite_ext(nullptr, spr::s_hud_hp_bar, 0, 4, 4, 1, 1, 0, 0xFF0000, 1);
                                  f_draw_sprite_part_ext(nullptr, spr::s_hud_hp_bar, 0, 0, 0, 4, 6, 4, 4, 1, 1, 255, 1);
                              })});
         }},
        // The saved map is [row][column] over 24 rows of 32 columns: every column is drawn.
        {"world map", [] {
             Value map = global[v_Map].Get();
             for (int r = 0; r < 24; ++r) {
                 Value row = map.At(r);
                 for (int c = 0; c < 32; ++c)
                     row[c] = c == 0 ? -1 : c == 1 ? 0 : 1;
                 map[r] = row;
             }
             global[v_Map] = map;
             const std::vector<uint32_t> p = Drawn([] { L(ovl_Script_draw_map_surface, {Arr({3, 5})}); }, kDrawnW, kDrawnH);
             const std::vector<uint32_t> hidden = Drawn([] { L(ovl_Script_draw_map_surface, {Arr({0, 5})}); }, kDrawnW, kDrawnH);
             auto alpha = [&](int x, int y) { return double(p[size_t(y) * 128 + size_t(x)] >> 24); };
             return Arr({alpha(1, 1), alpha(5, 1), alpha(9, 1), alpha(125, 1), alpha(125, 93),
                         double(p[size_t(22) * 128 + 14]), double(hidden[size_t(22) * 128 + 2])});
         }},
    };
    for (const auto& [what, call] : cases)
        t.Show(at, what, call);
    const harness::RunResult r = t.Run(at);
    EXPECT_EQ(r.Text("item cells"), "[[true, true], [true, true], [true, true], [true, true]]");
    EXPECT_EQ(r.Text("level bar"), "[true, true]");
    EXPECT_EQ(r.Text("boxed item"), "[true, true]");
    EXPECT_EQ(r.Text("fill bars"), "[[true, true], [true, true], [true, true]]");
    // column 0 hidden, column 1 faint (0.66), the rest strong (0.9) to the last column and row (a
    // cleared surface keeps the alpha squared); the mark opaque at (14, 22); none on a hidden cell
    EXPECT_EQ(r.Text("world map"), "[0, 111, 206, 206, 206, " + std::to_string(0xFF000000u | 5275647u) + ", 0]");
}

// --- minimap and text layer ---------------------------------------------------------------------------

// The minimap's window follows the saved map around the player's cell, each
// cell at its alpha; locked, it centres on the room's map corner.
TEST(Hud, MinimapCellsFollowTheSavedMap)
{
    HudRoom t;
    const int at = kIn + 1;
    t.Show(at, "window", [] {
        global[v_Map_position] = Arr({5, 3}); // the player (200, 200) stands in cell (5, 3)
        Value map = global[v_Map].Get();
        auto cell = [&](int column, int row, double v) {
            Value cells = map.At(row);
            cells[column] = v;
            map[row] = cells;
        };
        cell(5, 3, 1);
        cell(4, 3, 0);
        cell(7, 4, 1);
        cell(5, 2, -1);
        global[v_Map] = map;
        const Value hud = Hud();
        f_event_perform(hud.Target(), 7, 10);
        const Value surface = Of_On(hud, "minimap_surf");
        auto alpha = [&](int i, int j) {
            return double(uint32_t(f_surface_getpixel_ext(nullptr, surface, 8 + 4 * i + 1, 4 + 4 * j + 1).Real()) >> 24);
        };
        const Value open = Arr({Of_On(hud, "minimap_pos"), alpha(0, 0), alpha(-1, 0), alpha(2, 1), alpha(0, -1),
                                alpha(1, 0)});
        game::ObjectVar_Set(obj::o_Controller_main, v_map_lock_position, true);
        global[v_Map_position] = Arr({4, 3});
        f_event_perform(hud.Target(), 7, 10);
        game::ObjectVar_Set(obj::o_Controller_main, v_map_lock_position, false);
        return Arr({open, Of_On(hud, "minimap_pos"), alpha(0, 0), alpha(1, 0)});
    });
    const harness::RunResult r = t.Run(at);
    // centre 1, a ring out 0.75, the outer ring 0.25 (a cleared surface keeps the alpha squared);
    // undiscovered and unset cells clear
    EXPECT_EQ(r.Text("window"), "[[[5, 3], 255, 143, 16, 0, 0], [4, 3], 255, 143]");
}

// A HUD that counts the runs of its minimap rebuild (User Event 0).
int g_minimapRuns = 0;
KIT_EVENT(o_test_counted_hud, Other_10)
{
    ++g_minimapRuns;
    f_event_inherited(self);
}

// A minimap surface the display lost is made again and drawn in the same run
// of the rebuild, which never runs itself again: once when performed, once
// when the HUD finds the surface gone on its next frame.
TEST(Hud, ALostMinimapComesBackInOneRunOfItsRebuild)
{
    HudRoom t({}, [](harness::GameHarness& h) {
        return h.AddObject("o_test_counted_hud", {{"Other_10", ovl_Object_o_test_counted_hud_Other_10}}, -1,
                           obj::o_GUI_HUD);
    });
    const int at = kIn + 2;
    auto lose = [] {
        f_surface_free(nullptr, Of_On(Hud(), "minimap_surf"));
        g_minimapRuns = 0;
        return Value(f_surface_exists(nullptr, Of_On(Hud(), "minimap_surf")));
    };
    // The centre cell's alpha on the surface (the player's cell is discovered).
    auto back = [] {
        const Value surface = Of_On(Hud(), "minimap_surf");
        const bool exists = f_surface_exists(nullptr, surface).Bool();
        const Value centre = exists ? Value(double(uint32_t(f_surface_getpixel_ext(nullptr, surface, 9, 5).Real()) >> 24)) : Value();
        return Arr({g_minimapRuns, exists, centre});
    };
    t.Show(at, "lost", [lose] {
        Set_On(Hud(), "minimap_visible", true);
        global[v_Map_position] = Arr({5, 3});
        Value map = global[v_Map].Get();
        Value row = map.At(3);
        row[5] = 1;
        map[3] = row;
        global[v_Map] = map;
        return lose();
    });
    t.Show(at, "performed", [back] {
        f_event_perform(Hud().Target(), 7, 10);
        return back();
    });
    t.Show(at, "lost again", lose);
    t.Show(at + 1, "drawn", back);
    const harness::RunResult r = t.Run(at + 1);
    EXPECT_EQ(r.Text("lost"), "0");
    EXPECT_EQ(r.Text("performed"), "[1, true, 255]");
    EXPECT_EQ(r.Text("lost again"), "0");
    EXPECT_EQ(r.Text("drawn"), "[1, true, 255]");
}

// The window's picture read back: [its width, a digest of its bytes].
Value WindowPicture()
{
    int w = 0, h = 0, format = 0;
    Graphics_GetDisplaySize(&w, &h);
    uint8_t* p = GR_ReadBackBuffer(0, 0, &w, &h, &format);
    uint64_t digest = 1469598103934665603u; // FNV-1a over the picture's bytes
    for (size_t i = 0; p != nullptr && i < size_t(w) * size_t(h) * 4; ++i)
        digest = (digest ^ p[i]) * 1099511628211u;
    std::free(p);
    return Arr({double(w), double(digest % 1000000007u)});
}

// The text layer drawn as its two bands of rows is the picture the whole
// layer draws: everything it shows (the panel's texts, the item in hand with
// its count, the skill's name and cost, the three key glyphs) at three GUI
// scales, the layer made again in the frame it is drawn, the window's
// picture read back after it.
TEST(Hud, TextLayerInBandsDrawsWhatTheWholeLayerDraws)
{
    auto run = [](double scale, bool bands) {
        HudRoom t;
        const int at = kIn + 2;
        t.Do(at - 1, "show", [scale] {
            ShowAll(scale);
            Set_On(Hud(), "_hud_item_consumable", true);
            Set_On(Hud(), "_hud_item_lvl", "7");
            Set_On(Hud(), "skill_name", "SKILL");
            Set_On(Hud(), "skill_cost", 12);
            Group(v_OTHER).Set(v_LVL, 99);
            f_surface_free(nullptr, Of_On(Hud(), "surf_HUD_text")); // made again as it is drawn
        });
        t.Show(at, "frame", [] {
            const Value picture = WindowPicture();
            return Arr({picture.At(0), picture.At(1), f_surface_get_height(nullptr, Of_On(Hud(), "surf_HUD_text"))});
        });
        game::g_HudTextInBands = bands;
        const harness::RunResult r = t.Run(at);
        game::g_HudTextInBands = true;
        return r.Text("frame");
    };
    for (const double scale : {1.0, 1.5, 2.5}) {
        const std::string bands = run(scale, true), whole = run(scale, false);
        EXPECT_EQ(bands, whole) << "at scale " << scale;
        EXPECT_NE(bands.find(", " + std::to_string(int(216 * scale)) + "]"), std::string::npos) << bands;
    }
}

// A scale that gives no surface: both lines, the old layer kept, and the
// retry 30 frames later at the scale the HUD has by then.
// The status panel stretched to the level's length, its bars and the
// wheel's icons at the places the wheel turns to, drawn by the game's own
// frames with the batch's stretched copies cut into aligned pieces, are the
// pixels they are drawn whole: two runs of the same frames, the window's
// picture read back after each.
TEST(Hud, StretchedPartsCutIntoPiecesDrawWhatTheyDrawWhole)
{
    auto run = [](bool cut) {
        HudRoom t;
        const int at = kIn + 2;
        t.Do(at - 1, "show", [] {
            ShowAll(Of_On(Hud(), "_hud_scale").Real());
            Set_On(Hud(), "item_selector_deg", 17.3);
            Group(v_OTHER).Set(v_LVL, 37);
        });
        static uint64_t before = 0;
        t.Do(at - 1, "count", [] { before = GR_Batch_GetStats().evenedCopies; });
        t.Show(at, "frame", [] {
            const Value picture = WindowPicture();
            return Arr({picture.At(0), picture.At(1), double(GR_Batch_GetStats().evenedCopies > before)});
        });
        g_BatchEvenStretches = cut;
        const harness::RunResult r = t.Run(at);
        g_BatchEvenStretches = true;
        return r.Text("frame");
    };
    const std::string pieces = run(true), whole = run(false);
    EXPECT_EQ(pieces.substr(0, pieces.rfind(',')), whole.substr(0, whole.rfind(',')));
    EXPECT_EQ(pieces.substr(pieces.rfind(',')), ", 1]") << pieces; // cut
    EXPECT_EQ(whole.substr(whole.rfind(',')), ", 0]") << whole; // drawn whole
}

TEST(Hud, TextLayerRetriesAtAnUnusableScale)
{
    HudRoom t;
    const int at = kIn + 2;
    t.Show(at, "fail", [] {
        const Value hud = Hud();
        const Value before = Of_On(hud, "surf_HUD_text");
        Set_On(hud, "_hud_scale", 0);
        f_event_perform(hud.Target(), 7, 11);
        return Arr({Equal(Of_On(hud, "surf_HUD_text"), before), f_surface_exists(nullptr, before)});
    });
    t.Show(at + 29, "waiting", [] { return Of_On(Hud(), "_hud_scale"); });
    t.Show(at + 31, "retried", [] {
        const Value hud = Hud();
        const Value scale = L(ovl_Script_HUD_get_scale);
        return Arr({Equal(Of_On(hud, "_hud_scale"), scale),
                    Equal(f_surface_get_width(nullptr, Of_On(hud, "surf_HUD_text")), Value(384) * scale)});
    });
    const harness::RunResult r = t.Run(at + 31, {"Error rendering HUD with size 0x0"});
    EXPECT_EQ(r.Text("fail"), "[true, 1]");
    EXPECT_EQ(r.Text("waiting"), "0");
    EXPECT_EQ(r.Text("retried"), "[true, true]");
    EXPECT_NE(r.output.find("Error rendering HUD with size 0x0"), std::string::npos);
    EXPECT_NE(r.output.find("Retrying in 30 frames."), std::string::npos);
}

// --- the script interface ------------------------------------------------------------------------------

TEST(Hud, ScriptInterface)
{
    HudRoom t;
    const int at = kIn + 2;
    t.Show(at, "stats", [] {
        const Value inHand = global[v_HUD_items].Get().At(1).Get(v_ID), worn = global[v_HUD_equip].Get().At(1).Get(v_ID);
        return Arr({Equal(L(ovl_Script_HUD_item_get_stat, {1, "KIND"}), L(ovl_Script_item_get_stat, {inHand, "KIND"})),
                    Equal(L(ovl_Script_HUD_item_get_stat, {1, "KIND", true}),
                          L(ovl_Script_item_get_stat, {worn, "KIND"}))});
    });
    t.Show(at, "lists", [] {
        const Value hud = Hud();
        Set_On(hud, "update_hud_values", false);
        L(ovl_Script_HUD_update_equip);
        const Value afterEquip = Of_On(hud, "update_hud_values");
        const Value list = L(ovl_Script_HUD_update_items);
        const Value id = global[v_HUD_items].Get().At(3).Get(v_ID);
        return Arr({afterEquip, Of_On(hud, "update_hud_values"),
                    Equal(list, game::ObjectVar_Get(obj::o_Controller_main, v_items_in_hud)),
                    cases::Show(f_ds_list_find_value(nullptr, list, 3)) ==
                        cases::Show(L(ovl_Script_item_get_data, {id}))});
    });
    t.Show(at, "colour", [] {
        global[v_PLAYER_COLOR] = Arr({200, 100, 40});
        L(ovl_Script_HUD_update_colour);
        return Arr({Equal(Of_On(Hud(), "bg_colour"), L(ovl_Script_GUI_get_bg_colour, {0.75})),
                    Equal(Of_On(Hud(), "bg_colour"), L(ovl_Script_GUI_get_bg_colour, {1}))});
    });
    t.Show(at, "scales", [] {
        Ref visual = global[v_Settings][v_VISUAL];
        Value out = Value::NewArray();
        int32_t i = 0;
        for (const auto& [fullscreen, size] : {std::pair{false, 0}, {false, 1}, {true, 0}}) {
            visual[v_fullscreen] = fullscreen;
            visual[v_hud_size] = size;
            out[i++] = L(ovl_Script_HUD_get_scale);
        }
        visual[v_fullscreen] = false;
        visual[v_hud_size] = 0;
        return Arr({out, f_window_get_height(nullptr)});
    });
    // Without a HUD nothing changes and the argument comes back.
    t.Show(at + 1, "no HUD", [] {
        f_instance_destroy(nullptr, Hud());
        return Arr({L(ovl_Script_HUD_set_visible, {true}), L(ovl_Script_HUD_update_values),
                    L(ovl_Script_HUD_update_colour), f_instance_number(nullptr, obj::o_GUI_HUD)});
    });
    t.h.Display(1920, 1080);
    const harness::RunResult r = t.Run(at + 1);
    EXPECT_EQ(r.Text("stats"), "[true, true]");
    EXPECT_EQ(r.Text("lists"), "[false, true, true, true]");
    EXPECT_EQ(r.Text("colour"), "[true, false]");
    EXPECT_EQ(r.Text("no HUD"), "[true, undefined, undefined, 0]");
    size_t lines = 0;
    for (size_t p = r.output.find("ITEM ID TO UPDATE IN HUD: "); p != std::string::npos;
         p = r.output.find("ITEM ID TO UPDATE IN HUD: ", p + 1))
        ++lines;
    EXPECT_GE(lines, 4u);
    // windowed at HUD size 0: 1; at HUD size 1 or in full screen: the window's height / 432
    EXPECT_EQ(r.Text("scales"), "[[1, 0.5, 0.5], 216]");
}

}  // namespace

} // namespace hud_test
