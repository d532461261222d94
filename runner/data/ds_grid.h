// The script grid: width x height values in one flat array, cell (x, y) at
// x + y x width. Areas are clipped to the grid and walked column by column
// (x outer, y inner), so "first" means smallest x, then smallest y.
#pragma once

#include "data/ds_value.h"

#include <cstdint>
#include <string>

// Cell operations: 1 set, 2 add, 3 multiply; other codes change nothing.
enum DSGridOp : int { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

class CDS_Grid;
void DS_Grid_CellOpSlow(CDS_Grid* grid, int op, RValue* cell, const RValue* value);
// Combines a cell with a value. Two plain numbers take the short way (the
// same result: a plain number with clear flags, or the value's copy).
inline void DS_Grid_CellOp(CDS_Grid* grid, int op, RValue* cell, const RValue* value)
{
    if (cell->kind == KIND_NUMBER && value->kind == KIND_NUMBER) {
        switch (op) {
        case DS_GRID_SET:
            *cell = *value;
            return;
        case DS_GRID_ADD:
            cell->real += value->real;
            cell->flags = 0;
            return;
        case DS_GRID_MULTIPLY:
            cell->real *= value->real;
            cell->flags = 0;
            return;
        default:
            return;
        }
    }
    DS_Grid_CellOpSlow(grid, op, cell, value);
}

// An area: the clipped bounding box and, for a disk, its centre and radius.
struct DSGridArea {
    int32_t x0, y0, x1, y1; // inclusive; empty when x0 > x1 or y0 > y1
    bool disk;
    double xm, ym, r2;
    bool Contains(int32_t x, int32_t y) const
    {
        return !disk || (x - xm) * (x - xm) + (y - ym) * (y - ym) <= r2;
    }
};

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
    ~CDS_Grid() { FreeCells(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Cells exist only when both sides are positive; the sides given are kept.
    int64_t CellCount() const { return width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    RValue* Cell(int32_t x, int32_t y) { return &cells[x + static_cast<int64_t>(y) * width]; }

    // Releases every cell; then either no cells (a side at or below 0) or
    // width x height cells holding the number 0.
    void SetSize(int32_t w, int32_t h);
    // Cells inside both sizes keep their place; new cells are the number 0.
    void Resize(int32_t w, int32_t h);
    void Assign(const CDS_Grid* source);
    void Clear(const RValue* value);
    // One cell by position; outside the grid a debug line names grid id.
    void CellOperation(int id, int op, int32_t x, int32_t y, const RValue* value);

    // Areas: two corners in either order, or a centre and a radius.
    DSGridArea Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    DSGridArea Disk(double xm, double ym, double r) const;
    void AreaOperation(int op, const DSGridArea& area, const RValue* value);
    // The source region onto this grid with its corner at (xpos, ypos),
    // clipped to both; right also when source is this grid.
    void GridRegionOperation(int op, CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                             int32_t ypos);

    // out takes a copy of the largest (sign 1) or smallest (-1) cell; it is
    // left alone when the area holds no cell. In checked mode a mix of strings
    // and other values prints warning (a printf format without arguments).
    void GetExtreme(RValue* out, const DSGridArea& area, int sign, const char* warning);
    void GetSum(RValue* out, const DSGridArea& area); // every cell read as a number
    void GetPlainSum(RValue* out, const DSGridArea& area, bool mean); // plain numbers only
    // The first cell equal to the value: its x (what 0) or y (what 1), -1 when
    // none; what 2 gives 1 or 0 for found or not.
    void ValueFind(RValue* out, const DSGridArea& area, const RValue* value, int what);

    // Reorders whole rows by one column (+1 ascending, -1 descending); a
    // column outside the grid changes nothing.
    void Sort(int32_t column, int direction);
    void Shuffle(); // width x height x 8 random cell swaps
    // Releases every cell, frees them, sides 0, proxy detached.
    void FreeCells();

    std::string WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

    RValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr;
};

// The release-mode flag: set (its start value), grid accesses are checked and
// reported; ovl_release_mode clears it.
extern bool g_DSChecked;
