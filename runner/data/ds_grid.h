// The script grid: width x height cells, cell (x, y) at index x + y x width.
// Areas are clipped to the grid and walked column by column (x outer, y
// inner), so "first" means smallest x, then smallest y.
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

// Cell storage: every cell has a double in `numbers`; a cell holding anything
// but a plain number (kind word KIND_NUMBER, flags 0) keeps its value in the
// cell's slot of `boxes` instead, and that slot's kind and flags words are
// then not both 0. `boxes` is made on the first such value and kept until the
// cells go; `boxed` counts those cells, so while it is 0 region operations
// run over the doubles alone.
class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
    ~CDS_Grid() { FreeCells(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Cells exist only when both sides are positive; the sides given are kept.
    int64_t CellCount() const { return width > 0 && height > 0 ? static_cast<int64_t>(width) * height : 0; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    int64_t Index(int64_t x, int64_t y) const { return x + y * width; }

    // Whether cell i keeps its value in `boxes`.
    bool Boxed(int64_t i) const { return boxed != 0 && BoxTag(&boxes[i]) != 0; }
    // Cell i for reading until the grid changes: its boxed value, or its
    // number written into scratch.
    const RValue* View(int64_t i, RValue* scratch) const
    {
        if (Boxed(i))
            return &boxes[i];
        RValue_FromReal(scratch, numbers[i]);
        return scratch;
    }
    void Get(int64_t i, RValue* out) const; // a copy into fresh storage
    // Stores a copy of the value (which may be a view of this grid's cells);
    // the old value is released.
    void Put(int64_t i, const RValue* value);
    void PutNumber(int64_t i, double d);
    // The cell combined with the value as DS_Grid_CellOp does it.
    void CellOp(int op, int64_t i, const RValue* value);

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

    // The kind and flags words of a slot as one: 0 for a plain number.
    static uint64_t BoxTag(const RValue* v) { return static_cast<uint64_t>(v->kind) << 32 | v->flags; }

    double* numbers = nullptr;
    RValue* boxes = nullptr;
    int64_t boxed = 0;
    int32_t width = 0;
    int32_t height = 0;
    DS_GCProxy* proxy = nullptr;

private:
    RValue* BoxSlot(int64_t i); // the slot of cell i, boxes made when needed; null when they cannot be
    void Unbox(int64_t i);      // a boxed cell's slot emptied (its value released) and the count lowered
    void Settle(int64_t i, RValue* value); // moves a value into cell i, whose old value is gone
    void ReleaseCells();
};

// The release-mode flag: set (its start value), grid accesses are checked and
// reported; ovl_release_mode clears it.
extern bool g_DSChecked;
