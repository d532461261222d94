// Script vertex buffers: CPU vertex data written between a begin and an end
// against a vertex format, drawn through the batch, or, once frozen, from a
// device buffer of their own. A buffer's id is its slot in the table.
#pragma once

#include "gfx/batch.h"
#include "gfx/vertex_format.h"

#include <cstdint>
#include <vector>

struct VertexBuffer {
    std::vector<uint8_t> data;  // capacity bytes; empty once frozen
    uint32_t capacity = 0;
    uint32_t length = 0;        // bytes written
    int32_t elementIndex = 0;   // elements written of the current vertex (fast writers)
    int32_t elementCount = 0;   // elements per vertex of the format being written
    uint32_t writtenMask = 0;   // bits of the elements written of the current vertex (checked writers)
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t writingFormat = -1; // between begin and end
    int32_t dataFormat = -1;    // the format the data was last finished with
    uint32_t writingStride = 0; // the stride of the format being written
    GR_VertexBuffer* device = nullptr;
};

// A new buffer of capacity zero-filled bytes in the first free slot: its id.
int32_t VertexBuffer_New(uint32_t capacity);
// The record of an id, or null (outside the table or a free slot).
VertexBuffer* VertexBuffer_Get(int32_t id);
// Frees the data and the device buffer and empties the slot.
void VertexBuffer_Delete(int32_t id);
// Deletes every buffer (the end of the run).
void VertexBuffers_FreeAll();
// Releases the device buffers of all frozen buffers.
void VertexBuffers_ReleaseDevice();

// Starts writing against a format (the data is kept, writing starts at 0).
void VertexBuffer_Begin(VertexBuffer* vb, const VertexFormat* format);
void VertexBuffer_End(VertexBuffer* vb);
// Room for one more vertex: grows by half the capacity plus a stride when
// less than a stride is free. False when memory fails.
bool VertexBuffer_Reserve(VertexBuffer* vb);
// Stores bytes at the current vertex's offset (checked writers), then
// closes the vertex when every element is in.
void VertexBuffer_WriteElement(VertexBuffer* vb, const VertexFormat* format, const VertexFormatElement& element,
                               const void* bytes);
// Appends bytes as the next element (fast writers).
void VertexBuffer_Append(VertexBuffer* vb, const void* bytes, uint32_t count);

// Kinds whose large buffers go into the batch in pieces: the vertices of
// one primitive; 0 for kinds that cannot be split.
int VertexBuffer_PieceUnit(int kind);
// Draws the buffer: through the batch (in pieces when large), or from its
// device buffer when frozen. Checks of the format are the caller's.
void VertexBuffer_Submit(VertexBuffer* vb, int kind, GRTexture* texture);
// Uploads the data into a device buffer of its own and drops the CPU copy.
void VertexBuffer_Freeze(VertexBuffer* vb);
// Replaces the data by bytes (a vertex count of whole strides of format).
bool VertexBuffer_SetData(VertexBuffer* vb, const VertexFormat* format, const uint8_t* bytes, uint32_t length,
                          int32_t vertexCount);
