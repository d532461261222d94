#include "kit/kit.h"
#include "kit/cache_files.h"

#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/filesystem.h"
#include "core/instance.h"
#include "core/variable_access.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/operators.h"
#include "value/value_text.h"
#include "value/variables.h"

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string_view>

namespace kit {

namespace {

// Every handle of the game's code, registered as its file starts up.
struct Handles {
    std::vector<CompiledName*> variables;
    std::vector<CompiledName*> builtinVariables;
    std::vector<CompiledName*> functions;
};

Handles& AllHandles()
{
    static Handles handles;
    return handles;
}

bool IsGlobalBuiltin(int32_t id)
{
    return id >= BuiltinVariable_FirstGlobalId() && id < kBuiltinVariableIdLimit;
}

// A plain struct keeps a member named like a global built-in ("fps") as a
// member of its own, as the name built-ins do.
bool OwnsBuiltinName(const TBObjectBase* object)
{
    return object != nullptr && object != g_pGlobalObject && object->objectKind == kObjectKindStruct;
}

constexpr int32_t kNoIndex = INT32_MIN;

} // namespace

// --- handles --------------------------------------------------------------------------------

Var::Var(const char* name) : Var(name, false) {}

Var::Var(const char* name, bool builtin) : name_{name, -1}
{
    AllHandles().variables.push_back(&name_);
    if (builtin)
        AllHandles().builtinVariables.push_back(&name_);
}

Builtin::Builtin(const char* name) : name_{name, -1}
{
    AllHandles().functions.push_back(&name_);
}

namespace {

// A call's copies of its arguments (built-ins may change their arguments)
// and the pointers to them the runner's calls take: on the stack up to
// kOnStack of them. Two vectors a call were two to four blocks taken from
// the memory pools and given back, most of a game frame's frees.
class ArgCopies {
public:
    ArgCopies(const Value* args, int32_t count) : count_(count)
    {
        if (count > kOnStack) {
            many_.assign(args, args + count);
            manyPointers_.resize(size_t(count));
            values_ = many_.data();
            pointers_ = manyPointers_.data();
        }
        for (int32_t i = 0; i < count; ++i) {
            if (count <= kOnStack)
                new (&values_[i]) Value(args[i]);
            pointers_[i] = values_[i].Raw();
        }
    }
    ~ArgCopies()
    {
        if (count_ <= kOnStack)
            for (int32_t i = 0; i < count_; ++i)
                values_[i].~Value();
    }
    ArgCopies(const ArgCopies&) = delete;
    ArgCopies& operator=(const ArgCopies&) = delete;

    RValue** Pointers() { return count_ > 0 ? pointers_ : nullptr; }

private:
    static constexpr int32_t kOnStack = 8;
    int32_t count_;
    alignas(Value) unsigned char onStack_[kOnStack * sizeof(Value)];
    RValue* pointersOnStack_[kOnStack];
    Value* values_ = reinterpret_cast<Value*>(onStack_);
    RValue** pointers_ = pointersOnStack_;
    std::vector<Value> many_;
    std::vector<RValue*> manyPointers_;
};

} // namespace

Value Builtin::Call(TBObjectBase* self, TBObjectBase* other, const Value* args, int32_t count) const
{
    Value result;
    if (name_.id < 0) { // made after the load bound the names
        Error_Report("%s is called before the game data bound it", name_.name);
        return result;
    }
    ArgCopies copies(args, count);
    RValue** pointers = copies.Pointers();
    if (name_.id >= kExtensionIdBase) { // an extension function the game data names
        Call_ExtensionFunction(self, other, result.Raw(), count, name_.id, pointers);
    } else if (name_.id >= 100000) { // a script known by name
        RValue callee;
        RValue_FromReal(&callee, name_.id);
        Call_Method(self, other, result.Raw(), count, &callee, pointers);
    } else {
        Call_BuiltinFunction(self, other, result.Raw(), count, name_.id, pointers);
    }
    return result;
}

// --- values ---------------------------------------------------------------------------------

Value::Value(const char* text)
{
    RValue_Set(&v_, KIND_UNDEFINED, 0);
    RValue_SetString(&v_, text != nullptr ? text : "");
}

Value::Value(TBObjectBase* object)
{
    if (object != nullptr)
        RValue_FromCachedObject(&v_, object);
    else
        RValue_Set(&v_, KIND_UNDEFINED, 0);
}

Value::Value(const Ref& ref) : Value(ref.Get()) {}

Value::Value(const Self& object) : Value(object.Object()) {}

Value& Value::operator=(const Value& other)
{
    if (this != &other)
        RValue_Assign(&v_, &other.v_);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        RValue_FreeIfRef(&v_);
        v_ = other.v_;
        RValue_Set(&other.v_, KIND_UNDEFINED, 0);
    }
    return *this;
}

Value Value::Adopt(const RValue& raw)
{
    Value v;
    v.v_ = raw;
    return v;
}

Value Value::CopyOf(const RValue* raw)
{
    Value v;
    if (raw != nullptr)
        RValue_CopyInit(&v.v_, raw);
    return v;
}

Value Value::NewArray(int32_t length)
{
    Value v;
    v.v_.arr = RefArray_Create();
    v.v_.flags = 0;
    v.v_.kind = KIND_ARRAY;
    if (length > 0)
        v[length - 1] = 0; // grows it
    return v;
}

Value Value::NewStruct()
{
    Value v;
    RValue_NewStruct(&v.v_);
    return v;
}

double Value::Real() const
{
    if (Kind() == KIND_REF) // an instance reference: its id
        return double(int32_t(uint32_t(uint64_t(v_.i64) & 0xFFFFFFFFu)));
    return RValue_IsNumericKind(Kind()) || Kind() == KIND_STRING ? RValue_GetReal(&v_) : 0.0;
}

int64_t Value::Int64() const
{
    return Kind() == KIND_INT64 ? v_.i64 : int64_t(Real());
}

bool Value::Bool() const
{
    return RValue_GetBool(&v_);
}

std::string Value::Text() const
{
    if (IsString())
        return RValue_StringText(&v_);
    TextOutput out;
    RValue_ToString(&out, &v_);
    std::string s = out.start != nullptr ? out.start : "";
    Memory_Free(out.start);
    return s;
}

TBObjectBase* Value::Target() const
{
    if (IsStruct())
        return v_.obj;
    if (IsInstanceRef() || RValue_IsNumericKind(Kind()))
        return Instance_FindById(Int());
    return nullptr;
}

Value Value::At(int32_t i) const
{
    const RValue* item = RValue_ArrayElement(const_cast<RValue*>(&v_), i);
    return item != nullptr && IsArray() ? CopyOf(item) : Value();
}

int32_t Value::Length() const
{
    return IsArray() && v_.arr != nullptr ? RefArray_Length(v_.arr) : 0;
}

ElementRef Value::operator[](int32_t i)
{
    return ElementRef(this, i);
}

const ElementRef& ElementRef::operator=(const Value& value) const
{
    Value copy = value;
    RValue_WriteIndexed(array_->Raw(), copy.Raw(), static_cast<TBObjectBase*>(g_CurrentArrayOwner), i_);
    return *this;
}

Value Value::Get(const Var& member) const
{
    return IsStruct() ? Ref(v_.obj, member.Id()).Get() : Value();
}

void Value::Set(const Var& member, const Value& value)
{
    if (IsStruct())
        Ref(v_.obj, member.Id()).Set(value);
}

Ref Value::operator[](const Var& member) const
{
    return Ref(Object(), member.Id());
}

// --- variables ------------------------------------------------------------------------------

Value Ref::Get() const
{
    Value out;
    if (id_ < 0)
        return out;
    if (IsGlobalBuiltin(id_) && OwnsBuiltinName(target_)) {
        if (const RValue* cell = Variable_FindOwnCell(target_, id_))
            RValue_CopyInit(out.Raw(), cell);
    } else if (IsGlobalBuiltin(id_))
        BuiltinVariable_Read(nullptr, id_, index_, out.Raw());
    else if (target_ != nullptr)
        Variable_Read(target_, id_, index_, out.Raw(), false, false);
    return out;
}

Value ReadThrough(const Value& target, const Var& member, Self self, Other other)
{
    RValue raw;
    RValue_InitUnset(&raw);
    Variable_ReadByTargetValue(target.Raw(), member.Id(), ::kNoArrayIndex, &raw, self, other);
    return Value::Adopt(raw);
}

void Ref::Set(const Value& value) const
{
    if (id_ < 0)
        return;
    Value copy = value;
    if (IsGlobalBuiltin(id_) && OwnsBuiltinName(target_)) {
        if (RValue* cell = Variable_MakeOwnCell(target_, id_))
            RValue_Assign(cell, copy.Raw());
    } else if (IsGlobalBuiltin(id_))
        BuiltinVariable_Write(nullptr, id_, index_, copy.Raw());
    else if (target_ != nullptr)
        Variable_Write(target_, id_, index_, copy.Raw());
}

Ref GlobalAccess::operator[](const Var& v) const
{
    return Ref(g_pGlobalObject, v.Id());
}

const GlobalAccess global;

// --- with-blocks ----------------------------------------------------------------------------

With::With(const Value& target)
{
    self_ = static_cast<TBObjectBase*>(g_CurrentArrayOwner);
    other_ = self_;
    count_ = WithBlock_Begin(&block_, &self_, &other_, target.Raw());
    done_ = count_ <= 0;
}

With::~With()
{
    WithBlock_End(&block_, &self_, &other_);
}

With::Iterator& With::Iterator::operator++()
{
    if (!WithBlock_Next(&with_->block_, &with_->self_))
        with_ = nullptr;
    return *this;
}

// --- comparing and computing ------------------------------------------------------------------

int Compare(const Value& a, const Value& b)
{
    return RValue_Compare(a.Raw(), b.Raw(), g_CompareEpsilon, COMPARE_ORDERING);
}

bool Equal(const Value& a, const Value& b)
{
    return RValue_Equals(a.Raw(), b.Raw());
}

namespace {

Value Operate(RValue* (*op)(RValue*, const RValue*, const RValue*), const Value& a, const Value& b)
{
    Value out;
    op(out.Raw(), a.Raw(), b.Raw());
    return out;
}

} // namespace

Value operator+(const Value& a, const Value& b) { return Operate(RValue_Add, a, b); }
Value operator-(const Value& a, const Value& b) { return Operate(RValue_Sub, a, b); }
Value operator*(const Value& a, const Value& b) { return Operate(RValue_Mul, a, b); }
Value operator/(const Value& a, const Value& b) { return Operate(RValue_Div, a, b); }

Value Runner_Builtin(const char* name, TBObjectBase* self, const std::vector<Value>& args)
{
    Value result;
    int id = 0;
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argumentCount = 0;
    while (BuiltinFunction_GetEntry(id, &entry, &routine, &argumentCount) && std::strcmp(entry->name, name) != 0)
        ++id;
    if (entry == nullptr || std::strcmp(entry->name, name) != 0) {
        Error_Report("the runner has no built-in %s", name);
        return result;
    }
    std::vector<Value> copies(args); // built-ins may change their arguments
    std::vector<RValue*> pointers;
    for (Value& v : copies)
        pointers.push_back(v.Raw());
    Call_BuiltinFunction(self, self, result.Raw(), int32_t(copies.size()), id, pointers.data());
    return result;
}

Value CallValue(const Value& callee, TBObjectBase* self, TBObjectBase* other, const std::vector<Value>& args)
{
    Value result;
    const int32_t count = int32_t(args.size());
    ArgCopies copies(args.data(), count);
    Call_Method(self, other, result.Raw(), count, callee.Raw(), copies.Pointers());
    return result;
}

Value Method_Of(ScriptFunction function, TBObjectBase* bound)
{
    Value method;
    Method_Create(method.Raw(), function, bound);
    return method;
}

void Globals_Bind(std::span<const int32_t> codeIndices)
{
    static constexpr std::string_view kPrefix = "ovl_Script_";
    for (const int32_t i : codeIndices) {
        const CompiledScriptEntry* entry = CompiledScript_Get(i);
        if (entry == nullptr || !CompiledScript_IsScriptStyle(entry->name)) {
            Error_Report("global function of code index %d: no script has that index", i);
            continue;
        }
        std::string_view name = entry->name;
        if (name.starts_with(kPrefix))
            name.remove_prefix(kPrefix.size());
        Value method;
        Method_Create(method.Raw(), entry->function.script, g_pGlobalObject);
        Ref(g_pGlobalObject, Variable_SlotForName(nullptr, std::string(name).c_str())).Set(method);
    }
}

Self Statics(ScriptFunction function)
{
    CScript* script = Script_FindByFunction(function);
    return Self(script != nullptr ? Script_StaticStruct(script) : nullptr);
}

// --- calls and frames ------------------------------------------------------------------------

namespace {

std::vector<CompiledScriptEntry> g_Entries;
std::vector<std::unique_ptr<FunctionSlot>> g_Slots;
std::vector<CompiledName*> g_Variables, g_Functions;
CompiledGameInfo g_Info;
std::set<int32_t> g_Reported;
std::string g_NameError;

} // namespace

Value CallScript(int32_t codeIndex, TBObjectBase* self, TBObjectBase* other, const Value* args, int32_t count)
{
    Value result;
    const CompiledScriptEntry* entry = CompiledScript_Get(codeIndex);
    if (entry == nullptr || !CompiledScript_IsScriptStyle(entry->name)) {
        Error_Report("script call of code index %d: no script has that index", codeIndex);
        return result;
    }
    ArgCopies copies(args, count);
    entry->function.script(self, other, result.Raw(), count, copies.Pointers());
    return result;
}

void Event_Run(const char* name, TBObjectBase* self, TBObjectBase* other, void (*body)(Self, Other))
{
    StackFrame frame;
    ScriptFunctionScope scope(self, name, &frame);
    body(Self(self), Other(other));
}

RValue* Script_Run(const char* name, TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args,
                   Value (*body)(Self, Other, const Args&))
{
    StackFrame frame;
    ScriptArgs block;
    ScriptArgs_Build(&block, argc, 0, args);
    ScriptFunctionScope scope(self, name, &frame, &block);
    Value out = body(Self(self), Other(other), Args(&block));
    RValue_Assign(result, out.Raw());
    return result;
}

void Missing_Report(int32_t codeIndex)
{
    if (!g_Reported.insert(codeIndex).second)
        return;
    const CompiledScriptEntry* entry = CompiledScript_Get(codeIndex);
    ErrorConsole.Output("%s is not written yet\n", entry != nullptr ? entry->name : "<no entry>");
}

const CompiledGameInfo* Game_Info(const TableEntry* table, int32_t count, const std::vector<TableEntry>& extra)
{
    g_Entries.clear();
    g_Slots.clear();
    g_Reported.clear();
    auto add = [](const TableEntry& e) {
        CompiledScriptEntry c{};
        c.name = e.name;
        FunctionSlot* slot = nullptr;
        if (e.missingScript != nullptr || e.script != nullptr) {
            c.function.script = e.script != nullptr ? e.script : e.missingScript;
            g_Slots.push_back(std::make_unique<FunctionSlot>(FunctionSlot{e.name, 100000 + int32_t(g_Entries.size())}));
            slot = g_Slots.back().get();
        } else {
            c.function.event = e.event != nullptr ? e.event : e.missingEvent;
        }
        c.slot = slot;
        g_Entries.push_back(c);
    };
    for (int32_t i = 0; i < count; ++i)
        add(table[i]);
    for (const TableEntry& e : extra)
        add(e);
    g_Variables = AllHandles().variables;
    g_Variables.push_back(nullptr);
    g_Functions = AllHandles().functions;
    g_Functions.push_back(nullptr);
    g_Info = CompiledGameInfo{};
    g_Info.scriptCount = int32_t(g_Entries.size());
    g_Info.scripts = g_Entries.data();
    g_Info.variables = g_Variables.data();
    g_Info.functions = g_Functions.data();
    g_Info.checkNames = Game_CheckNames;
    return &g_Info;
}

const char* Game_CheckNames()
{
    std::string functions, variables;
    auto add = [](std::string* list, const char* name) { *list += (list->empty() ? "" : ", ") + std::string(name); };
    std::set<std::string> seen;
    // The load has just bound every function handle: its id is what a look-up of its name gives, -1 for none.
    for (const CompiledName* f : AllHandles().functions)
        if (f->id < 0 && seen.insert(f->name).second)
            add(&functions, f->name);
    for (const CompiledName* v : AllHandles().builtinVariables)
        if (BuiltinVariable_Lookup(v->name) < 0 && seen.insert(v->name).second)
            add(&variables, v->name);
    if (functions.empty() && variables.empty())
        return nullptr;
    g_NameError = "The game's code names what this runner lacks:";
    if (!functions.empty())
        g_NameError += "\nbuilt-in functions: " + functions;
    if (!variables.empty())
        g_NameError += "\nbuilt-in variables: " + variables;
    g_NameError += "\n";
    return g_NameError.c_str();
}

CacheFiles::CacheFiles() { File_SyncDeferBegin(); }

CacheFiles::~CacheFiles()
{
    if (open_)
        File_SyncDeferEnd();
}

bool CacheFiles::Flush()
{
    open_ = false;
    return File_SyncDeferEnd();
}

} // namespace kit
