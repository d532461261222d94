// A small test room that the booted game goes on to, with a HUD that shows,
// black behind it and no darkness over it; floors of blocks, the playable
// character, and variables tracked frame by frame. It has no view: the whole
// room is drawn into the window, so a room of the window's size (the game's
// base picture, kWindowW x kWindowH) shows one room pixel a window pixel.
#pragma once

#include "game_calls.h"
#include "harness.h"

#include "game_index.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace small_room {

constexpr int kIn = kBoot + 1;
// A standing player's y over a floor whose top is t: t - kFeet.
constexpr int32_t kFeet = 20;
constexpr int32_t kWindowW = 384, kWindowH = 216;

inline kit::Builtin f_room_goto_small{"room_goto"}, f_variable_global_set_small{"variable_global_set"};

struct Room {
    harness::GameHarness h;
    harness::TestRoom* room = nullptr;

    explicit Room(const char* name, int32_t width = 640, int32_t height = 360)
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        room = &h.AddRoom(name, width, height, false);
        room->Background("Back", 1000, -1, 0x000000);
        room->Place(obj::o_GUI_HUD, 0, 0,
                    {{"hud_is_visible", true}, {"skill_time", 0.0}, {"skill_active", 0.0}, {"item_selector_deg_max", 0.0}});
        h.Probe(kBoot, "enter", [index = room->Index()] {
            f_variable_global_set_small(nullptr, "ROOM_DARK", 0);
            f_room_goto_small(nullptr, index);
            return std::string();
        });
        h.Probe(kIn, "in room", [] { return harness::CurrentRoom(); });
    }

    // Blocks from x0 to x1 with their top at y, each with the variables.
    void Floor(int32_t x0, int32_t x1, int32_t y, std::vector<std::pair<std::string, harness::Scalar>> vars = {})
    {
        for (int32_t x = x0; x < x1; x += 16)
            room->Place(obj::o_Block, x, y, vars);
    }
    int32_t Player(int32_t x, int32_t y) { return room->Place(obj::o_Player_Zode, x, y); }

    // The variable's value after every frame from..to (read with At).
    void Track(int32_t id, const char* name, int from, int to)
    {
        for (int f = from; f <= to; ++f)
            h.Probe(f, Key(id, name, f), [id, name] { return harness::InstanceVar(id, name); });
    }
    static std::string Key(int32_t id, const char* name, int f)
    {
        return std::string(name) + "@" + std::to_string(id) + "#" + std::to_string(f);
    }

    // Runs, in the test room, with no error lines but the placeholders'.
    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Number("in room"), room->Index());
        for (const std::string& line : harness::Unexpected(r.errors))
            ADD_FAILURE() << "error line: " << line;
        return r;
    }
};

inline double At(const harness::RunResult& r, int32_t id, const char* name, int f) { return r.Number(Room::Key(id, name, f)); }

} // namespace small_room
