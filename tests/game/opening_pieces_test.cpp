// The opening area's moving platform and elevator in the game's own room
// (r_Zeruzadu_C_01), set up by nothing but the variables their placements
// give them in the room's layout: the game boots, a probe sends it into the
// room, and a player placed on the piece rides it.
#include "game_calls.h"
#include "player_room.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace opening_pieces_test {

using namespace kit;

namespace {

using namespace cases;
using namespace player_room;

// The placements of the room's layout.
constexpr int32_t kPlatformX = 576, kPlatformLow = 456, kPlatformHigh = 352;
constexpr int32_t kLiftX = 40, kLiftHigh = 384, kLiftLow = 552;

using game_calls::First;
std::string Of_First(int32_t object, const char* name) { return Show(f_variable_instance_get(nullptr, First(object), name)); }

// The game after its boot in r_Zeruzadu_C_01, with a player placed at (x, y).
struct OpeningRoom {
    harness::GameHarness h;
    int32_t player = -1;

    OpeningRoom(int32_t x, int32_t y)
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        player = h.GameRoom(rm::r_Zeruzadu_C_01).Place(obj::o_Player_Zode, x, y);
        h.Probe(kBoot, "enter", [] {
            f_room_goto(nullptr, rm::r_Zeruzadu_C_01);
            return std::string("ok");
        });
        h.Probe(kIn, "in room", [] { return harness::CurrentRoom(); });
        h.Probe(kIn, "players", [] { return std::to_string(harness::InstanceCount(obj::parent_Player)); });
    }

    // The first instance's variables after every frame from..to, "a b c" for the names given.
    void Track(int32_t object, std::vector<const char*> names, int from, int to)
    {
        for (int f = from; f <= to; ++f)
            h.Probe(f, "track#" + std::to_string(f), [object, names, id = player] {
                std::string out;
                for (const char* name : names)
                    out += Of_First(object, name) + " ";
                return out + Show(f_variable_instance_get(nullptr, id, "y"));
            });
    }

    harness::RunResult Run(int frames)
    {
        harness::RunResult r = h.Run(frames);
        EXPECT_EQ(r.Number("in room"), rm::r_Zeruzadu_C_01);
        EXPECT_EQ(r.Text("players"), "1");
        ExpectOnlyPlaceholders(r);
        return r;
    }
};

// One tracked frame's numbers.
std::vector<double> Numbers_At(const harness::RunResult& r, int frame)
{
    std::vector<double> out;
    std::istringstream in(r.Text("track#" + std::to_string(frame)));
    for (std::string word; in >> word;)
        out.push_back(std::atof(word.c_str() + (word[0] == 'i' ? 1 : 0)));
    return out;
}

// The platform waits for its rider (its Create saw start_on_ride and copied
// yspd_max), rises with the rider to its upper stop level with the ledge,
// settles and rests there, and comes back down to its lower stop.
TEST(OpeningPieces, TheMovingPlatformCarriesItsRiderUpToTheLedgeAndShuttlesBack)
{
    OpeningRoom t(kPlatformX + 24, kPlatformLow - kFeet);
    constexpr int kEnd = kIn + 420;
    t.h.Probe(kIn, "created", [] {
        return Of_First(obj::o_Platform_Moving, "state") + " " + Of_First(obj::o_Platform_Moving, "yspd") + " " +
               Of_First(obj::o_Platform_Moving, "start_on_ride");
    });
    t.Track(obj::o_Platform_Moving, {"state", "y"}, kIn, kEnd);
    const harness::RunResult r = t.Run(kEnd);
    EXPECT_EQ(r.Text("created"), "i23 -1 true");
    // Frames of the platform's states: [state, platform y, player y].
    int start = 0, up = 0, down = 0, back = 0;
    for (int f = kIn; f <= kEnd; ++f) {
        const std::vector<double> v = Numbers_At(r, f);
        ASSERT_EQ(v.size(), 3u) << f;
        if (start == 0 && v[0] == 5)
            start = f;
        else if (start != 0 && up == 0 && v[0] == 12)
            up = f;
        else if (up != 0 && down == 0 && v[0] == 5)
            down = f;
        else if (down != 0 && back == 0 && v[0] == 12)
            back = f;
    }
    ASSERT_GT(start, kIn + 15) << "it waits for its rider a third of a second";
    ASSERT_GT(up, start);
    ASSERT_GT(down, up);
    ASSERT_GT(back, down);
    const std::vector<double> atStart = Numbers_At(r, start - 1), atTop = Numbers_At(r, up), atBottom = Numbers_At(r, back);
    EXPECT_EQ(atStart[1], kPlatformLow);
    EXPECT_EQ(up - start, kPlatformLow - kPlatformHigh); // one pixel a step
    EXPECT_EQ(atTop[1], kPlatformHigh);                  // its top level with the ledge
    EXPECT_EQ(atTop[2], kPlatformHigh - kFeet);          // the rider carried along
    // Back at the lower stop (within the settle's last bounce, which it keeps), where it rests.
    EXPECT_NEAR(atBottom[1], kPlatformLow, 0.5);
    int rest = 0;
    for (int f = back; f <= kEnd && rest == 0; ++f)
        if (Numbers_At(r, f)[0] == 3)
            rest = f;
    ASSERT_GT(rest, back);
    EXPECT_NEAR(Numbers_At(r, rest)[1], kPlatformLow, 0.5);
}

// Down on the lift at the arrival ledge carries the player to the floor's
// stop, where the lift settles, gives control back and stays: down again
// does nothing, and its Create built its directions from the placement's own.
TEST(OpeningPieces, TheLiftCarriesThePlayerDownToItsLastStopAndStaysThere)
{
    OpeningRoom t(kLiftX, kLiftHigh - kFeet);
    t.h.Probe(kIn, "created", [] {
        return Of_First(obj::o_interact_elevator, "can_go") + " " + Of_First(obj::o_interact_elevator, "spd") + " " +
               Of_First(obj::o_interact_elevator, "y");
    });
    t.h.Press(kIn + 10, kKeyDown, 2);
    t.h.Probe(kIn + 12, "leaving", [] { return Of_First(obj::o_interact_elevator, "state"); });
    const int kSettled = kIn + 160;
    auto look = [] {
        return Show(Arr({f_variable_instance_get(nullptr, First(obj::o_interact_elevator), "state"),
                         f_variable_instance_get(nullptr, First(obj::o_interact_elevator), "y"),
                         f_variable_instance_get(nullptr, First(obj::o_interact_elevator), "can_go")}));
    };
    auto rider = [id = t.player] { return Show(f_variable_instance_get(nullptr, id, "y")); };
    t.h.Probe(kSettled, "bottom", look);
    t.h.Probe(kSettled, "rider", rider);
    t.h.Press(kSettled + 5, kKeyDown, 2);
    t.h.Probe(kSettled + 60, "stays", look);
    t.h.Probe(kSettled + 60, "rider stays", rider);
    const harness::RunResult r = t.Run(kSettled + 60);
    EXPECT_EQ(r.Text("created"), "[false, true] 4 " + std::to_string(kLiftHigh));
    EXPECT_EQ(r.Text("leaving"), "i5");
    const std::string bottom = "[i3, " + std::to_string(kLiftLow) + ", [true, false]]";
    EXPECT_EQ(r.Text("bottom"), bottom);
    EXPECT_EQ(r.Text("stays"), bottom);
    // The rider stands on it down there (its arrival's recoil may leave it a pixel's fraction off).
    EXPECT_NEAR(r.Number("rider"), kLiftLow - kFeet, 1);
    EXPECT_EQ(r.Text("rider stays"), r.Text("rider"));
}

} // namespace

} // namespace opening_pieces_test
