// Asset tags: free-form texts attached to assets. The tags authored with the
// game come from the TAGS chunk; the tag built-ins add, remove and query more
// at run time. Every tag text is interned in the tag table, so a tag is its
// one stored text and lists compare pointers. An asset is keyed by
// (type code << 24) | (index & 0xFFFFFF). Main thread only.
#pragma once

#include "code/game_image.h"

#include <cstdint>
#include <vector>

// An asset's tags in order of addition (a removal moves the last into the gap).
struct TagList {
    int32_t capacity = 0;
    int32_t count = 0;
    const char** items = nullptr;
};

// The TAGS chunk reader: replaces the tag table and the asset map. False,
// with "unknown TAGS_VERSION:%d expected:%d" on the debug console, for a
// version other than 1 (the maps stay empty). A count, offset or text that
// leaves the chunk or the file, or a second TAGS chunk in one file, takes the
// loader's fatal path.
bool Tags_Load(const GameDataSpan& chunk, const GameDataImage& image);

// Replaces the texts in place by their interned texts and compacts the array:
// the first n (returned) are the tags that exist, in their order. With
// `create`, a text not interned yet (and not empty) is interned as a copy.
int32_t TagManager_InternTags(const char** tags, int32_t count, bool create);
// True when at least one tag was appended.
bool TagManager_AddTags(int32_t index, int32_t type, const char** tags, int32_t count);
// True when at least one tag was removed.
bool TagManager_RemoveTags(int32_t index, int32_t type, const char** tags, int32_t count);
// With `all`, whether the asset has every tag; without, at least one.
bool TagManager_HasTags(int32_t index, int32_t type, const char** tags, int32_t count, bool all);
// True when the asset had a list (now emptied).
bool TagManager_ClearTags(int32_t index, int32_t type);
// The asset's list, or null.
const TagList* TagManager_GetTags(int32_t index, int32_t type);
// The names of the assets (one entry each) that carry any of the tags and
// still exist, in the asset map's slot order.
std::vector<const char*> TagManager_GetAssetNames(const char** tags, int32_t count);
// The indices of the assets of that type (-1: any) that carry any of the tags.
std::vector<int32_t> TagManager_GetAssetIds(const char** tags, int32_t type, int32_t count);
// Frees both maps and every run-time text (process end).
void TagManager_Free();

// Registers the TAGS reader with the chunk walk.
void AssetTags_Install();
