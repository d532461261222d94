#include "data/buffer_registry.h"

#include "data/sandbox.h"
#include "value/error.h"
#include "value/memory.h"

#include <cstring>
#include <vector>

NamedLock g_pBufferMutex;

namespace {

NamedLock g_BufferAlloc;
std::vector<Buffer_Standard*> g_Buffers;
// The mark of a slot being filled: never a buffer.
Buffer_Standard* const kReserved = reinterpret_cast<Buffer_Standard*>(&g_BufferAlloc);

void CreateLocks()
{
    if (g_pBufferMutex.mutex == nullptr)
        NamedLock_Create(&g_pBufferMutex, "g_pBufferMutex");
    if (g_BufferAlloc.mutex == nullptr)
        NamedLock_Create(&g_BufferAlloc, "Buffer_Alloc");
}

int Illegal(int id)
{
    Error_Report("Illegal Buffer Index %d", id);
    return -1;
}

} // namespace

void Buffer_Init()
{
    CreateLocks();
    LoadSave_Init();
    Buffer_RegisterFunctions();
}

int Buffer_FindFreeSlot()
{
    CreateLocks();
    NamedLockGuard hold(&g_BufferAlloc);
    for (size_t i = 0; i < g_Buffers.size(); ++i) {
        if (g_Buffers[i] == nullptr) {
            g_Buffers[i] = kReserved;
            return static_cast<int>(i);
        }
    }
    const size_t first = g_Buffers.size();
    g_Buffers.resize(first == 0 ? 32 : first * 2, nullptr);
    g_Buffers[first] = kReserved;
    return static_cast<int>(first);
}

int Buffer_Create(int size, int type, int alignment)
{
    if (type < BUFFER_FIXED || type > BUFFER_VBUFFER) {
        Error_Report("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                     "buffer_vbuffer");
        return -1;
    }
    return Buffer_Add(Buffer_New(size, type, alignment));
}

int Buffer_CreateFromData(void* block, int length, bool owns, int type, int alignment)
{
    Buffer_Standard* buffer;
    if (type == BUFFER_FAST) {
        buffer = new Buffer_Fast(length, type, alignment);
        buffer->WriteBytes(BUFFER_U8, block, length);
        if (owns)
            Memory_Free(block);
    } else {
        buffer = new Buffer_Standard();
        buffer->InitOverData(block, length, type, alignment, owns);
    }
    buffer->usedSize = buffer->size;
    return Buffer_Add(buffer);
}

int Buffer_Add(Buffer_Standard* buffer)
{
    const int id = Buffer_FindFreeSlot();
    g_Buffers[static_cast<size_t>(id)] = buffer;
    return id;
}

Buffer_Standard* Buffer_Get(int id)
{
    if (id < 0 || static_cast<size_t>(id) >= g_Buffers.size() || g_Buffers[static_cast<size_t>(id)] == kReserved)
        return nullptr;
    return g_Buffers[static_cast<size_t>(id)];
}

void Buffer_Delete(int id)
{
    if (Buffer_Standard* buffer = Buffer_Get(id)) {
        g_Buffers[static_cast<size_t>(id)] = nullptr;
        delete buffer;
    }
}

void Buffer_DeleteAll()
{
    for (size_t i = 0; i < g_Buffers.size(); ++i)
        Buffer_Delete(static_cast<int>(i));
}

int Buffer_CountUsed(int* highest, int* capacity)
{
    int count = 0;
    *highest = -1;
    for (size_t i = 0; i < g_Buffers.size(); ++i) {
        if (Buffer_Get(static_cast<int>(i)) != nullptr) {
            ++count;
            *highest = static_cast<int>(i);
        }
    }
    *capacity = static_cast<int>(g_Buffers.size());
    return count;
}

int Buffer_WriteByIndex(int id, int type, RValue* value)
{
    Buffer_Standard* buffer = Buffer_Get(id);
    return buffer != nullptr ? buffer->WriteTyped(type, value) : Illegal(id);
}

int Buffer_WriteBytesByIndex(int id, const void* source, int count)
{
    Buffer_Standard* buffer = Buffer_Get(id);
    return buffer != nullptr ? buffer->WriteBytes(BUFFER_U8, source, count) : Illegal(id);
}

bool Buffer_GetContent(int id, void** data, int* size)
{
    CreateLocks();
    NamedLockGuard hold(&g_pBufferMutex);
    *data = nullptr;
    *size = 0;
    Buffer_Standard* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        return false;
    if (buffer->usedSize > 0) {
        *data = Memory_Alloc(static_cast<size_t>(buffer->usedSize), MEM_HERE, false);
        std::memcpy(*data, buffer->data, static_cast<size_t>(buffer->usedSize));
        *size = buffer->usedSize;
    }
    return true;
}

int Buffer_SetContent(int id, const void* data, int size, int offset, bool mayGrow, bool wraps)
{
    CreateLocks();
    NamedLockGuard hold(&g_pBufferMutex);
    return Buffer_WriteRegion(Buffer_Get(id), data, size, 0, size, offset, mayGrow, wraps, false);
}
