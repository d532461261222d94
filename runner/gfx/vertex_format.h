// Vertex formats: the built-in ones are named by their stride (16, 24 or
// 36); a script-defined one by its id, its number with bit 0x1000000 set.
// Script formats are built one element at a time, kept in a table of 128
// buckets (the id's low seven bits) with a one-entry cache, and deleted by
// id; ids are never reused.
#pragma once

#include "gfx/gr_device.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kVertexFormatUserBit = 0x1000000;

// Element types: 1..4 floats, 5 colour (four normalised bytes), 6 four bytes.
enum : int32_t { VFT_Float1 = 1, VFT_Float2, VFT_Float3, VFT_Float4, VFT_Colour, VFT_UByte4 };

struct VertexFormatElement {
    int32_t offset; // bytes from the vertex start
    int32_t type;
    int32_t usage;  // GRUsage
    uint32_t bit;   // 1, 2, 4, ... in declaration order
};

struct VertexFormat {
    uint32_t id = 0; // with the user bit
    std::vector<VertexFormatElement> elements;
    std::vector<GRInputElement> inputElements; // built when the format ends
    uint32_t allBits = 0;
    uint32_t stride = 0;
    uint32_t usageMask = 0; // bit (1 << usage) per usage present
};

// Bytes of an element type; 0 for any other.
uint32_t VertexFormat_TypeSize(int32_t type);

// Building: false when a format is already being built.
bool VertexFormat_Begin();
// The format being built, or null; and the bit its next element gets (0
// once 32 elements are in).
VertexFormat* VertexFormat_Building();
uint32_t VertexFormat_NextBit();
// Appends to the format being built with the next bit (shifted on).
void VertexFormat_AddElement(int32_t type, int32_t usage);
// Finishes the format being built: its id, or -1 when none is.
int32_t VertexFormat_End();
// Flushes the batch, then deletes the format (an unknown id does nothing).
void VertexFormat_Delete(uint32_t id);
// The record of an id, or null.
const VertexFormat* VertexFormat_Find(uint32_t id);
// Flushes the batch and deletes every format and the one being built.
void VertexFormats_FreeAll();

void VertexFormat_BuildElementDescs(VertexFormat& format);
void VertexFormat_FreeElementDescs(VertexFormat& format);
