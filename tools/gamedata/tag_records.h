// Records of the TAGS chunk (asset tags) and of the LANG chunk (the
// language table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

// One tagged asset: its key, (type code << 24) | index, and its tags.
struct AssetTagsRecord {
    uint32_t key = 0;
    std::vector<std::string> tags;
};
inline uint32_t AssetKey(int32_t type, int32_t index)
{
    return uint32_t(type) << 24 | (uint32_t(index) & 0xFFFFFF);
}

// TAGS: {version, the tag texts, the tagged assets' record offsets}. Each
// distinct text is stored once, so equal tags share one string offset.
struct TagsRecord {
    int32_t version = 1;
    std::vector<std::string> tags;
    std::vector<AssetTagsRecord> assets;
};

// LANG: {a word not read, L, E, E keys, L records {name, region, E texts}}.
// A language's texts are written as given (missing ones as offset 0).
struct LanguageRecord {
    std::string name;
    std::string region;
    std::vector<std::string> texts;
};
struct LanguagesRecord {
    uint32_t first = 1;
    std::vector<std::string> keys;
    std::vector<LanguageRecord> languages;
};

// The emitters; no chunk without a record.
void Tags_Write(CGameDataWriter& writer, const GameProject& project);
void Lang_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
