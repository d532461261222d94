#include "motion/mp_grid.h"

#include "core/instance.h"
#include "core/options.h"
#include "data/ds_registry.h"
#include "draw/primitives.h"
#include "motion/path.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::vector<std::unique_ptr<CGrid>>& Grids()
{
    static std::vector<std::unique_ptr<CGrid>> grids;
    return grids;
}

// The search queue shared by every grid: a ring of cell indices whose
// storage only grows (capacities are powers of two), so a search allocates
// nothing once the queue is large enough. One entry always stays empty.
struct SearchQueue {
    std::unique_ptr<int32_t[]> entries;
    uint32_t capacity = 0, head = 0, tail = 0;
    int32_t count = 0;

    void Reset() { head = tail = 0, count = 0; }
    void Grow()
    {
        const uint32_t grown = capacity == 0 ? 4096 : capacity * 2;
        std::unique_ptr<int32_t[]> storage(new int32_t[grown]);
        uint32_t n = 0;
        for (uint32_t i = head; i != tail; i = (i + 1) & (capacity - 1))
            storage[n++] = entries[i];
        entries = std::move(storage);
        capacity = grown;
        head = 0;
        tail = n;
    }
    void Push(int32_t cell)
    {
        if (capacity == 0 || ((tail + 1) & (capacity - 1)) == head)
            Grow();
        entries[tail] = cell;
        tail = (tail + 1) & (capacity - 1);
        ++count;
    }
    int32_t Pop()
    {
        const int32_t cell = entries[head];
        head = (head + 1) & (capacity - 1);
        --count;
        return cell;
    }
};

SearchQueue g_Queue;

// Neighbour offsets in the order the search notes them.
enum Neighbour { L, R, U, D, LU, LD, RU, RD, kNeighbours };
constexpr int32_t kDc[kNeighbours] = {-1, 1, 0, 0, -1, -1, 1, 1};
constexpr int32_t kDr[kNeighbours] = {0, 0, -1, 1, -1, 1, -1, 1};
// Diagonals with the two orthogonal neighbours they pass between, in the order they are taken.
constexpr Neighbour kDiagonals[4][3] = {{LD, L, D}, {LU, L, U}, {RD, R, D}, {RU, R, U}};
// The order in which the path is traced back from the goal.
constexpr Neighbour kTraceOrder[kNeighbours] = {L, R, U, D, LD, RD, LU, RU};

} // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t c, int32_t r, int32_t w, int32_t h)
    : left(l), top(t), cellWidth(w), cellHeight(h), columns(c), rows(r), cells(size_t(c) * size_t(r), 0)
{
}

void CGrid::ClearAll() { std::fill(cells.begin(), cells.end(), 0); }

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // Integer division truncates toward zero: a rectangle ending less than a
    // cell left of the grid still reaches column 0.
    const int64_t c0 = std::max<int64_t>(0, (int64_t(std::min(x1, x2)) - left) / cellWidth);
    const int64_t c1 = std::min<int64_t>(columns - 1, (int64_t(std::max(x1, x2)) - left) / cellWidth);
    const int64_t r0 = std::max<int64_t>(0, (int64_t(std::min(y1, y2)) - top) / cellHeight);
    const int64_t r1 = std::min<int64_t>(rows - 1, (int64_t(std::max(y1, y2)) - top) / cellHeight);
    for (int64_t c = c0; c <= c1; ++c)
        for (int64_t r = r0; r <= r1; ++r)
            Cell(int32_t(c), int32_t(r)) = value;
}

void CGrid::BlockInstance(CInstance* instance, bool precise)
{
    const float e = g_Options.Has(OptionBit_CollisionCompat) ? 0.0f : 0.0001f;
    if ((instance->flags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
    // Clamped in float before the conversion, so a far-off box cannot overflow it.
    auto range = [](float from, float to, int32_t count, int32_t* first, int32_t* last) {
        *first = int32_t(std::max(0.0f, std::min(from, float(count))));
        *last = int32_t(std::min(float(count - 1), std::max(to, -1.0f)));
    };
    int32_t c0, c1, r0, r1;
    range((e + instance->bbox_left - float(left)) / float(cellWidth),
          (instance->bbox_right - e - float(left)) / float(cellWidth), columns, &c0, &c1);
    range((e + instance->bbox_top - float(top)) / float(cellHeight),
          (instance->bbox_bottom - e - float(top)) / float(cellHeight), rows, &r0, &r1);
    SpriteShape shape;
    const bool test = precise || (instance->mask_index < 0 && g_InstanceHooks.spriteShape != nullptr &&
                                  g_InstanceHooks.spriteShape(instance->sprite_index, &shape) && shape.precise);
    for (int32_t c = c0; c <= c1; ++c) {
        for (int32_t r = r0; r <= r1; ++r) {
            int32_t& cell = Cell(c, r);
            if (!test) {
                cell = -1;
                continue;
            }
            if (cell < 0)
                continue;
            const float x1 = float(left + cellWidth * c), y1 = float(top + cellHeight * r);
            if (instance->CollisionRect(x1, y1, x1 + float(cellWidth - 1), y1 + float(cellHeight - 1), true))
                cell = -1;
        }
    }
}

bool CGrid::CellAt(int32_t x, int32_t y, int32_t* c, int32_t* r) const
{
    const int64_t dx = int64_t(x) - left, dy = int64_t(y) - top;
    if (dx < 0 || dy < 0 || dx >= int64_t(cellWidth) * columns || dy >= int64_t(cellHeight) * rows)
        return false;
    *c = int32_t(dx / cellWidth);
    *r = int32_t(dy / cellHeight);
    return true;
}

bool CGrid::FindPath(Path* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal)
{
    if (path == nullptr)
        return false;
    g_Queue.Reset();
    int32_t sc, sr, gc, gr;
    if (!CellAt(xstart, ystart, &sc, &sr) || Cell(sc, sr) < 0 || !CellAt(xgoal, ygoal, &gc, &gr) ||
        Cell(gc, gr) < 0)
        return false;
    const int32_t start = sc * rows + sr, goal = gc * rows + gr;
    cells[size_t(start)] = 1;
    g_Queue.Push(start);
    bool found = false;
    while (g_Queue.count > 0) {
        const int32_t index = g_Queue.Pop();
        if (index == goal) {
            found = true;
            break;
        }
        const int32_t c = index / rows, r = index % rows;
        const int32_t v = cells[size_t(index)] + 1;
        bool open[kNeighbours];
        for (int n = 0; n < kNeighbours; ++n) {
            const int32_t nc = c + kDc[n], nr = r + kDr[n];
            open[n] = Inside(nc, nr) && Cell(nc, nr) == 0;
        }
        auto take = [&](int n) {
            const int32_t next = (c + kDc[n]) * rows + (r + kDr[n]);
            cells[size_t(next)] = v;
            g_Queue.Push(next);
        };
        for (int n = L; n <= D; ++n)
            if (open[n])
                take(n);
        if (allowDiagonal)
            for (const auto& d : kDiagonals)
                if (open[d[0]] && open[d[1]] && open[d[2]])
                    take(d[0]);
    }
    if (found)
        BuildPath(path, goal, start, xstart, ystart, xgoal, ygoal, allowDiagonal);
    for (int32_t& cell : cells)
        if (cell > 0)
            cell = 0;
    return found;
}

void CGrid::BuildPath(Path* path, int32_t goal, int32_t start, int32_t xstart, int32_t ystart, int32_t xgoal,
                      int32_t ygoal, bool allowDiagonal)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(float(xgoal), float(ygoal), 100.0f);
    const int tried = allowDiagonal ? kNeighbours : 4;
    int32_t current = goal;
    while (current != start) {
        const int32_t c = current / rows, r = current % rows;
        const int32_t want = cells[size_t(current)] - 1;
        int32_t next = -1;
        for (int k = 0; k < tried && next < 0; ++k) {
            const Neighbour n = kTraceOrder[k];
            const int32_t nc = c + kDc[n], nr = r + kDr[n];
            if (Inside(nc, nr) && Cell(nc, nr) == want)
                next = nc * rows + nr;
        }
        // Every reached cell but the start has a neighbour one step nearer.
        if (next < 0)
            break;
        current = next;
        if (current != start)
            path->AddPoint(float(left + cellWidth * (current / rows) + cellWidth / 2),
                           float(top + cellHeight * (current % rows) + cellHeight / 2), 100.0f);
    }
    path->AddPoint(float(xstart), float(ystart), 100.0f);
    path->Reverse();
}

// --- the table ----------------------------------------------------------------

int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
{
    // Every position conversion divides by the cell size.
    if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0) {
        Error_Report("mp_grid_create: cell counts and cell sizes must be above 0");
        return -1;
    }
    std::vector<std::unique_ptr<CGrid>>& grids = Grids();
    auto grid = std::make_unique<CGrid>(left, top, columns, rows, cellWidth, cellHeight);
    for (size_t i = 0; i < grids.size(); ++i) {
        if (!grids[i]) {
            grids[i] = std::move(grid);
            return int32_t(i);
        }
    }
    grids.push_back(std::move(grid));
    return int32_t(grids.size() - 1);
}

CGrid* Grid_Get(int32_t index)
{
    const auto& grids = Grids();
    return index >= 0 && size_t(index) < grids.size() ? grids[size_t(index)].get() : nullptr;
}

void Grid_Destroy(int32_t index)
{
    if (Grid_Get(index) != nullptr)
        Grids()[size_t(index)].reset();
}

void Grid_FreeAll() { std::vector<std::unique_ptr<CGrid>>().swap(Grids()); }

int32_t Grid_CountLive(int32_t* highest, int32_t* tableLength)
{
    const auto& grids = Grids();
    int32_t live = 0;
    *highest = -1;
    for (size_t i = 0; i < grids.size(); ++i) {
        if (grids[i]) {
            ++live;
            *highest = int32_t(i);
        }
    }
    *tableLength = int32_t(grids.size());
    return live;
}

void Grid_ClearAll(int32_t index)
{
    if (CGrid* g = Grid_Get(index))
        g->ClearAll();
}

namespace {

void SetCell(int32_t index, int32_t c, int32_t r, int32_t value)
{
    CGrid* g = Grid_Get(index);
    if (g != nullptr && g->Inside(c, r))
        g->Cell(c, r) = value;
}

void SetRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    if (CGrid* g = Grid_Get(index))
        g->SetRectangle(x1, y1, x2, y2, value);
}

} // namespace

void Grid_BlockCell(int32_t index, int32_t c, int32_t r) { SetCell(index, c, r, -1); }
void Grid_ClearCell(int32_t index, int32_t c, int32_t r) { SetCell(index, c, r, 0); }

int32_t Grid_GetCell(int32_t index, int32_t c, int32_t r)
{
    const CGrid* g = Grid_Get(index);
    return g != nullptr && g->Inside(c, r) ? g->Cell(c, r) : -1;
}

void Grid_BlockRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SetRectangle(index, x1, y1, x2, y2, -1);
}

void Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SetRectangle(index, x1, y1, x2, y2, 0);
}

void Grid_BlockInstance(int32_t index, CInstance* instance, bool precise)
{
    if (CGrid* g = Grid_Get(index))
        g->BlockInstance(instance, precise);
}

bool Grid_Path(int32_t index, Path* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
               bool allowDiagonal)
{
    CGrid* g = Grid_Get(index);
    return g != nullptr && g->FindPath(path, xstart, ystart, xgoal, ygoal, allowDiagonal);
}

void Grid_Draw(int32_t index)
{
    const CGrid* g = Grid_Get(index);
    if (g == nullptr)
        return;
    // Colour words are 0xBBGGRR: blocked cells red, free cells green, each
    // with the current drawing alpha.
    constexpr uint32_t kBlocked = 0x0000FF, kFree = 0x008000;
    for (int32_t c = 0; c < g->columns; ++c)
        for (int32_t r = 0; r < g->rows; ++r) {
            const uint32_t colour = g->Cell(c, r) < 0 ? kBlocked : kFree;
            const float x1 = float(g->left + g->cellWidth * c), y1 = float(g->top + g->cellHeight * r);
            const float x2 = float(g->left + g->cellWidth * (c + 1)), y2 = float(g->top + g->cellHeight * (r + 1));
            Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
        }
}

void Grid_ToDsGrid(int32_t grid, int32_t dsGrid)
{
    const CGrid* g = Grid_Get(grid);
    CDS_Grid* ds = g_DSGrids.Get(dsGrid);
    if (g == nullptr || ds == nullptr) {
        Error_Report("Invalid source or destination grid");
        return;
    }
    if (g->columns != ds->width || g->rows != ds->height) {
        Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t r = 0; r < g->rows; ++r) {
        for (int32_t c = 0; c < g->columns; ++c) {
            ds->PutNumber(ds->Index(c, r), double(g->Cell(c, r)));
        }
    }
}

int32_t Grid_QueueCapacity() { return int32_t(g_Queue.capacity); }
