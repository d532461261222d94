// The language table of the game data (the LANG chunk): text entries by
// key, each translated into several languages with a name and a region. No
// built-in reads it yet; it is kept, with a current language, for the life
// of the process. Every text points into the loaded game data (null: none).
#pragma once

#include "code/game_image.h"

#include <cstdint>
#include <vector>

struct LanguageRecord {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts; // entry i translates key i
};

struct LanguageTable {
    std::vector<const char*> keys;
    std::vector<LanguageRecord> languages;
    int32_t current = -1; // 0 once a table is loaded
};
extern LanguageTable g_Languages;

// The LANG chunk reader. A chunk with no languages or no entries leaves no
// table (current language -1). A table that does not fit the chunk, a text
// outside the file, or a second LANG chunk in one file takes the loader's
// fatal path.
void Language_Load(const GameDataSpan& chunk, const GameDataImage& image);

// Registers the LANG reader with the chunk walk.
void Language_Install();
