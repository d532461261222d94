// The misc group's table and its own rows: debug messages and events, the
// call stack, the collector's switches and the game speed.
#include "builtins_support.h"

#include "builtins/misc_functions.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "value/array.h"
#include "value/callstack.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/gc_thread.h"
#include "value/object.h"

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::misc_functions_test {

namespace {

const std::vector<std::string> kVariableRows = {
    "variable_global_exists", "variable_global_get", "variable_global_set", "variable_instance_exists",
    "variable_struct_exists", "struct_exists", "variable_instance_get", "variable_struct_get", "struct_get",
    "variable_instance_set", "variable_struct_set", "struct_set", "variable_instance_get_names",
    "variable_struct_get_names", "struct_get_names", "variable_instance_names_count",
    "variable_struct_names_count", "struct_names_count", "variable_struct_remove", "struct_remove",
    "variable_struct_set_pre", "variable_struct_set_post", "struct_get_from_hash", "struct_set_from_hash",
    "struct_foreach", "variable_get_hash", "variable_clone", "static_get", "static_set",
};

const std::vector<std::string> kDateRows = {
    "date_current_datetime", "date_create_datetime", "date_valid_datetime", "date_inc_year", "date_inc_month",
    "date_inc_week", "date_inc_day", "date_inc_hour", "date_inc_minute", "date_inc_second", "date_get_year",
    "date_get_month", "date_get_day", "date_get_hour", "date_get_minute", "date_get_second",
    "date_get_weekday", "date_get_week", "date_get_day_of_year", "date_get_hour_of_year",
    "date_get_minute_of_year", "date_get_second_of_year", "date_days_in_month", "date_days_in_year",
    "date_leap_year", "date_is_today", "date_date_of", "date_time_of", "date_compare_datetime",
    "date_compare_date", "date_compare_time", "date_year_span", "date_month_span", "date_week_span",
    "date_day_span", "date_hour_span", "date_minute_span", "date_second_span", "date_datetime_string",
    "date_date_string", "date_time_string", "date_set_timezone", "date_get_timezone",
};


std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<std::string> kEvents = {"event_inherited", "event_perform", "event_perform_async", "event_user",
                                          "event_perform_object"};
const std::vector<std::string> kExternal = {"external_define", "external_call", "external_free"};
const std::vector<std::string> kDebug = {"window_handle", "window_device", "show_debug_message",
                                         "show_debug_message_ext", "show_debug_overlay", "debug_event",
                                         "debug_get_callstack"};
const std::vector<std::string> kGif = {"gif_add_surface", "gif_save", "gif_save_buffer", "gif_open"};
const std::vector<std::string> kAlarms = {"alarm_set", "alarm_get"};
const std::vector<std::string> kCollector = {"gc_collect", "gc_enable", "gc_is_enabled", "gc_get_stats",
                                             "gc_target_frame_time", "gc_get_target_frame_time"};
const std::vector<std::string> kClipboard = {"clipboard_has_text", "clipboard_set_text", "clipboard_get_text"};
const std::vector<std::string> kSpeedAndExtensions = {
    "game_set_speed", "game_get_speed", "extension_exists", "extension_get_version", "extension_get_options",
    "extension_get_option_count", "extension_get_option_names", "extension_get_option_value"};

// The writes the debug console made, one by one.
std::vector<std::string>& Pieces()
{
    static std::vector<std::string> pieces;
    return pieces;
}

class MiscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = g_GameData.layeredMode;
        g_GameData.layeredMode = true;
        FrameTimer_SetFPS(&g_GameSpeedTimer, 0); // no speed set, whatever ran before
        Register();
    }
    void TearDown() override
    {
        BuiltinFunction_FreeTable();
        g_GameData.layeredMode = saved_;
        g_CommandLine.steam = false;
        g_GameData.header.flags = 0;
        FrameTimer_SetFPS(&g_GameSpeedTimer, 0);
        g_GCSettings = GCSettings{};
    }
    void Register()
    {
        BuiltinFunction_FreeTable();
        MiscFunctions_Register();
    }
    // What the calls print on the debug console.
    template <class F>
    std::string Printed(F&& calls)
    {
        testing::internal::CaptureStdout();
        calls();
        return testing::internal::GetCapturedStdout();
    }

    ReporterState reporter_;
    bool saved_ = false;
};

} // namespace

TEST_F(MiscTest, TheGroupRegistersItsRowsInOrderWithTheVersionAndLibraryConditions)
{
    EXPECT_EQ(RegisteredNames(), Concat({kEvents, kExternal, kDebug, kGif, kAlarms, kVariableRows, kCollector, kClipboard,
                                    kDateRows, kSpeedAndExtensions}));
    g_GameData.layeredMode = false; // the GIF and collector rows are for newer game data
    g_CommandLine.steam = true;     // and no external libraries
    Register();
    EXPECT_EQ(RegisteredNames(), Concat({kEvents, kDebug, kAlarms, kVariableRows, kClipboard, kDateRows,
                                    kSpeedAndExtensions}));
    g_CommandLine.steam = false;
    g_GameData.header.flags = GameFlag_NoExternalLibraries;
    Register();
    EXPECT_EQ(RegisteredNames().at(kEvents.size()), "window_handle");
}

TEST_F(MiscTest, DebugMessagesPrintFormattedTextInPiecesOf1023Bytes)
{
    const struct {
        std::vector<Val> args;
        const char* printed;
    } cases[] = {
        {{5, "a", "b"}, "5\n"},                        // a number first: only it
        {{"{1} before {0}", "first", 2}, "2 before first\n"},
        {{"{0} alone"}, "{0} alone\n"},                // one argument is printed as it is
        {{1.5}, "1.50\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Printed([&] { Call("show_debug_message", c.args); }), c.printed);
    EXPECT_EQ(Printed([] { Call("show_debug_message_ext", {"{0}-{1}", Array({"x", 7})}); }), "x-7\n");
    EXPECT_EQ(Raised("show_debug_message_ext", {3, Array({})}), "string_build_ext :: argument 0 is not a string");
    EXPECT_EQ(Raised("show_debug_message_ext", {"f", 3}), "string_build_ext :: argument 1 is not an array");

    // 2,500 bytes: two pieces of 1023 and the rest with the line end, as
    // three separate writes; 1,024 bytes go whole.
    const std::string text(2500, 'q');
    const std::string printed = Printed([&] { Call("show_debug_message", {text.c_str()}); });
    EXPECT_EQ(printed, text + "\n");
    g_ConsoleSettings.debuggerOutput = [](const char* piece) { Pieces().push_back(piece); };
    Pieces().clear();
    Printed([&] { Call("show_debug_message", {text.c_str()}); });
    Printed([] { Call("show_debug_message", {std::string(1024, 'w').c_str()}); });
    g_ConsoleSettings.debuggerOutput = nullptr;
    ASSERT_EQ(Pieces().size(), 4u);
    EXPECT_EQ(Pieces()[0].size(), 1023u);
    EXPECT_EQ(Pieces()[1].size(), 1023u);
    EXPECT_EQ(Pieces()[2], std::string(454, 'q') + "\n");
    EXPECT_EQ(Pieces()[3].size(), 1025u);
}

TEST_F(MiscTest, DebugEventsActByPrefixAndAlwaysGiveAStruct)
{
    const auto member = [](const Val& s, const char* name) { return TBObjectBase_FindMember(s.Obj(), name); };
    g_GCThreadOption = true;
    const Val off = Call("debug_event", {"MultithreadGCOffAndMore", true});
    EXPECT_FALSE(g_GCThreadOption); // the first 15 letters decide
    ASSERT_EQ(off.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_EQ(member(off, "totalUsed"), nullptr);

    const Val unknown = Call("debug_event", {"NoSuchCommand"});
    ASSERT_EQ(unknown.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_EQ(Call("variable_struct_names_count", {unknown}).Real(), 0);

    Val memory;
    const std::string printed = Printed([&] { memory = Call("debug_event", {"DumpMemoryPlease"}); });
    // Each total is a member, and a line, only when it is not zero.
    const struct {
        const char* name;
        const char* line;
    } totals[] = {{"totalUsed", "Total memory used = "}, {"free", "Free memory = "}, {"peakUsage", "Peak memory used = "}};
    int present = 0;
    for (const auto& t : totals) {
        const RValue* m = member(memory, t.name);
        EXPECT_EQ(m != nullptr, printed.find(t.line) != std::string::npos) << t.name;
        present += m != nullptr ? 1 : 0;
        if (m != nullptr) {
            EXPECT_EQ(RValue_Kind(m), uint32_t(KIND_INT64));
        }
    }
    EXPECT_GT(present, 0);
    EXPECT_EQ(Printed([] { Call("debug_event", {"DumpMemory", true}); }), ""); // quiet

    Val counts;
    const std::string listed = Printed([&] { counts = Call("debug_event", {"ResourceCounts"}); });
    EXPECT_EQ(listed.rfind("Resource Counts\nDS Lists: 0\n", 0), 0u) << listed;
    EXPECT_NE(listed.find("Timelines: 0\n"), std::string::npos);
    ASSERT_NE(member(counts, "mapMaxIndex"), nullptr);
    EXPECT_EQ(member(counts, "mapMaxIndex")->i64, -1);
    EXPECT_NE(member(counts, "timelineCount"), nullptr);
    EXPECT_EQ(member(counts, "instanceCount"), nullptr); // no room is running

    const Val used = Call("debug_event", {"GetUsedMem"});
    ASSERT_NE(member(used, "usedMem"), nullptr);
    EXPECT_GT(member(used, "usedMem")->i64, 0);
}

TEST_F(MiscTest, TheCallStackListsFramesInnermostFirstUpToTheMaximum)
{
    ArrayJar jar;
    const Val empty = Call("debug_get_callstack");
    ASSERT_EQ(empty.Kind(), uint32_t(KIND_ARRAY));
    jar.Keep(empty.v.arr);
    ASSERT_EQ(empty.v.arr->length, 1);
    EXPECT_EQ(empty.v.arr->items[0].real, 0);

    StackFrame frames[5];
    const char* names[5] = {"gml_Script_a", "gml_Script_b", "gml_Script_c", "gml_Script_d", "gml_Script_e"};
    for (int i = 0; i < 5; ++i)
        StackFrame_Push(&frames[i], names[i], i == 4 ? -1 : i * 10);
    const Val two = Call("debug_get_callstack", {2});
    const Val all = Call("debug_get_callstack");
    for (int i = 4; i >= 0; --i)
        StackFrame_Pop(&frames[i]);
    jar.Keep(two.v.arr);
    jar.Keep(all.v.arr);
    ASSERT_EQ(two.v.arr->length, 3);
    EXPECT_EQ(std::string(RValue_StringText(&two.v.arr->items[0])), "gml_Script_e"); // a negative line: the name alone
    EXPECT_EQ(std::string(RValue_StringText(&two.v.arr->items[1])), "gml_Script_d:31");
    EXPECT_EQ(two.v.arr->items[2].real, 0);
    EXPECT_EQ(all.v.arr->length, 6);
}

TEST_F(MiscTest, CollectorSwitchesAndStatistics)
{
    Call("gc_enable", {0});
    EXPECT_EQ(Call("gc_is_enabled").Real(), 0);
    Call("gc_enable", {1});
    EXPECT_EQ(Call("gc_is_enabled").Real(), 1);
    Call("gc_target_frame_time", {-5});
    const Val stored = Call("gc_get_target_frame_time");
    EXPECT_EQ(stored.Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(stored.v.i64, 0);
    Call("gc_target_frame_time", {250});
    EXPECT_EQ(Call("gc_get_target_frame_time").v.i64, 250);
    Call("gc_collect");
    EXPECT_TRUE(g_GCSettings.requested);

    const Val stats = Call("gc_get_stats");
    ASSERT_EQ(stats.Kind(), uint32_t(KIND_OBJECT));
    EXPECT_EQ(TBObjectBase_FindMember(stats.Obj(), "num_generations")->real, 5);
    const RValue* perGeneration = TBObjectBase_FindMember(stats.Obj(), "num_objects_in_generation");
    ASSERT_NE(perGeneration, nullptr);
    ASSERT_EQ(RValue_Kind(perGeneration), uint32_t(KIND_ARRAY));
    EXPECT_EQ(perGeneration->arr->length, 5);
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                             "generation_collected"})
        EXPECT_NE(TBObjectBase_FindMember(stats.Obj(), name), nullptr) << name;
}

TEST_F(MiscTest, GameSpeedInFramesPerSecondOrMicrosecondsPerFrame)
{
    EXPECT_EQ(Call("game_get_speed", {0}).Real(), 0); // no speed set
    Call("game_set_speed", {60, 1});                   // 60 microseconds a frame
    EXPECT_NEAR(Call("game_get_speed", {0}).Real(), 16666.67, 0.01);
    EXPECT_NEAR(Call("game_get_speed", {1}).Real(), 60, 1e-9);
    Call("game_set_speed", {30, 0});
    EXPECT_EQ(g_GameSpeedTimer.rate, 30);
    Call("game_set_speed", {45, 7}); // an unknown type changes nothing
    EXPECT_EQ(g_GameSpeedTimer.rate, 30);
    EXPECT_EQ(Raised("game_set_speed", {-1, 0}), "game_set_speed() - game time can't run backwards");
    EXPECT_EQ(g_GameSpeedTimer.rate, 30);
    Call("game_set_speed", {0, 0});
    EXPECT_EQ(Call("game_get_speed", {0}).Real(), 0);
}

} // namespace builtintest::misc_functions_test
