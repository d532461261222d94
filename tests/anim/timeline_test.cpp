// Timelines: the moment list, the table, the TMLN chunk from the writer, the
// main loop's timeline phase over it and the timeline built-ins.
#include "anim/timeline.h"

#include "anim_support.h"
#include "core/builtin_call_support.h"
#include "core/frame_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace frame;

namespace {

std::vector<int32_t> Steps(const CTimeLine& t)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < t.MomentCount(); ++i)
        out.push_back(t.GetMomentTime(i));
    return out;
}

class TimeLineTableTest : public ::testing::Test {
protected:
    TimeLineTableTest()
    {
        TimeLine_InitTable();
        TimeLines_Install();
        RegisterResourceGroup();
    }
    ~TimeLineTableTest() override
    {
        TimeLine_FreeAll();
        g_EventPhaseHooks = {};
        g_GameLoadHooks = {};
        GameData_SetChunkReader(GameData_Tag("TMLN"), nullptr);
    }
    static double Call(const char* name, std::vector<double> numbers)
    {
        RValue result = CallBuiltin(name, nullptr, Nums(numbers));
        return RValue_Kind(&result) == KIND_NUMBER ? result.real : -999.0;
    }
    ReporterState reporter_;
};

TEST_F(TimeLineTableTest, MomentsStayInStepOrder)
{
    CTimeLine t;
    EXPECT_EQ(t.FirstMomentAtOrAfter(3), 0);
    EXPECT_EQ(t.LastMomentAtOrBefore(3), -1);
    t.AddMomentScript(10, 100001);
    t.AddMomentScript(20, 100002);
    t.AddMomentScript(15, 100003); // between
    t.AddMomentScript(5, 100004);  // first
    t.AddMomentScript(15, 100009); // a step that has one: unchanged
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{5, 10, 15, 20}));
    EXPECT_EQ(t.GetMomentEvent(2), CTimeLine::ScriptCode(100003));
    t.SetMomentScript(15, 100009);
    EXPECT_EQ(t.GetMomentEvent(2), CTimeLine::ScriptCode(100009));

    const struct {
        double x;
        int32_t first, last;
    } lookups[] = {{4, 0, -1}, {5, 0, 0}, {10.5, 2, 1}, {20, 3, 3}, {21, 4, 3}};
    for (const auto& l : lookups) {
        EXPECT_EQ(t.FirstMomentAtOrAfter(l.x), l.first) << l.x;
        EXPECT_EQ(t.LastMomentAtOrBefore(l.x), l.last) << l.x;
    }
    EXPECT_EQ(t.FindMoment(15), 2);
    EXPECT_EQ(t.FindMoment(16), -1);
    EXPECT_EQ(t.GetMomentEvent(9), 0u);
    EXPECT_EQ(t.GetMomentTime(-1), 0);
}

TEST_F(TimeLineTableTest, DeletingAMomentLeavesAnEmptyLastSlot)
{
    CTimeLine t;
    for (int32_t step : {10, 20, 30})
        t.AddMomentScript(step, 100000 + step);
    t.DeleteMoment(25); // no moment there
    t.DeleteMoment(20);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{10, 30, 30}));
    EXPECT_EQ(t.GetMomentEvent(1), CTimeLine::ScriptCode(100030)); // keeps its code
    EXPECT_EQ(t.GetMomentEvent(2), 0u);
    EXPECT_EQ(t.MomentCount(), 3);
    t.DeleteMoment(30);
    EXPECT_EQ(Steps(t), (std::vector<int32_t>{10, 30, 30}));
    EXPECT_EQ(t.GetMomentEvent(1), 0u);
    t.Clear();
    t.DeleteMoment(10); // empty: nothing
    EXPECT_EQ(t.MomentCount(), 0);
}

TEST_F(TimeLineTableTest, DeletingATimelineShiftsTheLaterOnes)
{
    for (int i = 0; i < 3; ++i)
        TimeLine_Add();
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
    EXPECT_EQ(TimeLine_FindByName("__newtimeline1"), 1);
    EXPECT_EQ(TimeLine_FindByName("__NEWTIMELINE1"), -1); // case matters
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_STREQ(TimeLine_GetName(0), "__newtimeline1");
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline2");
    EXPECT_STREQ(TimeLine_GetName(2), "<undefined>");
    EXPECT_FALSE(TimeLine_Delete(2));
    EXPECT_FALSE(TimeLine_Exists(-1));
    EXPECT_EQ(TimeLine_GetCount(), 3);
    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
}

TEST_F(TimeLineTableTest, Builtins)
{
    const double t = Call("timeline_add", {});
    EXPECT_EQ(Call("timeline_exists", {t}), 1);
    EXPECT_EQ(Call("timeline_max_moment", {t}), 0);
    EXPECT_EQ(Call("timeline_max_moment", {t + 1}), -1);
    EXPECT_EQ(Call("timeline_size", {t + 1}), -1);
    Call("timeline_moment_add_script", {t, 10, 100001});
    Call("timeline_moment_add_script", {t, 20, 100002});
    Call("timeline_moment_add_script", {t, 20, 100003}); // replaces the script
    EXPECT_EQ(Call("timeline_size", {t}), 2);
    EXPECT_EQ(TimeLine_Data(int32_t(t))->GetMomentEvent(1), CTimeLine::ScriptCode(100003));
    EXPECT_EQ(Call("timeline_max_moment", {t}), 20);
    Call("timeline_moment_clear", {t, 10});
    EXPECT_EQ(Call("timeline_size", {t}), 2);
    Call("timeline_clear", {t});
    EXPECT_EQ(Call("timeline_size", {t}), 0);
    Call("timeline_moment_add_script", {t + 5, 1, 100001}); // a missing timeline: nothing

    testing::internal::CaptureStdout();
    Call("timeline_moment_add", {t, 1, 2});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("timeline_moment_add :: deprecated function"),
              std::string::npos);

    EXPECT_EQ(Call("timeline_delete", {t}), 1);
    EXPECT_EQ(RaisedMessage([&] { Call("timeline_delete", {t}); }), "Trying to delete non-existing timeline.");
    RValue name = CallBuiltin("timeline_get_name", nullptr, Nums({t}));
    EXPECT_STREQ(RValue_StringText(&name), "<undefined>");
    RValue_FreeIfRef(&name);
}

// --- from the game data, run by the main loop's phase ---------------------------------------------

class TimeLineGameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        TimeLines_Install();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        TimeLine_FreeAll();
        g_EventPhaseHooks = {};
        GameData_SetChunkReader(GameData_Tag("TMLN"), nullptr);
    }

    // The game with tl_steps (moments 0, 10, 20), an empty slot and a
    // timeline without a name (moments 10 and 20, the second without code).
    static gamedata::GameProject WithTimelines()
    {
        gamedata::GameProject p = Game();
        gamedata::TimelineRecord steps;
        steps.name = "tl_steps";
        steps.moments = {{0, A_STEP}, {10, A_BEGINSTEP}, {20, A_ENDSTEP}};
        gamedata::TimelineRecord empty;
        empty.emptySlot = true;
        gamedata::TimelineRecord unnamed;
        unnamed.moments = {{10, A_STEP}, {20, std::nullopt}};
        p.timelines = {steps, empty, unnamed};
        return p;
    }

    // Runs the phase n times for instance 100001 and gives "step:moment" for each moment run.
    static std::vector<std::string> Run(int32_t timeline, float position, float speed, int n, bool loop = false)
    {
        CInstance* a = Instance_FindById(100001);
        a->SetTimelineIndex(timeline);
        a->SetTimelinePosition(position);
        a->SetTimelinePrevious(position);
        a->SetTimelineSpeed(speed);
        a->flags |= INSTANCE_TIMELINE_RUNNING;
        a->flags = loop ? a->flags | INSTANCE_TIMELINE_LOOP : a->flags & ~INSTANCE_TIMELINE_LOOP;
        Calls().clear();
        std::vector<std::string> ran;
        for (int step = 1; step <= n; ++step) {
            TimeLines_Step();
            for (const CodeCall& c : Calls()) {
                EXPECT_EQ(c.eventType, 100000);
                EXPECT_EQ(c.eventObject, timeline);
                ran.push_back(std::to_string(step) + ":" + std::to_string(c.eventNumber));
            }
            Calls().clear();
        }
        a->flags &= ~INSTANCE_TIMELINE_RUNNING;
        return ran;
    }
};

TEST_F(TimeLineGameTest, ChunkRoundTrip)
{
    Start(WithTimelines());
    EXPECT_EQ(TimeLine_GetCount(), 3);
    EXPECT_STREQ(TimeLine_GetName(0), "tl_steps");
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
    const CTimeLine* t = TimeLine_Data(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Steps(*t), (std::vector<int32_t>{0, 10, 20}));
    const auto* event = reinterpret_cast<const CEvent*>(t->GetMomentEvent(1));
    ASSERT_NE(event, nullptr);
    ASSERT_NE(event->code, nullptr);
    // The moment without code keeps an event without a code entry, and never runs.
    const auto* bare = reinterpret_cast<const CEvent*>(TimeLine_Data(2)->GetMomentEvent(1));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->code, nullptr);
    EXPECT_EQ(Run(2, 0, 1, 25), (std::vector<std::string>{"11:10"}));
}

TEST_F(TimeLineGameTest, PhaseRunsTheMomentsPassed)
{
    Start(WithTimelines());
    using V = std::vector<std::string>;
    // Speed 1 from 0: each moment as the position leaves its step; looping
    // goes back to 0 once past the last.
    EXPECT_EQ(Run(0, 0, 1, 22, true), (V{"1:0", "11:10", "21:20", "22:0"}));
    EXPECT_EQ(Run(0, 8, 3, 1), (V{"1:10"}));            // steps [8, 11)
    EXPECT_EQ(Run(0, 0, 0.5f, 42), (V{"1:0", "21:10", "41:20"})); // each once
    // Backwards from 12: nothing down to 10; the moment at 10 runs from 10 to 9.
    EXPECT_EQ(Run(0, 12, -1, 3), (V{"3:10"}));
    // Looping backwards below 0 restarts at the last moment's step.
    EXPECT_EQ(Run(0, 0.5f, -1, 2, true), (V{"1:0", "2:20"}));
}

TEST_F(TimeLineGameTest, FreedTimelinesLeaveTheCodeListWhole)
{
    // The timelines' codes go first (as a second reading of the chunk once
    // freed them): the objects' and rooms' codes, older in the code list,
    // then leave it past their places.
    Start(WithTimelines());
    TimeLine_FreeAll();
}

TEST_F(TimeLineGameTest, DamagedChunksAreRefused)
{
    // Timelines alone: nothing else of a refused load stays behind to point into it.
    gamedata::GameProject project;
    project.timelines = WithTimelines().timelines;
    const std::vector<uint8_t> good = gamedata::GameData_Build(project);
    uint32_t body = 0;
    const GameDataImage file{{good.data(), uint32_t(good.size())}};
    GameDataChunkWalk walk(file);
    GameDataChunk chunk;
    while (walk.Next(&chunk))
        if (chunk.tag == GameData_Tag("TMLN"))
            body = uint32_t(chunk.body.data - good.data());
    ASSERT_NE(body, 0u);
    uint32_t record;
    std::memcpy(&record, &good[body + 4], 4);

    const struct {
        const char* what;
        uint32_t at, value;
    } damage[] = {
        {"slot count past the chunk", body, 0x40000000},
        {"record outside the file", body + 4, 0xFFFFFFF0},
        {"moment count past the file", record + 4, 0x10000000},
        {"event record outside the file", record + 12, uint32_t(good.size()) - 2},
        {"name outside the file", record, 0xFFFFFF00},
    };
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[d.at], &d.value, 4);
        const LoadResult r = LoadFile(bad, &keep_);
        EXPECT_TRUE(r.exited) << d.what;
        EXPECT_NE(r.log.find("the TMLN chunk was refused"), std::string::npos) << d.what << ": " << r.log;
        EXPECT_EQ(TimeLine_GetCount(), 0) << d.what;
    }
}

} // namespace
