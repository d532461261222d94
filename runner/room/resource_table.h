// A resource table indexed by resource id: owned records (a slot may be
// empty) with a parallel table of names, copies of their own or read in place
// (see LoadSlots). Rooms and backgrounds share it.
#pragma once

#include "room/record_view.h"
#include "value/memory.h"
#include "value/text.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <class T>
class CResourceTable {
public:
    CResourceTable() = default;
    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;
    ~CResourceTable() { Clear(); }

    int32_t Count() const { return int32_t(items_.size()); }
    T* Get(int32_t index) const { return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr; }
    bool Exists(int32_t index) const { return Get(index) != nullptr; }
    const char* Name(int32_t index) const
    {
        return Exists(index) && names_[size_t(index)] != nullptr ? names_[size_t(index)] : "<undefined>";
    }
    int32_t FindByName(const char* name) const
    {
        if (name == nullptr)
            return -1;
        for (int32_t i = 0; i < Count(); ++i)
            if (items_[size_t(i)] && names_[size_t(i)] != nullptr && std::strcmp(names_[size_t(i)], name) == 0)
                return i;
        return -1;
    }

    // Slots dropped by shrinking are deleted; new slots are empty.
    void Resize(int32_t count)
    {
        for (size_t i = size_t(count); i < names_.size(); ++i)
            FreeName(i);
        items_.resize(size_t(count));
        names_.resize(size_t(count), nullptr);
        namesOwned_.resize(size_t(count), false);
    }
    // Slot i takes the record and a copy of the name (none for an empty slot).
    void Set(int32_t index, std::unique_ptr<T> item, const char* name)
    {
        Put(index, std::move(item), String_Duplicate(name), true);
    }
    // Puts a record in an existing slot in place of the one there, which is deleted.
    std::unique_ptr<T> Replace(int32_t index, std::unique_ptr<T> item)
    {
        std::swap(items_[size_t(index)], item);
        return item;
    }
    int32_t Append(std::unique_ptr<T> item, const char* name)
    {
        const int32_t index = Count();
        Resize(index + 1);
        Set(index, std::move(item), name);
        return index;
    }
    void Clear() { Resize(0); }

    // Fills the table from a chunk {u32 count, count u32 record offsets, 0 for
    // an empty slot}. `load` (offset, name out) makes the record at an offset,
    // or refuses it (reported) with null. False when the chunk cannot hold its
    // count or a record is refused; the slots read before stay. With
    // namesInPlace the names `load` gives lie in an image that outlives every
    // record of the table, and the slots keep them there instead of copying.
    template <class Load>
    bool LoadSlots(const uint8_t* data, uint32_t size, const char* tag, Load&& load, bool namesInPlace = false)
    {
        const GameDataSpan chunk{data, size};
        uint32_t count = 0;
        if (!chunk.Read(0, &count) || count > (size - 4) / 4) {
            GameData_Refuse("Error attempting to load wad file: %s (%u bytes) cannot hold its %u entries\n", tag, size,
                            count);
            return false;
        }
        Resize(int32_t(count));
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            chunk.Read(4 + 4 * i, &at);
            const char* name = nullptr;
            std::unique_ptr<T> item = at != 0 ? load(i, at, &name) : nullptr;
            if (at != 0 && item == nullptr) {
                Set(int32_t(i), nullptr, nullptr);
                return false;
            }
            if (namesInPlace && item != nullptr)
                Put(int32_t(i), std::move(item), name, false);
            else
                Set(int32_t(i), std::move(item), name);
        }
        return true;
    }

private:
    void FreeName(size_t i)
    {
        if (namesOwned_[i])
            Memory_Free(const_cast<char*>(names_[i]));
        names_[i] = nullptr;
        namesOwned_[i] = false;
    }
    void Put(int32_t index, std::unique_ptr<T> item, const char* name, bool owned)
    {
        items_[size_t(index)] = std::move(item);
        FreeName(size_t(index));
        names_[size_t(index)] = name;
        namesOwned_[size_t(index)] = owned && name != nullptr;
    }

    std::vector<std::unique_ptr<T>> items_;
    std::vector<const char*> names_; // null for an empty slot
    std::vector<bool> namesOwned_;   // a copy of the table's own, freed with its slot
};
