#include "core/load_support.h"
#include "data/sandbox_support.h"

#include "input/gamepad.h"
#include "input/gamepad_mapping.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using MappingPtr = std::unique_ptr<GamepadMapping>;

MappingPtr Parse(const char* text) { return MappingPtr(GamepadMapping_Parse(text)); }

// One standard input over one raw axis, with no buttons or hats.
float OverAxis(const GamepadMapping& m, int entry, float raw)
{
    return getMappedPadValueForMappingInput(&m, entry, &raw, 1, nullptr, 0, nullptr, 0);
}

class MappingDatabase : public Sandbox {
protected:
    void TearDown() override
    {
        GamepadMapping_FreeDatabase();
        Sandbox::TearDown();
    }
    ConsoleCapture log_;
};

constexpr uint8_t kGuid[16] = {0x03, 0, 0, 0, 0x4c, 0x05, 0, 0, 0xc4, 0x05, 0, 0, 0, 0, 0, 0};
constexpr const char* kPad =
    "030000004c050000c405000000000000,Pad,a:b1,b:b2,x:b0,y:b3,leftx:a0,lefty:a1,dpup:h0.1,platform:Windows,";

} // namespace

TEST(GamepadMapping, ParsesEntriesAndWritesThemInEntryOrder)
{
    MappingPtr m = Parse(kPad);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->guid, "030000004c050000c405000000000000");
    EXPECT_EQ(m->name, "Pad");
    EXPECT_EQ(m->platform, MAPPING_WINDOWS);
    EXPECT_EQ(m->entries[0].kind, MAPPING_BUTTON);
    EXPECT_EQ(m->entries[0].index, 1);
    EXPECT_EQ(m->entries[12].kind, MAPPING_HAT);
    EXPECT_EQ(m->entries[12].index, 0);
    EXPECT_EQ(m->entries[12].hatMask, 1);
    EXPECT_EQ(m->entries[8].kind, MAPPING_NONE);
    EXPECT_EQ(GamepadMapping_ToString(m.get()),
              "030000004c050000c405000000000000,Pad,platform:Windows,a:b1,b:b2,x:b0,y:b3,dpup:h0.1,leftx:a0,lefty:a1,");
}

TEST(GamepadMapping, SignsTildesPlatformsAndBadFields)
{
    ConsoleCapture log;
    MappingPtr m = Parse("g,n,LeftTrigger:+a2,-leftx:-a0,righty:a3~,PLATFORM:Linux,a:q5,b:,start:b7");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->entries[6].flags, kMappingPositive); // keys ignore case
    EXPECT_EQ(m->entries[6].index, 2);
    EXPECT_EQ(m->entries[18].flags, kMappingNegative);
    EXPECT_EQ(m->entries[25].flags, kMappingTilde);
    EXPECT_EQ(m->entries[25].index, 3);
    EXPECT_EQ(m->platform, MAPPING_LINUX);
    EXPECT_EQ(m->entries[0].kind, MAPPING_NONE);
    EXPECT_TRUE(log.Has("Unable to parse gamepad mapping value - q5"));
    EXPECT_EQ(m->entries[1].kind, MAPPING_NONE); // an empty value is skipped
    EXPECT_EQ(m->entries[9].index, 7);
    // The +, - and ~ marks are not written back.
    EXPECT_EQ(GamepadMapping_ToString(m.get()), "g,n,platform:linux,lefttrigger:a2,start:b7,-leftx:a0,righty:a3,");

    const struct {
        const char* text;
        int32_t platform;
    } platforms[] = {{"g,n,platform:mac os x", MAPPING_MACOSX},
                     {"g,n,platform:Android", MAPPING_ANDROID},
                     {"g,n,platform:iOS", MAPPING_WINDOWS},
                     {"g,n,", MAPPING_WINDOWS}};
    for (const auto& c : platforms)
        EXPECT_EQ(Parse(c.text)->platform, c.platform) << c.text;

    // Fewer than two commas: no mapping. A field without a colon ends the parse.
    EXPECT_EQ(Parse("0300,only a name"), nullptr);
    EXPECT_EQ(Parse(""), nullptr);
    m = Parse("g,n,a:b0,junk,b:b1");
    EXPECT_EQ(m->entries[0].kind, MAPPING_BUTTON);
    EXPECT_EQ(m->entries[1].kind, MAPPING_NONE);
    // Multi-digit numbers and a bare hat stay within what was written.
    m = Parse("g,n,a:b12,dpup:h10.8,dpdown:h2,leftx:a99999999999");
    EXPECT_EQ(m->entries[0].index, 12);
    EXPECT_EQ(m->entries[12].index, 10);
    EXPECT_EQ(m->entries[12].hatMask, 8);
    EXPECT_EQ(m->entries[13].hatMask, 0);
    EXPECT_EQ(m->entries[16].index, INT32_MAX);
}

TEST(GamepadMapping, ValuesFromRawControls)
{
    const struct {
        const char* fields;
        int entry;
        float raw, expected;
    } cases[] = {
        {"lefttrigger:+a2", 6, -0.5f, 0.0f},  // the only candidate is skipped
        {"lefttrigger:+a0", 6, 0.5f, 0.5f},
        {"leftx:a0", MAPPING_LEFTX, 0.0f, 0.0f},
        {"leftx:a0", MAPPING_LEFTX, 1.0f, 1.0f},
        {"-leftx:-a0", MAPPING_LEFTX, -1.0f, -1.0f},
        {"-leftx:-a0", MAPPING_LEFTX, -0.25f, -0.25f},
        {"-leftx:-a0", MAPPING_LEFTX, 0.5f, 0.0f}, // falls through to the empty whole axis
        {"-leftx:a0", MAPPING_LEFTX, 1.0f, 0.0f},   // the whole raw range over -1..0
        {"-leftx:a0", MAPPING_LEFTX, 0.5f, -0.25f},
        {"+lefty:+a0,-lefty:-a0", MAPPING_LEFTY, 0.5f, 0.5f},
        {"+lefty:+a0,-lefty:-a0", MAPPING_LEFTY, -0.5f, -0.5f},
        {"leftx:a5", MAPPING_LEFTX, 0.7f, -1.0f},  // beyond the device: the range's low end
        {"lefttrigger:a5", 6, 0.7f, 0.0f},
        {"leftx:a-1", MAPPING_LEFTX, 0.7f, -1.0f}, // a negative index reads nothing
        {"a:b0", 0, 1.0f, 0.0f},                   // no buttons on the device
        {"", MAPPING_RIGHTX, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        MappingPtr m = Parse((std::string("g,n,") + c.fields).c_str());
        EXPECT_FLOAT_EQ(OverAxis(*m, c.entry, c.raw), c.expected) << c.fields << " raw " << c.raw;
    }

    // A half mapped to a button decides, pressed or not; hats answer for their direction bits.
    MappingPtr m = Parse("g,n,+leftx:b1,leftx:a0,dpup:h0.1,dpleft:h1.8");
    const float axes[1] = {-1.0f}, buttons[2] = {0.0f, 1.0f};
    const uint32_t hats[1] = {1 | 2};
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m.get(), MAPPING_LEFTX, axes, 1, buttons, 2, hats, 1), 1.0f);
    const float released[2] = {};
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m.get(), MAPPING_LEFTX, axes, 1, released, 2, hats, 1), 0.0f);
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m.get(), 12, axes, 1, buttons, 2, hats, 1), 1.0f);
    EXPECT_FLOAT_EQ(getMappedPadValueForMappingInput(m.get(), 14, axes, 1, buttons, 2, hats, 1), 0.0f); // hat 1 absent
}

TEST_F(MappingDatabase, LinesCommentsOverridesAndPlatforms)
{
    const std::string text = std::string("# a comment\r\n\r\n") + kPad + "\n" +
                             "030000004c050000c405000000000000,Pad v2,a:b5\r\n" +
                             "030000004c050000c405000000000000,Linux pad,a:b6,platform:linux\n" +
                             "no mapping here\n";
    EXPECT_EQ(GamepadMapping_AddDatabase(text.data(), text.size()), 3);
    EXPECT_TRUE(log_.Has("Unable to parse mapping string - no mapping here\n"));
    // The later Windows line wins; the linux one is stored but never found here.
    const GamepadMapping* found = GamepadMapping_FindByGUID(kGuid);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Pad v2");
    EXPECT_TRUE(found->ownedByDatabase);
    EXPECT_EQ(GamepadMapping_DatabaseText(),
              "030000004c050000c405000000000000,Linux pad,platform:linux,a:b6,\n"
              "030000004c050000c405000000000000,Pad v2,platform:Windows,a:b5,\n"
              "030000004c050000c405000000000000,Pad,platform:Windows,a:b1,b:b2,x:b0,y:b3,dpup:h0.1,leftx:a0,lefty:a1,\n");
    const uint8_t other[16] = {1};
    EXPECT_EQ(GamepadMapping_FindByGUID(other), nullptr);
    // Upper-case GUID text matches too.
    GamepadMapping_AddString("030000004C050000C405000000000000,Upper,a:b9");
    EXPECT_EQ(GamepadMapping_FindByGUID(kGuid)->name, "Upper");
    // The length bounds the text.
    EXPECT_EQ(GamepadMapping_AddDatabase("g,n,a:b1\ng2,n2", 9), 1);
}

TEST_F(MappingDatabase, FilesFromTheSaveAreaBeforeTheGameFolder)
{
    EXPECT_EQ(GamepadMapping_AddDatabaseFile("missing.txt"), 0);
    WriteAll(game_ + "/pads.txt", "# bundle\nb1,Bundle,a:b0\nb2,Bundle,a:b0\n");
    EXPECT_EQ(GamepadMapping_AddDatabaseFile("pads.txt"), 2);
    WriteAll(save_ + "/pads.txt", "s1,Saved,a:b0\n");
    EXPECT_EQ(GamepadMapping_AddDatabaseFile("pads.txt"), 1);
    EXPECT_EQ(GamepadMapping_Database()->name, "Saved");
    EXPECT_EQ(GamepadMapping_AddDatabaseFile("../outside.txt"), 0);
}

TEST_F(MappingDatabase, StartUpSourcesInOrder)
{
    WriteAll(game_ + "/gamecontrollerdb.txt", "030000004c050000c405000000000000,From file,a:b1\n");
    setenv("SDL_GAMECONTROLLERCONFIG", "030000004c050000c405000000000000,From env,a:b2", 1);
    GamepadMapping_LoadDatabases();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    EXPECT_EQ(GamepadMapping_Database()->name, "From env");
    EXPECT_EQ(GamepadMapping_Database()->next->name, "From file");
}

// The start-up sources read at the database's first use give what reading
// them at once gives, whichever use comes first (a later addition goes in
// front of them); the file is read at that use, neither before nor after it.
TEST_F(MappingDatabase, SourcesReadAtFirstUseGiveTheDatabaseOfTheStartUpRead)
{
    const std::string file = game_ + "/gamecontrollerdb.txt";
    WriteAll(file, "030000004c050000c405000000000000,From file,a:b1\nf2,Second,b:b3\n");
    setenv("SDL_GAMECONTROLLERCONFIG", "030000004c050000c405000000000000,From env,a:b2", 1);
    GamepadMapping_LoadDatabases();
    const std::string atOnce = GamepadMapping_DatabaseText();
    GamepadMapping_FreeDatabase();
    ASSERT_NE(atOnce.find("From file"), std::string::npos);
    static const struct {
        const char* use;
        void (*first)();
        const char* added; // the line the use adds in front, if any
    } kCases[] = {
        {"look-up by GUID", [] { GamepadMapping_FindByGUID(kGuid); }, ""},
        {"the list's head", [] { GamepadMapping_Database(); }, ""},
        {"the listing", [] { GamepadMapping_DatabaseText(); }, ""},
        {"the input's start", GamepadMapping_LoadDue, ""},
        {"a mapping string", [] { GamepadMapping_AddString("a1,Added,x:b4"); }, "a1,Added,platform:Windows,x:b4,\n"},
        {"a database text", [] { GamepadMapping_AddDatabase("a2,Text,y:b5\n", 13); },
         "a2,Text,platform:Windows,y:b5,\n"},
    };
    for (const auto& c : kCases) {
        WriteAll(file, "0,Stale,a:b0\n");
        GamepadMapping_LoadDatabasesWhenNeeded();
        WriteAll(file, "030000004c050000c405000000000000,From file,a:b1\nf2,Second,b:b3\n");
        c.first();
        WriteAll(file, "0,Stale,a:b0\n"); // read too late, this would show
        EXPECT_EQ(GamepadMapping_DatabaseText(), c.added + atOnce) << c.use;
        EXPECT_EQ(GamepadMapping_FindByGUID(kGuid)->name, "From env") << c.use;
        GamepadMapping_FreeDatabase();
    }
    // Sources still due go with the database they were due for.
    GamepadMapping_LoadDatabasesWhenNeeded();
    GamepadMapping_FreeDatabase();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    EXPECT_EQ(GamepadMapping_Database(), nullptr);
}

TEST_F(MappingDatabase, PadsOwnOnlyTheMappingsTheyParsed)
{
    GamepadMapping_AddString(kPad);
    Gamepad pad(4, 2);
    pad.FindMapping(kGuid);
    EXPECT_STREQ(pad.guid, "030000004c050000c405000000000000");
    EXPECT_EQ(pad.mapping, GamepadMapping_Database());
    pad.RemoveMapping(); // the database's stays
    EXPECT_EQ(pad.mapping, nullptr);
    EXPECT_NE(GamepadMapping_Database(), nullptr);

    const uint8_t unknown[16] = {0xab};
    pad.FindMapping(unknown);
    EXPECT_EQ(pad.mapping, nullptr);
    EXPECT_TRUE(log_.Has("No gamepad mapping found for GUID ab000000000000000000000000000000\n"));

    pad.SetMappingFromString("x,Mine,a:b3");
    ASSERT_NE(pad.mapping, nullptr);
    EXPECT_FALSE(pad.mapping->ownedByDatabase);
    std::string text;
    EXPECT_TRUE(pad.GetMappingString(&text));
    EXPECT_EQ(text, "x,Mine,platform:Windows,a:b3,");
    pad.SetMappingFromString("broken"); // the pad's own is freed (the sanitizer sees a leak otherwise)
    EXPECT_FALSE(pad.GetMappingString(&text));
    pad.SetMappingFromString("x,Kept,a:b3"); // freed with the pad
}

TEST(GamepadMapping, AppliedLayoutPutsUnusedRawControlsLast)
{
    MappingPtr m = Parse("g,n,a:b2,b:b0,back:b4,leftx:a1,lefty:a3,dpup:h0.1");
    Gamepad pad(1, 1);
    pad.mapping = m.get();
    const float buttons[6] = {0.0f, 0.25f, 1.0f, 0.5f, 1.0f, 0.75f};
    const float axes[4] = {0.1f, -1.0f, 0.3f, 1.0f};
    const uint32_t hats[1] = {1};
    DirectInputPad_ApplyMapping(&pad, axes, 4, buttons, 6, hats, 1);
    ASSERT_EQ(pad.buttonCount, 17 + 3); // raw buttons 1, 3 and 5 are unused
    ASSERT_EQ(pad.axisCount, 4 + 2);    // raw axes 0 and 2
    EXPECT_EQ(pad.hatCount, 0);
    EXPECT_FLOAT_EQ(pad.currentButtons[0], 1.0f);  // a: raw 2
    EXPECT_FLOAT_EQ(pad.currentButtons[1], 0.0f);  // b: raw 0
    EXPECT_FLOAT_EQ(pad.currentButtons[12], 1.0f); // dpup: hat 0 up
    EXPECT_FLOAT_EQ(pad.currentButtons[16], 1.0f); // back: raw 4
    EXPECT_FLOAT_EQ(pad.currentButtons[17], 0.25f);
    EXPECT_FLOAT_EQ(pad.currentButtons[18], 0.5f);
    EXPECT_FLOAT_EQ(pad.currentButtons[19], 0.75f);
    EXPECT_FLOAT_EQ(pad.currentAxes[0], -1.0f);
    EXPECT_FLOAT_EQ(pad.currentAxes[1], 1.0f);
    EXPECT_FLOAT_EQ(pad.currentAxes[2], 0.0f); // no right stick
    EXPECT_FLOAT_EQ(pad.currentAxes[4], 0.1f);
    EXPECT_FLOAT_EQ(pad.currentAxes[5], 0.3f);
    pad.mapping = nullptr;
}
