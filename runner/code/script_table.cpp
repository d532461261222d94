#include "code/script_table.h"

#include "code/calls.h"
#include "code/debugger.h"
#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

int32_t g_PendingRoomCode = -1;
ScriptSlots g_ScriptSlots;
uint32_t g_ScriptTableVersion = 1;

namespace {

constexpr uint32_t kConstructorBit = 0x80000000u;
constexpr char kScriptPrefix[] = "ovl_Script_";
constexpr size_t kScriptNamePrefixLength = sizeof kScriptPrefix - 1;

// Name to the last index that has it: one table made at the load, sized for
// its named scripts and never more than half full, of {name hash, index + 1
// (0: an empty slot), name length}; the slots' own names are the keys.
class ScriptNameIndex {
public:
    void Free()
    {
        Memory_Free(slots_);
        slots_ = nullptr;
        mask_ = 0;
        repeats_ = false;
        presence_.Clear();
    }

    void Make(size_t names)
    {
        Free();
        size_t slots = 8;
        while (slots < 2 * names)
            slots *= 2;
        slots_ = static_cast<Slot*>(Memory_Alloc(sizeof(Slot) * slots, MEM_HERE, true));
        mask_ = uint32_t(slots - 1);
        repeats_ = false;
    }

    // The slot's name, the same text read where it lies (a later script of
    // the same name takes its place). The load hands the file's text: the
    // slot's copy was just written, and reading it back word by word waited
    // on those stores.
    void Put(int32_t index, std::string_view name)
    {
        const uint32_t hash = Name_Hash(name.data(), name.size());
        presence_.Add(hash);
        Slot* slot = Probe(name, hash);
        repeats_ = repeats_ || slot->index != 0;
        *slot = Slot{hash, index + 1, name.size()};
    }

    bool Repeats() const { return repeats_; }

    int32_t Find(std::string_view name, uint32_t hash) const
    {
        if (slots_ == nullptr || !presence_.MayHold(hash))
            return -1;
        return Probe(name, hash)->index - 1;
    }

private:
    struct Slot {
        uint32_t hash;
        int32_t index; // + 1
        size_t length; // the name's: a compare needs no pass to find its end
    };

    // The name's slot, else the empty slot where it would go.
    Slot* Probe(std::string_view name, uint32_t hash) const
    {
        for (uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
            Slot* s = &slots_[at];
            if (s->index == 0 || (s->hash == hash && s->length == name.size() &&
                                  std::memcmp(g_ScriptSlots.names[s->index - 1], name.data(), name.size()) == 0))
                return s;
        }
    }

    Slot* slots_ = nullptr;
    uint32_t mask_ = 0;
    bool repeats_ = false; // a name was put twice
    NamePresence presence_; // of the names put
};
ScriptNameIndex g_ByName;

// The global initialisation entries built by Script_Prepare.
CCode** g_GlobalInit = nullptr;
int32_t g_GlobalInitCount = 0;

// Native function to script (null: known to have none), filled on first use.
std::unordered_map<ScriptRoutine, CScript*> g_ByFunction;
// Function id - 100000 to its static struct.
std::unordered_map<int32_t, TBObjectBase*> g_StaticById;

int32_t IndexOf(int32_t id)
{
    return id >= kScriptIdBase ? id - kScriptIdBase : id;
}

void NextVersion()
{
    if (++g_ScriptTableVersion == 0)
        g_ScriptTableVersion = 1;
}

void ForgetCaches()
{
    g_ByFunction.clear();
    g_StaticById.clear();
}

void DeleteScripts()
{
    for (int32_t i = 0; i < g_ScriptSlots.count; ++i)
        if (CScript* s = g_ScriptSlots.scripts[i])
            s->~CScript(); // its place is in the table's block
    Memory_Free(g_ScriptSlots.scriptBlock);
    Memory_Free(g_ScriptSlots.nameBlock);
    Memory_Free(g_ScriptSlots.scripts);
    Memory_Free(g_ScriptSlots.names);
    g_ScriptSlots = ScriptSlots{};
    NextVersion();
    g_ByName.Free();
    ForgetCaches();
}

void DeleteGlobalInit()
{
    for (int32_t i = 0; i < g_GlobalInitCount; ++i)
        delete g_GlobalInit[i];
    Memory_Free(g_GlobalInit);
    g_GlobalInit = nullptr;
    g_GlobalInitCount = 0;
}

int32_t IndexOfScript(const CScript* script)
{
    for (int32_t i = 0; script != nullptr && i < g_ScriptSlots.count; ++i)
        if (g_ScriptSlots.scripts[i] == script)
            return i;
    return -1;
}

bool IsScriptShaped(const CScript* s)
{
    return s->compiled != nullptr && CompiledScript_IsScriptStyle(s->compiled->name);
}

// The method prototype: class "[[Method]]", no prototype of its own, a
// "toString", a collector root. Made once per process.
void MakeMethodPrototype()
{
    if (Method_GetPrototype() != nullptr)
        return;
    TBObjectBase* prototype = TBObjectBase_Alloc(0, kMemberKindUnset, kObjectKindStruct, false);
    prototype->className = "[[Method]]";
    prototype->prototype = nullptr;
    prototype->objectFlags = OBJECT_FLAG_EXTENSIBLE;
    prototype->getOwnHook = Member_GetOwnDefault;
    GCContextScope filling(prototype);
    prototype->AddObject("toString", Function_CreateNative(CodeEntry_ToString, 0, false), 6);
    GC_AddRootObject(prototype);
    g_pFunctionPrototype = prototype;
}

// Binds a script to its body; false with the reason as the pending error.
bool BindScript(CScript* s)
{
    const int32_t index = int32_t(uint32_t(s->codeIndex) & ~kConstructorBit);
    char reason[128];
    if (!g_ByteCodeMode) {
        s->compiled = CompiledScript_Get(index);
        if (s->compiled != nullptr)
            return true;
        std::snprintf(reason, sizeof reason, "code index %d is not in the compiled scripts (%d)", index,
                      Code_Count());
    } else if (g_CodeData.codeChunkPresent) {
        s->code = new CCode(s->codeIndex, 0);
        NextVersion();
        return true;
    } else {
        std::snprintf(reason, sizeof reason, "the game data has no code");
    }
    Code_SetPendingError(reason);
    return false;
}

} // namespace

void Script_ForgetCalls()
{
    NextVersion();
}

CScript::CScript(const char* name) : name(name) {}

CScript::~CScript()
{
    delete code;
    Memory_Free(sourceText);
}

void Script_Init()
{
    if (g_ScriptSlots.scripts != nullptr)
        ErrorConsole.Output("Script_Init called with Script_Main_number %d\n", g_ScriptSlots.count);
    DeleteScripts();
}

bool Scripts_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    uint32_t count = 0;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        GameData_Fatal("Error attempting to load wad file: script table SCPT (%u bytes) cannot hold its scripts\n",
                       chunk.size);
    DeleteScripts();
    const size_t n = count != 0 ? count : 1;
    // Left uncleared: the second pass below writes every slot of both, null
    // where the record is absent or has no name, before the table counts them.
    g_ScriptSlots.scripts = static_cast<CScript**>(Memory_Alloc(sizeof(CScript*) * n, MEM_HERE, false));
    g_ScriptSlots.names = static_cast<char**>(Memory_Alloc(sizeof(char*) * n, MEM_HERE, false));
    if (count == 0) {
        g_ScriptSlots.scripts[0] = nullptr;
        g_ScriptSlots.names[0] = nullptr;
    }
    const bool codeIndices = g_CodeData.codeChunkPresent || !g_ByteCodeMode;
    // Every record read and checked first: the scripts and their names then
    // take one block each, not two allocations a script.
    struct Record {
        const char* name;
        size_t length; // the name's
        uint32_t second;
        const char* source;
    };
    // Uncleared too: only a present record's entry is read, and its reading
    // writes its name, length and second word (its source where it has one).
    std::unique_ptr<Record, MemoryBlockFree> records(
        static_cast<Record*>(Memory_Alloc(sizeof(Record) * n, MEM_HERE, false)));
    size_t present = 0, nameBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at == 0)
            continue;
        uint32_t nameAt = 0;
        Record& r = records.get()[i];
        if (!image.Read(at, &nameAt) || !image.Read(at + 4, &r.second) || !image.Text(nameAt, &r.name, &r.length) ||
            (!codeIndices && !image.Text(r.second, &r.source)))
            GameData_Fatal("Error attempting to load wad file: script %u of SCPT (at offset %u) lies outside the "
                           "file\n", i, at);
        ++present;
        if (r.name != nullptr)
            nameBytes += r.length + 1;
    }
    if (present > 0)
        g_ScriptSlots.scriptBlock = static_cast<CScript*>(Memory_Alloc(sizeof(CScript) * present, MEM_HERE, false));
    if (nameBytes > 0)
        g_ScriptSlots.nameBlock = static_cast<char*>(Memory_Alloc(nameBytes, MEM_HERE, false));
    g_ByName.Make(present);
    CScript* place = g_ScriptSlots.scriptBlock;
    char* text = g_ScriptSlots.nameBlock;
    for (uint32_t i = 0; i < count; ++i) {
        g_ScriptSlots.names[i] = nullptr;
        if (offsets.Word(i) == 0) {
            g_ScriptSlots.scripts[i] = nullptr;
            continue;
        }
        const Record& r = records.get()[i];
        auto* s = new (place++) CScript("");
        if (codeIndices)
            s->codeIndex = int32_t(r.second);
        else
            s->sourceText = Memory_StrDup(r.source != nullptr ? r.source : "");
        g_ScriptSlots.scripts[i] = s;
        NextVersion();
        if (r.name == nullptr)
            continue;
        if (r.length > 0)
            s->nameAt = uint32_t(reinterpret_cast<const uint8_t*>(r.name) - image.data);
        std::memcpy(text, r.name, r.length + 1);
        g_ScriptSlots.names[i] = text;
        text += r.length + 1;
        g_ByName.Put(int32_t(i), std::string_view(r.name, r.length)); // a later script of the same name wins
    }
    // Counted once every slot is written: a record outside the file ends the
    // load above with the table empty.
    g_ScriptSlots.count = g_ScriptSlots.capacity = int32_t(count);
    return true;
}

bool Script_Prepare()
{
    MakeMethodPrototype();
    for (int32_t i = 0; i < g_ScriptSlots.count; ++i) {
        CScript* s = g_ScriptSlots.scripts[i];
        if (s == nullptr || BindScript(s))
            continue;
        char text[1024];
        std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s",
                      g_ScriptSlots.names[i] != nullptr ? g_ScriptSlots.names[i] : "<undefined>", Code_PendingErrorText());
        Code_SetPendingError(nullptr);
        // The fatal path: PrepareGame then stops the start-up.
        Error_Raise(text, true, true);
        return false;
    }
    ForgetCaches(); // the bindings changed
    Debugger_WaitAtStart();

    DeleteGlobalInit();
    const GameCodeData& d = g_CodeData;
    if (d.globCount != 0)
        g_GlobalInit = static_cast<CCode**>(Memory_Alloc(sizeof(CCode*) * d.globCount, MEM_HERE, true));
    for (uint32_t i = 0; i < d.globCount && g_PendingRoomCode != -100; ++i) {
        CCode* entry = new CCode(int32_t(d.globIndices.Word(i)), 0);
        g_GlobalInit[g_GlobalInitCount++] = entry;
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        CodeEntry_RunReported(g_pGlobalObject, g_pGlobalObject, entry, &result);
        RValue_FreeIfRef(&result);
    }
    return true;
}

void Script_Free()
{
    ErrorConsole.Output("Script_Free called with %d and global %d\n", g_ScriptSlots.count, g_GlobalInitCount);
    DeleteScripts();
    DeleteGlobalInit();
}

int32_t Script_Count()
{
    return g_ScriptSlots.count;
}

const char* Script_GetName(int32_t index)
{
    return index >= 0 && index < g_ScriptSlots.count ? g_ScriptSlots.names[index] : nullptr;
}

bool Script_IsValid(int32_t id)
{
    return Script_Get(IndexOf(id)) != nullptr;
}

int32_t Script_FindByName(const char* name)
{
    const std::string_view text(name);
    return g_ByName.Find(text, Name_Hash(text.data(), text.size()));
}

int32_t Script_FindByName(const HashedName& name)
{
    return g_ByName.Find(name.text, uint32_t(name.hash));
}

bool Script_NamesRepeat()
{
    return g_ByName.Repeats();
}

int32_t Script_FindIndex(const char* name)
{
    char full[1024];
    std::snprintf(full, sizeof full, "%s%s", kScriptPrefix, name);
    // The last script named either way.
    const int32_t found = std::max(Script_FindByName(full), Script_FindByName(name));
    return found >= 0 ? found + kScriptIdBase : -1;
}

const char* Script_GetDisplayName(int32_t id)
{
    const int32_t index = IndexOf(id);
    const char* name = Script_Get(index) != nullptr ? g_ScriptSlots.names[index] : nullptr;
    if (name == nullptr)
        return "<undefined>";
    return std::strncmp(name, kScriptPrefix, kScriptNamePrefixLength) == 0 ? name + kScriptNamePrefixLength : name;
}

CScript* Script_FindByCode(ScriptRoutine function)
{
    for (int32_t i = 0; i < g_ScriptSlots.count; ++i)
        if (CScript* s = g_ScriptSlots.scripts[i]; s != nullptr && IsScriptShaped(s) && s->compiled->function.script == function)
            return s;
    return nullptr;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    for (int32_t i = 0; i < g_ScriptSlots.count; ++i)
        if (CScript* s = g_ScriptSlots.scripts[i]; s != nullptr && s->code != nullptr && s->code->index == codeIndex)
            return s;
    return nullptr;
}

CScript* Script_FindByFunction(ScriptRoutine function)
{
    auto [it, added] = g_ByFunction.try_emplace(function, nullptr);
    if (added)
        it->second = Script_FindByCode(function);
    return it->second;
}

int32_t Script_IndexOfFunction(const CCode* code, ScriptRoutine script)
{
    if (code == nullptr && script == nullptr)
        return -1;
    for (int32_t i = g_ScriptSlots.count - 1; i >= 0; --i) {
        const CScript* s = g_ScriptSlots.scripts[i];
        if (s != nullptr && ((code != nullptr && s->code == code) ||
                             (script != nullptr && IsScriptShaped(s) && s->compiled->function.script == script)))
            return i;
    }
    return -1;
}

bool Script_RunByIndex(int32_t id, TBObjectBase* self, TBObjectBase* other, int32_t argc, RValue* result,
                       RValue* args)
{
    const int32_t index = IndexOf(id);
    CScript* s = Script_Get(index);
    if (s == nullptr)
        return false;
    if (s->code != nullptr && (s->code->compiled != nullptr || s->code->byteCode == nullptr || s->code->byteCode->size == 0))
        return true;
    const CodeArguments* const saved = g_CodeArguments;
    const CodeArguments passed{args, argc};
    g_CodeArguments = &passed;
    bool ok = true;
    if (s->code != nullptr) {
        ok = CodeEntry_RunOrErrorText(self, other, s->code, result);
        if (!ok) {
            char text[1024];
            const char* name = Script_GetName(index);
            std::snprintf(text, sizeof text, "In script %s:\n%s", name != nullptr ? name : "<undefined>",
                          Code_PendingErrorText());
            Code_SetPendingError(text);
        }
        for (int32_t i = 0; i < argc; ++i)
            RValue_Reset(&args[i]);
    } else if (IsScriptShaped(s)) {
        ArgumentPointers pointers(args, argc);
        s->compiled->function.script(self, other, result, argc, pointers.Get());
    } else if (s->compiled != nullptr) {
        // A script record bound to an event: it is called with the event's shape.
        s->compiled->function.event(self, other);
    }
    g_CodeArguments = saved;
    return ok;
}

TBObjectBase* Script_StaticStruct(CScript* script)
{
    if (script->staticStruct == nullptr) {
        const char* name = Script_GetName(IndexOfScript(script));
        script->staticStruct = MethodObject_Create(name != nullptr ? name : "[[Method]]");
    }
    return script->staticStruct;
}

TBObjectBase* Script_GetStaticStruct(int32_t id)
{
    if (id < kScriptIdBase)
        return nullptr;
    const int32_t n = id - kScriptIdBase;
    if (auto it = g_StaticById.find(n); it != g_StaticById.end())
        return it->second;
    TBObjectBase* found = nullptr;
    if (CScript* s = Script_Get(n)) {
        found = Script_StaticStruct(s);
    } else {
        for (CCode* c = CodeList_First(); c != nullptr; c = c->next)
            if (c->index == n) {
                if (c->staticStruct == nullptr)
                    c->staticStruct = MethodObject_Create("[[Method]]");
                found = c->staticStruct;
                break;
            }
    }
    if (found != nullptr)
        g_StaticById.emplace(n, found);
    return found;
}

void CodeEntry_ToString(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    auto* method = dynamic_cast<CScriptRef*>(self);
    const CScript* s = method != nullptr && method->script != nullptr ? Script_FindByFunction(method->script) : nullptr;
    const int32_t index = IndexOfScript(s);
    if (index < 0) {
        RValue_SetString(&result, "function");
        return;
    }
    char text[1024];
    std::snprintf(text, sizeof text, "function %s", Script_GetDisplayName(index));
    RValue_SetString(&result, text);
}
