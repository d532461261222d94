// The spatial index of instance bounding boxes: an R-tree (at most 6
// branches a node, at least 2, quadratic split) over pooled nodes with a
// hashed grid of its entries beside it, and the two global instance lists
// that drive it. Setters that move or reshape an instance put it on the
// moved list; every query first brings the index up to date from that list
// (SpatialIndex_ProcessMoved). The candidate list holds the instances that
// look for collision partners in the next collision phase.
#pragma once

#include "core/instance.h"
#include "core/objects.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

struct RTreeRect {
    float minX, minY, maxX, maxY;
};

// The leaf entries of a tree again, in a hashed grid of 64-pixel cells
// (with a mask of the 16-pixel quarters its entries cover in each), whose
// slots grow with the entries, and sooner when cells far apart come to share
// them (a field wider than the slots: their quarters then mask each other). Most
// queries meet no entry or one, and then the answer cannot depend on the
// tree's order, so the grid gives it without the tree's walk. Entries wider
// than a few cells or inside out sit in a short list of their own; entries
// with a NaN coordinate, too many wide ones, and wide, inside-out or NaN
// queries leave the answer to the tree.
class RTreeCells {
public:
    // Cells of 64 pixels, each split into 4 x 4 quarters of 16; spans are
    // kept in quarters and a cell is a quarter's index shifted right by two.
    static constexpr float kQuartersPerPixel = 1.0f / 16.0f;
    static constexpr int32_t kQuarterShift = 2;
    static constexpr int32_t kMostCellsAcross = 4; // wider entries go to the wide list, wider queries to the tree
    static constexpr size_t kMostWide = 16;        // beyond this many wide entries the tree answers
    static constexpr float kFarQuarter = 16777216.0f;

    RTreeCells();
    // Empty again, as made: the first slots kept, larger ones given back.
    void Clear();
    void Add(const RTreeRect& rect, CInstance* instance);
    // The entry of exactly that rectangle and instance.
    void Remove(const RTreeRect& rect, CInstance* instance);
    // 0 when no entry meets the rectangle, 1 when one does (written to *hit),
    // -1 when the grid cannot tell (two or more, or shapes it does not hold).
    int32_t Probe(const RTreeRect& rect, CInstance** hit) const;
    // The probe's two halves, for a caller that keeps the cells' walk out of
    // its own path: the quarters alone (0 no entry meets the rectangle, -1
    // the grid cannot tell, 1 the cells tell, the span they read written),
    // then after a 1 the cells' answer on that span, as Probe gives it.
    struct Span {
        int32_t x0, y0, x1, y1; // quarters, inclusive
    };
    // The quarters take the rectangle's edges in lanes (minX, minY, maxX,
    // maxY) and write the span in lanes (x0, y0, x1, y1).
    int32_t ProbeQuarters(__m128 edges, __m128i* span) const;
    static Span SpanOf(__m128i span);
    int32_t ProbeCells(const RTreeRect& rect, const Span& query, CInstance** hit) const;
    // Asks memory for the quarter rows and the slot a query about the point
    // would read first; answers nothing. Inline and without the probe's
    // clamps: a step walk asks it for every instance, and a far point only
    // names another line (the truncation of a float out of range is 2^31
    // on this instruction set, and the masks keep any quarter in the rows).
    void PrefetchAt(float x, float y) const
    {
        const uint32_t qx = uint32_t(_mm_cvttss_si32(_mm_set_ss(x * (1.0f / 16.0f))));
        const uint32_t qy = uint32_t(_mm_cvttss_si32(_mm_set_ss(y * (1.0f / 16.0f))));
        const uint32_t wrap = rowWrap_;
        const size_t rowBytes = rowBytes_;
        // The row below is the next row's bytes on, unwrapped: past the
        // last row that is a line beyond the rows, which a prefetch may name.
        const char* row =
            reinterpret_cast<const char*>(quarterRows_.data()) + (qx & wrap) / 8 + size_t(qy & wrap) * rowBytes;
        Prefetch(row);
        Prefetch(row + rowBytes);
        const uint32_t mask = slotMask_;
        Prefetch(slots_.data() + (size_t((qy >> 2) & mask) << slotBits_ | ((qx >> 2) & mask)));
    }
    // The compiler drops some __builtin_prefetch calls of this shape as
    // without effect; the instruction itself never faults.
    static void Prefetch(const void* at) { asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at))); }

private:
    struct Entry {
        RTreeRect rect;
        CInstance* instance;
        int32_t next; // in its cell's chain, or in the free chain
        uint16_t quarters; // of its cell that it covers
    };
    // A slot holds its chain's first entry itself, the rest of the chain in
    // the entries, and the quarters of each part: a slot of one entry (most
    // of them) answers from its own cache line, and the rest is read only
    // when its quarters meet the query's (every entry covers a quarter of
    // its cell, so no quarters is no entry).
    // A slot of no quarters is empty whatever its other fields hold: a
    // slot of zeros is one.
    struct Slot {
        RTreeRect rect{};              // the first entry's
        CInstance* instance = nullptr; // the first entry's
        int32_t rest = -1;             // the entries after the first, -1 when none
        uint16_t quarters = 0;         // the first entry's, 0 when the slot is empty
        uint16_t restQuarters = 0;     // those the rest covers
    };
    // The slots on pages of their own that read as zeros until written: a
    // grid costs the pages its entries touch, not its size (every run's
    // start makes the first grid, 128 KB, before a room has placed an entry).
    class SlotBlock {
    public:
        SlotBlock() = default;
        explicit SlotBlock(size_t count);
        ~SlotBlock();
        SlotBlock(SlotBlock&& other) noexcept;
        SlotBlock& operator=(SlotBlock&& other) noexcept;
        Slot* data() const { return first_; }
        size_t size() const { return count_; }
        Slot& operator[](size_t k) { return first_[k]; }
        const Slot& operator[](size_t k) const { return first_[k]; }
        const Slot* begin() const { return first_; }
        const Slot* end() const { return first_ + count_; }

    private:
        Slot* first_ = nullptr;
        size_t count_ = 0;
    };
    static bool Covers(const RTreeRect& rect, Span* span); // false for NaN, inside out or wide
    static bool CoversLanes(__m128 edges, __m128i* quarters); // the same in lanes, span's order
    static bool SeenFirstAt(float entryMin, int32_t queryFirst, int32_t cell); // across or down
    static bool InCell(const RTreeRect& entry, int32_t cx, int32_t cy);
    static uint32_t SpanNibbles(int32_t first, int32_t last);
    static uint32_t RowsOf(uint32_t nibble);
    static uint16_t QuarterMask(const Span& span, int32_t cx, int32_t cy);
    size_t SlotOf(int32_t cx, int32_t cy) const;
    int32_t RowQuarters() const;
    int32_t RowWords() const;
    void SetSlotBits(int32_t bits);
    void EmptyPlacedSlots(); // the slots the rows show taken, and the rows
    void NoteApart(); // alone_ again after the wide or unplaced entries changed
    void Grow();
    void Place(const RTreeRect& rect, const Span& span, CInstance* instance);
    int32_t NewEntry();
    void FreeEntry(int32_t entry);
    void WriteQuarterRows(size_t slot); // the slot's quarters into the rows
    bool MeetsNoQuarter(__m128i quarters) const; // in lanes, span's order
    uint64_t RowFrom(const Span& query, int32_t y) const;
    template <class Counted>
    bool TakeFromSlot(const Slot& slot, uint16_t mask, const RTreeRect& rect, Counted counted, int32_t* found,
                      CInstance** hit) const;
    // The probe's float constants in all four lanes, defined out of line: a
    // splat the compiler can see it builds in a register on every probe, a
    // vector in memory the arithmetic takes as its operand.
    struct alignas(16) Lanes {
        float v[4];
    };
    static const Lanes kProbeScale, kProbeLeast, kProbeMost;

    int32_t slotBits_ = 0; // 2^slotBits_ slots across and down
    uint32_t slotMask_ = 0; // 2^slotBits_ - 1: a cell's place in a row of slots
    // Of slotBits_: the quarters across a row less one (the mask of a quarter's
    // place in a row, and of a row's in the rows), and a row's bytes.
    uint32_t rowWrap_ = 0, rowBytes_ = 0;
    bool alone_ = true; // no wide entries and none with a NaN coordinate: the slots answer alone
    int64_t live_ = 0;     // entries in the slots' chains
    int64_t shared_ = 0;   // entries placed on a chain whose first entry is of another cell
    SlotBlock slots_;
    // The same quarters as rows of bits across all slots, each row's first
    // word repeated after it so that a span read past the end wraps: most
    // queries meet no quarter, and a few rows tell so without their cells.
    std::vector<uint64_t> quarterRows_;
    std::vector<Entry> entries_;
    int32_t free_ = -1;
    struct Wide {
        RTreeRect rect;
        CInstance* instance;
    };
    std::vector<Wide> wide_;
    int32_t unplaced_ = 0; // entries with a NaN coordinate
    // No entry was placed since the slots were last made: they are still as
    // made, and emptying them (twice each load) has nothing to write.
    bool pristine_ = false;
};

struct RTreeNode;
struct RTreeBranch {
    RTreeRect rect;
    RTreeNode* child;
    CInstance* instance;
};

constexpr int kRTreeMaxBranches = 6;
constexpr int kRTreeMinBranches = 2;

struct RTreeNode {
    int32_t count;
    int32_t level; // 0 = leaf
    RTreeBranch branch[kRTreeMaxBranches];
};

class RTree {
public:
    // Stops the search when it answers false.
    using Callback = bool (*)(CInstance* instance, void* context);

    explicit RTree(int32_t blockSize);
    ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Empty again, as made, keeping the first block of nodes (a new tree
    // would allocate and zero it): the same inserts give the same tree.
    void Clear();
    void Insert(const RTreeRect& rect, CInstance* instance);
    // True when the instance was not found under the rectangle.
    bool Remove(const RTreeRect& rect, CInstance* instance);
    // The number of entries whose rectangle meets [min, max] (touching edges meet).
    int32_t Search(const float min[2], const float max[2], Callback callback, void* context) const;
    int32_t Search(const RTreeRect& rect, Callback callback, void* context) const;
    // The same through the tree's nodes alone (Search's answer whenever two or more entries meet).
    int32_t SearchNodes(const float min[2], const float max[2], Callback callback, void* context) const;

    // Search in its two halves: the grid's probe (0 no entry meets the
    // rectangle, 1 one does, written to *hit, -1 the tree decides), then,
    // unless it was 0, the search on that answer.
    int32_t Probe(const RTreeRect& rect, CInstance** hit) const { return cells_.Probe(rect, hit); }
    // Probe's two halves (RTreeCells::ProbeQuarters and ProbeCells).
    [[gnu::always_inline]] int32_t ProbeQuarters(__m128 edges, __m128i* span) const
    {
        return cells_.ProbeQuarters(edges, span);
    }
    int32_t ProbeCells(const RTreeRect& rect, const RTreeCells::Span& span, CInstance** hit) const
    {
        return cells_.ProbeCells(rect, span, hit);
    }
    // Inline: the one entry the grid found is handed to the callback here;
    // the tree's walk is out of line.
    int32_t SearchProbed(int32_t probed, CInstance* hit, const RTreeRect& rect, Callback callback,
                         void* context) const
    {
        if (probed != 1)
            return SearchTree(rect, callback, context);
        if (callback != nullptr)
            callback(hit, context);
        return 1;
    }
    const RTreeNode* Root() const { return root_; }
    void PrefetchAt(float x, float y) const { cells_.PrefetchAt(x, y); }
    RTreeRect Cover() const; // of the root's branches

private:
    [[gnu::noinline]] int32_t SearchTree(const RTreeRect& rect, Callback callback, void* context) const;
    RTreeNode* NewNode();
    void FreeNode(RTreeNode* node);
    void InsertAt(const RTreeBranch& branch, int32_t level);
    bool InsertRec(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split, int32_t level);
    bool AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split);
    void Split(RTreeNode* node, const RTreeBranch& branch, RTreeNode** split);
    bool RemoveRec(const RTreeRect& rect, CInstance* instance, RTreeNode* node, std::vector<RTreeNode*>* orphans,
                   RTreeRect* removed);

    RTreeNode* root_;
    std::vector<RTreeNode*> blocks_;
    int32_t blockSize_;
    int32_t usedInNewest_;
    RTreeNode* freeList_ = nullptr; // linked through branch[0].child
    std::vector<RTreeNode*> orphans_; // Remove's scratch
    RTreeCells cells_;
};

bool RTreeRect_Meet(const RTreeRect& a, const RTreeRect& b);
// The rectangle of edges in lanes (minX, minY, maxX, maxY).
inline RTreeRect RTreeRect_Of(__m128 edges)
{
    RTreeRect r;
    _mm_storeu_ps(&r.minX, edges);
    return r;
}

// The grid's probe and the search on it, inline in the queries: most of
// them meet no quarter and end here.

// The quarters entries cover in row y from the query's first column on, bit
// i for column x0 + i (57 bits of them, past its last the columns after it).
inline uint64_t RTreeCells::RowFrom(const Span& q, int32_t y) const
{
    const uint32_t start = uint32_t(q.x0) & rowWrap_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(quarterRows_.data()) + start / 8;
    uint64_t word;
    std::memcpy(&word, bytes + size_t(uint32_t(y) & rowWrap_) * rowBytes_, sizeof word);
    return word >> (start % 8);
}

// True when no entry covers a quarter of the query's span (at most 16 across).
// The span's quarters are taken from their lanes: the probe goes on from the
// lanes it computed them in, with no store and load between.
inline RTreeCells::Span RTreeCells::SpanOf(__m128i quarters)
{
    return {_mm_cvtsi128_si32(quarters), _mm_cvtsi128_si32(_mm_shuffle_epi32(quarters, _MM_SHUFFLE(1, 1, 1, 1))),
            _mm_cvtsi128_si32(_mm_shuffle_epi32(quarters, _MM_SHUFFLE(2, 2, 2, 2))),
            _mm_cvtsi128_si32(_mm_shuffle_epi32(quarters, _MM_SHUFFLE(3, 3, 3, 3)))};
}

[[gnu::always_inline]] inline bool RTreeCells::MeetsNoQuarter(__m128i quarters) const
{
    const Span q = SpanOf(quarters);
    const uint64_t span = (uint64_t(2) << (q.x1 - q.x0)) - 1;
    // Most queries span one or two rows: the first and the last read (the
    // one row twice where they are the same).
    if (q.y1 - q.y0 <= 1) [[likely]]
        return ((RowFrom(q, q.y0) | RowFrom(q, q.y1)) & span) == 0;
    for (int32_t y = q.y0; y <= q.y1; ++y)
        if ((RowFrom(q, y) & span) != 0)
            return false;
    return true;
}

// Inline: the probe's own path, taken on every query. The quarters are
// written whatever the answer.
[[gnu::always_inline]] inline bool RTreeCells::CoversLanes(__m128 edges, __m128i* out)
{
    // QuarterOf on the four edges at once (the same product, clamp and truncation).
    const __m128 scaled = _mm_mul_ps(edges, _mm_load_ps(kProbeScale.v));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(scaled, _mm_load_ps(kProbeLeast.v)), _mm_load_ps(kProbeMost.v));
    const __m128i quarters = _mm_cvttps_epi32(clamped);
    *out = quarters;
    // CellOf on the four, then the cells across and down less one, each under kMostCellsAcross.
    const __m128i cells = _mm_srai_epi32(quarters, kQuarterShift);
    const __m128i spans = _mm_sub_epi32(_mm_unpackhi_epi64(cells, cells), cells);
    const __m128i wide = _mm_cmpgt_epi32(spans, _mm_set1_epi32(kMostCellsAcross - 1));
    // Not minX <= maxX, or not minY <= maxY: NaN or turned inside out (the
    // quarters of such a rectangle are then not read). One branch for both tests.
    const __m128 apart = _mm_cmpnle_ps(edges, _mm_movehl_ps(edges, edges));
    return (_mm_movemask_ps(_mm_or_ps(apart, _mm_castsi128_ps(wide))) & 3) == 0;
}

inline bool RTreeCells::Covers(const RTreeRect& r, Span* span)
{
    static_assert(sizeof(RTreeRect) == 4 * sizeof(float) && sizeof(Span) == 4 * sizeof(int32_t));
    __m128i quarters;
    const bool covers = CoversLanes(_mm_loadu_ps(&r.minX), &quarters);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(span), quarters);
    return covers;
}

// Most queries meet no quarter: that answer stays short, the cells' walk is out of line.
[[gnu::always_inline]] inline int32_t RTreeCells::ProbeQuarters(__m128 edges, __m128i* quarters) const
{
    if (!CoversLanes(edges, quarters))
        return -1;
    if (alone_)
        return MeetsNoQuarter(*quarters) ? 0 : 1;
    return unplaced_ > 0 || wide_.size() > kMostWide ? -1 : 1;
}

[[gnu::always_inline]] inline int32_t RTreeCells::Probe(const RTreeRect& rect, CInstance** hit) const
{
    __m128i q;
    const int32_t way = ProbeQuarters(_mm_loadu_ps(&rect.minX), &q);
    return way == 1 ? ProbeCells(rect, SpanOf(q), hit) : way;
}

// Inline in the queries: the answer without entries is the grid's alone.
[[gnu::always_inline]] inline int32_t RTree::Search(const RTreeRect& rect, Callback callback, void* context) const
{
    CInstance* hit = nullptr;
    const int32_t probed = cells_.Probe(rect, &hit);
    return probed == 0 ? 0 : SearchProbed(probed, hit, rect, callback, context);
}

// The tree of the running game; null until first used.
extern RTree* g_SpatialTree;
RTree* SpatialIndex_Tree(); // made on first use

// The global lists: the instance at the front of each, null when empty, and whether one holds an instance.
CInstance* SpatialIndex_MovedFirst();
CInstance* SpatialIndex_CandidateFirst();
bool SpatialIndex_OnMovedList(const CInstance* instance);
bool SpatialIndex_OnCandidateList(const CInstance* instance);
// Puts the instance at the front of a list (unlinking it first) or takes it out.
void InstanceList_PushFront(InstanceListLink* head, InstanceListLink* link, CInstance* instance);
void InstanceList_Unlink(InstanceListLink* link);
InstanceListLink* SpatialIndex_MovedList();
InstanceListLink* SpatialIndex_CandidateList();
// The instance of a list node; the next node or null at the end.
CInstance* InstanceList_Next(const InstanceListLink* head, const InstanceListLink* link);

// The instance flags that keep an instance out of the index, and the rollback part's switch.
extern uint32_t g_SpatialExclusionMask;
void Collision_ExcludeManagedInstances();
void Collision_IncludeManagedInstances();

// Whether the index follows the instance's moves and reshapes (its object
// bound): its object takes part in collisions, or it is solid. The candidate
// list's objects, those with collision events, are among them.
inline bool Instance_InIndexRole(const CInstance* i)
{
    return (i->object->flags & (OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT)) != 0 ||
           (i->flags & INSTANCE_SOLID) != 0;
}

// Makes the tree when missing, then recomputes the box with the index update.
void Instance_UpdateSpatialIndex(CInstance* instance);
// The moved list's head, its own neighbour when the list is empty.
extern InstanceListLink g_SpatialMoved;
void SpatialIndex_ProcessMovedList();
// Every query asks first, and the list is nearly always empty: the check is
// inline, the walk is not.
inline void SpatialIndex_ProcessMoved()
{
    if (g_SpatialMoved.next != &g_SpatialMoved)
        SpatialIndex_ProcessMovedList();
}
// The index's lines for a query about the point, asked of memory ahead of it.
inline void SpatialIndex_PrefetchAt(float x, float y)
{
    if (g_SpatialTree != nullptr)
        g_SpatialTree->PrefetchAt(x, y);
}
void RTree_Rebuild(bool clearObjectMarks);
void RTree_Reset();
// The index brought up to date, then searched: the number of hits. Inline
// with the search: it is every place and rectangle query's path.
[[gnu::always_inline]] inline int32_t SpatialIndex_Query(const RTreeRect& rect, RTree::Callback callback, void* context)
{
    SpatialIndex_ProcessMoved();
    return g_SpatialTree == nullptr ? 0 : g_SpatialTree->Search(rect, callback, context);
}

// The skeleton part's face: poses an instance with a skeleton state and
// writes the skeleton's box (left, top, right, bottom); false when it gives none.
struct SpatialHooks {
    bool (*skeletonBox)(CInstance* instance, float box[4]);
};
extern SpatialHooks g_SpatialHooks;
// An instance with a skeleton state takes the posed skeleton's box (and the
// precise flag: its polygons decide), its index entry updated when asked;
// false when the skeleton gives none.
bool Instance_TakeSkeletonBox(CInstance* instance, bool updateIndex);
