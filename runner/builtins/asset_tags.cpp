#include "builtins/asset_tags.h"

#include "builtins/asset_registry.h"
#include "core/game_data.h"
#include "value/console.h"
#include "value/hash_map.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

namespace {

constexpr int32_t kTagsVersion = 1;
constexpr int32_t kMapSlots = 128;

using TagTable = CHashStringMap<const char*>;
using AssetTagMap = CHashIntMap<TagList*>;

// The two maps; made by the TAGS reader, or empty on first use without one.
struct TagMaps {
    TagTable tags;
    AssetTagMap assets;
    bool made = false;

    ~TagMaps() { Free(); }
    void Free()
    {
        if (!made)
            return;
        assets.ForEach([](const AssetTagMap::Entry& e) {
            delete[] e.value->items;
            delete e.value;
        });
        assets.Free();
        tags.Free();
        made = false;
    }
    void MakeEmpty()
    {
        Free();
        tags.Init(kMapSlots);
        assets.Init(kMapSlots);
        made = true;
    }
};
TagMaps g_Maps;

// Texts interned at run time: copied once, never freed while the process runs.
std::deque<std::unique_ptr<char[]>> g_RunTimeTexts;
uint32_t g_LoadedInWalk = 0;

TagMaps& Maps()
{
    if (!g_Maps.made)
        g_Maps.MakeEmpty();
    return g_Maps;
}

int32_t AssetKey(int32_t index, int32_t type)
{
    return int32_t(uint32_t(type) << 24 | (uint32_t(index) & 0xFFFFFF));
}

TagList* FindList(int32_t index, int32_t type)
{
    AssetTagMap::Entry* e = Maps().assets.Find(AssetKey(index, type));
    return e != nullptr ? e->value : nullptr;
}

int32_t Position(const TagList& list, const char* tag)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] == tag)
            return i;
    return -1;
}

// The interned text equal to `text`, entering it when absent.
const char* Intern(const char* text)
{
    TagTable& table = Maps().tags;
    if (TagTable::Entry* e = table.Find(text))
        return e->value;
    table.Insert(text, text);
    return text;
}

// The visit behind both asset searches: each asset (of the type, unless -1)
// carrying any of the interned tags, once.
template <class F>
void ForEachTaggedAsset(const char** tags, int32_t count, int32_t type, F&& visit)
{
    const int32_t n = TagManager_InternTags(tags, count, false);
    if (n == 0)
        return;
    Maps().assets.ForEach([&](const AssetTagMap::Entry& e) {
        const int32_t assetType = int32_t(uint32_t(e.key) >> 24);
        if (type != -1 && assetType != type)
            return;
        for (int32_t i = 0; i < n; ++i)
            if (Position(*e.value, tags[i]) >= 0) {
                visit(int32_t(uint32_t(e.key) & 0xFFFFFF), assetType);
                return;
            }
    });
}

[[noreturn]] void Damaged(const char* what, uint32_t at)
{
    GameData_Fatal("Error attempting to load wad file: %s of TAGS (at %u) lies outside the file\n", what, at);
}

// The text of a string reference; a reference that names no text is damage.
const char* TextAt(const GameDataImage& image, uint32_t reference, const char* what)
{
    const char* text = nullptr;
    if (!image.Text(reference, &text) || text == nullptr)
        Damaged(what, reference);
    return text;
}

} // namespace

bool Tags_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    if (g_LoadedInWalk != 0 && g_LoadedInWalk == GameData_WalkNumber())
        GameData_Fatal("Error attempting to load wad file: a second TAGS chunk\n");
    g_LoadedInWalk = GameData_WalkNumber();
    g_Maps.MakeEmpty();
    int32_t version = 0;
    if (!chunk.Read(0, &version))
        Damaged("the version", 0);
    if (version != kTagsVersion) {
        DebugLogConsole.Output("unknown TAGS_VERSION:%d expected:%d\n", version, kTagsVersion);
        return false;
    }
    uint32_t tagCount;
    GameDataSpan tagRefs;
    if (!chunk.List(4, &tagCount, &tagRefs))
        Damaged("the tag list", 4);
    for (uint32_t i = 0; i < tagCount; ++i)
        Intern(TextAt(image, tagRefs.Word(i), "a tag text"));
    const uint32_t assetsAt = 8 + 4 * tagCount;
    uint32_t assetCount;
    GameDataSpan records;
    if (!chunk.List(assetsAt, &assetCount, &records))
        Damaged("the asset list", assetsAt);
    for (uint32_t i = 0; i < assetCount; ++i) {
        const uint32_t at = records.Word(i);
        uint32_t key = 0, count = 0;
        GameDataSpan refs;
        if (!image.Read(at, &key) || at > UINT32_MAX - 4 || !image.List(at + 4, &count, &refs))
            Damaged("an asset record", at);
        // Every text is checked before the list is made: a refusal leaves nothing half-built.
        std::vector<const char*> texts(count);
        for (uint32_t k = 0; k < count; ++k)
            texts[k] = Intern(TextAt(image, refs.Word(k), "an asset's tag text"));
        auto* list = new TagList{int32_t(count), int32_t(count), count > 0 ? new const char*[count] : nullptr};
        std::copy(texts.begin(), texts.end(), list->items);
        // A key met twice keeps the later list.
        if (AssetTagMap::Entry* old = g_Maps.assets.Find(int32_t(key))) {
            delete[] old->value->items;
            delete old->value;
            old->value = list;
        } else {
            g_Maps.assets.Insert(int32_t(key), list);
        }
    }
    return true;
}

int32_t TagManager_InternTags(const char** tags, int32_t count, bool create)
{
    TagTable& table = Maps().tags;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* text = tags[i];
        if (text == nullptr)
            continue;
        if (TagTable::Entry* e = table.Find(text)) {
            tags[n++] = e->value;
        } else if (create && text[0] != '\0') {
            const size_t length = std::strlen(text);
            g_RunTimeTexts.emplace_back(new char[length + 1]);
            char* copy = g_RunTimeTexts.back().get();
            std::memcpy(copy, text, length + 1);
            table.Insert(copy, copy);
            tags[n++] = copy;
        }
    }
    return n;
}

bool TagManager_AddTags(int32_t index, int32_t type, const char** tags, int32_t count)
{
    if (index < 0)
        return false;
    TagList* list = FindList(index, type);
    if (list == nullptr) {
        list = new TagList{};
        Maps().assets.Insert(AssetKey(index, type), list);
    }
    const int32_t n = TagManager_InternTags(tags, count, true);
    if (list->count + n > list->capacity) {
        const int32_t capacity = list->count + n;
        auto* items = new const char*[size_t(capacity)];
        if (list->count > 0)
            std::memcpy(items, list->items, sizeof(const char*) * size_t(list->count));
        delete[] list->items;
        list->items = items;
        list->capacity = capacity;
    }
    const int32_t before = list->count;
    for (int32_t i = 0; i < n; ++i)
        if (Position(*list, tags[i]) < 0)
            list->items[list->count++] = tags[i];
    return list->count > before;
}

bool TagManager_RemoveTags(int32_t index, int32_t type, const char** tags, int32_t count)
{
    TagList* list = index >= 0 ? FindList(index, type) : nullptr;
    if (list == nullptr)
        return false;
    const int32_t n = TagManager_InternTags(tags, count, false);
    bool removed = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = Position(*list, tags[i]);
        if (at < 0)
            continue;
        list->items[at] = list->items[--list->count];
        removed = true;
    }
    return removed;
}

bool TagManager_HasTags(int32_t index, int32_t type, const char** tags, int32_t count, bool all)
{
    const TagList* list = FindList(index, type);
    if (list == nullptr)
        return false;
    const int32_t n = TagManager_InternTags(tags, count, false);
    if (all && n < count)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const bool present = Position(*list, tags[i]) >= 0;
        if (all && !present)
            return false;
        if (!all && present)
            return true;
    }
    return all;
}

bool TagManager_ClearTags(int32_t index, int32_t type)
{
    TagList* list = index >= 0 ? FindList(index, type) : nullptr;
    if (list == nullptr)
        return false;
    list->count = 0;
    return true;
}

const TagList* TagManager_GetTags(int32_t index, int32_t type)
{
    return FindList(index, type);
}

std::vector<const char*> TagManager_GetAssetNames(const char** tags, int32_t count)
{
    std::vector<const char*> names;
    ForEachTaggedAsset(tags, count, -1, [&](int32_t index, int32_t type) {
        if (const char* name = Asset_GetNameByType(index, type))
            names.push_back(name);
    });
    return names;
}

std::vector<int32_t> TagManager_GetAssetIds(const char** tags, int32_t type, int32_t count)
{
    std::vector<int32_t> ids;
    ForEachTaggedAsset(tags, count, type, [&](int32_t index, int32_t) { ids.push_back(index); });
    return ids;
}

void TagManager_Free()
{
    g_Maps.Free();
    g_RunTimeTexts.clear();
}

void AssetTags_Install()
{
    GameData_SetChunkReader(GameData_Tag("TAGS"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        Tags_Load(chunk, image);
    });
}
