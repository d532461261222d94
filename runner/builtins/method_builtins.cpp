#include "builtins/method_builtins.h"

#include "code/calls.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/instance.h"
#include "core/objects.h"
#include "value/code_hooks.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/hash_map.h"
#include "value/js_convert.h"
#include "value/object.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kNoFunctionBit = 1 << 24; // ids with it set name no function here
constexpr int32_t kUnboundTarget = -16;     // a target that finds nothing and binds nothing

// Unbound methods made from function ids; collector roots, never removed.
CHashIntMap<TBObjectBase*> g_UnboundMethods;

bool IsObjectWith(const RValue* v) { return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr; }

CScriptRef* AsFunctionObject(const RValue* v)
{
    return IsObjectWith(v) && v->obj->objectKind == kObjectKindCallable ? static_cast<CScriptRef*>(v->obj) : nullptr;
}

ScriptRoutine ScriptFunction(const CScript* s)
{
    return s->compiled != nullptr && CompiledScript_IsScriptStyle(s->compiled->name) ? s->compiled->function.script
                                                                                       : nullptr;
}

// The index of the last script whose code entry or native function the
// method holds; -1 when none.
int32_t FindScriptOf(const CScriptRef* method)
{
    return Script_IndexOfFunction(static_cast<const CCode*>(method->code), method->script);
}

// The script's static struct: its own, else its code entry's, else a new
// one named after it; kept in both.
TBObjectBase* StaticStructOf(CScript* s)
{
    if (s->staticStruct == nullptr && s->code != nullptr && s->code->staticStruct != nullptr)
        s->staticStruct = s->code->staticStruct;
    TBObjectBase* statics = Script_StaticStruct(s);
    if (s->code != nullptr)
        s->code->staticStruct = statics;
    return statics;
}

void Bind(CScriptRef* function, TBObjectBase* bound)
{
    if (bound == nullptr)
        return;
    RValue_FromCachedObject(&function->boundSelf, bound);
    GC_WriteBarrier(function, bound);
}

void MakeScriptMethod(RValue* out, CScript* s, TBObjectBase* bound)
{
    RValue_NewScriptRef(out);
    auto* method = static_cast<CScriptRef*>(out->obj);
    method->className = "method";
    method->newPrototype = StaticStructOf(s);
    GC_WriteBarrier(method, method->newPrototype);
    if ((uint32_t(s->codeIndex) & 0x80000000u) != 0)
        method->objectFlags |= OBJECT_FLAG_CONSTRUCTOR;
    Bind(method, bound);
    if (s->code != nullptr)
        method->code = s->code;
    else
        method->script = ScriptFunction(s);
}

// The self a method binds: false when a target id names nothing (reported).
bool ResolveSelf(const RValue* given, TBObjectBase* self, TBObjectBase* other, TBObjectBase** bound)
{
    *bound = nullptr;
    const uint32_t kind = RValue_Kind(given);
    if (kind == KIND_UNDEFINED)
        return true;
    if (kind == KIND_OBJECT) {
        *bound = given->obj;
        return true;
    }
    const int32_t target = RValue_GetInt32Arg(given, 0);
    TargetIterator it;
    TargetIterator_Init(&it, target, self, other, false);
    *bound = TargetIterator_Next(&it);
    if (*bound != nullptr || target == kUnboundTarget)
        return true;
    Error_Report("Unable to find instance for id %d", target);
    return false;
}

// A function given as a number; false leaves the result undefined.
bool MethodFromId(RValue& result, int32_t f, TBObjectBase* bound)
{
    if (bound == nullptr) {
        if (auto* hit = g_UnboundMethods.Find(f)) {
            RValue_FromCachedObject(&result, hit->value);
            return false; // nothing new to cache
        }
    }
    if (f == -1)
        return false;
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argumentCount = 0;
    if ((f & 0xFFFFFF) < BuiltinFunction_Count() &&
        BuiltinFunction_GetEntry(f & 0xFFFFFF, &entry, &routine, &argumentCount)) {
        auto* function = static_cast<CScriptRef*>(
            Function_CreateNative(reinterpret_cast<BuiltinRoutine>(routine), argumentCount, false));
        Bind(function, bound);
        RValue_FromCachedObject(&result, function);
        return false; // built-in function objects are not cached
    }
    if ((f & kNoFunctionBit) != 0)
        return false;
    CScript* s = f >= kScriptIdBase ? Script_Get(f - kScriptIdBase) : Script_FindByCodeIndex(f);
    if (s == nullptr) {
        RValue_FromCachedObject(&result, nullptr);
        return false;
    }
    MakeScriptMethod(&result, s, bound);
    return bound == nullptr;
}

// The range rule of the array built-ins over n elements: start, step, count.
struct MethodWalk {
    int32_t start;
    int32_t step;
    int32_t count;
};
MethodWalk Walk(int32_t n, double offset, double length)
{
    double start = offset >= 0 ? std::min(offset, double(n)) : (offset + n > 0 ? offset + n : 0);
    start = std::trunc(start);
    const bool backward = length < 0;
    const double most = backward ? start + 1 : n - start;
    MethodWalk w{int32_t(start), backward ? -1 : 1, int32_t(std::trunc(std::min(std::fabs(length), most)))};
    if (backward && w.start == n && w.count > 0) {
        w.start = n - 1;
        --w.count;
    }
    return w;
}

// Copies of the walked elements with references of their own, so that the
// call may change the array; up to 16 on the stack.
class WalkedArguments {
public:
    WalkedArguments(const RefDynamicArrayOfRValue* array, const MethodWalk& w) : count_(w.count)
    {
        if (count_ > int32_t(std::size(small_))) {
            large_.resize(size_t(count_));
            values_ = large_.data();
        }
        for (int32_t k = 0; k < count_; ++k)
            RValue_CopyInit(&values_[k], &array->items[w.start + w.step * k]);
        pointers_.resize(size_t(count_));
        for (int32_t k = 0; k < count_; ++k)
            pointers_[size_t(k)] = &values_[k];
    }
    ~WalkedArguments()
    {
        for (int32_t k = 0; k < count_; ++k)
            RValue_FreeIfRef(&values_[k]);
    }
    WalkedArguments(const WalkedArguments&) = delete;
    WalkedArguments& operator=(const WalkedArguments&) = delete;
    int32_t Count() const { return count_; }
    RValue** Pointers() { return pointers_.data(); }

private:
    int32_t count_;
    RValue small_[16];
    std::vector<RValue> large_;
    RValue* values_ = small_;
    std::vector<RValue*> pointers_;
};

bool IsWeakRef(const RValue* v) { return IsObjectWith(v) && v->obj->objectKind == kObjectKindWeakRef; }

} // namespace

void F_TbAsm(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RValue_GetStringArg(args, 0);
}

void F_Method(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    TBObjectBase* bound = nullptr;
    if (!ResolveSelf(&args[0], self, other, &bound))
        return;
    const RValue* function = &args[1];
    if (RValue_Kind(function) == KIND_OBJECT) {
        CScriptRef* given = AsFunctionObject(function);
        if (given == nullptr)
            return;
        const int32_t index = FindScriptOf(given);
        CScript* s = index >= 0 ? Script_Get(index) : nullptr;
        if (s == nullptr) {
            RValue_FromCachedObject(&result, given);
            return;
        }
        MakeScriptMethod(&result, s, bound);
        return;
    }
    const int32_t f = RValue_GetInt32Arg(args, 1);
    if (MethodFromId(result, f, bound) && IsObjectWith(&result)) {
        g_UnboundMethods.Insert(f, result.obj);
        GC_AddRootObject(result.obj);
    }
}

int32_t Method_GetIndex(TBObjectBase* object)
{
    if (object == nullptr || object->objectKind != kObjectKindCallable)
        return -1;
    auto* method = static_cast<CScriptRef*>(object);
    if (method->code != nullptr || method->script != nullptr) {
        const int32_t index = FindScriptOf(method);
        return index >= 0 ? index + kScriptIdBase : -1;
    }
    if (method->builtin == nullptr)
        return -1;
    for (int32_t i = BuiltinFunction_Count() - 1; i >= 0; --i) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argumentCount = 0;
        if (BuiltinFunction_GetEntry(i, &entry, &routine, &argumentCount) &&
            reinterpret_cast<BuiltinRoutine>(routine) == method->builtin)
            return i;
    }
    return -1;
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (JS_IsCallable(&args[0]))
        RValue_FromReal(&result, Method_GetIndex(args[0].obj));
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!JS_IsCallable(&args[0]))
        return;
    const RValue& bound = static_cast<CScriptRef*>(args[0].obj)->boundSelf;
    if (!IsObjectWith(&bound))
        return;
    if (CInstance* instance = Instance_From(bound.obj))
        RValue_FromReal(&result, instance->id);
    else
        RValue_CopyInit(&result, &bound);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2)
        return;
    if (RValue_Kind(&args[1]) != KIND_ARRAY || args[1].arr == nullptr) {
        Error_Report("method_call : argument 1 must be an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    const int32_t n = array->length;
    const int32_t offset = argc > 2 ? RValue_GetInt32Arg(args, 2) : 0;
    const int32_t length = argc > 3 ? RValue_GetInt32Arg(args, 3) : n;
    WalkedArguments walked(array, Walk(n, offset, length));
    Call_Method(self, other, &result, walked.Count(), &args[0], walked.Pointers());
}

void F_WeakRefCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("incorrect number of arguments to weak_ref_create");
        return;
    }
    if (!IsObjectWith(&args[0])) {
        Error_Report("invalid argument passed to weak_ref_create");
        return;
    }
    auto* weak = new CWeakRef();
    weak->SetTarget(args[0].obj);
    RValue_FromCachedObject(&result, weak);
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        Error_Report("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (IsWeakRef(&args[0]))
        RValue_FromBool(&result, static_cast<CWeakRef*>(args[0].obj)->target != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        Error_Report("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (RValue_Kind(&args[0]) != KIND_ARRAY) {
        Error_Report("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].arr;
    if (array == nullptr) {
        Error_Report("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t count = array->length;
    const int64_t offset = argc > 1 ? RValue_GetInt32Arg(args, 1) : 0;
    const int64_t length = argc > 2 ? RValue_GetInt32Arg(args, 2) : count;
    const int64_t start = std::max<int64_t>(offset, 0);
    if (start >= count)
        return;
    // A negative offset shortens the range from the front.
    const int64_t n = length + offset < count ? length + std::min<int64_t>(offset, 0) : count - start;
    if (n <= 0)
        return;
    bool alive = false;
    for (int64_t i = start; i < start + n; ++i) {
        const RValue* item = &array->items[i];
        if (!IsWeakRef(item))
            return; // undefined, whatever follows
        alive = alive || static_cast<CWeakRef*>(item->obj)->target != nullptr;
    }
    RValue_FromBool(&result, alive);
}

void Method_ClearCache()
{
    g_UnboundMethods.Free();
}

void Method_InstallHooks()
{
    g_ValueCodeHooks.builtinMethod = reinterpret_cast<BuiltinRoutine>(F_Method);
}
