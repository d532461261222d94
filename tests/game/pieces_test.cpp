// The interactive pieces in a running game: the treasure chest, food drops,
// the transition door and the elevator with its stops.
#include "game_calls.h"
#include "player_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pieces_test {

using namespace kit;

namespace {

using namespace cases;
using namespace player_room;

constexpr int32_t kFloor = 200;
constexpr double kItem = 12; // an item of the game's records

using game_calls::Of_On;
using game_calls::Set_On;
using game_calls::G;
using game_calls::SetG;
using game_calls::Count;
void Interact(const Value& inst) { CallScript(code::ovl_Script_event_user_exec, g_pGlobalObject, g_pGlobalObject, std::vector<Value>{inst, 0}.data(), 2); }

// A closed chest wobbles once however often it is used meanwhile, then
// opens for good: its flag is written, an alert names the item, and using
// it again while that alert shows adds none.
TEST(Pieces, AChestOpensOnceAndSetsItsFlag)
{
    PlayerRoom t;
    t.Floor(0, 640, kFloor);
    t.Player(100, kFloor - kFeet);
    const int32_t chest = t.room->Place(obj::o_interact_chest, 400, kFloor,
                                        {{"ITEM_ID", kItem}, {"ev_flag", 3.0}, {"act_flag", 10.0}});
    t.h.Probe(kIn + 1, "use twice", [chest] {
        Interact(chest);
        const Value first = Of_On(chest, "amp_t");
        Interact(chest);
        Interact(chest);
        return Show(Arr({first, Of_On(chest, "amp_t"), Of_On(chest, "state")}));
    });
    t.h.Probe(kIn + 30, "opened", [chest] {
        const Value row = Value(G("flags_events")).At(10);
        const Value alert = f_instance_find(nullptr, obj::o_popup_event_box, 0);
        return Show(Arr({Of_On(chest, "open"), Of_On(chest, "image_index"), row.At(3), Count(obj::o_popup_event_box),
                         Of_On(alert, "item")}));
    });
    t.h.Probe(kIn + 31, "used open", [chest] {
        Interact(chest);
        return std::to_string(Count(obj::o_popup_event_box));
    });
    const harness::RunResult r = t.Run(kIn + 31);
    EXPECT_EQ(r.Text("use twice"), "[20, 20, i5]");
    EXPECT_EQ(r.Text("opened"), "[true, 1, 1, 1, 12]");
    EXPECT_EQ(r.Text("used open"), "1");
}

// A food drop pops in for 20 steps, lies visible for half of its ten
// seconds, blinks off for a tenth of what is left, and is gone when its
// time is up; a drop lying on the player heals it at once.
TEST(Pieces, FoodBlinksAndVanishesOnItsTimers)
{
    PlayerRoom t;
    t.Floor(0, 640, kFloor);
    const int32_t id = t.Player(100, kFloor - kFeet);
    static Value food;
    const int kMade = kIn + 1;
    t.h.Probe(kMade, "make", [] {
        food = f_instance_create_depth(nullptr, 400, 150, -20, obj::o_item_drop_food);
        Set_On(food, "ITEM_ID", kItem);
        Set_On(food, "xspd", 1.25);
        Set_On(food, "yspd", -0.75);
        return std::string();
    });
    auto look = [] {
        if (!f_instance_exists(nullptr, food).Bool())
            return std::string("gone");
        return Show(Arr({Of_On(food, "state"), Of_On(food, "visible")}));
    };
    const std::vector<int> frames = {19, 20, 319, 320, 349, 350, 619, 620};
    for (const int f : frames)
        t.h.Probe(kMade + f, "food+" + std::to_string(f), look);
    const harness::RunResult r = t.Run(kMade + 620);
    EXPECT_EQ(r.Text("food+19"), "[i27, 1]");
    EXPECT_EQ(r.Text("food+20"), "[i3, 1]");
    EXPECT_EQ(r.Text("food+319"), "[i3, 1]");
    EXPECT_EQ(r.Text("food+320"), "[i3, 0]");
    EXPECT_EQ(r.Text("food+349"), "[i3, 0]");
    EXPECT_EQ(r.Text("food+350"), "[i3, 1]");
    EXPECT_EQ(r.Text("food+619"), "[i3, 1]");
    EXPECT_EQ(r.Text("food+620"), "gone");
    (void)id;
}

// A blue door refuses a player without its key with one alert, kept up
// while the player stands in the doorway; with the key it opens.
TEST(Pieces, ABlueDoorWithoutItsKeyRaisesOneAlert)
{
    PlayerRoom t;
    t.Floor(0, 640, kFloor);
    t.Player(296, kFloor - kFeet);
    const int32_t door = t.room->Place(obj::o_interact_transition_door, 300, kFloor - 48, {{"type", std::string("BLUE")}});
    t.h.Probe(kIn, "no key", [] {
        Value artifacts = G("Artifact");
        artifacts[11] = -1;
        SetG("Artifact", artifacts);
        return std::string();
    });
    auto look = [door] { return Show(Arr({Count(obj::o_popup_event_box), Of_On(door, "open"), Of_On(door, "type")})); };
    t.h.Probe(kIn + 5, "refused", look);
    t.h.Probe(kIn + 150, "still refused", look);
    t.h.Probe(kIn + 150, "key", [] {
        Value artifacts = G("Artifact");
        artifacts[11] = 1;
        SetG("Artifact", artifacts);
        return std::string();
    });
    t.h.Probe(kIn + 152, "opens", [door] { return Show(Of_On(door, "open")); });
    const harness::RunResult r = t.Run(kIn + 152);
    EXPECT_EQ(r.Text("refused"), "[1, false, 0]");
    EXPECT_EQ(r.Text("still refused"), "[1, false, 0]");
    EXPECT_EQ(r.Text("opens"), "true");
}

// Up at the lower stop carries the player to the upper stop, where the
// elevator settles and gives control back; up again there, with no stop
// above, leaves it where it is.
TEST(Pieces, TheElevatorStopsAtItsLastStopAndGoesNoFurther)
{
    PlayerRoom t;
    t.Floor(0, 160, kFloor);
    const int32_t lift = t.room->Place(obj::o_interact_elevator, 200, kFloor,
                                       {{"spd", 4.0}, {"can_go_up", true}, {"can_go_down", false}});
    t.room->Place(obj::o_interact_elevator_gizmo, 200, kFloor, {{"go_up", true}});
    t.room->Place(obj::o_interact_elevator_gizmo, 200, kFloor - 80, {{"go_up", true}, {"go_down", true}});
    const int32_t id = t.Player(200, kFloor - kFeet);
    t.h.Press(kIn + 10, kKeyUp, 2);
    t.Track(lift, "state", kIn + 11, kIn + 11);
    const int kSettled = kIn + 160;
    t.h.Probe(kSettled, "top", [lift] { return Show(Arr({Of_On(lift, "state"), Of_On(lift, "y"), Of_On(lift, "can_go")})); });
    t.h.Press(kSettled + 5, kKeyUp, 2);
    t.h.Probe(kSettled + 30, "stays", [lift, id] {
        return Show(Arr({Of_On(lift, "state"), Of_On(lift, "y"), Of_On(id, "main_state")}));
    });
    const harness::RunResult r = t.Run(kSettled + 30);
    EXPECT_EQ(At(r, lift, "state", kIn + 11), 5);
    EXPECT_EQ(r.Text("top"), "[i3, 124, [true, true]]");
    EXPECT_EQ(r.Text("stays"), "[i3, 124, i0]"); // main_state is an integer: control given back
}

} // namespace

} // namespace pieces_test
