// Assets of every kind by name and by (index, type): the look-up behind
// asset_get_index and asset_get_type, and the names the tag manager hands
// out. Each kind's table lives in its own module; the start-up fills the
// kinds' entries here (objects and scripts, which lie below, come filled).
// A kind whose module is not built yet has no entry and no assets.
#pragma once

#include <cstdint>

// The asset type codes that asset_get_type returns and the tag built-ins take.
enum AssetType : int32_t {
    AssetType_None = -1,
    AssetType_Object = 0,
    AssetType_Sprite = 1,
    AssetType_Sound = 2,
    AssetType_Room = 3,
    AssetType_Background = 4, // game data of major version 1
    AssetType_Path = 5,
    AssetType_Script = 6,
    AssetType_Font = 7,
    AssetType_Timeline = 8,
    AssetType_Tileset = 9,    // the background table in game data of major version 2 or later
    AssetType_Shader = 10,
    AssetType_Sequence = 11,
    AssetType_AnimCurve = 12,
    AssetType_ParticleSystem = 13,
    AssetType_Count = 14,
};

// One kind's table: the index of an asset with exactly that name (-1 when
// none), and the name of the asset at an index (null when no asset is there).
struct AssetKind {
    int32_t (*findByName)(const char* name) = nullptr;
    const char* (*nameAt)(int32_t index) = nullptr;
};
// By type code; backgrounds and tilesets share the entry of AssetType_Background.
extern AssetKind g_AssetKinds[AssetType_Count];

// Tries the kinds in their fixed order (objects, sprites, sounds, backgrounds,
// paths, fonts, timelines, scripts, rooms, shaders, sequences, curves,
// particle systems) and stops at the first with an asset of exactly that
// name: its index (a script's id: index + 100000) and its type code in *type.
// -1 with *type untouched when no kind has it.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The name of the asset of that kind at that index (a script's index may
// carry the 100000 offset), or null.
const char* Asset_GetNameByType(int32_t index, int32_t type);
// The code the background table answers to: 9 in game data of major
// version 2 or later, else 4.
int32_t Asset_BackgroundType();
