// The game's options: the options chunk (OPTN) of the game data, and the
// runner's "options.ini" beside the game-data file.
#pragma once

#include "core/game_data.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bits of the option flags word, numbered as in the newer chunk layout; the
// older layout's 32-bit switches are read into the same bits.
enum OptionBit : int {
    OptionBit_FullScreen = 0,        // forced off by "-inawindow"
    OptionBit_NewAudio = 2,          // audio groups come from the game data, emitters work
    OptionBit_ShowCursor = 4,
    OptionBit_AltEnterSwitches = 9,  // Alt+Enter toggles full screen
    OptionBit_FreezeOnLostFocus = 15,
    OptionBit_AbortOnError = 21,     // every reported error is fatal: no "Ignore"
    OptionBit_Switch23 = 23,         // read only from game data of format version 5 or more
    OptionBit_CollisionCompat = 27,
    OptionBit_SandboxOff = 28,
    OptionBit_CopyOnWriteArrays = 29,
};

struct GameOptions {
    uint64_t flags = uint64_t(1) << OptionBit_CopyOnWriteArrays; // process start: copy-on-write on
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t valueA = 0;
    int32_t valueB = 0;
    std::string text;                // the option text; kept across resets
    int32_t switchC = 255;           // 0 or 1 once a chunk is read
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;
    int32_t versionMajor = 0;        // the "VersionMajor" and "VersionMinor" constants
    int32_t versionMinor = 0;
    std::optional<uint32_t> drawColour; // "@@DrawColour": the colour a game start restores

    bool Has(int bit) const { return (flags >> bit) & 1; }
};

extern GameOptions g_Options;

// The defaults, before the chunk is read. New audio, switches 23 to 25,
// collision compatibility, the sandbox switch, copy-on-write arrays and the
// option text keep their values from an earlier run of the process.
void Options_Reset();

// Reads an options chunk (its data, after tag and size) of the loaded game
// data: texts are string offsets into g_GameData's image. False, with every
// option left as it was, for the newer layout with a version other than 2
// and for a chunk too short for its fields or naming texts outside the file.
bool Options_Load(const GameDataSpan& chunk);

// --- options.ini ----------------------------------------------------------------

// An INI text read for lookups. Sections and keys are kept in file order;
// lookups find the last section of a name and, in it, the last key, as the
// runner's INI files do.
struct OptionsIni {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        const std::string* Find(std::string_view key) const;
    };
    std::vector<Section> sections;

    const std::string* Find(std::string_view section, std::string_view key) const;
};

// Parses INI text: "[section]" headers, "key=value" lines, "#" and ";"
// comments, quoted values; keys before the first section are ignored.
OptionsIni OptionsIni_Parse(std::string_view text);
// Reads and parses a file; false when it is not a readable file.
bool OptionsIni_Load(const std::string& path, OptionsIni* ini);
// An options flag: exactly "True" is true, exactly "False" false, otherwise a
// decimal integer that is not 0.
bool OptionsIni_Flag(const std::string& value);

// The pre-graphics keys: each section's "PreGraphicsInitFile" library, then
// [Windows] "VertexBufferMethod", "AlternateSyncMethod" and "SleepMargin",
// each unless the command line fixed it.
void ReadPreGraphicsOptions(const OptionsIni& ini);

// Loads the first existing library of a "|"-separated list and calls its
// entry with the argument text; 0 when called, -1 otherwise. Libraries load
// only from the program's own directory: names with a path are refused.
int Extension_CallPreGraphicsInit(const std::string& files, const char* function, const std::string& argument);
