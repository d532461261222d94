// The save point's book, the quest banner and the artifact window in a
// running game: the game boots, goes on to a test room with a player that
// only holds variables, a save point and its book; the save point opens the
// book as the player's interaction does and scripted keys drive it. Probes
// read the book's variables, the run state, the room's layers, the sounds
// played and pixels read back from its surfaces and from the frame.
#include "game_calls.h"
#include "boot_room.h"
#include "game_cases.h"

#include "game_index.h"
#include "builtin_handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace save_book_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;
using boot_room::kArrive;

constexpr int kOpen = kArrive + 1;      // the probe after this frame opens the book
constexpr int kReady = kOpen + 31;      // the first step that reads keys: 30 steps of appearing first

// The default keyboard map (QWERTY with the arrows): Z jumps, X cancels.

Value Book() { return f_instance_find(nullptr, obj::o_sp_menu, 0); }
Value Of(const char* name) { return f_variable_instance_get(nullptr, Book(), name); }
Value Glob(const Var& v) { return Value(Ref(g_pGlobalObject, v.Id()).Get()); }
void Glob_Set(const Var& v, const Value& value) { Ref(g_pGlobalObject, v.Id()).Set(value); }
Value Count(int32_t object) { return f_instance_number(nullptr, object); }
Value Sel_Row() { return Of("MENU_SELECTOR_POSITION").At(0); }
Value Sel_Choice() { return Of("MENU_SELECTOR_POSITION").At(1); }

// The book's lavender (194, 194, 255) as the frame shows it under the screen's own passes.
bool Lavender(const std::string& p)
{
    if (p.size() != 6)
        return false;
    const int r = std::stoi(p.substr(0, 2), nullptr, 16), g = std::stoi(p.substr(2, 2), nullptr, 16),
              b = std::stoi(p.substr(4, 2), nullptr, 16);
    return r >= 0x90 && g >= 0x80 && b >= 0xc0 && b > g + 0x20;
}
int Brightness(const std::string& p)
{
    return p.size() != 6 ? -1
                         : std::stoi(p.substr(0, 2), nullptr, 16) + std::stoi(p.substr(2, 2), nullptr, 16) +
                               std::stoi(p.substr(4, 2), nullptr, 16);
}

// A skill array of twelve entries: the owned skills 0, the active one 1.
Value Skills(std::initializer_list<int> owned, int active = -1)
{
    Value skills = game::Array_Filled(12, -1);
    for (const int s : owned)
        skills[s] = 0;
    if (active >= 0)
        skills[active] = 1;
    return skills;
}

struct BookGame {
    harness::GameHarness h;
    int32_t player = 0, book = 0;

    explicit BookGame(std::function<void()> beforeOpen = {})
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        h.RecordAudio();
        h.BareObject(obj::o_Player_Zode);
        h.BareObject(obj::parent_Player);
        harness::TestRoom& room = boot_room::Add(h, "r_test_book", 640, 360);
        room.Background("Backdrop", 100, -1, 0x3060A0);
        player = room.Place(obj::o_Player_Zode, 200, 200, {{"main_state", 0.0}, {"state", 0.0}, {"yspd", 0.0}});
        book = room.Place(obj::o_sp_book, 100, 80);
        room.Place(obj::o_tgr_savepoint, 100, 100);
        h.Probe(kOpen, "open", [beforeOpen] {
            if (beforeOpen)
                beforeOpen();
            const Value args[] = {0};
            f_event_user.Call(f_instance_find(nullptr, obj::o_tgr_savepoint, 0).Target(), nullptr, args, 1);
            return std::string("ok");
        });
    }

    void Show(int frame, const std::string& key, std::function<Value()> read)
    {
        Show_At(h, frame, key, std::move(read));
    }
    // Keys pressed for one step each, `every` frames apart; answers the frame of the last.
    int Keys(int frame, std::initializer_list<int32_t> keys, int every = 2)
    {
        for (const int32_t key : keys) {
            h.Press(frame, key, 1);
            frame += every;
        }
        return frame - every;
    }

    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        boot_room::ExpectClean(r);
        return r;
    }
};

// --- the book's life -------------------------------------------------------------------------------------

// The save point opens the book: the player stops, the HUD goes, the skill
// array stays as it was. No key counts while it appears over 30 steps; the
// first cancel closes it in 15 steps, with the books, and gives the player
// and the HUD back.
TEST(SaveBook, OpensKeepsTheSkillsAndClosesWithTheBooks)
{
    BookGame g([] { Glob_Set(v_Skill, Skills({0, 4, 11}, 4)); });
    g.Show(kOpen, "opened", [&] {
        return Arr({Of("MENU_STATE"), Of("depth"), Of("MENU_TEXT_INDEX"), Glob(v_Skill),
                    game::ObjectVar_Get(obj::o_sp_book, v_state), game::ObjectVar_Get(obj::parent_Player, v_main_state)});
    });
    g.Show(kReady - 2, "appearing", [] { return Of("MENU_STATE"); });
    g.h.Press(kReady - 1, kKeyX, 1); // in the step that ends the appearing: nothing
    g.Show(kReady - 1, "open", [] { return Arr({Of("MENU_STATE"), Of("bg_alpha")}); });
    g.Show(kReady, "still open", [] { return Of("MENU_STATE"); });
    g.h.Press(kReady + 1, kKeyX, 1);
    g.Show(kReady + 1, "closing", [] { return Arr({Of("MENU_STATE"), game::ObjectVar_Get(obj::o_sp_book, v_state)}); });
    g.Show(kReady + 15, "at 14", [] { return Count(obj::o_sp_menu); });
    g.Show(kReady + 16, "gone", [] {
        return Arr({Count(obj::o_sp_menu), Glob(v_Skill), game::ObjectVar_Get(obj::parent_Player, v_main_state)});
    });
    const harness::RunResult r = g.Run(kReady + 16);
    EXPECT_EQ(r.Text("opened"), "[i27, -1000, [\"Save\", \"Skills\", \"Partners\", \"Event log\", \"People\", \"Exit\"], "
                                "[0, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, 0], 27, i2]");
    EXPECT_EQ(r.Text("appearing"), "i27");
    EXPECT_EQ(r.Text("open"), "[i3, 0.75000000000000033]");
    EXPECT_EQ(r.Text("still open"), "i3");
    EXPECT_EQ(r.Text("closing"), "[i28, i28]");
    EXPECT_EQ(r.Text("at 14"), "1");
    EXPECT_EQ(r.Text("gone"), "[0, [0, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, 0], i0]");
    EXPECT_EQ(Menu_Sounds(r, true), std::vector<std::string>{std::to_string(kReady + 1) + ":back 1"});
}

// The index wraps through the library's wrap over 0..5 (up from 0 is 4,
// down from 5 is 1), up wins over down, rows without a page are refused
// with a low sound, the exit row closes without one.
TEST(SaveBook, IndexRowsWrapRefuseAndExit)
{
    BookGame g;
    struct Step {
        std::vector<int32_t> keys;
        const char* row;
    };
    const std::vector<Step> steps = {
        {{kVkUp}, "4"},         {{kVkDown}, "5"},  {{kVkDown}, "1"}, {{kVkUp, kVkDown}, "0"},
        {{kVkDown}, "1"},       {{kVkDown}, "2"},  {{kKeyZ}, "2"},   {{kVkDown}, "3"},
        {{kVkDown}, "4"},       {{kVkDown}, "5"},  {{kKeyZ}, "5"},
    };
    int f = kReady;
    for (size_t i = 0; i < steps.size(); ++i) {
        for (const int32_t key : steps[i].keys)
            g.h.Press(f, key, 1);
        g.Show(f, "row " + std::to_string(i), [] { return Sel_Row(); });
        f += 2;
    }
    g.Show(f - 2, "exit", [] { return Arr({Of("MENU_LABEL"), Of("MENU_STATE")}); });
    const harness::RunResult r = g.Run(f);
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(r.Text("row " + std::to_string(i)), steps[i].row) << "step " << i;
    EXPECT_EQ(r.Text("exit"), "[0, i28]");
    auto at = [](int frame, const char* sound) { return std::to_string(frame) + ":" + sound; };
    EXPECT_EQ(Menu_Sounds(r, true),
              (std::vector<std::string>{at(kReady, "cursor 1.1"), at(kReady + 2, "cursor 1"),
                                        at(kReady + 4, "cursor 1"), at(kReady + 6, "cursor 1.1"),
                                        at(kReady + 8, "cursor 1"), at(kReady + 10, "cursor 1"),
                                        at(kReady + 12, "back 0.9"), at(kReady + 14, "cursor 1"),
                                        at(kReady + 16, "cursor 1"), at(kReady + 18, "cursor 1")}));
}

// The save page reads keys only once it shows: not while the bar slides.
// Left on Yes and right on No stay; No saves nothing and goes back to the
// index; the choice is still there at the next visit; Yes saves through the
// save point's book, shows the borders and closes the book on the save page,
// which keeps the player stopped and the HUD hidden for the save sequence.
TEST(SaveBook, SavePageAsksBeforeItSaves)
{
    BookGame g;
    int f = kReady;
    g.h.Press(f, kKeyZ, 1); // row 0: the save page
    g.h.Press(f + 20, kVkRight, 1); // the bar slides: ignored
    g.Show(f + 20, "sliding", [] { return Arr({Of("MENU_LABEL"), Sel_Choice(), Of("content_alpha")}); });
    f = g.Keys(f + 60, {kVkLeft, kVkRight, kVkRight});
    g.Show(f, "on No", [] { return Sel_Choice(); });
    f = g.Keys(f + 2, {kKeyZ});
    g.Show(f, "refused", [] {
        return Arr({Of("MENU_LABEL"), Of("MENU_STATE"), Glob(v_SAVE), Count(obj::o_setter_alarm)});
    });
    f = g.Keys(f + 2, {kKeyZ});
    g.Show(f, "again", [] { return Arr({Of("MENU_LABEL"), Sel_Choice()}); });
    // Back from the index the bar slides home first, then out again: 80 steps before keys count.
    f = g.Keys(f + 100, {kVkLeft, kKeyZ});
    g.Show(f, "saved", [] {
        const Value save = Glob(v_SAVE);
        return Arr({Of("MENU_LABEL"), Of("MENU_STATE"), save.At(0), save.At(1), Count(obj::o_setter_alarm),
                    Count(obj::o_cutscene_borders)});
    });
    g.Show(f + 15, "closed", [] {
        return Arr({Count(obj::o_sp_menu), game::ObjectVar_Get(obj::parent_Player, v_main_state)});
    });
    const harness::RunResult r = g.Run(f + 15);
    EXPECT_EQ(r.Text("sliding"), "[1, 0, 0]");
    EXPECT_EQ(r.Text("on No"), "1");
    EXPECT_EQ(r.Text("refused"), "[0, i3, [0, 0, \"r_init\"], 0]");
    EXPECT_EQ(r.Text("again"), "[1, 1]");
    EXPECT_EQ(r.Text("saved"), "[1, i28, 200, 199, 1, 1]");
    EXPECT_EQ(r.Text("closed"), "[0, i2]");
    std::vector<std::string> sounds = Menu_Sounds(r, true);
    ASSERT_EQ(sounds.size(), 8u);
    EXPECT_EQ(sounds[0], std::to_string(kReady) + ":confirm 1");
    for (size_t i = 1; i < sounds.size(); ++i)
        sounds[i] = sounds[i].substr(sounds[i].find(':') + 1);
    EXPECT_EQ(std::vector<std::string>(sounds.begin() + 1, sounds.end()),
              (std::vector<std::string>{"cursor 1.1", "cursor 1", "cursor 1", "back 1", "confirm 1", "cursor 1.1",
                                        "confirm 1"}));
}

// The skills page walks a grid five wide, clamped to the twelve skills; a
// press that changes nothing is silent. An owned skill gets one preview layer
// just above the book holding its "sq_Skills_" sequence, a skill not owned
// none. Jump makes the skill the active one, or none when it is not owned;
// cancel goes back and takes the layer away.
TEST(SaveBook, SkillsPageWalksTheGridAndPreviewsOwnedSkills)
{
    BookGame g([] { Glob_Set(v_Skill, Skills({0, 4})); });
    int f = g.Keys(kReady, {kVkDown, kKeyZ});
    g.Show(f, "page", [] { return Arr({Of("MENU_LABEL"), Sel_Choice(), Sequence_Layers()}); });
    struct Step {
        std::vector<int32_t> keys;
        const char* shown; // [selection, preview layers, Skill]
    };
    const char* const start = "[0, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1]";
    const std::vector<Step> steps = {
        {{kVkRight}, "1, []"},
        {{kVkRight}, "2, []"},
        {{kVkRight}, "3, []"},
        {{kVkRight}, "4, [[-1010, [[\"sq_Skills_4\", 1]]]]"},
        {{kVkUp}, "4, [[-1010, [[\"sq_Skills_4\", 1]]]]"},
        {{kVkDown}, "9, []"},
        {{kVkDown}, "11, []"},
        {{kVkRight}, "11, []"},
        {{kKeyZ}, "11, []"},
        {{kVkUp}, "6, []"},
        {{kVkLeft}, "5, []"},
        {{kVkLeft}, "4, [[-1010, [[\"sq_Skills_4\", 1]]]]"},
        {{kKeyZ}, "4, [[-1010, [[\"sq_Skills_4\", 1]]]]"},
    };
    f += 2;
    for (size_t i = 0; i < steps.size(); ++i) {
        for (const int32_t key : steps[i].keys)
            g.h.Press(f, key, 1);
        g.Show(f, "step " + std::to_string(i), [] { return Arr({Sel_Choice(), Sequence_Layers(), Glob(v_Skill)}); });
        f += 2;
    }
    // The preview layer draws its sequence into the book's preview surface.
    g.Show(f - 1, "drawn", [] { return Value(Painted(Of("surf_seq"), 268, 44, 97, 54) > 0); });
    g.h.Press(f, kKeyX, 1);
    g.Show(f, "back", [] { return Arr({Of("MENU_LABEL"), Sel_Choice(), Sequence_Layers()}); });
    const harness::RunResult r = g.Run(f);
    EXPECT_EQ(r.Text("page"), "[2, 0, [[-1010, [[\"sq_Skills_0\", 1]]]]]");
    EXPECT_EQ(r.Text("drawn"), "true");
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string skills = i < 8 ? start
                                   : i < 12 ? "[0, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1]"
                                            : "[0, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1]";
        EXPECT_EQ(r.Text("step " + std::to_string(i)), "[" + std::string(steps[i].shown) + ", " + skills + "]")
            << "step " << i;
    }
    EXPECT_EQ(r.Text("back"), "[0, 0, []]");
    EXPECT_EQ(Menu_Sounds(r), (std::vector<std::string>{"cursor 1", "confirm 1", "cursor 1", "cursor 1", "cursor 1",
                                                        "cursor 1", "cursor 1", "cursor 1", "confirm 1", "cursor 1.1",
                                                        "cursor 1.1", "cursor 1.1", "confirm 1", "back 1"}));
}

// The save page shows the run as the save will hold it: the name, the level,
// the area, souls, kills, the discovered share and the play time; the index
// page leaves the contents clear. The skills page shows a skill's description
// only when the skill is owned.
TEST(SaveBook, PagesShowTheRunAsItStands)
{
    BookGame g([] {
        const Value record = f_ds_list_find_value(nullptr, game::ObjectVar_Get(obj::o_Controller_main, v_players_list),
                                                  Glob(v_Player_id));
        Value others = record.Get(v_OTHER);
        others.Set(v_NAME, "Tess");
        others.Set(v_LVL, 7);
        others.Set(v_SCORE_NEXT, 1234);
        others.Set(v_KILLS, 42);
        Glob_Set(v_Map_discover, 0.125);
        Glob_Set(v_TIME_PLAYED, 3725);
        Glob_Set(v_ROOM_ZONE, 0);
        Glob_Set(v_ROOM_AREA, 1);
        Glob_Set(v_Skill, Skills({0}));
    });
    g.Show(kOpen, "values", [] { return Of("MENU_SAVE_VALUES"); });
    g.Show(kOpen, "index clear", [] { return Value(Painted(Of("surf_content"), 0, 0, 384, 216)); });
    // The values' column ends at x 352, the labels' starts at 120, rows from y 80.
    g.h.Press(kReady, kKeyZ, 1);
    g.Show(kReady, "save page", [] {
        const Value surface = Of("surf_content");
        return Arr({Painted(surface, 300, 80, 53, 76), Painted(surface, 120, 80, 40, 76), Painted(surface, 353, 80, 8, 76)});
    });
    int f = g.Keys(kReady + 5, {kKeyX, kVkDown, kKeyZ}); // read once, five steps in, before the bar slides
    // The description wraps at 100 around x 316 from y 132, under the cost's line.
    g.Show(f, "owned", [] { return Value(Painted(Of("surf_content"), 266, 132, 100, 16)); });
    f = g.Keys(f + 2, {kVkRight});
    g.Show(f, "not owned", [] {
        const Value surface = Of("surf_content");
        return Arr({Painted(surface, 266, 132, 100, 16), Painted(surface, 266, 100, 100, 12)});
    });
    const harness::RunResult r = g.Run(f);
    EXPECT_EQ(r.Text("values"),
              "[\"Tess\", \" 7\", \"Zeruzadu: Blue Cavern\", \"001234\", \"42\", \"12.50%\", \"01:02:05\"]");
    EXPECT_EQ(r.Text("index clear"), "0");
    const std::string save = r.Text("save page");
    EXPECT_EQ(save.substr(save.rfind(", ")), ", 0]") << save; // nothing right of the values' column
    EXPECT_NE(save.substr(0, 3), "[0,") << save;
    EXPECT_GT(r.Number("owned"), 0);
    const std::string locked = r.Text("not owned");
    EXPECT_EQ(locked.substr(0, 3), "[0,") << locked;
    EXPECT_NE(locked, "[0, 0]");
}

// Surfaces the display lost are made and painted again where they are
// drawn: the page contents, the title strip and the preview's surface.
TEST(SaveBook, LostSurfacesComeBack)
{
    BookGame g([] { Glob_Set(v_Skill, Skills({0})); });
    const int f = g.Keys(kReady, {kVkDown, kKeyZ}) + 30;
    g.Show(f, "lose", [] {
        for (const char* s : {"surf_content", "surf_seq", "surf_fg"})
            f_surface_free(nullptr, Of(s));
        return Value(f_surface_exists(nullptr, Of("surf_fg")));
    });
    g.Show(f + 1, "back", [] {
        return Arr({f_surface_exists(nullptr, Of("surf_content")), f_surface_exists(nullptr, Of("surf_seq")),
                    Painted(Of("surf_fg"), 0, 0, 384, 40) > 0, Painted(Of("surf_content"), 266, 100, 100, 12) > 0});
    });
    const harness::RunResult r = g.Run(f + 1);
    EXPECT_EQ(r.Text("lose"), "0");
    EXPECT_EQ(r.Text("back"), "[1, 1, true, true]");
}

// The frame: the page bar stands where the page puts it, in lavender; the
// panel of a skill not owned is lit over the background, its frame drawn
// either way.
TEST(SaveBook, TheFrameShowsTheBarAndThePreviewPanel)
{
    BookGame g([] { Glob_Set(v_Skill, Skills({0})); });
    auto pixels = [](std::vector<std::pair<double, double>> at) {
        return [at] {
            std::string out;
            for (const auto& [x, y] : at)
                out += (out.empty() ? "" : " ") + ViewPixel(x, y);
            return out;
        };
    };
    g.h.Probe(kReady, "index", pixels({{192, 120}, {200, 120}}));
    int f = g.Keys(kReady + 2, {kVkDown, kKeyZ}) + 60;
    g.h.Probe(f, "owned", pixels({{256, 120}, {268, 70}, {316, 70}}));
    f = g.Keys(f + 2, {kVkRight}) + 2;
    g.h.Probe(f, "locked", pixels({{268, 70}, {316, 70}}));
    const harness::RunResult r = g.Run(f);
    auto split = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t i = 0; i + 6 <= text.size(); i += 7)
            out.push_back(text.substr(i, 6));
        return out;
    };
    const std::vector<std::string> index = split(r.Text("index")), owned = split(r.Text("owned")),
                                   locked = split(r.Text("locked"));
    ASSERT_EQ(index.size(), 2u) << r.Text("index");
    ASSERT_EQ(owned.size(), 3u) << r.Text("owned");
    ASSERT_EQ(locked.size(), 2u) << r.Text("locked");
    EXPECT_TRUE(Lavender(index[0])) << index[0];
    EXPECT_FALSE(Lavender(index[1])) << index[1];
    EXPECT_TRUE(Lavender(owned[0])) << owned[0];
    EXPECT_TRUE(Lavender(owned[1])) << owned[1];
    EXPECT_TRUE(Lavender(locked[0])) << locked[0];
    EXPECT_GT(Brightness(locked[1]), Brightness(owned[2]) + 30) << owned[2] << " " << locked[1];
}

// --- the quest banner ------------------------------------------------------------------------------------

// One banner per change, titled by the new value; each runs 40 steps in,
// 150 open (the name fades in over the first 40), 100 out, and goes.
TEST(QuestBanner, TitlesByValueAndLastsItsSteps)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_banner", 384, 216);
    room.Background("Backdrop", 100, -1, 0x3060A0);
    const int start = kArrive + 1;
    // The newest instance is found first.
    auto banner = [](int i) { return f_instance_find(nullptr, obj::o_vfx_quest_update, 3 - i); };
    auto show = [&](int frame, const std::string& key, std::function<Value()> read) {
        h.Probe(frame, key, [read] { return OneLine(Show(read())); });
    };
    show(start, "made", [&] {
        for (const int value : {0, 1, 2, 7})
            OnController(ovl_Script_quest_set_value, {3, value});
        Value titles = Value::NewArray();
        for (int i = 0; i < 4; ++i)
            titles[i] = Arr({f_variable_instance_get(nullptr, banner(i), "text_title"),
                             f_variable_instance_get(nullptr, banner(i), "text_quest_name"),
                             f_variable_instance_get(nullptr, banner(i), "depth")});
        return titles;
    });
    auto phase = [&] {
        return Arr({f_variable_instance_get(nullptr, banner(0), "state"),
                    f_variable_instance_get(nullptr, banner(0), "alpha").At(1)});
    };
    show(start + 39, "39", phase);
    show(start + 40, "40", phase);
    show(start + 80, "80", phase);
    show(start + 189, "189", phase);
    show(start + 190, "190", phase);
    auto region = [] {
        const double s = f_window_get_width(nullptr).Real() / 384;
        return Value(harness::PixelsUnlike(int32_t(120 * s), int32_t(50 * s), int32_t(144 * s), int32_t(24 * s),
                                           ViewPixel(20, 200)));
    };
    show(start + 100, "drawn", region);
    show(start + 289, "289", [] { return Count(obj::o_vfx_quest_update); });
    show(start + 290, "290", [] { return Count(obj::o_vfx_quest_update); });
    show(start + 291, "clear", region);
    const harness::RunResult r = h.Run(start + 291);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("made"), "[[\"New quest\", \"Errand 3\", -1000], [\"Quest done\", \"Errand 3\", -1000], "
                              "[\"Quest updated\", \"Errand 3\", -1000], [\"Quest updated\", \"Errand 3\", -1000]]");
    EXPECT_EQ(r.Text("39"), "[i27, 0]");
    EXPECT_EQ(r.Text("40"), "[i3, 0]");
    EXPECT_EQ(r.Text("80"), "[i3, 1]");
    EXPECT_EQ(r.Text("189"), "[i3, 1]");
    EXPECT_EQ(r.Text("190"), "[i28, 1]");
    EXPECT_EQ(r.Text("289"), "4");
    EXPECT_EQ(r.Text("290"), "0");
    EXPECT_GT(r.Number("drawn"), 50);
    EXPECT_EQ(r.Number("clear"), 0);
}

// --- the artifact window ---------------------------------------------------------------------------------

// Two windows at once, artifacts 0 and 3: nothing drawn in the creation
// step, a press while they appear is ignored, the first press once open
// closes both; closing artifact 0 alone schedules story event 36 a third of
// a second later. The window is painted at twice the GUI's size, the name
// in amber on its plate, and painted again when its surface is lost.
TEST(ArtifactWindow, ClosingTheFirstArtifactLeadsTheStoryOn)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_artifact", 384, 216);
    room.Background("Backdrop", 100, -1, 0x3060A0);
    const int start = kArrive + 1;
    auto window = [](int i) { return f_instance_find(nullptr, obj::o_GUI_info_artifact, i); };
    auto show = [&](int frame, const std::string& key, std::function<Value()> read) {
        Show_At(h, frame, key, std::move(read));
    };
    auto state = [&] { return Arr({f_variable_instance_get(nullptr, window(0), "state"),
                                   f_variable_instance_get(nullptr, window(1), "state")}); };
    show(start, "made", [&] {
        global[v_Settings][v_VISUAL][v_fullscreen] = false; // in a window the surface is twice the GUI's size
        OnController(ovl_Script_artifact_show_info, {3});
        OnController(ovl_Script_artifact_show_info, {0}); // the newest instance is found first
        return Arr({f_variable_instance_get(nullptr, window(0), "state"), f_variable_instance_get(nullptr, window(0), "surf"),
                    f_variable_instance_get(nullptr, window(1), "ART_ID")});
    });
    h.Press(start + 1, kKeyZ, 1);
    show(start + 1, "texts", [&] {
        return Arr({f_variable_instance_get(nullptr, window(0), "text_name"),
                    f_variable_instance_get(nullptr, window(1), "state")});
    });
    show(start + 2, "painted", [&] {
        const Value surface = f_variable_instance_get(nullptr, window(0), "surf");
        int amber = 0;
        for (int y = 116; y < 140; ++y)
            for (int x = 300; x < 468; ++x) {
                const uint32_t c = uint32_t(f_surface_getpixel_ext(nullptr, surface, x, y).Real());
                amber += (c & 0xFF) > 200 && ((c >> 8) & 0xFF) > 120 && ((c >> 16) & 0xFF) < 80;
            }
        return Arr({f_surface_get_width(nullptr, surface), f_surface_get_height(nullptr, surface), amber > 0});
    });
    h.Press(start + 89, kKeyZ, 1);
    show(start + 89, "89", state);
    show(start + 90, "90", state);
    show(start + 91, "lose", [&] {
        f_surface_free(nullptr, f_variable_instance_get(nullptr, window(0), "surf"));
        return Value();
    });
    show(start + 92, "back", [&] { return f_surface_exists(nullptr, f_variable_instance_get(nullptr, window(0), "surf")); });
    h.Press(start + 93, kKeyZ, 1);
    show(start + 93, "closing", state);
    show(start + 141, "141", [] { return Count(obj::o_GUI_info_artifact); });
    show(start + 142, "142", [] {
        Value alarms = Value::NewArray();
        for (int i = 0; i < Count(obj::o_setter_alarm).Int(); ++i) {
            Self alarm(f_instance_find(nullptr, obj::o_setter_alarm, i).Target());
            if (Equal(alarm[v_ev_id].Get(), 36))
                alarms[alarms.Length()] = Arr({alarm[v_alarm][0].Get(), alarm[v_tgr_data].Get()});
        }
        return Arr({Count(obj::o_GUI_info_artifact), alarms});
    });
    const harness::RunResult r = h.Run(start + 142);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("made"), "[i24, -1, 3]");
    EXPECT_EQ(r.Text("texts"), "[\"Lantern Shard\", i27]");
    EXPECT_EQ(r.Text("painted"), "[768, 432, true]");
    EXPECT_EQ(r.Text("89"), "[i27, i27]");
    EXPECT_EQ(r.Text("90"), "[i3, i3]");
    EXPECT_EQ(r.Text("back"), "1");
    EXPECT_EQ(r.Text("closing"), "[i28, i28]");
    EXPECT_EQ(r.Text("141"), "2");
    // 60 x 0.33 steps: the alarm counts whole steps.
    EXPECT_EQ(r.Text("142"), "[0, [[19, -4]]]");
    EXPECT_NE(r.output.find("CUSTOM ALARM INDEX 36 IN 19.80 FRAMES. (0.33 seconds)"), std::string::npos) << r.output;
}

} // namespace

} // namespace save_book_test
