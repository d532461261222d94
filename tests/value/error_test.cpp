#include "value_support.h"

#include "value/console.h"
#include "value/memory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const char* StepName(int type, int subtype) { return type == 3 && subtype == 0 ? "Step Event" : "?"; }
const char* ObjectName(int index) { return index == 5 ? "o_player" : "?"; }
const char* TimelineName(int index) { return index == 2 ? "tl_intro" : "?"; }
const char* RoomName() { return "r_start"; }

TBOVLException Raised(const char* message)
{
    try {
        Error_Report("%s", message);
    } catch (const TBOVLException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return {};
}

} // namespace

TEST(ErrorReport, ExceptionInsideAnObjectEvent)
{
    ReporterState reporter;
    g_ErrorHooks.eventName = StepName;
    g_ErrorHooks.objectName = ObjectName;
    CurrentEvent = {3, 0, 5, 0};
    TBOVLException e = Raised("draw_sprite() - wrong number of arguments");
    EXPECT_EQ(e.message, "draw_sprite() - wrong number of arguments");
    EXPECT_EQ(e.longMessage,
              "ERROR in\naction number 1\nof Step Event\nfor object o_player:\n\n\n"
              "draw_sprite() - wrong number of arguments\n");
    EXPECT_EQ(e.script, "unknown"); // empty call stack
    EXPECT_TRUE(e.stacktrace.empty());
    EXPECT_EQ(e.line, 0);
}

TEST(ErrorReport, CallStackNamesTheScriptAndTheTrace)
{
    ReporterState reporter;
    StackFrame outer, inner;
    StackFrame_Push(&outer, "ovl_Object_o_player_Step_0", 12);
    StackFrame_Push(&inner, "ovl_Script_flag_set", -1);
    TBOVLException e = Raised("boom");
    StackFrame_Pop(&inner);
    StackFrame_Pop(&outer);
    EXPECT_EQ(g_pCallStack, nullptr);
    EXPECT_EQ(e.script, "ovl_Script_flag_set");
    ASSERT_EQ(e.stacktrace.size(), 2u);
    EXPECT_EQ(e.stacktrace[0], "ovl_Script_flag_set"); // a line of -1: the name alone
    EXPECT_EQ(e.stacktrace[1], "ovl_Object_o_player_Step_0 (line 12)");
}

TEST(ErrorReport, HeadersByContext)
{
    ReporterState reporter;
    g_ErrorHooks.timelineName = TimelineName;
    g_ErrorHooks.currentRoomName = RoomName;
    struct Case {
        CurrentEventState event;
        bool fragment;
        const char* longMessage;
    };
    const Case cases[] = {
        {{-2, 0, -1, 0}, false, "FATAL ERROR in Room Creation Code for room r_start\n\n\nmsg\n\n"},
        {{-1, 0, -1, 0}, false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n\n"},
        {{-1, 0, -1, 0}, true, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n\n"},
        {{100000, 30, 2, 0}, false, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nmsg\n"},
        {{7, 10, 9, 0}, false, "ERROR in\naction number 1\nof <undefined>\nfor object <undefined>:\n\n\nmsg\n"},
    };
    g_ShaderErrorName = "sh_glow";
    for (const Case& c : cases) {
        CurrentEvent = c.event;
        g_ShaderErrorFragment = c.fragment;
        EXPECT_EQ(Raised("msg").longMessage, c.longMessage);
    }
    g_ShaderErrorName = nullptr;
    g_ShaderErrorFragment = false;
}

namespace {
InterpreterPosition g_position;
bool Interpreting(InterpreterPosition* out)
{
    *out = g_position;
    return true;
}
} // namespace

TEST(ErrorReport, InterpreterPosition)
{
    ReporterState reporter;
    g_ErrorHooks.interpreterPosition = Interpreting;
    g_ErrorHooks.eventName = StepName;
    g_ErrorHooks.objectName = ObjectName;
    CurrentEvent = {3, 0, 5, 0};
    g_position = {true, 7, "ovl_Object_o_player_Step_2", "frame", "x = y;"};
    TBOVLException e = Raised("bad");
    EXPECT_EQ(e.line, 7);
    EXPECT_EQ(e.script, "frame"); // no call-stack frame: the interpreter frame's name
    EXPECT_EQ(e.longMessage,
              "ERROR in\naction number 2\nof Step Event\nfor object o_player:\n\n\nbad\n at frame (line 7) - x = y;\n");

    g_position = {false, 0, nullptr, "frame", nullptr};
    e = Raised("bad");
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(e.longMessage, "ERROR in\naction number 1\nof Step Event\nfor object o_player:\n\n\nbad\nat frame\n");
}

TEST(ErrorReport, MessageIsCutAt1023Bytes)
{
    ReporterState reporter;
    std::string longText(3000, 'x');
    EXPECT_EQ(Raised(longText.c_str()).message.size(), 1023u);
}

TEST(ErrorReport, SuppressionOnlyRecords)
{
    ReporterState reporter;
    g_ErrorSuppress = true;
    Error_Report("anything %d", 1);
    EXPECT_TRUE(g_ErrorSeen);
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST(ErrorReport, CallbackTextIsNeverAFormat)
{
    ReporterState reporter;
    std::string message = RaisedMessage([] { Error_ReportCallback("100% %s %n done", 1); });
    EXPECT_EQ(message, "100% %s %n done");
}

TEST(ErrorReport, AllocationFailureBecomesAnError)
{
    ReporterState reporter;
    Memory_SetFailureCallback(Error_ReportCallback);
    testing::internal::CaptureStdout();
    std::string message = RaisedMessage([] { MemoryManaged_Alloc(SIZE_MAX - 1, MEM_HERE, false); });
    testing::internal::GetCapturedStdout();
    Memory_SetFailureCallback(nullptr);
    EXPECT_EQ(message, "Memory allocation failed: Attempting to allocate " + std::to_string(SIZE_MAX - 1) + " bytes\n");
}

// --- the fatal path ---------------------------------------------------------------------
namespace {
int g_endGames = 0;
int g_inputClears = 0;
int g_dialogs = 0;
int g_dialogAnswer = 0;
bool g_dialogCanIgnore = false;
std::string g_dialogText;

class FatalPath : public ::testing::Test {
protected:
    FatalPath() : reporter_(false)
    {
        g_endGames = g_inputClears = g_dialogs = g_dialogAnswer = 0;
        g_ErrorHooks.endGame = [] { ++g_endGames; };
        g_ErrorHooks.clearInput = [] { ++g_inputClears; };
    }
    ~FatalPath() override { RValue_SetString(&g_ErrorLast, nullptr); }

    static void UseDialog()
    {
        g_ErrorHooks.showDialog = [](const char* text, bool canIgnore) {
            ++g_dialogs;
            g_dialogText = text;
            g_dialogCanIgnore = canIgnore;
            return g_dialogAnswer;
        };
    }

    ReporterState reporter_;
};
} // namespace

TEST_F(FatalPath, HeadlessLogsRecordsAndEndsOnce)
{
    g_Headless = true;
    UseDialog();
    testing::internal::CaptureStdout();
    Error_Report("first %d", 1);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string text = "ERROR in\naction number 1\nof <undefined>\nfor object <undefined>:\n\n\nfirst 1\n";
    EXPECT_EQ(out, "ERROR!!! :: " + text + "\n");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_STREQ(RValue_StringText(&g_ErrorLast), text.c_str());
    EXPECT_TRUE(g_ErrorAborting);
    EXPECT_EQ(g_endGames, 1);
    EXPECT_EQ(g_inputClears, 1);
    EXPECT_EQ(g_dialogs, 0);

    testing::internal::CaptureStdout();
    Error_Report("second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_endGames, 1);
    EXPECT_STREQ(RValue_StringText(&g_ErrorLast), text.c_str());
}

TEST_F(FatalPath, DialogChoices)
{
    UseDialog();
    testing::internal::CaptureStdout();

    g_dialogAnswer = 0; // Ignore
    Error_Fatal("one\n\ntwo", false);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_TRUE(g_dialogCanIgnore);
    EXPECT_EQ(g_dialogText, "\r\n___________________________________________\r\none\r\ntwo");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_ErrorAborting);
    EXPECT_EQ(g_endGames, 0);

    g_AbortOnError = true; // the game option: no Ignore, the game ends
    Error_Fatal("three", false);
    EXPECT_FALSE(g_dialogCanIgnore);
    EXPECT_EQ(g_endGames, 1);
    g_AbortOnError = false;

    g_ErrorAborting = false;
    g_dialogAnswer = 1; // Abort
    Error_Fatal("four", false);
    EXPECT_EQ(g_dialogs, 3);
    EXPECT_EQ(g_endGames, 2);

    g_ErrorAborting = false;
    g_ShowErrorDialog = false; // "-noerrors"
    Error_Fatal("five", true);
    EXPECT_EQ(g_dialogs, 3);
    EXPECT_EQ(g_endGames, 3);
    testing::internal::GetCapturedStdout();
}

TEST_F(FatalPath, NoWindowMeansNoDialogAndTheEnd)
{
    testing::internal::CaptureStdout();
    Error_Fatal("lost", false); // no dialog hook: nobody to ask
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!!! :: lost\n");
    EXPECT_EQ(g_endGames, 1);
}

TEST_F(FatalPath, DebuggerTakesTheErrorInsteadOfTheDialog)
{
    UseDialog();
    static std::string handed;
    g_ErrorHooks.debuggerConnected = [] { return true; };
    g_ErrorHooks.debuggerPause = [](const char* text) { handed = text; };
    testing::internal::CaptureStdout();
    Error_Fatal("paused", false);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_dialogs, 0);
    EXPECT_EQ(handed, "\r\n___________________________________________\r\npaused");
    EXPECT_EQ(g_endGames, 0); // the debugger resumes: the game goes on
}

TEST(ErrorDialog, Layout)
{
    const std::string row = "\r\n___________________________________________\r\n";
    struct Case {
        const char* text;
        const char* body;
    };
    const Case cases[] = {
        {"one\n\ntwo", "one\r\ntwo"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\n\rtwo", "one\r\ntwo"},
        {"a\n\n\nb", "a\r\n\r\nb"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},
        {"\tx", "       x"},
        {"end\n", "end\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char* layout = Error_LayoutBoxText(c.text);
        EXPECT_EQ(layout, row + c.body) << c.text;
        Memory_Free(layout);
    }
    // Many tabs outgrow the buffer (twice the text plus 256): the layout is cut.
    std::string tabs(1000, '\t');
    char* layout = Error_LayoutBoxText(tabs.c_str());
    EXPECT_EQ(std::strlen(layout), 2 * tabs.size() + 255);
    Memory_Free(layout);
}

// --- consoles ---------------------------------------------------------------------------
namespace {
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConsoleFiles : public ::testing::Test {
protected:
    ConsoleFiles()
    {
        std::string base = ::testing::TempDir() + "console_" + std::to_string(getpid());
        output_ = base + ".out";
        debugOutput_ = base + ".dbg";
        std::remove(output_.c_str());
        std::remove(debugOutput_.c_str());
        g_ConsoleSettings.outputFile = output_.c_str();
        g_ConsoleSettings.debugOutputFile = debugOutput_.c_str();
    }
    ~ConsoleFiles() override
    {
        g_ConsoleSettings = ConsoleSettings();
        std::remove(output_.c_str());
        std::remove(debugOutput_.c_str());
    }
    std::string output_;
    std::string debugOutput_;
};
} // namespace

TEST_F(ConsoleFiles, EachConsoleCopiesToItsFile)
{
    testing::internal::CaptureStdout();
    ErrorConsole.Output("%s", "100% sure\n");
    ErrorConsole.Output("%d%%\n", 50);
    DebugLogConsole.Output("debug %s\n", "line");
    StartupConsole->Output("dropped\n");
    Console_EnableStartupOutput();
    StartupConsole->Output("start-up\n");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(output_), "100% sure\n50%\n");
    EXPECT_EQ(ReadFile(debugOutput_), "debug line\nstart-up\n");
    EXPECT_EQ(out, "100% sure\n50%\ndebug line\nstart-up\n");
}

TEST_F(ConsoleFiles, NewerGameDataGetsPlainLineEnds)
{
    g_ConsoleSettings.gameDataMajor = 2;
    testing::internal::CaptureStdout();
    ErrorConsole.Output("a\r\nb\n\rc\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\nc\n");
    EXPECT_EQ(ReadFile(output_), "a\r\nb\n\rc\n"); // the file copy is unchanged

    g_ConsoleSettings.quiet = true;
    static std::string debugger;
    g_ConsoleSettings.debuggerOutput = [](const char* text) { debugger += text; };
    testing::internal::CaptureStdout();
    ErrorConsole.Output("quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(debugger, "quiet\n");
}

TEST(Console, ErrStreamGrows)
{
    TErrStreamConsole stream;
    EXPECT_STREQ(stream.Text(), "");
    std::string piece(10000, 'p');
    std::string expected;
    for (int i = 0; i < 15; ++i) {
        stream.Output("%s%d", piece.c_str(), i);
        expected += piece + std::to_string(i);
    }
    EXPECT_EQ(stream.Text(), expected);
    EXPECT_GT(stream.capacity, 102400u);
    std::string huge(20000, 'h');
    stream.Output("%s", huge.c_str()); // one piece is cut to the 16,384-byte scratch
    EXPECT_EQ(std::strlen(stream.Text()), expected.size() + 16383);
}
