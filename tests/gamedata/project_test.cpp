// The project reader's rooms, objects, placed instances and code names.
#include "gamedata/project.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gamedata;

// Rooms before objects and code, so names resolve whatever the file's order.
constexpr const char* kGood = R"({
    "name": "G",
    "rooms": [
        "r_plain",
        {"name": "r_big", "width": 1280, "height": 720, "speed": 30, "persistent": true,
         "colour": "#102030", "show_colour": false, "creation_code": "ovl_room",
         "views": [{"x": 8, "y": 16, "width": 320, "height": 180, "port_width": 640, "port_height": 360,
                    "border_h": 100, "border_v": 50, "speed_h": -1, "speed_v": 4, "follow": "o_child"},
                   {"visible": false}],
         "layers": [
            {"name": "Things", "depth": -100, "instances": [
                {"object": "o_child", "x": 32, "y": 48, "creation_code": "ovl_inst"},
                {"object": "o_base", "x": -5, "y": 7}]},
            {"name": "Back", "type": "background", "depth": 200, "colour": "#FF8000", "visible": false}]},
        {"name": "r_next", "layers": [{"name": "Things", "instances": [{"object": "o_base"}]}]}
    ],
    "objects": [
        {"name": "o_child", "parent": "o_base", "depth": -3, "solid": true, "visible": false, "sprite": -1,
         "events": [{"type": "create", "code": "ovl_create"},
                    {"type": "step", "subtype": 2, "code": "ovl_step"},
                    {"type": "draw", "code": null}]},
        {"name": "o_base", "persistent": true}
    ],
    "code": ["ovl_create", "ovl_step", "ovl_room", "ovl_inst"]
})";

TEST(Project, ReadsRoomsObjectsInstancesAndCode)
{
    GameProject p;
    std::string error;
    ASSERT_TRUE(GameProject_Parse(kGood, "t", &p, &error)) << error;

    ASSERT_TRUE(p.code.entries.has_value());
    ASSERT_EQ(p.code.entries->size(), 4u);
    EXPECT_EQ((*p.code.entries)[3].name, "ovl_inst");

    ASSERT_EQ(p.objects.size(), 2u);
    const ObjectRecord& child = p.objects[0];
    EXPECT_EQ(child.name, "o_child");
    EXPECT_EQ(child.parent, 1); // named before it was read
    EXPECT_EQ(child.depth, -3);
    EXPECT_TRUE(child.solid);
    EXPECT_FALSE(child.visible);
    EXPECT_EQ(child.sprite, -1);
    ASSERT_EQ(child.events.size(), 9u); // up to the draw type
    ASSERT_EQ(child.events[0].size(), 1u);
    EXPECT_EQ(child.events[0][0].codeIndex, 0);
    ASSERT_EQ(child.events[3].size(), 1u);
    EXPECT_EQ(child.events[3][0].subtype, 2);
    EXPECT_EQ(child.events[3][0].codeIndex, 1);
    ASSERT_EQ(child.events[8].size(), 1u);
    EXPECT_FALSE(child.events[8][0].codeIndex.has_value()); // an empty action list
    EXPECT_TRUE(p.objects[1].persistent);
    EXPECT_EQ(p.objects[1].parent, -1);

    ASSERT_EQ(p.rooms.size(), 3u);
    EXPECT_EQ(p.header.roomOrder, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(p.rooms[0].name, "r_plain");
    EXPECT_TRUE(p.rooms[0].layers.empty());
    const RoomRecord& big = p.rooms[1];
    EXPECT_EQ(big.width, 1280);
    EXPECT_EQ(big.height, 720);
    EXPECT_EQ(big.speed, 30);
    EXPECT_TRUE(big.persistent);
    EXPECT_EQ(big.colour, 0x302010u);
    EXPECT_FALSE(big.showColour);
    EXPECT_EQ(big.creationCode, 2);
    EXPECT_EQ(big.flags & 1, 1); // a visible view turns the views on
    ASSERT_EQ(big.views.size(), 8u);
    const RoomViewEntry& v = big.views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 8);
    EXPECT_EQ(v.viewY, 16);
    EXPECT_EQ(v.viewWidth, 320);
    EXPECT_EQ(v.viewHeight, 180);
    EXPECT_EQ(v.portWidth, 640);
    EXPECT_EQ(v.portHeight, 360);
    EXPECT_EQ(v.borderH, 100);
    EXPECT_EQ(v.borderV, 50);
    EXPECT_EQ(v.speedH, -1);
    EXPECT_EQ(v.speedV, 4);
    EXPECT_EQ(v.objectFollowed, 0);
    EXPECT_FALSE(big.views[1].visible);
    EXPECT_FALSE(big.views[7].visible);

    ASSERT_EQ(big.layers.size(), 2u);
    const RoomLayerRecord& things = big.layers[0];
    EXPECT_EQ(things.name, "Things");
    EXPECT_EQ(things.type, RoomLayerRecord::Instances);
    EXPECT_EQ(things.depth, -100);
    EXPECT_EQ(things.id, 1);
    EXPECT_EQ(things.instances, (std::vector<int32_t>{100001, 100002}));
    ASSERT_EQ(big.instances.size(), 2u);
    EXPECT_EQ(big.instances[0].id, 100001);
    EXPECT_EQ(big.instances[0].objectIndex, 0);
    EXPECT_EQ(big.instances[0].x, 32);
    EXPECT_EQ(big.instances[0].y, 48);
    EXPECT_EQ(big.instances[0].creationCode, 3);
    EXPECT_EQ(big.instances[1].objectIndex, 1);
    EXPECT_EQ(big.instances[1].x, -5);
    EXPECT_EQ(big.instances[1].creationCode, -1);
    const RoomLayerRecord& back = big.layers[1];
    EXPECT_EQ(back.type, RoomLayerRecord::Background);
    EXPECT_EQ(back.id, 2);
    EXPECT_EQ(back.depth, 200);
    EXPECT_FALSE(back.visible);
    EXPECT_EQ(back.background.colour, 0xFF0080FFu); // opaque 0xBBGGRR

    // Ids go on across rooms; new instances come after the placed ones.
    ASSERT_EQ(p.rooms[2].instances.size(), 1u);
    EXPECT_EQ(p.rooms[2].instances[0].id, 100003);
    EXPECT_EQ(p.rooms[2].layers[0].id, 3);
    EXPECT_EQ(p.header.lastInstanceId, 100003u);

    // What was read makes a file.
    EXPECT_FALSE(GameData_Build(p).empty());
}

TEST(Project, RefusesBadRoomsObjectsAndCode)
{
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"name": "G", "rooms": [{"width": 10}]})", "room 0: a room needs a \"name\""},
        {R"({"name": "G", "rooms": ["a", {"name": "a"}]})", "room 1: names must be non-empty and unique"},
        {R"({"name": "G", "rooms": [{"name": "a", "depth": 1}]})", "room 0: unknown key \"depth\" (expected name, width"},
        {R"({"name": "G", "rooms": [{"name": "a", "width": 0}]})", "\"width\": expected an integer from 1"},
        {R"({"name": "G", "rooms": [{"name": "a", "speed": 1.5}]})", "\"speed\": expected an integer"},
        {R"({"name": "G", "rooms": [{"name": "a", "colour": "red"}]})", "\"colour\": expected a colour"},
        {R"({"name": "G", "rooms": [{"name": "a", "creation_code": "nope"}]})", "no code entry named \"nope\""},
        {R"({"name": "G", "rooms": [{"name": "a", "views": [{}, {}, {}, {}, {}, {}, {}, {}, {}]}]})", "at most 8 views"},
        {R"({"name": "G", "rooms": [{"name": "a", "views": [{"follow": "o"}]}]})", "view 0: \"follow\": no object named \"o\""},
        {R"({"name": "G", "rooms": [{"name": "a", "views": [{"width": -2}]}]})", "view 0: \"width\""},
        {R"({"name": "G", "rooms": [{"name": "a", "layers": [{"depth": 0}]}]})", "layer 0: a layer needs a \"name\""},
        {R"({"name": "G", "rooms": [{"name": "a", "layers": [{"name": "l", "type": "tiles"}]}]})", "expected \"instances\" or \"background\""},
        {R"({"name": "G", "objects": [{"name": "o"}], "rooms": [{"name": "a", "layers": [{"name": "l", "type": "background", "instances": [{"object": "o"}]}]}]})",
         "only an instance layer holds instances"},
        {R"({"name": "G", "rooms": [{"name": "a", "layers": [{"name": "l", "instances": [{"x": 1}]}]}]})",
         "\"layers\": layer 0: \"instances\": instance 0: an instance needs an \"object\""},
        {R"({"name": "G", "objects": [{"name": "o"}], "rooms": [{"name": "a", "layers": [{"name": "l", "instances": [{"object": "o", "x": 1e3}]}]}]})",
         "\"x\": expected an integer"},
        {R"({"name": "G", "objects": [{"depth": 1}]})", "object 0: an object needs a \"name\""},
        {R"({"name": "G", "objects": [{"name": "o"}, {"name": "o"}]})", "object 1: \"name\": names must be non-empty"},
        {R"({"name": "G", "objects": [{"name": "o", "sprite": 0}]})", "\"sprite\": expected -1"},
        {R"({"name": "G", "objects": [{"name": "o", "parent": "p"}]})", "\"parent\": no object named \"p\""},
        {R"({"name": "G", "objects": [{"name": "o", "parent": "o"}]})", "the parents of \"o\" come back to it"},
        {R"({"name": "G", "objects": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})", "come back to it"},
        {R"({"name": "G", "objects": [{"name": "o", "events": [{"code": null}]}]})", "event 0: an event needs a \"type\""},
        {R"({"name": "G", "objects": [{"name": "o", "events": [{"type": "jump"}]}]})", "unknown event type \"jump\""},
        {R"({"name": "G", "objects": [{"name": "o", "events": [{"type": "step", "subtype": -1}]}]})", "\"subtype\""},
        {R"({"name": "G", "objects": [{"name": "o", "events": [{"type": "step", "code": "f"}]}]})", "no code entry named \"f\""},
        {R"({"name": "G", "objects": [{"name": "o", "visible": 1}]})", "\"visible\": expected true or false"},
        {R"({"name": "G", "objects": {"name": "o"}})", "expected an array of objects"},
        {R"({"name": "G", "code": ["f", "f"]})", "code entry 1: names must be non-empty and unique"},
        {R"({"name": "G", "code": [""]})", "code entry 0: names must be non-empty"},
        {R"({"name": "G", "code": [3]})", "code entry 0: expected a string"},
    };
    for (const Case& c : cases) {
        GameProject p;
        std::string error;
        EXPECT_FALSE(GameProject_Parse(c.json, "t", &p, &error)) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << " gave: " << error;
    }
}

} // namespace
