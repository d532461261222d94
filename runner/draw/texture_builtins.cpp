// The resource group's texture and texture-group rows: residency of single
// textures or whole groups on the device, loading and unloading groups from
// their files, their status, what they hold, and the load manager's mode.
#include "core/command_line.h"
#include "draw/builtin_tables.h"
#include "draw/graphics_builtins.h"
#include "draw/sprite.h"

#include "gfx/texture.h"
#include "gfx/image_codec.h"
#include "gfx/texture_group.h"
#include "value/console.h"
#include "value/error.h"
#include "value/builtin_shorthand.h"

#include <cstring>
#include <iterator>

namespace {

#define TEX_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

using builtin_shorthand::Number;

bool IsText(const RValue& value) { return RValue_Kind(&value) == KIND_STRING; }

// The group a string argument names; says so on the console when none has it.
TextureGroup* NamedGroup(const RValue* args, const char* builtin, int* index)
{
    const char* name = RValue_GetStringArg(args, 0);
    TextureGroup* g = TextureGroup_FindByName(name, index);
    if (g == nullptr)
        DebugLogConsole.Output("%s(): Texture group %s not found\n", builtin, name);
    return g;
}

void Prefetch(int32_t id)
{
    if (const TextureRecord* r = Texture_Prefetch(id))
        TextureGroup_MarkLoaded(r->group);
}

TEX_BUILTIN(F_TexturePrefetch)
{
    Number(result, -1);
    int index = -1;
    if (!IsText(args[0])) {
        Prefetch(RValue_GetInt32Arg(args, 0));
    } else if (const TextureGroup* g = NamedGroup(args, "texture_prefetch", &index)) {
        for (int32_t page : g->pages)
            Prefetch(page);
        TextureGroup_MarkLoaded(index);
    }
}

TEX_BUILTIN(F_TextureFlush)
{
    Number(result, -1);
    int index = -1;
    if (!IsText(args[0])) {
        const int32_t id = RValue_GetInt32Arg(args, 0);
        g_TextureLoadManager.FlushRequests(id, true);
        Texture_Flush(id);
    } else if (const TextureGroup* g = NamedGroup(args, "texture_flush", &index)) {
        g_TextureLoadManager.FlushTexture(index, true);
        for (int32_t page : g->pages)
            Texture_Flush(page);
    }
}

TEX_BUILTIN(F_TextureIsReady)
{
    int index = -1;
    bool ready = false;
    if (!IsText(args[0])) {
        ready = Texture_IsReady(RValue_GetInt32Arg(args, 0));
    } else if (const TextureGroup* g = NamedGroup(args, "texture_is_ready", &index)) {
        ready = true;
        for (int32_t page : g->pages)
            ready = ready && Texture_IsReady(page);
    }
    Number(result, ready ? 1 : 0);
}

TEX_BUILTIN(F_TextureDebugMessages)
{
    g_TextureDebugLevel = RValue_GetInt32Arg(args, 0);
    Number(result, -1);
}

TEX_BUILTIN(F_TextureGroupLoad)
{
    Number(result, -1);
    int index = -1;
    if (argc < 1 || !IsText(args[0]) || NamedGroup(args, "texturegroup_load", &index) == nullptr)
        return;
    const bool prefetch = argc < 2 || RValue_GetBoolArg(args, 1);
    TextureLoadManager& m = g_TextureLoadManager;
    if (m.LoadGroup(index, prefetch, m.asynchronous))
        Number(result, 0);
}

TEX_BUILTIN(F_TextureGroupUnload)
{
    Number(result, -1);
    int index = -1;
    if (IsText(args[0]) && NamedGroup(args, "texturegroup_unload", &index) != nullptr &&
        g_TextureLoadManager.UnloadGroup(index))
        Number(result, 0);
}

TEX_BUILTIN(F_TextureGroupGetStatus)
{
    Number(result, -1);
    int index = -1;
    if (!IsText(args[0]) || NamedGroup(args, "texturegroup_get_status", &index) == nullptr)
        return;
    const int status = TextureGroup_GetStatus(index);
    if (status == -1)
        DebugLogConsole.Output("texturegroup_get_status(): the status of texture group %s cannot be determined\n",
                               RValue_GetStringArg(args, 0));
    Number(result, status);
}

// The four lists of a group: its pages, then the u32 index lists of the game data.
enum GroupList { List_Textures, List_Sprites, List_Fonts, List_Tilesets };

template <GroupList kList> TEX_BUILTIN(F_TextureGroupGet)
{
    static constexpr const char* kNames[] = {"texturegroup_get_textures", "texturegroup_get_sprites",
                                             "texturegroup_get_fonts", "texturegroup_get_tilesets"};
    Number(result, -1);
    if (argc != 1) {
        Error_Report("%s() - needs the name of the texture group", kNames[kList]);
        return;
    }
    const TextureGroup* g = IsText(args[0]) ? TextureGroup_FindByName(RValue_GetStringArg(args, 0)) : nullptr;
    Array_CreateFromReals(&result, 0, nullptr);
    if (g == nullptr)
        return;
    if (kList == List_Textures) {
        for (int32_t page : g->pages) {
            RValue item;
            RValue_FromReal(&item, page);
            Array_Append(&result, &item);
        }
        return;
    }
    const uint8_t* words[] = {nullptr, g->sprites, g->fonts, g->tilesets};
    const uint32_t counts[] = {0, g->spriteCount, g->fontCount, g->tilesetCount};
    for (uint32_t i = 0; i < counts[kList] && words[kList] != nullptr; ++i) {
        uint32_t word;
        std::memcpy(&word, words[kList] + i * 4, 4);
        RValue item;
        RValue_FromReal(&item, double(word));
        Array_Append(&result, &item);
    }
}

TEX_BUILTIN(F_TextureGroupSetMode)
{
    Number(result, -1);
    TextureLoadManager& m = g_TextureLoadManager;
    if (argc > 0)
        m.implicit = !RValue_GetBoolArg(args, 0);
    if (argc > 1) {
        m.debug = RValue_GetBoolArg(args, 1);
        g_CommandLine.debugOverlay = m.debug ? 0x80u : 0u; // the overlay's texture-group panel, alone
    }
    if (argc > 2) {
        const int32_t sprite = RValue_GetInt32Arg(args, 2);
        if (!Sprite_Exists(sprite)) {
            DebugLogConsole.Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                                   sprite);
            m.defaultSprite = -1;
        } else {
            m.defaultSprite = sprite;
        }
    }
}

// --- the graphics group's texture queries ---------------------------------------------------------

// The texture id a reference names (an id, or an entry's page); -1 for none.
int32_t ReferencedTexture(const RValue* args, TexturePageEntry* entry, bool* isEntry)
{
    int32_t id = -1;
    const TextureRefKind kind = TextureRef_Resolve(RValue_GetPtrArg(args, 0), entry, &id);
    *isEntry = kind == TEXREF_ENTRY;
    return kind == TEXREF_ID || kind == TEXREF_ENTRY ? id : -1;
}

// An entry's width or height as a fraction of its page; the whole texture's
// for an id; 1 when there is none.
template <bool Height> TEX_BUILTIN(F_TextureGetExtent)
{
    TexturePageEntry e{};
    bool isEntry = false;
    const int32_t id = ReferencedTexture(args, &e, &isEntry);
    double extent = 1.0;
    if (id >= 0 && !isEntry) {
        extent = Height ? Texture_GetUVHeight(id) : Texture_GetUVWidth(id);
    } else if (isEntry) {
        if (const TextureRecord* r = Texture_Prepare(id, false, false, false, true))
            extent = Height ? double(float(e.h) * r->rcpHeight) : double(float(e.w) * r->rcpWidth);
    }
    Number(result, extent);
}

TEX_BUILTIN(F_TextureGetUVs)
{
    double uvs[8];
    TextureRef_GetUVs(RValue_GetPtrArg(args, 0), uvs);
    Array_CreateFromReals(&result, 8, uvs);
}

TEX_BUILTIN(F_TexturePreload)
{
    TexturePageEntry e{};
    bool isEntry = false;
    if (const int32_t id = ReferencedTexture(args, &e, &isEntry); id >= 0)
        Texture_Touch(id);
}

TEX_BUILTIN(F_TextureSetPriority)
{
    TexturePageEntry e{};
    bool isEntry = false;
    if (const int32_t id = ReferencedTexture(args, &e, &isEntry); id >= 0)
        Texture_SetPriority(id); // the priority itself is not kept
}

TEX_BUILTIN(F_TextureGlobalScale)
{
    const int32_t scale = RValue_GetInt32Arg(args, 0);
    if (scale <= 0 || (scale & (scale - 1)) != 0)
        return Error_Report("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    g_TextureScale = scale;
}

constexpr BuiltinFunctionDef kQueryRows[] = {
    {"texture_get_width", F_TextureGetExtent<false>, 1},
    {"texture_get_height", F_TextureGetExtent<true>, 1},
    {"texture_get_uvs", F_TextureGetUVs, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
};

constexpr BuiltinFunctionDef kTextureRows[] = {
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texturegroup_get_textures", F_TextureGroupGet<List_Textures>, 1},
    {"texturegroup_get_sprites", F_TextureGroupGet<List_Sprites>, 1},
    {"texturegroup_get_fonts", F_TextureGroupGet<List_Fonts>, 1},
    {"texturegroup_get_tilesets", F_TextureGroupGet<List_Tilesets>, 1},
    {"texturegroup_load", F_TextureGroupLoad, -1},
    {"texturegroup_unload", F_TextureGroupUnload, 1},
    {"texturegroup_get_status", F_TextureGroupGetStatus, 1},
    {"texturegroup_set_mode", F_TextureGroupSetMode, -1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
};

} // namespace

const BuiltinFunctionDef* TextureBuiltins_Table(int* count)
{
    *count = int(std::size(kTextureRows));
    return kTextureRows;
}

const BuiltinFunctionDef* TextureQueryBuiltins_Table(int* count)
{
    *count = int(std::size(kQueryRows));
    return kQueryRows;
}
