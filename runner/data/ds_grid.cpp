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
// A block of n cells holding the number 0, or null when there is none to be had.
RValue* NewCells(int64_t n)
{
    if (n <= 0 || n > static_cast<int64_t>(SIZE_MAX / sizeof(RValue)))
        return nullptr;
    return static_cast<RValue*>(Memory_Alloc(static_cast<size_t>(n) * sizeof(RValue), MEM_HERE, true));
}
} // namespace

void CDS_Grid::SetSize(int32_t w, int32_t h)
{
    DS_ReleaseValues(cells, CellCount());
    Memory_Free(cells);
    cells = nullptr;
    width = w;
    height = h;
    if (CellCount() > 0) {
        cells = NewCells(CellCount());
        if (cells == nullptr)
            width = height = 0;
    }
}

void CDS_Grid::Resize(int32_t w, int32_t h)
{
    int64_t n = w > 0 && h > 0 ? static_cast<int64_t>(w) * h : 0;
    RValue* fresh = NewCells(n);
    if (n > 0 && fresh == nullptr)
        return;
    for (int32_t y = 0; y < height && y < h; ++y)
        for (int32_t x = 0; x < width && x < w; ++x) {
            fresh[x + static_cast<int64_t>(y) * w] = *Cell(x, y);
            DS_ZeroSlot(Cell(x, y));
        }
    DS_ReleaseValues(cells, CellCount());
    Memory_Free(cells);
    cells = fresh;
    width = w;
    height = h;
}

void CDS_Grid::Assign(const CDS_Grid* source)
{
    if (source == this)
        return;
    SetSize(source->width, source->height);
    for (int64_t i = 0, n = CellCount(); i < n; ++i)
        DS_StoreInit(&proxy, DS_KIND_GRID, this, &cells[i], &source->cells[i]);
}

void CDS_Grid::Clear(const RValue* value)
{
    for (int64_t i = 0, n = CellCount(); i < n; ++i)
        DS_StoreAssign(&proxy, DS_KIND_GRID, this, &cells[i], value);
}

void CDS_Grid::CellOperation(int id, int op, int32_t x, int32_t y, const RValue* value)
{
    if (!Inside(x, y)) {
        DebugLogConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, width, height);
        return;
    }
    DS_Grid_CellOp(this, op, Cell(x, y), value);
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
inline void FetchAhead(const RValue* cell, int32_t y, int32_t last, int64_t stride)
{
    if (y + kColumnAhead <= last)
        __builtin_prefetch(cell + kColumnAhead * stride);
}

// Visits the runs of an area's columns in the walk's order (x outer):
// visit(x, first y, last y, first cell, stride) returns false to stop.
template <class F>
void ForColumns(CDS_Grid* grid, const DSGridArea& a, F&& visit)
{
    for (int32_t x = a.x0; x <= a.x1; ++x) {
        int32_t y0, y1;
        if (LineSpan(a, false, x, &y0, &y1) && !visit(x, y0, y1, grid->Cell(x, y0), static_cast<int64_t>(grid->width)))
            return;
    }
}

// Visits the cells of an area column by column; visit returns false to stop.
template <class F>
void ForArea(CDS_Grid* grid, const DSGridArea& a, F&& visit)
{
    ForColumns(grid, a, [&](int32_t x, int32_t y0, int32_t y1, RValue* cell, int64_t stride) {
        for (int32_t y = y0; y <= y1; ++y, cell += stride) {
            FetchAhead(cell, y, y1, stride);
            if (!visit(x, y, cell))
                return false;
        }
        return true;
    });
}

static_assert(KIND_NUMBER == 0, "a run of numbers has no kind bit set");

// Whether every cell of a run holds a plain number (the whole kind word:
// grids carry no marks).
bool AllNumbers(const RValue* cell, int64_t n)
{
    uint32_t kinds = 0;
    for (int64_t i = 0; i < n; ++i)
        kinds |= cell[i].kind;
    return kinds == KIND_NUMBER;
}

bool AllNumbers(CDS_Grid* grid, int64_t x, int64_t y, int64_t columns, int64_t rows)
{
    for (int64_t k = 0; k < rows; ++k)
        if (!AllNumbers(grid->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y + k)), columns))
            return false;
    return true;
}

// What DS_Grid_CellOp does to two plain numbers, as one 16-byte store.
template <int Op>
void NumberOp(RValue* cell, const RValue* value)
{
    if (Op == DS_GRID_SET) {
        *cell = *value;
        return;
    }
    RValue out;
    out.real = Op == DS_GRID_ADD ? cell->real + value->real : cell->real * value->real;
    out.flags = 0;
    out.kind = KIND_NUMBER;
    *cell = out;
}

// A number into a run of cells: number cells in place, any other cell as a
// single cell operation does it.
template <int Op>
void NumberRun(CDS_Grid* grid, RValue* cell, int64_t n, const RValue* value)
{
    const RValue number = *value; // a copy: no store to a cell can change it
    for (int64_t i = 0; i < n; ++i) {
        if (cell[i].kind == KIND_NUMBER) [[likely]]
            NumberOp<Op>(&cell[i], &number);
        else
            DS_Grid_CellOpSlow(grid, Op, &cell[i], value);
    }
}

// The pairs of two numbers of a destination and a source run of n cells,
// walked in the given direction (the source may lie in the same row, ahead
// of the writes); false when some pair is not two numbers (it is skipped).
template <int Op>
bool NumberPairs(RValue* dest, const RValue* source, int64_t n, int64_t step)
{
    uint32_t kinds = 0;
    for (int64_t i = step > 0 ? 0 : n - 1, k = 0; k < n; ++k, i += step) {
        uint32_t pair = dest[i].kind | source[i].kind;
        kinds |= pair;
        if (pair == KIND_NUMBER) [[likely]]
            NumberOp<Op>(&dest[i], &source[i]);
    }
    return kinds == KIND_NUMBER;
}

// The number loops of one operation code; null for codes that change nothing.
struct NumberLoops {
    void (*run)(CDS_Grid*, RValue*, int64_t, const RValue*);
    bool (*pairs)(RValue*, const RValue*, int64_t, int64_t);
};
template <int Op>
constexpr NumberLoops kNumberLoops{NumberRun<Op>, NumberPairs<Op>};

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
    // their results depend on). A number runs through the row's cells
    // without the per-cell operation test.
    const NumberLoops* loops = value->kind == KIND_NUMBER ? NumberLoopsFor(op) : nullptr;
    for (int32_t y = area.y0; y <= area.y1; ++y) {
        int32_t x0, x1;
        if (!LineSpan(area, true, y, &x0, &x1))
            continue;
        RValue* first = Cell(x0, y);
        if (loops != nullptr) {
            loops->run(this, first, x1 - x0 + 1, value);
            continue;
        }
        for (RValue* cell = first; cell <= first + (x1 - x0); ++cell)
            DS_Grid_CellOp(this, op, cell, value);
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
    // Within one grid, walk away from the destination so every source cell is read before it is written.
    int64_t xStep = dx0 > sx0 ? -1 : 1, yStep = dy0 > sy0 ? -1 : 1;
    int64_t xFirst = xStep > 0 ? sx0 : sx1, yFirst = yStep > 0 ? sy0 : sy1;
    const int64_t columns = sx1 - sx0 + 1, rows = sy1 - sy0 + 1;

    // Two numbers combine with no side effect, so pairs of numbers may go a
    // row at a time in memory order, walked away from the destination as
    // above. A set whose source cells no write changes (another grid, or
    // rectangles apart) takes its pairs of numbers first; the other pairs of
    // their rows follow in the column walk below, which keeps their own
    // order. An add or multiply may raise an error at a cell that is not a
    // number, and only the cells before it may have changed; overlapping
    // rectangles read what earlier rows wrote: those take the rows only when
    // every pair is two numbers.
    std::vector<uint8_t> rowLeft;
    if (const NumberLoops* loops = NumberLoopsFor(op)) {
        bool overlap = source == this && sx0 <= dx0 + columns - 1 && dx0 <= sx1 && sy0 <= dy0 + rows - 1 && dy0 <= sy1;
        bool rowsFirst = op == DS_GRID_SET && !overlap;
        if (rowsFirst || (AllNumbers(source, sx0, sy0, columns, rows) && AllNumbers(this, dx0, dy0, columns, rows))) {
            for (int64_t k = 0; k < rows; ++k) {
                int64_t y = yFirst + k * yStep, dy = dy0 + (y - sy0);
                RValue* dest = Cell(static_cast<int32_t>(dx0), static_cast<int32_t>(dy));
                const RValue* from = source->Cell(static_cast<int32_t>(sx0), static_cast<int32_t>(y));
                if (loops->pairs(dest, from, columns, xStep))
                    continue;
                if (rowLeft.empty())
                    rowLeft.assign(static_cast<size_t>(rows), 0);
                rowLeft[static_cast<size_t>(y - sy0)] = 1;
            }
            if (rowLeft.empty())
                return;
        }
    }
    for (int64_t i = 0; i < columns; ++i) {
        int64_t x = xFirst + i * xStep, dx = dx0 + (x - sx0);
        for (int64_t k = 0; k < rows; ++k) {
            int64_t y = yFirst + k * yStep, dy = dy0 + (y - sy0);
            if (!rowLeft.empty() && rowLeft[static_cast<size_t>(y - sy0)] == 0)
                continue;
            if (!source->Inside(x, y) || !Inside(dx, dy))
                continue;
            RValue* cell = Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
            const RValue* from = source->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y));
            // In a row left over, the pairs of two numbers were set already.
            if (rowLeft.empty() || (cell->kind | from->kind) != KIND_NUMBER)
                DS_Grid_CellOp(this, op, cell, from);
        }
    }
}

void CDS_Grid::GetExtreme(RValue* out, const DSGridArea& area, int sign, const char* warning)
{
    RValue* best = nullptr;
    bool mixed = false;
    const bool checked = g_DSChecked;
    const double precision = g_DSPrecision;
    ForColumns(this, area, [&](int32_t, int32_t y, int32_t last, RValue* cell, int64_t stride) {
        if (best == nullptr) {
            best = cell;
            ++y;
            cell += stride;
        }
        while (y <= last) {
            if (best->kind == KIND_NUMBER) {
                // Numbers after a number: the comparison inline, and the best
                // kept a predicted branch (the empty asm) where a conditional
                // move would chain each comparison to the one before.
                double value = best->real;
                for (; y <= last && cell->kind == KIND_NUMBER; ++y, cell += stride) {
                    FetchAhead(cell, y, last, stride);
                    if (Compare_WithinEpsilon(value, cell->real, precision) * sign < 0) [[unlikely]] {
                        asm volatile("");
                        best = cell;
                        value = cell->real;
                    }
                }
                if (y > last)
                    break;
            }
            if (checked && (RValue_Kind(best) == KIND_STRING) != (RValue_Kind(cell) == KIND_STRING))
                mixed = true;
            if (DS_Compare(best, cell) * sign < 0)
                best = cell;
            ++y;
            cell += stride;
        }
        return true;
    });
    if (mixed)
        DebugLogConsole.Output("%s", warning);
    if (best != nullptr)
        RValue_Assign(out, best);
}

void CDS_Grid::GetSum(RValue* out, const DSGridArea& area)
{
    double sum = 0;
    ForArea(this, area, [&](int32_t x, int32_t y, RValue* cell) {
        // The argument reader's rules and message, with the cell as the argument.
        sum += cell->kind == KIND_NUMBER ? cell->real
                                         : RValue_GetDoubleArg(cells, static_cast<int>(x + static_cast<int64_t>(y) * width));
        return true;
    });
    RValue_AssignReal(out, sum);
}

void CDS_Grid::GetPlainSum(RValue* out, const DSGridArea& area, bool mean)
{
    double sum = 0;
    int64_t n = 0;
    ForArea(this, area, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == KIND_NUMBER) {
            sum += cell->real;
            ++n;
        }
        return true;
    });
    RValue_AssignReal(out, !mean ? sum : n > 0 ? sum / static_cast<double>(n) : 0.0);
}

void CDS_Grid::ValueFind(RValue* out, const DSGridArea& area, const RValue* value, int what)
{
    double found = what == 2 ? 0 : -1;
    ForArea(this, area, [&](int32_t x, int32_t y, RValue* cell) {
        if (!DS_Equal(cell, value))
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
        return DS_Compare(Cell(column, a), Cell(column, b)) * direction < 0;
    });
    // Rows move as raw values: no reference changes hands.
    size_t rowBytes = static_cast<size_t>(width) * sizeof(RValue);
    std::unique_ptr<RValue[]> copy(new RValue[static_cast<size_t>(CellCount())]);
    std::memcpy(static_cast<void*>(copy.get()), cells, rowBytes * static_cast<size_t>(height));
    for (int32_t j = 0; j < height; ++j)
        if (rows[j] != j)
            std::memcpy(static_cast<void*>(Cell(0, j)), &copy[static_cast<size_t>(rows[j]) * width], rowBytes);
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
        if (xa != xb || ya != yb)
            std::swap(*Cell(xa, ya), *Cell(xb, yb));
    }
}

void CDS_Grid::FreeCells()
{
    DS_ReleaseValues(cells, CellCount());
    Memory_Free(cells);
    cells = nullptr;
    width = height = 0;
    DS_Proxy_Detach(&proxy);
}
