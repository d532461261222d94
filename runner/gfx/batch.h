// The vertex batch every drawing operation writes into: vertices of one
// primitive kind, texture and vertex format collect in one CPU block and
// are drawn with one call through a ring of dynamic device vertex buffers.
// Also the built-in shaders with their input layouts, and the device
// buffers behind frozen vertex buffers.
#pragma once

#include "gfx/gr_device.h"

#include <cstdint>
#include <vector>

struct GRTexture;

// Primitive kinds.
enum : int {
    PR_POINTLIST = 1, PR_LINELIST, PR_LINESTRIP, PR_TRIANGLELIST, PR_TRIANGLESTRIP, PR_TRIANGLEFAN,
};

// A device vertex buffer: a ring buffer (flags 2) or a frozen one (0).
struct GR_VertexBuffer {
    GR_VertexBuffer* next = nullptr;
    uint32_t flags = 0;
    GRHandle buffer = 0;
    uint32_t format = 0, stride = 0;
    uint32_t used = 0, size = 0;
    uint64_t lastFrame = 0;
};

struct GRBatchStats {
    uint64_t reservations, drawCalls, verticesThisFrame, maxVerticesFrame, largestBatch, ringBuffers,
        longestRingSearch, drawCallsLastFrame;
    uint64_t alignedDraws; // draws the batch told the device were aligned copies
    uint64_t trimmedTexels; // texels left out of copies as fully transparent (see g_BatchTrimTransparent)
    uint64_t evenedCopies;  // batches whose stretched copies were cut into aligned pieces (see g_BatchEvenStretches)
};

// Vertex memory for n vertices of the kind, texture and format; valid until
// the next call into the batch.
void* GR_Batch_AllocVerts(int kind, GRTexture* texture, uint32_t format, int n);
void GR_Batch_Unreserve(int n);
// Draws what is pending, then applies pending render states.
void GR_Batch_Flush();
// End of frame: the frame number moves on; a pending batch is dropped.
void GR_Batch_NewFrame();
uint32_t GR_Batch_MaxBytes();
// A texture being freed stops being the batch's texture.
void GR_Batch_ForgetTexture(GRTexture* texture);
// A texture's texels are about to change: what the batch learnt of them is dropped.
void GR_Batch_ForgetTexels(const GRTexture* texture);
// The stride of a format value; "Invalid vertex format" and 1 for a user
// value that names no record.
uint32_t GR_Batch_ResolveStride(uint32_t format);

void GR_DrawVertices(int kind, uint32_t n, uint32_t offset, uint32_t format, GRHandle buffer);
// Whether the batch tells the device when a draw's vertices are all opaque
// white (on; tests turn it off to hold the device's white path against the
// plain one).
extern bool g_BatchWhiteVertices;
// Whether the batch tells the device when a draw's vertices are all at full
// alpha (on; tests turn it off to hold the device's unblended path for them
// against the blended one).
extern bool g_BatchOpaqueVertices;
// Whether the batch tells the device when a draw is rectangles on whole
// pixels, each of one colour: textured (white or tinted), each texel
// covering whole pixels, or of the colour format (see
// IGRDevice::SetAlignedCopy; on; tests turn it off to hold the device's
// fast path against the general one).
extern bool g_BatchAlignedCopies;
// Whether large magnified copies under normal blending leave out their fully
// transparent texels (on; tests turn it off to hold the trimmed picture
// against the whole copy's).
extern bool g_BatchTrimTransparent;
// Whether the trim and the cut of stretched copies keep what they found in
// the rectangles they read of a texture until the texture is written (on;
// tests turn it off to hold the kept answers against those read anew).
extern bool g_BatchKeepTrims;
// Whether the batch tells the device when an aligned copy's texels are all
// opaque white, which it then draws as the tint alone (see
// IGRDevice::SetWhiteTexels; on; tests turn it off to hold that path
// against the textured one).
extern bool g_BatchWhiteTexels;
// Whether the batch tells the device where a draw of one rectangle of one
// colour lands (see IGRDevice::SetFillPlacement; on; tests turn it off to
// hold the device's clear against the draw).
extern bool g_BatchFills;
// Whether short batches cut their point-sampled copies stretched by a
// fraction, or placed off whole pixels, into pieces of whole texels on
// whole pixels that sample the same texels (or texels alike), so that they
// are aligned copies (on; tests turn it off to hold the pieces' picture
// against the whole copy's).
extern bool g_BatchEvenStretches;
void GR_DrawVertexBuffer(int kind, uint32_t n, uint32_t offset, uint32_t format, GRTexture* texture,
                         GR_VertexBuffer* vb);
bool GR_VertexBuffer_Create(GR_VertexBuffer* vb, uint32_t format, uint32_t n, uint32_t flags);
void GR_VertexBuffer_Upload(GR_VertexBuffer* vb, const void* data, uint32_t bytes);
void GR_VertexBuffer_Release(GR_VertexBuffer* vb);

void GR_CreateBuiltinShaders();
void GR_Batch_ReleaseBuffers();
// Frees the CPU block too (the end of the run; resets keep it).
void GR_Batch_Shutdown();

// One input of a vertex shader.
struct GRShaderInput {
    int32_t usage, semanticIndex;
};
// Input layouts by format value, with a last-hit index.
struct GRInputLayoutCache {
    struct Entry {
        uint32_t format;
        GRHandle layout;
    };
    std::vector<Entry> entries;
    int lastHit = -1;
};
// Against a built-in pair, or against a user program when one is given.
GRHandle GR_GetInputLayout(uint32_t format, GRInputLayoutCache& cache, const GRShaderInput* inputs, int count,
                           int pair, GRHandle program = 0);

// What tests and the debug overlay read.
const GRBatchStats& GR_Batch_GetStats();
const GR_VertexBuffer* GR_Batch_Ring();
uint64_t GR_Batch_Frame();
uint32_t GR_Batch_BlockSize();
int GR_Batch_PendingKind();
uint32_t GR_Batch_PendingCount();
