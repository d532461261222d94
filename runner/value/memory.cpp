#include "value/memory.h"

#include "value/console.h"

#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr uint32_t kMarkerA = 0xDEADC0DEu;
constexpr uint32_t kMarkerB = 0xBAADB00Bu;
constexpr uint32_t kAlignedMarker = 0x1234ABCDu;
constexpr uint32_t kAlignedFlag = 0x80000000u;

// The manager's own locks: a word each, taken with one compare-exchange and
// left with a plain store, so that an allocation and a free cost no call into
// the thread library (a game's load makes thousands of both). Each is held
// for a few steps; a thread that finds one taken spins briefly, then yields.
void WaitWhile(const std::atomic<const void*>& word)
{
    for (int spins = 0; word.load(std::memory_order_relaxed) != nullptr; ++spins) {
        if (spins >= 64)
            std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
        else
            __builtin_ia32_pause();
#endif
    }
}

// This thread's mark in a lock's owner word.
const void* ThisThread()
{
    static thread_local const char mark = 0;
    return &mark;
}

// Re-entrant: the owning thread may take it again (a reallocation frees its
// old block under the address lock it already holds).
class ManagerLockWord {
public:
    void Lock()
    {
        const void* self = ThisThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return;
        }
        for (const void* none = nullptr; !owner_.compare_exchange_weak(none, self, std::memory_order_acquire,
                                                                       std::memory_order_relaxed);
             none = nullptr)
            WaitWhile(owner_);
        depth_ = 1;
    }
    void Unlock()
    {
        if (--depth_ == 0)
            owner_.store(nullptr, std::memory_order_release);
    }

private:
    std::atomic<const void*> owner_{nullptr};
    int depth_ = 0; // read and written by the owner only
};

class LockHold {
public:
    explicit LockHold(ManagerLockWord& lock) : lock_(lock) { lock_.Lock(); }
    ~LockHold() { lock_.Unlock(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    ManagerLockWord& lock_;
};

// Each on its own cache line: the threads that take one do not slow the others.
struct alignas(64) PaddedLock {
    ManagerLockWord lock;
};

constinit PaddedLock g_ManagerLock;      // heap statistics, address table, pool set-up
constinit PaddedLock g_AddressLocks[32]; // one block is never freed and reallocated at once
constinit PaddedLock g_PoolLocks[16];    // a pool's free list and pages, by the pool's address
constinit NamedLock g_StringLock;        // string-record counts (the runner's MemoryManagerMutex)
std::once_flag g_StringLockMade;

ManagerLockWord& ManagerLock() { return g_ManagerLock.lock; }

ManagerLockWord& AddressLock(const void* block)
{
    uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    return g_AddressLocks[(((a >> 8) ^ a) * 7) & 31].lock;
}

// Pools never take one another's lock, so two that share a lock only wait
// for each other.
ManagerLockWord& PoolLock(const CBucketBase* pool)
{
    const auto a = reinterpret_cast<uintptr_t>(pool);
    return g_PoolLocks[((a >> 6) ^ (a >> 12)) & 15].lock;
}

NamedLock* StringLock()
{
    std::call_once(g_StringLockMade, [] { NamedLock_Init(&g_StringLock, "MemoryManagerMutex"); });
    return &g_StringLock;
}

std::atomic<bool> g_Started{false};
std::atomic<bool> g_PoolsReady{false};
MemoryFailureCallback g_FailureCallback = nullptr;

// The heap blocks' bytes and their peak, counted without a lock.
std::atomic<int64_t> g_HeapBytes{0};
std::atomic<int64_t> g_PeakBytes{0};

void CountHeap(int64_t delta)
{
    const int64_t now = g_HeapBytes.fetch_add(delta, std::memory_order_relaxed) + delta;
    for (int64_t peak = g_PeakBytes.load(std::memory_order_relaxed);
         now > peak && !g_PeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed);) {
    }
}

// --- address table of the registered pools' pages (under the manager lock) ----
struct PageRange {
    uintptr_t start;
    uintptr_t last;
};
PageRange* g_Pages = nullptr;
int g_PageCount = 0;
int g_PageCapacity = 0;

bool RegisterPage(const void* page, size_t request)
{
    LockHold guard(ManagerLock());
    if (g_PageCount + 1 >= g_PageCapacity) {
        int capacity = g_PageCapacity * 3 / 2;
        auto* grown = static_cast<PageRange*>(std::realloc(g_Pages, sizeof(PageRange) * capacity));
        if (grown == nullptr)
            return false;
        g_Pages = grown;
        g_PageCapacity = capacity;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(page);
    int at = 0;
    while (at < g_PageCount && g_Pages[at].start <= start)
        ++at;
    std::memmove(g_Pages + at + 1, g_Pages + at, sizeof(PageRange) * (g_PageCount - at));
    g_Pages[at] = {start, start + request - 1};
    ++g_PageCount;
    return true;
}

// --- heap blocks --------------------------------------------------------------
uint32_t Word(const void* base, ptrdiff_t offset)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const char*>(base) + offset, sizeof w);
    return w;
}

void PutWord(void* base, ptrdiff_t offset, uint32_t w)
{
    std::memcpy(static_cast<char*>(base) + offset, &w, sizeof w);
}

bool HasMarkers(const void* user)
{
    return Word(user, -20) == kMarkerA && Word(user, -16) == kMarkerB;
}

// A heap block's markers, written over before its C block is given back:
// the C heap leaves most of a freed block's bytes as they were (a block
// merged into its neighbour keeps all of them), and a pointer to it would
// still read as a block of ours (Memory_IsValidBlock, a second free).
void WipeMarkers(char* start)
{
    PutWord(start, 12, 0);
    PutWord(start, 16, 0);
}

void PutMarkers(char* start)
{
    PutWord(start, 12, kMarkerA);
    PutWord(start, 16, kMarkerB);
}

// The start of the heap block behind a user address (plain or aligned), or
// null when the address carries no markers. Under the manager lock.
char* HeapStart(const void* block, size_t* userSize)
{
    const char* user = static_cast<const char*>(block);
    if (!HasMarkers(user)) {
        uint32_t distance = Word(user, -4);
        if ((distance & kAlignedFlag) == 0 || Word(user, -8) != kAlignedMarker)
            return nullptr;
        distance &= ~kAlignedFlag;
        user -= distance;
        if (!HasMarkers(user))
            return nullptr;
        if (userSize != nullptr)
            *userSize = Word(user, -24) - distance; // what the raw block holds beyond the aligned address
    } else if (userSize != nullptr) {
        *userSize = Word(user, -24);
    }
    return const_cast<char*>(user) - kHeaderSize;
}

// The header of a heap block whose C block starts at start; the caller's address.
void* StampHeapBlock(char* start, size_t size)
{
    std::memset(start, 0, 8);
    PutWord(start, 8, static_cast<uint32_t>(size));
    PutMarkers(start);
    CountHeap(static_cast<uint32_t>(size));
    return start + kHeaderSize;
}

// Cleared blocks of this size or more have their pages backed in one request
// before the clearing writes every byte of them (calloc clears heap blocks
// that come from fresh pages too, one fault a page).
constexpr size_t kBackedClearBytes = 32 * 1024;

void* HeapAlloc(size_t size, bool clear)
{
    if (size > SIZE_MAX - kHeaderSize)
        return nullptr;
    if (clear && size >= kBackedClearBytes) {
        char* start = static_cast<char*>(std::malloc(size + kHeaderSize));
        if (start == nullptr)
            return nullptr;
        PlatformMemory_BackNow(start, size + kHeaderSize);
        std::memset(start, 0, size + kHeaderSize);
        return StampHeapBlock(start, size);
    }
    char* start = static_cast<char*>(clear ? std::calloc(1, size + kHeaderSize) : std::malloc(size + kHeaderSize));
    if (start == nullptr)
        return nullptr;
    return StampHeapBlock(start, size);
}

std::once_flag g_HeapAheadTaken;
std::atomic<bool> g_HeapAheadTakenOnLargePages{false};
uintptr_t g_HeapAheadFrom = 0, g_HeapAheadTo = 0; // its whole large pages
// The heap ahead's part below its first large page, kept untouched.
void* g_HeapBelowLargePages = nullptr;

// Takes the heap ahead (kMemoryHeapOnLargePages) once: a block from the
// heap's top, its whole large pages asked for, given back untouched; the
// heap keeps it at its top (Memory_Preinit's thresholds). The part below its
// first large page shares that large page with the heap's blocks before,
// which lie on small pages: blocks made there would be too, so it is kept
// for the process, untouched (no memory while untouched), and the next
// block the top makes starts on the large page.
void TakeHeapAheadOnLargePages()
{
    if (RUNNER_SYSTEM_ALLOC || !g_Started.load(std::memory_order_relaxed))
        return;
    std::call_once(g_HeapAheadTaken, [] {
        char* ahead = static_cast<char*>(std::malloc(kMemoryHeapOnLargePages));
        if (ahead == nullptr)
            return;
        PlatformMemory_AskLargePages(ahead, kMemoryHeapOnLargePages);
        const uintptr_t at = reinterpret_cast<uintptr_t>(ahead);
        const uintptr_t first = (at + kPlatformLargePage - 1) & ~(kPlatformLargePage - 1);
        g_HeapAheadFrom = first;
        g_HeapAheadTo = (at + kMemoryHeapOnLargePages) & ~(kPlatformLargePage - 1);
        // A C block's size word lies in the 16 bytes before it: the part kept
        // ends there, and the top's next block starts on the large page.
        void* kept = first - at >= 64 ? std::realloc(ahead, first - at - 16) : nullptr;
        if (kept == nullptr)
            std::free(ahead);
        else if (kept != ahead)
            std::free(kept); // moved: nothing below the large page to keep
        else
            g_HeapBelowLargePages = kept;
        g_HeapAheadTakenOnLargePages.store(true, std::memory_order_release);
    });
}

// A heap block whose C block starts on a large page, asked to be backed by
// large pages before anything is written to it (a small page faulted in
// first would keep the range on small pages).
void* HeapAllocOnLargePage(size_t size)
{
    TakeHeapAheadOnLargePages();
    void* start = nullptr;
    if (size > SIZE_MAX - kHeaderSize || posix_memalign(&start, kPlatformLargePage, size + kHeaderSize) != 0)
        return nullptr;
    PlatformMemory_AskLargePages(start, size + kHeaderSize);
    return StampHeapBlock(static_cast<char*>(start), size);
}

// The offset of a coloured page's blocks past the block size's alignment:
// none on the first kUncolouredPages pages, then a cache line more for each
// page made, round the lines of a block.
uintptr_t PageColour(int page, int blockSize)
{
    const int lines = blockSize / kPoolColourStep;
    if (lines <= 1 || page < kUncolouredPages)
        return 0;
    return uintptr_t((page - kUncolouredPages) % lines) * kPoolColourStep;
}

void* ManagedAllocRaw(size_t size, bool clear)
{
    if (void* block = Memory_PoolAlloc(size, clear))
        return block;
    return HeapAlloc(size, clear);
}

// --- the eight size pools ---------------------------------------------------------
constinit CBucket<8, 0x20000, true> g_Pool8;
constinit CBucket<16, 0x40000, true> g_Pool16;
constinit CBucket<32, 0x40000, true> g_Pool32;
constinit CBucket<64, 0x80000, true> g_Pool64;
constinit CBucket<128, 0x80000, true> g_Pool128;
constinit CBucket<256, 0x100000, true> g_Pool256;
constinit CBucket<512, 0x200000, true> g_Pool512;
constinit CBucket<16384, 0x40000, true> g_Pool16K;
CBucketBase* const g_SizePools[] = {&g_Pool8, &g_Pool16, &g_Pool32, &g_Pool64,
                                    &g_Pool128, &g_Pool256, &g_Pool512, &g_Pool16K};

CBucketBase* PoolForSize(size_t size)
{
    if (size <= 8)
        return g_SizePools[0];
    if (size <= 512)
        return g_SizePools[64 - __builtin_clzll(size - 1) - 3]; // 9..16 -> 1, ..., 257..512 -> 6
    return size == 16384 ? g_SizePools[7] : nullptr;
}

void EnsurePools()
{
    if (g_PoolsReady.load(std::memory_order_acquire))
        return;
    LockHold guard(ManagerLock());
    if (g_PoolsReady.load(std::memory_order_relaxed))
        return;
    g_Pages = static_cast<PageRange*>(std::malloc(sizeof(PageRange) * 16));
    g_PageCapacity = g_Pages != nullptr ? 16 : 0;
    for (CBucketBase* pool : g_SizePools)
        pool->Init();
    g_PoolsReady.store(true, std::memory_order_release);
}

// --- the system path (RUNNER_SYSTEM_ALLOC) ------------------------------------------
// Blocks go straight to the C allocator; a table of live blocks answers the
// questions the headers answer on the managed path (size, validity). The
// table is open addressing over one array from the C allocator: a node per
// block (a std::unordered_map's) was a second allocation and free for every
// block, and under AddressSanitizer each costs a stack capture and a
// quarantine slot.
// A block's address is kept inverted: the leak checker reads every word of a
// reachable block as a possible pointer, and a plain address here would keep
// every block the runner leaks reachable through the table.
struct SystemBlock {
    uintptr_t key; // ~address; 0: an empty slot
    size_t size;
};
uintptr_t SystemKey(const void* block)
{
    return ~reinterpret_cast<uintptr_t>(block);
}
struct SystemBlockTable {
    SystemBlock* slots = nullptr;
    size_t mask = 0; // slot count - 1; the count is a power of two
    size_t used = 0;
};
// Never destroyed: static destructors may still free blocks at exit.
constinit SystemBlockTable g_SystemBlocks;

size_t SystemSlot(uintptr_t key, size_t mask)
{
    // Blocks are at least 16-byte aligned: the low bits carry nothing.
    return size_t((uint64_t(key) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

// The slot holding the key, or the empty slot where its probe ends.
size_t SystemFind(const SystemBlockTable& t, uintptr_t key)
{
    size_t i = SystemSlot(key, t.mask);
    while (t.slots[i].key != 0 && t.slots[i].key != key)
        i = (i + 1) & t.mask;
    return i;
}

// Doubles the table (or makes its first 4,096 slots); false when no memory can be had.
bool SystemGrow(SystemBlockTable& t)
{
    const size_t count = t.slots != nullptr ? (t.mask + 1) * 2 : 4096;
    auto* slots = static_cast<SystemBlock*>(std::calloc(count, sizeof(SystemBlock)));
    if (slots == nullptr)
        return false;
    SystemBlockTable grown{slots, count - 1, t.used};
    for (size_t i = 0; t.slots != nullptr && i <= t.mask; ++i)
        if (t.slots[i].key != 0)
            grown.slots[SystemFind(grown, t.slots[i].key)] = t.slots[i];
    std::free(t.slots);
    t = grown;
    return true;
}

// Empties slot i and moves back the entries after it whose probe passed
// through it, so that every probe still reaches its entry without markers.
void SystemErase(SystemBlockTable& t, size_t i)
{
    for (size_t j = (i + 1) & t.mask; t.slots[j].key != 0; j = (j + 1) & t.mask) {
        const size_t home = SystemSlot(t.slots[j].key, t.mask);
        // The entry at j stays where it is when its home lies cyclically in (i, j].
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            t.slots[i] = t.slots[j];
            i = j;
        }
    }
    t.slots[i] = SystemBlock{};
    --t.used;
}

// False when the table could not grow: the block then goes back to the caller's free.
bool SystemTrack(const void* block, size_t size)
{
    LockHold guard(ManagerLock());
    SystemBlockTable& t = g_SystemBlocks;
    if ((t.slots == nullptr || (t.used + 1) * 2 > t.mask + 1) && !SystemGrow(t))
        return false;
    SystemBlock& slot = t.slots[SystemFind(t, SystemKey(block))];
    if (slot.key == 0) {
        ++t.used;
    } else {
        CountHeap(-static_cast<int64_t>(slot.size));
    }
    slot = SystemBlock{SystemKey(block), size};
    CountHeap(static_cast<int64_t>(size));
    return true;
}

// The tracked size of a block, erasing it when asked; false when unknown.
bool SystemLookup(const void* block, size_t* size, bool erase)
{
    LockHold guard(ManagerLock());
    SystemBlockTable& t = g_SystemBlocks;
    if (t.slots == nullptr || block == nullptr)
        return false;
    const size_t i = SystemFind(t, SystemKey(block));
    if (t.slots[i].key == 0)
        return false;
    *size = t.slots[i].size;
    if (erase) {
        CountHeap(-static_cast<int64_t>(t.slots[i].size));
        SystemErase(t, i);
    }
    return true;
}

[[maybe_unused]] void* SystemAllocRaw(size_t size, bool clear)
{
    void* block = clear ? std::calloc(1, size) : std::malloc(size);
    if (block != nullptr && !SystemTrack(block, size)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

[[maybe_unused]] void* SystemAllocAligned(size_t size, size_t alignment, bool clear)
{
    alignment = std::max(alignment, sizeof(void*));
    size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    void* block = std::aligned_alloc(alignment, rounded);
    if (block == nullptr)
        return nullptr;
    if (clear)
        std::memset(block, 0, size);
    if (!SystemTrack(block, size)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

[[maybe_unused]] void SystemFree(void* block)
{
    size_t size;
    SystemLookup(block, &size, true);
    std::free(block); // a block this manager did not make goes to free() as it is
}

[[noreturn]] void ReallocUnknown()
{
    DebugLogConsole.Output("Why are we reallocing a block that we didn't alloc?!\n");
    std::abort();
}

// --- shared steps -----------------------------------------------------------------
void ReportFailure(size_t size)
{
    MemoryFailureCallback callback = g_FailureCallback;
    if (callback == nullptr)
        return;
    Memory_DumpStats(nullptr, nullptr, false);
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    callback(text, 1);
}

// A heap block's header keeps its size in 32 bits: a larger block would be
// resized and counted by the wrong size, so it is refused like a full heap
// (in every build, the sanitizer builds' system path too). A process may set
// a lower limit (Memory_SetRequestLimit).
constexpr size_t kMaxBlockBytes = UINT32_MAX;
std::atomic<size_t> g_RequestLimit{kMaxBlockBytes};

bool Allowed(size_t size)
{
    return size <= g_RequestLimit.load(std::memory_order_relaxed);
}

void* AllocChecked(void* (*raw)(size_t, bool), size_t size, bool clear)
{
    if (size == 0)
        return nullptr;
    void* block = Allowed(size) ? raw(size, clear) : nullptr;
    if (block == nullptr)
        ReportFailure(size);
    return block;
}

// Reallocation once the old size is known: the same block for the same size,
// a free for size 0, else a new zero-filled block with the contents copied (the
// old block stays when none can be had).
void* ReallocSized(void* block, size_t old, size_t size, void* (*raw)(size_t, bool), void (*release)(void*))
{
    if (size == old)
        return block;
    if (size == 0) {
        release(block);
        return nullptr;
    }
    void* grown = AllocChecked(raw, size, true);
    if (grown == nullptr)
        return nullptr;
    std::memcpy(grown, block, std::min(old, size));
    release(block);
    return grown;
}

// A plain heap block (its start) of the given size resized; the added bytes
// are zero. Null, and the block unchanged, when no memory can be had.
void* HeapResize(char* start, size_t old, size_t size)
{
    if (!Allowed(size) || size > SIZE_MAX - kHeaderSize) {
        ReportFailure(size);
        return nullptr;
    }
    // A block that moves leaves its old place without markers.
    WipeMarkers(start);
    char* grown = static_cast<char*>(std::realloc(start, size + kHeaderSize));
    if (grown == nullptr) {
        PutMarkers(start);
        ReportFailure(size);
        return nullptr;
    }
    if (size > old)
        std::memset(grown + kHeaderSize + old, 0, size - old);
    PutWord(grown, 8, static_cast<uint32_t>(size));
    PutMarkers(grown);
    CountHeap(static_cast<int64_t>(size) - static_cast<int64_t>(old));
    return grown + kHeaderSize;
}

[[maybe_unused]] void* SystemRealloc(void* block, size_t size)
{
    size_t old;
    if (!SystemLookup(block, &old, false))
        ReallocUnknown();
    return ReallocSized(block, old, size, SystemAllocRaw, SystemFree);
}

} // namespace

// --- pools ------------------------------------------------------------------------
void CBucketBase::Init()
{
    pages_ = nullptr;
    freeList_ = nullptr;
    fresh_ = nullptr;
    freshLowest_ = nullptr;
    used_ = 0;
    free_ = 0;
    pagesMade_ = 0;
    // The named lock marks the pool ready; its free list and pages are kept
    // under the manager's pool lock for its address (PoolLock).
    if (lock_.mutex == nullptr)
        NamedLock_Init(&lock_, "BucketMutex");
}

// The instances' pool (pages of a whole large page) starts each page's C
// block on a large page: its header, links and every block (page size less
// one block, from the page's colour on) then lie in that one large page. A
// room of 100,000 instances walks 50 MB of instance blocks each step, and on
// small pages nearly every instance also missed in the address translation's
// cache.
// Its pages after the first few are coloured: the blocks of each lie one
// cache line further past the block size's alignment than the page's
// before (round the 8 lines of a block). An instance's step fields sit at
// one place in its block; with every block aligned to its 512 bytes, those
// two lines of all instances fall in a quarter of the caches' sets (the
// address bits 6 to 8 the same). While they are few that is what a step
// wants: the other three quarters keep what it reads beside them (the
// index, the blocks it meets), and a room of 10,000 instances ran slower
// with its pages coloured. A room of 100,000, 12.8 MB of such lines, no
// longer stayed in a quarter of a 32 MB last-level cache from step to step.
bool CBucketBase::MakePage()
{
    const size_t request = static_cast<size_t>(pageSize_) + blockSize_ + 16;
    const bool large = static_cast<size_t>(pageSize_) % kPlatformLargePage == 0;
    char* page = static_cast<char*>(large ? HeapAllocOnLargePage(request) : HeapAlloc(request, false));
    if (page == nullptr)
        return false;
    if (registered_) {
        CBucketBase* self = this;
        std::memcpy(page + 8, &self, sizeof self);
        if (!RegisterPage(page, request))
            return false; // the page stays a plain heap block; nothing is handed out of it
    }
    std::memcpy(page, &pages_, sizeof pages_);
    pages_ = page;
    // The first block is aligned to the block size, or on a page of whole
    // large pages to that plus the page's colour. The blocks are handed out
    // from the highest address down, as if pushed on the free list from the
    // lowest up; Alloc writes each one as it is taken (TakeFresh).
    const uintptr_t colour = large ? PageColour(pagesMade_++, blockSize_) : 0;
    uintptr_t first = (reinterpret_cast<uintptr_t>(page) + 16 - colour + blockSize_) / blockSize_ * blockSize_ + colour;
    int count = pageSize_ / blockSize_ - 1;
    freshLowest_ = reinterpret_cast<char*>(first);
    fresh_ = freshLowest_ + static_cast<uintptr_t>(count - 1) * blockSize_;
    freeList_ = fresh_;
    free_ += count;
    return true;
}

// The newest page's next untaken block, as a page filled with 0x78 ("x")
// and pushed whole on the free list would hold it: its first word the link
// to the block below (none below the lowest: a page is made only when the
// free list is empty), the rest the fill. A cleared block skips both.
void* CBucketBase::TakeFresh(bool clear)
{
    char* block = fresh_;
    char* next = block == freshLowest_ ? nullptr : block - blockSize_;
    if (!clear) {
        std::memcpy(block, &next, sizeof next);
        std::memset(block + sizeof next, 0x78, static_cast<size_t>(blockSize_) - sizeof next);
    }
    fresh_ = next;
    freeList_ = next;
    return block;
}

bool CBucketBase::OwnsBlock(const void* block) const
{
    uintptr_t at = reinterpret_cast<uintptr_t>(block);
    size_t request = static_cast<size_t>(pageSize_) + blockSize_ + 16;
    for (const char* page = static_cast<const char*>(pages_); page != nullptr;) {
        uintptr_t start = reinterpret_cast<uintptr_t>(page);
        if (at >= start && at < start + request)
            return true;
        std::memcpy(&page, page, sizeof page);
    }
    return false;
}

void* CBucketBase::Alloc(bool clear)
{
    if (passThrough_)
        return clear ? std::calloc(1, blockSize_) : std::malloc(blockSize_);
    LockHold guard(PoolLock(this));
    if (freeList_ == nullptr && !MakePage())
        return nullptr;
    void* block;
    if (freeList_ == fresh_) {
        block = TakeFresh(clear);
    } else {
        block = freeList_;
        std::memcpy(&freeList_, block, sizeof freeList_);
        // The next block's link is read by the next request: freed blocks lie
        // all over the pages, and that read would wait on memory under the lock.
        __builtin_prefetch(freeList_, 1);
    }
    --free_;
    ++used_;
    if (clear)
        std::memset(block, 0, blockSize_);
    return block;
}

bool CBucketBase::Free(void* block)
{
    if (passThrough_) {
        std::free(block);
        return true;
    }
    LockHold guard(PoolLock(this));
    if (!registered_ && !OwnsBlock(block))
        return false;
    std::memcpy(block, &freeList_, sizeof freeList_);
    freeList_ = block;
    ++free_;
    --used_;
    return true;
}

bool CBucketBase::CheckFreeList()
{
    if (passThrough_ || lock_.mutex == nullptr)
        return true;
    LockHold guard(PoolLock(this));
    // The untaken blocks at the list's tail lie in the newest page.
    for (void* block = freeList_; block != nullptr && block != fresh_; std::memcpy(&block, block, sizeof block)) {
        if (!OwnsBlock(block)) {
            ErrorConsole.Output("Memory pool corrupt: free block %p lies in no page\n", block);
            std::abort();
        }
    }
    return true;
}

int64_t CBucketBase::FreeBytes()
{
    if (lock_.mutex == nullptr)
        return 0;
    LockHold guard(PoolLock(this));
    return static_cast<int64_t>(free_) * blockSize_;
}

constinit CValueCellPool g_ValueCellPool;
constinit CStackPool g_StackPool;

// --- the managed path ---------------------------------------------------------------
void* Memory_PoolAlloc(size_t size, bool clear)
{
    if (!g_Started.load(std::memory_order_relaxed))
        return nullptr;
    EnsurePools();
    CBucketBase* pool = PoolForSize(size);
    return pool != nullptr ? pool->Alloc(clear) : nullptr;
}

namespace {

CBucketBase* PoolOfPage(const PageRange& page)
{
    CBucketBase* pool;
    std::memcpy(&pool, reinterpret_cast<const char*>(page.start) + 8, sizeof pool);
    return pool;
}

// The page holding the address, or null: a bisection over the 2n boundary
// words {start, last, start, last, ...} for the first word not below the
// address (an odd position lies inside a page). Under the manager lock.
const PageRange* PageByBisection(uintptr_t at)
{
    int lo = 0;
    int hi = 2 * g_PageCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        uintptr_t word = (mid & 1) ? g_Pages[mid / 2].last : g_Pages[mid / 2].start;
        if (word < at)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo & 1) != 0 ? &g_Pages[lo / 2] : nullptr;
}

// The page found last for each slot of addresses (the address over the
// smallest page's size): a frame's frees come from a few pages, which the
// bisection over every page looked up again each time. Pages are never
// taken out of the table, so a page remembered stays a page. Under the
// manager lock; an empty slot holds no address.
constexpr int kPageMemoShift = 17, kPageMemoSlots = 64; // 128 KB: the smallest page (the 8-byte pool's)
PageRange g_PageMemo[kPageMemoSlots] = {};

} // namespace

CBucketBase* Memory_PoolForAddress(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    LockHold guard(ManagerLock());
    PageRange& memo = g_PageMemo[(at >> kPageMemoShift) % kPageMemoSlots];
    if (at > memo.start && at <= memo.last) // as the bisection has it: the page's first word (its link) is not in it
        return PoolOfPage(memo);
    const PageRange* page = PageByBisection(at);
    if (page == nullptr)
        return nullptr;
    memo = *page;
    return PoolOfPage(*page);
}

CBucketBase* Memory_PoolForAddressByBisection(const void* address)
{
    LockHold guard(ManagerLock());
    const PageRange* page = PageByBisection(reinterpret_cast<uintptr_t>(address));
    return page != nullptr ? PoolOfPage(*page) : nullptr;
}

void* MemoryManaged_Alloc(size_t size, const char*, int, bool clear)
{
    return AllocChecked(ManagedAllocRaw, size, clear);
}

void* MemoryManaged_AllocOnLargePages(size_t size, const char* file, int line)
{
    // A plain block when small, or when the rounding would pass the request
    // limit, or when no such block can be had (the plain request then
    // reports a failure as ever).
    TakeHeapAheadOnLargePages();
    if (Memory_HeapAheadOnLargePages() && size <= kMemoryHeapOnLargePages / 4)
        return MemoryManaged_Alloc(size, file, line, false);
    if (size >= kPlatformLargePage / 2 && size <= SIZE_MAX - kHeaderSize - kPlatformLargePage) {
        const size_t whole = (size + kHeaderSize + kPlatformLargePage - 1) / kPlatformLargePage * kPlatformLargePage;
        if (Allowed(whole - kHeaderSize))
            if (void* block = HeapAllocOnLargePage(whole - kHeaderSize))
                return block;
    }
    return MemoryManaged_Alloc(size, file, line, false);
}

void* MemoryManaged_AllocAligned(size_t size, size_t alignment, const char*, int, bool clear)
{
    if (size == 0)
        return nullptr;
    if (alignment == 0)
        alignment = 1;
    if (size > SIZE_MAX - alignment)
        return nullptr;
    // A block of the coloured pool is aligned to a cache line only: a wider
    // alignment that would land there takes a heap block.
    size_t request = size + alignment - 1;
    if (alignment > kPoolColourStep && PoolForSize(request) == &g_Pool512)
        request = 513;
    char* raw = static_cast<char*>(AllocChecked(ManagedAllocRaw, request, false));
    if (raw == nullptr)
        return nullptr;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~(uintptr_t(alignment) - 1);
    char* user = reinterpret_cast<char*>(aligned);
    if (user != raw) {
        // Moved blocks are heap blocks (pool blocks are aligned to their size,
        // or to a cache line in the coloured pool, which the request then misses):
        // at most 8 bytes back lands in the header's unwritten tail.
        PutWord(user, -8, kAlignedMarker);
        PutWord(user, -4, static_cast<uint32_t>(user - raw) | kAlignedFlag);
    }
    if (clear)
        std::memset(user, 0, size);
    return user;
}

void MemoryManaged_Free(void* block)
{
    if (block == nullptr)
        return;
    LockHold address(AddressLock(block));
    CBucketBase* pool = Memory_PoolForAddress(block);
    if (pool != nullptr && pool->Free(block))
        return;
    // A heap block's header is its own (the address lock keeps it still).
    char* start = HeapStart(block, nullptr);
    if (start != nullptr) {
        CountHeap(-static_cast<int64_t>(Word(start, 8)));
        WipeMarkers(start);
    }
    std::free(start != nullptr ? start : block); // a block this manager did not make goes to free() as it is
}

void* MemoryManaged_Realloc(void* block, size_t size, const char* file, int line)
{
    if (block == nullptr)
        return MemoryManaged_Alloc(size, file, line, true);
    LockHold address(AddressLock(block));
    size_t old = 0;
    char* start = nullptr;
    if (CBucketBase* pool = Memory_PoolForAddress(block)) {
        old = static_cast<size_t>(pool->GetBlockSize());
    } else if (start = HeapStart(block, &old); start == nullptr) {
        ReallocUnknown();
    }
    // A plain heap block that stays a heap block is resized where the C
    // library can (large blocks move without a copy): growing a container
    // step by step then costs what its final size does.
    const bool staysOnHeap = size != 0 && size != old && (!g_Started || PoolForSize(size) == nullptr);
    if (start != nullptr && staysOnHeap && start + kHeaderSize == block)
        return HeapResize(start, old, size);
    return ReallocSized(block, old, size, ManagedAllocRaw, MemoryManaged_Free);
}

bool MemoryManaged_IsValidBlock(const void* block)
{
    if (block == nullptr || Memory_PoolForAddress(block) != nullptr)
        return false;
    LockHold guard(ManagerLock());
    return HeapStart(block, nullptr) != nullptr;
}

// --- entry points -------------------------------------------------------------------
void Memory_Preinit()
{
    // The C heap's thresholds fixed where its own sliding rule ends up (32 MB
    // blocks mapped alone, 64 MB kept at the top): left to slide, a block a
    // run frees and takes again (the game file read at each load) comes
    // from fresh mapped pages one time and from the kept heap the next,
    // and a fault a page costs several times the read.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    g_Started.store(true, std::memory_order_relaxed);
}

bool Memory_HeapAheadOnLargePages(uintptr_t* from, uintptr_t* to)
{
    const bool taken = g_HeapAheadTakenOnLargePages.load(std::memory_order_acquire);
    if (from != nullptr)
        *from = taken ? g_HeapAheadFrom : 0;
    if (to != nullptr)
        *to = taken ? g_HeapAheadTo : 0;
    return taken;
}

void Memory_SetFailureCallback(MemoryFailureCallback callback)
{
    g_FailureCallback = callback;
}

void Memory_SetRequestLimit(size_t bytes)
{
    g_RequestLimit.store(bytes != 0 ? std::min(bytes, kMaxBlockBytes) : kMaxBlockBytes, std::memory_order_relaxed);
}

#if RUNNER_SYSTEM_ALLOC

void* Memory_Alloc(size_t size, const char*, int, bool clear)
{
    return AllocChecked(SystemAllocRaw, size, clear);
}

void* Memory_AllocOnLargePages(size_t size, const char*, int)
{
    return AllocChecked(SystemAllocRaw, size, false);
}

void* Memory_AllocAligned(size_t size, size_t alignment, const char*, int, bool clear)
{
    if (size == 0)
        return nullptr;
    if (!Allowed(size)) {
        ReportFailure(size);
        return nullptr;
    }
    return SystemAllocAligned(size, alignment, clear);
}

void Memory_Free(void* block)
{
    if (block != nullptr)
        SystemFree(block);
}

void* Memory_Realloc(void* block, size_t size, const char* file, int line)
{
    return block == nullptr ? Memory_Alloc(size, file, line, true) : SystemRealloc(block, size);
}

bool Memory_IsValidBlock(const void* block)
{
    size_t size;
    return block != nullptr && SystemLookup(block, &size, false);
}

#else

void* Memory_Alloc(size_t size, const char* file, int line, bool clear)
{
    return MemoryManaged_Alloc(size, file, line, clear);
}

void* Memory_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear)
{
    return MemoryManaged_AllocAligned(size, alignment, file, line, clear);
}

void* Memory_AllocOnLargePages(size_t size, const char* file, int line)
{
    return MemoryManaged_AllocOnLargePages(size, file, line);
}

void Memory_Free(void* block)
{
    MemoryManaged_Free(block);
}

void* Memory_Realloc(void* block, size_t size, const char* file, int line)
{
    return MemoryManaged_Realloc(block, size, file, line);
}

bool Memory_IsValidBlock(const void* block)
{
    return MemoryManaged_IsValidBlock(block);
}

// Every new and delete of the runner goes through the manager.
void* operator new(size_t size)
{
    void* block = Memory_Alloc(size != 0 ? size : 1, MEM_HERE, true);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept { Memory_Free(block); }
void operator delete[](void* block) noexcept { Memory_Free(block); }
void operator delete(void* block, size_t) noexcept { Memory_Free(block); }
void operator delete[](void* block, size_t) noexcept { Memory_Free(block); }

#endif

void* Memory_ReallocInPlace(void** variable, size_t size, const char* file, int line)
{
    *variable = Memory_Realloc(*variable, size, file, line);
    return *variable;
}

void* Memory_AllocZeroed(size_t size) { return Memory_Alloc(size, MEM_HERE, true); }
void* MemAllocMM(size_t size) { return Memory_Alloc(size, MEM_HERE, false); }
void* Memory_ReallocMM(void* block, size_t size) { return Memory_Realloc(block, size, MEM_HERE); }

void* Memory_AllocArray(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return Memory_Alloc(count * size, MEM_HERE, true);
}

char* Memory_StrDup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Memory_Alloc(length, MEM_HERE, false));
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

// --- statistics -------------------------------------------------------------------
int64_t Memory_PoolFreeBytes()
{
    int64_t bytes = 0;
    if (g_PoolsReady.load(std::memory_order_acquire))
        for (CBucketBase* pool : g_SizePools)
            bytes += pool->FreeBytes();
    return bytes + g_StackPool.FreeBytes();
}

int64_t Memory_HeapBytes()
{
    return g_HeapBytes.load(std::memory_order_relaxed);
}

int64_t Memory_PeakHeapBytes()
{
    return g_PeakBytes.load(std::memory_order_relaxed);
}

void Memory_GetTotals(MemoryTotals* totals)
{
    // The pools are read under their own locks before the manager lock: a pool
    // takes the manager lock inside its own when it registers a page.
    int64_t poolFree = Memory_PoolFreeBytes();
    int64_t cellFree = ValueCell_FreeBytes();
    struct mallinfo2 heap = mallinfo2(); // the C heap's blocks in use
    int64_t inUse = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
    LockHold guard(ManagerLock());
    totals->totalUsed = std::max<int64_t>(inUse - poolFree - cellFree, 0);
    totals->free = poolFree + cellFree;
    totals->peak = g_PeakBytes.load(std::memory_order_relaxed);
}

void Memory_DumpStats(MemoryStatCallback callback, void* user, bool quiet)
{
    MemoryTotals totals;
    Memory_GetTotals(&totals);
    struct Row {
        const char* name;
        const char* format;
        int64_t value;
    };
    const Row rows[] = {
        {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", totals.totalUsed},
        {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", totals.free},
        {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", totals.peak},
    };
    for (const Row& row : rows) {
        if (row.value == 0)
            continue;
        if (callback != nullptr)
            callback(user, row.name, row.value);
        if (!quiet) {
            float mb = static_cast<float>(row.value) / 1024.0f / 1024.0f;
            ErrorConsole.Output(row.format, static_cast<long long>(row.value),
                                static_cast<unsigned long long>(row.value), static_cast<double>(mb));
        }
    }
}

void Memory_LogEvent(const char*, ...)
{
    // No memory event log is ever opened, so there is nothing to append to.
}

// --- the string-record lock -----------------------------------------------------------
void MemoryManagerMutex_Create()
{
    StringLock();
}

void MemoryManagerMutex_Lock()
{
    NamedLock_Enter(StringLock());
}

void MemoryManagerMutex_Unlock()
{
    NamedLock_Leave(&g_StringLock);
}

bool TextBuffer_Grow(TextBuffer* buffer, uint32_t extra)
{
    uint64_t capacity = buffer->capacity != 0 ? buffer->capacity * 3ull / 2 : extra * 3ull / 2;
    capacity = std::max<uint64_t>(capacity, (uint64_t(buffer->used) + extra) * 3 / 2);
    if (capacity > UINT32_MAX)
        return false;
    char* grown = static_cast<char*>(std::realloc(buffer->text, capacity));
    if (grown == nullptr)
        return false;
    buffer->text = grown;
    buffer->capacity = static_cast<uint32_t>(capacity);
    return true;
}
