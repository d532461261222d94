// Arrays of values: reference-counted for copy-on-write, freed by the collector.
#pragma once

#include "value/object_base.h"

#include <cstdint>

constexpr int32_t kArrayImmutable = 1; // flags bit 0: writes are refused

// The array behind an array value: an object of the collector (object kind
// 5, entered in the object table when made). The count and the owner only
// decide whether a write must copy first; the collector frees arrays.
struct RefDynamicArrayOfRValue : TBObjectBase {
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override; // frees every item, then the item storage
    bool Mark(uint32_t* bitmap, int bits) override; // also queues the objects its items hold
    // Strings, arrays and owned pointers among the items go onto the release
    // list as values; the array itself is deleted later by the collector thread.
    void TeardownDeferred(bool keepMap, ReleaseList* list) override;
    // Sets the element count (negative counts as 0): dropped elements are
    // released, new ones read as the number 0. False when storage ran out.
    bool Resize(int32_t n);

    int32_t count = 0;      // values that refer to the array
    int32_t flags = 0;
    RValue* items = nullptr; // length values in one block; null while empty
    void* owner = nullptr;  // the array owner it was created or first stored under
    int32_t length = 0;
};

// The copy-on-write switch (on by default; the game data's options may clear it).
extern bool g_ArrayCopyOnWrite;

// The pending out-of-range record: set by out-of-range accesses, turned into a
// message by the variable layer.
struct ArrayOutOfRange {
    bool pending;
    int32_t index;
    int32_t length;
};
extern ArrayOutOfRange g_ArrayOutOfRange;

// The array whose element RValue_ReadIndexed last handed out in write mode.
extern RefDynamicArrayOfRValue* g_LastIndexedArray;

// The array as an object of the collector's graph (write barrier, context stack).
inline TBObjectBase* RefArray_Object(RefDynamicArrayOfRValue* array)
{
    return array;
}

RefDynamicArrayOfRValue* RefArray_Create();
// A copy (count 1, the given owner) of length items from start (INT32_MAX:
// to the end); the source loses one reference. Null gives null.
RefDynamicArrayOfRValue* RefArray_CopyForOwner(RefDynamicArrayOfRValue* source, void* owner, int32_t start, int32_t length);
// One more value refers to the array (the copy rule of array values).
void RefArray_AddRef(RefDynamicArrayOfRValue* array);
// One value fewer; nothing is freed (the collector frees arrays).
void RefArray_Release(RefDynamicArrayOfRValue* array);
RValue* RefArray_Item(RefDynamicArrayOfRValue* array, int index); // the address of item index
int RefArray_Length(const RefDynamicArrayOfRValue* array);
// The owner becomes the current array owner when it has none.
void RefArray_SetOwner(RefDynamicArrayOfRValue* array);
// Releases every item and makes the array empty (its storage is kept).
void RefArray_ReleaseItems(RefDynamicArrayOfRValue* array);

// Element access for the game's code.
RValue* RValue_ArrayElement(RValue* value, int index);
RValue* RValue_ArrayElementRef(RValue* value, int index); // pushes the array on the context stack
RValue* RValue_MakeArrayOwned(RValue* value, int index);
RValue* RValue_ArrayElementPtr(RValue* value, int index);

// Index INT32_MIN means the whole value, no index.
bool RValue_ReadIndexed(RValue* result, RValue* container, TBObjectBase* self, int index, bool writeMode, bool grow);
void RValue_WriteIndexed(RValue* slot, RValue* value, TBObjectBase* self, int index);
void Array_SetOwnedValue(RValue* arrayValue, RValue* value, TBObjectBase* self, int index);
void Value_StoreElement(RValue* item, RValue* value, TBObjectBase* self, int index);
