// A player in a running game, for the tests of the player and its attacks:
// the game boots as it does (records, settings, key maps, the input
// controller), then a probe sends it into a small test room of blocks and
// the pieces the player meets, with players (o_Player_Zode) placed in it;
// keys are scripted frame by frame and cases run as calls in one probe.
#pragma once

#include "game_calls.h"
#include "builtin_handles.h"
#include "game_cases.h"

#include "game_index.h"
#include "player.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace player_room {

using namespace kit;
using namespace cases;

// The other built-ins come with the game's own handles (game_names.h).
using handles::f_variable_global_set;

// The keys of the default keyboard map.
inline constexpr int32_t kKeyJump = kKeyZ, kKeyAction = kKeyUp, kKeySpecial = kKeyC;

// The boot leaves its first room after five steps; a probe then sends the
// game into the test room, whose first frame is kIn.
inline constexpr int kIn = kBoot + 1;

// The player's origin lies 4 pixels below the top of its box, which ends 19
// pixels below it: standing on a floor whose top is at t, its y is t - kFeet.
inline constexpr int32_t kFeet = 20;

inline const std::vector<std::string> kPlaceholders = {"is not written yet"};

inline void ExpectOnlyPlaceholders(const harness::RunResult& r)
{
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : r.errors)
        if (line.find("is not written yet") == std::string::npos)
            ADD_FAILURE() << "error line: " << line;
}

inline Value Var_Of(int32_t id, const char* name) { return f_variable_instance_get(nullptr, id, name); }
inline void Set_Var(int32_t id, const char* name, const Value& v) { f_variable_instance_set(nullptr, id, name, v); }
inline std::string Of(int32_t id, const char* name) { return harness::InstanceVar(id, name); }
inline double Num(const harness::RunResult& r, const std::string& key) { return r.Number(key); }

// A script called from an instance as the game's code calls it.
inline Value Call_From(int32_t id, int32_t code, std::vector<Value> args = {})
{
    TBObjectBase* self = Value(id).Target();
    return CallScript(code, self, self, args.data(), int32_t(args.size()));
}

// The player's record groups.
inline Value Group(const char* name)
{
    const Value list = game::ObjectVar_Get(obj::o_Controller_main, v_players_list);
    TBObjectBase* g = g_pGlobalObject;
    const Value record = f_ds_list_find_value(g, list, Value(Ref(g, v_Player_id.Id()).Get()));
    return Member(record, name);
}

// A test room after the boot: its width and height, a HUD that shows with
// an active skill, and the blocks and pieces the test places.
struct PlayerRoom {
    harness::GameHarness h;
    harness::TestRoom* room = nullptr;

    explicit PlayerRoom(int32_t width = 640, int32_t height = 360)
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        room = &h.AddRoom("r_test_player", width, height, false);
        room->Place(obj::o_GUI_HUD, 0, 0,
                    {{"hud_is_visible", true}, {"skill_time", 0.0}, {"skill_active", 0.0},
                     {"item_selector_deg_max", 0.0}});
        const int32_t index = room->Index();
        h.Probe(kBoot, "enter", [index] {
            f_room_goto(nullptr, index);
            return std::string("ok");
        });
        h.Probe(kIn, "in room", [] { return harness::CurrentRoom(); });
        // The HUD's Create starts with no active skill; the player's special needs one.
        h.Probe(kIn, "skill", [] {
            f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_GUI_HUD, 0), "skill_active", 0);
            return std::string();
        });
    }

    // A floor of blocks from x0 to x1 (16-pixel cells) with its top at y.
    void Floor(int32_t x0, int32_t x1, int32_t y) { room->Row(obj::o_Block, x0, y, (x1 - x0) / 16, 16, 0); }
    int32_t Player(int32_t x, int32_t y) { return room->Place(obj::o_Player_Zode, x, y); }

    // The variable's value after every frame from..to.
    void Track(int32_t id, const char* name, int from, int to)
    {
        for (int f = from; f <= to; ++f)
            h.Probe(f, std::string(name) + "@" + std::to_string(id) + "#" + std::to_string(f),
                    [id, name] { return Of(id, name); });
    }

    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        EXPECT_EQ(r.Number("in room"), room->Index());
        ExpectOnlyPlaceholders(r);
        return r;
    }
};

inline double At(const harness::RunResult& r, int32_t id, const char* name, int frame)
{
    return r.Number(std::string(name) + "@" + std::to_string(id) + "#" + std::to_string(frame));
}

// Cases run one after another in one probe on a player standing still; each
// sets what it needs first.
struct Cases {
    PlayerRoom& t;
    int frame;
    std::vector<std::pair<std::string, std::string>> expected;

    void Add(const std::string& what, std::function<Value()> call, const std::string& expect)
    {
        Show_At(t.h, frame, what, std::move(call));
        expected.push_back({what, expect});
    }
    void Check(const harness::RunResult& r)
    {
        for (const auto& [what, expect] : expected)
            EXPECT_EQ(r.Text(what), expect) << what;
    }
};

inline Value Hud(const char* name) { return f_variable_instance_get(nullptr, f_instance_find(nullptr, obj::o_GUI_HUD, 0), name); }
inline void Set_Hud(const char* name, const Value& v)
{
    f_variable_instance_set(nullptr, f_instance_find(nullptr, obj::o_GUI_HUD, 0), name, v);
}

} // namespace player_room
