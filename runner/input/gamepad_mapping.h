// The gamepad mapping database: per controller model, which raw button, axis
// or hat of a raw device is which input of the standard layout. Text form:
// one controller a line, "GUID,name,input:value,...", where a value is "b3"
// (button), "a1" (axis, optionally "+a1"/"-a1" for a half and "a1~"), or
// "h0.4" (hat 0, direction bits). Newest mappings come first, so a later line
// overrides an earlier one for the same GUID. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class Gamepad;

enum GamepadMappingKind : int32_t { MAPPING_NONE = 0, MAPPING_AXIS = 1, MAPPING_BUTTON = 2, MAPPING_HAT = 3 };
// Entry flags.
constexpr int32_t kMappingPositive = 1, kMappingNegative = 2, kMappingTilde = 4;
constexpr int kMappingEntries = 29;
// The entries of the standard layout's inputs.
enum : int {
    MAPPING_LEFTX = 16, MAPPING_LEFTY = 19, MAPPING_RIGHTX = 22, MAPPING_RIGHTY = 25, MAPPING_BACK = 28
};
// Platform ids; 0 is also this program's own.
enum : int32_t { MAPPING_WINDOWS = 0, MAPPING_MACOSX = 1, MAPPING_ANDROID = 4, MAPPING_LINUX = 6 };

struct GamepadMappingEntry {
    int32_t kind = MAPPING_NONE;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

class GamepadMapping {
public:
    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = MAPPING_WINDOWS;
    GamepadMappingEntry entries[kMappingEntries];
    bool ownedByDatabase = false; // a pad frees only the mappings the database does not own
};

// The key of an entry ("a", "leftshoulder", "+leftx", ...).
const char* GamepadMapping_Key(int entry);

// A new mapping, not in the database; null without a GUID and a name (two commas).
GamepadMapping* GamepadMapping_Parse(const char* text);
// Links every line (comments "#" skipped) into the database; the number added.
int GamepadMapping_AddDatabase(const char* text, size_t length);
// The file from the save area, else from the game directory; 0 when neither has it.
int GamepadMapping_AddDatabaseFile(const char* fileName);
// One mapping string linked like a line of a file; false (logged) when it does not parse.
bool GamepadMapping_AddString(const char* text);
// The first mapping of this platform whose GUID text is the bytes' (case ignored).
GamepadMapping* GamepadMapping_FindByGUID(const uint8_t guid[16]);
// The text form: GUID, name, platform, then the set entries in entry order, each followed by ",".
std::string GamepadMapping_ToString(const GamepadMapping* mapping);
// Every database mapping's text with a line feed, newest first.
std::string GamepadMapping_DatabaseText();
GamepadMapping* GamepadMapping_Database();
// The built-in text, "gamecontrollerdb.txt" and SDL_GAMECONTROLLERCONFIG, in that order.
void GamepadMapping_LoadDatabases();
// The same sources, read when the database is first needed: the first look-up,
// addition or listing, or the input's start (GamepadMapping_LoadDue), which
// comes before any script runs. The registration of the built-ins calls this:
// a load whose game never asks for a pad does not read the file.
void GamepadMapping_LoadDatabasesWhenNeeded();
// Reads the sources now when they are due.
void GamepadMapping_LoadDue();
// Frees every database mapping (after the pads that point at them are gone);
// sources still due are dropped with them.
void GamepadMapping_FreeDatabase();

// One standard input's value from raw arrays: -1..1 for the four stick
// entries, -1..0 for the negative stick halves, 0..1 for everything else.
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int entry, const float* axes, int axisCount,
                                       const float* buttons, int buttonCount, const uint32_t* hats, int hatCount);
// A raw device's values in the standard layout: buttons 0..15 the entries
// 0..15, button 16 back, then the raw buttons no entry uses; axes left x, left
// y, right x, right y, then the unused raw axes; no hats.
void DirectInputPad_ApplyMapping(Gamepad* pad, const float* axes, int axisCount, const float* buttons,
                                 int buttonCount, const uint32_t* hats, int hatCount);
