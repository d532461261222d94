#include "core/clock.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/options.h"
#include "gfx/window_geometry.h"
#include "value/array.h"
#include "value/error.h"
#include "gamedata/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gamedata::GameProject;
using gamedata::OptionsRecord;

constexpr uint64_t Bit(int n)
{
    return uint64_t(1) << n;
}

class Options : public testing::Test {
protected:
    void SetUp() override
    {
        g_CommandLine = CommandLineSettings{};
        g_Options = GameOptions{};
        Timing_SetSleepMargin(10);
        Options_Reset();
    }
    void TearDown() override
    {
        g_CommandLine = CommandLineSettings{};
        g_Options = GameOptions{};
        g_ShowErrorDialog = true;
        g_AbortOnError = false;
        g_ArrayCopyOnWrite = true;
        Timing_SetSleepMargin(10);
    }

    // Builds a file with the record, prescans it and returns its OPTN chunk.
    GameDataSpan Chunk(const OptionsRecord& record, uint8_t headerVersion = 15)
    {
        GameProject p;
        p.header.version = headerVersion;
        p.options = record;
        image_ = gamedata::GameData_Build(p);
        EXPECT_TRUE(GameData_Prescan(image_.data(), uint32_t(image_.size())));
        GameDataChunkWalk walk(g_GameData.image);
        GameDataChunk chunk;
        while (walk.Next(&chunk))
            if (chunk.tag == GameData_Tag("OPTN"))
                return chunk.body;
        ADD_FAILURE() << "no OPTN chunk";
        return {};
    }

    bool Load(const OptionsRecord& record, uint8_t headerVersion = 15)
    {
        const GameDataSpan c = Chunk(record, headerVersion);
        testing::internal::CaptureStdout();
        const bool ok = Options_Load(c);
        log_ = testing::internal::GetCapturedStdout();
        return ok;
    }

    static OptionsRecord Full(bool newer)
    {
        OptionsRecord r;
        r.newerLayout = newer;
        // Every switch both layouts carry, and the bits each treats apart.
        r.flags = Bit(0) | Bit(1) | Bit(2) | Bit(3) | Bit(5) | Bit(6) | Bit(8) | Bit(15) | Bit(16) | Bit(17) |
                  Bit(20) | Bit(21) | Bit(22) | Bit(23);
        r.scale = 150;
        r.windowColour = 0x123456;
        r.valueA = 7;
        r.valueB = -8;
        r.text = "option text";
        r.switchC = 5;
        r.constants = {{"VersionMajor", "1"}, {"@@SleepMargin", "4"}, {"Key", "Value"}, {"VersionMinor", "7"},
                       {"@@DrawColour", "0xFF0000"}};
        return r;
    }

    std::vector<uint8_t> image_;
    std::string log_;
};

TEST_F(Options, ResetGivesTheDefaults)
{
    const GameOptions& o = g_Options;
    EXPECT_EQ(o.flags, Bit(4) | Bit(9) | Bit(10) | Bit(11) | Bit(12) | Bit(13) | Bit(14) | Bit(16) | Bit(18) |
                           Bit(OptionBit_CopyOnWriteArrays));
    EXPECT_EQ(o.scale, 100);
    EXPECT_EQ(o.windowColour, 0xFFFFFFu);
    EXPECT_EQ(o.switchC, 255);
    EXPECT_TRUE(o.constantNames.empty());
    EXPECT_TRUE(g_ShowErrorDialog);
}

TEST_F(Options, BothLayoutsReadTheSameOptions)
{
    for (bool newer : {true, false}) {
        SetUp();
        ASSERT_TRUE(Load(Full(newer))) << log_;
        const GameOptions& o = g_Options;
        SCOPED_TRACE(newer ? "newer layout" : "older layout");
        for (int bit : {0, 1, 2, 3, 5, 6, 8, 15, 16, 17, 20, 21, 22, 23})
            EXPECT_TRUE(o.Has(bit)) << bit;
        for (int bit : {4, 9, 10, 11, 12, 13, 14, 18, 24, 25})
            EXPECT_FALSE(o.Has(bit)) << bit;
        EXPECT_EQ(o.scale, 150);
        EXPECT_EQ(o.windowColour, 0x123456u);
        EXPECT_EQ(Window_GetColour(), 0x123456u);
        EXPECT_EQ(o.valueA, 7);
        EXPECT_EQ(o.valueB, -8);
        EXPECT_EQ(o.text, "option text");
        EXPECT_EQ(o.switchC, 1);
        // The two runner values are taken out; the rest are kept in order.
        EXPECT_EQ(o.constantNames, (std::vector<std::string>{"VersionMajor", "Key", "VersionMinor"}));
        EXPECT_EQ(o.constantValues, (std::vector<std::string>{"1", "Value", "7"}));
        EXPECT_EQ(o.versionMajor, 1);
        EXPECT_EQ(o.versionMinor, 7);
        EXPECT_EQ(Timing_GetSleepMargin(), 4);
        EXPECT_EQ(o.drawColour, 0xFF0000u); // blue: colour words are 0xBBGGRR
        EXPECT_TRUE(g_AbortOnError);
    }
    Options_Reset();
    EXPECT_FALSE(g_AbortOnError);
}

TEST_F(Options, NewerLayoutCarriesTheBitsTheOlderCannot)
{
    OptionsRecord r;
    r.flags = Bit(24) | Bit(25) | Bit(27) | Bit(28) | Bit(7) | Bit(19) | Bit(26) | Bit(40);
    ASSERT_TRUE(Load(r));
    const GameOptions& o = g_Options;
    EXPECT_TRUE(o.Has(24) && o.Has(25) && o.Has(OptionBit_CollisionCompat) && o.Has(OptionBit_SandboxOff));
    EXPECT_FALSE(o.Has(OptionBit_CopyOnWriteArrays)); // bit 29 clear in the chunk
    EXPECT_FALSE(g_ArrayCopyOnWrite);
    EXPECT_FALSE(o.Has(7) || o.Has(19) || o.Has(26) || o.Has(40)); // not read

    // The older layout turns 24 and 25 off and keeps the three others; a
    // reset keeps them too.
    OptionsRecord older;
    older.newerLayout = false;
    Options_Reset();
    ASSERT_TRUE(Load(older));
    EXPECT_FALSE(o.Has(24) || o.Has(25));
    EXPECT_TRUE(o.Has(OptionBit_CollisionCompat) && o.Has(OptionBit_SandboxOff));
    EXPECT_FALSE(o.Has(OptionBit_CopyOnWriteArrays));
}

TEST_F(Options, RefusedVersionChangesNothing)
{
    OptionsRecord r = Full(true);
    r.version = 3;
    const GameOptions before = g_Options;
    EXPECT_FALSE(Load(r));
    EXPECT_NE(log_.find("version 3"), std::string::npos) << log_;
    EXPECT_EQ(g_Options.flags, before.flags);
    EXPECT_EQ(g_Options.scale, 100);
    EXPECT_TRUE(g_Options.constantNames.empty());
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
}

TEST_F(Options, Switch23OnlyFromFormatVersion5)
{
    for (bool newer : {true, false}) {
        SetUp();
        OptionsRecord r;
        r.newerLayout = newer;
        r.flags = Bit(23);
        ASSERT_TRUE(Load(r, 4));
        EXPECT_FALSE(g_Options.Has(23));
        ASSERT_TRUE(Load(r, 5));
        EXPECT_TRUE(g_Options.Has(23));
        r.flags = 0;
        ASSERT_TRUE(Load(r, 4)); // not read: keeps its value
        EXPECT_TRUE(g_Options.Has(23));
    }
}

TEST_F(Options, InAWindowKeepsFullScreenOff)
{
    g_CommandLine.inAWindow = true;
    for (bool newer : {true, false}) {
        ASSERT_TRUE(Load(Full(newer)));
        EXPECT_FALSE(g_Options.Has(OptionBit_FullScreen));
    }
}

TEST_F(Options, ChunkSleepMarginWinsAndDrawColourTakesAnyBase)
{
    CommandLine_Parse("-sleepmargin 3");
    OptionsRecord r;
    r.constants = {{"@@SleepMargin", "6"}, {"@@DrawColour", "0377"}};
    ASSERT_TRUE(Load(r));
    EXPECT_EQ(Timing_GetSleepMargin(), 6);
    EXPECT_EQ(g_Options.drawColour, 0377u);
    r.constants = {{"@@DrawColour", "16711680"}};
    ASSERT_TRUE(Load(r));
    EXPECT_EQ(g_Options.drawColour, 0xFF0000u);
}

TEST_F(Options, NoErrorsOutlastsTheChunkDefaults)
{
    CommandLine_Parse("-noerrors");
    Options_Reset();
    EXPECT_FALSE(g_ShowErrorDialog);
}

TEST_F(Options, DamagedChunksAreRefusedWhole)
{
    // Patch the built chunk in place: the image is ours.
    auto patch = [&](const OptionsRecord& r, uint32_t at, uint32_t value, size_t cut) {
        GameDataSpan c = Chunk(r);
        uint8_t* data = image_.data() + (c.data - image_.data());
        std::memcpy(data + at, &value, 4);
        c.size -= uint32_t(cut);
        const GameOptions before = g_Options;
        testing::internal::CaptureStdout();
        const bool ok = Options_Load(c);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_Options.scale, before.scale);
        EXPECT_EQ(g_Options.constantNames, before.constantNames);
        return ok;
    };
    OptionsRecord r = Full(true);
    EXPECT_FALSE(patch(r, 60, 1000000, 0));   // constant count past the end
    EXPECT_FALSE(patch(r, 60, 0x80000000u, 0)); // negative count
    EXPECT_FALSE(patch(r, 64, 0xFFFFFF00u, 0)); // a name outside the file
    EXPECT_FALSE(patch(r, 52, 0xFFFFFF00u, 0)); // the option text outside the file
    EXPECT_FALSE(patch(r, 16, 0, 8 * 5 + 8));  // cut inside the fixed fields
    r.newerLayout = false;
    EXPECT_FALSE(patch(r, 140, 6, 0));
    EXPECT_FALSE(patch(r, 0, 0, 8 * 5 + 8));
}

// --- options.ini --------------------------------------------------------------------

TEST(OptionsIni, ParsesLikeTheRunnersIniFiles)
{
    const OptionsIni ini = OptionsIni_Parse("\xEF\xBB\xBF"
                                            "ignored=before any section\n"
                                            "[Windows]\n"
                                            "SleepMargin = 5   ; comment\n"
                                            "# a comment line\n"
                                            "Quoted=\"a ; b\" trailing\n"
                                            "Single='x'\n"
                                            "Empty=\n"
                                            "Next=after empty\n"
                                            "Dup=1\n"
                                            "Dup=2\n"
                                            "[Other]\n"
                                            "Key=v\n"
                                            "[Windows]\n"
                                            "Late=l\n");
    EXPECT_EQ(ini.Find("Windows", "ignored"), nullptr);
    EXPECT_EQ(ini.Find("Windows", "Late") ? *ini.Find("Windows", "Late") : "", "l");
    // The last section of a name is the one looked at.
    EXPECT_EQ(ini.Find("Windows", "SleepMargin"), nullptr);
    const OptionsIni::Section& first = ini.sections[0];
    EXPECT_EQ(*first.Find("SleepMargin"), "5");
    EXPECT_EQ(*first.Find("Quoted"), "a ; b");
    EXPECT_EQ(*first.Find("Single"), "x");
    EXPECT_EQ(first.Find("Empty"), nullptr); // "key=" alone on its line is dropped
    EXPECT_EQ(*first.Find("Next"), "after empty");
    EXPECT_EQ(*first.Find("Dup"), "2");
    EXPECT_EQ(*ini.Find("Other", "Key"), "v");
    EXPECT_EQ(ini.Find("other", "Key"), nullptr); // names are case-sensitive

    EXPECT_TRUE(OptionsIni_Parse("no sections=1\n").sections.empty());
    EXPECT_TRUE(OptionsIni_Parse("").sections.empty());
    EXPECT_EQ(OptionsIni_Parse("[A]\nno equals sign").sections.at(0).keys.size(), 0u);
}

TEST(OptionsIni, Flags)
{
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"True", true}, {"False", false}, {"1", true}, {"0", false}, {"true", false}, {"2x", true}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(OptionsIni_Flag(c.text), c.value) << c.text;
}

TEST_F(Options, PreGraphicsKeysUnlessTheCommandLineFixedThem)
{
    const OptionsIni ini = OptionsIni_Parse("[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\nSleepMargin=-4\n");
    ReadPreGraphicsOptions(ini);
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, VertexBuffer_None);
    EXPECT_TRUE(g_CommandLine.alternateSync);
    EXPECT_EQ(Timing_GetSleepMargin(), 0); // negative margins become 0

    SetUp();
    CommandLine_Parse("-multivb -sleepmargin 3");
    ReadPreGraphicsOptions(ini);
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, VertexBuffer_Several);
    EXPECT_EQ(Timing_GetSleepMargin(), 3);

    SetUp();
    ReadPreGraphicsOptions(OptionsIni_Parse("[Windows]\nVertexBufferMethod=7\nSleepMargin=8\n"));
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, VertexBuffer_Single);
    EXPECT_EQ(Timing_GetSleepMargin(), 8);
}

TEST(PreGraphicsLibrary, OnlyFromTheProgramsDirectory)
{
    testing::internal::CaptureStdout();
    const int rc = Extension_CallPreGraphicsInit("../evil.so|/usr/lib/x86_64-linux-gnu/libz.so.1||missing.so",
                                                 "PreGraphicsInitialisation", "arg");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, -1);
    EXPECT_NE(out.find("Not loading \"../evil.so\""), std::string::npos) << out;
    EXPECT_NE(out.find("Not loading \"/usr/lib/x86_64-linux-gnu/libz.so.1\""), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to initialized extension, tried files: "
                       "../evil.so|/usr/lib/x86_64-linux-gnu/libz.so.1||missing.so."),
              std::string::npos)
        << out;
}

} // namespace
