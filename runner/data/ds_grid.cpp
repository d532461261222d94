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
// Visits the cells of an area column by column; visit returns false to stop.
template <class F>
void ForArea(CDS_Grid* grid, const DSGridArea& a, F&& visit)
{
    for (int32_t x = a.x0; x <= a.x1; ++x)
        for (int32_t y = a.y0; y <= a.y1; ++y)
            if (a.Contains(x, y) && !visit(x, y, grid->Cell(x, y)))
                return;
}
} // namespace

namespace {
// A number into a run of cells: number cells in place, any other cell as
// a single cell operation does it.
template <class Apply>
void NumberRun(CDS_Grid* grid, int op, RValue* cell, RValue* end, const RValue* value, Apply apply)
{
    for (; cell != end; ++cell) {
        if (cell->kind == KIND_NUMBER)
            apply(cell);
        else
            DS_Grid_CellOpSlow(grid, op, cell, value);
    }
}

// The rows of a rectangle taking a number; false for other operations.
bool NumberRectangle(CDS_Grid* grid, int op, const DSGridArea& area, const RValue* value)
{
    const double v = value->real;
    for (int32_t y = area.y0; y <= area.y1; ++y) {
        RValue* first = grid->cells + static_cast<int64_t>(y) * grid->width + area.x0;
        RValue* end = first + (area.x1 - area.x0 + 1);
        switch (op) {
        case DS_GRID_SET:
            NumberRun(grid, op, first, end, value, [value](RValue* c) { *c = *value; });
            break;
        case DS_GRID_ADD:
            NumberRun(grid, op, first, end, value, [v](RValue* c) {
                c->real += v;
                c->flags = 0;
            });
            break;
        case DS_GRID_MULTIPLY:
            NumberRun(grid, op, first, end, value, [v](RValue* c) {
                c->real *= v;
                c->flags = 0;
            });
            break;
        default:
            return false;
        }
    }
    return true;
}
} // namespace

void CDS_Grid::AreaOperation(int op, const DSGridArea& area, const RValue* value)
{
    // Each cell takes the value on its own, so the cells are visited in
    // memory order, a row at a time (the reads below keep the column order
    // their results depend on). A number into a rectangle, the common case,
    // runs without the per-cell disk and operation tests.
    if (!area.disk && value->kind == KIND_NUMBER && NumberRectangle(this, op, area, value))
        return;
    for (int32_t y = area.y0; y <= area.y1; ++y) {
        RValue* row = cells + static_cast<int64_t>(y) * width;
        for (int32_t x = area.x0; x <= area.x1; ++x)
            if (area.Contains(x, y))
                DS_Grid_CellOp(this, op, row + x, value);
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
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        int64_t x = xFirst + i * xStep, dx = dx0 + (x - sx0);
        for (int64_t k = 0; k <= sy1 - sy0; ++k) {
            int64_t y = yFirst + k * yStep, dy = dy0 + (y - sy0);
            if (source->Inside(x, y) && Inside(dx, dy))
                DS_Grid_CellOp(this, op, Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)),
                               source->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        }
    }
}

void CDS_Grid::GetExtreme(RValue* out, const DSGridArea& area, int sign, const char* warning)
{
    RValue* best = nullptr;
    bool mixed = false;
    ForArea(this, area, [&](int32_t, int32_t, RValue* cell) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        if (g_DSChecked && (RValue_Kind(best) == KIND_STRING) != (RValue_Kind(cell) == KIND_STRING))
            mixed = true;
        if (DS_Compare(best, cell) * sign < 0)
            best = cell;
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
    ForArea(this, area, [&](int32_t x, int32_t y, RValue*) {
        // The argument reader's rules and message, with the cell as the argument.
        sum += RValue_GetDoubleArg(cells, static_cast<int>(x + static_cast<int64_t>(y) * width));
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
