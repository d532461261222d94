#include "value/array.h"

#include "value/error.h"
#include "value/gc_thread.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/rvalue.h"

#include <climits>
#include <cstring>

bool g_ArrayCopyOnWrite = true;
ArrayOutOfRange g_ArrayOutOfRange = {false, 0, 0};
RefDynamicArrayOfRValue* g_LastIndexedArray = nullptr;

namespace {

constexpr int kNoIndex = INT_MIN;

bool IsArray(const RValue* v) { return RValue_Kind(v) == KIND_ARRAY; }

// The container for a store that has no object of its own.
TBObjectBase* ContextOrGlobal()
{
    TBObjectBase* top = GCContext_Top();
    return top != nullptr ? top : g_pGlobalObject;
}

// The property accessor a value holds, if any.
bool HeldAccessor(const RValue* v, AccessorParts* parts)
{
    return RValue_Kind(v) == KIND_OBJECT && v->obj != nullptr &&
           TBObjectBase_GetKind(v->obj) == kObjectKindAccessor && Accessor_GetParts(v->obj, parts);
}

// Calls an accessor's getter (no value) or setter for its bound object, else
// self: argument count 1, the arguments {value, index} or {index}.
bool AccessorCall(const AccessorParts& parts, ScriptRoutine routine, const char* missing, TBObjectBase* self,
                  RValue* result, RValue* value, int index)
{
    if (routine == nullptr) {
        Error_Report("%s", missing);
        return false;
    }
    TBObjectBase* target = parts.bound != nullptr ? parts.bound : self;
    if (target == nullptr) {
        Error_Report("Dynamically bound property called with NULL self");
        return false;
    }
    RValue indexValue;
    RValue_FromInt64(&indexValue, index);
    RValue* args[] = {value != nullptr ? value : &indexValue, &indexValue};
    routine(target, target, result, 1, args);
    return true;
}

// Reads through an accessor's getter with the index as its one argument.
void AccessorGet(const AccessorParts& parts, RValue* result, TBObjectBase* self, int index)
{
    RValue_Reset(result); // the getter writes a fresh result
    if (!AccessorCall(parts, parts.getter, "Unable to get property", self, result, nullptr, index))
        return;
    uint32_t kind = RValue_Kind(result);
    if (kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR)
        GC_WriteBarrier(GCContext_Top(), result->obj);
}

RefDynamicArrayOfRValue* NewOwnedArray(void* owner)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->owner = owner;
    return array;
}

// Makes the value hold a new empty array and tells the collector.
RefDynamicArrayOfRValue* MakeEmptyArray(RValue* v, void* owner, TBObjectBase* container)
{
    RValue_FreeIfRef(v);
    RefDynamicArrayOfRValue* array = NewOwnedArray(owner);
    v->arr = array;
    v->kind = KIND_ARRAY;
    GC_WriteBarrier(container, RefArray_Object(array));
    return array;
}

// A shared array written under another owner becomes this value's own copy.
RefDynamicArrayOfRValue* CopyOnWrite(RValue* v, TBObjectBase* container)
{
    RefDynamicArrayOfRValue* copy = RefArray_CopyForOwner(v->arr, g_CurrentArrayOwner, 0, INT32_MAX);
    v->arr = copy;
    GC_WriteBarrier(container, RefArray_Object(copy));
    return copy;
}

bool MustCopy(const RefDynamicArrayOfRValue* array)
{
    return g_ArrayCopyOnWrite && array->owner != g_CurrentArrayOwner && array->count != 1;
}

// Grows to exactly length items (the new ones are the number 0).
bool Grow(RefDynamicArrayOfRValue* array, int64_t length)
{
    if (length > INT32_MAX)
        return false;
    void* items = Memory_Realloc(array->items, static_cast<size_t>(length) * sizeof(RValue), MEM_HERE);
    if (items == nullptr)
        return false;
    array->items = static_cast<RValue*>(items);
    array->length = static_cast<int32_t>(length);
    return true;
}

void SetOutOfRange(int index, int length)
{
    g_ArrayOutOfRange = {true, index, length};
}

// The store part of RValue_WriteIndexed and Array_SetOwnedValue.
void StoreIntoArray(RefDynamicArrayOfRValue* array, RValue* value, TBObjectBase* self, int index)
{
    if (array->owner == nullptr)
        array->owner = g_CurrentArrayOwner;
    if ((array->flags & kArrayImmutable) != 0)
        Error_Report("Unable to write to immutable array");
    if (index >= array->length) {
        RValue* old = array->items;
        int32_t oldLength = array->length;
        if (!Grow(array, int64_t(index) + 1))
            return;
        // A value that is an item of this array moved with its storage.
        uintptr_t at = reinterpret_cast<uintptr_t>(value);
        uintptr_t begin = reinterpret_cast<uintptr_t>(old);
        if (old != nullptr && at >= begin && at < begin + sizeof(RValue) * oldLength)
            value = array->items + (at - begin) / sizeof(RValue);
    }
    if (index < 0) {
        SetOutOfRange(index, array->length);
        return;
    }
    GCContextScope scope(RefArray_Object(array));
    Value_StoreElement(&array->items[index], value, self, index);
}

} // namespace

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : TBObjectBase(0, kMemberKindUnset)
{
    objectKind = kObjectKindArray;
    GC_EnterObject(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    RefArray_ReleaseItems(this);
    Memory_Free(items);
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    for (int32_t i = 0; i < length; ++i)
        GC_MarkValue(&items[i]);
    return true;
}

void RefDynamicArrayOfRValue::TeardownDeferred(bool keepMap, ReleaseList* list)
{
    TBObjectBase_ReleaseMembers(this, keepMap, list);
    for (int32_t i = 0; i < length; ++i)
        ReleaseList_ReleaseOrDefer(list, &items[i], 0);
    length = 0;
    if (list == nullptr)
        delete this;
    else
        list->arrays.Push(this); // deleted by the collector thread once the values are released
}

bool RefDynamicArrayOfRValue::Resize(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n >= length)
        return n == length || Grow(this, n);
    for (int32_t i = n; i < length; ++i)
        RValue_Reset(&items[i]);
    if (n == 0) {
        Memory_Free(items);
        items = nullptr;
        length = 0;
        return true;
    }
    return Grow(this, n);
}

void RefArray_ReleaseItems(RefDynamicArrayOfRValue* array)
{
    for (int32_t i = 0; i < array->length; ++i)
        ReleaseList_ReleaseOrDefer(nullptr, &array->items[i], 0);
    array->length = 0;
}

void RefArray_Release(RefDynamicArrayOfRValue* array)
{
    --array->count;
}

RValue* RefArray_Item(RefDynamicArrayOfRValue* array, int index)
{
    return &array->items[index];
}

int RefArray_Length(const RefDynamicArrayOfRValue* array)
{
    return array->length;
}

void RefArray_SetOwner(RefDynamicArrayOfRValue* array)
{
    if (array->owner == nullptr)
        array->owner = g_CurrentArrayOwner;
}

RefDynamicArrayOfRValue* RefArray_Create()
{
    auto* array = new RefDynamicArrayOfRValue();
    array->count = 1;
    return array;
}

void RefArray_AddRef(RefDynamicArrayOfRValue* array)
{
    ++array->count;
    if (array->owner == nullptr)
        array->owner = g_CurrentArrayOwner;
    GC_WriteBarrier(GCContext_Top(), RefArray_Object(array));
}

RefDynamicArrayOfRValue* RefArray_CopyForOwner(RefDynamicArrayOfRValue* source, void* owner, int32_t start, int32_t length)
{
    if (source == nullptr)
        return nullptr;
    // The range is clamped to the source.
    if (start < 0)
        start = 0;
    if (start > source->length)
        start = source->length;
    if (length < 0 || length > source->length - start)
        length = source->length - start;
    RefDynamicArrayOfRValue* copy = NewOwnedArray(owner);
    if (length > 0 && Grow(copy, length)) {
        GCContextScope scope(RefArray_Object(copy));
        for (int32_t i = 0; i < length; ++i)
            RValue_CopyInit(&copy->items[i], &source->items[start + i]);
    }
    --source->count;
    return copy;
}

RValue* RValue_ArrayElement(RValue* value, int index)
{
    if (!IsArray(value)) {
        Error_Report("trying to index variable that is not an array");
        return value;
    }
    RefDynamicArrayOfRValue* array = value->arr;
    int32_t length = array != nullptr ? array->length : 0;
    if (array != nullptr && array->owner == nullptr)
        array->owner = g_CurrentArrayOwner;
    if (index < 0 || index >= length) {
        Error_Report("index out of bounds request %d maximum size is %d", index, length);
        return nullptr;
    }
    return &array->items[index];
}

RValue* RValue_MakeArrayOwned(RValue* value, int index)
{
    RefDynamicArrayOfRValue* array = IsArray(value) ? value->arr : nullptr;
    if (array == nullptr)
        array = MakeEmptyArray(value, g_CurrentArrayOwner, ContextOrGlobal());
    else if (MustCopy(array))
        array = CopyOnWrite(value, ContextOrGlobal());
    if ((array->flags & kArrayImmutable) != 0)
        Error_Report("Unable to write to immutable array");
    if (index < 0)
        return nullptr;
    if (index >= array->length && !Grow(array, int64_t(index) + 1))
        return nullptr;
    return &array->items[index];
}

RValue* RValue_ArrayElementRef(RValue* value, int index)
{
    RValue* item = RValue_MakeArrayOwned(value, index);
    GCContext_Push(RefArray_Object(value->arr));
    return item;
}

RValue* RValue_ArrayElementPtr(RValue* value, int index)
{
    if (RValue_Kind(value) == KIND_UNSET)
        Error_Report("ARRAY argument is unset");
    if (!IsArray(value) || value->arr == nullptr || index < 0 || index >= value->arr->length)
        return nullptr;
    return &value->arr->items[index];
}

void Value_StoreElement(RValue* item, RValue* value, TBObjectBase* self, int index)
{
    AccessorParts parts;
    if (HeldAccessor(item, &parts)) {
        RValue scratch;
        RValue_Set(&scratch, KIND_UNDEFINED, 0);
        AccessorCall(parts, parts.setter, "Unable to set property", self, &scratch, value, index);
        RValue_FreeIfRef(&scratch);
        return;
    }
    RValue_Assign(item, value);
}

void RValue_WriteIndexed(RValue* slot, RValue* value, TBObjectBase* self, int index)
{
    AccessorParts parts;
    if ((!IsArray(slot) && index == kNoIndex) || HeldAccessor(slot, &parts)) {
        Value_StoreElement(slot, value, self, index);
        return;
    }
    if (index == kNoIndex) { // the whole slot, which holds an array
        if (slot == value)
            return;
        if (IsArray(value) && value->arr != nullptr && value->arr->owner == nullptr)
            value->arr->owner = g_CurrentArrayOwner;
        RValue_Reset(slot);
        RValue_CopyInit(slot, value);
        return;
    }
    RefDynamicArrayOfRValue* array = IsArray(slot) ? slot->arr : nullptr;
    if (array == nullptr)
        array = MakeEmptyArray(slot, nullptr, GCContext_Top());
    else if (MustCopy(array))
        array = CopyOnWrite(slot, ContextOrGlobal());
    StoreIntoArray(array, value, self, index);
}

void Array_SetOwnedValue(RValue* arrayValue, RValue* value, TBObjectBase* self, int index)
{
    if (IsArray(arrayValue) && arrayValue->arr != nullptr)
        StoreIntoArray(arrayValue->arr, value, self, index);
}

bool RValue_ReadIndexed(RValue* result, RValue* container, TBObjectBase* self, int index, bool writeMode, bool grow)
{
    TBObjectBase* holder = self != nullptr ? self : g_pGlobalObject; // the object whose variable is read
    if (IsArray(container) && index == kNoIndex) {
        if (container->arr != nullptr && container->arr->owner == nullptr)
            container->arr->owner = g_CurrentArrayOwner;
        if (result != container) {
            RValue_FreeIfRef(result);
            RValue_CopyInit(result, container);
        }
        return true;
    }
    if (writeMode && !IsArray(container) && index != kNoIndex)
        MakeEmptyArray(container, nullptr, holder);

    if (IsArray(container) && index != kNoIndex) {
        RefDynamicArrayOfRValue* array = container->arr;
        if (array != nullptr && array->owner == nullptr)
            array->owner = g_CurrentArrayOwner;
        if (index >= 0 && array != nullptr) {
            if (writeMode && grow && index >= array->length)
                Grow(array, int64_t(index) + 1);
            if (writeMode && grow && g_ArrayCopyOnWrite && array->owner != g_CurrentArrayOwner)
                array = CopyOnWrite(container, holder);
            if (index < array->length) {
                RValue* item = &array->items[index];
                if (!writeMode) {
                    AccessorParts parts;
                    if (HeldAccessor(item, &parts)) {
                        AccessorGet(parts, result, self, index);
                    } else if (result != item) {
                        RValue_FreeIfRef(result);
                        RValue_CopyInit(result, item);
                    }
                    g_LastIndexedArray = nullptr;
                    return true;
                }
                if (!IsArray(item))
                    MakeEmptyArray(item, nullptr, RefArray_Object(array));
                RValue_FreeIfRef(result);
                RValue_Set(result, KIND_PTR, 0);
                result->ptr = item;
                g_LastIndexedArray = array;
                return true;
            }
        }
        SetOutOfRange(index, array != nullptr ? array->length : 0);
        RValue_FreeIfRef(result);
        RValue_FromReal(result, 0);
        return false;
    }

    AccessorParts parts;
    if (HeldAccessor(container, &parts)) {
        AccessorGet(parts, result, self, index);
        return true;
    }
    if (index != kNoIndex)
        Error_Report("trying to index a variable which is not an array");
    if (result != container) {
        RValue_FreeIfRef(result);
        RValue_CopyInit(result, container);
    }
    return true;
}
