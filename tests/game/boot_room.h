// A test room that the booted game goes on to: the game starts in its own
// rooms (its main, input and camera controllers carry on from there), and
// the probe after frame kGo sends it to the test room, which has started
// after frame kArrive (no Step has run there yet).
#pragma once

#include "harness.h"

#include "game_cases.h"

#include <gtest/gtest.h>

#include <string>

namespace boot_room {

constexpr int kGo = 6;
constexpr int kArrive = 7;

inline kit::Builtin f_room_goto{"room_goto"};

// A room of w x h with view 0 showing the game's base picture.
inline harness::TestRoom& Add(harness::GameHarness& h, const char* name, int32_t w, int32_t hgt)
{
    harness::TestRoom& room = h.AddRoom(name, w, hgt, false);
    room.View(0, 0, 0, 384, 216, 384, 216);
    h.Probe(kGo, "go", [index = room.Index()] {
        f_room_goto(nullptr, index);
        return std::string();
    });
    h.Probe(kArrive, "arrived", [index = room.Index()] {
        return harness::CurrentRoom() == std::to_string(index) ? std::string("yes") : harness::CurrentRoom();
    });
    return room;
}

// The run ended well in the test room; the placeholders of code not written
// yet are the only error lines.
inline void ExpectClean(const harness::RunResult& r)
{
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Text("arrived"), "yes");
    for (const std::string& line : harness::Unexpected(r.errors))
        ADD_FAILURE() << "error line: " << line;
}

} // namespace boot_room
