// The shared pieces of the native script faces of the animation and
// sequence objects: index arguments of property routines, texts, and list
// properties read as new arrays and written from arrays of one object kind.
#pragma once

#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace script_face {

// A property routine's index argument: the getter's first, the setter's
// second; INT32_MIN when the access has no index.
inline int32_t IndexArg(int argc, RValue** args, int which)
{
    return argc > 0 && args != nullptr && args[which] != nullptr ? RValue_GetInt32(args[which]) : INT32_MIN;
}

inline bool RefuseIndex(int32_t index)
{
    if (index == INT32_MIN)
        return false;
    Error_Report("trying to index a property which is not an array");
    return true;
}

inline void TextOrUndefined(RValue* result, const std::optional<std::string>& text)
{
    if (text)
        RValue_CreateString(result, text->c_str());
    else
        RValue_Set(result, KIND_UNDEFINED, 0);
}

inline void StoreText(std::optional<std::string>* text, RValue* value)
{
    *text = RValue_GetStringArg(value, 0);
}

// Reads a list property: a new array of the objects, or with an index the one object.
template <class T>
RValue* ReadList(RValue* result, const std::vector<T*>& list, int32_t index,
                 const char* rangeMessage = "Trying to access entry %d in an array with %d elements")
{
    const int32_t n = int32_t(list.size());
    if (index != INT32_MIN) {
        if (index < 0 || index >= n)
            Error_Report(rangeMessage, index, n);
        else
            RValue_FromCachedObject(result, list[size_t(index)]);
        return result;
    }
    RefDynamicArrayOfRValue* array = RefArray_Create();
    if (n > 0) {
        array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(n), MEM_HERE, true));
        array->length = n;
    }
    for (int32_t i = 0; i < n; ++i) {
        RValue_FromCachedObject(&array->items[i], list[size_t(i)]);
        GC_WriteBarrier(RefArray_Object(array), list[size_t(i)]);
    }
    RValue_FreeIfRef(result);
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return result;
}

// Replaces a list property from an array value of objects of the kind; false
// (and the list unchanged) for anything else. Dropped objects are left to the
// collector: another list may still hold them.
template <class T>
bool WriteList(TBObjectBase* owner, std::vector<T*>* list, RValue* value, int32_t index, int objectKind,
               const char* property, const char* entryMessage)
{
    if (index != INT32_MIN) {
        Error_Report("Can't currently set an individual element of the %s property", property);
        return false;
    }
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr)
        return false;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->length > 0 && array->items == nullptr) {
        Error_Report("Invalid array passed to %s property", property);
        return false;
    }
    std::vector<T*> taken;
    taken.reserve(size_t(std::max(array->length, 0)));
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue& item = array->items[i];
        if (RValue_Kind(&item) != KIND_OBJECT || item.obj == nullptr || item.obj->objectKind != objectKind) {
            Error_Report(entryMessage, i);
            return false;
        }
        taken.push_back(static_cast<T*>(item.obj));
    }
    *list = std::move(taken);
    for (T* t : *list)
        GC_WriteBarrier(owner, t);
    return true;
}

} // namespace script_face
