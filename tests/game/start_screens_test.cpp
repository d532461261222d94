// The first-start screens, the start screen and the name menu in a running
// game: the boot walked through them with the jump key alone, and each
// screen on its own in a test room the booted game enters, driven by
// scripted keys frame by frame. Probes read the screens' variables, the
// settings and flags they change, the files written, the sounds played and
// pixels of the frame.
#include "boot_room.h"
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace start_screens_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

// The default keyboard map: jump is Z, cancel X, special C.

// The screen's first Step runs in this frame (it was made as the test room started).
constexpr int kFirstStep = boot_room::kArrive + 1;

using game_calls::CountText;
Value Screen(int32_t object) { return f_instance_find(nullptr, object, 0); }
Value Of(int32_t object, const char* name) { return f_variable_instance_get(nullptr, Screen(object), name); }
Value Flag(int32_t i) { return f_array_get(nullptr, global[v_flags_persistent].Get(), i); }
Value Setting(const Var& group, const Var& member) { return global[v_Settings][group][member].Get(); }
Value Saved(const char* name) { return f_file_exists(nullptr, WorkingDirectory() + Value(name)); }

// A screen made by a probe as its creator makes it: NEXT_ROOM written right after Create.
void Make(harness::GameHarness& h, int32_t object, int32_t next)
{
    Show_At(h, boot_room::kArrive, "made", [object, next] {
        const Value made = f_instance_create_depth(nullptr, 0, 0, 0, object);
        f_variable_instance_set(nullptr, made, "NEXT_ROOM", next);
        return Value(true);
    });
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// The channels of a pixel "rrggbb".
int Channel(const std::string& pixel, int i) { return pixel.size() == 6 ? std::stoi(pixel.substr(size_t(i) * 2, 2), nullptr, 16) : -1; }
bool Bright(const std::string& pixel) { return Channel(pixel, 0) > 0xe0 && Channel(pixel, 1) > 0xe0 && Channel(pixel, 2) > 0xe0; }

// The game's rooms that these walks enter have their tiles painted by the
// autotiler, whose background layers the rooms' layouts do not give yet;
// its painting is left out of these runs (it reports as not written).
void Unpainted(harness::GameHarness& h)
{
    for (const char* entry : {"ovl_Script_autotile_room_paint", "ovl_Script_autotile_layer_background_create_blur",
                              "ovl_Script_autotile_layer_background_randomize_borders",
                              "ovl_Script_autotile_layer_background_randomize"})
        h.Unwrite(entry);
}

// --- the boot ----------------------------------------------------------------------------------------------

// The game as it ships: the start-up room, the language menu, the controls
// screen, the picture set-up, the disclaimer and the start screen, each
// answered by the first press of jump that it takes, into the opening.
TEST(StartScreens, BootWalksThroughTheFirstStartScreensWithJumpAlone)
{
    constexpr int kFrames = 1100;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    Unpainted(h);
    for (int f = 10; f < 760; f += 7)
        h.Press(f, kKeyZ, 1);
    // The frame at which each screen is first seen and the room it is in.
    for (int f = 1; f <= kFrames; ++f)
        h.Probe(f, "at " + std::to_string(f), [] {
            std::string seen;
            for (const int32_t object : {obj::o_GUI_menu_intro_lang, obj::o_GUI_devbuild_controls,
                                         obj::o_GUI_menu_intro_bright_sat, obj::o_GUI_devbuild_disclaimer,
                                         obj::o_GUI_devbuild_menu_start, obj::o_vfx_player_intro})
                if (harness::InstanceCount(object) > 0)
                    seen += std::to_string(object) + "@" + harness::CurrentRoom() + " ";
            return seen;
        });
    // The run ends as the last of them, the opening's intro, comes.
    h.Until([](int) { return harness::InstanceCount(obj::o_vfx_player_intro) > 0; });
    Show_At(h, harness::GameHarness::kLastFrame, "end", [] {
        return Arr({Flag(0), Flag(1), Saved("PFlags.uwu"), Saved("Settings.uwu"), Setting(v_GAME, v_language)});
    });
    const harness::RunResult r = h.Run(kFrames);
    ExpectCleanRun(r);
    // The screens in the order they came, each where it belongs.
    std::vector<std::string> order;
    for (int f = 1; f <= r.played; ++f) {
        std::string seen = r.Text("at " + std::to_string(f));
        for (size_t at = seen.find(' '); at != std::string::npos; seen.erase(0, at + 1), at = seen.find(' '))
            if (std::find(order.begin(), order.end(), seen.substr(0, at)) == order.end())
                order.push_back(seen.substr(0, at));
    }
    auto at = [](int32_t object, int32_t room) { return std::to_string(object) + "@" + std::to_string(room); };
    EXPECT_EQ(Joined(order), Joined({at(obj::o_GUI_menu_intro_lang, rm::r_Intro_00),
                                     at(obj::o_GUI_devbuild_controls, rm::r_Intro_00),
                                     at(obj::o_GUI_menu_intro_bright_sat, rm::r_Intro_01),
                                     at(obj::o_GUI_devbuild_disclaimer, rm::r_Intro_01),
                                     at(obj::o_GUI_devbuild_menu_start, rm::r_Limbo_Intro_00),
                                     at(obj::o_vfx_player_intro, rm::r_Limbo_Intro_00)}));
    // Both halves of the set-up are recorded; the language stays the one the game started with.
    EXPECT_EQ(r.Text("end"), "[1, 1, 1, 1, 0]");
}

// --- the language menu -------------------------------------------------------------------------------------

TEST(StartScreens, LanguageMenuMovesSwitchesLanguageAndHandsOverOnce)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_lang", 384, 216);
    room.Place(obj::o_GUI_menu_intro_lang, 0, 0);
    constexpr int kOpen = kFirstStep + 40; // 40 steps of fading in
    Show_At(h, boot_room::kArrive, "created", [] {
        f_file_delete(nullptr, WorkingDirectory() + Value("PFlags.uwu"));
        return Arr({Of(obj::o_GUI_menu_intro_lang, "NEXT_ROOM"), Of(obj::o_GUI_menu_intro_lang, "pos"),
                    Of(obj::o_GUI_menu_intro_lang, "text")});
    });
    h.Press(kOpen - 1, kKeyZ, 1); // still fading in: ignored
    h.Press(kOpen + 1, kVkUp, 1); // row 0: nothing
    h.KeyDown(kOpen + 3, kVkUp);  // both at once: nothing
    h.KeyDown(kOpen + 3, kVkDown);
    h.KeyUp(kOpen + 4, kVkUp);
    h.KeyUp(kOpen + 4, kVkDown);
    h.Press(kOpen + 5, kVkDown, 1); // row 1: Spanish
    h.Press(kOpen + 7, kVkDown, 1); // the last row: nothing
    h.Press(kOpen + 9, kVkUp, 1);   // a move and the choice in one step
    h.Press(kOpen + 9, kKeyZ, 1);
    h.Press(kOpen + 11, kKeyZ, 1); // closing: ignored
    auto state = [] {
        return Arr({Of(obj::o_GUI_menu_intro_lang, "state"), Of(obj::o_GUI_menu_intro_lang, "pos"),
                    Setting(v_GAME, v_language), Of(obj::o_GUI_menu_intro_lang, "titles")});
    };
    Show_At(h, kOpen - 2, "appearing", state);
    Show_At(h, kOpen + 3, "both", state);
    Show_At(h, kOpen + 5, "spanish", state);
    // The highlight band lies on the row of the frame's pos: row 1 at y 120, row 0 at y 104.
    h.Probe(kOpen + 5, "band", [] { return ViewPixel(160, 120) + " " + ViewPixel(160, 104); });
    Show_At(h, kOpen + 9, "chosen", state);
    // A lost foreground comes back in the next drawing.
    Show_At(h, kOpen + 12, "lost", [] {
        f_surface_free(nullptr, Of(obj::o_GUI_menu_intro_lang, "surf_fg"));
        return f_surface_exists(nullptr, Of(obj::o_GUI_menu_intro_lang, "surf_fg"));
    });
    Show_At(h, kOpen + 13, "back", [] { return f_surface_exists(nullptr, Of(obj::o_GUI_menu_intro_lang, "surf_fg")); });
    // It closes on the 29th closing step: the flag is set only then, and no file is written.
    auto closing = [] {
        return Arr({harness::InstanceCount(obj::o_GUI_menu_intro_lang), Flag(0),
                    harness::InstanceCount(obj::o_GUI_devbuild_controls), Saved("PFlags.uwu")});
    };
    Show_At(h, kOpen + 9 + 28, "closing", closing);
    Show_At(h, kOpen + 9 + 29, "closed", closing);
    Show_At(h, kOpen + 9 + 29, "handed", [] { return Of(obj::o_GUI_devbuild_controls, "NEXT_ROOM"); });
    const harness::RunResult r = h.Run(kOpen + 9 + 30);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("created"), "[15, 0, [\"English\", \"Español\"]]");
    EXPECT_EQ(r.Text("appearing"), "[i27, 0, 0, [\"Language\", \"Choose the language of the game\"]]");
    EXPECT_EQ(r.Text("both"), "[i3, 0, 0, [\"Language\", \"Choose the language of the game\"]]");
    EXPECT_EQ(r.Text("spanish"), "[i3, 1, 1, [\"Idioma\", \"Elige el idioma del juego\"]]");
    const std::string band = r.Text("band");
    EXPECT_GT(std::stoi(band.substr(0, 2), nullptr, 16), 0x40) << band; // the orange band added over the navy
    EXPECT_LT(Channel(band.substr(7), 0), 0x20) << band; // row 0: the backdrop alone
    EXPECT_EQ(r.Text("chosen"), "[i28, 0, 0, [\"Language\", \"Choose the language of the game\"]]");
    EXPECT_EQ(r.Text("lost"), "0");
    EXPECT_EQ(r.Text("back"), "1");
    EXPECT_EQ(r.Text("closing"), "[1, -1, 0, 0]");
    EXPECT_EQ(r.Text("closed"), "[0, 1, 1, 0]");
    EXPECT_EQ(r.Text("handed"), "15");
    EXPECT_EQ(Joined(Menu_Sounds(r)), "cursor 0.9, cursor 1.1, confirm 1");
}

// A language chosen at an earlier start: the menu sends the game on at once,
// silently, and makes no controls screen; a starting language outside the
// rows highlights none, and the first move lands on the last row.
TEST(StartScreens, LanguageMenuSkipsWhenChosenAndClampsAForeignLanguage)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    Unpainted(h); // NEXT_ROOM's default is one of the game's rooms
    harness::TestRoom& room = h.AddRoom("r_test_lang_skip", 384, 216, false);
    room.Place(obj::o_GUI_menu_intro_lang, 0, 0);
    harness::TestRoom& foreign = h.AddRoom("r_test_lang_foreign", 384, 216, false);
    foreign.Place(obj::o_GUI_menu_intro_lang, 0, 0);
    Show_At(h, boot_room::kGo, "go", [index = room.Index()] {
        Value flags = global[v_flags_persistent].Get();
        flags[0] = 1;
        global[v_flags_persistent] = flags;
        f_room_goto(nullptr, index);
        return Value(true);
    });
    Show_At(h, boot_room::kGo + 2, "skipped", [] {
        return Arr({std::stod(harness::CurrentRoom()), harness::InstanceCount(obj::o_GUI_devbuild_controls)});
    });
    Show_At(h, 20, "foreign", [index = foreign.Index()] {
        Value flags = global[v_flags_persistent].Get();
        flags[0] = -1;
        global[v_flags_persistent] = flags;
        global[v_Settings][v_GAME][v_language] = 3;
        f_room_goto(nullptr, index);
        return Value(true);
    });
    h.Press(21 + 41, kVkUp, 1);
    Show_At(h, 21 + 41, "moved", [] {
        return Arr({Of(obj::o_GUI_menu_intro_lang, "pos"), Setting(v_GAME, v_language)});
    });
    const harness::RunResult r = h.Run(21 + 41);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("skipped"), "[15, 0]"); // NEXT_ROOM's default
    EXPECT_EQ(r.Text("moved"), "[1, 1]");
    EXPECT_EQ(Joined(Menu_Sounds(r)), "cursor 1.1");
}

// --- the controls screen -----------------------------------------------------------------------------------

TEST(StartScreens, ControlsScreenTakesTheFirstPressAfterItsFadeIn)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    boot_room::Add(h, "r_test_controls", 384, 216);
    const int32_t next = h.AddRoom("r_test_after_controls", 384, 216, false).Index();
    Make(h, obj::o_GUI_devbuild_controls, next);
    constexpr int kOpen = kFirstStep + 20; // 20 steps of fading in
    h.Press(kOpen - 1, kKeyZ, 1);
    h.Press(kOpen + 30, kKeyZ, 1);
    h.Press(kOpen + 32, kKeyZ, 1);
    auto state = [] {
        return Arr({Of(obj::o_GUI_devbuild_controls, "state"), Of(obj::o_GUI_devbuild_controls, "t"),
                    Of(obj::o_GUI_devbuild_controls, "label")});
    };
    Show_At(h, kOpen - 2, "appearing", state);
    Show_At(h, kOpen + 29, "open", [] {
        return Arr({Of(obj::o_GUI_devbuild_controls, "alpha_surf"), f_dsin(nullptr, 15),
                    Of(obj::o_GUI_devbuild_controls, "text_labels").At(1).At(0)});
    });
    Show_At(h, kOpen + 30, "pressed", state);
    Show_At(h, kOpen + 30 + 19, "waiting", state);
    Show_At(h, kOpen + 30 + 20, "gone on", state);
    h.Probe(kOpen + 30 + 120, "room", [] { return harness::CurrentRoom(); });
    const harness::RunResult r = h.Run(kOpen + 30 + 120);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("appearing"), "[i27, 0, 0]");
    EXPECT_EQ(r.Text("open"), "[0.25881904510252074, 0.25881904510252074, {color: 16777215, halign: 1, x: 190, y: 95}]");
    EXPECT_EQ(r.Text("pressed"), "[i28, 0, 0]");
    EXPECT_EQ(r.Text("waiting"), "[i28, 19, 0]");
    EXPECT_EQ(r.Text("gone on"), "[i24, 20, 0]");
    EXPECT_EQ(r.Number("room"), next);
    EXPECT_EQ(Joined(Menu_Sounds(r)), "confirm 1");
}

// --- the picture set-up ------------------------------------------------------------------------------------

TEST(StartScreens, PictureSetUpSlidesChoosesGoesBackAndSavesOnlyTheSettingsOutsideTheFirstStartRoom)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_picture", 384, 216);
    room.Place(obj::o_GUI_menu_intro_bright_sat, 0, 0);
    constexpr int kOpen = kFirstStep + 40;
    Show_At(h, boot_room::kArrive, "files gone", [] {
        for (const char* name : {"PFlags.uwu", "Settings.uwu"})
            f_file_delete(nullptr, WorkingDirectory() + Value(name));
        return Arr({Saved("PFlags.uwu"), Saved("Settings.uwu")});
    });
    h.Press(kOpen - 1, kKeyZ, 1); // fading in: ignored
    h.KeyDown(kOpen, kVkRight); // held from the step after the press: nine steps
    h.KeyUp(kOpen + 10, kVkRight);
    h.KeyDown(kOpen + 12, kVkLeft); // both held: nothing
    h.KeyDown(kOpen + 12, kVkRight);
    h.KeyUp(kOpen + 16, kVkLeft);
    h.KeyUp(kOpen + 16, kVkRight);
    h.Press(kOpen + 18, kKeyZ, 1); // to saturation
    h.Press(kOpen + 20, kKeyX, 1); // back to brightness
    h.Press(kOpen + 22, kKeyX, 1); // back on the first row: only the sound
    h.Press(kOpen + 24, kKeyZ, 1);
    h.Press(kOpen + 26, kKeyZ, 1); // leave
    h.Press(kOpen + 28, kKeyZ, 1); // leaving: ignored
    auto state = [] {
        return Arr({Of(obj::o_GUI_menu_intro_bright_sat, "state"), Of(obj::o_GUI_menu_intro_bright_sat, "label"),
                    Of(obj::o_GUI_menu_intro_bright_sat, "pos"), Setting(v_VISUAL, v_brightness),
                    Of(obj::o_GUI_menu_intro_bright_sat, "sfx_t"), Of(obj::o_GUI_menu_intro_bright_sat, "titles").At(0)});
    };
    Show_At(h, kOpen - 2, "appearing", state);
    Show_At(h, kOpen + 11, "slid", state);
    // The cursor stands at lerp(64, 320, brightness); a grey swatch is drawn on the brightness row.
    h.Probe(kOpen + 11, "cursor", [] {
        const double x = 64 + 256 * Setting(v_VISUAL, v_brightness).Real();
        return ViewPixel(std::round(x), 157) + " " + ViewPixel(std::round(x) - 6, 157) + " " + ViewPixel(76.8, 108);
    });
    Show_At(h, kOpen + 17, "both", state);
    Show_At(h, kOpen + 18, "saturation", state);
    h.Probe(kOpen + 18, "red swatch", [] { return ViewPixel(76.8, 108); });
    Show_At(h, kOpen + 20, "back", state);
    Show_At(h, kOpen + 22, "first row", state);
    Show_At(h, kOpen + 26, "leaving", state);
    // 20 steps to fade out, then 20 more: saved, gone, nothing handed on.
    auto after = [] {
        return Arr({harness::InstanceCount(obj::o_GUI_menu_intro_bright_sat), Saved("Settings.uwu"),
                    Saved("PFlags.uwu"), Flag(1), harness::InstanceCount(obj::o_GUI_devbuild_disclaimer)});
    };
    Show_At(h, kOpen + 26 + 38, "before", after);
    Show_At(h, kOpen + 26 + 39, "after", after);
    const harness::RunResult r = h.Run(kOpen + 26 + 39);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("files gone"), "[0, 0]");
    EXPECT_EQ(r.Text("appearing"), "[i27, 0, [0.5, 0.5], 0.5, 0, \"Brightness\"]");
    EXPECT_EQ(r.Text("slid"), "[i3, 0, [0.54500000000000004, 0.5], 0.54500000000000004, 9, \"Brightness\"]");
    const std::string cursor = r.Text("cursor");
    EXPECT_TRUE(Bright(cursor.substr(0, 6))) << cursor;
    EXPECT_LT(Channel(cursor.substr(7, 6), 0), 0x20) << cursor;
    EXPECT_TRUE(Near(cursor.substr(14), 47, 45, 66)) << cursor; // merge_colour(navy, white, 0.16)
    EXPECT_EQ(r.Text("both"), "[i3, 0, [0.54500000000000004, 0.5], 0.54500000000000004, 9, \"Brightness\"]");
    EXPECT_EQ(r.Text("saturation"), "[i3, 1, [0.54500000000000004, 0.5], 0.54500000000000004, 9, \"Saturation\"]");
    EXPECT_TRUE(Channel(r.Text("red swatch"), 0) > 0xe0 && Channel(r.Text("red swatch"), 1) < 0x10) << r.Text("red swatch");
    EXPECT_EQ(r.Text("back"), "[i3, 0, [0.54500000000000004, 0.5], 0.54500000000000004, 9, \"Brightness\"]");
    EXPECT_EQ(r.Text("first row"), "[i3, 0, [0.54500000000000004, 0.5], 0.54500000000000004, 9, \"Brightness\"]");
    EXPECT_EQ(r.Text("leaving"), "[i28, 1, [0.54500000000000004, 0.5], 0.54500000000000004, 9, \"Saturation\"]");
    EXPECT_EQ(r.Text("before"), "[1, 0, 0, -1, 0]");
    EXPECT_EQ(r.Text("after"), "[0, 1, 0, -1, 0]");
    // Ticks on the 4th and 8th held steps; choose, back, back, choose, choose.
    EXPECT_EQ(Joined(Menu_Sounds(r)), "cursor 1.1, cursor 1.1, confirm 1, back 1, back 1, confirm 1, confirm 1");
}

// --- the disclaimer ----------------------------------------------------------------------------------------

TEST(StartScreens, DisclaimerFadesInTakesTheFirstPressAndGoesOn)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    boot_room::Add(h, "r_test_disclaimer", 384, 216);
    Make(h, obj::o_GUI_devbuild_disclaimer, h.AddRoom("r_test_after_disclaimer", 384, 216, false).Index());
    constexpr int kOpen = kFirstStep + 40;
    h.Press(kOpen - 1, kKeyZ, 1);
    h.Press(kOpen, kKeyZ, 1);
    h.Press(kOpen + 2, kKeyZ, 1);
    auto state = [] { return Arr({Of(obj::o_GUI_devbuild_disclaimer, "state"), Of(obj::o_GUI_devbuild_disclaimer, "t")}); };
    Show_At(h, kOpen - 2, "appearing", state);
    Show_At(h, kOpen, "pressed", state);
    Show_At(h, kOpen + 19, "leaving", state);
    Show_At(h, kOpen + 20, "gone on", state);
    Show_At(h, kFirstStep, "texts", [] {
        return Arr({Of(obj::o_GUI_devbuild_disclaimer, "title"), Of(obj::o_GUI_devbuild_disclaimer, "text_ui"),
                    f_string_pos(nullptr, "development build", Of(obj::o_GUI_devbuild_disclaimer, "text")).Real() > 0,
                    Of(obj::o_GUI_devbuild_disclaimer, "text_lines").Length() > 1});
    });
    // The backdrop at the screen's fade: half-way in, then whole.
    h.Probe(kFirstStep + 19, "half", [] { return ViewPixel(360, 120); });
    h.Probe(kOpen, "whole", [] { return ViewPixel(360, 120); });
    const harness::RunResult r = h.Run(kOpen + 20);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("appearing"), "[i27, 0]");
    EXPECT_EQ(r.Text("pressed"), "[i28, 0]");
    EXPECT_EQ(r.Text("leaving"), "[i28, 19]");
    EXPECT_EQ(r.Text("gone on"), "[i24, 20]");
    EXPECT_EQ(r.Text("texts"), "[\"Before you play\", \"Continue\", true, true]");
    EXPECT_NE(r.Text("half"), r.Text("whole"));
    EXPECT_TRUE(Near(r.Text("whole"), 10, 8, 32)) << r.Text("whole"); // the navy backdrop under the frame's passes
    EXPECT_EQ(Joined(Menu_Sounds(r)), "confirm 1");
}

// --- the start screen --------------------------------------------------------------------------------------

TEST(StartScreens, StartScreenIgnoresPressesUntilReadyThenStartsTheOpening)
{
    constexpr int kPress = 300, kFrames = 600;
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    harness::TestRoom& room = boot_room::Add(h, "r_test_start", 960, 216);
    room.Place(obj::o_GUI_devbuild_menu_start, 0, 0);
    h.Press(100, kKeyZ, 1); // appearing: ignored
    h.Press(kPress, kKeyZ, 1);
    h.Press(kPress + 2, kKeyZ, 1); // leaving: ignored
    auto state = [] {
        return Arr({Of(obj::o_GUI_devbuild_menu_start, "state"), Of(obj::o_GUI_devbuild_menu_start, "t_logo"),
                    f_surface_exists(nullptr, Of(obj::o_GUI_devbuild_menu_start, "surf_text"))});
    };
    Show_At(h, kFirstStep, "created", [] {
        return Arr({Of(obj::o_GUI_devbuild_menu_start, "texts").At(1),
                    game::ObjectVar_Get(obj::o_Controller_camera, v_x), game::ObjectVar_Get(obj::o_Controller_camera, v_xTo)});
    });
    Show_At(h, 100, "appearing", state);
    Show_At(h, kPress - 1, "ready", [] {
        return Arr({Of(obj::o_GUI_devbuild_menu_start, "state"),
                    Less(Of(obj::o_GUI_devbuild_menu_start, "logo_yoff"), 1),
                    f_surface_exists(nullptr, Of(obj::o_GUI_devbuild_menu_start, "surf_text"))});
    });
    Show_At(h, kPress, "pressed", [] {
        return Arr({Of(obj::o_GUI_devbuild_menu_start, "state"), Of(obj::o_GUI_devbuild_menu_start, "t_logo"),
                    harness::InstanceCount(obj::o_cutscene_borders)});
    });
    // The screen's last step makes the start point with the intro flags.
    for (int f = kPress + 80; f <= kFrames; ++f)
        h.Probe(f, "step " + std::to_string(f), [] {
            std::string out = CountText(obj::o_GUI_devbuild_menu_start);
            if (harness::InstanceCount(obj::o_Player_Start) > 0)
                out += " " + Show(Arr({Of(obj::o_Player_Start, "x"), Of(obj::o_Player_Start, "y"),
                                       Of(obj::o_Player_Start, "use_intro"), Of(obj::o_Player_Start, "to_npc")}));
            return out;
        });
    // The run ends as the screen goes.
    h.Until([](int f) { return f >= kPress + 80 && harness::InstanceCount(obj::o_GUI_devbuild_menu_start) == 0; });
    const harness::RunResult r = h.Run(kFrames);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("created"), "[\"Development build v0.53.23w24\", 768, 768]");
    EXPECT_EQ(r.Text("appearing"), "[i27, 93, 0]");
    EXPECT_EQ(r.Text("ready"), "[i3, true, 1]");
    EXPECT_EQ(r.Text("pressed"), "[i28, 0, 1]");
    int gone = 0;
    for (int f = kPress + 80; f <= r.played && !gone; ++f)
        if (r.Text("step " + std::to_string(f)).substr(0, 1) == "0")
            gone = f;
    ASSERT_GT(gone, kPress + 80) << "the logo holds for room_speed x 1.33 steps";
    EXPECT_EQ(r.Text("step " + std::to_string(gone - 1)), "1");
    EXPECT_EQ(r.Text("step " + std::to_string(gone)), "0 [240, 148, true, true]");
    EXPECT_EQ(Joined(Menu_Sounds(r)), "confirm 1.1");
}

// --- the name menu -----------------------------------------------------------------------------------------

// Keys that type a name on the grid, from the selector's cell: moves, then jump on each letter.
struct Typist {
    harness::GameHarness& h;
    int frame;
    int column = 0, row = 0;

    void Key(int32_t key) { h.Press(frame, key, 1); frame += 2; }
    void Type(const std::string& text)
    {
        for (const char ch : text) {
            const int cell = ch == ' ' ? 26 : ch - 'A';
            for (; column < cell % 9; ++column) Key(kVkRight);
            for (; column > cell % 9; --column) Key(kVkLeft);
            for (; row < cell / 9; ++row) Key(kVkDown);
            for (; row > cell / 9; --row) Key(kVkUp);
            Key(kKeyZ);
        }
    }
    void Erase(int n) { for (int i = 0; i < n; ++i) Key(kKeyX); }
    // To DONE with special, then jump there: the name checked.
    void Check() { Key(kKeyC); Key(kKeyZ); }
    // Special and jump in one step: the letter added first, then checked on DONE.
    void Add_And_Check() { h.Press(frame, kKeyC, 1); Key(kKeyZ); }
    // Up leaves DONE onto the last row, at the column it had.
    void Leave_Done() { Key(kVkUp); row = 2; }
};

TEST(StartScreens, NameMenuTypesRefusesAndAcceptsAName)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.RecordAudio();
    boot_room::Add(h, "r_test_name", 384, 216);
    Show_At(h, boot_room::kArrive, "made", [] {
        return Arr({OnController(ovl_Script_instance_create, {0, 0, obj::o_GUI_menu_name}).IsUndefined(),
                    Of(obj::o_GUI_menu_name, "MENU_NAME_KEYMAP").Length()});
    });
    constexpr int kOpen = kFirstStep + 15; // 15 steps of fading in
    h.Press(kOpen - 1, kKeyZ, 1);          // ignored
    Typist t{h, kOpen};
    auto state = [] {
        return Arr({Of(obj::o_GUI_menu_name, "MENU_NAME"), Of(obj::o_GUI_menu_name, "MENU_TITLE"),
                    Of(obj::o_GUI_menu_name, "MENU_STATE"), Of(obj::o_GUI_menu_name, "MENU_SELECTOR_POSITION")});
    };
    struct Step {
        const char* what;
        std::function<void(Typist&)> keys;
        const char* expect;
    };
    const std::vector<Step> steps = {
        {"edges", [](Typist& t) { t.Key(kVkLeft); t.Key(kVkUp); },
         "[\"\", \"What is your name?\", i3, [0, 0]]"},
        {"one letter", [](Typist& t) { t.Type("A"); t.Check(); },
         "[\"A\", \"One letter is not enough.\", i3, [0, 3]]"},
        {"erased past empty", [](Typist& t) { t.Leave_Done(); t.Erase(2); },
         "[\"\", \"One letter is not enough.\", i3, [0, 2]]"},
        {"added and checked", [](Typist& t) { t.Add_And_Check(); },
         "[\"S\", \"One letter is not enough.\", i3, [0, 3]]"},
        {"reserved", [](Typist& t) { t.Leave_Done(); t.Erase(1); t.Type("VARAZ"); t.Check(); },
         "[\"VARAZ\", \"That is my name, not yours.\", i3, [7, 3]]"},
        {"with a space", [](Typist& t) { t.Leave_Done(); t.Erase(5); t.Type("WHITE BODY"); t.Check(); },
         "[\"WHITE BODY\", \"You are not the white body.\", i3, [6, 3]]"},
        {"full", [](Typist& t) { t.Leave_Done(); t.Erase(10); t.Type("ABCDEFGHIJKLM"); },
         "[\"ABCDEFGHIJKL\", \"You are not the white body.\", i3, [3, 1]]"},
        {"accepted", [](Typist& t) { t.Erase(12); t.Type("ZED"); t.Key(kVkDown); t.Key(kVkDown); t.Key(kVkDown); t.Key(kKeyZ); },
         "[\"ZED\", \"You are not the white body.\", i28, [3, 3]]"},
    };
    for (const Step& s : steps) {
        s.keys(t);
        Show_At(h, t.frame - 1, s.what, state);
    }
    const int accepted = t.frame - 2;
    t.Key(kVkLeft); // after acceptance: ignored
    Show_At(h, accepted, "named", [] {
        const Value players = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
        return Arr({f_ds_list_find_value(nullptr, players, 0).Get(v_OTHER).Get(v_NAME),
                    harness::InstanceCount(obj::o_setter_alarm) > 0});
    });
    Show_At(h, accepted + 7, "fading", [] { return harness::InstanceCount(obj::o_GUI_menu_name); });
    Show_At(h, accepted + 8, "gone", [] { return harness::InstanceCount(obj::o_GUI_menu_name); });
    const harness::RunResult r = h.Run(accepted + 8);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("made"), "[false, 27]");
    for (const Step& s : steps)
        EXPECT_EQ(r.Text(s.what), s.expect) << s.what;
    EXPECT_EQ(r.Text("named"), "[\"ZED\", true]");
    EXPECT_EQ(r.Text("fading"), "1");
    EXPECT_EQ(r.Text("gone"), "0");
    const std::vector<std::string> sounds = Menu_Sounds(r);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "confirm 1.1"), 1) << Joined(sounds);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "back 0.7"), 2 + 1 + 5 + 10 + 12) << Joined(sounds);
}

} // namespace

} // namespace start_screens_test
