// The pause menu in a running game: the game boots as it does, then enters a
// test room with a player that only holds variables; a probe opens the menu
// as the player's Step does, and scripted keys drive its tabs frame by frame.
// Probes read the menu's variables, the run state it changes, the files it
// writes and pixels read back from its surfaces and from the frame.
#include "game_calls.h"
#include "game_cases.h"
#include "room_jump.h"

#include "game_index.h"
#include "player.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pause_menu_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

constexpr int kOpen = kBoot + 3;  // the probe after this frame opens the menu
constexpr int kReady = kOpen + 16; // the first step that reads keys: 15 steps of opening first

// The default keyboard map (QWERTY with the arrows).

constexpr uint32_t kRoomColour = 0x3060A0; // 0xBBGGRR: the test room's backdrop

Value Menu() { return f_instance_find(nullptr, obj::o_GUI_menu_pause, 0); }
Value Of(const char* name) { return f_variable_instance_get(nullptr, Menu(), name); }
void Set(const char* name, const Value& v) { f_variable_instance_set(nullptr, Menu(), name, v); }
Value Glob(const Var& v) { return Value(Ref(g_pGlobalObject, v.Id()).Get()); }
void Glob_Set(const Var& v, const Value& value) { Ref(g_pGlobalObject, v.Id()).Set(value); }
void User(int n) { f_event_user(Menu().Target(), n); }

// A surface pixel as "rrggbb" with its alpha byte ("rrggbb/aa").
std::string Surface_Pixel(const Value& surface, double x, double y)
{
    const uint32_t c = uint32_t(f_surface_getpixel_ext(nullptr, surface, x, y).Real());
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x/%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
    return text;
}

// The frame's pixel at a GUI position, as "rrggbb".
std::string Gui_Pixel(double x, double y)
{
    const double s = f_window_get_width(nullptr).Real() / 384;
    return harness::Pixel(int32_t(x * s), int32_t(y * s));
}

// The channels of "rrggbb".
struct Rgb {
    int r = -1, g = -1, b = -1;
};
Rgb Channels(const std::string& pixel)
{
    if (pixel.size() != 6)
        return {};
    return {std::stoi(pixel.substr(0, 2), nullptr, 16), std::stoi(pixel.substr(2, 2), nullptr, 16),
            std::stoi(pixel.substr(4, 2), nullptr, 16)};
}
// The menu's pale lavender (194, 194, 255) and the health bar's red (255, 0, 77),
// as the frame shows them under the screen's own passes (a little dimmed).
bool Lavender(const std::string& p)
{
    const Rgb c = Channels(p);
    return c.r >= 0x90 && c.g >= 0x80 && c.b >= 0xc0 && c.b > c.g + 0x20;
}
bool Red(const std::string& p)
{
    const Rgb c = Channels(p);
    return c.r >= 0xa0 && c.g >= 0 && c.g <= 0x40 && c.b <= 0x90;
}
bool White(const std::string& p)
{
    const Rgb c = Channels(p);
    return c.r >= 0xd0 && c.g >= 0xd0 && c.b >= 0xd0;
}

// The player's item slots: {ID, lvl, xp} structs.
Value Item(int id, int lvl) { return game::Struct_Of({{&v_ID, id}, {&v_lvl, lvl}, {&v_xp, 0}}); }

struct PauseGame {
    harness::GameHarness h;
    int32_t player = 0;

    explicit PauseGame(std::function<void()> beforeOpen = {})
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        h.BareObject(obj::o_Player_Zode);
        h.BareObject(obj::parent_Player);
        harness::TestRoom& room = h.AddRoom("r_test_pause", 640, 360, false);
        room.Background("Backdrop", 100, -1, kRoomColour);
        player = room.Place(obj::o_Player_Zode, 200, 200, {{"main_state", 0.0}, {"state", 0.0}, {"yspd", 0.0}});
        const int32_t index = room.Index();
        h.Probe(kBoot, "enter", [index] {
            f_room_goto(nullptr, index);
            return std::string("ok");
        });
        h.Probe(kOpen, "open", [beforeOpen] {
            if (beforeOpen)
                beforeOpen();
            f_instance_create_depth(nullptr, 0, 0, 0, obj::o_GUI_menu_pause);
            return std::string("ok");
        });
    }

    void Show(int frame, const std::string& key, std::function<Value()> read)
    {
        Show_At(h, frame, key, std::move(read));
    }
    void Text(int frame, const std::string& key, std::function<std::string()> read) { h.Probe(frame, key, read); }
    // A key pressed for one step at each frame from `frame` on, `every` apart; answers the frame after the last.
    int Keys(int frame, std::initializer_list<int32_t> keys, int every = 2)
    {
        for (const int32_t key : keys) {
            h.Press(frame, key, 1);
            frame += every;
        }
        return frame;
    }

    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        ExpectCleanRun(r);
        return r;
    }
};

// --- frame -----------------------------------------------------------------------------------------------

// The menu fades in over 15 steps, ignoring the key that opened it, holds
// the world still (the player deactivated), and closes in 8 steps from
// start: the world comes back, the HUD is told to refresh, and the settings
// file is written. The frozen picture holds the room as it was drawn.
TEST(PauseMenu, OpensAndClosesInItsStepsOverASnapshot)
{
    PauseGame g;
    g.h.Press(kOpen + 1, kVkEnter, 1); // start while opening: nothing
    g.Show(kOpen, "created", [] { return Arr({Of("MENU_STATE"), Of("bg_alpha"), Of("depth")}); });
    g.Text(kOpen, "player", [] { return std::to_string(harness::InstanceCount(obj::o_Player_Zode)); });
    g.Show(kOpen, "snapshot", [] { return Value(Surface_Pixel(Of("screen_surface"), 100, 100)); });
    g.Show(kOpen + 14, "step 14", [] { return Arr({Of("MENU_STATE"), Of("bg_alpha")}); });
    g.Show(kOpen + 15, "step 15", [] { return Arr({Of("MENU_STATE"), Of("bg_alpha")}); });
    const int close = kReady + 2;
    g.h.Press(close, kVkEnter, 1);
    g.Show(close, "closing", [] { return Arr({Of("MENU_STATE"), Of("MENU_LOCK")}); });
    g.Text(close + 5, "camera back at 6", [] { return std::to_string(harness::InstanceCount(obj::o_Controller_camera)); });
    g.Text(close + 7, "menu at 7", [] { return std::to_string(harness::InstanceCount(obj::o_GUI_menu_pause)); });
    g.Text(close + 8, "menu at 8", [] { return std::to_string(harness::InstanceCount(obj::o_GUI_menu_pause)); });
    g.Text(close + 8, "player back", [] { return std::to_string(harness::InstanceCount(obj::o_Player_Zode)); });
    g.Text(close + 8, "settings file", [] { return std::to_string(f_file_exists(nullptr, WorkingDirectory() + Value("Settings.uwu")).Bool()); });
    const harness::RunResult r = g.Run(close + 8);
    EXPECT_EQ(r.Text("created"), "[27, 0, -1000]");
    EXPECT_EQ(r.Text("player"), "0");
    EXPECT_EQ(r.Text("snapshot"), "\"" + Hex(kRoomColour) + "/ff\"");
    EXPECT_EQ(r.Text("step 14"), "[27, 0.70000000000000007]");
    EXPECT_EQ(r.Text("step 15"), "[3, 0.75]");
    EXPECT_EQ(r.Text("closing"), "[28, true]");
    EXPECT_EQ(r.Text("menu at 7"), "1");
    EXPECT_EQ(r.Text("menu at 8"), "0");
    EXPECT_EQ(r.Text("player back"), "1");
    EXPECT_EQ(r.Text("settings file"), "1");
}

// A room jump made in place of the player's walk out of a room waits while
// the menu is open: the menu holds the camera controller deactivated, and
// a deactivated instance stays behind in the room left, so the next room's
// set-up would find no camera controller for its first region. Once the
// menu has closed, the jump goes and the room takes its first region.
TEST(PauseMenu, ARoomJumpWaitsWhileTheGameIsPaused)
{
    PauseGame g;
    g.Text(kReady, "paused", [] { return Room_Jump(rm::r_TD_Zeruzadu_B_00); });
    const int close = kReady + 2;
    g.h.Press(close, kVkEnter, 1);
    g.Text(close + 9, "running", [] { return Room_Jump(rm::r_TD_Zeruzadu_B_00); });
    g.Text(close + 12, "arrived", [] {
        return f_room_get_name(nullptr, Glob(v_room)).Text() + " " +
               std::to_string(harness::InstanceCount(obj::o_Controller_camera)) + " " +
               harness::ObjectVar(obj::o_Controller_camera, "camera_setting_id");
    });
    const harness::RunResult r = g.Run(close + 12);
    EXPECT_EQ(r.Text("paused"), "paused");
    EXPECT_EQ(r.Text("running"), std::to_string(rm::r_TD_Zeruzadu_B_00));
    EXPECT_EQ(r.Text("arrived").substr(0, 21), "r_TD_Zeruzadu_B_00 1 ");
    EXPECT_NE(r.Text("arrived"), "r_TD_Zeruzadu_B_00 1 -4") << "no first region applied";
}

// Nor does the jump leave a room with no player in it (the start-up's
// screens here): no game room makes a player, so the game would play its
// rooms without one. Once a player stands in the room, the jump goes and
// the player, persistent, comes along.
TEST(RoomJump, WaitsWhileNoPlayerIsInTheRoom)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::o_Player_Zode);
    h.BareObject(obj::parent_Player);
    const int alone = kBoot + 3;
    h.Probe(alone, "alone", [] { return harness::CurrentRoom() + " " + Room_Jump(rm::r_TD_Zeruzadu_B_00); });
    h.Probe(alone + 3, "stayed", harness::CurrentRoom);
    h.Probe(alone + 3, "with", [] {
        const Value player = f_instance_create_depth(nullptr, 200, 200, 0, obj::o_Player_Zode);
        for (const char* name : {"main_state", "state", "yspd"})
            f_variable_instance_set(nullptr, player, name, 0);
        return Room_Jump(rm::r_TD_Zeruzadu_B_00);
    });
    h.Probe(alone + 6, "arrived", [] {
        return harness::CurrentRoom() + " " + std::to_string(harness::InstanceCount(obj::parent_Player));
    });
    const harness::RunResult r = h.Run(alone + 6);
    ExpectCleanRun(r);
    EXPECT_EQ(r.Text("alone"), std::to_string(rm::r_Intro_00) + " no player");
    EXPECT_EQ(r.Text("stayed"), std::to_string(rm::r_Intro_00));
    EXPECT_EQ(r.Text("with"), std::to_string(rm::r_TD_Zeruzadu_B_00));
    EXPECT_EQ(r.Text("arrived"), std::to_string(rm::r_TD_Zeruzadu_B_00) + " 1");
}

// The tab switch steps over the artifacts and quests tabs while they are
// locked and stops at the first and last tab; select closes only on the map.
TEST(PauseMenu, TabsStepOverLockedOnesAndStopAtTheEnds)
{
    PauseGame g([] {
        Value quests = Glob(v_flags_quests);
        for (int32_t i = 0; i < quests.Length(); ++i)
            quests[i] = -1;
        Glob_Set(v_flags_quests, quests);
        Glob_Set(v_Artifact, game::Array_Filled(24, -1));
    });
    int f = kReady;
    g.h.Press(f, kKeyA, 1); // switch_l on the first tab: nothing
    g.Show(f, "left of 0", [] { return Of("MENU_LABEL"); });
    f = g.Keys(f + 2, {kKeyD, kKeyD});
    g.Show(f - 2, "after two", [] { return Of("MENU_LABEL"); }); // 0 -> 1 -> (2 locked) 3
    f = g.Keys(f, {kKeyD});
    g.Show(f - 2, "past the map", [] { return Of("MENU_LABEL"); }); // (4 locked) 5
    f = g.Keys(f, {kKeyD, kKeyD});
    g.Show(f - 2, "last", [] { return Of("MENU_LABEL"); });
    g.h.Press(f, kKeyM, 1); // select off the map tab: nothing
    g.Show(f, "select elsewhere", [] { return Of("MENU_STATE"); });
    const harness::RunResult r = g.Run(f);
    EXPECT_EQ(r.Text("left of 0"), "0");
    EXPECT_EQ(r.Text("after two"), "3");
    EXPECT_EQ(r.Text("past the map"), "5");
    EXPECT_EQ(r.Text("last"), "6");
    EXPECT_EQ(r.Text("select elsewhere"), "3");
}

// --- equipment -------------------------------------------------------------------------------------------

// Two in-hand slots hold the same item and two inventory entries hold the
// same item: the exchange takes the slot under the slot cursor and the
// entry under the inventory cursor, leaving the others as they were.
TEST(PauseMenu, EquipSwapUsesTheCursorsSlots)
{
    PauseGame g([] {
        Value hands = Glob(v_HUD_items);
        hands[0] = Item(1, 3);
        hands[1] = Item(0, 1); // empty hands: kind 0 belongs to the bar's group, the id does not
        hands[2] = Item(1, 7); // the same sword, another level
        hands[3] = Item(0, 1);
        Glob_Set(v_HUD_equip, Arr({Item(0, 1), Item(0, 1), Item(0, 1)}));
        Glob_Set(v_HUD_items, hands);
        Value inventory = Glob(v_INVENTORY_SLOTS);
        inventory[1] = Item(2, 4);
        inventory[3] = Item(2, 9);
        Glob_Set(v_INVENTORY_SLOTS, inventory);
    });
    g.Show(kOpen, "bars", [] { return Of("MENU_EQUIP_ITEM_KIND_BAR"); });
    int f = g.Keys(kReady, {kKeyD, kVkDown, kVkDown, kKeyZ, kVkDown, kVkDown, kVkDown});
    g.Show(f - 2, "in the list", [] { return Arr({Of("MENU_STATE"), Of("MENU_SELECTOR_POSITION"), Of("MENU_EQUIP_ITEM_KIND")}); });
    f = g.Keys(f, {kKeyZ});
    g.Show(f - 2, "swapped", [] {
        const Value hands = Glob(v_HUD_items), inventory = Glob(v_INVENTORY_SLOTS);
        return Arr({Of("MENU_STATE"), hands.At(0), hands.At(2), inventory.At(1), inventory.At(3),
                    Of("MENU_ITEM_ID").At(2)});
    });
    const harness::RunResult r = g.Run(f);
    EXPECT_EQ(r.Text("in the list"), "[29, [2, 3, 3], [16, true]]");
    EXPECT_EQ(r.Text("swapped"), "[3, {ID: 1, lvl: 3, xp: 0}, {ID: 2, lvl: 9, xp: 0}, {ID: 2, lvl: 4, xp: 0}, "
                                 "{ID: 1, lvl: 7, xp: 0}, 2]");
    // Slots whose item id is 0 or less never show a level bar.
    EXPECT_EQ(r.Text("bars"), "[true, false, true, false, false, false, false]");
}

// The help box opens on its first page, pages through ten, fades out and closes.
TEST(PauseMenu, HelpBoxPagesAndCloses)
{
    PauseGame g;
    int f = g.Keys(kReady, {kKeyD, kKeyC});
    g.Show(f - 2, "page 0", [] { return Arr({Of("MENU_STATE"), Of("help_step"), Of("help_xy")}); });
    g.Show(f - 2, "drawn", [] { return Value(Surface_Pixel(Of("help_surface"), 380, 210)); });
    f = g.Keys(f, {kKeyZ, kKeyZ, kKeyZ, kKeyZ, kKeyZ});
    g.Show(f - 2, "page 5", [] { return Arr({Of("help_step"), Of("help_xy")}); });
    f = g.Keys(f, {kKeyZ, kKeyZ, kKeyZ, kKeyZ, kKeyZ});
    g.Show(f - 2, "read", [] { return Arr({Of("MENU_STATE"), Of("help_step"), Of("help_xy")}); });
    g.Show(f + 10, "closed", [] { return Arr({Of("MENU_STATE"), Of("help_step")}); });
    const harness::RunResult r = g.Run(f + 10);
    EXPECT_EQ(r.Text("page 0"), "[17, 0, [24, 42, 128, 54]]");
    EXPECT_EQ(r.Text("drawn"), "\"000000/d8\""); // black at 0.85 outside the cut-out
    EXPECT_EQ(r.Text("page 5"), "[5, [255, 45, 361, 102]]");
    EXPECT_EQ(r.Text("read"), "[17, 10, [27, 168, 245, 187]]"); // page 10 leaves the last rectangle
    EXPECT_EQ(r.Text("closed"), "[3, 0]");
}

// A lost help surface is made again and painted in the same run.
TEST(PauseMenu, HelpBoxMadeAgainIsPaintedInOneRun)
{
    PauseGame g;
    g.Show(kOpen + 1, "no surface", [] {
        Set("help_surface", -1);
        Set("help_step", 3);
        User(8);
        return Arr({Of("help_xy"), Value(Surface_Pixel(Of("help_surface"), 380, 210))});
    });
    const harness::RunResult r = g.Run(kOpen + 1);
    EXPECT_EQ(r.Text("no surface"), "[[24, 108, 128, 116], \"000000/d8\"]");
}

// --- map -------------------------------------------------------------------------------------------------

// The target puts the player's cell 77 and 38 units into the window, kept
// between 0 and half the map times the zoom.
TEST(PauseMenu, MapCentresWithItsClamp)
{
    PauseGame g;
    auto centre = [](int x, int y, double scale) {
        return [=] {
            Set("MENU_MAP_PLAYER_POS", Arr({x, y}));
            Set("MENU_MAP_SCALE", scale);
            User(5);
            return Arr({Of("MENU_MAP_TO_POSITION"), Of("MENU_MAP_CENTER")});
        };
    };
    g.Show(kOpen + 1, "corner", centre(0, 0, 2));
    g.Show(kOpen + 1, "middle", centre(30, 15, 2));
    g.Show(kOpen + 1, "far at 2", centre(31, 23, 2));
    g.Show(kOpen + 1, "far at 1", centre(31, 23, 1));
    g.Show(kOpen + 1, "reset", [] {
        Set("MENU_MAP_PLAYER_POS", Arr({0, 0}));
        Set("MENU_MAP_SCALE", 2);
        Set("MENU_MAP_CENTER", false);
        return Value();
    });
    // Opening on the map with select: the view jumps to the target, zoom 1 holds it at 0.
    int f = g.Keys(kReady, {kKeyD, kKeyD});
    g.Show(f - 2, "on the map", [] { return Arr({Of("MENU_LABEL"), Of("MENU_SELECTOR_POSITION")}); });
    f = g.Keys(f, {kKeyS});
    g.Show(f + 3, "zooming", [] { return Arr({Of("MENU_MAP_TO_POSITION"), Of("MENU_MAP_SCALE")}); });
    g.Show(f + 90, "zoomed out", [] { return Arr({Of("MENU_MAP_SCALE"), Of("MENU_SELECTOR_POSITION")}); });
    const harness::RunResult r = g.Run(f + 90);
    EXPECT_EQ(r.Text("corner"), "[[0, 0, 2], true]");
    EXPECT_EQ(r.Text("middle"), "[[43, 22, 2], true]");
    EXPECT_EQ(r.Text("far at 2"), "[[47, 54, 2], true]");
    EXPECT_EQ(r.Text("far at 1"), "[[47, 48, 2], true]");
    EXPECT_EQ(r.Text("on the map"), "[3, [0, 0, 0]]");
    EXPECT_EQ(r.Text("zoomed out"), "[1, [0, 0, 0]]");
}

// --- quests ----------------------------------------------------------------------------------------------

// Rows show names up to 24 characters, longer ones cut with "..." (read back
// against the cut text drawn by hand); a list of one fills the scroll track
// with its thumb, and an empty list draws no thumb (its share of the track
// would divide by zero).
TEST(PauseMenu, QuestRowsCutAtTheirWidthAndTheThumbSurvivesEmptyLists)
{
    static const std::string kLong = "The long road to the old mill";
    PauseGame g([] {
        Value quests = Glob(v_flags_quests);
        for (int32_t i = 0; i < quests.Length(); ++i)
            quests[i] = -1;
        quests[1] = 0.5;
        Glob_Set(v_flags_quests, quests);
        const Value record =
            f_ds_list_find_value(nullptr, game::ObjectVar_Get(obj::o_Controller_main, v_quests_list), 1);
        Value names = record.Get(v_NAME);
        names.Set(v_ENG, kLong);
    });
    g.Show(kOpen + 1, "row", [] {
        User(9);
        const Value ref = f_surface_create(nullptr, 152, 14);
        f_surface_set_target(nullptr, ref);
        f_draw_clear_alpha(nullptr, 0, 0);
        f_draw_set_font(nullptr, script::font_get(nullptr, nullptr, 0));
        f_draw_set_halign(nullptr, 0);
        f_draw_set_valign(nullptr, 0);
        script::draw_text_shadow(nullptr, nullptr, 0, 2, kLong.substr(0, 24) + "...", 16777215, 1, 2097280);
        f_surface_reset_target(nullptr);
        int32_t differ = 0, inked = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 134; ++x) {
                const std::string want = Surface_Pixel(ref, x, y);
                differ += want != Surface_Pixel(Of("quests_surface"), x, y);
                inked += want.substr(7) != "00";
            }
        f_surface_free(nullptr, ref);
        return Arr({Of("quests_active"), differ, Value(inked > 0)});
    });
    auto thumb = [] {
        int32_t n = 0;
        for (double y = 72; y < 184; y += 2)
            n += White(Gui_Pixel(184.5, y));
        return std::to_string(n);
    };
    g.Show(kReady, "one", [] {
        Set("MENU_LABEL", 4);
        return Value();
    });
    g.Text(kReady + 1, "one drawn", thumb);
    g.Show(kReady + 1, "empty", [] {
        Set("quests_main", true);
        Set("MENU_QUESTS_ID", script::quests_get_id_all(nullptr, nullptr, -4, false, 9));
        Set("quests_active", 0);
        Set("quests_surf_h", 14);
        return Value();
    });
    g.Text(kReady + 2, "empty drawn", thumb);
    const harness::RunResult r = g.Run(kReady + 2);
    EXPECT_EQ(r.Text("row"), "[1, 0, true]");
    EXPECT_GT(std::stoi(r.Text("one drawn")), 0);
    EXPECT_EQ(r.Text("empty drawn"), "0");
}

// --- settings and accessibility --------------------------------------------------------------------------

// A slider row moves the setting by 0.05 and the file the menu writes on
// closing holds it; the text speed steps; a language change fetches every
// text again (Japanese here), the row showing its prefix.
TEST(PauseMenu, SettingsRowsChangeTheTreeAndTheFile)
{
    PauseGame g([] {
        Value game = Value(global[v_Settings][v_GAME].Get());
        game.Set(v_sfx_vol, 0.5);
        game.Set(v_language, 2);
    });
    g.Show(kOpen, "french", [] { return Arr({Of("MENU_TITLES").At(0), Of("MENU_SETTINGS_VALUES").At(0).At(2)}); });
    // To the settings tab (no artifact, no quest: 0 1 3 5), into the game section, row 1, right.
    int f = g.Keys(kReady, {kKeyD, kKeyD, kKeyD, kKeyZ, kVkDown, kVkRight, kVkRight, kVkLeft});
    g.Show(f - 2, "sfx", [] {
        return Arr({Of("MENU_LABEL"), Of("MENU_STATE"), Of("MENU_SELECTOR_POSITION"), global[v_Settings][v_GAME][v_sfx_vol].Get()});
    });
    f = g.Keys(f, {kVkDown, kKeyZ});
    g.Show(f - 2, "japanese", [] {
        return Arr({Of("MENU_SETTINGS_VALUES").At(0).At(2), Of("MENU_TITLES").At(0), Of("MENU_SETTINGS_OTHER").At(0),
                    Of("MENU_ACCESSIBILITY_TITLES").At(0), Of("MENU_KEYS_VALUES").At(4),
                    // The records hold no Japanese: their English texts stand in.
                    script::item_get_stat(nullptr, nullptr, 1, "NAME"),
                    script::quests_get_data(nullptr, nullptr, 0, "NAME")});
    });
    f = g.Keys(f, {kKeyX, kKeyX});
    g.Text(f + 8, "file", [] { return OneLine(ReadWorkingText("Settings.uwu")); });
    const harness::RunResult r = g.Run(f + 8);
    EXPECT_EQ(r.Text("french"), "[\"Resume\", \"FRA\"]");
    EXPECT_EQ(r.Text("sfx"), "[5, 29, [0, 1, 0], 0.55000000000000004]");
    EXPECT_EQ(r.Text("japanese"),
              "[\"JAP\", \"Matome\", \"On\", \"Hyouji\", \"Zuumu\", \"Ash Sword\", \"Errand 0\"]");
    EXPECT_NE(r.Text("file").find("0.55"), std::string::npos) << r.Text("file");
}

// In full screen the window-size row is inert: jump on it is refused and changes nothing.
TEST(PauseMenu, InFullScreenTheWindowSizeRowIsInert)
{
    PauseGame g([] { global[v_Settings][v_VISUAL][v_fullscreen] = true; });
    g.Show(kOpen, "row", [] {
        return Arr({Of("MENU_SETTINGS_VALUES_TYPE").At(1).At(2), Of("MENU_SETTINGS_SCRIPTS").At(1).At(2),
                    Of("MENU_SETTINGS_VALUES_TYPE").At(1).At(1)});
    });
    g.Show(kOpen, "size", [] { return global[v_Settings][v_VISUAL][v_screen_size].Get(); });
    int f = g.Keys(kReady, {kKeyD, kKeyD, kKeyD, kVkDown, kKeyZ, kVkDown, kVkDown, kKeyZ});
    g.Show(f - 2, "after jump", [] {
        return Arr({Of("MENU_SELECTOR_POSITION"), global[v_Settings][v_VISUAL][v_screen_size].Get(),
                    Of("MENU_SETTINGS_VALUES").At(1).At(2)});
    });
    const harness::RunResult r = g.Run(f);
    EXPECT_EQ(r.Text("row"), "[-1, undefined, 1]");
    EXPECT_EQ(r.Text("after jump"), "[[1, 2, 0], " + r.Text("size") + ", " + r.Text("size") + "]");
}

// The quick save row writes the slot's quick save and restarts the game.
TEST(PauseMenu, QuickSaveFromTheMenuWritesItsSlot)
{
    PauseGame g;
    g.Show(kOpen, "slot", [] { return Glob(v_SAVE_FILE); });
    int f = g.Keys(kReady, {kKeyD, kKeyD, kKeyD, kVkDown, kVkDown, kVkDown, kVkDown, kKeyZ});
    g.Text(f + 2, "files", [] {
        const Value folder = WorkingDirectory() + Value("/Slot_") + f_string(nullptr, Glob(v_SAVE_FILE)) + Value("/QUICKSAVE/");
        std::string out;
        for (const char* name : {"Game.uwu", "World.uwu", "Inventory.uwu", "Players.uwu"})
            out += f_file_exists(nullptr, folder + Value(name)).Bool() ? "1" : "0";
        return out + " " + std::to_string(harness::InstanceCount(obj::o_GUI_menu_pause));
    });
    const harness::RunResult r = g.h.Run(f + 2);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The restart logs the runner's start-up steps again.
    for (const std::string& line : harness::Unexpected(r.errors))
        if (!line.starts_with("Done ") && !line.starts_with("Doing "))
            ADD_FAILURE() << "error line: " << line;
    EXPECT_EQ(r.Text("files"), "1111 0");
}

// --- drawing ---------------------------------------------------------------------------------------------

// The title bar's glyphs: no switch_l on the first tab, no switch_r on the
// last, both in between (read back from the foreground surface).
TEST(PauseMenu, EdgeTabsLackTheOuterGlyph)
{
    PauseGame g;
    auto glyphs = [] {
        const Value surface = Of("foreground_surface");
        f_draw_set_font(nullptr, script::font_get(nullptr, nullptr, 1));
        const Value title = Of("MENU_TITLES").At(Of("MENU_LABEL").Int());
        const double w = f_string_width(nullptr, title).Real(), cx = Of("vw_w").Real() / 2;
        // A glyph's cell against the same rows further out, where only the borders lie.
        auto inked = [&](double x0, double out) {
            int32_t n = 0;
            for (int y = 26; y < 36; ++y)
                for (int x = 0; x < 8; ++x)
                    n += Surface_Pixel(surface, x0 + x, y) != Surface_Pixel(surface, x0 + x + out, y);
            return Value(n > 0);
        };
        return Arr({inked(cx - w / 2 - 11, -40), inked(cx + w / 2 + 2, 40)});
    };
    auto at = [&](int32_t label) {
        return [glyphs, label] {
            Set("MENU_LABEL", label);
            User(7);
            return glyphs();
        };
    };
    g.Show(kOpen + 1, "first", at(0));
    g.Show(kOpen + 1, "middle", at(3));
    g.Show(kOpen + 1, "last", at(6));
    const harness::RunResult r = g.Run(kOpen + 1);
    EXPECT_EQ(r.Text("first"), "[false, true]");
    EXPECT_EQ(r.Text("middle"), "[true, true]");
    EXPECT_EQ(r.Text("last"), "[true, false]");
}

// One read-back of the frame per tab: at a point where the tab draws its
// own frame or bar, the frame shows the tab's colour, and on a tab that
// draws nothing there it does not.
TEST(PauseMenu, EveryTabDrawsItsOwnParts)
{
    struct Look {
        double x, y;
        bool (*colour)(const std::string&);
        int32_t control; // a tab that draws nothing there
    };
    const Look looks[] = {
        {60.5, 79.5, Red, 3},     // summary: the health bar, full
        // An outline's left side shows in the unit before its edge.
        {24, 170, Lavender, 3},   // equipment: the description box's outline
        {240, 100, Lavender, 6},  // artifacts: the detail panel's outline
        {48, 150, Lavender, 6},   // map: the map window's outline
        {199, 100, Lavender, 6},  // quests: the detail panel's outline
        {24.5, 170, Lavender, 3}, // settings: the description box's frame, a unit wide
        {24.5, 170, Lavender, 3}, // accessibility: the same box
    };
    PauseGame g([] { Glob_Set(v_Artifact, game::Array_Filled(24, 0)); });
    int frame = kReady;
    for (int32_t tab = 0; tab < 7; ++tab) {
        g.Show(frame, "set " + std::to_string(tab), [tab] {
            Set("MENU_LABEL", tab);
            User(7);
            return Value();
        });
        g.Text(frame + 1, "tab " + std::to_string(tab), [tab, looks] {
            harness::Screenshot("pause_menu_" + std::to_string(tab));
            std::string out;
            for (const Look& look : looks)
                out += Gui_Pixel(look.x, look.y) + " ";
            return out;
        });
        frame += 2;
    }
    const harness::RunResult r = g.Run(frame);
    auto pixel = [&](int32_t tab, int32_t look) { return r.Text("tab " + std::to_string(tab)).substr(size_t(look) * 7, 6); };
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(looks[i].colour(pixel(i, i))) << "tab " << i << ": " << pixel(i, i);
        EXPECT_FALSE(looks[i].colour(pixel(looks[i].control, i))) << "tab " << i << " on tab " << looks[i].control;
    }
}

} // namespace

} // namespace pause_menu_test
