// The writer's records of the game's code and what names it: byte code
// (CODE) with its variable and function references (VARI, FUNC), scripts
// (SCPT), the global initialisation and game-end code indices (GLOB, OVEN),
// feature names (FEAT), the string table's leading entries, and the texture
// pages with their entries (TXTR, TPAG). Also "options.ini" and the
// debug-information file that the loading sequence reads beside the game.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

// A place in a code entry's byte code where a variable or a function is
// named: `word` is the word that the chain offset points at. The runner
// writes the id into the next word for variables (keeping its top 5 bits,
// given here as `topBits`) and for functions in the old code format, and
// over the word itself for functions in the new format. The writer fills
// those words with the distances of the reference chain.
struct CodeReference {
    uint32_t word = 0;
    std::string name;
    bool function = false;
    uint32_t topBits = 0;
};

// One CODE entry: its byte code as 32-bit words. The header version picks
// the layout: 15 and later the 20-byte record with the code after all
// records, before that {name, length, code}.
struct CodeRecord {
    std::string name;
    std::vector<uint32_t> words;
    uint16_t localCount = 0;
    uint16_t argumentWord = 0; // low 13 bits the argument count
    std::vector<CodeReference> references;
};

// VARI: the variables in order; the header's counts in the new format.
struct VariableRecord {
    std::string name;
    int32_t instanceKind = -1;
    int32_t id = 0;
};
struct VariablesRecord {
    uint32_t nameCount = 0;
    uint32_t instanceNameCount = 0;
    uint32_t flags = 0;
    std::vector<VariableRecord> variables;
};

// FUNC: the function names in order, then (new format) the code-locals table.
struct CodeLocalsRecord {
    std::string codeName;
    std::vector<std::string> locals;
};
struct FunctionsRecord {
    std::vector<std::string> names;
    std::vector<CodeLocalsRecord> codeLocals;
};

// SCPT: a script's name and code index (bit 31 marks a constructor).
struct ScriptRecord {
    std::string name;
    uint32_t codeIndex = 0;
};

// TXTR: one texture page; without data its image is not in the file
// (offset 0) and `dataLength` is written as given.
struct TexturePage {
    uint32_t flags = 0;
    uint32_t extraCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t groupIndex = 0;
    std::optional<std::vector<uint8_t>> data;
    uint32_t dataLength = 0;
};

// TPAG: eleven 16-bit fields; the last is the number of a TXTR page.
struct TexturePageEntry {
    std::array<uint16_t, 10> fields{};
    int16_t page = 0;
};

// TGIN: one texture group; pages name TXTR pages by index.
struct TextureGroupRecord {
    std::string name;
    std::optional<std::string> directory;
    std::optional<std::string> extension;
    uint32_t loadMode = 0;
    std::vector<uint32_t> pages, sprites, fonts, tilesets;
};
struct TextureGroupsRecord {
    uint32_t version = 1;
    std::vector<TextureGroupRecord> groups;
};

// A chunk is written when its record is present; an empty list still makes it.
struct CodeProject {
    std::vector<std::string> strings; // the first STRG entries, in this order (byte code names them by index)
    std::optional<std::vector<std::optional<std::string>>> features;  // FEAT (absent: offset 0)
    std::optional<std::vector<std::optional<ScriptRecord>>> scripts; // SCPT (absent: an empty slot)
    std::optional<std::vector<uint32_t>> globalInit;                  // GLOB
    std::optional<std::vector<uint32_t>> gameEnd;                     // OVEN
    std::optional<std::vector<TexturePageEntry>> texturePageEntries;  // TPAG
    std::optional<std::vector<CodeRecord>> entries;                   // CODE
    std::optional<VariablesRecord> variables;                         // VARI
    std::optional<FunctionsRecord> functions;                         // FUNC
    std::optional<std::vector<TexturePage>> texturePages;             // TXTR (after the string table)
    std::optional<TextureGroupsRecord> textureGroups;                 // TGIN
    // EMBI: embedded images by name, each naming entry N of TPAG.
    std::optional<std::vector<std::pair<std::string, uint32_t>>> embeddedImages;
};

void Feat_Write(CGameDataWriter& writer, const GameProject& project);
void Scpt_Write(CGameDataWriter& writer, const GameProject& project);
void Glob_Write(CGameDataWriter& writer, const GameProject& project);
void Oven_Write(CGameDataWriter& writer, const GameProject& project);
void Tpag_Write(CGameDataWriter& writer, const GameProject& project);
void Code_Write(CGameDataWriter& writer, const GameProject& project);
void Vari_Write(CGameDataWriter& writer, const GameProject& project);
void Func_Write(CGameDataWriter& writer, const GameProject& project);
void Txtr_Write(CGameDataWriter& writer, const GameProject& project);
void Tgin_Write(CGameDataWriter& writer, const GameProject& project);
void Embi_Write(CGameDataWriter& writer, const GameProject& project);

// "options.ini": sections of keys, in order.
struct IniRecord {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
};
std::string OptionsIni_Write(const IniRecord& ini);

// The debug-information file (".tbdebug"): per code index a line table
// (DBGI; none: no record) and a source text (SCPT), and instance records (INST).
struct DebugInfoRecord {
    std::vector<std::optional<std::vector<uint32_t>>> lineTables;
    std::vector<std::optional<std::string>> sources;
    std::vector<std::vector<uint8_t>> instances;
};
std::vector<uint8_t> DebugInfo_Build(const DebugInfoRecord& info);

} // namespace gamedata
