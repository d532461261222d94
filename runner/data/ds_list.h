// The script list: a flat array of values that grows by an eighth once large.
#pragma once

#include "data/ds_value.h"

#include <cstdint>
#include <string>

class CDS_List {
public:
    CDS_List() = default;
    ~CDS_List(); // Clear (with the nested destroy), then the storage and the proxy go
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends a copy; a full list grows by the larger of 16 and capacity / 8.
    void Add(const RValue* v);
    // 0 <= index <= count: the value goes before index; other indexes do nothing.
    void Insert(int32_t index, const RValue* v);
    // 0 <= index < count: the element becomes a copy of the value.
    void Replace(int32_t index, const RValue* v);
    // Grows the list to index + 1 elements when needed; the old element is
    // copied to out (when given) before it is replaced. A negative index is a
    // script error ("DS_LIST index is negative (%d)\n"); returns out.
    RValue* Set(int32_t index, const RValue* v, RValue* out);
    // Removes the element at index, leaving the number 0 in the vacated last slot.
    void Delete(int32_t index);
    RValue* GetItem(int32_t index) { return index >= 0 && index < count ? &items[index] : nullptr; }
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    int32_t FindIndex(const RValue* v) const; // -1 when no element equals it
    void Sort(bool ascending);
    void Shuffle(); // count x 8 random swaps
    // Under DsMutex: destroys the lists and maps that marked elements name,
    // releases every element and detaches the proxy; the storage stays.
    void Clear();
    // Null: Clear. Otherwise a copy of the source, every slot up to its capacity.
    void Assign(const CDS_List* source);

    // The text form (ds_text.cpp).
    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    // Set while Clear runs: a nested destroy that meets this list again leaves it alone.
    bool clearing = false;
    DS_GCProxy* proxy = nullptr;

private:
    bool Reserve(int64_t slots) { return DS_Reserve(&items, &capacity, slots); }
    void Store(RValue* slot, const RValue* v) { DS_StoreInit(&proxy, DS_KIND_LIST, this, slot, v); }
};
