// The grid built-ins and the direct cell accessors of the game's code.
#include "data/ds_builtin_support.h"
#include "data/ds_builtins.h"
#include "value/console.h"

namespace {

constexpr const char* kReadOutside = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* kWriteOutside = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// The grid holding a cell, or null; *index the cell's. Checked: a grid that
// is not live is a script error and a cell outside it a debug line;
// unchecked, both pass silently (nothing outside the grid's storage is ever
// touched).
CDS_Grid* GridCell(int32_t id, int32_t x, int32_t y, bool checked, const char* outside, int64_t* index)
{
    CDS_Grid* g = g_DSGrids.Get(id);
    if (g == nullptr) {
        if (checked)
            Error_Report("%s", kDSNoSuchIndex);
        return nullptr;
    }
    if (!g->Inside(x, y)) {
        if (checked)
            DebugLogConsole.Output(outside, id, x, y, g->width, g->height);
        return nullptr;
    }
    *index = g->Index(x, y);
    return g;
}

// A checked or unchecked store; set_post (Post 1) hands out the cell before
// the write, set_pre (Post 0) the value written, ds_grid_set (-1) nothing.
void GridStore(RValue* result, int32_t id, int32_t x, int32_t y, const RValue* value, bool checked, int post)
{
    int64_t i;
    CDS_Grid* g = GridCell(id, x, y, checked, kWriteOutside, &i);
    if (g == nullptr)
        return;
    if (post == 1) {
        RValue_Reset(result);
        g->Get(i, result);
    }
    g->Put(i, value);
    if (post == 0) {
        RValue_Reset(result);
        RValue_CopyInit(result, value);
    }
}

void GridLoad(RValue* result, int32_t id, int32_t x, int32_t y, bool checked)
{
    int64_t i;
    if (CDS_Grid* g = GridCell(id, x, y, checked, kReadOutside, &i)) {
        RValue_Reset(result);
        g->Get(i, result);
    }
}

template <bool Checked>
void F_GridGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GridLoad(&result, RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2), Checked);
}

// ds_grid_set (checked or not) and the always-checked ds_grid_set_pre and _post.
template <bool Checked, int Post>
void F_GridSet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GridStore(&result, RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2), &args[3],
              Checked, Post);
}

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_ResultReal(result, DS_Grid_Create(RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1)));
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t id = RValue_GetInt32Arg(args, 0);
    if (g_DSGrids.Get(id) == nullptr) {
        Error_Report("%s", kDSNoSuchIndex); // unlike lists and maps, also for a freed index
        return;
    }
    delete g_DSGrids.Take(id);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0))
        g->Resize(RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2));
}

template <int32_t CDS_Grid::*Side>
void F_GridSide(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_ResultReal(result, 0);
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0))
        DS_ResultReal(result, g->*Side);
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0))
        g->Clear(&args[1]);
}

template <int Op>
void F_GridCell(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0))
        g->CellOperation(RValue_GetInt32Arg(args, 0), Op, RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2), &args[3]);
}

// The area that arguments 1 on describe: a region (four corners) or a disk
// (centre and radius); *next is the first argument after it.
template <bool Disk>
DSGridArea AreaArg(const CDS_Grid* g, const RValue* args, int* next)
{
    if (Disk) {
        *next = 4;
        return g->Disk(RValue_GetDoubleArg(args, 1), RValue_GetDoubleArg(args, 2), RValue_GetDoubleArg(args, 3));
    }
    *next = 5;
    return g->Region(RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2), RValue_GetInt32Arg(args, 3),
                     RValue_GetInt32Arg(args, 4));
}

template <int Op, bool Disk>
void F_GridArea(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0)) {
        int next;
        DSGridArea area = AreaArg<Disk>(g, args, &next);
        g->AreaOperation(Op, area, &args[next]);
    }
}

template <int Op>
void F_GridFromGrid(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* dest = DS_Arg<CDS_Grid>(args, 0);
    if (dest == nullptr)
        return;
    CDS_Grid* source = DS_Arg<CDS_Grid>(args, 1);
    if (source == nullptr)
        return;
    int32_t c[6];
    for (int i = 0; i < 6; ++i)
        c[i] = RValue_GetInt32Arg(args, 2 + i);
    dest->GridRegionOperation(Op, source, c[0], c[1], c[2], c[3], c[4], c[5]);
}

// The statistics. Sign 1 or -1: the maximum or minimum with its warning;
// 0: the sum (every cell a number for a region, plain numbers for a disk);
// 2: the mean of the plain numbers.
constexpr const char* kMixMax = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n";
constexpr const char* kMixMin = "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n";
constexpr const char* kMixDiskMin =
    "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n";

template <int Stat, bool Disk>
void F_GridStat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0);
    if (g == nullptr)
        return;
    int next;
    DSGridArea area = AreaArg<Disk>(g, args, &next);
    if (Stat == 1)
        g->GetExtreme(&result, area, 1, kMixMax);
    else if (Stat == -1)
        g->GetExtreme(&result, area, -1, Disk ? kMixDiskMin : kMixMin);
    else if (Stat == 0 && !Disk)
        g->GetSum(&result, area);
    else
        g->GetPlainSum(&result, area, Stat == 2);
}

// What 0: the x of the first match, 1: its y, 2: whether there is one.
template <int What, bool Disk>
void F_GridValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0);
    if (g == nullptr)
        return;
    int next;
    DSGridArea area = AreaArg<Disk>(g, args, &next);
    g->ValueFind(&result, area, &args[next], What);
}

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0))
        g->Shuffle();
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = DS_Arg<CDS_Grid>(args, 0)) {
        int32_t column = RValue_GetInt32Arg(args, 1);
        g->Sort(column, RValue_GetBoolArg(args, 2) ? 1 : -1);
    }
}

} // namespace

const BuiltinFunctionDef kDSGridFunctions[40] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", DS_Copy<CDS_Grid>, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_GridSide<&CDS_Grid::width>, 1},
    {"ds_grid_height", F_GridSide<&CDS_Grid::height>, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_GridSet<true, -1>, 4},
    {"ds_grid_set_pre", F_GridSet<true, 0>, 4},
    {"ds_grid_set_post", F_GridSet<true, 1>, 4},
    {"ds_grid_add", F_GridCell<DS_GRID_ADD>, 4},
    {"ds_grid_multiply", F_GridCell<DS_GRID_MULTIPLY>, 4},
    {"ds_grid_set_region", F_GridArea<DS_GRID_SET, false>, 6},
    {"ds_grid_add_region", F_GridArea<DS_GRID_ADD, false>, 6},
    {"ds_grid_multiply_region", F_GridArea<DS_GRID_MULTIPLY, false>, 6},
    {"ds_grid_set_disk", F_GridArea<DS_GRID_SET, true>, 5},
    {"ds_grid_add_disk", F_GridArea<DS_GRID_ADD, true>, 5},
    {"ds_grid_multiply_disk", F_GridArea<DS_GRID_MULTIPLY, true>, 5},
    {"ds_grid_set_grid_region", F_GridFromGrid<DS_GRID_SET>, 8},
    {"ds_grid_add_grid_region", F_GridFromGrid<DS_GRID_ADD>, 8},
    {"ds_grid_multiply_grid_region", F_GridFromGrid<DS_GRID_MULTIPLY>, 8},
    {"ds_grid_get", F_GridGet<true>, 3},
    {"ds_grid_get_sum", F_GridStat<0, false>, 5},
    {"ds_grid_get_max", F_GridStat<1, false>, 5},
    {"ds_grid_get_min", F_GridStat<-1, false>, 5},
    {"ds_grid_get_mean", F_GridStat<2, false>, 5},
    {"ds_grid_get_disk_sum", F_GridStat<0, true>, 4},
    {"ds_grid_get_disk_max", F_GridStat<1, true>, 4},
    {"ds_grid_get_disk_min", F_GridStat<-1, true>, 4},
    {"ds_grid_get_disk_mean", F_GridStat<2, true>, 4},
    {"ds_grid_value_exists", F_GridValue<2, false>, 6},
    {"ds_grid_value_x", F_GridValue<0, false>, 6},
    {"ds_grid_value_y", F_GridValue<1, false>, 6},
    {"ds_grid_value_disk_exists", F_GridValue<2, true>, 5},
    {"ds_grid_value_disk_x", F_GridValue<0, true>, 5},
    {"ds_grid_value_disk_y", F_GridValue<1, true>, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", DS_Write<CDS_Grid>, 1},
    {"ds_grid_read", DS_Read<CDS_Grid>, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

void DS_SelectGridAccessors(bool checked)
{
    BuiltinFunction_Replace("ds_grid_set", checked ? F_GridSet<true, -1> : F_GridSet<false, -1>);
    BuiltinFunction_Replace("ds_grid_get", checked ? F_GridGet<true> : F_GridGet<false>);
}

void DS_SetReleaseMode(double argument)
{
    g_DSChecked = argument < 0.5;
    DS_SelectGridAccessors(g_DSChecked);
}

RValue* DS_Grid_GetChecked(RValue* result, int32_t grid, int32_t x, int32_t y)
{
    GridLoad(result, grid, x, y, g_DSChecked);
    return result;
}

void DS_Grid_SetChecked(int32_t grid, int32_t x, int32_t y, const RValue* value)
{
    GridStore(nullptr, grid, x, y, value, g_DSChecked, -1);
}
