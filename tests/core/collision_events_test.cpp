// Collision events as a running game meets them: a writer-made room of
// overlapping instances, run through the program's own start-up, whose
// Collision events print who met whom.
#include "core/game_run_support.h"

#include "core/event_dispatch.h"
#include "core/instance.h"
#include "value/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

enum : int32_t { O_BALL, O_WALL, O_PAIR, O_BOMB };

void Report(TBObjectBase* self, TBObjectBase* other)
{
    std::printf("met %d %d %d\n", static_cast<CInstance*>(self)->id, static_cast<CInstance*>(other)->id,
                CurrentEvent.subtype);
}

// Every object wears a 16 x 16 sprite whose box is its collision shape.
gamedata::GameProject CollisionRoom()
{
    gamedata::GameProject p;
    p.header.gameName = "Collisions";
    p.header.windowWidth = 320;
    p.header.windowHeight = 64;
    p.header.roomOrder = {0};
    Game_AddSquareSprite(&p, 0xFFFFFFFFu).collisionKind = 0; // the box is the shape

    // Each object's Collision events: (against object, code index).
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> collisions = {
        {{O_WALL, 0}}, // o_ball meets o_wall
        {{O_BALL, 0}}, // o_wall meets o_ball
        {{O_PAIR, 0}}, // o_pair meets its own kind
        {{O_WALL, 1}}, // o_bomb destroys itself when it meets a wall
    };
    const char* names[] = {"o_ball", "o_wall", "o_pair", "o_bomb"};
    for (size_t k = 0; k < collisions.size(); ++k) {
        gamedata::ObjectRecord o;
        o.name = names[k];
        o.sprite = 0;
        o.events.resize(EVENT_COLLISION + 1);
        for (auto [against, code] : collisions[k])
            o.events[EVENT_COLLISION].push_back(gamedata::ObjectEventEntry{against, code});
        p.objects.push_back(o);
    }
    gamedata::RoomRecord room;
    room.name = "r_meet";
    room.width = 320;
    room.height = 64;
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    // (id, object, x): a ball on a wall, two of a kind, a bomb between two walls.
    const int32_t placed[][3] = {{1, O_BALL, 0},   {2, O_WALL, 8},   {3, O_PAIR, 100}, {4, O_PAIR, 108},
                                 {5, O_BOMB, 200}, {6, O_WALL, 196}, {7, O_WALL, 204}};
    for (const auto& [id, object, x] : placed) {
        gamedata::RoomInstanceEntry i;
        i.id = 100000 + id;
        i.objectIndex = object;
        i.x = x;
        room.instances.push_back(i);
        layer.instances.push_back(i.id);
    }
    room.layers = {layer};
    p.rooms = {room};
    return p;
}

TEST(CollisionEvents, PairsMeetOnceEachWayWithOtherAndSubtypeAndADestroyEndsLaterPairs)
{
    const GameFrame run = Game_Run(CollisionRoom(),
                                   {{"ovl_Object_met_0", Report},
                                    {"ovl_Object_o_bomb_Collision_0",
                                     [](TBObjectBase* self, TBObjectBase* other) {
                                         Report(self, other);
                                         Builtin("instance_destroy", {}, self);
                                     }}},
                                   1, [](int) {
                                       std::printf("bomb exists %g\n", Num(Builtin("instance_exists", {N(100005)})));
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> met;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("met ", 0) == 0)
            met.push_back(line.substr(4));
    auto count = [&](const std::string& line) { return std::count(met.begin(), met.end(), line); };
    auto position = [&](const std::string& line) { return std::find(met.begin(), met.end(), line) - met.begin(); };

    // Each side's event once, the other instance as other and its object as the subtype, one after the other.
    EXPECT_EQ(count("100001 100002 1"), 1) << run.output;
    EXPECT_EQ(count("100002 100001 0"), 1) << run.output;
    EXPECT_EQ(std::abs(position("100001 100002 1") - position("100002 100001 0")), 1) << run.output;
    // Two instances of one object: one pair, met once each way.
    EXPECT_EQ(count("100003 100004 2"), 1) << run.output;
    EXPECT_EQ(count("100004 100003 2"), 1) << run.output;
    EXPECT_EQ(std::abs(position("100003 100004 2") - position("100004 100003 2")), 1) << run.output;
    // The bomb meets one wall and destroys itself: the pair with the other wall no longer meets.
    const auto bomb = std::count_if(met.begin(), met.end(), [](const std::string& m) { return m.rfind("100005 ", 0) == 0; });
    EXPECT_EQ(bomb, 1) << run.output;
    EXPECT_NE(run.output.find("bomb exists 0\n"), std::string::npos) << run.output;
    // Nothing else met: the walls have no event against the bomb, the ball none against the pair.
    EXPECT_EQ(met.size(), 5u) << run.output;
}

} // namespace
