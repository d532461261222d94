// The game-data file: framing, chunk walk, header and string table.
//
// The file is read whole into one block that lives until the process ends;
// readers keep pointers into it. Every read of the image goes through a
// bounds-checked span, so a damaged file is refused, never read past its end.
#pragma once

#include "code/game_image.h"
#include "core/clock.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Tags are four ASCII letters read as one little-endian word: GEN8 is 0x384E4547.
constexpr uint32_t GameData_Tag(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// A tag's four bytes as text, non-printable bytes shown as '?'.
struct GameDataTagText {
    char text[5];
};
GameDataTagText GameData_TagText(uint32_t tag);

// One chunk: {tag, u32 size, size bytes}. `offset` is where its data starts
// in the image; `body` holds the data.
struct GameDataChunk {
    uint32_t tag = 0;
    uint32_t offset = 0;
    GameDataSpan body;
};

// Checks the framing: at least 8 bytes and a FORM size of file size - 8. The
// tag itself is not required (only logged by the loader). On failure `error`
// holds the message.
bool GameData_CheckFraming(const GameDataImage& image, std::string* error);

// The chunks from offset 8, in file order, empty ones included (both passes
// skip size 0 themselves). A chunk whose header or data would run past the
// end of the image, or a chunk with data whose tag came before with data,
// stops the walk with an error.
class GameDataChunkWalk {
public:
    explicit GameDataChunkWalk(const GameDataImage& image) : image_(image) {}
    // False at the end of the file, or at a bad chunk (Failed() then says so).
    bool Next(GameDataChunk* chunk);
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    GameDataImage image_;
    uint32_t next_ = 8;
    std::string error_;
    std::vector<uint32_t> seen_;
};

// The values of a header chunk (GEN8; GEN7 and GENL read the same way). Texts
// point into the image. Fields a version lacks keep the defaults shown.
struct GameHeader {
    uint32_t tag = 0;
    GameDataSpan chunk;
    uint8_t debugDisabled = 0;
    uint8_t version = 0;
    const char* configName = nullptr;  // null: none given
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    uint8_t guid[16] = {};             // the 16 bytes after the game id, not interpreted
    const char* gameName = nullptr;
    int32_t major = 0;
    uint32_t windowWidth = 0;          // version 8 and later
    uint32_t windowHeight = 0;
    uint32_t flags = 0;
    const char* displayName = nullptr; // version 10 and later
    uint64_t value104 = 0;             // version 11 and later
    uint64_t featureMask = ~uint64_t(0); // version 12 and later; all ones before
    uint32_t value120 = 0;             // version 13 and later
    uint32_t value124 = 0;             // version 14 and later
    uint32_t roomCount = 0;
    GameDataSpan roomOrder;            // roomCount u32 room indices
    bool hasGameSpeed = false;         // version 14 and later, layered (major 2+)
    float gameSpeed = 0.0f;

    uint32_t RoomAt(uint32_t i) const;  // room index i of the order (i < roomCount)
};

// Header flags word bits.
constexpr uint32_t GameFlag_FullScreen = 0x1;
constexpr uint32_t GameFlag_Interpolate = 0x8;
constexpr uint32_t GameFlag_NoExternalLibraries = 0x1000;
constexpr uint32_t GameFlag_Extension = 0x10000;

// The largest window side a header may ask for (0 asks for the default size).
constexpr uint32_t kGameMaxWindowSize = 16384;

// Reads a header chunk. False with `error` set when the chunk is too short for
// its version's fields, a kept text lies outside the image or the window is
// larger than kGameMaxWindowSize.
bool GameHeader_Read(const GameDataImage& image, const GameDataChunk& chunk, GameHeader* header, std::string* error);

// A texture page record of the TXTR chunk (seven u32 fields).
struct TexturePageRecord {
    uint32_t flags;       // bit 0 goes to the texture layer
    uint32_t extraCount;  // kept with the page
    uint32_t dataLength;
    uint32_t width;
    uint32_t height;
    uint32_t groupIndex;  // the page's index inside its texture group
    uint32_t dataOffset;  // 0: the page's image is not in the file
};

// The loaded game data: one set per process, written by the two passes.
// (The CODE and GLOB lists live in g_CodeData, which code entries read.)
struct LoadedGameData {
    GameDataImage image;            // string base and file end
    uint32_t stringCount = 0;       // STRG: count, then count u32 offsets of {u32 length, text}
    GameDataSpan stringOffsets;
    bool hasHeader = false;
    GameHeader header;
    std::string configName;         // copies that outlive the image's layout
    std::string gameName;
    std::string displayName;        // empty when the header gives none
    bool noExternalLibraries = false;
    bool extensionFlag = false;
    bool layeredMode = false;       // major version 2 or more
    bool newCodeFormat = false;     // header version 15 or more (as g_CodeData's)
    bool codeChunkPresent = false;  // the file has a CODE chunk (as g_CodeData's)
    uint32_t initialClientWidth = 0;  // the header's window size (version 8 and later)
    uint32_t initialClientHeight = 0;
    uint8_t settingsGameId[20] = {};  // the game id and the 16 bytes after it (the walk's copy)
    // VARI: the chunk, its size in words and the sizes read from it.
    GameDataSpan variChunk;
    uint32_t variWords = 0;
    uint32_t variNameCount = 0;
    uint32_t variInstanceNameCount = 0;
    uint32_t variFlags = 0;
    // The walk's lists: game-end code indices, feature names, texture-page
    // entries and the texture id of each page.
    uint32_t ovenCount = 0;
    GameDataSpan ovenIndices;
    std::vector<const char*> features;
    uint32_t tpagCount = 0;
    GameDataSpan tpagOffsets;
    std::vector<int32_t> textureIds;
    // The instance-variable names of the compiled game, by id - 100000.
    std::vector<const char*> instanceVariableNames;
};

extern LoadedGameData g_GameData;

// The game-speed timer: the header's game speed is its rate.
extern FrameTimer g_GameSpeedTimer;

// The first pass over the image: framing, STRG, the header (with the
// built-in functions' registration), CODE, VARI and EXTN. False, reported
// through the error reporter, for a FORM size other than the file size - 8
// and for damage to the framing, STRG, the header or CODE; an unresolvable
// variable or damage to VARI ends the process (GameData_Fatal). The image
// is patched in place and must outlive the process.
bool GameData_Prescan(uint8_t* image, uint32_t size);
// The prescan's reader of the VARI chunk: makes the variable-name tables and
// patches each variable's references to its id. False only for a chunk
// shorter than 32 bytes.
bool VARI_Load(const GameDataSpan& chunk, const GameDataImage& image);

// Writes a variable's or a function's id into each reference of its chain
// through the byte code, in the layout of the new or the old code format. A
// chain that leaves the image ends the load.
void GameData_PatchReferences(const GameDataImage& image, uint32_t offset, uint32_t count, bool variable,
                              bool newFormat, int32_t id, const char* name);

// The second pass: resets the resource tables, makes the global object, hands
// each chunk to its reader and binds the compiled game's names. False when the
// image is null or a chunk had an unknown tag.
bool Game_LoadChunks(uint8_t* image, uint32_t size);
// Whether the binding gives a script's code entry the script's id through the
// script's record (on, the default) or finds every entry by its name (off:
// tests compare the two).
void GameData_SetScriptsBoundByRecord(bool on);
// Counts the second passes of the process (1 during the first): a chunk
// reader that remembers the number it last read under can refuse a second
// chunk of its kind in one file.
uint32_t GameData_WalkNumber();
// The walk's readers of the chunks that the core reads itself.
bool Gen8_Load(const GameDataChunk& chunk);
bool FUNC_Load(const GameDataSpan& chunk, const GameDataImage& image);
bool TXTR_Load(const GameDataSpan& chunk, const GameDataImage& image);

// Entry `index` of the string table: false when the index or the entry lies
// outside the table or the image.
bool GameData_String(uint32_t index, const char** text, uint32_t* length);

// A chunk reader of a module above the core.
using ChunkReader = void (*)(const GameDataSpan& chunk, const GameDataImage& image);
// Registers the reader of a chunk that another module owns (SPRT, ROOM, ...);
// false for a tag that the walk does not hand to a module. Until its reader
// is registered, such a chunk is logged and skipped.
bool GameData_SetChunkReader(uint32_t tag, ChunkReader reader);

// What the loader and the loading sequence ask of the modules above the core
// (and of core parts still to come). Each module fills its hooks at start-up;
// a hook still missing is a step that does nothing yet.
struct GameLoadHooks {
    // The open-file dialog that asks for the game file when none is given
    // and the run has a window: the chosen path, or null when cancelled.
    const char* (*askForGameFile)();
    void (*registerBuiltins)();        // the prescan: the built-in groups (InitOVLFunctions)
    // The walk's resets before it reads, in this order (the script table
    // follows the paths; the cameras are reset in layered games only).
    void (*spritesFreeAll)();
    void (*backgroundDeleteAll)();
    void (*pathFreeAll)();
    void (*fontsInitFreeType)();
    void (*timeLineInitTable)();
    void (*objectsReset)();
    void (*roomsFreeAll)();
    void (*roomResetDefaults)();
    void (*cameraFreeAll)();
    void (*cameraCreateDefault)();
    // After the walk. The room order's check ends the load when a place
    // names no room of the file.
    void (*roomOrderCheck)();
    void (*embeddedImagesFindFallback)();
    void (*particlesBindEmbeddedShapes)(); // the particle shapes' images among the embedded ones
    void (*fontFindSDFShader)();
    // The header's values for the rooms.
    void (*roomSetLastInstanceId)(uint32_t id);
    void (*roomSetLastTileId)(uint32_t id);
    void (*roomOrderLoad)(const GameHeader& header);
    // Texture pages: a new page's texture id (data null: not in the file), its
    // record's fields, then the texture groups. Without the texture layer a
    // page's id is its index.
    int32_t (*textureAddPage)(const uint8_t* data, uint32_t length, bool flag);
    void (*textureSetPage)(int32_t id, int32_t page, const TexturePageRecord& record);
    void (*textureGroupsResolvePages)();
    void (*textureGroupsTagPages)();
    // Once the graphics device is up: the backgrounds' and the sprites' frame textures.
    void (*backgroundInitTextures)();
    void (*spriteInitTextures)();
    // PrepareGame's steps (false: the step failed) and Game_Prepare's settings.
    bool (*audioInit)();
    bool (*timeLinePrepare)();
    bool (*objectPrepare)();
    bool (*sequencesPrepare)();
    void (*audioPrepareSounds)();
    void (*pushRenderStates)();
    void (*setDrawColour)(uint32_t colour);
    void (*setCursor)(int cursor);      // 0 the default cursor, -1 none
    void (*setTextureFilterAll)(bool interpolate);
    // Runner_FreeGameData (with pathFreeAll).
    void (*timeLineFreeAll)();
};
extern GameLoadHooks g_GameLoadHooks;
