// Records of the EXTN chunk: extension packages, their files (each with its
// functions) and their options. Empty slots and absent texts are offset 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct ExtensionFunctionRecord {
    std::string name;         // what the game's code calls
    std::string externalName; // the library's symbol
    int32_t id = 0;           // the game's code calls it as 500000 + id
    int32_t callKind = 11;
    int32_t resultKind = 2;             // 1 text, else number
    std::vector<int32_t> argumentKinds; // 1 text, else number
};

struct ExtensionFileRecord {
    std::string name;
    int32_t kind = 1;
    std::optional<std::string> initialise;
    std::optional<std::string> finalise;
    std::vector<ExtensionFunctionRecord> functions;
};

struct ExtensionOptionRecord {
    std::string name;
    std::string value; // base64 of the value text, as the file holds it
    int32_t kind = 2;  // 0 bool, 1 number, 2 text
};

struct ExtensionPackageRecord {
    bool emptySlot = false;
    std::string identity = "pkg";
    std::string name;
    std::string version = "1.0.0";
    std::vector<ExtensionFileRecord> files;
    std::vector<ExtensionOptionRecord> options;
};

// The EXTN emitter; no chunk for an empty list.
void Extension_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
