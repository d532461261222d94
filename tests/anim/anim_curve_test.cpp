// Animation curves: tessellation and evaluation, change tracking, the curve
// table, the script properties, the ACRV chunk from the writer and the
// built-ins.
#include "anim/anim_curve.h"

#include "anim_support.h"
#include "code/game_image.h"
#include "core/builtin_call_support.h"
#include "core/game_data.h"
#include "gamedata/writer.h"
#include "value/array.h"
#include "value/object_support.h"
#include "value/property_support.h"
#include "value/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

class AnimCurveTest : public CollectorTest {
protected:
    AnimCurveTest()
    {
        AnimCurves_Install();
        RegisterResourceGroup();
    }
    ~AnimCurveTest() override
    {
        AnimCurveManager_FreeAll(); // before the collector frees what the table points at
        AnimCurves_ForgetClasses();
        GameData_SetChunkReader(GameData_Tag("ACRV"), nullptr);
    }

    static CAnimCurveChannel* Channel(int32_t type, std::vector<std::pair<float, float>> points, int32_t iterations = 16)
    {
        auto* c = new CAnimCurveChannel();
        GC_AddRootObject(c);
        c->type = type;
        c->iterations = iterations;
        for (auto [x, v] : points) {
            auto* p = new CCurvePoint();
            p->posx = x;
            p->value = v;
            c->points.push_back(p);
        }
        return c;
    }

    // A property through the accessor of the object's class, as scripts reach it.
    static RValue Get(TBObjectBase* o, const char* name, int index = INT32_MIN) { return Property_Get(o, name, index); }
    static void Set(TBObjectBase* o, const char* name, RValue value, int index = INT32_MIN)
    {
        Property_Set(o, name, value, index);
    }
    static RValue Text(const char* text)
    {
        RValue v;
        RValue_CreateString(&v, text);
        return v;
    }
    static RValue Obj(TBObjectBase* o)
    {
        RValue v;
        RValue_FromCachedObject(&v, o);
        return v;
    }
    ReporterState reporter_;
};

TEST_F(AnimCurveTest, LinearChannelsExtendTheirEndPairs)
{
    const struct {
        std::vector<std::pair<float, float>> points;
        float x, want;
    } cases[] = {
        {{{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {{{0, 0}, {1, 10}}, -1, 0},
        {{{0, 0}, {1, 10}}, 2, 10},
        {{{0.2f, 1}, {0.8f, 2}}, 0, 2.0f / 3},
        {{{0.2f, 1}, {0.8f, 2}}, 1, 7.0f / 3},
        {{{0, 1}, {0.5f, 3}, {1, 2}}, 0.75f, 2.5f},
        {{{0.5f, 4}}, 0.9f, 4}, // one sample: its value
        {{}, 0.5f, 0},          // none: 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Channel(CAnimCurveChannel::Linear, c.points)->Evaluate(c.x), c.want, 1e-5) << c.x;
}

TEST_F(AnimCurveTest, SmoothChannelsThroughTheirPointsWithMonotonePositions)
{
    CAnimCurveChannel* c = Channel(CAnimCurveChannel::CatmullRom, {{0, 0}, {0.1f, 10}, {1, -4}});
    c->Evaluate(0.5f);
    const std::vector<CurveSample>& s = c->Samples();
    ASSERT_EQ(s.size(), 33u);
    EXPECT_NEAR(s.front().position, 0, 1e-6);
    EXPECT_NEAR(s.front().value, 0, 1e-5);
    EXPECT_EQ(s.back().position, 1.0f);
    EXPECT_EQ(s.back().value, -4.0f);
    EXPECT_NEAR(s[16].position, 0.1f, 1e-6); // the middle point starts the second segment
    EXPECT_NEAR(s[16].value, 10, 1e-4);
    // Within each segment positions stay between its two points, in order.
    for (size_t i = 1; i < s.size(); ++i) {
        const float low = i <= 16 ? 0.0f : 0.1f, high = i <= 16 ? 0.1f : 1.0f;
        EXPECT_GE(s[i].position, s[i - 1].position) << i;
        EXPECT_GE(s[i].position, low) << i;
        EXPECT_LE(s[i].position, high) << i;
    }
}

TEST_F(AnimCurveTest, BezierWithoutHandlesIsTheStraightLine)
{
    CAnimCurveChannel* c = Channel(CAnimCurveChannel::Bezier, {{0, 2}, {1, 6}});
    EXPECT_NEAR(c->Evaluate(0.5f), 4, 1e-5);
    ASSERT_EQ(c->Samples().size(), 33u);
    for (const CurveSample& s : c->Samples())
        EXPECT_NEAR(s.value, 2 + 4 * s.position, 1e-5);

    // Handles bend it: an out-handle pulling up raises the first half.
    c->points[0]->outY = 8;
    c->points[0]->MarkChanged();
    EXPECT_GT(c->Evaluate(0.25f), 3.0f + 0.5f);
}

TEST_F(AnimCurveTest, ShortSmoothAndBezierChannelsSayWhyAndGiveNothing)
{
    for (int32_t type : {CAnimCurveChannel::CatmullRom, CAnimCurveChannel::Bezier}) {
        CAnimCurveChannel* c = Channel(type, {{0.5f, 3}});
        testing::internal::CaptureStdout();
        EXPECT_EQ(c->Evaluate(0.5f), 0.0f);
        c->Evaluate(0.5f); // an empty list asks again
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string want = type == CAnimCurveChannel::Bezier ? "bezier" : "catmull-rom";
        EXPECT_NE(printed.find("Cannot evaluate " + want + " animation curve, a minimum of 2 points is required"),
                  std::string::npos);
        EXPECT_NE(printed.rfind("Cannot evaluate"), printed.find("Cannot evaluate")) << "once per evaluation";
        EXPECT_TRUE(c->Samples().empty());
    }
    // Iterations of 0 leave only the last sample.
    EXPECT_EQ(Channel(CAnimCurveChannel::CatmullRom, {{0, 1}, {1, 5}}, 0)->Evaluate(0.3f), 5.0f);
}

TEST_F(AnimCurveTest, SamplesAreRebuiltOnlyAfterAChange)
{
    CAnimCurveChannel* c = Channel(CAnimCurveChannel::Linear, {{0, 0}, {1, 10}});
    EXPECT_NEAR(c->Evaluate(0.5f), 5, 1e-6);
    // A change the channel is not told of: the samples stay.
    c->points[1]->value = 20;
    EXPECT_NEAR(c->Evaluate(0.5f), 5, 1e-6);
    // Through the property: the next evaluation sees it.
    Set(c->points[1], "value", Num(30));
    EXPECT_NEAR(c->Evaluate(0.5f), 15, 1e-6);
    Set(c->points[0], "posx", Num(0.5));
    EXPECT_NEAR(c->Evaluate(0.75f), 15, 1e-6);

    // The type empties the samples; the next evaluation builds the smooth ones.
    Set(c, "type", Num(1));
    EXPECT_TRUE(c->Samples().empty());
    c->Evaluate(0.5f);
    EXPECT_EQ(c->Samples().size(), 17u);
    Set(c, "iterations", Num(4));
    EXPECT_TRUE(c->Samples().empty());
    c->Evaluate(0.5f);
    EXPECT_EQ(c->Samples().size(), 5u);

    // A curve sees its channel's change.
    CAnimCurve* curve = AnimCurveManager_CreateCurve();
    curve->channels.push_back(c);
    const int32_t stamp = curve->changeStamp;
    EXPECT_FALSE(curve->ChangedSince(stamp));
    Set(c->points[0], "value", Num(1));
    EXPECT_TRUE(curve->ChangedSince(stamp));
}

TEST_F(AnimCurveTest, TableReusesSlotsAndDoubles)
{
    std::vector<int32_t> capacities;
    std::vector<CAnimCurve*> curves;
    for (int i = 0; i < 3; ++i) {
        curves.push_back(AnimCurveManager_CreateCurve());
        capacities.push_back(AnimCurveManager_Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    AnimCurveManager_RemoveCurve(curves[1]);
    EXPECT_FALSE(AnimCurve_Exists(1));
    EXPECT_FALSE(AnimCurveManager_Contains(curves[1]));
    EXPECT_EQ(AnimCurveManager_CreateCurve()->index, 1);
    EXPECT_EQ(AnimCurveManager_CreateCurve()->index, 3);
    EXPECT_EQ(AnimCurveManager_Capacity(), 4);
    EXPECT_EQ(AnimCurveManager_CreateCurve()->index, 4);
    EXPECT_EQ(AnimCurveManager_Capacity(), 8);

    curves[0]->name = "ac_move";
    curves[2]->name = "ac_move";
    EXPECT_EQ(AnimCurve_FindByName("ac_move"), 0);
    EXPECT_EQ(AnimCurve_FindByName("AC_MOVE"), -1);
    EXPECT_STREQ(AnimCurve_GetName(2), "ac_move");
    EXPECT_EQ(AnimCurve_GetName(1), nullptr);
    EXPECT_EQ(AnimCurve_GetName(-1), nullptr);
}

TEST_F(AnimCurveTest, PropertiesAsScriptsSeeThem)
{
    CAnimCurve* curve = AnimCurveManager_CreateCurve();
    CAnimCurveChannel* c = Channel(CAnimCurveChannel::Linear, {{0, 0}, {1, 10}});
    EXPECT_STREQ(curve->className, "AnimationCurve");
    EXPECT_STREQ(c->className, "AnimationCurveChannel");

    Set(curve, "name", Text("ac_jump"));
    RValue name = Get(curve, "name");
    EXPECT_STREQ(RValue_StringText(&name), "ac_jump");
    RValue_FreeIfRef(&name);
    EXPECT_EQ(RaisedMessage([&] { Get(curve, "name", 0); }), "trying to index a property which is not an array");

    // Lists: an array of the objects, an element by index, whole arrays written.
    RValue list = Get(c, "points");
    ASSERT_EQ(RValue_Kind(&list), KIND_ARRAY);
    ASSERT_EQ(list.arr->length, 2);
    EXPECT_EQ(list.arr->items[1].obj, c->points[1]);
    RValue one = Get(c, "points", 1);
    EXPECT_EQ(one.obj, c->points[1]);
    EXPECT_EQ(RaisedMessage([&] { Get(c, "points", 2); }), "Trying to access entry 2 in an array with 2 elements");
    EXPECT_EQ(RaisedMessage([&] { Set(c, "points", Obj(c->points[0]), 0); }),
              "Can't currently set an individual element of the points property");

    // A reversed list: values from 10 down to 0 at the same positions.
    std::swap(list.arr->items[0], list.arr->items[1]);
    c->Evaluate(0.5f);
    Set(c, "points", list);
    EXPECT_TRUE(c->Samples().empty());
    EXPECT_EQ(c->points[0]->posx, 1.0f);

    // An entry of another kind changes nothing; neither does a value that is not an array.
    RValue bad;
    RValue_Set(&bad, KIND_ARRAY, 0);
    bad.arr = RefArray_Create();
    bad.arr->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * 2, MEM_HERE, true));
    bad.arr->length = 2;
    RValue_FromCachedObject(&bad.arr->items[0], c->points[0]);
    RValue_FromCachedObject(&bad.arr->items[1], curve);
    EXPECT_EQ(RaisedMessage([&] { Set(c, "points", bad); }), "Entry 1 in array passed to points property is not a point");
    EXPECT_EQ(RaisedMessage([&] { Set(curve, "channels", bad); }),
              "Entry 0 in array passed to channels property is not an animation curve channel");
    Set(c, "points", Num(3));
    EXPECT_EQ(c->points.size(), 2u);
    EXPECT_TRUE(curve->channels.empty());
}

// --- the ACRV chunk ---------------------------------------------------------------------------------

gamedata::GameProject CurvesProject()
{
    gamedata::GameProject p;
    gamedata::AnimCurveRecord move;
    move.name = "ac_move";
    gamedata::CurveChannelRecord x{"x", 0, 16, {{0, 0}, {1, 100}}};
    gamedata::CurveChannelRecord y{"y", 2, 4, {{0, 0, 0, 0, 0.25f, 0}, {1, 1, -0.25f, 0, 0, 0}}};
    move.channels = {x, y};
    gamedata::AnimCurveRecord empty;
    empty.emptySlot = true;
    gamedata::AnimCurveRecord bare; // no name, no channels
    p.curves = {move, empty, bare};
    return p;
}

// The file and the place of the ACRV chunk's body in it.
uint32_t CurveChunkAt(const std::vector<uint8_t>& file)
{
    const GameDataImage image{{file.data(), uint32_t(file.size())}};
    GameDataChunkWalk walk(image);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        if (chunk.tag == GameData_Tag("ACRV"))
            return uint32_t(chunk.body.data - file.data());
    ADD_FAILURE() << "no ACRV chunk";
    return 0;
}

bool LoadCurves(const std::vector<uint8_t>& file)
{
    const uint32_t at = CurveChunkAt(file);
    const GameDataImage image{{file.data(), uint32_t(file.size())}};
    return AnimCurves_Load(GameDataSpan{file.data() + at, uint32_t(file.size()) - at}, image);
}

TEST_F(AnimCurveTest, ChunkRoundTrip)
{
    const std::vector<uint8_t> file = gamedata::GameData_Build(CurvesProject());
    ASSERT_TRUE(LoadCurves(file));
    EXPECT_EQ(AnimCurveManager_Capacity(), 3);
    EXPECT_FALSE(AnimCurve_Exists(1));
    EXPECT_EQ(AnimCurve_FindByName("ac_move"), 0);
    const CAnimCurve* move = AnimCurveManager_GetCurve(0);
    ASSERT_EQ(move->channels.size(), 2u);
    EXPECT_TRUE(move->fromGameData);
    EXPECT_EQ(*move->channels[0]->name, "x");
    EXPECT_NEAR(move->channels[0]->Evaluate(0.3f), 30, 1e-4);
    const CAnimCurveChannel* y = move->channels[1];
    EXPECT_EQ(y->type, 2);
    EXPECT_EQ(y->iterations, 4);
    EXPECT_EQ(y->points[0]->outX, 0.25f);
    EXPECT_EQ(y->points[1]->inX, -0.25f);
    EXPECT_EQ(AnimCurveManager_GetCurve(2)->index, 2);
    EXPECT_FALSE(AnimCurveManager_GetCurve(2)->name.has_value());
}

TEST_F(AnimCurveTest, DamagedChunksAreRefused)
{
    const std::vector<uint8_t> good = gamedata::GameData_Build(CurvesProject());
    const uint32_t body = CurveChunkAt(good);
    uint32_t curve;
    std::memcpy(&curve, &good[body + 8], 4);
    const uint32_t channel = curve + 12, point = channel + 16;
    const struct {
        const char* what;
        uint32_t at, value;
    } damage[] = {
        {"curve count past the chunk", body + 4, 0x40000000},
        {"curve record outside the file", body + 8, 0xFFFFFFF0},
        {"channel count past the file", curve + 8, 0x20000000},
        {"point count past the file", channel + 12, 0x10000000},
        {"channel name outside the file", channel, 0xFFFFFF00},
        {"curve name outside the file", curve, uint32_t(good.size())},
    };
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[d.at], &d.value, 4);
        EXPECT_FALSE(LoadCurves(bad)) << d.what;
        EXPECT_EQ(AnimCurveManager_Capacity(), 0) << d.what;
    }
    (void)point;
}

// --- built-ins ------------------------------------------------------------------------------------

TEST_F(AnimCurveTest, Builtins)
{
    ASSERT_TRUE(LoadCurves(gamedata::GameData_Build(CurvesProject())));
    const auto call = [](const char* name, std::initializer_list<CallArg> args) { return CallBuiltin(name, nullptr, args); };
    const auto error = [&](const char* name, std::initializer_list<CallArg> args) {
        return RaisedMessage([&] { call(name, args); });
    };

    RValue made = call("animcurve_create", {});
    ASSERT_EQ(RValue_Kind(&made), KIND_OBJECT);
    auto* curve = static_cast<CAnimCurve*>(made.obj);
    EXPECT_EQ(curve->index, 1); // the empty slot
    EXPECT_EQ(call("animcurve_exists", {made}).real, 1);
    EXPECT_EQ(call("animcurve_exists", {Num(0)}).real, 1);
    EXPECT_EQ(call("animcurve_exists", {Num(7)}).real, 0);
    EXPECT_EQ(call("animcurve_get", {Num(1)}).obj, curve);
    EXPECT_EQ(error("animcurve_get", {Num(7)}), "animcurve_get() - specified curve not valid");

    RValue channel = call("animcurve_channel_new", {});
    auto* c = static_cast<CAnimCurveChannel*>(channel.obj);
    EXPECT_EQ(c->type, 0);
    EXPECT_EQ(c->iterations, 16);
    EXPECT_EQ(call("animcurve_exists", {channel}).real, 0);
    RValue point = call("animcurve_point_new", {});
    EXPECT_EQ(static_cast<CCurvePoint*>(point.obj)->posx, 0.0f);
    EXPECT_EQ(static_cast<CCurvePoint*>(point.obj)->value, 0.0f);

    // Channels by index and by name; a name nobody has gives -1 without an error.
    RValue y = call("animcurve_get_channel", {Num(0), Text("y")});
    EXPECT_EQ(y.obj, AnimCurveManager_GetCurve(0)->channels[1]);
    EXPECT_EQ(call("animcurve_get_channel", {Num(0), Num(0)}).obj, AnimCurveManager_GetCurve(0)->channels[0]);
    EXPECT_EQ(call("animcurve_get_channel", {Num(0), Text("z")}).real, -1);
    EXPECT_EQ(call("animcurve_get_channel", {Num(9), Num(0)}).real, -1);
    EXPECT_EQ(error("animcurve_get_channel", {Num(0), Num(-1)}),
              "animcurve_get_channel() - specified channel index out of range");
    EXPECT_EQ(error("animcurve_get_channel", {channel, Num(0)}),
              "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    EXPECT_EQ(error("animcurve_get_channel", {Num(0)}), "animcurve_get_channel() - wrong number of arguments");
    EXPECT_EQ(call("animcurve_get_channel_index", {Num(0), Text("y")}).real, 1);
    EXPECT_EQ(call("animcurve_get_channel_index", {Num(0), Text("Y")}).real, -1);
    EXPECT_NE(error("animcurve_get_channel_index", {Num(0), Num(1)}), "");
    EXPECT_NE(error("animcurve_get_channel_index", {channel, Text("y")}), "");

    EXPECT_NEAR(call("animcurve_channel_evaluate", {Obj(AnimCurveManager_GetCurve(0)->channels[0]), Num(0.5)}).real,
                50, 1e-4);
    EXPECT_EQ(error("animcurve_channel_evaluate", {made, Num(0.5)}),
              "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");

    // Curves of the game data stay; the script's own goes.
    EXPECT_EQ(error("animcurve_destroy", {Num(0)}), "animcurve_destroy() - can't delete a curve created in the IDE");
    EXPECT_TRUE(AnimCurve_Exists(0));
    call("animcurve_destroy", {made});
    EXPECT_EQ(call("animcurve_exists", {made}).real, 0);
    EXPECT_EQ(error("animcurve_destroy", {made}), "animcurve_destroy() - specified curve not valid");
    EXPECT_EQ(error("animcurve_destroy", {}), "animcurve_destroy() - requires a curve ID or object");
}

} // namespace
