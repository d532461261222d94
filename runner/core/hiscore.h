// The high-score table: ten names and values, best first, kept in
// "hiscore.dat" in the save area.
//
// File (little-endian): "HISC", the file's total length (u32), then ten
// entries {u32 name length, the name's bytes, 0xF0 padding to a multiple of
// 4, i32 value}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kHighScoreCount = 10;

struct HighScoreEntry {
    std::string name;
    int32_t value = 0;
    bool operator==(const HighScoreEntry&) const = default;
};

// Every entry becomes "<nobody>" with 0; the changed flag is not touched.
void HighScore_Clear();
// Inserts below the entries whose value is at least `value`; the tenth
// entry falls off. Nothing when no entry is lower. Null names count as empty.
void HighScore_Add(const char* name, int32_t value);
// Positions 1 to 10; outside them an empty name and 0.
const char* HighScore_GetName(int position);
int32_t HighScore_GetValue(int position);
// The position of the most recent insertion (1 to 10), 0 before any.
int HighScore_LastPosition();
bool HighScore_Changed();

// Reads "hiscore.dat" from the save area. A missing file leaves the table
// alone; a damaged one is ignored whole, with a message. Clears the changed
// flag either way.
void HighScore_Load();
// Writes "hiscore.dat" into the save area when the table changed (through a
// temporary file, so a failed write never leaves half a table); clears the
// changed flag either way.
void HighScore_Save();

// The same on a given path; Load answers whether the table was replaced.
bool HighScore_LoadFrom(const std::string& path);
bool HighScore_SaveTo(const std::string& path);

// The file's bytes for the table, and the table of a file's bytes (false,
// with the reason, for a damaged file).
std::vector<uint8_t> HighScore_Encode();
bool HighScore_Decode(const std::vector<uint8_t>& bytes, HighScoreEntry (&table)[kHighScoreCount],
                      std::string* reason);
