#include "core/spatial_index.h"

#include "core/instance.h"
#include "core/objects.h"
#include "core/rollback.h"
#include "value/memory.h"

#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include <emmintrin.h>

// --- rectangles ---------------------------------------------------------------------------------

namespace {

float Area(const RTreeRect& r)
{
    return (r.maxX - r.minX) * (r.maxY - r.minY);
}

RTreeRect Combine(const RTreeRect& a, const RTreeRect& b)
{
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

RTreeRect NodeCover(const RTreeNode* node)
{
    RTreeRect r = node->branch[0].rect;
    for (int i = 1; i < node->count; ++i)
        r = Combine(r, node->branch[i].rect);
    return r;
}

// The node's branch i replaced by its last branch.
void DisconnectBranch(RTreeNode* node, int i)
{
    node->branch[i] = node->branch[node->count - 1];
    --node->count;
}

} // namespace

bool RTreeRect_Meet(const RTreeRect& a, const RTreeRect& b)
{
    // The four tests of "apart" in four lanes, answered by one branch: a
    // query near an entry meets it about as often as not, and each test's
    // own branch guessed wrong there. A NaN compares false in a lane as in a
    // scalar test.
    const __m128 ea = _mm_loadu_ps(&a.minX), eb = _mm_loadu_ps(&b.minX);
    const __m128 firsts = _mm_movelh_ps(ea, eb); // a.minX, a.minY, b.minX, b.minY
    const __m128 lasts = _mm_movehl_ps(ea, eb);  // b.maxX, b.maxY, a.maxX, a.maxY
    return _mm_movemask_ps(_mm_cmpgt_ps(firsts, lasts)) == 0;
}

// --- the grid of entries -----------------------------------------------------------------------

namespace {

// The grid's constants under the short names the functions here use.
constexpr float kQuartersPerPixel = RTreeCells::kQuartersPerPixel;
constexpr int32_t kQuarterShift = RTreeCells::kQuarterShift;
constexpr float kFarQuarter = RTreeCells::kFarQuarter;
// 64 x 64 slots at first, cells further apart sharing them; four times as
// many each time the entries outnumber the slots, or a quarter of them when
// one entry in kSharedShare went to a slot held by another cell, up to 512 x 512.
constexpr int32_t kFirstSlotBits = 6;
constexpr int32_t kMostSlotBits = 9;
constexpr int64_t kSharedShare = 8;

// Monotonic in v (the quarter at 0 is twice as wide: truncating is cheaper
// than flooring), so an entry and a query that meet share a quarter.
int32_t QuarterOf(float v)
{
    return int32_t(std::min(std::max(v * kQuartersPerPixel, -kFarQuarter), kFarQuarter));
}

int32_t CellOf(int32_t quarter)
{
    return quarter >> kQuarterShift;
}

bool HasNaN(const RTreeRect& r)
{
    return std::isnan(r.minX) || std::isnan(r.minY) || std::isnan(r.maxX) || std::isnan(r.maxY);
}

} // namespace

const RTreeCells::Lanes RTreeCells::kProbeScale{{kQuartersPerPixel, kQuartersPerPixel, kQuartersPerPixel, kQuartersPerPixel}};
const RTreeCells::Lanes RTreeCells::kProbeLeast{{-kFarQuarter, -kFarQuarter, -kFarQuarter, -kFarQuarter}};
const RTreeCells::Lanes RTreeCells::kProbeMost{{kFarQuarter, kFarQuarter, kFarQuarter, kFarQuarter}};

RTreeCells::RTreeCells()
{
    SetSlotBits(kFirstSlotBits);
}

void RTreeCells::Clear()
{
    if (slotBits_ != kFirstSlotBits) {
        *this = RTreeCells();
        return;
    }
    live_ = 0;
    shared_ = 0;
    entries_.clear();
    free_ = -1;
    wide_.clear();
    unplaced_ = 0;
    NoteApart();
    if (!pristine_)
        EmptyPlacedSlots();
}

// Quarters across a row of slots, and the words of a row (the first repeated at the end).
int32_t RTreeCells::RowQuarters() const
{
    return int32_t(rowWrap_ + 1);
}
int32_t RTreeCells::RowWords() const
{
    return int32_t(rowBytes_ / sizeof(uint64_t));
}

void RTreeCells::SetSlotBits(int32_t bits)
{
    slotBits_ = bits;
    slotMask_ = (1u << bits) - 1;
    const int32_t quarters = 4 << bits;
    rowWrap_ = uint32_t(quarters - 1);
    rowBytes_ = uint32_t(quarters / 64 + 1) * sizeof(uint64_t);
    slots_ = SlotBlock(size_t(1) << (2 * bits));
    quarterRows_.assign(size_t(RowQuarters()) * size_t(RowWords()), 0);
    pristine_ = true;
}

// Every slot that holds an entry has its quarters in the rows: those slots
// are emptied, and the rest, read or not, are left as they are.
void RTreeCells::EmptyPlacedSlots()
{
    const int32_t rowWords = RowWords();
    const size_t across = size_t(1) << slotBits_;
    for (size_t sy = 0; sy < across; ++sy) {
        const uint64_t* rows = &quarterRows_[sy * 4 * size_t(rowWords)];
        for (int32_t w = 0; w + 1 < rowWords; ++w) { // the repeated first word last
            uint64_t taken = rows[w] | rows[w + rowWords] | rows[w + 2 * rowWords] | rows[w + 3 * rowWords];
            while (taken != 0) {
                const int bit = __builtin_ctzll(taken) & ~3;
                slots_[sy << slotBits_ | (size_t(w) * 16 + size_t(bit) / 4)] = Slot{};
                taken &= ~(uint64_t(0xF) << bit);
            }
        }
    }
    std::fill(quarterRows_.begin(), quarterRows_.end(), 0);
    pristine_ = true;
}

RTreeCells::SlotBlock::SlotBlock(size_t count) : count_(count)
{
    first_ = static_cast<Slot*>(PlatformMemory_MapZeroed(count * sizeof(Slot)));
    if (first_ == nullptr)
        throw std::bad_alloc();
}

RTreeCells::SlotBlock::~SlotBlock()
{
    PlatformMemory_UnmapZeroed(first_, count_ * sizeof(Slot));
}

RTreeCells::SlotBlock::SlotBlock(SlotBlock&& other) noexcept
    : first_(std::exchange(other.first_, nullptr)), count_(std::exchange(other.count_, 0))
{
}

RTreeCells::SlotBlock& RTreeCells::SlotBlock::operator=(SlotBlock&& other) noexcept
{
    if (this != &other) {
        PlatformMemory_UnmapZeroed(first_, count_ * sizeof(Slot));
        first_ = std::exchange(other.first_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

// Four times the slots, every entry placed again: each (rectangle, instance)
// is added as often as it was (its entries over the cells it covers, once each).
void RTreeCells::Grow()
{
    struct Placed {
        CInstance* instance;
        RTreeRect rect;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(live_));
    for (const Slot& slot : slots_) {
        if (slot.quarters == 0)
            continue;
        placed.push_back({slot.instance, slot.rect});
        for (int32_t k = slot.rest; k >= 0; k = entries_[size_t(k)].next)
            placed.push_back({entries_[size_t(k)].instance, entries_[size_t(k)].rect});
    }
    auto key = [](const Placed& p) {
        return std::make_tuple(p.instance, p.rect.minX, p.rect.minY, p.rect.maxX, p.rect.maxY);
    };
    std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) { return key(a) < key(b); });
    entries_.clear();
    free_ = -1;
    live_ = 0;
    shared_ = 0;
    SetSlotBits(slotBits_ + 1);
    for (size_t k = 0; k < placed.size();) {
        size_t end = k;
        while (end < placed.size() && key(placed[end]) == key(placed[k]))
            ++end;
        Span s;
        Covers(placed[k].rect, &s);
        const size_t cells = size_t(CellOf(s.x1) - CellOf(s.x0) + 1) * size_t(CellOf(s.y1) - CellOf(s.y0) + 1);
        for (size_t copies = (end - k) / cells; copies > 0; --copies)
            Place(placed[k].rect, s, placed[k].instance);
        k = end;
    }
}

int32_t RTreeCells::NewEntry()
{
    const int32_t e = free_;
    if (e < 0) {
        entries_.emplace_back();
        return int32_t(entries_.size() - 1);
    }
    free_ = entries_[size_t(e)].next;
    return e;
}

void RTreeCells::FreeEntry(int32_t e)
{
    entries_[size_t(e)].next = free_;
    free_ = e;
}

void RTreeCells::WriteQuarterRows(size_t slot)
{
    const uint16_t quarters = slots_[slot].quarters | slots_[slot].restQuarters;
    const int32_t column = int32_t(slot & slotMask_) * 4, row = int32_t(slot >> slotBits_) * 4;
    const int32_t rowWords = RowWords();
    for (int32_t r = 0; r < 4; ++r) {
        uint64_t* words = &quarterRows_[size_t(row + r) * size_t(rowWords)];
        const uint64_t bits = uint64_t(quarters >> (4 * r) & 0xF) << (column % 64);
        uint64_t& word = words[column / 64];
        word = (word & ~(uint64_t(0xF) << (column % 64))) | bits;
        words[rowWords - 1] = words[0];
    }
}

void RTreeCells::NoteApart()
{
    alone_ = unplaced_ == 0 && wide_.empty();
}

size_t RTreeCells::SlotOf(int32_t cx, int32_t cy) const
{
    const int32_t mask = int32_t(slotMask_);
    return size_t(((cy & mask) << slotBits_) | (cx & mask));
}

// The span's quarters across its cells, four bits a cell from the span's
// first cell on (bit j for the quarter 4 * CellOf(first) + j), and the same
// down; a query is at most kMostCellsAcross cells either way.
inline uint32_t RTreeCells::SpanNibbles(int32_t first, int32_t last)
{
    return ((2u << (last - first)) - 1) << (first & 3);
}

// Four bits, one a row of quarters, spread to the first quarter of each row
// in a cell's mask.
inline uint32_t RTreeCells::RowsOf(uint32_t nibble)
{
    static constexpr uint16_t kRows[16] = {0x0000, 0x0001, 0x0010, 0x0011, 0x0100, 0x0101, 0x0110, 0x0111,
                                           0x1000, 0x1001, 0x1010, 0x1011, 0x1100, 0x1101, 0x1110, 0x1111};
    return kRows[nibble & 0xF];
}

// The quarters of cell (cx, cy) under the span, a bit each, four to a row.
inline uint16_t RTreeCells::QuarterMask(const Span& s, int32_t cx, int32_t cy)
{
    const uint32_t row = SpanNibbles(s.x0, s.x1) >> (4 * (cx - CellOf(s.x0))) & 0xF;
    return uint16_t(row * RowsOf(SpanNibbles(s.y0, s.y1) >> (4 * (cy - CellOf(s.y0)))));
}

// The entry covers cell (cx, cy).
inline bool RTreeCells::InCell(const RTreeRect& entry, int32_t cx, int32_t cy)
{
    return CellOf(QuarterOf(entry.minX)) <= cx && cx <= CellOf(QuarterOf(entry.maxX)) &&
           CellOf(QuarterOf(entry.minY)) <= cy && cy <= CellOf(QuarterOf(entry.maxY));
}

// An entry meeting the query shares its first common quarter with it; the
// entry is counted in the cell of that quarter only. Across and down apart:
// in the query's first column (row) of cells an entry met here starts no
// further back than the query, so only the cells after it ask for its first
// quarter.
inline bool RTreeCells::SeenFirstAt(float entryMin, int32_t queryFirst, int32_t cell)
{
    return cell == CellOf(std::max(QuarterOf(entryMin), queryFirst));
}

void RTreeCells::Add(const RTreeRect& rect, CInstance* instance)
{
    Span s;
    if (!Covers(rect, &s)) {
        if (HasNaN(rect))
            ++unplaced_;
        else
            wide_.push_back({rect, instance});
        NoteApart();
        return;
    }
    Place(rect, s, instance);
    const int64_t slots = int64_t(slots_.size());
    if (slotBits_ < kMostSlotBits && (live_ > slots || (shared_ * kSharedShare > live_ && live_ * 4 > slots)))
        Grow();
}

// An entry in each cell the span covers, first in its slot's chain: the
// slot's first entry moves to the front of the rest.
void RTreeCells::Place(const RTreeRect& rect, const Span& s, CInstance* instance)
{
    pristine_ = false;
    for (int32_t cy = CellOf(s.y0); cy <= CellOf(s.y1); ++cy)
        for (int32_t cx = CellOf(s.x0); cx <= CellOf(s.x1); ++cx) {
            const size_t at = SlotOf(cx, cy);
            if (slots_[at].quarters != 0) {
                const int32_t e = NewEntry();
                Slot& slot = slots_[at];
                if (!InCell(slot.rect, cx, cy))
                    ++shared_;
                entries_[size_t(e)] = {slot.rect, slot.instance, slot.rest, slot.quarters};
                slot.rest = e;
                slot.restQuarters |= slot.quarters;
            } else {
                slots_[at].rest = -1;
                slots_[at].restQuarters = 0;
            }
            Slot& slot = slots_[at];
            slot.rect = rect;
            slot.instance = instance;
            slot.quarters = QuarterMask(s, cx, cy);
            WriteQuarterRows(at);
            ++live_;
        }
}

void RTreeCells::Remove(const RTreeRect& rect, CInstance* instance)
{
    auto same = [&](const RTreeRect& r, CInstance* i) {
        return i == instance && r.minX == rect.minX && r.minY == rect.minY && r.maxX == rect.maxX &&
               r.maxY == rect.maxY;
    };
    Span s;
    if (!Covers(rect, &s)) {
        if (HasNaN(rect))
            --unplaced_;
        else
            for (size_t k = 0; k < wide_.size(); ++k)
                if (same(wide_[k].rect, wide_[k].instance)) {
                    wide_[k] = wide_.back();
                    wide_.pop_back();
                    break;
                }
        NoteApart();
        return;
    }
    for (int32_t cy = CellOf(s.y0); cy <= CellOf(s.y1); ++cy)
        for (int32_t cx = CellOf(s.x0); cx <= CellOf(s.x1); ++cx) {
            const size_t at = SlotOf(cx, cy);
            Slot& slot = slots_[at];
            if (slot.quarters == 0)
                continue;
            // The first match in chain order goes: the first entry's place
            // is taken by the one after it.
            bool removed = same(slot.rect, slot.instance);
            if (removed) {
                --live_;
                const int32_t next = slot.rest;
                if (next < 0) {
                    slot = Slot{};
                } else {
                    const Entry& e = entries_[size_t(next)];
                    slot.rect = e.rect;
                    slot.instance = e.instance;
                    slot.quarters = e.quarters;
                    slot.rest = e.next;
                    FreeEntry(next);
                }
            }
            uint16_t rest = 0; // the quarters of the entries that stay after the first
            for (int32_t* link = &slot.rest; *link >= 0;) {
                Entry& e = entries_[size_t(*link)];
                if (!removed && same(e.rect, e.instance)) {
                    const int32_t gone = *link;
                    *link = e.next;
                    FreeEntry(gone);
                    --live_;
                    removed = true;
                    continue;
                }
                rest |= e.quarters;
                link = &e.next;
            }
            slot.restQuarters = rest;
            WriteQuarterRows(at);
        }
}

// The entries of a slot under the mask that meet the rectangle, each handed
// to `counted` (whether it is counted in this cell); false when a second is.
template <class Counted>
inline bool RTreeCells::TakeFromSlot(const Slot& slot, uint16_t mask, const RTreeRect& rect, Counted counted,
                                     int32_t* found, CInstance** hit) const
{
    auto take = [&](const RTreeRect& r, CInstance* instance) {
        if (!RTreeRect_Meet(rect, r) || !counted(r))
            return true;
        // The caller's test of the entry reads its instance's box and flags next.
        Prefetch(&instance->bbox_left);
        Prefetch(&instance->flags);
        *hit = instance;
        return (*found)++ == 0;
    };
    if ((slot.quarters & mask) != 0 && !take(slot.rect, slot.instance))
        return false;
    if ((slot.restQuarters & mask) == 0)
        return true;
    for (int32_t k = slot.rest; k >= 0;) {
        const Entry& e = entries_[size_t(k)];
        if ((e.quarters & mask) != 0 && !take(e.rect, e.instance))
            return false;
        k = e.next;
    }
    return true;
}

// Alone, the slots are walked only when the query meets a quarter.
[[gnu::noinline]] int32_t RTreeCells::ProbeCells(const RTreeRect& rect, const Span& q, CInstance** hit) const
{
    int32_t found = 0;
    // Most queries lie in one cell. Alone, that cell's slot is the whole
    // answer, and an entry meeting the query is counted there: its first
    // common quarter lies between the query's first and last, in this cell.
    const int32_t cx0 = CellOf(q.x0), cy0 = CellOf(q.y0), cx1 = CellOf(q.x1), cy1 = CellOf(q.y1);
    if (alone_ && cx0 == cx1 && cy0 == cy1) {
        const bool single = TakeFromSlot(slots_[SlotOf(cx0, cy0)], QuarterMask(q, cx0, cy0), rect,
                                         [](const RTreeRect&) { return true; }, &found, hit);
        return single ? found : -1;
    }
    // The quarters entries cover under the query, four bits a cell as
    // SpanNibbles counts them, for each of its rows of cells: a cell where
    // none is taken is not read.
    const uint64_t span = (uint64_t(2) << (q.x1 - q.x0)) - 1;
    uint32_t taken[kMostCellsAcross] = {};
    for (int32_t y = q.y0; y <= q.y1; ++y)
        taken[CellOf(y) - cy0] |= uint32_t(RowFrom(q, y) & span) << (q.x0 & 3);
    // An entry meeting the query covers the query's first common quarter in
    // the cell where it is counted; in the query's first column (row) of
    // cells that is every entry met there, and the cells after it ask the
    // entry for its own first quarter.
    const uint32_t across = SpanNibbles(q.x0, q.x1), down = SpanNibbles(q.y0, q.y1);
    for (int32_t ky = 0; ky <= cy1 - cy0; ++ky) {
        const uint32_t rows = RowsOf(down >> (4 * ky));
        const int32_t cy = cy0 + ky;
        // The row's cells where a quarter is taken, in order, as the low bit
        // of each one's nibble: one branch a cell read, where a branch for
        // each cell of the row and one for each taken test were guessed
        // wrong about as often as not.
        const uint32_t t = taken[ky];
        for (uint32_t cells = (t | t >> 1 | t >> 2 | t >> 3) & 0x1111u; cells != 0; cells &= cells - 1) {
            const int32_t kx = __builtin_ctz(cells) / 4;
            const int32_t cx = cx0 + kx;
            const uint16_t mask = uint16_t((across >> (4 * kx) & 0xF) * rows);
            auto counted = [&](const RTreeRect& r) {
                return (kx == 0 || SeenFirstAt(r.minX, q.x0, cx)) && (ky == 0 || SeenFirstAt(r.minY, q.y0, cy));
            };
            if (!TakeFromSlot(slots_[SlotOf(cx, cy)], mask, rect, counted, &found, hit))
                return -1;
        }
    }
    for (const Wide& w : wide_)
        if (RTreeRect_Meet(rect, w.rect)) {
            if (found++ > 0)
                return -1;
            *hit = w.instance;
        }
    return found;
}

// --- node pool ----------------------------------------------------------------------------------

RTree::RTree(int32_t blockSize) : blockSize_(blockSize < 1 ? 1 : blockSize), usedInNewest_(blockSize_)
{
    root_ = NewNode();
    root_->level = 0;
}

void RTree::Clear()
{
    // The first block is kept; its nodes are cleared again as they are handed out.
    for (size_t b = 1; b < blocks_.size(); ++b)
        Memory_Free(blocks_[b]);
    blocks_.resize(1);
    usedInNewest_ = 0;
    freeList_ = nullptr;
    orphans_.clear();
    cells_.Clear();
    root_ = NewNode();
    root_->level = 0;
}

RTree::~RTree()
{
    for (RTreeNode* block : blocks_)
        Memory_Free(block);
}

RTreeNode* RTree::NewNode()
{
    RTreeNode* node;
    if (freeList_ != nullptr) {
        node = freeList_;
        freeList_ = node->branch[0].child;
    } else {
        if (usedInNewest_ == blockSize_) {
            // Not cleared as a whole: each node is as it is handed out, so a
            // block costs the pages its nodes touch (every run's start makes
            // a tree of one 200 KB block for its root alone).
            auto* block = static_cast<RTreeNode*>(Memory_Alloc(sizeof(RTreeNode) * size_t(blockSize_), MEM_HERE, false));
            if (block == nullptr)
                throw std::bad_alloc();
            blocks_.push_back(block);
            usedInNewest_ = 0;
        }
        node = &blocks_.back()[usedInNewest_++];
        *node = RTreeNode{};
    }
    node->count = 0;
    node->level = -1;
    return node;
}

void RTree::FreeNode(RTreeNode* node)
{
    node->branch[0].child = freeList_;
    freeList_ = node;
}

RTreeRect RTree::Cover() const
{
    return root_->count == 0 ? RTreeRect{0, 0, 0, 0} : NodeCover(root_);
}

// --- insertion ----------------------------------------------------------------------------------

void RTree::Insert(const RTreeRect& rect, CInstance* instance)
{
    InsertAt(RTreeBranch{rect, nullptr, instance}, 0);
    cells_.Add(rect, instance);
}

void RTree::InsertAt(const RTreeBranch& branch, int32_t level)
{
    RTreeNode* split = nullptr;
    if (InsertRec(branch, root_, &split, level)) {
        RTreeNode* newRoot = NewNode();
        newRoot->level = root_->level + 1;
        AddBranch(RTreeBranch{NodeCover(root_), root_, nullptr}, newRoot, nullptr);
        AddBranch(RTreeBranch{NodeCover(split), split, nullptr}, newRoot, nullptr);
        root_ = newRoot;
        ++g_QueryStateChanges; // a query's way follows the root's level (fewer instances scan)
    }
}

// True when the node split, the second half in *split.
bool RTree::InsertRec(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split, int32_t level)
{
    if (node->level > level) {
        // The branch that grows least, ties to the smaller, then the first.
        int best = 0;
        float bestGrowth = 0.0f, bestArea = 0.0f;
        for (int i = 0; i < node->count; ++i) {
            const float area = Area(node->branch[i].rect);
            const float growth = Area(Combine(branch.rect, node->branch[i].rect)) - area;
            if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
                best = i;
                bestGrowth = growth;
                bestArea = area;
            }
        }
        RTreeBranch& chosen = node->branch[best];
        RTreeNode* other = nullptr;
        if (!InsertRec(branch, chosen.child, &other, level)) {
            chosen.rect = Combine(branch.rect, chosen.rect);
            return false;
        }
        chosen.rect = NodeCover(chosen.child);
        return AddBranch(RTreeBranch{NodeCover(other), other, nullptr}, node, split);
    }
    return AddBranch(branch, node, split);
}

bool RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split)
{
    if (node->count < kRTreeMaxBranches) {
        node->branch[node->count++] = branch;
        return false;
    }
    Split(node, branch, split);
    return true;
}

// Guttman's quadratic split of the node's branches plus one.
void RTree::Split(RTreeNode* node, const RTreeBranch& extra, RTreeNode** split)
{
    constexpr int kTotal = kRTreeMaxBranches + 1;
    constexpr int kLimit = kTotal - kRTreeMinBranches;
    RTreeBranch all[kTotal];
    for (int i = 0; i < kRTreeMaxBranches; ++i)
        all[i] = node->branch[i];
    all[kRTreeMaxBranches] = extra;

    int group[kTotal];
    float areas[kTotal];
    for (int i = 0; i < kTotal; ++i) {
        group[i] = -1;
        areas[i] = Area(all[i].rect);
    }
    int seed0 = 0, seed1 = 1;
    float worst = 0.0f;
    bool first = true;
    for (int i = 0; i < kTotal - 1; ++i)
        for (int j = i + 1; j < kTotal; ++j) {
            const float waste = Area(Combine(all[i].rect, all[j].rect)) - areas[i] - areas[j];
            if (first || waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
                first = false;
            }
        }
    int count[2] = {0, 0};
    RTreeRect cover[2];
    auto classify = [&](int i, int g) {
        cover[g] = count[g] == 0 ? all[i].rect : Combine(cover[g], all[i].rect);
        group[i] = g;
        ++count[g];
    };
    classify(seed0, 0);
    classify(seed1, 1);
    while (count[0] + count[1] < kTotal && count[0] < kLimit && count[1] < kLimit) {
        float biggest = -1.0f;
        int chosen = 0, chosenGroup = 0;
        for (int i = 0; i < kTotal; ++i) {
            if (group[i] >= 0)
                continue;
            const float growth0 = Area(Combine(all[i].rect, cover[0])) - Area(cover[0]);
            const float growth1 = Area(Combine(all[i].rect, cover[1])) - Area(cover[1]);
            float diff = growth1 - growth0;
            int g = 0;
            if (diff < 0.0f) {
                g = 1;
                diff = -diff;
            }
            if (diff > biggest || (diff == biggest && count[g] < count[chosenGroup])) {
                biggest = diff;
                chosen = i;
                chosenGroup = g;
            }
        }
        classify(chosen, chosenGroup);
    }
    if (count[0] + count[1] < kTotal) {
        const int g = count[0] >= kLimit ? 1 : 0;
        for (int i = 0; i < kTotal; ++i)
            if (group[i] < 0)
                classify(i, g);
    }

    RTreeNode* other = NewNode();
    other->level = node->level;
    node->count = 0;
    for (int i = 0; i < kTotal; ++i) {
        RTreeNode* target = group[i] == 0 ? node : other;
        target->branch[target->count++] = all[i];
    }
    *split = other;
}

// --- removal ------------------------------------------------------------------------------------

bool RTree::Remove(const RTreeRect& rect, CInstance* instance)
{
    std::vector<RTreeNode*>& orphans = orphans_;
    orphans.clear();
    RTreeRect removed;
    if (RemoveRec(rect, instance, root_, &orphans, &removed))
        return true;
    cells_.Remove(removed, instance);
    for (RTreeNode* node : orphans) {
        for (int i = 0; i < node->count; ++i)
            InsertAt(node->branch[i], node->level);
        FreeNode(node);
    }
    if (root_->count == 1 && root_->level > 0) {
        RTreeNode* old = root_;
        root_ = old->branch[0].child;
        FreeNode(old);
    }
    return false;
}

// True when not found. Children left too small go to the orphans.
bool RTree::RemoveRec(const RTreeRect& rect, CInstance* instance, RTreeNode* node, std::vector<RTreeNode*>* orphans,
                      RTreeRect* removed)
{
    if (node->level > 0) {
        for (int i = 0; i < node->count; ++i) {
            if (!RTreeRect_Meet(rect, node->branch[i].rect))
                continue;
            RTreeNode* child = node->branch[i].child;
            if (RemoveRec(rect, instance, child, orphans, removed))
                continue;
            if (child->count >= kRTreeMinBranches) {
                node->branch[i].rect = NodeCover(child);
            } else {
                orphans->push_back(child);
                DisconnectBranch(node, i);
            }
            return false;
        }
        return true;
    }
    for (int i = 0; i < node->count; ++i)
        if (node->branch[i].instance == instance) {
            *removed = node->branch[i].rect;
            DisconnectBranch(node, i);
            return false;
        }
    return true;
}

// --- search -------------------------------------------------------------------------------------

namespace {

bool SearchRec(const RTreeNode* node, const RTreeRect& rect, RTree::Callback callback, void* context, int32_t* hits)
{
    for (int i = 0; i < node->count; ++i) {
        const RTreeBranch& b = node->branch[i];
        if (!RTreeRect_Meet(rect, b.rect))
            continue;
        if (node->level > 0) {
            if (!SearchRec(b.child, rect, callback, context, hits))
                return false;
        } else {
            ++*hits;
            if (callback != nullptr && !callback(b.instance, context))
                return false;
        }
    }
    return true;
}

} // namespace

int32_t RTree::Search(const float min[2], const float max[2], Callback callback, void* context) const
{
    return Search(RTreeRect{min[0], min[1], max[0], max[1]}, callback, context);
}

// A search the grid left to the tree.
int32_t RTree::SearchTree(const RTreeRect& rect, Callback callback, void* context) const
{
    int32_t hits = 0;
    SearchRec(root_, rect, callback, context, &hits);
    return hits;
}

int32_t RTree::SearchNodes(const float min[2], const float max[2], Callback callback, void* context) const
{
    return SearchTree(RTreeRect{min[0], min[1], max[0], max[1]}, callback, context);
}

// --- the global index and lists -----------------------------------------------------------------

RTree* g_SpatialTree = nullptr;
InstanceListLink g_SpatialMoved{&g_SpatialMoved, &g_SpatialMoved, nullptr};
bool CollideAllMode = false;
SpatialHooks g_SpatialHooks{};
uint32_t g_SpatialExclusionMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_IN_SPATIAL_INDEX |
                                  INSTANCE_DESTROY_PENDING;

namespace {

constexpr int32_t kNodeBlock = 1024;
InstanceListLink s_candidates{&s_candidates, &s_candidates, nullptr};

RTreeRect Normalised(const float box[4])
{
    return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])};
}

// The running game's tree empty: made on first use, emptied in place after.
void EmptyTree()
{
    if (g_SpatialTree == nullptr)
        g_SpatialTree = new RTree(kNodeBlock);
    else
        g_SpatialTree->Clear();
    ++g_QueryStateChanges; // what the queries proved of the index holds no more
}

void RemoveEntry(CInstance* i, const float box[4])
{
    if (g_SpatialTree->Remove(Normalised(box), i))
        g_SpatialTree->Remove(g_SpatialTree->Cover(), i);
}

} // namespace

RTree* SpatialIndex_Tree()
{
    if (g_SpatialTree == nullptr)
        g_SpatialTree = new RTree(kNodeBlock);
    return g_SpatialTree;
}

InstanceListLink* SpatialIndex_MovedList()
{
    return &g_SpatialMoved;
}

InstanceListLink* SpatialIndex_CandidateList()
{
    return &s_candidates;
}

void InstanceList_Unlink(InstanceListLink* link)
{
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->next = link->previous = link;
}

void InstanceList_PushFront(InstanceListLink* head, InstanceListLink* link, CInstance* instance)
{
    InstanceList_Unlink(link);
    link->owner = instance;
    link->next = head->next;
    link->previous = head;
    head->next->previous = link;
    head->next = link;
}

CInstance* InstanceList_Next(const InstanceListLink* head, const InstanceListLink* link)
{
    return link->next == head ? nullptr : static_cast<CInstance*>(link->next->owner);
}

CInstance* SpatialIndex_MovedFirst()
{
    return InstanceList_Next(&g_SpatialMoved, &g_SpatialMoved);
}

CInstance* SpatialIndex_CandidateFirst()
{
    return InstanceList_Next(&s_candidates, &s_candidates);
}

bool SpatialIndex_OnMovedList(const CInstance* instance)
{
    return instance->movedLink.next != &instance->movedLink;
}

bool SpatialIndex_OnCandidateList(const CInstance* instance)
{
    return instance->candidateLink.next != &instance->candidateLink;
}

void Collision_ExcludeManagedInstances()
{
    g_SpatialExclusionMask |= INSTANCE_MANAGED;
    RTree_Rebuild(false);
}

void Collision_IncludeManagedInstances()
{
    g_SpatialExclusionMask &= ~INSTANCE_MANAGED;
    RTree_Rebuild(false);
}

// --- instances ----------------------------------------------------------------------------------

void CInstance::RefreshCollisionList()
{
    if (object == nullptr || !Instance_InIndexRole(this))
        return;
    InstanceList_PushFront(&g_SpatialMoved, &movedLink, this);
    ++g_QueryStateChanges; // the index is behind until the list is taken
    if ((object->flags & OBJECT_COLLISION_EVENTS) != 0)
        InstanceList_PushFront(&s_candidates, &candidateLink, this);
}

void CInstance::RemoveFromSpatialIndex()
{
    if ((flags & INSTANCE_IN_SPATIAL_INDEX) != 0 && g_SpatialTree != nullptr) {
        const float box[4] = {bbox_left, bbox_top, bbox_right, bbox_bottom};
        RemoveEntry(this, box);
    }
    flags &= ~INSTANCE_IN_SPATIAL_INDEX;
    InstanceList_Unlink(&movedLink);
    InstanceList_Unlink(&candidateLink);
}

void CInstance::UpdateSpatialEntry(const float previousBox[4])
{
    const bool indexed = (flags & INSTANCE_IN_SPATIAL_INDEX) != 0;
    if (!indexed && (flags & INSTANCE_NOT_LIVE) != 0)
        return;
    if (object == nullptr || (object->flags & OBJECT_MAY_COLLIDE) == 0)
        return;
    if (!CollideAllMode && !Instance_InIndexRole(this))
        return;
    if (Rollback_Running() && (flags & INSTANCE_MANAGED) != 0)
        return;
    SpatialIndex_Tree();
    if (indexed)
        RemoveEntry(this, previousBox);
    const float box[4] = {bbox_left, bbox_top, bbox_right, bbox_bottom};
    g_SpatialTree->Insert(Normalised(box), this);
    flags |= INSTANCE_IN_SPATIAL_INDEX;
}

bool Instance_TakeSkeletonBox(CInstance* i, bool updateIndex)
{
    float box[4];
    if (i->skeleton == nullptr || g_SpatialHooks.skeletonBox == nullptr || !g_SpatialHooks.skeletonBox(i, box))
        return false;
    const float previous[4] = {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
    i->bbox_left = box[0];
    i->bbox_top = box[1];
    i->bbox_right = box[2];
    i->bbox_bottom = box[3];
    i->flags = (i->flags & ~INSTANCE_BBOX_DIRTY) | INSTANCE_PRECISE; // the skeleton's polygons decide
    if (updateIndex)
        i->UpdateSpatialEntry(previous);
    return true;
}

void Instance_UpdateSpatialIndex(CInstance* instance)
{
    SpatialIndex_Tree();
    // A skeleton's entry takes the posed skeleton's box, as when it moves.
    if (!Instance_TakeSkeletonBox(instance, true))
        instance->Compute_BoundingBox(true);
}

void SpatialIndex_ProcessMovedList()
{
    while (CInstance* i = SpatialIndex_MovedFirst()) {
        InstanceList_Unlink(&i->movedLink);
        if ((i->flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0)
            continue;
        if (!Instance_TakeSkeletonBox(i, true))
            i->Compute_BoundingBox(true);
    }
}

void RTree_Rebuild(bool clearObjectMarks)
{
    EmptyTree();
    if (clearObjectMarks)
        for (int32_t o = 0; o < Object_Count(); ++o)
            if (CObject* obj = Object_Lookup(o))
                obj->flags &= ~OBJECT_COLLISION_BY_DESCENT;
    CInstance* first = g_InstanceHooks.activeFirst != nullptr ? g_InstanceHooks.activeFirst() : nullptr;
    for (CInstance* i = first; i != nullptr; i = i->next) {
        i->flags = (i->flags & ~INSTANCE_IN_SPATIAL_INDEX) | INSTANCE_BBOX_DIRTY;
        if (i->object == nullptr)
            continue;
        if (Instance_InIndexRole(i)) {
            InstanceList_PushFront(&g_SpatialMoved, &i->movedLink, i);
            if ((i->object->flags & OBJECT_COLLISION_EVENTS) != 0)
                InstanceList_PushFront(&s_candidates, &i->candidateLink, i);
        }
        if ((i->flags & g_SpatialExclusionMask) == 0 && (i->object->flags & OBJECT_MAY_COLLIDE) != 0)
            i->Compute_BoundingBox(true);
    }
    CInstance* off = g_InstanceHooks.deactivatedFirst != nullptr ? g_InstanceHooks.deactivatedFirst() : nullptr;
    for (CInstance* i = off; i != nullptr; i = i->next)
        i->flags &= ~INSTANCE_IN_SPATIAL_INDEX;
}

void RTree_Reset()
{
    EmptyTree();
    while (g_SpatialMoved.next != &g_SpatialMoved)
        InstanceList_Unlink(g_SpatialMoved.next);
    while (s_candidates.next != &s_candidates)
        InstanceList_Unlink(s_candidates.next);
}

