// The sprite table: every sprite by index with its name, and a map from
// name to index. Slots are never reused: a deleted sprite leaves an empty
// slot and the next sprite takes the index after the last.
#include "draw/sprite.h"

#include "core/game_data.h"
#include "core/instance.h"
#include "value/console.h"
#include "value/hash_map.h"
#include "value/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

struct FreeBlock {
    void operator()(char* block) const { Memory_Free(block); }
};

struct SpriteTable {
    std::vector<CSprite*> sprites;                 // null: an empty slot
    std::vector<const char*> names;               // parallel; null for an empty slot
    std::vector<std::unique_ptr<char[]>> madeNames; // parallel: a name made at run time, else null
    std::unique_ptr<char[], FreeBlock> loadedNames; // the loaded sprites' names, one block
    CHashStringMap<int32_t> byName;                // keys are the texts of `names`
    // Parallel: the record of a loaded sprite not built yet (its slot's
    // sprite null), else 0. The load checked it; its first use builds it
    // from the image it was loaded from, which the game keeps.
    std::vector<uint32_t> records;
    GameDataImage image{};
    bool layered = false;
};

// Never destroyed by a static destructor: a process ending before the
// shut-down leaves its sprites held here, not lost.
SpriteTable& Table()
{
    static auto* table = new SpriteTable;
    return *table;
}

// Every hand-out of a sprite that may be changed through it, and every
// change of the table, counts as a change of the shapes (the place tests
// keep the last shape they asked while the count stays). Whatever changes a
// sprite takes it from here first, and runs no game code before it is done.
void ShapesMayChange()
{
    ++g_QueryStateChanges;
}

// Sets the slot's name, a text the table keeps (entered in the name map when
// asked), and binds the sprite to slot and name. hash: the name's StoredHash
// in the map, or 0 to have it worked out.
void BindSlot(int32_t index, const char* name, bool mapped, uint32_t hash = 0)
{
    SpriteTable& t = Table();
    t.names[size_t(index)] = name;
    if (mapped)
        t.byName.InsertHashed(name, hash != 0 ? hash : t.byName.StoredHash(name), index);
    if (CSprite* s = t.sprites[size_t(index)]) {
        s->index = index;
        s->name = name;
    }
}

// Drops the slot's name from the map, unless the map names another slot by it.
void UnmapName(int32_t index)
{
    SpriteTable& t = Table();
    const char* name = t.names[size_t(index)];
    if (name == nullptr)
        return;
    const auto* e = t.byName.Find(name);
    if (e != nullptr && e->value == index)
        t.byName.Remove(name);
}

// A new last slot holding an empty sprite under "__newsprite<index>".
int32_t AppendNamedSlot(bool mapped = true)
{
    ShapesMayChange();
    SpriteTable& t = Table();
    const int32_t index = int32_t(t.sprites.size());
    t.sprites.push_back(new CSprite);
    t.records.push_back(0);
    t.names.emplace_back();
    constexpr size_t kNameBytes = 32;
    auto& name = t.madeNames.emplace_back(std::make_unique<char[]>(kNameBytes));
    std::snprintf(name.get(), kNameBytes, "__newsprite%d", index);
    BindSlot(index, name.get(), mapped);
    return index;
}

bool g_OnFirstUse = true;

bool InRange(int32_t index)
{
    return index >= 0 && size_t(index) < Table().sprites.size();
}

bool Waiting(int32_t index)
{
    return Table().records[size_t(index)] != 0;
}

// The slot's sprite, built from its record first when the load left it
// waiting; null for an empty slot. The load checked the record, so the
// build is refused only when its bytes changed since; that is reported and
// the slot keeps the emptied sprite.
CSprite* Built(int32_t index)
{
    SpriteTable& t = Table();
    CSprite* s = t.sprites[size_t(index)];
    if (s != nullptr || !Waiting(index))
        return s;
    uint32_t& record = t.records[size_t(index)];
    s = t.sprites[size_t(index)] = new CSprite;
    const char* error = nullptr;
    if (!s->LoadFromData(t.image, record, t.layered, &error))
        ErrorConsole.Output("Sprite %d (record at %u) cannot be built: %s\n", index, record, error);
    record = 0;
    s->index = index;
    s->name = t.names[size_t(index)];
    return s;
}

} // namespace

void Sprites_FreeAll()
{
    ShapesMayChange();
    SpriteTable& t = Table();
    for (CSprite* s : t.sprites)
        delete s;
    t.sprites.clear();
    t.records.clear();
    t.names.clear();
    t.madeNames.clear();
    t.loadedNames.reset();
    t.byName.Free(); // made again at its first insert, or sized by a load
}

bool Sprites_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    Sprites_FreeAll();
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return GameData_Refuse("Error attempting to load wad file: SPRT (%u bytes) cannot hold its list\n",
                               chunk.size);
    SpriteTable& t = Table();
    t.sprites.assign(count, nullptr);
    t.records.assign(count, 0);
    t.image = image;
    t.layered = g_GameData.layeredMode;
    t.names.assign(count, nullptr);
    t.madeNames.resize(count);
    // The records first, their names' places in the image noted; then the
    // names' texts go into one block and the map, sized once for them. The
    // block holds each name packed, or, where names share their bytes (a
    // damaged file's records may all name one long text), the span of the
    // image that holds them: never more than the file. A refusal binds the
    // sprites read before it, as reading them one by one did.
    // Each name's length and hash are taken while the record's bytes are at
    // hand: read again after every record, the names' texts were no longer
    // in the cache.
    struct FoundName {
        const char* text = nullptr; // null: no name
        uint32_t length = 0;
        uint32_t hash = 0; // the name map's StoredHash
    };
    std::vector<FoundName> found(count);
    size_t nameBytes = 0;
    const char* low = nullptr;
    const char* high = nullptr;
    uint32_t named = 0;
    const auto bind = [&](uint32_t upTo) {
        const bool packed = nameBytes <= size_t(high - low);
        // From the manager, so that its request limit holds for the block.
        const size_t bytes = packed ? nameBytes : size_t(high - low);
        t.loadedNames.reset(bytes > 0 ? static_cast<char*>(Memory_Alloc(bytes, MEM_HERE, false)) : nullptr);
        if (bytes > 0 && t.loadedNames == nullptr)
            throw std::bad_alloc(); // as a failed new did
        if (!packed)
            std::memcpy(t.loadedNames.get(), low, size_t(high - low));
        t.byName.Reserve(int32_t(std::min<uint32_t>(named, 4096)));
        char* next = t.loadedNames.get();
        for (uint32_t i = 0; i < upTo; ++i) {
            const FoundName& name = found[i];
            if (t.sprites[i] == nullptr && t.records[i] == 0)
                continue;
            if (name.text == nullptr) {
                BindSlot(int32_t(i), "", true);
            } else if (!packed) {
                BindSlot(int32_t(i), t.loadedNames.get() + (name.text - low), true, name.hash);
            } else {
                const size_t n = size_t(name.length) + 1;
                std::memcpy(next, name.text, n);
                BindSlot(int32_t(i), next, true, name.hash);
                next += n;
            }
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at == 0)
            continue;
        uint32_t nameAt = 0;
        const char* name = nullptr;
        const char* error = nullptr;
        // A bitmap sprite is only checked here and built on first use; the
        // others are built now (their payloads are checked as they are read).
        bool late = false;
        std::unique_ptr<CSprite> sprite;
        if (!image.Read(at, &nameAt) || !image.Text(nameAt, &name))
            error = "its name lies outside the file";
        else if (CSprite::CheckRecord(image, at, t.layered, &late, &error) && !(late && g_OnFirstUse))
            (sprite = std::make_unique<CSprite>())->LoadFromData(image, at, t.layered, &error);
        if (error != nullptr) {
            bind(i);
            return GameData_Refuse("Error attempting to load wad file: sprite %u (record at %u): %s\n", i, at,
                                   error);
        }
        if (sprite != nullptr)
            t.sprites[i] = sprite.release();
        else
            t.records[i] = at;
        ++named;
        if (name == nullptr)
            continue;
        const size_t length = std::strlen(name);
        found[i] = {name, uint32_t(length), t.byName.StoredHashOf(String_HashOfLength(name, length))};
        const size_t n = length + 1;
        nameBytes += n;
        low = low == nullptr || name < low ? name : low;
        high = high == nullptr || name + n > high ? name + n : high;
    }
    bind(count);
    return true;
}

void Sprite_SetBuildOnFirstUse(bool onFirstUse)
{
    g_OnFirstUse = onFirstUse;
}

void Sprite_InitTextures()
{
    StartupConsole->Output("Sprite_InitTextures()\n");
    // A sprite waiting for its first use is one of the game data's bitmap
    // sprites, whose frames draw from their pages: it has nothing to make.
    for (CSprite* s : Table().sprites)
        if (s != nullptr) {
            s->CreateTextures();
            s->FreeFrameData();
        }
}

CSprite* Sprite_Lookup(int32_t index)
{
    ShapesMayChange();
    return InRange(index) ? Built(index) : nullptr;
}

bool Sprite_Exists(int32_t index)
{
    return InRange(index) && (Table().sprites[size_t(index)] != nullptr || Waiting(index));
}

bool Sprite_MayHaveSequence(int32_t index)
{
    return InRange(index) && Table().sprites[size_t(index)] != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    if (!Sprite_Exists(index))
        return "<undefined>";
    // A sprite assigned into an emptied slot has no name.
    const char* name = Table().names[size_t(index)];
    return name != nullptr ? name : "";
}

int32_t Sprite_FindByName(const char* name)
{
    // The map compares the texts too: two names of one hash stay apart.
    const auto* e = name != nullptr ? Table().byName.Find(name) : nullptr;
    return e != nullptr ? e->value : -1;
}

int32_t Sprite_Count()
{
    return int32_t(Table().sprites.size());
}

int32_t Sprite_CountUsed()
{
    int32_t n = 0;
    for (int32_t i = 0; i < Sprite_Count(); ++i)
        n += Sprite_Exists(i);
    return n;
}

int32_t Sprite_AddSlot()
{
    return AppendNamedSlot();
}

int32_t Sprite_AppendUnmappedSlot()
{
    return AppendNamedSlot(false);
}

CSprite* Sprite_EnsureSlot(int32_t index)
{
    ShapesMayChange();
    if (!InRange(index))
        return nullptr;
    if (CSprite* s = Built(index))
        return s;
    return Table().sprites[size_t(index)] = new CSprite;
}

void Sprite_BindName(int32_t index)
{
    SpriteTable& t = Table();
    CSprite* s = Sprite_Lookup(index);
    if (s == nullptr)
        return;
    s->index = index;
    s->name = t.names[size_t(index)];
    if (s->name != nullptr)
        t.byName.Insert(s->name, index);
}

void Sprite_TakeBackLast(int32_t index)
{
    ShapesMayChange();
    SpriteTable& t = Table();
    if (index < 0 || size_t(index) + 1 != t.sprites.size())
        return;
    UnmapName(index);
    delete t.sprites.back();
    t.sprites.pop_back();
    t.records.pop_back();
    t.names.pop_back();
    t.madeNames.pop_back();
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Lookup(index);
    if (source == nullptr)
        return -1;
    const int32_t copyIndex = AppendNamedSlot();
    CSprite* copy = Table().sprites[size_t(copyIndex)];
    copy->CopyFrom(*source);
    if (copy->BitmapCount() == 0 && copy->GenerateBitmapData()) {
        // Frames read back from their pages get their own textures; a page
        // stored at a reduced scale keeps the frame's on-screen size.
        std::vector<TexturePageEntry> old;
        for (const TexturePageEntry* e : copy->frameEntries)
            old.push_back(e != nullptr ? *e : TexturePageEntry{});
        copy->frameEntries.clear();
        copy->CreateTextures();
        copy->RebuildOwnedEntries();
        copy->FreeFrameData();
        for (size_t f = 0; f < copy->frameEntries.size() && f < old.size(); ++f) {
            auto* e = const_cast<TexturePageEntry*>(copy->frameEntries[f]);
            const int ratio = old[f].w != 0 ? old[f].crop_width / old[f].w : 1;
            e->crop_width = int16_t(e->crop_width * ratio);
            e->crop_height = int16_t(e->crop_height * ratio);
            e->original_width = e->crop_width;
            e->original_height = e->crop_height;
        }
    }
    copy->index = copyIndex;
    copy->name = Table().names[size_t(copyIndex)];
    return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    const CSprite* from = Sprite_Lookup(source);
    if (from == nullptr || !InRange(destination))
        return false;
    SpriteTable& t = Table();
    // Other kinds leave the destination as it was: it is built first.
    CSprite* slot = Sprite_EnsureSlot(destination);
    slot->CopyFrom(*from);
    slot->index = destination;
    slot->name = t.names[size_t(destination)];
    return true;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index))
        return false;
    Sprite_CancelLoads(index);
    ShapesMayChange();
    SpriteTable& t = Table();
    delete t.sprites[size_t(index)]; // one waiting for its first use is never built
    t.sprites[size_t(index)] = nullptr;
    t.records[size_t(index)] = 0;
    UnmapName(index);
    t.names[size_t(index)] = nullptr;
    t.madeNames[size_t(index)].reset();
    return true;
}

void Sprites_Shutdown()
{
    ShapesMayChange();
    Skeleton_ClearLoadErrors();
    SpriteTable& t = Table();
    t.names.clear();
    t.madeNames.clear();
    t.loadedNames.reset();
    for (CSprite* s : t.sprites)
        if (s != nullptr) {
            s->name = nullptr;
            s->FreeTextures();
        }
    for (CSprite* s : t.sprites)
        delete s;
    t.sprites.clear();
    t.records.clear();
    t.byName.Free();
}
