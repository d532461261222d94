// The memory manager: every allocation of the runner goes through here.
//
// Requests of up to 512 bytes and of exactly 16,384 bytes come from fixed-size
// pools (CBucket) whose pages sit in a sorted address table, so a block can be
// given back without its size; every other request is a heap block behind a
// 32-byte header carrying the size and two marker words. The caller's source
// position is accepted for diagnostics and not stored.
//
// Builds with RUNNER_SYSTEM_ALLOC (the sanitizer builds) send every request of
// the Memory_* entry points straight to the C allocator, so AddressSanitizer
// sees every block; operator new is then left alone. The managed path itself
// (MemoryManaged_*, Memory_PoolAlloc, CBucket) stays available in every build.
#pragma once

#include "value/named_lock.h"

#include <cstddef>
#include <cstdint>

#ifndef RUNNER_SYSTEM_ALLOC
#define RUNNER_SYSTEM_ALLOC 0
#endif

// The caller's source position, for the file and line arguments.
#define MEM_HERE __FILE__, __LINE__

using MemoryFailureCallback = void (*)(const char* text, int value);
using MemoryStatCallback = void (*)(void* user, const char* name, int64_t value);

// --- entry points -----------------------------------------------------------
void Memory_Preinit();
// The heap ahead: the C heap's bytes past its top that are asked to be
// backed by large pages, once a process, when the first block on large pages
// is asked for after Memory_Preinit (the instances' pool's first page, a
// large read). The blocks the heap makes there, and the gaps an alignment
// leaves, then fault in a few large pages, not a small page every 4 KB.
// The managed path's; the system path leaves its allocator's heap alone.
constexpr size_t kMemoryHeapOnLargePages = size_t(16) << 20;
// Whether the heap ahead was taken (Memory_AllocOnLargePages' plain blocks
// then come from it); the range asked to be backed by large pages when the
// pointers are given.
bool Memory_HeapAheadOnLargePages(uintptr_t* from = nullptr, uintptr_t* to = nullptr);
void Memory_SetFailureCallback(MemoryFailureCallback callback);
// The largest single request a caller may make: larger ones are refused as
// an allocation failure (the failure callback's report, null to the caller),
// as when the system has no memory left. 0 restores the default, the most a
// heap block's size word holds.
void Memory_SetRequestLimit(size_t bytes);

void* Memory_Alloc(size_t size, const char* file, int line, bool clear);
void* Memory_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
// An uncleared block for a large read made whole at once (the game's data
// file), freed and resized as any block. From half a large page on, it lies
// on large pages: its first writes then fault in a few large pages, not a
// small page every 4 KB (some 4 us each on a virtual machine). While the
// heap ahead is on large pages (taken here if it was not), a block of up to
// a quarter of it is a plain block from there, and the rest of its last
// large page serves the blocks made after it; otherwise, and for larger
// ones, its heap block with the header is rounded up to whole large pages
// and asked to be backed by them. Smaller requests get a plain block.
void* Memory_AllocOnLargePages(size_t size, const char* file, int line);
void Memory_Free(void* block);
// Frees a block of the manager's when its owner goes (std::unique_ptr's deleter).
struct MemoryBlockFree {
    void operator()(void* block) const { Memory_Free(block); }
};
void* Memory_Realloc(void* block, size_t size, const char* file, int line);
void* Memory_ReallocInPlace(void** variable, size_t size, const char* file, int line);
bool Memory_IsValidBlock(const void* block);

void* Memory_AllocZeroed(size_t size);
void* MemAllocMM(size_t size);
void* Memory_AllocArray(size_t count, size_t size);
char* Memory_StrDup(const char* text);
void* Memory_ReallocMM(void* block, size_t size);

// --- statistics -------------------------------------------------------------
struct MemoryTotals {
    int64_t totalUsed; // C heap in use, less the free bytes of the pools
    int64_t free;      // pool free bytes and value-cell free bytes
    int64_t peak;      // peak of the live heap-block bytes
};
void Memory_GetTotals(MemoryTotals* totals);
int64_t Memory_PoolFreeBytes();
int64_t Memory_HeapBytes();     // bytes in live heap blocks (pool pages included)
int64_t Memory_PeakHeapBytes();
void Memory_DumpStats(MemoryStatCallback callback, void* user, bool quiet);
// Appends to the memory event log; nothing in the runner opens that log.
void Memory_LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The string-record lock: a lock of its own that shares the allocator lock's
// name; it guards the reference counts of string records.
void MemoryManagerMutex_Create();
void MemoryManagerMutex_Lock();
void MemoryManagerMutex_Unlock();

// A growable C-runtime text buffer (the debugger link's formatting).
struct TextBuffer {
    char* text;
    uint32_t capacity;
    uint32_t used;
};
bool TextBuffer_Grow(TextBuffer* buffer, uint32_t extra);

// --- the managed path ---------------------------------------------------------
class CBucketBase;
constexpr int kPoolColourStep = 64; // a cache line
constexpr int kUncolouredPages = 4;
void* MemoryManaged_Alloc(size_t size, const char* file, int line, bool clear);
void* MemoryManaged_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
void* MemoryManaged_AllocOnLargePages(size_t size, const char* file, int line);
void MemoryManaged_Free(void* block);
void* MemoryManaged_Realloc(void* block, size_t size, const char* file, int line);
bool MemoryManaged_IsValidBlock(const void* block);
// A block from the size pools, or null (not started, or no pool for the size).
void* Memory_PoolAlloc(size_t size, bool clear);
// The size pool whose page holds the address, or null.
CBucketBase* Memory_PoolForAddress(const void* address);
// The same answer from the table of pages alone, without the memo of pages
// found last that Memory_PoolForAddress looks in first.
CBucketBase* Memory_PoolForAddressByBisection(const void* address);

// A pool of fixed-size blocks. Pages are heap blocks of this manager, chained
// through their first word; a registered pool also writes itself into bytes 8
// to 15 of each page and enters the page in the address table. Pages are never
// given back. Blocks are aligned to their size, except in a pool whose pages
// are whole large pages (the 512-byte pool): there, from its page
// kUncolouredPages on, the n-th page's blocks lie ((n - kUncolouredPages) mod
// (block size / kPoolColourStep)) times kPoolColourStep bytes past it. A
// pass-through pool sends its blocks to the C allocator (the value-cell and
// interpreter-stack pools in RUNNER_SYSTEM_ALLOC builds).
class CBucketBase {
public:
    virtual void Init();
    // Walks the free list; a block outside every page stops the process.
    virtual bool CheckFreeList();
    virtual int GetBlockSize() const { return blockSize_; }
    virtual bool Free(void* block);

    void* Alloc(bool clear);
    int64_t FreeBytes();
    int UsedCount() const { return used_; }
    int FreeCount() const { return free_; }
    bool Ready() const { return lock_.mutex != nullptr; }

protected:
    constexpr CBucketBase(int blockSize, int pageSize, bool registered, bool passThrough)
        : blockSize_(blockSize), pageSize_(pageSize), registered_(registered), passThrough_(passThrough)
    {
    }

private:
    bool MakePage();
    void* TakeFresh(bool clear);
    bool OwnsBlock(const void* block) const;

    void* pages_ = nullptr;
    // The free list. Its blocks that no one has taken yet are those of the
    // newest page from fresh_ down to freshLowest_, in that order at its
    // tail; they are written (their link and fill) only as they are handed
    // out, so a page costs what its taken blocks touch.
    void* freeList_ = nullptr;
    char* fresh_ = nullptr;
    char* freshLowest_ = nullptr;
    int used_ = 0;
    int free_ = 0;
    int pagesMade_ = 0; // since Init: the next page's colour
    NamedLock lock_;
    int blockSize_;
    int pageSize_;
    bool registered_;
    bool passThrough_;
};

template <int BlockSize, int PageSize, bool Registered>
class CBucket final : public CBucketBase {
public:
    constexpr explicit CBucket(bool passThrough = RUNNER_SYSTEM_ALLOC && !Registered)
        : CBucketBase(BlockSize, PageSize, Registered, passThrough)
    {
    }
    int GetBlockSize() const override { return BlockSize; }
};

// The two pools that are not chosen by size; their owners (the object base's
// value cells, the interpreter's stacks) initialise and use them.
using CValueCellPool = CBucket<16, 0x100000, false>;
using CStackPool = CBucket<32768, 0x100000, false>;
extern CValueCellPool g_ValueCellPool;
extern CStackPool g_StackPool;

// Free bytes of the value cells (pool and the object base's free list).
int64_t ValueCell_FreeBytes();
