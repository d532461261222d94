#include "data/ds_grid.h"

#include "core/random.h"
#include "data/ds_list.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

bool g_DSChecked = true;

void DS_Grid_CellOpSlow(CDS_Grid* grid, int op, RValue* cell, const RValue* value)
{
    uint32_t kc = RValue_Kind(cell);
    uint32_t kv = RValue_Kind(value);
    bool strings = kc == KIND_STRING || kv == KIND_STRING;
    switch (op) {
    case DS_GRID_ADD:
        if (kc == KIND_STRING && kv == KIND_STRING) {
            char* joined = String_Concat(RValue_StringText(cell), RValue_StringText(value));
            RValue_SetString(cell, joined);
            Memory_Free(joined);
            return;
        }
        if (!strings && kc != KIND_OBJECT && kv != KIND_OBJECT) {
            double sum = RValue_ToReal(cell) + RValue_ToReal(value);
            RValue_FreeIfRef(cell);
            RValue_FromReal(cell, sum);
            return;
        }
        [[fallthrough]];
    case DS_GRID_SET:
        DS_StoreAssign(&grid->proxy, DS_KIND_GRID, grid, cell, value);
        return;
    case DS_GRID_MULTIPLY:
        if (!strings) {
            double product = RValue_ToReal(cell) * RValue_ToReal(value);
            RValue_FreeIfRef(cell);
            RValue_FromReal(cell, product);
        }
        return;
    default:
        return;
    }
}

namespace {
// n zeroed elements of T, or null when there are none to be had.
template <class T>
T* NewBlock(int64_t n)
{
    if (n <= 0 || n > static_cast<int64_t>(SIZE_MAX / sizeof(T)))
        return nullptr;
    return static_cast<T*>(Memory_Alloc(static_cast<size_t>(n) * sizeof(T), MEM_HERE, true));
}

inline bool Plain(const RValue* v) { return CDS_Grid::BoxTag(v) == 0; }
} // namespace

void CDS_Grid::Get(int64_t i, RValue* out) const
{
    RValue scratch;
    RValue_CopyInit(out, View(i, &scratch));
}

RValue* CDS_Grid::BoxSlot(int64_t i)
{
    if (boxes == nullptr)
        boxes = NewBlock<RValue>(CellCount()); // zeroed: every slot an empty one
    return boxes != nullptr ? &boxes[i] : nullptr;
}

void CDS_Grid::Unbox(int64_t i)
{
    RValue_FreeIfRef(&boxes[i]);
    RValue_FromReal(&boxes[i], 0);
    --boxed;
}

void CDS_Grid::Settle(int64_t i, RValue* value)
{
    if (Plain(value)) {
        numbers[i] = value->real;
        return;
    }
    RValue* slot = BoxSlot(i);
    if (slot == nullptr) { // no memory for the slots: the value cannot be kept
        RValue_FreeIfRef(value);
        return;
    }
    *slot = *value;
    ++boxed;
}

void CDS_Grid::Put(int64_t i, const RValue* value)
{
    if (Plain(value)) {
        PutNumber(i, value->real);
        return;
    }
    RValue copy; // taken first: the value may be this cell's own
    DS_StoreInit(&proxy, DS_KIND_GRID, this, &copy, value);
    if (Boxed(i)) {
        RValue_FreeIfRef(&boxes[i]);
        boxes[i] = copy;
        return;
    }
    Settle(i, &copy);
}

void CDS_Grid::PutNumber(int64_t i, double d)
{
    if (Boxed(i))
        Unbox(i);
    numbers[i] = d;
}

void CDS_Grid::CellOp(int op, int64_t i, const RValue* value)
{
    if (Boxed(i)) {
        RValue* slot = &boxes[i];
        DS_Grid_CellOp(this, op, slot, value);
        if (Plain(slot)) {
            numbers[i] = slot->real;
            slot->real = 0;
            --boxed;
        }
        return;
    }
    if (value->kind == KIND_NUMBER) {
        switch (op) {
        case DS_GRID_SET:
            if (value->flags != 0)
                break;
            numbers[i] = value->real;
            return;
        case DS_GRID_ADD:
            numbers[i] += value->real;
            return;
        case DS_GRID_MULTIPLY:
            numbers[i] *= value->real;
            return;
        default:
            return;
        }
    }
    // A number cell meets another kind: the operation on the cell as a value
    // (an error leaves it unchanged), then the result takes its place.
    RValue cell;
    RValue_FromReal(&cell, numbers[i]);
    DS_Grid_CellOp(this, op, &cell, value);
    Settle(i, &cell);
}

void CDS_Grid::ReleaseCells()
{
    if (boxed > 0)
        DS_ReleaseValues(boxes, CellCount());
    Memory_Free(boxes);
    Memory_Free(numbers);
    boxes = nullptr;
    numbers = nullptr;
    boxed = 0;
}

void CDS_Grid::SetSize(int32_t w, int32_t h)
{
    ReleaseCells();
    width = w;
    height = h;
    if (CellCount() > 0) {
        numbers = NewBlock<double>(CellCount());
        if (numbers == nullptr)
            width = height = 0;
    }
}

void CDS_Grid::Resize(int32_t w, int32_t h)
{
    int64_t n = w > 0 && h > 0 ? static_cast<int64_t>(w) * h : 0;
    double* freshNumbers = NewBlock<double>(n);
    RValue* freshBoxes = boxed > 0 ? NewBlock<RValue>(n) : nullptr;
    if (n > 0 && (freshNumbers == nullptr || (boxed > 0 && freshBoxes == nullptr))) {
        Memory_Free(freshNumbers);
        Memory_Free(freshBoxes);
        return;
    }
    int64_t kept = 0;
    for (int64_t y = 0; y < height && y < h; ++y)
        for (int64_t x = 0; x < width && x < w; ++x) {
            int64_t from = Index(x, y), to = x + y * w;
            freshNumbers[to] = numbers[from];
            if (Boxed(from)) {
                freshBoxes[to] = boxes[from];
                RValue_FromReal(&boxes[from], 0); // moved: not released below
                ++kept;
            }
        }
    ReleaseCells();
    numbers = freshNumbers;
    boxes = freshBoxes;
    boxed = kept;
    width = w;
    height = h;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    if (source == this)
        return;
    SetSize(source->width, source->height);
    const int64_t n = CellCount();
    if (n == 0)
        return;
    std::memcpy(numbers, source->numbers, static_cast<size_t>(n) * sizeof(double));
    for (int64_t i = 0; i < n && source->boxed > 0; ++i)
        if (source->Boxed(i)) {
            numbers[i] = 0;
            Put(i, &source->boxes[i]);
        }
}

void CDS_Grid::Clear(const RValue* value)
{
    const int64_t n = CellCount();
    if (!Plain(value)) {
        for (int64_t i = 0; i < n; ++i)
            Put(i, value);
        return;
    }
    if (boxed > 0) {
        DS_ReleaseValues(boxes, n);
        std::memset(static_cast<void*>(boxes), 0, static_cast<size_t>(n) * sizeof(RValue));
        boxed = 0;
    }
    std::fill(numbers, numbers + n, value->real);
}

void CDS_Grid::CellOperation(int id, int op, int32_t x, int32_t y, const RValue* value)
{
    if (!Inside(x, y)) {
        DebugLogConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, width, height);
        return;
    }
    CellOp(op, Index(x, y), value);
}

DSGridArea CDS_Grid::Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    DSGridArea a{};
    if (CellCount() == 0)
        return {0, 0, -1, -1, false, 0, 0, 0};
    a.x0 = std::max(0, std::min(x1, x2));
    a.x1 = std::min(width - 1, std::max(x1, x2));
    a.y0 = std::max(0, std::min(y1, y2));
    a.y1 = std::min(height - 1, std::max(y1, y2));
    return a;
}

DSGridArea CDS_Grid::Disk(double xm, double ym, double r) const
{
    DSGridArea a{0, 0, -1, -1, true, xm, ym, r * r};
    // The box is clipped while still a double: NaN and huge values give no cells.
    double x0 = std::max(0.0, std::floor(xm - r)), x1 = std::min(width - 1.0, std::ceil(xm + r));
    double y0 = std::max(0.0, std::floor(ym - r)), y1 = std::min(height - 1.0, std::ceil(ym + r));
    if (CellCount() == 0 || !(x0 <= x1) || !(y0 <= y1))
        return a;
    a.x0 = static_cast<int32_t>(x0);
    a.x1 = static_cast<int32_t>(x1);
    a.y0 = static_cast<int32_t>(y0);
    a.y1 = static_cast<int32_t>(y1);
    return a;
}

namespace {
// The run [*first, *last] of the cells of one line of an area inside it: a
// row (x varies along row y) or a column (y varies along column x); false
// when the line holds none. Along a line the disk test's value falls towards
// the cell nearest the centre and rises past it, so a disk's cells on a line
// are one run: it is grown from that cell, starting near the square root's
// ends, with the per-cell test itself deciding every cell.
bool LineSpan(const DSGridArea& a, bool row, int32_t line, int32_t* first, int32_t* last)
{
    const int32_t lo = row ? a.x0 : a.y0, hi = row ? a.x1 : a.y1;
    if (lo > hi)
        return false;
    if (!a.disk) {
        *first = lo;
        *last = hi;
        return true;
    }
    auto inside = [&](int32_t k) { return row ? a.Contains(k, line) : a.Contains(line, k); };
    // Doubles are clamped before they become cell numbers (NaN takes the low end).
    auto clampCell = [](double v, int32_t low, int32_t high) {
        return !(v > low) ? low : !(v < high) ? high : static_cast<int32_t>(v);
    };
    const double centre = row ? a.xm : a.ym;
    const double across = line - (row ? a.ym : a.xm);
    const double room = a.r2 - across * across;
    const double half = room > 0 ? std::sqrt(room) : 0;
    const int32_t nearest = clampCell(std::round(centre), lo, hi);
    if (!inside(nearest))
        return false;
    int32_t f = clampCell(std::ceil(centre - half), lo, nearest);
    int32_t t = clampCell(std::floor(centre + half), nearest, hi);
    while (!inside(f))
        ++f;
    while (f > lo && inside(f - 1))
        --f;
    while (!inside(t))
        --t;
    while (t < hi && inside(t + 1))
        ++t;
    *first = f;
    *last = t;
    return true;
}

// A column steps a row's width per cell, past what the hardware fetches
// ahead: the cell some rows on is asked for early.
constexpr int32_t kColumnAhead = 32;
inline void FetchAhead(const double* cell, int32_t y, int32_t last, int64_t stride)
{
    if (y + kColumnAhead <= last)
        __builtin_prefetch(cell + kColumnAhead * stride);
}

// Visits the runs of an area's columns in the walk's order (x outer):
// visit(x, first y, last y, first cell index) returns false to stop; the
// index steps by the grid's width down a column.
template <class F>
void ForColumns(const CDS_Grid* grid, const DSGridArea& a, F&& visit)
{
    for (int32_t x = a.x0; x <= a.x1; ++x) {
        int32_t y0, y1;
        if (LineSpan(a, false, x, &y0, &y1) && !visit(x, y0, y1, grid->Index(x, y0)))
            return;
    }
}

// Visits the cells of an area column by column as (x, y, index); visit
// returns false to stop.
template <class F>
void ForArea(const CDS_Grid* grid, const DSGridArea& a, F&& visit)
{
    const int64_t stride = grid->width;
    ForColumns(grid, a, [&](int32_t x, int32_t y0, int32_t y1, int64_t i) {
        for (int32_t y = y0; y <= y1; ++y, i += stride) {
            FetchAhead(grid->numbers + i, y, y1, stride);
            if (!visit(x, y, i))
                return false;
        }
        return true;
    });
}

// The cell arrays held in locals for the loops that only read: the stores
// of a loop's own counters then cannot be taken for stores to the grid.
struct CellArrays {
    explicit CellArrays(const CDS_Grid* g) : numbers(g->numbers), boxes(g->boxes), any(g->boxed != 0) {}
    bool Boxed(int64_t i) const { return any && CDS_Grid::BoxTag(&boxes[i]) != 0; }
    const double* numbers;
    const RValue* boxes;
    bool any;
};

// Whether any of n cells from index i keeps its value boxed.
bool AnyBoxed(const CDS_Grid* grid, int64_t i, int64_t n)
{
    if (grid->boxed == 0)
        return false;
    uint64_t tags = 0;
    for (int64_t k = 0; k < n; ++k)
        tags |= CDS_Grid::BoxTag(&grid->boxes[i + k]);
    return tags != 0;
}

bool AnyBoxed(const CDS_Grid* grid, int64_t x, int64_t y, int64_t columns, int64_t rows)
{
    for (int64_t k = 0; k < rows; ++k)
        if (AnyBoxed(grid, grid->Index(x, y + k), columns))
            return true;
    return false;
}

// What an operation does to two plain numbers (or to each lane of two pairs).
template <int Op, class T>
inline T NumberOp(T cell, T value)
{
    return Op == DS_GRID_SET ? value : Op == DS_GRID_ADD ? cell + value : cell * value;
}

// Two doubles at a time: the optimiser of this build leaves these loops
// scalar; each lane gives the same bits as one double.
typedef double NumberPair __attribute__((vector_size(16)));
inline NumberPair LoadPair(const double* p)
{
    NumberPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StorePair(double* p, NumberPair v) { std::memcpy(p, &v, sizeof v); }

// A number into a run of plain number cells.
template <int Op>
void NumberRun(double* __restrict cells, int64_t n, double value)
{
    const NumberPair pair = {value, value};
    int64_t i = 0;
    for (; i + 2 <= n; i += 2)
        StorePair(cells + i, NumberOp<Op>(LoadPair(cells + i), pair));
    for (; i < n; ++i)
        cells[i] = NumberOp<Op>(cells[i], value);
}

// A run of plain number cells onto another that it does not overlap.
template <int Op>
void NumberPairs(double* __restrict dest, const double* __restrict source, int64_t n)
{
    if (Op == DS_GRID_SET) {
        std::memcpy(dest, source, static_cast<size_t>(n) * sizeof(double));
        return;
    }
    int64_t i = 0;
    for (; i + 2 <= n; i += 2)
        StorePair(dest + i, NumberOp<Op>(LoadPair(dest + i), LoadPair(source + i)));
    for (; i < n; ++i)
        dest[i] = NumberOp<Op>(dest[i], source[i]);
}

struct NumberLoops {
    void (*run)(double*, int64_t, double);
    void (*pairs)(double*, const double*, int64_t);
};
template <int Op>
constexpr NumberLoops kNumberLoops{NumberRun<Op>, NumberPairs<Op>};

// The loops of one operation code; null for codes that change nothing.
const NumberLoops* NumberLoopsFor(int op)
{
    switch (op) {
    case DS_GRID_SET:
        return &kNumberLoops<DS_GRID_SET>;
    case DS_GRID_ADD:
        return &kNumberLoops<DS_GRID_ADD>;
    case DS_GRID_MULTIPLY:
        return &kNumberLoops<DS_GRID_MULTIPLY>;
    default:
        return nullptr;
    }
}
} // namespace

void CDS_Grid::AreaOperation(int op, const DSGridArea& area, const RValue* value)
{
    // Each cell takes the value on its own, so the cells are visited in
    // memory order, a row at a time (the reads below keep the column order
    // their results depend on). A number whose result is a plain number runs
    // through rows of plain numbers as one loop.
    const NumberLoops* loops = NumberLoopsFor(op);
    if (loops == nullptr)
        return;
    if (value->kind != KIND_NUMBER || (op == DS_GRID_SET && value->flags != 0))
        loops = nullptr;
    const double number = value->real;
    for (int32_t y = area.y0; y <= area.y1; ++y) {
        int32_t x0, x1;
        if (!LineSpan(area, true, y, &x0, &x1))
            continue;
        const int64_t first = Index(x0, y), n = x1 - x0 + 1;
        if (loops != nullptr && !AnyBoxed(this, first, n)) {
            loops->run(numbers + first, n, number);
            continue;
        }
        for (int64_t i = first; i < first + n; ++i)
            CellOp(op, i, value);
    }
}

void CDS_Grid::GridRegionOperation(int op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                   int32_t xpos, int32_t ypos)
{
    if (source->CellCount() == 0 || CellCount() == 0)
        return;
    // 64-bit throughout: positions near the int32 limits must not wrap.
    int64_t sx0 = std::max<int64_t>(0, std::min(x1, x2)), sx1 = std::min<int64_t>(source->width - 1, std::max(x1, x2));
    int64_t sy0 = std::max<int64_t>(0, std::min(y1, y2)), sy1 = std::min<int64_t>(source->height - 1, std::max(y1, y2));
    int64_t dx0 = std::max<int64_t>(0, xpos), dy0 = std::max<int64_t>(0, ypos);
    if (xpos < 0)
        sx0 -= xpos;
    if (ypos < 0)
        sy0 -= ypos;
    sx1 = std::min<int64_t>(sx1, width - 1 - dx0 + sx0);
    sy1 = std::min<int64_t>(sy1, height - 1 - dy0 + sy0);
    if (sx0 > sx1 || sy0 > sy1)
        return;
    if (source->proxy != nullptr && proxy == nullptr)
        proxy = DS_Proxy_Create(DS_KIND_GRID, this);
    const NumberLoops* loops = NumberLoopsFor(op);
    if (loops == nullptr)
        return; // other codes change no cell
    // Within one grid, walk away from the destination so every source cell is read before it is written.
    int64_t xStep = dx0 > sx0 ? -1 : 1, yStep = dy0 > sy0 ? -1 : 1;
    int64_t xFirst = xStep > 0 ? sx0 : sx1, yFirst = yStep > 0 ? sy0 : sy1;
    const int64_t columns = sx1 - sx0 + 1, rows = sy1 - sy0 + 1;

    // Two plain numbers combine with no side effect, so pairs of them may go
    // a row at a time in memory order, rows walked away from the destination
    // as above (within a row the source is read whole before the writes). A
    // set whose source cells no write changes (another grid, or rectangles
    // apart) takes its pairs of numbers first; the other pairs of their rows
    // follow in the column walk below, which keeps their own order. An add or
    // multiply may raise an error at a cell that is not a number, and only
    // the cells before it may have changed; overlapping rectangles read what
    // earlier rows wrote: those take the rows only when every pair is two
    // plain numbers.
    const bool overlap =
        source == this && sx0 <= dx0 + columns - 1 && dx0 <= sx1 && sy0 <= dy0 + rows - 1 && dy0 <= sy1;
    const bool allPlain = !AnyBoxed(source, sx0, sy0, columns, rows) && !AnyBoxed(this, dx0, dy0, columns, rows);
    std::vector<uint8_t> rowLeft;
    if (allPlain || (op == DS_GRID_SET && !overlap)) {
        std::vector<double> copy;
        for (int64_t k = 0; k < rows; ++k) {
            int64_t y = yFirst + k * yStep, dy = dy0 + (y - sy0);
            const int64_t to = Index(dx0, dy), from = source->Index(sx0, y);
            const double* row = source->numbers + from;
            if (overlap && dy == y) { // one row onto itself, shifted
                copy.assign(row, row + columns);
                row = copy.data();
            }
            if (allPlain) {
                loops->pairs(numbers + to, row, columns);
                continue;
            }
            bool left = false;
            for (int64_t i = 0; i < columns; ++i) {
                if (Boxed(to + i) || source->Boxed(from + i))
                    left = true;
                else
                    numbers[to + i] = row[i];
            }
            if (!left)
                continue;
            if (rowLeft.empty())
                rowLeft.assign(static_cast<size_t>(rows), 0);
            rowLeft[static_cast<size_t>(y - sy0)] = 1;
        }
        if (rowLeft.empty())
            return;
    }
    for (int64_t i = 0; i < columns; ++i) {
        int64_t x = xFirst + i * xStep, dx = dx0 + (x - sx0);
        for (int64_t k = 0; k < rows; ++k) {
            int64_t y = yFirst + k * yStep, dy = dy0 + (y - sy0);
            if (!rowLeft.empty() && rowLeft[static_cast<size_t>(y - sy0)] == 0)
                continue;
            if (!source->Inside(x, y) || !Inside(dx, dy))
                continue;
            const int64_t to = Index(dx, dy), from = source->Index(x, y);
            // In a row left over, the pairs of two plain numbers were set already.
            if (!rowLeft.empty() && !Boxed(to) && !source->Boxed(from))
                continue;
            RValue scratch;
            CellOp(op, to, source->View(from, &scratch));
        }
    }
}

namespace {
// Whether a number beats the best so far by the container's comparison
// (the precision is never below 0: the container keeps its magnitude). Past
// the best by more than the precision it wins, and within it (or short of
// the best) it does not; only a NaN difference or precision is left to the
// comparison itself. Candidate tells the band test which cells may win.
template <int Sign>
inline bool Candidate(double best, double cell)
{
    return Sign > 0 ? cell > best : !(cell > best);
}
template <int Sign>
inline bool Beats(double best, double cell, double precision)
{
    const double beyond = Sign > 0 ? cell - best : best - cell;
    if (beyond > precision)
        return true;
    if (beyond <= precision)
        return false;
    return Compare_WithinEpsilon(best, cell, precision) * Sign < 0;
}

// Whether some cell of a block (columns wide, rows high, from first) is
// one that could beat the best: a test of whole rows, two lanes at a time.
template <int Sign>
bool AnyCandidate(const double* first, int64_t stride, int32_t columns, int32_t rows, double best)
{
    typedef long long PairMask __attribute__((vector_size(16)));
    const NumberPair bests = {best, best};
    for (int32_t r = 0; r < rows; ++r, first += stride) {
        PairMask any = {0, 0};
        int32_t k = 0;
        for (; k + 2 <= columns; k += 2) {
            const NumberPair cells = LoadPair(first + k);
            any |= Sign > 0 ? cells > bests : ~(cells > bests);
        }
        bool found = (any[0] | any[1]) != 0;
        for (; k < columns; ++k)
            found |= Candidate<Sign>(best, first[k]);
        if (found)
            return true;
    }
    return false;
}

// Columns of a rectangle of plain numbers are taken kBand at a time: a band
// in which no cell could beat the best so far changes nothing, which one
// test in memory order shows; the column walk runs through the other bands.
constexpr int32_t kBand = 8;

// The index of the largest (Sign 1) or smallest (-1) cell of an area, the
// first of equals in the column walk; -1 for none. *mixed is set when
// strings met other values (checked mode).
template <int Sign>
int64_t Extreme(const CDS_Grid* grid, const DSGridArea& area, bool* mixed)
{
    const CellArrays c(grid);
    int64_t best = -1;
    const bool checked = g_DSChecked;
    const double precision = g_DSPrecision;
    const int64_t stride = grid->width;
    if (!area.disk && !c.any) {
        if (area.x0 > area.x1 || area.y0 > area.y1)
            return -1;
        const double* bestCell = c.numbers + grid->Index(area.x0, area.y0);
        double value = *bestCell;
        const int32_t rows = area.y1 - area.y0 + 1;
        for (int32_t band = area.x0; band <= area.x1; band += kBand) {
            const int32_t columns = std::min(kBand, area.x1 - band + 1);
            if (!AnyCandidate<Sign>(c.numbers + grid->Index(band, area.y0), stride, columns, rows, value))
                continue;
            // The first cell never beats itself (a NaN one may take its own place).
            for (int32_t x = band; x < band + columns; ++x) {
                const double* cell = c.numbers + grid->Index(x, area.y0);
                for (const double* end = cell + rows * stride; cell != end; cell += stride)
                    if (Beats<Sign>(value, *cell, precision)) [[unlikely]] {
                        asm volatile("");
                        bestCell = cell;
                        value = *cell;
                    }
            }
        }
        return bestCell - c.numbers;
    }
    ForColumns(grid, area, [&](int32_t, int32_t y, int32_t last, int64_t i) {
        if (best < 0) {
            best = i;
            ++y;
            i += stride;
        }
        while (y <= last) {
            if (!c.Boxed(best)) {
                // Plain numbers after a plain number: the comparison inline,
                // and the best kept a predicted branch (the empty asm) where a
                // conditional move would chain each comparison to the one before.
                double value = c.numbers[best];
                for (; y <= last && !c.Boxed(i); ++y, i += stride) {
                    FetchAhead(c.numbers + i, y, last, stride);
                    if (Beats<Sign>(value, c.numbers[i], precision)) [[unlikely]] {
                        asm volatile("");
                        best = i;
                        value = c.numbers[i];
                    }
                }
                if (y > last)
                    break;
            }
            RValue bestScratch, cellScratch;
            const RValue* b = grid->View(best, &bestScratch);
            const RValue* cell = grid->View(i, &cellScratch);
            if (checked && (RValue_Kind(b) == KIND_STRING) != (RValue_Kind(cell) == KIND_STRING))
                *mixed = true;
            if (DS_Compare(b, cell) * Sign < 0)
                best = i;
            ++y;
            i += stride;
        }
        return true;
    });
    return best;
}
} // namespace

void CDS_Grid::GetExtreme(RValue* out, const DSGridArea& area, int sign, const char* warning)
{
    bool mixed = false;
    const int64_t best = sign > 0 ? Extreme<1>(this, area, &mixed) : Extreme<-1>(this, area, &mixed);
    if (mixed)
        DebugLogConsole.Output("%s", warning);
    if (best >= 0) {
        RValue scratch;
        RValue_Assign(out, View(best, &scratch));
    }
}

namespace {
// The sum of an area of plain numbers, in the column walk's order (the order
// its rounding depends on); *n counts the cells.
double PlainSum(const CDS_Grid* grid, const DSGridArea& area, int64_t* n)
{
    const double* numbers = grid->numbers;
    const int64_t stride = grid->width;
    double sum = 0;
    int64_t count = 0;
    ForColumns(grid, area, [&](int32_t, int32_t y0, int32_t y1, int64_t i) {
        for (int32_t y = y0; y <= y1; ++y, i += stride)
            sum += numbers[i];
        count += y1 - y0 + 1;
        return true;
    });
    *n = count;
    return sum;
}
} // namespace

void CDS_Grid::GetSum(RValue* out, const DSGridArea& area)
{
    const CellArrays c(this);
    double sum = 0;
    if (!c.any) {
        int64_t n;
        RValue_AssignReal(out, PlainSum(this, area, &n));
        return;
    }
    ForArea(this, area, [&](int32_t, int32_t, int64_t i) {
        // The argument reader's rules and message, with the cell as the argument.
        sum += !c.Boxed(i)                       ? c.numbers[i]
               : c.boxes[i].kind == KIND_NUMBER ? c.boxes[i].real
                                                : RValue_GetDoubleArg(boxes, static_cast<int>(i));
        return true;
    });
    RValue_AssignReal(out, sum);
}

void CDS_Grid::GetPlainSum(RValue* out, const DSGridArea& area, bool mean)
{
    const CellArrays c(this);
    double sum = 0;
    int64_t n = 0;
    if (!c.any)
        sum = PlainSum(this, area, &n);
    else
        ForArea(this, area, [&](int32_t, int32_t, int64_t i) {
            if (!c.Boxed(i)) {
                sum += c.numbers[i];
                ++n;
            } else if (c.boxes[i].kind == KIND_NUMBER) {
                sum += c.boxes[i].real;
                ++n;
            }
            return true;
        });
    RValue_AssignReal(out, !mean ? sum : n > 0 ? sum / static_cast<double>(n) : 0.0);
}

void CDS_Grid::ValueFind(RValue* out, const DSGridArea& area, const RValue* value, int what)
{
    double found = what == 2 ? 0 : -1;
    ForArea(this, area, [&](int32_t x, int32_t y, int64_t i) {
        RValue scratch;
        if (!DS_Equal(View(i, &scratch), value))
            return true;
        found = what == 0 ? x : what == 1 ? y : 1;
        return false;
    });
    RValue_AssignReal(out, found);
}

void CDS_Grid::Sort(int32_t column, int direction)
{
    if (column < 0 || column >= width || height <= 0)
        return;
    std::unique_ptr<int32_t[]> rows(new int32_t[height]);
    for (int32_t j = 0; j < height; ++j)
        rows[j] = j;
    DS_Sort(rows.get(), height, [&](int32_t a, int32_t b) {
        RValue sa, sb;
        return DS_Compare(View(Index(column, a), &sa), View(Index(column, b), &sb)) * direction < 0;
    });
    // Rows move as raw values: no reference changes hands.
    auto moveRows = [&](auto* cells) {
        using T = std::remove_pointer_t<decltype(cells)>;
        const size_t rowBytes = static_cast<size_t>(width) * sizeof(T);
        std::unique_ptr<T[]> copy(new T[static_cast<size_t>(CellCount())]);
        std::memcpy(static_cast<void*>(copy.get()), cells, rowBytes * static_cast<size_t>(height));
        for (int32_t j = 0; j < height; ++j)
            if (rows[j] != j)
                std::memcpy(static_cast<void*>(cells + Index(0, j)), &copy[static_cast<size_t>(rows[j]) * width],
                            rowBytes);
    };
    moveRows(numbers);
    if (boxed > 0)
        moveRows(boxes);
}

void CDS_Grid::Shuffle()
{
    if (CellCount() == 0)
        return;
    for (int64_t i = 0, n = CellCount() * 8; i < n; ++i) {
        int32_t xa = static_cast<int32_t>(Random_IRandom(width));
        int32_t xb = static_cast<int32_t>(Random_IRandom(width));
        int32_t ya = static_cast<int32_t>(Random_IRandom(height));
        int32_t yb = static_cast<int32_t>(Random_IRandom(height));
        if (xa != xb || ya != yb) {
            const int64_t a = Index(xa, ya), b = Index(xb, yb);
            std::swap(numbers[a], numbers[b]);
            if (boxed > 0)
                std::swap(boxes[a], boxes[b]);
        }
    }
}

void CDS_Grid::FreeCells()
{
    ReleaseCells();
    width = height = 0;
    DS_Proxy_Detach(&proxy);
}
