// The array built-ins: element access, creation and copying, length changes,
// search and set operations, sorting, shuffling and the built-ins that call a
// method for each element.
#include "builtins/array_builtins.h"

#include "builtins/math_group.h"
#include "code/calls.h"
#include "core/instance.h"
#include "core/random.h"
#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object_runtime.h"
#include "value/operators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

// --- the range rule ---------------------------------------------------------------------------
ArrayWalk Array_Walk(int32_t n, double offset, double length)
{
    if (std::isnan(offset))
        offset = 0;
    if (std::isnan(length))
        length = 0;
    double start = offset >= 0 ? std::min(offset, double(n)) : (offset + n > 0 ? offset + n : 0);
    ArrayWalk w;
    w.start = static_cast<int32_t>(std::trunc(start));
    w.step = length >= 0 ? 1 : -1;
    const double most = length >= 0 ? double(n) - w.start : double(w.start) + 1;
    w.count = static_cast<int32_t>(std::trunc(std::min(std::fabs(length), most)));
    if (w.step < 0 && w.start == n && w.count > 0) { // the index n is never visited
        w.start = n - 1;
        --w.count;
    }
    return w;
}

ArrayWalk Array_WalkArgs(int32_t n, int argc, RValue* args, int offsetIndex)
{
    const double offset = argc > offsetIndex ? RValue_GetDoubleArg(args, offsetIndex) : 0.0;
    const double length = argc > offsetIndex + 1 ? RValue_GetDoubleArg(args, offsetIndex + 1) : double(n);
    return Array_Walk(n, offset, length);
}

namespace {

using Array = RefDynamicArrayOfRValue;

inline int32_t Count(const Array* a) { return a != nullptr ? a->length : 0; }

// The value an access built-in works on: argument 0, followed once through a pointer value.
RValue* Followed(RValue* v)
{
    if (RValue_Kind(v) == KIND_PTR && v->ptr != nullptr)
        return static_cast<RValue*>(v->ptr);
    return v;
}
bool IsArray(const RValue* v) { return RValue_Kind(v) == KIND_ARRAY; }

// The array a set built-in writes to: argument 0 followed once. Null after
// "<name> :: argument 0 is not an array", or "<name> :: takes 3 arguments"
// for an array with another count or no storage.
RValue* ArrayToSet(RValue* value, int argc, const char* name)
{
    RValue* v = Followed(value);
    if (!IsArray(v)) {
        Error_Report("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    if (argc != 3 || v->arr == nullptr) {
        Error_Report("%s :: takes 3 arguments", name);
        return nullptr;
    }
    return v;
}

// Reports a pending out-of-range record with the built-in's message; true when there was one.
bool ReportOutOfRange(const char* format)
{
    if (!g_ArrayOutOfRange.pending)
        return false;
    g_ArrayOutOfRange.pending = false;
    Error_Report(format, g_ArrayOutOfRange.index, g_ArrayOutOfRange.length);
    return true;
}

// A new array for the result, owned by the current self, pre-grown to n elements (the number 0).
Array* NewResult(RValue& result, int32_t n)
{
    Array* a = RefArray_Create();
    a->owner = g_CurrentArrayOwner;
    if (n > 0)
        a->Resize(n);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = a;
    return a;
}

// Stores a copy of the value at i of an array whose storage holds i.
void Put(Array* a, int32_t i, const RValue* v)
{
    GCContextScope scope(RefArray_Object(a));
    RValue_Assign(&a->items[i], v);
}

void CopyInto(RValue& result, const RValue* v)
{
    RValue_FreeIfRef(&result);
    RValue_CopyInit(&result, v);
}

bool Equal(const RValue* a, const RValue* b)
{
    return RValue_Compare(a, b, g_CompareEpsilon, COMPARE_EQUALITY) == 0;
}

// Runs while the current self is the array's owner, so the writes never copy.
class OwnerScope {
public:
    explicit OwnerScope(const Array* a) : saved_(g_CurrentArrayOwner) { g_CurrentArrayOwner = a->owner; }
    ~OwnerScope() { g_CurrentArrayOwner = saved_; }

private:
    void* saved_;
};

// One call of a method for an element: (element, index), or (accumulator,
// element, index). The element is passed as a copy with its own reference, so
// a method that changes the array cannot free what it was handed.
class MethodCaller {
public:
    MethodCaller(CInstance* self, CInstance* other, const RValue* method) : self_(self), other_(other), method_(method)
    {
        RValue_Set(&result_, KIND_UNDEFINED, 0);
    }
    ~MethodCaller() { RValue_FreeIfRef(&result_); }
    const RValue* Call(const RValue* element, int32_t index) { return Run(nullptr, element, index); }
    const RValue* Call(const RValue* accumulator, const RValue* element, int32_t index)
    {
        return Run(accumulator, element, index);
    }
    // Calls with the index alone.
    const RValue* CallIndex(int32_t index)
    {
        RValue arg;
        RValue_FromReal(&arg, index);
        RValue_Reset(&result_);
        Call_IfMethod(self_, other_, &result_, method_, 1, &arg);
        return &result_;
    }
    bool Truth() const { return RValue_GetBool(&result_); }
    const RValue* Result() const { return &result_; }

private:
    const RValue* Run(const RValue* accumulator, const RValue* element, int32_t index)
    {
        RValue args[3];
        int n = 0;
        if (accumulator != nullptr)
            RValue_CopyInit(&args[n++], accumulator);
        RValue_CopyInit(&args[n++], element);
        RValue_FromReal(&args[n++], index);
        RValue_Reset(&result_);
        struct Release {
            RValue* a;
            int n;
            ~Release()
            {
                for (int i = 0; i < n; ++i)
                    RValue_FreeIfRef(&a[i]);
            }
        } release{args, n};
        Call_IfMethod(self_, other_, &result_, method_, n, args);
        return &result_;
    }

    CInstance* self_;
    CInstance* other_;
    const RValue* method_;
    RValue result_;
};

// The element at i while the walk is still inside the array (a method may shorten it); null after.
const RValue* ItemIfPresent(const RValue* arrayValue, int32_t i)
{
    const Array* a = IsArray(arrayValue) ? arrayValue->arr : nullptr;
    return a != nullptr && i >= 0 && i < a->length ? &a->items[i] : nullptr;
}

// Values keyed by RValue_Hash and compared with the epsilon, each with a mark.
class ValueSet {
public:
    int* Find(const RValue* v)
    {
        auto range = map_.equal_range(RValue_Hash(v));
        for (auto it = range.first; it != range.second; ++it)
            if (Equal(it->second.value, v))
                return &it->second.mark;
        return nullptr;
    }
    // The mark of the value, entered with mark when new; *isNew tells which.
    int* Insert(const RValue* v, int mark, bool* isNew)
    {
        int* found = Find(v);
        *isNew = found == nullptr;
        if (found != nullptr)
            return found;
        return &map_.emplace(RValue_Hash(v), Entry{v, mark})->second.mark;
    }

private:
    struct Entry {
        const RValue* value;
        int mark;
    };
    std::unordered_multimap<uint32_t, Entry> map_;
};

// array_set_2D and its forms: their names as their messages spell them.
struct Set2DNames {
    const char* lower; // "array_set_2d..."
    const char* upper; // "array_set_2D..."
};

enum class SetForm { Plain, Pre, Post };

void Set2D(RValue& result, CInstance* self, int argc, RValue* args, SetForm form, const Set2DNames& names)
{
    if (argc != 4) {
        Error_Report("%s :: takes 4 arguments", names.lower);
        return;
    }
    RValue* outer = Followed(&args[0]);
    if (!IsArray(outer) || outer->arr == nullptr) {
        Error_Report("%s :: argument 0 is not an array", names.lower);
        return;
    }
    const int32_t i = RValue_GetInt32Arg(args, 1);
    const int32_t j = RValue_GetInt32Arg(args, 2);
    char message[96];
    std::snprintf(message, sizeof message, "%s :: variable Index [%%d] out of range [%%d]", names.lower);
    RValue slot;
    RValue_Set(&slot, KIND_UNDEFINED, 0);
    g_ArrayOutOfRange.pending = false;
    {
        OwnerScope owner(outer->arr);
        RValue_ReadIndexed(&slot, outer, self, i, true, true);
    }
    if (ReportOutOfRange(message) || RValue_Kind(&slot) != KIND_PTR)
        return;
    RValue* inner = Followed(&slot);
    if (!IsArray(inner) || inner->arr == nullptr) {
        Error_Report("%s :: first referenced entry is not an array", names.upper);
        return;
    }
    if (form == SetForm::Post && j >= 0 && j < inner->arr->length)
        CopyInto(result, &inner->arr->items[j]);
    Array_SetOwnedValue(inner, &args[3], self, j);
    if (ReportOutOfRange(message))
        return;
    if (form == SetForm::Pre)
        CopyInto(result, &args[3]);
}

// The array argument of a built-in that changes it in place.
Array* WritableArg(RValue* args, int index) { return RValue_GetArrayArg(args, index, true); }

// Sorts the indices 0..n-1 with a merge sort that stays in bounds whatever the
// comparison answers (script comparisons need not be consistent).
template <class Less>
void SortIndices(std::vector<int32_t>& order, Less less)
{
    std::vector<int32_t> scratch(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, order.size());
            const size_t hi = std::min(lo + 2 * width, order.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                scratch[out++] = less(order[b], order[a]) ? order[b++] : order[a++];
            while (a < mid)
                scratch[out++] = order[a++];
            while (b < hi)
                scratch[out++] = order[b++];
        }
        order.swap(scratch);
    }
}

// 8·m swaps of two drawn positions of a window of m elements.
void Shuffle(RValue* window, int32_t m)
{
    for (int64_t s = 0; m > 0 && s < 8 * int64_t(m); ++s) {
        const uint32_t a = Random_IRandom(m);
        const uint32_t b = Random_IRandom(m);
        std::swap(window[a], window[b]);
    }
}

bool ArraysEqual(const Array* a, const Array* b, int depth)
{
    if (a == b)
        return true;
    if (Count(a) != Count(b) || depth > 512) // a depth bound keeps arrays that hold themselves finite
        return Count(a) == 0 && Count(b) == 0;
    for (int32_t i = 0; i < Count(a); ++i) {
        const RValue* x = &a->items[i];
        const RValue* y = &b->items[i];
        if (IsArray(x) && IsArray(y)) {
            if (!ArraysEqual(x->arr, y->arr, depth + 1))
                return false;
        } else if (!Equal(x, y)) {
            return false;
        }
    }
    return true;
}

} // namespace

// --- checked helpers --------------------------------------------------------------------------
RValue* Array_GetChecked(RValue* result, RValue* value, int32_t index, bool forWriting)
{
    RValue* v = Followed(value);
    if (!IsArray(v) || v->arr == nullptr) {
        RValue_Reset(result);
        return result;
    }
    g_ArrayOutOfRange.pending = false;
    RValue_ReadIndexed(result, v, nullptr, index, forWriting, false);
    ReportOutOfRange("array_get :: Index [%d] out of range [%d]");
    return result;
}

void Array_SetChecked(RValue* value, int32_t index, RValue* newValue)
{
    RValue* v = ArrayToSet(value, 3, "array_set");
    if (v == nullptr)
        return;
    g_ArrayOutOfRange.pending = false;
    Array_SetOwnedValue(v, newValue, nullptr, index);
    ReportOutOfRange("array_set :: variable Index [%d] out of range [%d]");
}

// --- access -----------------------------------------------------------------------------------
void F_ArrayLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IsArray(&args[0]) && args[0].arr != nullptr)
        RValue_FromReal(&result, args[0].arr->length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, argc == 1 && IsArray(&args[0]) ? Count(args[0].arr) : 0);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, 0);
    if (!IsArray(&args[0]))
        return;
    const int32_t i = RValue_GetInt32Arg(args, 1);
    if (const RValue* item = ItemIfPresent(&args[0], i); item != nullptr && IsArray(item))
        RValue_FromReal(&result, Count(item->arr));
}

void F_ArrayGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* v = Followed(&args[0]);
    if (!IsArray(v)) {
        Error_Report("array_get :: argument 0 is not an array %d(%08x)", int(v->kind), v->kind);
        return;
    }
    if (v->arr == nullptr) {
        Error_Report("array_get :: takes 2 arguments");
        return;
    }
    const int32_t index = RValue_GetInt32Arg(args, 1);
    const bool forWriting = argc > 2 && RValue_GetBool(&args[2]);
    g_ArrayOutOfRange.pending = false;
    RValue_ReadIndexed(&result, v, self, index, forWriting, false);
    ReportOutOfRange("array_get :: Index [%d] out of range [%d]");
}

void F_ArraySet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* v = ArrayToSet(&args[0], argc, "array_set");
    if (v == nullptr)
        return;
    const int32_t index = RValue_GetInt32Arg(args, 1);
    g_ArrayOutOfRange.pending = false;
    Array_SetOwnedValue(v, &args[2], self, index);
    ReportOutOfRange("array_set :: variable Index [%d] out of range [%d]");
}

void F_ArraySetPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* v = ArrayToSet(&args[0], argc, "array_set_pre");
    if (v == nullptr)
        return;
    const int32_t index = RValue_GetInt32Arg(args, 1);
    g_ArrayOutOfRange.pending = false;
    Array_SetOwnedValue(v, &args[2], self, index);
    if (!ReportOutOfRange("array_set_pre :: variable Index [%d] out of range [%d]"))
        CopyInto(result, &args[2]);
}

void F_ArraySetPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* v = ArrayToSet(&args[0], argc, "array_set_post");
    if (v == nullptr)
        return;
    const int32_t index = RValue_GetInt32Arg(args, 1);
    if (index < 0) {
        Error_Report("array_set_post :: variable Index [%d] out of range [%d]", index, v->arr->length);
        return;
    }
    if (index < v->arr->length)
        CopyInto(result, &v->arr->items[index]);
    Array_SetOwnedValue(v, &args[2], self, index);
}

void F_ArrayGet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* outer = Followed(&args[0]);
    if (IsArray(outer) && argc != 3) {
        Error_Report("array_get_2D :: takes 3 arguments");
        return;
    }
    if (!IsArray(outer) || outer->arr == nullptr) {
        Error_Report("array_get_2D :: argument 0 is not an array");
        return;
    }
    const int32_t i = RValue_GetInt32Arg(args, 1);
    const int32_t j = RValue_GetInt32Arg(args, 2);
    const char* message = "array_get_2d :: variable Index [%d] out of range [%d]";
    RValue row;
    RValue_Set(&row, KIND_UNDEFINED, 0);
    g_ArrayOutOfRange.pending = false;
    {
        OwnerScope owner(outer->arr);
        RValue_ReadIndexed(&row, outer, self, i, false, false);
    }
    struct Release {
        RValue* v;
        ~Release() { RValue_FreeIfRef(v); }
    } release{&row};
    if (ReportOutOfRange(message))
        return;
    RValue* inner = Followed(&row);
    if (!IsArray(inner) || inner->arr == nullptr) {
        Error_Report("array_get_2D :: first referenced entry is not an array");
        return;
    }
    RValue_ReadIndexed(&result, inner, self, j, false, false);
    ReportOutOfRange(message);
}

void F_ArraySet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Set2D(result, self, argc, args, SetForm::Plain, {"array_set_2d", "array_set_2D"});
}
void F_ArraySet2DPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Set2D(result, self, argc, args, SetForm::Pre, {"array_set_2d_pre", "array_set_2D_pre"});
}
void F_ArraySet2DPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    Set2D(result, self, argc, args, SetForm::Post, {"array_set_2d_post", "array_set_2D_post"});
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_CurrentArrayOwner = reinterpret_cast<void*>(static_cast<intptr_t>(RValue_GetInt64Arg(args, 0)));
}

// --- creating, copying and restructuring ---------------------------------------------------------
void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t n = argc > 0 ? RValue_GetInt32Arg(args, 0) : 0;
    Array* a = NewResult(result, n > 0 ? n : 0);
    if (argc > 1)
        for (int32_t i = Count(a) - 1; i >= 0; --i)
            Put(a, i, &args[1]);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const int32_t n = RValue_GetInt32Arg(args, 0);
    const RValue* method = RValue_GetMethodArg(args, 1, self, other);
    NewResult(result, 0);
    if (method == nullptr || n <= 0)
        return;
    RValue holder = result; // the array value stays the result's; writes go through it
    result.arr->Resize(n);
    MethodCaller call(self, other, method);
    for (int32_t i = n - 1; i >= 0; --i) {
        const RValue* r = call.CallIndex(i);
        if (i < Count(holder.arr))
            Put(holder.arr, i, r);
    }
}

void F_ArrayCopy(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc != 5) {
        Error_Report("array_copy :: takes 5 arguments");
        return;
    }
    Array* dest = WritableArg(args, 0);
    if (dest == nullptr)
        return;
    int32_t d = RValue_GetInt32Arg(args, 1);
    Array* src = RValue_GetArrayArg(args, 2, false);
    if (src == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(src->length, 5, args, 3);
    const int32_t destCount = dest->length;
    if (d < -destCount)
        d = -destCount;
    if (d < 0)
        d += destCount;
    // Within one array the range is taken first, so overlapping ranges copy whole.
    std::vector<RValue> range;
    if (dest == src) {
        range.resize(w.count);
        for (int32_t k = 0; k < w.count; ++k)
            RValue_CopyInit(&range[k], &src->items[w.At(k)]);
    }
    for (int32_t k = w.count - 1; k >= 0; --k) {
        RValue* item = dest == src ? &range[k] : &src->items[w.At(k)];
        Array_SetOwnedValue(&args[0], item, self, d + k);
    }
    for (RValue& v : range)
        RValue_FreeIfRef(&v);
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Array* a = WritableArg(args, 0))
        a->Resize(RValue_GetInt32Arg(args, 1));
}

void F_ArrayPush(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    const int32_t n = a->length;
    OwnerScope owner(a);
    for (int i = argc - 1; i >= 1; --i) // the highest index first: storage grows once
        Array_SetOwnedValue(&args[0], &args[i], self, n + i - 1);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr || a->length == 0)
        return;
    RValue* last = &a->items[a->length - 1];
    result = *last; // the reference moves to the result
    RValue_Set(last, KIND_UNDEFINED, 0);
    a->Resize(a->length - 1);
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr || a->length == 0)
        return;
    result = a->items[0];
    std::memmove(static_cast<void*>(a->items), a->items + 1, sizeof(RValue) * (a->length - 1));
    RValue_Set(&a->items[a->length - 1], KIND_UNDEFINED, 0);
    a->Resize(a->length - 1);
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        Error_Report("array_insert :: takes at least 3 arguments");
        return;
    }
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    int32_t index = RValue_GetInt32Arg(args, 1);
    const int32_t n = a->length;
    if (index < -n)
        index = -n;
    if (index < 0)
        index += n;
    const int32_t k = argc - 2;
    const int64_t newCount = int64_t(std::max(index, n)) + k;
    if (newCount > INT32_MAX || !a->Resize(static_cast<int32_t>(newCount)))
        return;
    if (index < n) {
        std::memmove(static_cast<void*>(a->items + index + k), a->items + index, sizeof(RValue) * (n - index));
        for (int32_t i = 0; i < k; ++i)
            RValue_FromReal(&a->items[index + i], 0);
    }
    OwnerScope owner(a);
    for (int32_t i = 0; i < k; ++i)
        Put(a, index + i, &args[2 + i]);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 3) {
        Error_Report("array_delete :: takes 3 arguments.");
        return;
    }
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    if (w.count <= 0)
        return;
    const int32_t low = w.Lowest();
    for (int32_t i = low; i < low + w.count; ++i)
        RValue_Reset(&a->items[i]);
    const int32_t n = a->length;
    std::memmove(static_cast<void*>(a->items + low), a->items + low + w.count,
                 sizeof(RValue) * (n - low - w.count));
    for (int32_t i = n - w.count; i < n; ++i)
        RValue_Set(&a->items[i], KIND_UNDEFINED, 0);
    a->Resize(n - w.count);
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Array* a = RValue_GetArrayArg(args, 0, false);
    if (Count(a) > 0)
        CopyInto(result, &a->items[0]);
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Array* a = RValue_GetArrayArg(args, 0, false);
    if (Count(a) > 0)
        CopyInto(result, &a->items[a->length - 1]);
}

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        Error_Report("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    int64_t total = 0;
    for (int i = 0; i < argc; ++i) {
        Array* a = RValue_GetArrayArg(args, i, false);
        if (a == nullptr && !IsArray(&args[i]))
            return;
        total += Count(a);
    }
    if (total > INT32_MAX)
        return;
    Array* out = NewResult(result, static_cast<int32_t>(total));
    int32_t at = 0;
    for (int i = 0; i < argc; ++i)
        for (int32_t k = 0; k < Count(args[i].arr); ++k)
            Put(out, at++, &args[i].arr->items[k]);
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2)
        Error_Report("array_equals :: takes 2 arguments");
    const bool equal = argc >= 2 && IsArray(&args[0]) && IsArray(&args[1]) && ArraysEqual(args[0].arr, args[1].arr, 0);
    RValue_FromBool(&result, equal);
}

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Array* a = RValue_GetArrayArg(args, 0, false);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    Array* out = NewResult(result, w.count);
    for (int32_t k = 0; k < w.count; ++k)
        Put(out, w.count - 1 - k, &a->items[w.At(k)]);
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    for (int32_t k = 0; k < w.count / 2; ++k)
        std::swap(a->items[w.At(k)], a->items[w.At(w.count - 1 - k)]);
    RValue_FromReal(&result, w.count);
}

void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Array* a = RValue_GetArrayArg(args, 0, false);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    Array* out = NewResult(result, w.count);
    for (int32_t k = 0; k < w.count; ++k)
        Put(out, k, &a->items[w.Lowest() + k]);
    Shuffle(out->items, w.count);
}

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    Shuffle(a->items + (w.count > 0 ? w.Lowest() : 0), w.count);
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    const int32_t n = a->length;
    std::vector<int32_t> order(n);
    for (int32_t i = 0; i < n; ++i)
        order[i] = i;
    RValue* arrayValue = &args[0];
    // Comparisons read the elements where they are now: a comparison method may change the array.
    auto item = [arrayValue](int32_t i) { return ItemIfPresent(arrayValue, i); };
    if (RValue_Kind(&args[1]) == KIND_BOOL) {
        const int sign = args[1].real != 0 ? 1 : -1;
        SortIndices(order, [&](int32_t x, int32_t y) {
            const RValue* p = item(x);
            const RValue* q = item(y);
            return p != nullptr && q != nullptr && sign * RValue_Compare(p, q, g_CompareEpsilon, COMPARE_ORDERING) < 0;
        });
    } else {
        const RValue* method = RValue_GetMethodArg(args, 1, self, other);
        if (method == nullptr)
            return;
        RValue r;
        RValue_Set(&r, KIND_UNDEFINED, 0);
        SortIndices(order, [&](int32_t x, int32_t y) {
            const RValue* p = item(x);
            const RValue* q = item(y);
            if (p == nullptr || q == nullptr)
                return false;
            RValue pair[2];
            RValue_CopyInit(&pair[0], p);
            RValue_CopyInit(&pair[1], q);
            RValue* pointers[2] = {&pair[0], &pair[1]};
            RValue_Reset(&r);
            Call_Method(self, other, &r, 2, method, pointers);
            RValue_FreeIfRef(&pair[0]);
            RValue_FreeIfRef(&pair[1]);
            const bool less = RValue_GetInt32(&r) < 0;
            RValue_Reset(&r);
            return less;
        });
    }
    // The order is applied only to the array it was made for.
    if (!IsArray(arrayValue) || arrayValue->arr != a || a->length != n || n == 0)
        return;
    std::vector<RValue> sorted(n);
    for (int32_t i = 0; i < n; ++i)
        sorted[i] = a->items[order[i]];
    std::memcpy(static_cast<void*>(a->items), sorted.data(), sizeof(RValue) * n);
}

// --- search and sets -------------------------------------------------------------------------------
namespace {
// The index of the first element the walk from argument 2 visits that equals
// argument 1; -1 for none, or when argument 0 is no array.
int32_t FirstEqualIndex(int argc, RValue* args)
{
    Array* a = RValue_GetArrayArg(args, 0, false);
    if (a == nullptr)
        return -1;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 2);
    for (int32_t k = 0; k < w.count; ++k)
        if (Equal(&a->items[w.At(k)], &args[1]))
            return w.At(k);
    return -1;
}
} // namespace

// The result is set before the arguments are read: an error they raise leaves it.
void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    RValue_FromReal(&result, FirstEqualIndex(argc, args));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    RValue_FromBool(&result, FirstEqualIndex(argc, args) >= 0);
}

void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    Array* a = RValue_GetArrayArg(args, 0, false);
    Array* values = a != nullptr ? RValue_GetArrayArg(args, 1, false) : nullptr;
    if (values == nullptr)
        return;
    const bool all = argc > 2 && RValue_GetBool(&args[2]);
    if (values->length == 0) {
        RValue_FromBool(&result, true);
        return;
    }
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 3);
    int32_t matched = 0;
    for (int32_t k = 0; k < w.count; ++k) {
        const RValue* e = &a->items[w.At(k)];
        for (int32_t v = 0; v < values->length; ++v) {
            if (!Equal(e, &values->items[v]))
                continue;
            if (!all) {
                RValue_FromBool(&result, true);
                return;
            }
            ++matched;
            break;
        }
    }
    RValue_FromBool(&result, all && w.count > 0 && matched == values->length);
}

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Array* a = RValue_GetArrayArg(args, 0, false);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    Array* out = NewResult(result, w.count);
    ValueSet seen;
    int32_t kept = 0;
    for (int32_t k = 0; k < w.count; ++k) {
        bool isNew;
        seen.Insert(&a->items[w.At(k)], 0, &isNew);
        if (isNew)
            Put(out, kept++, &a->items[w.At(k)]);
    }
    out->Resize(kept);
}

void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Array* a = WritableArg(args, 0);
    if (a == nullptr)
        return;
    const ArrayWalk w = Array_WalkArgs(a->length, argc, args, 1);
    // The distinct values are gathered as copies first: the writes land on walked positions.
    std::vector<RValue> distinct;
    ValueSet seen;
    for (int32_t k = 0; k < w.count; ++k) {
        bool isNew;
        seen.Insert(&a->items[w.At(k)], 0, &isNew);
        if (isNew)
            distinct.push_back(a->items[w.At(k)]);
    }
    for (RValue& v : distinct)
        RValue_AddRef(&v);
    for (size_t k = 0; k < distinct.size(); ++k) {
        Put(a, w.At(static_cast<int32_t>(k)), &distinct[k]);
        RValue_FreeIfRef(&distinct[k]);
    }
    RValue_FromReal(&result, static_cast<double>(distinct.size()));
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        Error_Report("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    Array* out = NewResult(result, 0);
    ValueSet seen;
    int32_t kept = 0;
    for (int i = 0; i < argc; ++i) {
        Array* a = RValue_GetArrayArg(args, i, false);
        if (a == nullptr)
            return;
        for (int32_t k = 0; k < a->length; ++k) {
            bool isNew;
            seen.Insert(&a->items[k], 0, &isNew);
            if (isNew) {
                out->Resize(kept + 1);
                Put(out, kept++, &a->items[k]);
            }
        }
    }
}

void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        Error_Report("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    for (int i = 0; i < argc; ++i)
        if (RValue_GetArrayArg(args, i, false) == nullptr && !IsArray(&args[i]))
            return;
    ValueSet marks;
    int32_t smallest = Count(args[0].arr);
    for (int i = 1; i < argc; ++i) {
        const Array* a = args[i].arr;
        smallest = std::min(smallest, Count(a));
        for (int32_t k = 0; k < Count(a); ++k) {
            bool isNew;
            int* mark = marks.Insert(&a->items[k], i == 1 ? 1 : 0, &isNew);
            if (!isNew && i > 1 && *mark == i - 1)
                *mark = i;
        }
    }
    Array* out = NewResult(result, smallest);
    int32_t kept = 0;
    const Array* first = args[0].arr;
    for (int32_t k = 0; k < Count(first); ++k) {
        int* mark = marks.Find(&first->items[k]);
        if (mark != nullptr && *mark == argc - 1 && kept < smallest) {
            Put(out, kept++, &first->items[k]);
            *mark = -1;
        }
    }
    out->Resize(kept);
}

// --- methods for each element ----------------------------------------------------------------------
namespace {

// The array, the method and the walk of a higher-order built-in; false when a reader refused.
struct HigherOrder {
    Array* array = nullptr;
    const RValue* method = nullptr;
    ArrayWalk walk;
    bool Read(CInstance* self, CInstance* other, int argc, RValue* args, bool writable, int offsetIndex = 2)
    {
        array = writable ? WritableArg(args, 0) : RValue_GetArrayArg(args, 0, false);
        if (array == nullptr)
            return false;
        method = RValue_GetMethodArg(args, 1, self, other);
        if (method == nullptr)
            return false;
        walk = Array_WalkArgs(array->length, argc, args, offsetIndex);
        return true;
    }
};

// Calls the method for each element of the walk still inside the array;
// visit(k, index, element, call) returns false to stop.
template <class Visit>
void ForEachCall(CInstance* self, CInstance* other, RValue* arrayValue, const HigherOrder& h, Visit visit)
{
    MethodCaller call(self, other, h.method);
    for (int32_t k = 0; k < h.walk.count; ++k) {
        const int32_t i = h.walk.At(k);
        const RValue* e = ItemIfPresent(arrayValue, i);
        if (e == nullptr)
            return;
        call.Call(e, i);
        if (!visit(k, i, call))
            return;
    }
}

// A new array of the walked elements the method answers true for; with
// `untilRefused` the walk ends at the first it answers false for.
void CopyAccepted(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, bool untilRefused)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, false))
        return;
    Array* out = NewResult(result, h.walk.count);
    int32_t kept = 0;
    ForEachCall(self, other, &args[0], h, [&](int32_t, int32_t i, MethodCaller& c) {
        if (!c.Truth())
            return !untilRefused;
        if (const RValue* e = ItemIfPresent(&args[0], i))
            Put(out, kept++, e);
        return true;
    });
    out->Resize(kept);
}

} // namespace

void F_ArrayForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (h.Read(self, other, argc, args, false))
        ForEachCall(self, other, &args[0], h, [](int32_t, int32_t, MethodCaller&) { return true; });
}

void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, false))
        return;
    bool all = true;
    ForEachCall(self, other, &args[0], h, [&](int32_t, int32_t, MethodCaller& c) { return all = c.Truth(); });
    RValue_FromBool(&result, all);
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, false))
        return;
    bool any = false;
    ForEachCall(self, other, &args[0], h, [&](int32_t, int32_t, MethodCaller& c) { return !(any = c.Truth()); });
    RValue_FromBool(&result, any);
}

void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, false))
        return;
    int32_t found = -1;
    ForEachCall(self, other, &args[0], h, [&](int32_t, int32_t i, MethodCaller& c) {
        if (c.Truth())
            found = i;
        return found < 0;
    });
    RValue_FromReal(&result, found);
}

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CopyAccepted(result, self, other, argc, args, false);
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CopyAccepted(result, self, other, argc, args, true);
}

void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, true))
        return;
    int32_t kept = 0;
    ForEachCall(self, other, &args[0], h, [&](int32_t, int32_t i, MethodCaller& c) {
        if (c.Truth()) {
            const RValue* e = ItemIfPresent(&args[0], i);
            const int32_t to = h.walk.At(kept);
            if (e != nullptr && ItemIfPresent(&args[0], to) != nullptr) {
                RValue keep;
                RValue_CopyInit(&keep, e);
                Put(args[0].arr, to, &keep);
                RValue_FreeIfRef(&keep);
                ++kept;
            }
        }
        return true;
    });
    RValue_FromReal(&result, kept);
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, false))
        return;
    Array* out = NewResult(result, h.walk.count);
    ForEachCall(self, other, &args[0], h, [&](int32_t k, int32_t, MethodCaller& c) {
        Put(out, k, c.Result());
        return true;
    });
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, true))
        return;
    ForEachCall(self, other, &args[0], h, [&](int32_t, int32_t i, MethodCaller& c) {
        if (ItemIfPresent(&args[0], i) != nullptr)
            Put(args[0].arr, i, c.Result());
        return true;
    });
    RValue_FromReal(&result, h.walk.count);
}

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    HigherOrder h;
    if (!h.Read(self, other, argc, args, false, 3))
        return;
    RValue accumulator;
    int32_t k = 0;
    if (argc >= 3) {
        RValue_CopyInit(&accumulator, &args[2]);
    } else if (h.walk.count == 0) {
        Error_Report("array_reduce :: called with both empty array and no initial value");
        return;
    } else {
        RValue_CopyInit(&accumulator, &h.array->items[h.walk.start]);
        k = 1;
    }
    struct Release {
        RValue* v;
        ~Release() { RValue_FreeIfRef(v); }
    } release{&accumulator};
    MethodCaller call(self, other, h.method);
    for (; k < h.walk.count; ++k) {
        const int32_t i = h.walk.At(k);
        const RValue* e = ItemIfPresent(&args[0], i);
        if (e == nullptr)
            break;
        const RValue* r = call.Call(&accumulator, e, i);
        RValue_Assign(&accumulator, r);
    }
    CopyInto(result, &accumulator);
}
