// Bounds-checked views of records in the game-data image. A record's whole
// fixed size is checked once when the view is made; its fields are then read
// with unaligned little-endian loads. A damaged record is refused with
// GameData_Refuse (the reporter's fatal path, never a script exception).
#pragma once

#include "code/game_image.h"
#include "core/game_data.h"

#include <cstdint>
#include <cstring>

struct RecordView {
    const uint8_t* p = nullptr;
    uint32_t offset = 0; // in the image

    uint32_t U32(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, p + at, 4);
        return v;
    }
    int32_t I32(uint32_t at) const { return int32_t(U32(at)); }
    float F32(uint32_t at) const
    {
        float v;
        std::memcpy(&v, p + at, 4);
        return v;
    }
    uint64_t U64(uint32_t at) const
    {
        uint64_t v;
        std::memcpy(&v, p + at, 8);
        return v;
    }
    bool Flag(uint32_t at) const { return U32(at) != 0; }
};

// The record of `size` bytes at `offset`: false when any of it lies outside the image.
inline bool Record_At(const GameDataImage& image, uint32_t offset, uint32_t size, RecordView* out)
{
    if (!image.Has(offset, size))
        return false;
    *out = RecordView{image.data + offset, offset};
    return true;
}

// A list {u32 count, count u32 entries}: false when the count or its entries
// do not fit inside the image.
struct ListView {
    uint32_t count = 0;
    RecordView entries;
    uint32_t Entry(uint32_t i) const { return entries.U32(4 * i); }
};

inline bool List_At(const GameDataImage& image, uint32_t offset, ListView* out)
{
    RecordView head;
    if (!Record_At(image, offset, 4, &head))
        return false;
    const uint32_t count = head.U32(0);
    if (count > (image.size - offset - 4) / 4)
        return false;
    out->count = count;
    out->entries = RecordView{image.data + offset + 4, offset + 4};
    return true;
}
