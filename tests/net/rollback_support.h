// Helpers of the rollback tests: values built in code and a value printed
// as text with its sharing shown.
#pragma once

#include "value/array.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/variables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

TBObjectBase* NewObject()
{
    RValue v;
    Struct_CreateObject(&v);
    Object_SetRoot(v.obj, true); // kept while the test works on it
    return v.obj;
}

RValue ArrayOf(std::initializer_list<RValue> items)
{
    RValue v;
    RValue_Set(&v, KIND_ARRAY, 0);
    v.arr = RefArray_Create();
    v.arr->Resize(int32_t(items.size()));
    int i = 0;
    for (const RValue& item : items) {
        RValue* slot = RefArray_Item(v.arr, i++);
        RValue_FreeIfRef(slot);
        RValue_CopyInit(slot, &item);
    }
    return v;
}

RValue ObjectValue(TBObjectBase* o)
{
    RValue v;
    RValue_FromCachedObject(&v, o);
    return v;
}

// A value as text: objects and arrays numbered by first sight, so sharing and
// cycles show ("#1" again for the same one).
void Dump(const RValue& v, std::map<const void*, int>* seen, std::string* out)
{
    const auto mark = [&](const void* p) {
        const auto at = seen->find(p);
        if (at != seen->end()) {
            *out += "#" + std::to_string(at->second);
            return false;
        }
        const int n = int(seen->size()) + 1;
        seen->emplace(p, n);
        *out += "#" + std::to_string(n);
        return true;
    };
    char number[64];
    switch (RValue_Kind(&v)) {
    case KIND_STRING: *out += "\"" + std::string(RValue_StringText(&v)) + "\""; return;
    case KIND_ARRAY:
        if (!mark(v.arr))
            return;
        *out += "[";
        for (int i = 0; i < RefArray_Length(v.arr); ++i) {
            *out += i ? "," : "";
            Dump(*RefArray_Item(v.arr, i), seen, out);
        }
        *out += "]";
        return;
    case KIND_OBJECT: {
        if (!mark(v.obj))
            return;
        std::vector<std::pair<std::string, const RValue*>> members;
        TBObjectBase_ForEachMember(v.obj, [&](const auto& e) { members.emplace_back(Variable_GetName(e.key), e.value); });
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        *out += "{";
        for (const auto& [name, value] : members) {
            *out += name + ":";
            Dump(*value, seen, out);
            *out += " ";
        }
        *out += "}";
        return;
    }
    default:
        std::snprintf(number, sizeof number, "%s:%g", RValue_KindName(&v),
                      RValue_Kind(&v) == KIND_INT64 ? double(v.i64)
                      : RValue_Kind(&v) == KIND_INT32 ? double(v.i32)
                                                      : RValue_Kind(&v) == KIND_REF ? double(int32_t(v.i64))
                                                                                    : v.real);
        *out += number;
    }
}

std::string Dump(const RValue& v)
{
    std::map<const void*, int> seen;
    std::string out;
    Dump(v, &seen, &out);
    return out;
}

} // namespace
