#include "gfx/vertex_buffer.h"

#include "value/console.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

std::vector<VertexBuffer*> s_vertexBuffers;

void FreeDevice(VertexBuffer* vb)
{
    if (!vb->device) return;
    GR_VertexBuffer_Release(vb->device);
    delete vb->device;
    vb->device = nullptr;
}

// The batch takes at most this many bytes and vertices in one reservation.
constexpr uint32_t kMaxBatchVertices = 16384;

} // namespace

int32_t VertexBuffer_New(uint32_t capacity)
{
    auto* vb = new (std::nothrow) VertexBuffer;
    if (!vb) return -1;
    try {
        vb->data.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        delete vb;
        return -1;
    }
    vb->capacity = capacity;
    if (s_vertexBuffers.empty()) s_vertexBuffers.resize(32);
    auto slot = std::find(s_vertexBuffers.begin(), s_vertexBuffers.end(), nullptr);
    if (slot == s_vertexBuffers.end()) {
        size_t n = s_vertexBuffers.size();
        s_vertexBuffers.resize(n * 2);
        slot = s_vertexBuffers.begin() + std::ptrdiff_t(n);
    }
    *slot = vb;
    return int32_t(slot - s_vertexBuffers.begin());
}

VertexBuffer* VertexBuffer_Get(int32_t id)
{
    return id >= 0 && size_t(id) < s_vertexBuffers.size() ? s_vertexBuffers[size_t(id)] : nullptr;
}

void VertexBuffer_Delete(int32_t id)
{
    VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb) return;
    FreeDevice(vb);
    delete vb;
    s_vertexBuffers[size_t(id)] = nullptr;
}

void VertexBuffers_FreeAll()
{
    for (size_t i = 0; i < s_vertexBuffers.size(); ++i) VertexBuffer_Delete(int32_t(i));
    s_vertexBuffers.clear();
}

void VertexBuffers_ReleaseDevice()
{
    for (VertexBuffer* vb : s_vertexBuffers)
        if (vb && vb->device) GR_VertexBuffer_Release(vb->device);
}

void VertexBuffer_Begin(VertexBuffer* vb, const VertexFormat* format)
{
    vb->writtenMask = 0;
    vb->writingFormat = int32_t(format->id);
    vb->writingStride = format->stride;
    vb->length = 0;
    vb->vertexCount = 0;
    vb->elementIndex = 0;
    vb->elementCount = int32_t(format->elements.size());
}

void VertexBuffer_End(VertexBuffer* vb)
{
    vb->writtenMask = 0;
    vb->dataFormat = vb->writingFormat;
    vb->writingFormat = -1;
}

bool VertexBuffer_Reserve(VertexBuffer* vb)
{
    uint64_t needed = uint64_t(vb->length) + vb->writingStride;
    if (vb->capacity >= needed) return true;
    uint64_t grown = uint64_t(vb->capacity) + vb->capacity / 2 + vb->writingStride;
    if (grown < needed) grown = needed;
    if (grown > UINT32_MAX) return false;
    try {
        vb->data.resize(size_t(grown), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    vb->capacity = uint32_t(grown);
    return true;
}

void VertexBuffer_WriteElement(VertexBuffer* vb, const VertexFormat* format, const VertexFormatElement& e,
                               const void* bytes)
{
    uint32_t size = VertexFormat_TypeSize(e.type);
    uint64_t at = uint64_t(vb->length) + uint32_t(e.offset);
    // A format deleted and remade mid-vertex could outgrow the room reserved.
    if (at + size > vb->data.size()) return;
    std::memcpy(vb->data.data() + at, bytes, size);
    vb->writtenMask |= e.bit;
    if (vb->writtenMask == format->allBits) {
        vb->writtenMask = 0;
        ++vb->vertexCount;
        vb->length += format->stride;
    }
}

void VertexBuffer_Append(VertexBuffer* vb, const void* bytes, uint32_t count)
{
    if (uint64_t(vb->length) + count > vb->data.size()) return; // past any room a begin gave
    std::memcpy(vb->data.data() + vb->length, bytes, count);
    vb->length += count;
    if (++vb->elementIndex >= vb->elementCount) {
        vb->elementIndex = 0;
        ++vb->vertexCount;
    }
}

int VertexBuffer_PieceUnit(int kind)
{
    switch (kind) {
    case PR_POINTLIST: return 1;
    case PR_LINELIST: return 2;
    case PR_TRIANGLELIST: return 3;
    default: return 0;
    }
}

void VertexBuffer_Freeze(VertexBuffer* vb)
{
    if (!vb->device) {
        vb->device = new GR_VertexBuffer;
        uint32_t count = vb->vertexCount > 0 ? uint32_t(vb->vertexCount) : 0;
        GR_VertexBuffer_Create(vb->device, uint32_t(vb->dataFormat), count, 0);
        GR_VertexBuffer_Upload(vb->device, vb->data.data(), vb->length);
    }
    vb->frozen = true;
    vb->data.clear();
    vb->data.shrink_to_fit();
}

void VertexBuffer_Submit(VertexBuffer* vb, int kind, GRTexture* texture)
{
    if (vb->frozen && kind != PR_TRIANGLEFAN) {
        if (!vb->device) VertexBuffer_Freeze(vb);
        GR_Batch_Flush();
        GR_DrawVertexBuffer(kind, uint32_t(std::max(vb->vertexCount, 0)), 0, uint32_t(vb->dataFormat), texture,
                            vb->device);
        return;
    }
    const VertexFormat* format = VertexFormat_Find(uint32_t(vb->dataFormat));
    if (!format || vb->vertexCount <= 0 || !format->stride) return;
    const uint32_t stride = format->stride, total = uint32_t(vb->vertexCount);
    // Never read past what was written, whatever the count says.
    const uint32_t available = std::min<uint32_t>(total, uint32_t(vb->data.size() / stride));
    if (uint64_t(available) * stride < GR_Batch_MaxBytes() && available < kMaxBatchVertices) {
        void* dst = GR_Batch_AllocVerts(kind, texture, format->id, int(available));
        std::memcpy(dst, vb->data.data(), size_t(available) * stride);
        return;
    }
    int unit = VertexBuffer_PieceUnit(kind);
    if (!unit) {
        DebugLogConsole.Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    uint32_t piece = std::min(GR_Batch_MaxBytes() / stride, kMaxBatchVertices);
    piece -= piece % uint32_t(unit);
    if (!piece) return;
    for (uint32_t first = 0; first < available; first += piece) {
        uint32_t n = std::min(piece, available - first);
        void* dst = GR_Batch_AllocVerts(kind, texture, format->id, int(n));
        std::memcpy(dst, vb->data.data() + size_t(first) * stride, size_t(n) * stride);
    }
}

bool VertexBuffer_SetData(VertexBuffer* vb, const VertexFormat* format, const uint8_t* bytes, uint32_t length,
                          int32_t vertexCount)
{
    if (length > vb->data.size()) return false;
    std::memcpy(vb->data.data(), bytes, length);
    vb->dataFormat = int32_t(format->id);
    vb->vertexCount = vertexCount;
    vb->length = length;
    vb->writingFormat = -1;
    return true;
}
