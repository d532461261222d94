// The second pass over the game data: the resets, the global object, the
// chunk dispatch, the chunks that the core reads itself (GEN8, FUNC, CODE,
// TXTR, TPAG, GLOB, OVEN, FEAT) and the binding of the compiled game.
#include "core/game_data.h"

#include "code/builtin_fixed.h"
#include "code/builtin_functions.h"
#include "code/hashed_name.h"
#include "code/calls.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/code_bind_guard.h"
#include "core/command_line.h"
#include "core/instance.h"
#include "core/objects.h"
#include "core/options.h"
#include "value/console.h"
#include "value/gc.h"
#include "value/gc_thread.h"
#include "value/object.h"
#include "value/uncleared.h"
#include "value/variables.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

constexpr uint32_t kHeaderTag = GameData_Tag("GEN8");

uint32_t g_WalkNumber = 0;
bool g_ScriptsBoundByRecord = true; // GameData_SetScriptsBoundByRecord
// This walk's CODE list once its names were found to be the linked table's
// (empty before, and when the program has no table of its own).
GameDataSpan g_CheckedCode;

void CallHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// A list {u32 count, count u32 words} at the chunk's start; damage ends the load.
void ReadList(const GameDataChunk& chunk, uint32_t* count, GameDataSpan* words)
{
    if (!chunk.body.List(0, count, words))
        GameData_Fatal("Error attempting to load wad file: the list of chunk %s (%u bytes) does not fit it\n",
                       GameData_TagText(chunk.tag).text, chunk.body.size);
}

// --- the core's own chunks ------------------------------------------------------------------

void Walk_Header(const GameDataChunk& chunk)
{
    Gen8_Load(chunk);
}

void Walk_Functions(const GameDataChunk& chunk)
{
    FUNC_Load(chunk.body, g_GameData.image);
}

void Walk_Textures(const GameDataChunk& chunk)
{
    TXTR_Load(chunk.body, g_GameData.image);
}

void Walk_Scripts(const GameDataChunk& chunk)
{
    Scripts_Load(chunk.body, g_GameData.image);
}

void Walk_Objects(const GameDataChunk& chunk)
{
    Objects_Load(chunk.body.data, chunk.body.size, g_GameData.image);
}

void Walk_Options(const GameDataChunk& chunk)
{
    Options_Load(chunk.body);
}

void Walk_GlobalInit(const GameDataChunk& chunk)
{
    ReadList(chunk, &g_CodeData.globCount, &g_CodeData.globIndices);
}

void Walk_GameEnd(const GameDataChunk& chunk)
{
    ReadList(chunk, &g_GameData.ovenCount, &g_GameData.ovenIndices);
}

void Walk_TexturePageEntries(const GameDataChunk& chunk)
{
    ReadList(chunk, &g_GameData.tpagCount, &g_GameData.tpagOffsets);
}

void Walk_Features(const GameDataChunk& chunk)
{
    uint32_t count;
    GameDataSpan offsets;
    ReadList(chunk, &count, &offsets);
    std::vector<const char*>& features = g_GameData.features;
    features.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
        if (!g_GameData.image.Text(offsets.Word(i), &features[i]))
            GameData_Fatal("Error attempting to load wad file: feature %u of FEAT (string offset %u) lies outside "
                           "the file\n", i, offsets.Word(i));
}

// Old-format byte code gets the current opcode numbering; the new format is
// used as it stands.
void Walk_Code(const GameDataChunk& chunk)
{
    CodeBind_Check(chunk.body, g_GameData.image);
    uint32_t entries = 0;
    if (CodeBind_ProgramHasTable())
        chunk.body.List(0, &entries, &g_CheckedCode); // the check read it whole
    if (g_CodeData.newCodeFormat)
        return;
    uint32_t count;
    GameDataSpan offsets;
    ReadList(chunk, &count, &offsets);
    const GameDataImage& image = g_GameData.image;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        uint32_t length = 0;
        GameDataSpan code;
        if (at > UINT32_MAX - 8 || !image.Read(at + 4, &length) || !image.Sub(at + 8, length, &code))
            GameData_Fatal("Error attempting to load wad file: code entry %u of CODE (offset %u) lies outside the "
                           "file\n", i, at);
        for (uint32_t pc = 0; pc + 4 <= code.size;) {
            uint32_t word;
            code.Read(pc, &word);
            const uint32_t top = word >> 24;
            const uint32_t op = top & 0x1F;
            const uint32_t renumbered = op == 0 || op == 31 ? op : op <= 16 ? op + 4 : op <= 22 ? 21 : op - 1;
            uint32_t rewritten = (word & ~(0x1Fu << 24)) | (renumbered << 24);
            if (renumbered == 21) // compare: the comparison kind from the old opcode
                rewritten = (rewritten & ~0xFF00u) | (((top - 16) & 0xFF) << 8);
            image.Patch(uint32_t(code.data - image.data) + pc, rewritten);
            pc += 4 + ((top & 0x40) != 0 ? VM_ValueTypeSize((word >> 16) & 0xFF) : 0);
        }
    }
}

void Walk_NineSlice(const GameDataChunk&)
{
    DebugLogConsole.Output("Nine-slice resource type not handled yet\n");
}

void Walk_Skip(const GameDataChunk&) {}

// --- dispatch ---------------------------------------------------------------------------------

struct ChunkEntry {
    uint32_t tag;
    void (*read)(const GameDataChunk&); // the core's reader, or null: a module's
    ChunkReader module = nullptr;       // registered by the owning module
};

// Every chunk the walk knows. Module chunks are read once their module has
// registered its reader; AGRP also needs the options to enable audio groups.
ChunkEntry g_Chunks[] = {
    {GameData_Tag("ACRV"), nullptr}, {GameData_Tag("AGRP"), nullptr}, {GameData_Tag("AUDO"), nullptr},
    {GameData_Tag("BGND"), nullptr}, {GameData_Tag("CODE"), Walk_Code}, {GameData_Tag("DAFL"), Walk_Skip},
    {GameData_Tag("EMBI"), nullptr}, {GameData_Tag("EXTN"), Walk_Skip}, {GameData_Tag("FEAT"), Walk_Features},
    {GameData_Tag("FEDS"), nullptr}, {GameData_Tag("FONT"), nullptr}, {GameData_Tag("FUNC"), Walk_Functions},
    {kHeaderTag, Walk_Header},         {GameData_Tag("GLOB"), Walk_GlobalInit}, {GameData_Tag("OVEN"), Walk_GameEnd},
    {GameData_Tag("HELP"), Walk_Skip}, {GameData_Tag("LANG"), nullptr}, {GameData_Tag("NINE"), Walk_NineSlice},
    {GameData_Tag("OBJT"), Walk_Objects}, {GameData_Tag("OPTN"), Walk_Options}, {GameData_Tag("PATH"), nullptr},
    {GameData_Tag("PSEM"), nullptr}, {GameData_Tag("PSPS"), Walk_Skip}, {GameData_Tag("PSYS"), nullptr},
    {GameData_Tag("RASP"), Walk_Skip}, {GameData_Tag("ROOM"), nullptr}, {GameData_Tag("SCPT"), Walk_Scripts},
    {GameData_Tag("SEQN"), nullptr}, {GameData_Tag("SHDR"), nullptr}, {GameData_Tag("SOND"), nullptr},
    {GameData_Tag("SPRT"), nullptr}, {GameData_Tag("STAT"), Walk_Skip}, {GameData_Tag("STRG"), Walk_Skip},
    {GameData_Tag("TAGS"), nullptr}, {GameData_Tag("TGIN"), nullptr}, {GameData_Tag("TMLN"), nullptr},
    {GameData_Tag("TPAG"), Walk_TexturePageEntries}, {GameData_Tag("TXTR"), Walk_Textures},
    {GameData_Tag("VARI"), Walk_Skip},
};

ChunkEntry* FindChunk(uint32_t tag)
{
    for (ChunkEntry& e : g_Chunks)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

// False for an unknown tag.
bool Dispatch(const GameDataChunk& chunk)
{
    const ChunkEntry* e = FindChunk(chunk.tag);
    if (e == nullptr) {
        DebugLogConsole.Output("unknown Chunk %s:%d\n", GameData_TagText(chunk.tag).text, int32_t(chunk.tag));
        return false;
    }
    if (e->read != nullptr) {
        e->read(chunk);
    } else if (chunk.tag == GameData_Tag("AGRP") && !g_Options.Has(OptionBit_NewAudio)) {
        // Audio groups come from the game data only when the options say so.
    } else if (e->module != nullptr) {
        e->module(chunk.body, g_GameData.image);
    } else {
        DebugLogConsole.Output("Chunk %s is not read yet: skipped\n", GameData_TagText(chunk.tag).text);
    }
    return true;
}

// --- the compiled game --------------------------------------------------------------------------

// The first name-count names of the compiled game take fixed slots.
void EnterCompiledNames(const CompiledGameInfo& game, int32_t* names, int32_t* instanceNames)
{
    if (g_pGlobalObject == nullptr) {
        if (game.nameCount >= 1)
            *names = game.nameCount;
        if (game.instanceNameCount >= 1)
            *instanceNames = game.instanceNameCount;
    }
    Variable_InitNameTables(*names, *instanceNames, 0);
    for (int32_t i = 0; i < *names && game.variables[i] != nullptr; ++i) {
        CompiledName* record = game.variables[i];
        record->id = Variable_FindSlot(record->name, 1);
        Variable_AddGlobalName(record->name);
    }
}

void BindCompiledGame(const CompiledGameInfo& game, int32_t instanceNames)
{
    std::vector<const char*>& byId = g_GameData.instanceVariableNames;
    byId.assign(size_t(std::max(instanceNames, 0)), nullptr);
    // The member list is made as large as its highest index at once: grown
    // entry by entry it was copied a handful of times at every load. Growth
    // would end at this size anyway, so no more is reserved than it would take.
    int variables = 0;
    int32_t memberNames = 0;
    for (CompiledName* const* v = game.variables; *v != nullptr; ++v) {
        // The names lie in the program's read-only data, cold at a process's
        // first load, and the pass below hashes and enters each: each is
        // asked for here (a prefetch, which never faults), with its record
        // in hand, so that their reads overlap.
        __builtin_prefetch((*v)->name);
        ++variables;
        if ((*v)->id >= kVariableIdBase)
            memberNames = std::max(memberNames, (*v)->id - kVariableIdBase + 1);
    }
    Variable_ReserveNames(variables, memberNames);
    // The names' hashes are kept from the last load by each name's pointer:
    // a linked name's text is fixed for the process (the name map keeps the
    // pointer itself), and reading thousands of texts again was most of the entry.
    struct HashMemo {
        const char* name = nullptr;
        uint32_t hash = 0;
    };
    static UnclearedVector<HashMemo>& hashes = *new UnclearedVector<HashMemo>;
    if (hashes.size() < size_t(variables))
        hashes.resize(size_t(variables));
    size_t h = 0;
    for (CompiledName* const* v = game.variables; *v != nullptr; ++v, ++h) {
        CompiledName* record = *v;
        HashMemo& memo = hashes[h];
        if (memo.name != record->name || memo.hash == 0)
            memo = {record->name, Variable_NameHash(record->name)};
        if (record->id < kVariableIdBase) {
            // A name past the fixed slots takes its id from the one name table,
            // so the name built-ins (variable_struct_get, variable_global_get,
            // the member lists) reach the same variable. Linked: kept, not copied.
            record->id = Variable_SlotForLinkedName(record->name, memo.hash);
            continue;
        }
        const int32_t index = record->id - kVariableIdBase;
        if (size_t(index) < byId.size())
            byId[size_t(index)] = record->name;
        // The linked game's names outlive the tables: kept, not copied.
        Variable_AddLinkedMemberName(record->id, record->name, memo.hash);
    }
    // The built-ins' answers for the game's names are kept from the last load:
    // each run registers the same built-ins, and the search was most of the
    // binding. So are the names' hashes, by each name's pointer, as for the
    // variables above: a built-in's name is then not read at all.
    struct FunctionMemo {
        const char* name = nullptr;
        std::optional<HashedName> hashed;
        BuiltinNameMemo builtin;
    };
    static UnclearedVector<FunctionMemo>& memos = *new UnclearedVector<FunctionMemo>;
    // Made at its full size at once: grown name by name, the first load
    // allocated and copied it a dozen times.
    size_t asked = size_t(std::max(game.scriptCount, 0));
    for (CompiledName* const* f = game.functions; *f != nullptr; ++f)
        ++asked;
    memos.reserve(asked);
    size_t m = 0;
    const auto find = [&](const char* name, int* id) {
        if (m == memos.size())
            memos.emplace_back();
        FunctionMemo& f = memos[m++];
        if (name == nullptr)
            return FunctionId_FindByName(name, id, &f.builtin);
        if (f.name != name || !f.hashed) {
            f.name = name;
            f.hashed.emplace(std::string_view(name));
        }
        return FunctionId_FindHashed(*f.hashed, id, &f.builtin);
    };
    for (CompiledName* const* f = game.functions; *f != nullptr; ++f) {
        int id;
        find((*f)->name, &id);
        (*f)->id = id;
    }
    // A script's record names the code entry of its body. Where that entry's
    // name is the record's own name (the same text of the file, at the same
    // offset) and no two scripts share a name, the search by the entry's
    // name would find this script: the entry's slot takes its id at once.
    // The code's names were found to be this program's at the CODE chunk.
    // Every other entry is found by its name.
    std::vector<uint8_t> bound; // by code entry: 1 once its slot has its script's id
    if (g_ScriptsBoundByRecord && g_CheckedCode.size != 0 && !Script_NamesRepeat()) {
        bound.assign(size_t(std::max(game.scriptCount, 0)), 0);
        const GameDataImage& image = g_GameData.image;
        for (int32_t j = 0; j < Script_Count(); ++j) {
            const CScript* s = Script_Get(j);
            if (s == nullptr || s->nameAt == 0)
                continue;
            const uint32_t entry = uint32_t(s->codeIndex) & 0x7FFFFFFFu; // without the constructor bit
            uint32_t nameAt = 0;
            if (entry < bound.size() && game.scripts[entry].slot != nullptr &&
                image.Read(g_CheckedCode.Word(entry), &nameAt) && nameAt == s->nameAt) {
                game.scripts[entry].slot->id = kScriptIdBase + j;
                bound[entry] = 1;
            }
        }
    }
    for (int32_t i = 0; i < game.scriptCount; ++i) {
        const CompiledScriptEntry& e = game.scripts[i];
        int id;
        if (e.slot != nullptr && (size_t(i) >= bound.size() || bound[size_t(i)] == 0) && find(e.name, &id) && id > 0)
            e.slot->id = id;
    }
    if (game.checkNames != nullptr)
        if (const char* missing = game.checkNames())
            GameData_Fatal("%s", missing);
}

} // namespace

bool GameData_SetChunkReader(uint32_t tag, ChunkReader reader)
{
    ChunkEntry* e = FindChunk(tag);
    if (e == nullptr || (e->read != nullptr))
        return false;
    e->module = reader;
    return true;
}

void GameData_SetScriptsBoundByRecord(bool on)
{
    g_ScriptsBoundByRecord = on;
}

uint32_t GameData_WalkNumber()
{
    return g_WalkNumber;
}

bool Gen8_Load(const GameDataChunk& chunk)
{
    LoadedGameData& g = g_GameData;
    GameHeader h;
    std::string error;
    if (!GameHeader_Read(g.image, chunk, &h, &error))
        GameData_Fatal("%s", error.c_str());
    std::memcpy(g.settingsGameId, chunk.body.data + 20, sizeof g.settingsGameId); // the header read proved it inside
    Instance_SetLastId(int32_t(h.lastInstanceId));
    if (g_GameLoadHooks.roomSetLastInstanceId != nullptr)
        g_GameLoadHooks.roomSetLastInstanceId(h.lastInstanceId);
    if (g_GameLoadHooks.roomSetLastTileId != nullptr)
        g_GameLoadHooks.roomSetLastTileId(h.lastTileId);
    if (h.version >= 8 && g_CommandLine.inAWindow)
        h.flags &= ~GameFlag_FullScreen;
    g.header = h;
    if (g_GameLoadHooks.roomOrderLoad != nullptr)
        g_GameLoadHooks.roomOrderLoad(g.header);
    if (h.hasGameSpeed && g.layeredMode)
        FrameTimer_SetFPS(&g_GameSpeedTimer, h.gameSpeed);
    return true;
}

bool FUNC_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    const bool newFormat = g_CodeData.newCodeFormat;
    uint32_t count = 0, at = 0;
    if (newFormat) {
        if (!chunk.Read(0, &count) || count > (chunk.size - 4) / 12)
            GameData_Fatal("Error attempting to load wad file: FUNC (%u bytes) cannot hold its %u functions\n",
                           chunk.size, count);
        at = 4;
    } else {
        count = chunk.size / 12;
    }
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        uint32_t nameAt = 0, references = 0, first = 0;
        chunk.Read(at, &nameAt);
        chunk.Read(at + 4, &references);
        chunk.Read(at + 8, &first);
        const char* name = nullptr;
        int id = -1;
        if (!image.Text(nameAt, &name) || !FunctionId_FindByName(name, &id) || id < 0)
            GameData_Fatal("Error on load\nUnable to find function %s\n",
                           name != nullptr ? name : GameData_BadText(nameAt).text);
        GameData_PatchReferences(image, first, references, false, newFormat, id, name);
    }
    // The code-locals table follows the functions in the new format.
    if (newFormat && at < chunk.size &&
        !CodeLocals_Load(chunk.data + at, chunk.size - at, image.data, image.size))
        GameData_Fatal("Error attempting to load wad file: the code-locals table of FUNC lies outside the file\n");
    return true;
}

bool TXTR_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    LoadedGameData& g = g_GameData;
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        GameData_Fatal("Error attempting to load wad file: TXTR (%u bytes) cannot hold its pages\n", chunk.size);
    g.textureIds.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        TexturePageRecord r{};
        GameDataSpan data;
        const bool inside = image.Has(at, sizeof r);
        if (inside)
            std::memcpy(&r, image.data + at, sizeof r);
        if (!inside || (r.dataOffset != 0 && !image.Sub(r.dataOffset, r.dataLength, &data)))
            GameData_Fatal("Error attempting to load wad file: texture page %u of TXTR (offset %u) lies outside the "
                           "file\n", i, at);
        const GameLoadHooks& hooks = g_GameLoadHooks;
        const int32_t id = hooks.textureAddPage != nullptr
                               ? hooks.textureAddPage(data.data, r.dataLength, (r.flags & 1) != 0)
                               : int32_t(i);
        g.textureIds[i] = id;
        if (hooks.textureSetPage != nullptr)
            hooks.textureSetPage(id, int32_t(i), r);
    }
    // The texture-page entries name pages by index: they get the texture ids.
    for (uint32_t k = 0; k < g.tpagCount; ++k) {
        const uint32_t at = g.tpagOffsets.Word(k);
        int16_t page;
        if (!image.Has(at, 22) || !image.Read(at + 20, &page))
            GameData_Fatal("Error attempting to load wad file: texture-page entry %u of TPAG (offset %u) lies "
                           "outside the file\n", k, at);
        if (page >= 0 && uint32_t(page) < count)
            image.Patch16(at + 20, uint16_t(g.textureIds[uint32_t(page)]));
        else
            DebugLogConsole.Output("what!!!!\n");
    }
    CallHook(g_GameLoadHooks.textureGroupsResolvePages);
    CallHook(g_GameLoadHooks.textureGroupsTagPages);
    return true;
}

bool Game_LoadChunks(uint8_t* image, uint32_t size)
{
    tagIConsole& log = *StartupConsole;
    log.Output("initialise everything! %p, %u\n", static_cast<void*>(image), size);
    ++g_WalkNumber;
    g_CheckedCode = GameDataSpan{};
    const GameLoadHooks& hooks = g_GameLoadHooks;
    CallHook(hooks.spritesFreeAll);
    CallHook(hooks.backgroundDeleteAll);
    CallHook(hooks.pathFreeAll);
    Script_Init();
    CallHook(hooks.fontsInitFreeType);
    CallHook(hooks.timeLineInitTable);
    CallHook(hooks.objectsReset);
    CallHook(hooks.roomsFreeAll);
    CallHook(hooks.roomResetDefaults);
    if (g_GameData.layeredMode) {
        CallHook(hooks.cameraFreeAll);
        CallHook(hooks.cameraCreateDefault);
    }

    int32_t names = int32_t(std::min<uint32_t>(g_GameData.variNameCount, INT32_MAX));
    int32_t instanceNames = int32_t(std::min<uint32_t>(g_GameData.variInstanceNameCount, INT32_MAX));
    const CompiledGameInfo* game = g_pCompiledGameInfo;
    // Byte code keeps the names the prescan entered: its references hold their ids.
    if (game != nullptr && !g_ByteCodeMode)
        EnterCompiledNames(*game, &names, &instanceNames);
    g_InstanceVariableCount = instanceNames;

    GC_Init();
    GC_SetNewObjectGeneration(4);
    GC_CreateGlobalObject(std::max(names, instanceNames));
    GC_StartThread();
    struct YoungAgain {
        ~YoungAgain() { GC_SetNewObjectGeneration(0); }
    } youngAgain;

    if (image == nullptr)
        return false;
    bool ok = true;
    const GameDataImage file{{image, size}};
    g_GameData.image = g_CodeData.image = file;
    uint32_t form = 0;
    if (size > 8 && file.Read(4, &form) && form == size - 8) {
        GameDataChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            log.Output("Process Chunk: %s   %u  (%4.2fMB)\n", GameData_TagText(chunk.tag).text, chunk.body.size,
                       chunk.body.size / 1048576.0);
            if (chunk.body.size != 0)
                ok &= Dispatch(chunk);
        }
        if (walk.Failed())
            GameData_Fatal("%s", walk.Error().c_str());
    }
    CallHook(hooks.roomOrderCheck);
    CallHook(hooks.embeddedImagesFindFallback);
    CallHook(hooks.particlesBindEmbeddedShapes);
    CallHook(hooks.fontFindSDFShader);
    if (game != nullptr)
        BindCompiledGame(*game, instanceNames);
    return ok;
}
