#include "core/clock.h"
#include "core/command_line.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fresh settings for each case: the parser keeps most of them across runs.
class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        startup_ = StartupConsole;
        g_CommandLine = CommandLineSettings{};
        g_ShowErrorDialog = true;
        g_Headless = false;
        Timing_SetSleepMargin(10);
    }
    void TearDown() override
    {
        g_CommandLine = CommandLineSettings{};
        g_ConsoleSettings.outputFile = g_ConsoleSettings.debugOutputFile = nullptr;
        g_ConsoleSettings.debugString = false;
        g_ShowErrorDialog = true;
        g_Headless = false;
        Timing_SetSleepMargin(10);
        StartupConsole = startup_;
    }

    tagIConsole* startup_ = nullptr;

    static std::vector<std::string> Parameters()
    {
        std::vector<std::string> out;
        for (int i = 0; i < CommandLine_ParameterCount(); ++i)
            out.push_back(CommandLine_Parameter(i));
        return out;
    }
};

TEST_F(CommandLine, TokenizerSplitsOnControlBytesAndTogglesQuotes)
{
    const struct {
        const char* line;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\t a\r\nb\x01" "c ", {"a", "b", "c"}},
        {"\"a b\"", {"a b"}},                         // quotes group blanks and vanish
        {"a\"b c\"", {"ab c"}},                        // a quote toggles anywhere
        {"\"C:/Program Files/run.exe\" -game x", {"C:/Program Files/run.exe", "-game", "x"}},
        {"a\"\"b", {"ab"}},                            // no escape: two toggles
        {"\"\" x", {"", "x"}},                         // an empty quoted token is a token
        {"\"open quote to the end", {"open quote to the end"}},
        {"caf\xC3\xA9 \xE2\x82\xAC", {"caf\xC3\xA9", "\xE2\x82\xAC"}}, // UTF-8 bytes are token bytes
        {"   ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        CommandLine_Parse(c.line);
        EXPECT_EQ(Parameters(), c.tokens) << c.line;
    }
}

TEST_F(CommandLine, TokenLengthAndParameterCountAreBounded)
{
    const std::string longToken(5000, 'x');
    CommandLine_Parse((longToken + " -game g").c_str());
    ASSERT_EQ(CommandLine_ParameterCount(), 3);
    EXPECT_EQ(std::string(CommandLine_Parameter(0)), std::string(4095, 'x'));
    EXPECT_EQ(*g_CommandLine.gameFile, "g"); // parsing goes on after the cut

    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "t" + std::to_string(i) + " ";
    CommandLine_Parse((many + "-noaudio").c_str());
    EXPECT_EQ(CommandLine_ParameterCount(), kCommandLineMaxParameters);
    EXPECT_STREQ(CommandLine_Parameter(99), "t99");
    EXPECT_EQ(CommandLine_Parameter(100), nullptr);
    EXPECT_TRUE(g_CommandLine.noAudio); // options past the list still apply
}

TEST_F(CommandLine, JoinQuotesWhatTheTokenizerWouldSplit)
{
    const char* argv[] = {"/opt/my game/runner", "-game", "", "a\tb", "plain", "say \"hi\""};
    const std::string line = CommandLine_Join(6, argv);
    EXPECT_EQ(line, "\"/opt/my game/runner\" -game \"\" \"a\tb\" plain \"say hi\"");
    CommandLine_Parse(line.c_str());
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"/opt/my game/runner", "-game", "", "a\tb", "plain", "say hi"}));
}

// Every option and what it sets.
TEST_F(CommandLine, EveryOption)
{
    using S = CommandLineSettings;
    const struct {
        const char* line;
        bool (*check)(const S&);
    } cases[] = {
        {"-debug", [](const S& s) { return s.debug && s.debugOverlay == 2; }},
        {"-trace", [](const S& s) { return s.trace; }},
        {"-vmtrace", [](const S& s) { return s.vmTrace; }},
        {"-ext", [](const S& s) { return s.extensionCallsOff; }},
        {"-noerrors", [](const S& s) { return s.noErrors && !g_ShowErrorDialog; }},
        {"-oldexec", [](const S& s) { return !s.codeRunnerEnabled; }},
        {"-noaudio", [](const S& s) { return s.noAudio; }},
        {"-inawindow", [](const S& s) { return s.inAWindow; }},
        {"-minidump", [](const S& s) { return s.crashCapture && !s.fullDump; }},
        {"-fullminidump", [](const S& s) { return s.crashCapture && s.fullDump; }},
        {"-outputdebugstring", [](const S& s) { return s.outputDebugString && g_ConsoleSettings.debugString; }},
        {"-minidumpdir /tmp/d", [](const S& s) { return s.dumpFolder == "/tmp/d"; }},
        {"-game g.win", [](const S& s) { return s.gameFile == "g.win"; }},
        {"-exit next.win", [](const S& s) { return s.exitFile == "next.win"; }},
        {"-dir d", [](const S& s) { return s.dir == "d"; }},
        {"-tbdebugpath p", [](const S& s) { return s.tbDebugPath == "p"; }},
        {"-record r.rec", [](const S& s) { return s.recordFile == "r.rec"; }},
        {"-steam", [](const S& s) { return s.steam; }},
        {"-software", [](const S& s) { return s.software; }},
        {"-intel", [](const S& s) { return s.intelFlagA && s.intelFlagB; }},
        {"-audiodebug", [](const S& s) { return s.debugOverlay == 0x10; }},
        {"-networkdebug", [](const S& s) { return s.networkDebug; }},
        {"-vanillaGFX", [](const S& s) { return s.vanillaGFX; }},
        {"-playback p.rec", [](const S& s) { return s.playbackFile == "p.rec"; }},
        {"-output out.log",
         [](const S& s) { return s.outputFile == "out.log" && std::string(g_ConsoleSettings.outputFile) == "out.log"; }},
        {"-debugoutput dbg.log",
         [](const S& s) {
             return s.debugOutputFile == "dbg.log" && std::string(g_ConsoleSettings.debugOutputFile) == "dbg.log" &&
                    dynamic_cast<TConsole*>(StartupConsole) != nullptr;
         }},
        {"-headless", [](const S& s) { return s.headless && s.crashCapture && g_Headless && !g_GCSettings.automatic; }},
        {"-profiledump prof.txt 120", [](const S& s) { return s.profileDumpFile == "prof.txt" && s.profileDumpCount == 120; }},
        {"-sleepmargin 3", [](const S& s) { return s.sleepMargin == 3 && s.sleepMarginSet && Timing_GetSleepMargin() == 3; }},
        {"-multivb", [](const S& s) { return s.vertexBufferMethod == VertexBuffer_Several && s.vertexBufferMethodFixed; }},
        {"-novb", [](const S& s) { return s.vertexBufferMethod == VertexBuffer_None && s.vertexBufferMethodFixed; }},
        {"-compresstextures", [](const S& s) { return s.compressTextures; }},
        {"-manualvsync", [](const S& s) { return s.alternateSync && s.alternateSyncFixed; }},
        {"-nodirectinput", [](const S& s) { return s.noDirectInput; }},
        {"-runTest", [](const S& s) { return s.runTest; }},
        {"-wallpaper", [](const S& s) { return s.wallpaper; }},
        {"-monitor span", [](const S& s) { return s.monitor == kMonitorSpan; }},
        {"-monitor main", [](const S& s) { return s.monitor == kMonitorMain; }},
        {"-monitor 7", [](const S& s) { return s.monitor == 7; }},
        {"-monitor x", [](const S& s) { return s.monitor == 0; }},
        // Names are exact and case-sensitive; unknown tokens are ignored.
        {"-GAME g -Headless -vanillagfx", [](const S& s) { return !s.gameFile && !s.headless && !s.vanillaGFX; }},
    };
    for (const auto& c : cases) {
        SetUp();
        testing::internal::CaptureStdout();
        CommandLine_Parse((std::string("runner ") + c.line).c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(c.check(g_CommandLine)) << c.line;
        TearDown();
    }
}

TEST_F(CommandLine, ArgumentsJoinTheParameterListAndMayBeMissing)
{
    CommandLine_Parse("runner -profiledump f 7 -game");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"runner", "-profiledump", "f", "7", "-game"}));
    EXPECT_EQ(g_CommandLine.gameFile, ""); // the last token's argument is empty
    EXPECT_EQ(g_CommandLine.profileDumpCount, 7);

    CommandLine_Parse("-sleepmargin 12abc -profiledump f -5");
    EXPECT_EQ(g_CommandLine.sleepMargin, 12); // numbers are read from the start
    EXPECT_EQ(g_CommandLine.profileDumpCount, -5);
    CommandLine_Parse("-sleepmargin abc");
    EXPECT_EQ(g_CommandLine.sleepMargin, 0);
}

TEST_F(CommandLine, DebugOnlyWithoutAKnownGameFile)
{
    CommandLine_Parse("-game g -debug");
    EXPECT_FALSE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugOverlay, 0u);

    SetUp();
    g_CommandLine.gameFile = "/program/data.win"; // found beside the program
    CommandLine_Parse("-debug");
    EXPECT_FALSE(g_CommandLine.debug);

    SetUp();
    CommandLine_Parse("-debug -game g -audiodebug");
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugOverlay, 0x12u);
}

TEST_F(CommandLine, LaterOccurrencesReplaceEarlierOnes)
{
    CommandLine_Parse("-game a -game b -exit x -exit y -minidumpdir 1 -minidumpdir 2 -multivb -novb");
    EXPECT_EQ(g_CommandLine.gameFile, "b");
    EXPECT_EQ(g_CommandLine.exitFile, "y");
    EXPECT_EQ(g_CommandLine.dumpFolder, "2");
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, VertexBuffer_None);
    EXPECT_TRUE(g_CommandLine.vertexBufferMethodFixed);
}

TEST_F(CommandLine, EachParseResetsOnlyItsList)
{
    CommandLine_Parse("-oldexec -debug -ext -record r -playback p -noaudio -inawindow -trace -headless -game g");
    CommandLine_Parse("-game \"second\"");
    const CommandLineSettings& s = g_CommandLine;
    EXPECT_TRUE(s.codeRunnerEnabled);
    EXPECT_EQ(s.debugOverlay, 0u);
    EXPECT_FALSE(s.extensionCallsOff || s.recordFile || s.playbackFile || s.noAudio || s.inAWindow);
    EXPECT_TRUE(s.trace && s.headless && s.debug); // kept from the earlier run
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"-game", "second"}));

    CommandLine_Parse(nullptr); // only resets; the parameters stay
    EXPECT_EQ(CommandLine_ParameterCount(), 2);
}

TEST(TextReadInt, DecimalFromTheStart)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"42", 42}, {"  -7x", -7}, {"+3", 3}, {"0x1F", 0}, {"", 0}, {"abc", 0},
                 {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Text_ReadInt(c.text), c.value) << (c.text ? c.text : "null");
}

} // namespace
