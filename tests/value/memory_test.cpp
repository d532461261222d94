// The managed path (pools and guarded heap blocks) is tested through its own
// entry points, so it runs in every build; the Memory_* entry points, which
// sanitizer builds send straight to the C allocator, keep their contract in both.
#include "value_support.h"

#include "value/memory.h"

#include "platform/system.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class ManagedMemory : public ::testing::Test {
protected:
    void SetUp() override { Memory_Preinit(); }
};

bool AllBytes(const void* block, size_t from, size_t to, unsigned char byte)
{
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = from; i < to; ++i)
        if (p[i] != byte)
            return false;
    return true;
}

} // namespace

TEST_F(ManagedMemory, PoolOrHeapBySize)
{
    struct Case {
        size_t size;
        int pool; // block size of the pool, 0 for a heap block
    };
    const Case cases[] = {
        {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {100, 128}, {256, 256}, {257, 512}, {512, 512},
        {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0},
    };
    for (const Case& c : cases) {
        void* block = MemoryManaged_Alloc(c.size, MEM_HERE, false);
        ASSERT_NE(block, nullptr) << c.size;
        CBucketBase* pool = Memory_PoolForAddress(block);
        if (c.pool == 0) {
            EXPECT_EQ(pool, nullptr) << c.size;
            EXPECT_TRUE(MemoryManaged_IsValidBlock(block)) << c.size;
        } else {
            ASSERT_NE(pool, nullptr) << c.size;
            EXPECT_EQ(pool->GetBlockSize(), c.pool) << c.size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.pool, 0u) << c.size;
            EXPECT_FALSE(MemoryManaged_IsValidBlock(block)) << c.size;
        }
        std::memset(block, 0xAB, c.size);
        MemoryManaged_Free(block);
    }
    EXPECT_EQ(MemoryManaged_Alloc(0, MEM_HERE, true), nullptr);
    EXPECT_EQ(MemoryManaged_AllocAligned(0, 16, MEM_HERE, true), nullptr);
    EXPECT_FALSE(MemoryManaged_IsValidBlock(nullptr));
    MemoryManaged_Free(nullptr);
}

// The look-up remembers the page it found last for each slot of addresses;
// every answer must be the bisection's over the whole table. The cases are
// the addresses where a remembered page must not answer: the bytes either
// side of each page's edges (another page, a heap block or nothing there,
// in the same slot), asked right after the page itself was found, in both
// orders, and the pages of slots that meet (a slot's memo taken over by
// another page).
TEST_F(ManagedMemory, RememberedPagesAnswerAsTheWholeTable)
{
    std::vector<void*> blocks;
    for (size_t size : {8, 16, 32, 64, 128, 256, 512, 16384})
        for (int k = 0; k < 3; ++k)
            blocks.push_back(MemoryManaged_Alloc(size, MEM_HERE, false));
    for (int k = 0; k < 4; ++k) // heap blocks, between and beside pages
        blocks.push_back(MemoryManaged_Alloc(100000, MEM_HERE, false));
    auto plain = [](uintptr_t at) { return Memory_PoolForAddressByBisection(reinterpret_cast<const void*>(at)); };
    auto fast = [](uintptr_t at) { return Memory_PoolForAddress(reinterpret_cast<const void*>(at)); };
    // The last address from `at` on (step -1: down) that the bisection gives `pool` for.
    auto edge = [&](uintptr_t at, CBucketBase* pool, int step) {
        uintptr_t reach = 1;
        while (plain(at + step * intptr_t(reach)) == pool) reach *= 2;
        uintptr_t lo = reach / 2, hi = reach; // lo still in, hi out
        while (hi - lo > 1) {
            const uintptr_t mid = (lo + hi) / 2;
            (plain(at + step * intptr_t(mid)) == pool ? lo : hi) = mid;
        }
        return at + step * intptr_t(lo);
    };
    std::vector<uintptr_t> cases;
    int pages = 0;
    for (void* block : blocks) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(block);
        CBucketBase* pool = plain(at);
        cases.push_back(at);
        if (pool == nullptr)
            continue;
        ++pages;
        for (uintptr_t e : {edge(at, pool, -1), edge(at, pool, 1)})
            for (intptr_t d : {-2, -1, 0, 1, 2}) {
                cases.push_back(at); // the page remembered first
                cases.push_back(e + d);
            }
    }
    ASSERT_GE(pages, 8);
    const uintptr_t local = reinterpret_cast<uintptr_t>(&pages);
    cases.insert(cases.end(), {uintptr_t(0), uintptr_t(1), local, uintptr_t(-1)});
    // Forwards, then backwards (each answer after a different memo), then
    // each case twice running (the second from its own memo).
    std::vector<uintptr_t> order = cases;
    order.insert(order.end(), cases.rbegin(), cases.rend());
    for (uintptr_t at : cases) order.insert(order.end(), {at, at});
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(fast(order[i]), plain(order[i])) << "case " << i << " at 0x" << std::hex << order[i];
    for (void* block : blocks)
        MemoryManaged_Free(block);
}

TEST_F(ManagedMemory, PooledBlocksAreReusedAndCounted)
{
    void* a = MemoryManaged_Alloc(40, MEM_HERE, false);
    CBucketBase* pool = Memory_PoolForAddress(a);
    ASSERT_NE(pool, nullptr);
    int used = pool->UsedCount();
    int64_t freeBytes = Memory_PoolFreeBytes();
    MemoryManaged_Free(a);
    EXPECT_EQ(pool->UsedCount(), used - 1);
    EXPECT_EQ(Memory_PoolFreeBytes(), freeBytes + 64);
    void* b = MemoryManaged_Alloc(64, MEM_HERE, true);
    EXPECT_EQ(b, a); // the free list's head
    EXPECT_TRUE(AllBytes(b, 0, 64, 0));
    MemoryManaged_Free(b);
    EXPECT_TRUE(pool->CheckFreeList());
}

// Pools of our own show a fresh page: the fill, the order, the free test.
// Every page loses one block to the alignment of its first; a page of a
// whole large page (the instances' pool) has all its blocks in one large
// page.
TEST(Bucket, FreshPageFillOrderAndOwnership)
{
    static CBucket<64, 0x1000, false> small(false); // pages are never given back
    static CBucket<512, int(kPlatformLargePage), false> large(false);
    const struct {
        const char* name;
        CBucketBase* pool;
        size_t block, page;
        int blocks; // on a page
    } cases[] = {
        {"small pages", &small, 64, 0x1000, 0x1000 / 64 - 1},
        {"whole large pages", &large, 512, kPlatformLargePage, int(kPlatformLargePage / 512 - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBucketBase& pool = *c.pool;
        pool.Init();
        char* first = static_cast<char*>(pool.Alloc(false));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(pool.FreeCount(), c.blocks - 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % c.block, 0u);
        EXPECT_TRUE(AllBytes(first, 8, c.block, 0x78)); // the first 8 bytes held the free-list link
        char* second = static_cast<char*>(pool.Alloc(true));
        EXPECT_EQ(second, first - c.block); // from the highest address down
        EXPECT_TRUE(AllBytes(second, 0, c.block, 0));
        EXPECT_EQ(pool.UsedCount(), 2);
        std::vector<char*> rest;
        for (int k = 2; k < c.blocks; ++k)
            rest.push_back(static_cast<char*>(pool.Alloc(false)));
        EXPECT_EQ(pool.FreeCount(), 0);
        EXPECT_EQ(rest.back(), first - (c.blocks - 1) * c.block); // the page's lowest block
        if (c.page % kPlatformLargePage == 0) {
            const uintptr_t lowest = reinterpret_cast<uintptr_t>(rest.back());
            const uintptr_t end = reinterpret_cast<uintptr_t>(first + c.block);
            EXPECT_EQ(lowest / kPlatformLargePage, (end - 1) / kPlatformLargePage); // one large page
            EXPECT_EQ(lowest % kPlatformLargePage, c.block); // the page's header before its first block
        }

        char outside[64];
        EXPECT_FALSE(pool.Free(outside)); // not in any page: left alone
        EXPECT_TRUE(pool.Free(first));
        EXPECT_TRUE(pool.Free(second));
        for (char* block : rest)
            EXPECT_TRUE(pool.Free(block));
        EXPECT_EQ(pool.UsedCount(), 0);
        EXPECT_TRUE(pool.CheckFreeList());
        EXPECT_EQ(pool.FreeBytes(), int64_t(c.blocks) * int64_t(c.block));
    }
}

namespace {

// A pool's steps: take blocks (cleared or not), give back one held block
// (0 the newest held), take what the free list holds and the rest of the
// newest page, or give back every block held.
struct PoolStep {
    enum Kind { Take, Give, TakeRest, GiveAll } kind;
    int count = 1; // Take: blocks; Give: which held block, from the newest
    bool clear = false;
};

// Runs the steps on a pool and checks each block handed out against the
// pool as a page made whole would leave it: every block of a new page filled
// with 0x78 and pushed on the free list from the lowest address up (its
// first word the link to the list's head below it), a given-back block
// pushed in front with the head as its link and its holder's bytes kept.
// The counts read as that free list's length and the blocks held.
void CheckAgainstWholePages(CBucketBase& pool, int perPage, const std::vector<PoolStep>& steps)
{
    const size_t size = size_t(pool.GetBlockSize());
    std::vector<char*> list; // the free list, head at the back
    std::map<char*, char*> link;
    std::set<char*> untaken;
    std::map<char*, unsigned char> written; // the byte its last holder filled it with
    std::vector<char*> held;
    unsigned char fill = 1;
    int pages = 0;
    const auto take = [&](bool clear) {
        char* block = static_cast<char*>(pool.Alloc(clear));
        ASSERT_NE(block, nullptr);
        if (list.empty()) { // a new page: its highest block comes first
            ++pages;
            for (int i = perPage - 1; i >= 0; --i) {
                char* b = block - size_t(i) * size;
                link[b] = list.empty() ? nullptr : list.back();
                list.push_back(b);
                untaken.insert(b);
            }
        }
        ASSERT_EQ(block, list.back());
        list.pop_back();
        if (clear) {
            ASSERT_TRUE(AllBytes(block, 0, size, 0));
        } else {
            char* word;
            std::memcpy(&word, block, sizeof word);
            ASSERT_EQ(word, link[block]);
            ASSERT_TRUE(AllBytes(block, 8, size, untaken.count(block) ? 0x78 : written[block]));
        }
        untaken.erase(block);
        std::memset(block, fill, size);
        written[block] = fill;
        fill = fill == 0x70 ? 1 : fill + 1;
        held.push_back(block);
    };
    const auto give = [&](char* block) {
        ASSERT_TRUE(pool.Free(block));
        link[block] = list.empty() ? nullptr : list.back();
        list.push_back(block);
    };
    pool.Init();
    for (size_t n = 0; n < steps.size(); ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const PoolStep& s = steps[n];
        switch (s.kind) {
        case PoolStep::Take:
            for (int k = 0; k < s.count; ++k)
                ASSERT_NO_FATAL_FAILURE(take(s.clear));
            break;
        case PoolStep::TakeRest:
            for (size_t k = 0, n = list.empty() ? size_t(perPage) : list.size(); k < n; ++k)
                ASSERT_NO_FATAL_FAILURE(take(s.clear));
            break;
        case PoolStep::Give: {
            const auto at = held.end() - 1 - s.count;
            ASSERT_NO_FATAL_FAILURE(give(*at));
            held.erase(at);
            break;
        }
        case PoolStep::GiveAll: // every other block, then the rest: the free list out of address order
            for (size_t start : {size_t(1), size_t(0)})
                for (size_t k = start; k < held.size(); k += 2)
                    ASSERT_NO_FATAL_FAILURE(give(held[k]));
            held.clear();
            break;
        }
        ASSERT_EQ(pool.FreeCount(), int(list.size()));
        ASSERT_EQ(pool.UsedCount(), int(held.size()));
        ASSERT_EQ(pool.FreeBytes(), int64_t(list.size()) * int64_t(size));
        ASSERT_TRUE(pool.CheckFreeList());
    }
    EXPECT_EQ(pages, 3);
}

} // namespace

// A pool hands out its blocks, and they read, as if each page were filled
// and pushed on the free list whole when made: for every kind of pool (small
// pages, pages of whole large pages, registered in the address table or not,
// the value cells' and the interpreter stacks'), with and without clear,
// given-back blocks before a page's untaken ones, across page ends.
TEST_F(ManagedMemory, PoolsHandOutBlocksAsWholePagesWould)
{
    MemoryManaged_Free(MemoryManaged_Alloc(8, MEM_HERE, false)); // the address table, for registered pools
    static CBucket<64, 0x1000, false> small(false); // pages are never given back
    static CBucket<32, 0x1000, true> registered;
    static CBucket<512, int(kPlatformLargePage), false> large(false);
    static CBucket<512, int(kPlatformLargePage), true> largeRegistered;
    static CBucket<16384, 0x40000, true> wide;
    static CValueCellPool cells(false);
    static CStackPool stacks(false);
    const struct {
        const char* name;
        CBucketBase* pool;
        int perPage;
    } pools[] = {
        {"small pages", &small, 63},
        {"registered", &registered, 127},
        {"whole large pages", &large, int(kPlatformLargePage / 512) - 1},
        {"registered whole large pages", &largeRegistered, int(kPlatformLargePage / 512) - 1},
        {"16K blocks", &wide, 15},
        {"value cells", &cells, 0xFFFF},
        {"interpreter stacks", &stacks, 31},
    };
    using S = PoolStep;
    const std::vector<PoolStep> steps = {
        {S::Take, 1}, {S::Take, 1, true}, {S::Take, 2},     // a fresh page, from the top down
        {S::Give, 1}, {S::Give, 0},                         // given back: in front of the untaken
        {S::Take, 3},                                       // the two given back, then the page's next
        {S::Give, 0}, {S::Take, 1, true},                   // a given-back block taken cleared
        {S::TakeRest},                                      // the page's last untaken block included
        {S::Take, 1},                                       // across the page's end: a new page
        {S::Give, 5}, {S::Give, 2}, {S::Give, 0},           // from both pages, the new page's untaken behind them
        {S::Take, 2}, {S::TakeRest, 1, true},
        {S::GiveAll}, {S::TakeRest},                        // every block back, then all of them again
        {S::Take, 1, true}, {S::Give, 0}, {S::Take, 1},     // a third page
    };
    for (const auto& p : pools) {
        SCOPED_TRACE(p.name);
        CheckAgainstWholePages(*p.pool, p.perPage, steps);
    }
}

// A pool of whole large pages keeps its first pages' blocks aligned to their
// size; each page after them starts its blocks one cache line further on,
// round the lines of a block. Every page's blocks still lie side by side in
// one large page.
TEST(Bucket, LargePagesAfterTheFirstFewTakeTurnsAtTheLine)
{
    static CBucket<512, int(kPlatformLargePage), false> pool(false); // pages are never given back
    const int perPage = int(kPlatformLargePage / 512 - 1);
    const int lines = 512 / kPoolColourStep;
    pool.Init();
    for (int page = 0; page < kUncolouredPages + lines + 1; ++page) {
        SCOPED_TRACE(page);
        const uintptr_t colour =
            page < kUncolouredPages ? 0 : uintptr_t((page - kUncolouredPages) % lines) * kPoolColourStep;
        const auto first = reinterpret_cast<uintptr_t>(pool.Alloc(false));
        ASSERT_NE(first, 0u);
        EXPECT_EQ(first % 512, colour);
        uintptr_t last = first;
        for (int k = 1; k < perPage; ++k) {
            const auto at = reinterpret_cast<uintptr_t>(pool.Alloc(false));
            ASSERT_EQ(at, last - 512) << k; // side by side, from the highest address down
            last = at;
        }
        EXPECT_EQ(pool.FreeCount(), 0);
        EXPECT_EQ(last / kPlatformLargePage, (first + 511) / kPlatformLargePage); // one large page
    }
}

// An aligned block wider than a cache line, of a size the 512-byte pool
// serves, is freed without spoiling the pool's free list once the pool hands
// out blocks off their 512-byte alignment: the next block of the pool is the
// one given back before, where its page's blocks lie.
TEST_F(ManagedMemory, WideAlignmentsLeaveTheColouredPoolsBlocksInPlace)
{
    std::vector<void*> held;
    uintptr_t colour = 0;
    while (colour == 0 || colour == 256) {
        void* block = MemoryManaged_Alloc(512, MEM_HERE, false);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(Memory_PoolForAddress(block), nullptr);
        held.push_back(block);
        colour = reinterpret_cast<uintptr_t>(block) % 512;
        ASSERT_LE(held.size(), size_t(kUncolouredPages + 8) * (kPlatformLargePage / 512));
    }
    void* probe = held.back();
    held.pop_back();
    MemoryManaged_Free(probe); // the pool's next block
    for (size_t alignment : {size_t(128), size_t(256)}) {
        char* aligned = static_cast<char*>(MemoryManaged_AllocAligned(300, alignment, MEM_HERE, true));
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % alignment, 0u) << alignment;
        EXPECT_TRUE(AllBytes(aligned, 0, 300, 0));
        std::memset(aligned, 0x5A, 300);
        MemoryManaged_Free(aligned);
        void* next = MemoryManaged_Alloc(512, MEM_HERE, false);
        EXPECT_EQ(next, probe) << alignment;
        MemoryManaged_Free(next);
    }
    for (void* block : held)
        MemoryManaged_Free(block);
}

TEST(Bucket, PassThroughUsesTheSystemAllocator)
{
    static CBucket<32, 0x1000, false> pool(true);
    pool.Init();
    void* block = pool.Alloc(true);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytes(block, 0, 32, 0));
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_TRUE(pool.Free(block));
}

TEST_F(ManagedMemory, Realloc)
{
    // A pooled 20-byte block counts as its pool's 32 bytes.
    char* small = static_cast<char*>(MemoryManaged_Alloc(20, MEM_HERE, false));
    for (int i = 0; i < 32; ++i)
        small[i] = static_cast<char>(i);
    EXPECT_EQ(MemoryManaged_Realloc(small, 32, MEM_HERE), small);
    char* moved = static_cast<char*>(MemoryManaged_Realloc(small, 24, MEM_HERE));
    ASSERT_NE(moved, small);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(moved[i], static_cast<char>(i));

    // Growing a heap block keeps the contents and zeroes the rest.
    char* grown = static_cast<char*>(MemoryManaged_Realloc(moved, 3000, MEM_HERE));
    EXPECT_TRUE(MemoryManaged_IsValidBlock(grown));
    EXPECT_EQ(grown[23], 23);
    EXPECT_TRUE(AllBytes(grown, 24, 3000, 0));
    EXPECT_EQ(MemoryManaged_Realloc(grown, 3000, MEM_HERE), grown);
    // A heap block growing on the heap: contents kept, the rest zero even
    // where the C library hands back memory used before, and counted.
    char* used = static_cast<char*>(MemoryManaged_Alloc(200000, MEM_HERE, false));
    std::memset(used, 0xAB, 200000);
    MemoryManaged_Free(used);
    const int64_t heap = Memory_HeapBytes();
    grown = static_cast<char*>(MemoryManaged_Realloc(grown, 150000, MEM_HERE));
    EXPECT_EQ(grown[23], 23);
    EXPECT_TRUE(AllBytes(grown, 24, 150000, 0));
    EXPECT_EQ(Memory_HeapBytes(), heap + 150000 - 3000);
    grown = static_cast<char*>(MemoryManaged_Realloc(grown, 3000, MEM_HERE));
    EXPECT_EQ(Memory_HeapBytes(), heap);
    char* shrunk = static_cast<char*>(MemoryManaged_Realloc(grown, 700, MEM_HERE));
    EXPECT_EQ(shrunk[5], 5);
    EXPECT_EQ(MemoryManaged_Realloc(shrunk, 0, MEM_HERE), nullptr);

    char* fresh = static_cast<char*>(MemoryManaged_Realloc(nullptr, 1000, MEM_HERE));
    EXPECT_TRUE(AllBytes(fresh, 0, 1000, 0));
    MemoryManaged_Free(fresh);
}

TEST_F(ManagedMemory, AlignedBlocks)
{
    for (size_t alignment : {size_t(8), size_t(64), size_t(4096)}) {
        for (size_t size : {size_t(10), size_t(5000)}) {
            int64_t heap = Memory_HeapBytes();
            char* block = static_cast<char*>(MemoryManaged_AllocAligned(size, alignment, MEM_HERE, true));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment << " " << size;
            EXPECT_TRUE(AllBytes(block, 0, size, 0));
            if (Memory_PoolForAddress(block) == nullptr) {
                EXPECT_TRUE(MemoryManaged_IsValidBlock(block));
            }
            // Reallocation keeps what the block holds.
            block[0] = 42;
            char* moved = static_cast<char*>(MemoryManaged_Realloc(block, size + 100, MEM_HERE));
            EXPECT_EQ(moved[0], 42);
            MemoryManaged_Free(moved);
            EXPECT_EQ(Memory_HeapBytes(), heap);
        }
    }
}

namespace {

// The mapping of /proc/self/smaps that holds address: its VmFlags line, or
// empty when none does.
std::string MappingFlags(uintptr_t address)
{
    std::FILE* maps = std::fopen("/proc/self/smaps", "r");
    if (maps == nullptr)
        return {};
    std::string flags;
    bool inside = false;
    char line[512];
    while (flags.empty() && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, ':') != nullptr &&
            std::strncmp(line, "VmFlags", 7) != 0)
            inside = address >= from && address < to;
        else if (inside && std::strncmp(line, "VmFlags:", 8) == 0)
            flags = line;
    }
    std::fclose(maps);
    return flags;
}

} // namespace

// The first block asked for on large pages takes the heap ahead, whose
// whole large pages lie on mappings asked to be backed by large pages; the
// system path's heap is its allocator's.
TEST_F(ManagedMemory, TheHeapAheadIsAskedForOnLargePages)
{
    Memory_Free(Memory_AllocOnLargePages(kPlatformLargePage, MEM_HERE));
    uintptr_t from = 0, to = 0;
    if (RUNNER_SYSTEM_ALLOC) {
        EXPECT_FALSE(Memory_HeapAheadOnLargePages());
        GTEST_SKIP() << "the system path leaves the C heap's pages as they are";
    }
    ASSERT_TRUE(Memory_HeapAheadOnLargePages(&from, &to));
    EXPECT_EQ(from % kPlatformLargePage, 0u);
    EXPECT_EQ(to % kPlatformLargePage, 0u);
    EXPECT_GE(to - from, kMemoryHeapOnLargePages - kPlatformLargePage);
    for (const uintptr_t at : {from, from + kPlatformLargePage, to - 1}) {
        const std::string flags = MappingFlags(at);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << std::hex << at << ": " << flags;
    }
}

// A block for a large read: from half a large page on, while the heap ahead
// is on large pages and for up to a quarter of it, a plain heap block from
// there; otherwise its heap block (header first) starts on a large page and
// spans whole large pages; below half a large page (past the pools' sizes),
// or past the request limit once rounded, a plain heap block. Either is
// written over its size, resized with its bytes kept, and freed.
TEST_F(ManagedMemory, LargeReadBlocksSpanWholeLargePages)
{
    const size_t half = kPlatformLargePage / 2;
    const struct {
        size_t size;
        size_t limit; // the request limit, 0 the default
        bool large;
    } cases[] = {
        {600, 0, false}, {half - 1, 0, false}, {half, 0, true}, {1200000, 0, true}, {kPlatformLargePage - 32, 0, true},
        {kPlatformLargePage, 0, true}, {kMemoryHeapOnLargePages / 4, 0, true}, {kMemoryHeapOnLargePages / 4 + 1, 0, true},
        {5 * kPlatformLargePage + 7, 0, true},
        {half, half + 4096, false}, // rounded up it would pass the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Memory_SetRequestLimit(c.limit);
        const int64_t heap = Memory_HeapBytes();
        auto* block = static_cast<unsigned char*>(MemoryManaged_AllocOnLargePages(c.size, MEM_HERE));
        Memory_SetRequestLimit(0);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(MemoryManaged_IsValidBlock(block));
        const uintptr_t start = reinterpret_cast<uintptr_t>(block) - 32; // the heap block's header
        const int64_t taken = Memory_HeapBytes() - heap;
        const bool fromHeapAhead = Memory_HeapAheadOnLargePages() && c.size <= kMemoryHeapOnLargePages / 4;
        if (c.large && !fromHeapAhead) {
            EXPECT_EQ(start % kPlatformLargePage, 0u);
            EXPECT_EQ((uint64_t(taken) + 32) % kPlatformLargePage, 0u);
            EXPECT_LT(uint64_t(taken), c.size + kPlatformLargePage);
        } else {
            EXPECT_EQ(taken, int64_t(c.size));
        }
        std::memset(block, 0x3C, c.size);
        auto* moved = static_cast<unsigned char*>(MemoryManaged_Realloc(block, c.size + 100, MEM_HERE));
        ASSERT_NE(moved, nullptr);
        EXPECT_TRUE(AllBytes(moved, 0, c.size, 0x3C));
        MemoryManaged_Free(moved);
        EXPECT_EQ(Memory_HeapBytes(), heap);
    }
    void* plain = Memory_AllocOnLargePages(kPlatformLargePage, MEM_HERE); // the entry point, in either build
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(Memory_IsValidBlock(plain));
    std::memset(plain, 1, kPlatformLargePage);
    Memory_Free(plain);
}

// A cleared heap block reads as zeros whatever its bytes held before:
// around the size from which its pages are backed before the clearing, and
// where the freed block of the same size, filled, is taken again.
TEST_F(ManagedMemory, ClearedHeapBlocksReadAsZerosOnEitherSideOfTheBackedSize)
{
    for (size_t size : {size_t(20000), size_t(32 * 1024 - 1), size_t(32 * 1024), size_t(32 * 1024 + 1),
                        size_t(100000), size_t(1 << 20) + 5}) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 3; ++round) {
            const int64_t heap = Memory_HeapBytes();
            auto* dirty = static_cast<unsigned char*>(MemoryManaged_Alloc(size, MEM_HERE, false));
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xA5, size);
            MemoryManaged_Free(dirty);
            auto* block = static_cast<unsigned char*>(MemoryManaged_Alloc(size, MEM_HERE, true));
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(MemoryManaged_IsValidBlock(block));
            EXPECT_EQ(Memory_HeapBytes() - heap, int64_t(size));
            EXPECT_TRUE(AllBytes(block, 0, size, 0));
            std::memset(block, 0x5A, size);
            MemoryManaged_Free(block);
            EXPECT_EQ(Memory_HeapBytes(), heap);
        }
    }
}

TEST_F(ManagedMemory, HeapStatistics)
{
    int64_t before = Memory_HeapBytes();
    void* block = MemoryManaged_Alloc(100000, MEM_HERE, false);
    EXPECT_EQ(Memory_HeapBytes(), before + 100000);
    EXPECT_GE(Memory_PeakHeapBytes(), before + 100000);
    MemoryManaged_Free(block);
    EXPECT_EQ(Memory_HeapBytes(), before);

    std::vector<std::string> names;
    Memory_DumpStats(
        [](void* user, const char* name, int64_t value) {
            EXPECT_NE(value, 0);
            static_cast<std::vector<std::string>*>(user)->push_back(name);
        },
        &names, true);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "peakUsage"); // the peak is never 0 by now
    MemoryTotals totals;
    Memory_GetTotals(&totals);
    EXPECT_GE(totals.peak, before + 100000);
    EXPECT_GE(totals.free, Memory_PoolFreeBytes());
}

namespace {
std::vector<std::string> g_failures;
}

TEST_F(ManagedMemory, FailureCallback)
{
    size_t huge = SIZE_MAX - 8;
    EXPECT_EQ(MemoryManaged_Alloc(huge, MEM_HERE, false), nullptr); // no callback: silent
    Memory_SetFailureCallback([](const char* text, int value) {
        EXPECT_EQ(value, 1);
        g_failures.push_back(text);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(MemoryManaged_Alloc(huge, MEM_HERE, false), nullptr);
    std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("Peak memory used = "), std::string::npos);
    Memory_SetFailureCallback(nullptr);
    ASSERT_EQ(g_failures.size(), 1u);
    EXPECT_EQ(g_failures[0], "Memory allocation failed: Attempting to allocate " + std::to_string(huge) + " bytes\n");
    EXPECT_EQ(MemoryManaged_AllocAligned(huge, 16, MEM_HERE, false), nullptr);
}

// A block whose size does not fit the header's 32-bit size word, or passes
// the process's request limit, is refused as an allocation failure in every
// path, and a block that would grow past it stays as it was.
TEST_F(ManagedMemory, RequestsPastTheLimitAreRefused)
{
    struct Case {
        size_t limit; // 0: the size word's own
        size_t past;
    };
    for (const Case c : {Case{0, (size_t(1) << 32) + 16}, Case{size_t(1) << 20, (size_t(1) << 20) + 1}}) {
        SCOPED_TRACE(c.past);
        Memory_SetRequestLimit(c.limit);
        Memory_SetFailureCallback([](const char* text, int) { g_failures.push_back(text); });
        g_failures.clear();
        char* kept = static_cast<char*>(Memory_Alloc(5000, MEM_HERE, false));
        char* managed = static_cast<char*>(MemoryManaged_Alloc(5000, MEM_HERE, false));
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(managed, nullptr);
        std::memset(kept, 7, 5000);
        std::memset(managed, 7, 5000);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Memory_Alloc(c.past, MEM_HERE, true), nullptr);
        EXPECT_EQ(Memory_Realloc(kept, c.past, MEM_HERE), nullptr);
        EXPECT_EQ(MemoryManaged_Alloc(c.past, MEM_HERE, false), nullptr);
        EXPECT_EQ(MemoryManaged_Realloc(managed, c.past, MEM_HERE), nullptr);
        EXPECT_EQ(Memory_AllocAligned(c.past, 16, MEM_HERE, false), nullptr);
        EXPECT_EQ(MemoryManaged_AllocAligned(c.past, 16, MEM_HERE, false), nullptr);
        testing::internal::GetCapturedStdout();
        Memory_SetFailureCallback(nullptr);
        Memory_SetRequestLimit(0);
        const std::string text = "Memory allocation failed: Attempting to allocate " + std::to_string(c.past) + " bytes\n";
        ASSERT_EQ(g_failures.size(), 6u);
        // The aligned paths ask for the alignment's slack on top.
        EXPECT_EQ(std::vector<std::string>(g_failures.begin(), g_failures.begin() + 4),
                  std::vector<std::string>(4, text));
        for (size_t i = 4; i < 6; ++i)
            EXPECT_EQ(g_failures[i].rfind("Memory allocation failed: Attempting to allocate ", 0), 0u);
        EXPECT_TRUE(AllBytes(kept, 0, 5000, 7));
        EXPECT_TRUE(AllBytes(managed, 0, 5000, 7));
        Memory_Free(kept);
        MemoryManaged_Free(managed);
    }
    // Under the default limit a request past the old one is served again.
    void* block = Memory_Alloc((size_t(1) << 20) + 1, MEM_HERE, false);
    EXPECT_NE(block, nullptr);
    Memory_Free(block);
}

// Threads taking, growing and freeing blocks of every pool size and of the
// heap at once: a block handed to two threads, or one freed under another's
// hands, shows as a changed byte; each pool's count of blocks in use comes
// back to where it was. The counts are kept where no block of the pools
// holds them: where operator new is the manager's, a growing vector of them
// would itself hold a pooled block at one reading and not at the other.
TEST_F(ManagedMemory, ThreadsShareThePools)
{
    struct Held {
        unsigned char* block;
        size_t size;
    };
    std::atomic<bool> ok{true};
    auto work = [&ok](int seed) {
        std::vector<Held> blocks;
        const auto release = [&](const Held& h) {
            if (!AllBytes(h.block, 0, h.size, static_cast<unsigned char>(seed)))
                ok = false;
            MemoryManaged_Free(h.block);
        };
        for (int round = 0; round < 3000; ++round) {
            const size_t size = 1 + (round * 7 + seed) % 600; // pools up to 512 bytes, the heap above
            auto* block = static_cast<unsigned char*>(MemoryManaged_Alloc(size, MEM_HERE, false));
            if (block == nullptr) {
                ok = false;
                return;
            }
            std::memset(block, seed, size);
            blocks.push_back({block, size});
            if (round % 5 == 0) { // grown or shrunk across the pools and the heap
                Held& h = blocks[blocks.size() / 2];
                const size_t grown = 1 + (h.size * 3 + 16384) % 20000;
                auto* moved = static_cast<unsigned char*>(MemoryManaged_Realloc(h.block, grown, MEM_HERE));
                if (moved == nullptr || !AllBytes(moved, 0, std::min(h.size, grown), static_cast<unsigned char>(seed))) {
                    ok = false;
                    return;
                }
                std::memset(moved, seed, grown);
                h = {moved, grown};
            }
            if (round % 3 == 0) {
                release(blocks.front());
                blocks.erase(blocks.begin());
            }
        }
        for (const Held& h : blocks)
            release(h);
    };
    static constexpr size_t sizes[] = {8, 16, 32, 64, 128, 256, 512, 16384};
    const auto usedCounts = [] {
        std::array<int, std::size(sizes)> used{};
        for (size_t i = 0; i < std::size(sizes); ++i) {
            void* probe = MemoryManaged_Alloc(sizes[i], MEM_HERE, false);
            CBucketBase* pool = Memory_PoolForAddress(probe);
            used[i] = pool != nullptr ? pool->UsedCount() : -1;
            if (pool != nullptr) {
                EXPECT_TRUE(pool->CheckFreeList());
            }
            MemoryManaged_Free(probe);
        }
        return used;
    };
    const auto usedBefore = usedCounts();
    std::thread a(work, 1), b(work, 2), c(work, 3);
    work(4);
    a.join();
    b.join();
    c.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(usedCounts(), usedBefore);
}

// The entry points the runner uses keep one contract in both builds.
TEST(Memory, EntryPoints)
{
    int64_t before = Memory_HeapBytes();
    EXPECT_EQ(Memory_Alloc(0, MEM_HERE, false), nullptr);
    char* block = static_cast<char*>(Memory_Alloc(5000, MEM_HERE, true));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AllBytes(block, 0, 5000, 0));
    EXPECT_TRUE(Memory_IsValidBlock(block));
    EXPECT_FALSE(Memory_IsValidBlock(nullptr));
    std::memset(block, 3, 5000);
    void* variable = block;
    ASSERT_NE(Memory_ReallocInPlace(&variable, 9000, MEM_HERE), nullptr);
    block = static_cast<char*>(variable);
    EXPECT_TRUE(AllBytes(block, 0, 5000, 3));
    EXPECT_TRUE(AllBytes(block, 5000, 9000, 0));
    EXPECT_EQ(Memory_Realloc(block, 0, MEM_HERE), nullptr);
    EXPECT_EQ(Memory_HeapBytes(), before);

    void* aligned = Memory_AllocAligned(100, 256, MEM_HERE, true);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    Memory_Free(aligned);

    char* copy = Memory_StrDup("copy");
    EXPECT_STREQ(copy, "copy");
    Memory_Free(copy);
    auto* array = static_cast<int*>(Memory_AllocArray(10, sizeof(int)));
    EXPECT_EQ(array[9], 0);
    Memory_Free(array);
    EXPECT_EQ(Memory_AllocArray(SIZE_MAX / 2, 4), nullptr);
}

// Many live blocks freed in different orders: every block still live keeps
// its size (a resize copies exactly its bytes, the heap count returns to where
// it was) and is known as a block; every freed one is not, nor the place a
// resized block moved from, however the C heap merged them. Thousands of blocks
// make neighbouring entries in the sanitizer builds' block table, so removals
// from the middle of a run of them are covered. The test's own lists are
// made whole before the heap count is read: where operator new is the
// manager's, their growing would be counted with the blocks.
TEST(Memory, BlocksKeepTheirSizesWhateverIsFreedAroundThem)
{
    struct Case {
        const char* name;
        int count;
        bool (*freedFirst)(int i, int count);
    };
    const Case cases[] = {
        {"every third", 6000, [](int i, int) { return i % 3 == 0; }},
        {"the first half", 6000, [](int i, int count) { return i < count / 2; }},
        {"the second half", 6000, [](int i, int count) { return i >= count / 2; }},
        {"all but one in seven", 9000, [](int i, int) { return i % 7 != 0; }},
        {"none", 3000, [](int, int) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char*> blocks;
        std::vector<const void*> freed, live;
        blocks.reserve(size_t(c.count));
        freed.reserve(2 * size_t(c.count)); // the freed ones and the places resized blocks left
        live.reserve(size_t(c.count));
        const int64_t before = Memory_HeapBytes();
        for (int i = 0; i < c.count; ++i) {
            const size_t size = 600 + size_t(i % 97); // past the pools' sizes: heap blocks
            auto* b = static_cast<unsigned char*>(Memory_Alloc(size, MEM_HERE, false));
            ASSERT_NE(b, nullptr);
            std::memset(b, i & 0xFF, size);
            blocks.push_back(b);
        }
        for (int i = 0; i < c.count; ++i)
            if (c.freedFirst(i, c.count)) {
                freed.push_back(blocks[size_t(i)]);
                Memory_Free(blocks[size_t(i)]);
                blocks[size_t(i)] = nullptr;
            }
        for (int i = 0; i < c.count; ++i) {
            unsigned char*& b = blocks[size_t(i)];
            if (b == nullptr)
                continue;
            const size_t size = 600 + size_t(i % 97);
            ASSERT_TRUE(Memory_IsValidBlock(b)) << i;
            // A resize copies the block's own size and zero-fills the rest.
            unsigned char* const was = b;
            b = static_cast<unsigned char*>(Memory_Realloc(b, size + 64, MEM_HERE));
            ASSERT_NE(b, nullptr);
            if (b != was)
                freed.push_back(was);
            ASSERT_TRUE(AllBytes(b, 0, size, static_cast<unsigned char>(i & 0xFF))) << i;
            ASSERT_TRUE(AllBytes(b, size, size + 64, 0)) << i;
        }
        // A resize may have been given a freed address again.
        live.assign(blocks.begin(), blocks.end());
        std::sort(live.begin(), live.end());
        int stillKnown = 0;
        for (const void* f : freed)
            stillKnown += !std::binary_search(live.begin(), live.end(), f) && Memory_IsValidBlock(f);
        for (unsigned char* b : blocks)
            Memory_Free(b);
        // Read before any failure is reported: the report's text is a block too.
        const int64_t after = Memory_HeapBytes();
        EXPECT_EQ(after, before);
        EXPECT_EQ(stillKnown, 0);
    }
}

TEST(Memory, TextBufferGrowth)
{
    TextBuffer buffer = {nullptr, 0, 0};
    ASSERT_TRUE(TextBuffer_Grow(&buffer, 100));
    EXPECT_EQ(buffer.capacity, 150u); // 1.5 times the request when empty
    std::memcpy(buffer.text, "kept", 5);
    buffer.used = 140;
    ASSERT_TRUE(TextBuffer_Grow(&buffer, 10));
    EXPECT_EQ(buffer.capacity, 225u); // 1.5 times the capacity
    ASSERT_TRUE(TextBuffer_Grow(&buffer, 300));
    EXPECT_EQ(buffer.capacity, 660u); // 1.5 times (used + extra)
    EXPECT_STREQ(buffer.text, "kept");
    std::free(buffer.text);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer builds keep a table of the blocks the runner allocates: the
// leak checker must still see a block the runner drops as leaked, not as
// reachable through that table.
TEST(Memory, ADroppedBlockIsSeenAsALeak)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Many blocks, since a copy of an address left in a dead stack slot keeps its block reachable.
        for (int i = 0; i < 100; ++i) {
            void* volatile block = Memory_Alloc(1000 + size_t(i), MEM_HERE, false);
            block = nullptr;
        }
        _exit(__lsan_do_recoverable_leak_check() != 0 ? 24 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 24) << "no leak reported";
}
#endif
