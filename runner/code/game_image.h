// The game-data file image as the loaders read it: bounds-checked spans,
// texts and lists at offsets from the start of the image, and the load's
// one fatal path. Also the part of the loaded game data that code entries
// and scripts use (the CODE and GLOB lists, the debug-information lists).
//
// The image is the loader's own writable block: the variable and function
// reference chains, the old-format code translation and the texture-page
// renumbering patch it in place.
#pragma once

#include <cstdint>
#include <cstring>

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
    // The `length` bytes at `at` as a span; false when they leave this one.
    bool Sub(uint32_t at, uint32_t length, GameDataSpan* out) const
    {
        if (!Has(at, length))
            return false;
        *out = GameDataSpan{data + at, length};
        return true;
    }
    // A list {u32 count, count u32 words} at `at`: `words` spans the words.
    // False when the count does not fit the span. Inline: the loaders read
    // thousands of lists a load.
    bool List(uint32_t at, uint32_t* count, GameDataSpan* words) const
    {
        uint32_t n = 0;
        if (!Read(at, &n) || n > (size - at - 4) / 4)
            return false;
        *count = n;
        *words = GameDataSpan{data + at + 4, 4 * n};
        return true;
    }
    // Word i of a span of u32 words (0 outside).
    uint32_t Word(uint32_t i) const
    {
        uint32_t v = 0;
        if (i < size / 4)
            std::memcpy(&v, data + 4 * size_t(i), 4);
        return v;
    }
};

// The whole file image. String offsets and list offsets count from its start.
struct GameDataImage : GameDataSpan {
    // The zero-ended text at a string offset. Offset 0 is "no text" (*text
    // becomes null). False when the offset lies outside the image or the text
    // does not end inside it.
    bool Text(uint32_t offset, const char** text) const;
    // The same with the text's length (0 for no text): the check that the
    // text ends inside the image has found its end already.
    bool Text(uint32_t offset, const char** text, size_t* length) const;
    // Writes a u32 into the image; false when it would leave it.
    bool Patch(uint32_t at, uint32_t value) const;
    bool Patch16(uint32_t at, uint16_t value) const; // a 16-bit field: the 2 bytes after it stay
};

// A text that cannot be read, for messages: "<string offset N outside the
// file>", or "<no name>" for offset 0.
struct GameDataBadText {
    char text[64];
};
GameDataBadText GameData_BadText(uint32_t offset);

// The load's refusal of a damaged file: the message through the error
// reporter's fatal path (never a script exception); answers false. The
// prescan refuses this way and its caller ends the start-up.
bool GameData_Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, then the process ends with exit code 1 (through the value
// layer's end-process hook, so that tests can observe it): the second pass
// and the readers it calls cannot go on.
[[noreturn]] void GameData_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What code entries and scripts use of the loaded game data; the loader fills it.
struct GameCodeData {
    GameDataImage image;
    bool newCodeFormat = false;    // header version 15 or more
    bool codeChunkPresent = false; // the file has a CODE chunk
    uint32_t codeCount = 0;        // the CODE list: byte-code mode only
    GameDataSpan codeOffsets;
    uint32_t globCount = 0;        // the GLOB list: code indices of the global initialisation
    GameDataSpan globIndices;
    // The debug-information file (".tbdebug"): its image and three lists.
    GameDataImage debugImage;
    uint32_t dbgiCount = 0;        // DBGI: a record number per code index
    GameDataSpan dbgiRecords;
    uint32_t dbgiOffsetCount = 0;  // then the offsets of the debug records
    GameDataSpan dbgiOffsets;
    uint32_t debugScriptCount = 0; // SCPT: per code index, where its source text's offset lies
    GameDataSpan debugScripts;
    uint32_t instCount = 0;        // INST: offsets of instance records
    GameDataSpan instOffsets;
};
extern GameCodeData g_CodeData;

// The runner runs the game's native code; byte-code mode (code entries from
// the CODE chunk) is the alternative for a game that comes without it.
extern bool g_ByteCodeMode;

// The debug record {u32 word count, then the words: a byte-code entry's line
// table} of a code index, or null without a debug file, for an index or a
// record number outside its list, a record offset of 0 or a record that does
// not lie wholly inside the debug image. Read it as bytes: it need not be aligned.
const uint8_t* Code_GetEntryData(int codeIndex);
// The source text of a code index from the debug file's SCPT list, or null.
const char* Code_GetDebugSource(int codeIndex);
