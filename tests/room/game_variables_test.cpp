#include "camera_support.h"
#include "running_room_support.h"

#include "core/frame_support.h"

#include "code/builtin_variables.h"
#include "code/code_entry.h"
#include "core/clock.h"
#include "core/game_loading.h"
#include "room/game_variables.h"
#include "room/view.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

using Value = Arg;

class VariableTest : public RunningRoomTest {
protected:
    VariableTest()
    {
        GameVariables_Register();
        BuiltinVariable_InitTable();
        g_GameData.layeredMode = false;
    }
    ~VariableTest() override
    {
        BuiltinVariable_FreeTable();
        GameVariables_Reset();
        g_RunnerGameState = RunnerGameState{};
        FrameTimer_Reset(&g_GameSpeedTimer);
        g_CodeArguments = arguments_;
    }
    const CodeArguments* arguments_ = g_CodeArguments;

    static int32_t Id(const char* name)
    {
        const int32_t id = BuiltinVariable_Lookup(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }
    static Value Read(const char* name, int32_t index = kNoArrayIndex)
    {
        Value out;
        BuiltinVariable_Read(nullptr, Id(name), index, &out.v);
        return out;
    }
    static double Real(const char* name, int32_t index = kNoArrayIndex) { return Read(name, index).v.real; }
    static bool Write(const char* name, const Value& value, int32_t index = kNoArrayIndex)
    {
        return BuiltinVariable_Write(nullptr, Id(name), index, &value.v);
    }
    static std::string Raised(std::function<void()> f) { return RaisedMessage(f); }
};

} // namespace

TEST_F(VariableTest, RoomSpeedRoundsItsCheckButNotItsValue)
{
    Write("room_speed", 0.6); // rounds to 1: accepted, then truncated
    EXPECT_EQ(room_->speed, 0);
    Write("room_speed", 30.7);
    EXPECT_EQ(room_->speed, 30);
    EXPECT_EQ(Real("room_speed"), 30);
    EXPECT_EQ(Raised([] { Write("room_speed", 0.4); }), "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(room_->speed, 30);

    g_GameData.layeredMode = true; // the game-speed timer holds it
    Write("room_speed", 30.7);
    EXPECT_DOUBLE_EQ(Real("room_speed"), 30.7);
    EXPECT_EQ(room_->speed, 30);

    g_GameData.layeredMode = false;
    g_RunRoom = nullptr;
    EXPECT_EQ(Real("room_speed"), -1);
}

TEST_F(VariableTest, RoomSettings)
{
    Write("room_width", 801.5); // ties to even
    EXPECT_EQ(room_->width, 802);
    Write("room_persistent", 0.6);
    EXPECT_TRUE(room_->persistent);
    Write("room_persistent", 0.4);
    EXPECT_FALSE(room_->persistent);
    Write("room_caption", "Level 1");
    EXPECT_EQ(Read("room_caption").Text(), "Level 1");
    Write("room_caption", 5); // not a string: the caption goes
    EXPECT_EQ(room_->caption, nullptr);
    EXPECT_EQ(Read("room_caption").Text(), "");

    // Transitions are fixed at 0.
    g_RunnerGameState.transitionKind = 3;
    testing::internal::CaptureStdout();
    Write("transition_kind", 5);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("BUG: Room transitions don't function well - setting to 0"),
              std::string::npos);
    EXPECT_EQ(Real("transition_kind"), 0);
    EXPECT_TRUE(Write("transition_steps", 9));
    EXPECT_EQ(Real("transition_steps"), 0);

    g_RunRoom = nullptr;
    for (const char* name : {"room_width", "room_height", "room_persistent", "instance_count"})
        EXPECT_EQ(Real(name), -1) << name;
    EXPECT_EQ(Read("room_caption").Text(), "");
    Write("room_width", 10); // nothing to write
}

TEST_F(VariableTest, InstanceIdsByPosition)
{
    CInstance* a = CRoom_CreateInstance(room_, 0, 0, object_);
    CInstance* b = CRoom_CreateInstance(room_, 0, 0, object_);
    EXPECT_EQ(Real("instance_count"), 2);
    EXPECT_EQ(Real("instance_id", 0), a->id);
    EXPECT_EQ(Real("instance_id", 1), b->id);
    EXPECT_EQ(Real("instance_id", 2), -4); // the count itself is past the end
    EXPECT_EQ(Real("instance_id", -1), -4);
    EXPECT_EQ(Real("instance_id"), -4);
}

TEST_F(VariableTest, ViewsFoldTheirIndex)
{
    Write("view_xview", 12.5, 9);
    EXPECT_EQ(room_->views[0].viewX, 12.5f);
    Write("view_hborder", 7.5, 3);
    EXPECT_EQ(room_->views[3].borderH, 8);
    EXPECT_EQ(Real("view_hborder", 3), 8);
    Write("view_visible", 1, 2);
    EXPECT_EQ(Real("view_visible", 2), 1);
    Write("view_enabled", 1);
    EXPECT_EQ(Real("view_enabled"), 1);
    g_CurrentView = 4;
    EXPECT_EQ(Real("view_current"), 4);

    g_RunRoom = nullptr;
    EXPECT_EQ(Real("view_xview"), -1);
    EXPECT_EQ(Real("view_camera"), 0);
    EXPECT_EQ(Real("view_current"), -1);
    EXPECT_EQ(Real("view_enabled"), -1);
    g_CurrentView = 0;
}

TEST_F(VariableTest, BackgroundSlots)
{
    Write("background_x", 3.25, 8); // index 8 addresses slot 0
    EXPECT_EQ(room_->backgrounds[0].x, 3.25f);
    Write("background_htiled", 0.0, 5);
    EXPECT_FALSE(room_->backgrounds[5].htiled);
    Write("background_colour", 255);
    EXPECT_EQ(Real("background_color"), 255);
    Write("background_showcolour", 0.0);
    EXPECT_EQ(Real("background_showcolor"), 0);
    Write("background_blend", -1, 1);
    EXPECT_EQ(Real("background_blend", 1), -1);
    EXPECT_EQ(Real("background_width", 1), 0); // no background image there
    g_RunRoom = nullptr;
    EXPECT_EQ(Real("background_alpha", 2), -1);
    EXPECT_EQ(Real("background_colour"), -1);
}

TEST_F(VariableTest, ArgumentsOfTheRunningEntry)
{
    RValue args[2];
    RValue_FromReal(&args[0], 11);
    RValue_CreateString(&args[1], "two");
    const CodeArguments passed{args, 2};
    g_CodeArguments = &passed;
    const std::string missing = "illegal access of argument, argument is not provided to script";
    EXPECT_EQ(Raised([] { Read("argument"); }), missing);
    EXPECT_EQ(Raised([] { Read("argument", 2); }), missing);
    EXPECT_EQ(Read("argument2").Kind(), KIND_UNDEFINED); // no error
    EXPECT_EQ(Real("argument", 0), 11);
    EXPECT_EQ(Read("argument1").Text(), "two");
    EXPECT_EQ(Real("argument_count"), 2);
    Write("argument", 5, 1);
    EXPECT_EQ(args[1].real, 5);
    Write("argument0", 6);
    EXPECT_EQ(args[0].real, 6);
    // A slot the entry was not given is refused; nothing past the arguments is written.
    EXPECT_EQ(Raised([] { Write("argument", 1, 7); }), missing);
    EXPECT_EQ(Raised([] { Write("argument3", 1); }), missing);
    g_ArgumentRelative = true;
    EXPECT_EQ(Real("argument_relative"), 1);
    g_ArgumentRelative = false;
}

TEST_F(VariableTest, Constants)
{
    const Value nan = Read("NaN");
    uint64_t bits;
    std::memcpy(&bits, &nan.v.real, 8);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
    EXPECT_TRUE(std::isinf(Real("infinity")) && Real("infinity") > 0);
    EXPECT_EQ(Read("pointer_invalid").Kind(), KIND_PTR);
    EXPECT_EQ(Read("pointer_invalid").v.i64, -1);
    EXPECT_EQ(Read("pointer_null").v.i64, 0);
    EXPECT_EQ(Read("undefined").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Real("os_type"), 0);
    g_GameData.header.debugDisabled = 1;
    EXPECT_EQ(Real("debug_mode"), 0);
    g_GameData.header.debugDisabled = 0;
    EXPECT_EQ(Real("debug_mode"), 1);
    EXPECT_EQ(Read("game_display_name").Text(), "Made with Orvane");
    EXPECT_EQ(Read("game_project_name").Text(), "");
}

TEST_F(VariableTest, CaptionsAndErrorsShareTheirText)
{
    const Value text("Points: ");
    Write("caption_score", text);
    EXPECT_EQ(text.v.str->count, 2); // the caption holds the same record
    EXPECT_EQ(Read("caption_score").Text(), "Points: ");
    Write("caption_score", 3); // not a string: kept
    EXPECT_EQ(Read("caption_score").Text(), "Points: ");
    EXPECT_EQ(Read("caption_lives").Text(), ""); // none stored
    Write("show_score", 1);
    EXPECT_TRUE(g_GameCaptions.showScore && g_GameCaptions.showScoreChanged);
    Write("show_lives", 0.5);
    EXPECT_EQ(Real("show_lives"), 0);

    const Value error("boom");
    Write("error_last", error);
    EXPECT_EQ(Read("error_last").Text(), "boom");
    Write("error_occurred", 0.5);
    EXPECT_EQ(Real("error_occurred"), 1);
    Write("error_occurred", 0.49);
    EXPECT_EQ(Real("error_occurred"), 0);
    RValue_Reset(&g_ErrorLast);
}

TEST_F(VariableTest, GameStateClockAndFonts)
{
    Write("score", 2.5);
    EXPECT_EQ(Real("score"), 2);
    Write("cursor_sprite", 4);
    EXPECT_EQ(g_RunnerGameState.cursorSprite, 4);
    EXPECT_EQ(Read("font_texture_page_size").Kind(), KIND_INT64);
    EXPECT_EQ(Read("font_texture_page_size").v.i64, 1024);
    Write("font_texture_page_size", 2048.9);
    EXPECT_EQ(g_FontTexturePageSize, 2048);

    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    EXPECT_EQ(Real("current_month"), parts.tm_mon + 1); // January is 1
    EXPECT_EQ(Real("current_weekday"), parts.tm_wday);  // Sunday is 0
    EXPECT_EQ(Real("current_year"), parts.tm_year + 1900);
    EXPECT_NEAR(Real("current_time"), double(Timing_Time() / 1000), 50);

    g_RunClocks.fpsReal = 123.5f;
    EXPECT_EQ(Real("fps_real"), 123.5);
    g_RunClocks.fpsReal = 0.0f;

    CurrentEvent = {3, 2, 7, 0};
    EXPECT_EQ(Real("event_type"), 3);
    EXPECT_EQ(Real("event_number"), 2);
    EXPECT_EQ(Real("event_object"), 7);
    EXPECT_EQ(Real("event_action"), 0);
}

// --- lives and health through a running game ---------------------------------------------------

namespace {

class GameVariablesFrameTest : public frame::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        GameVariables_Register();
        BuiltinVariable_InitTable();
        gamedata::GameProject p = frame::Game();
        // o_a answers "no more lives" (other 6) and "no more health" (other 9).
        AddEvent(&p.objects[frame::O_A], EVENT_OTHER, 6, frame::A_ALARM0);
        AddEvent(&p.objects[frame::O_A], EVENT_OTHER, 9, frame::A_ANIMEND);
        Start(p);
        Take();
    }
    void TearDown() override
    {
        BuiltinVariable_FreeTable();
        FrameTest::TearDown();
        g_RunnerGameState = RunnerGameState{};
    }
    static void Set(const char* name, double value)
    {
        RValue v;
        RValue_FromReal(&v, value);
        BuiltinVariable_Write(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &v);
    }
};

} // namespace

TEST_F(GameVariablesFrameTest, LosingTheLastLifeOrHealthRunsItsEventOnce)
{
    using frame::A_ALARM0;
    using frame::A_ANIMEND;
    Set("lives", 1);
    Set("lives", 0);
    EXPECT_EQ(Take({A_ALARM0}), (std::vector<std::string>{"A.Alarm0"}));
    Set("lives", -1); // from 0: nothing
    EXPECT_TRUE(Take({A_ALARM0}).empty());

    Set("health", 10);
    Set("health", 0.5); // still above 0
    EXPECT_TRUE(Take({A_ANIMEND}).empty());
    Set("health", 0);
    EXPECT_EQ(Take({A_ANIMEND}), (std::vector<std::string>{"A.AnimationEnd"}));
}

// Writing `room` is a room request: rounded, refused while the game ends, a
// missing room reported and the game ended.
TEST_F(GameVariablesFrameTest, WritingRoomRequestsTheRoom)
{
    ReporterState reporter;
    g_RunnerGameState.transitionKind = 4;
    Set("room", 1.4);
    EXPECT_EQ(g_PendingRoomCode, frame::R_SECOND);
    EXPECT_EQ(g_RunnerGameState.transitionKind, 0);
    EXPECT_EQ(RaisedMessage([] { Set("room", 57); }), "Unexisting room number: 57");
    EXPECT_EQ(g_PendingRoomCode, -400);
    ConsoleCapture log;
    EXPECT_EQ(RaisedMessage([] { Set("room", 2); }), "");
    EXPECT_EQ(g_PendingRoomCode, -400);
    EXPECT_TRUE(log.Has("Unable to change room when exiting the game\n"));
}
