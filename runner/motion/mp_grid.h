// Motion-planning grids: a rectangle of equal cells laid over the room,
// each free (0) or blocked (-1), and a breadth-first search over the free
// cells that writes the route it finds into a path. Grids live in one table
// by index; a new grid takes the lowest empty slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class Path;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    bool Inside(int32_t c, int32_t r) const { return c >= 0 && c < columns && r >= 0 && r < rows; }
    int32_t& Cell(int32_t c, int32_t r) { return cells[size_t(c) * size_t(rows) + size_t(r)]; }
    int32_t Cell(int32_t c, int32_t r) const { return cells[size_t(c) * size_t(rows) + size_t(r)]; }

    void ClearAll();
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    void BlockInstance(CInstance* instance, bool precise);
    // False, with the path untouched, when start or goal lie outside the
    // grid or on a blocked cell, or no route joins them.
    bool FindPath(Path* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal);

    const int32_t left, top, cellWidth, cellHeight, columns, rows;

private:
    // The cell holding a room position, false outside the grid.
    bool CellAt(int32_t x, int32_t y, int32_t* c, int32_t* r) const;
    void BuildPath(Path* path, int32_t goal, int32_t start, int32_t xstart, int32_t ystart, int32_t xgoal,
                   int32_t ygoal, bool allowDiagonal);

    std::vector<int32_t> cells; // column-major: (c, r) at c x rows + r
};

// A new grid, or -1 (reported) when a count or cell size is 0 or below.
int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void Grid_Destroy(int32_t index);
void Grid_FreeAll();
// Live grids; the highest live index (-1 for none) and the table length.
int32_t Grid_CountLive(int32_t* highest, int32_t* tableLength);
CGrid* Grid_Get(int32_t index); // null for an invalid index

// Each does nothing for an invalid index or a cell outside the grid.
void Grid_ClearAll(int32_t index);
void Grid_BlockCell(int32_t index, int32_t c, int32_t r);
void Grid_ClearCell(int32_t index, int32_t c, int32_t r);
int32_t Grid_GetCell(int32_t index, int32_t c, int32_t r); // -1 when invalid or outside
void Grid_BlockRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_BlockInstance(int32_t index, CInstance* instance, bool precise);
bool Grid_Path(int32_t index, Path* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
               bool allowDiagonal);
void Grid_Draw(int32_t index);
void Grid_ToDsGrid(int32_t grid, int32_t dsGrid);

// The search queue's capacity (0 before the first search).
int32_t Grid_QueueCapacity();
