#include "builtins/asset_registry.h"

#include "code/script_table.h"
#include "core/game_data.h"
#include "core/objects.h"
#include "value/console.h"

namespace {

const char* ObjectNameAt(int32_t index)
{
    return Object_Exists(index) ? Object_GetName(index) : nullptr;
}

// A script by id or by bare index; its name as scripts see it (no "ovl_Script_").
const char* ScriptNameAt(int32_t index)
{
    return Script_IsValid(index) ? Script_GetDisplayName(index) : nullptr;
}

// The search order of a look-up by name.
constexpr AssetType kSearchOrder[] = {
    AssetType_Object, AssetType_Sprite,   AssetType_Sound,    AssetType_Background, AssetType_Path,
    AssetType_Font,   AssetType_Timeline, AssetType_Script,   AssetType_Room,       AssetType_Shader,
    AssetType_Sequence, AssetType_AnimCurve, AssetType_ParticleSystem,
};

// Kinds by type code, as the error console names them.
constexpr const char* kKindNames[AssetType_Count] = {
    "objects", "sprites", "sounds",  "rooms",  "backgrounds", "paths",     "scripts",
    "fonts",   "timelines", "tilesets", "shaders", "sequences", "animation curves", "particle systems",
};

// A kind whose table is not built answers "none", and says so once on the
// error console so that a miss is never taken for a real answer.
void TellKindMissing(int32_t kind)
{
    static bool told[AssetType_Count] = {};
    if (!told[kind]) {
        told[kind] = true;
        ErrorConsole.Output("asset look-up: %s are not available yet\n", kKindNames[kind]);
    }
}

} // namespace

AssetKind g_AssetKinds[AssetType_Count] = {
    {Object_FindByName, ObjectNameAt}, {}, {}, {}, {}, {}, {Script_FindIndex, ScriptNameAt},
};

int32_t Asset_BackgroundType()
{
    return g_GameData.layeredMode ? AssetType_Tileset : AssetType_Background;
}

int32_t Asset_FindByName(const char* name, int32_t* type)
{
    if (name == nullptr)
        return -1;
    for (AssetType kind : kSearchOrder) {
        const AssetKind& k = g_AssetKinds[kind];
        if (k.findByName == nullptr) {
            TellKindMissing(kind);
            continue;
        }
        const int32_t index = k.findByName(name);
        if (index >= 0) {
            *type = kind == AssetType_Background ? Asset_BackgroundType() : kind;
            return index;
        }
    }
    return -1;
}

const char* Asset_GetNameByType(int32_t index, int32_t type)
{
    if (type == AssetType_Tileset)
        type = AssetType_Background;
    if (type < 0 || type > AssetType_AnimCurve)
        return nullptr;
    const AssetKind& k = g_AssetKinds[type];
    if (k.nameAt == nullptr)
        TellKindMissing(type);
    return k.nameAt != nullptr ? k.nameAt(index) : nullptr;
}
