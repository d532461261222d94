// The game-data file: framing, chunk walk, header and string table.
//
// The file is read whole into one block that lives until the process ends;
// readers keep pointers into it. Every read of the image goes through a
// bounds-checked span, so a damaged file is refused, never read past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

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

// Bytes of the image with reads that fail instead of leaving the span.
struct GameDataSpan {
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    bool Has(uint32_t at, uint32_t length) const { return at <= size && length <= size - at; }

    // Little-endian scalar at `at`; false when it does not lie wholly inside.
    template <class T>
    bool Read(uint32_t at, T* out) const
    {
        if (!Has(at, sizeof(T)))
            return false;
        std::memcpy(out, data + at, sizeof(T));
        return true;
    }
};

// The whole file image. String offsets and list offsets count from its start.
struct GameDataImage : GameDataSpan {
    // The zero-ended text at a string offset. Offset 0 is "no text" (*text
    // becomes null). False when the offset lies outside the image or the text
    // does not end inside it.
    bool Text(uint32_t offset, const char** text) const;
};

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
// end of the image stops the walk with an error.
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
constexpr uint32_t GameFlag_NoExternalLibraries = 0x1000;
constexpr uint32_t GameFlag_Extension = 0x10000;

// Reads a header chunk. False with `error` set when the chunk is too short for
// its version's fields or a kept text lies outside the image.
bool GameHeader_Read(const GameDataImage& image, const GameDataChunk& chunk, GameHeader* header, std::string* error);

// The loaded game data: one set per process, written by the prescan.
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
    bool newCodeFormat = false;     // header version 15 or more
    bool layeredMode = false;       // major version 2 or more
    bool codeChunkPresent = false;
};

extern LoadedGameData g_GameData;

// The first pass over the image: framing, STRG, the header, and the flags of
// the chunks read before the window exists. Reports a bad file through the
// error reporter and returns false; the image must outlive the process.
bool GameData_Prescan(const uint8_t* image, uint32_t size);

// Entry `index` of the string table: false when the index or the entry lies
// outside the table or the image.
bool GameData_String(uint32_t index, const char** text, uint32_t* length);
