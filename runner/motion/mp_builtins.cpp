#include "motion/mp_builtins.h"

#include "builtins/resource_builtins.h"
#include "code/builtin_functions.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "core/game_builtins.h"
#include "core/instance.h"
#include "core/objects.h"
#include "draw/graphics_builtins.h"
#include "motion/mp_grid.h"
#include "motion/mp_step.h"
#include "motion/path.h"
#include "motion/path_builtins.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/builtin_shorthand.h"

#include <iterator>

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

using builtin_shorthand::I;
using builtin_shorthand::F;
using builtin_shorthand::B;
void SetBool(RValue& result, bool value) { RValue_FromReal(&result, value ? 1.0 : 0.0); }

// The path a planner writes, or null after the error (the result stays undefined).
Path* PathArg(RValue* args, int n)
{
    Path* path = Path_Get(I(args, n));
    if (path == nullptr)
        Error_Report("Trying to assign to a non-existing path.");
    return path;
}

void F_GridCreate(ARGS)
{
    RValue_FromReal(&result, Grid_Create(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}
void F_GridDestroy(ARGS) { Grid_Destroy(I(args, 0)); }
void F_GridClearAll(ARGS) { Grid_ClearAll(I(args, 0)); }
void F_GridClearCell(ARGS) { Grid_ClearCell(I(args, 0), I(args, 1), I(args, 2)); }
void F_GridAddCell(ARGS) { Grid_BlockCell(I(args, 0), I(args, 1), I(args, 2)); }
void F_GridGetCell(ARGS) { RValue_FromReal(&result, Grid_GetCell(I(args, 0), I(args, 1), I(args, 2))); }
void F_GridClearRectangle(ARGS) { Grid_ClearRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4)); }
void F_GridAddRectangle(ARGS) { Grid_BlockRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4)); }
void F_GridAddInstances(ARGS)
{
    const int32_t grid = I(args, 0);
    if (Grid_Get(grid) == nullptr)
        return;
    const bool precise = B(args, 2);
    TargetIterator it;
    TargetIterator_Init(&it, I(args, 1), self, other, false);
    for (TBObjectBase* o; (o = TargetIterator_Next(&it)) != nullptr; TargetIterator_Advance(&it))
        if (CInstance* i = Instance_From(o); i != nullptr && i->IsLive())
            Grid_BlockInstance(grid, i, precise);
}
void F_GridPath(ARGS)
{
    if (Path* path = PathArg(args, 1))
        SetBool(result, Grid_Path(I(args, 0), path, I(args, 2), I(args, 3), I(args, 4), I(args, 5), B(args, 6)));
}
void F_GridDraw(ARGS) { Grid_Draw(I(args, 0)); }
// Registered with one argument: the ds_grid is read all the same.
void F_GridToDsGrid(ARGS) { Grid_ToDsGrid(I(args, 0), I(args, 1)); }

void F_LinearStep(ARGS) { SetBool(result, MP_LinearStep(self, F(args, 0), F(args, 1), F(args, 2), -3, B(args, 3))); }
void F_LinearStepObject(ARGS)
{
    SetBool(result, MP_LinearStep(self, F(args, 0), F(args, 1), F(args, 2), I(args, 3), true));
}
void F_LinearPath(ARGS)
{
    if (Path* path = PathArg(args, 0))
        SetBool(result, MP_LinearPath(self, path, F(args, 1), F(args, 2), F(args, 3), -3, B(args, 4)));
}
void F_LinearPathObject(ARGS)
{
    if (Path* path = PathArg(args, 0))
        SetBool(result, MP_LinearPath(self, path, F(args, 1), F(args, 2), F(args, 3), I(args, 4), true));
}
void F_PotentialSettings(ARGS) { MP_PotentialSettings(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
void F_PotentialStep(ARGS)
{
    SetBool(result, MP_PotentialStep(self, F(args, 0), F(args, 1), F(args, 2), -3, B(args, 3)));
}
void F_PotentialStepObject(ARGS)
{
    SetBool(result, MP_PotentialStep(self, F(args, 0), F(args, 1), F(args, 2), I(args, 3), true));
}
void F_PotentialPath(ARGS)
{
    if (Path* path = PathArg(args, 0))
        SetBool(result, MP_PotentialPath(self, path, F(args, 1), F(args, 2), F(args, 3), F(args, 4), -3, B(args, 5)));
}
void F_PotentialPathObject(ARGS)
{
    if (Path* path = PathArg(args, 0))
        SetBool(result,
                MP_PotentialPath(self, path, F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), true));
}

#undef ARGS

constexpr BuiltinFunctionDef kRoutines[] = {
    {"mp_linear_step", F_LinearStep, 4},
    {"mp_linear_path", F_LinearPath, 5},
    {"mp_linear_step_object", F_LinearStepObject, 4},
    {"mp_linear_path_object", F_LinearPathObject, 5},
    {"mp_potential_settings", F_PotentialSettings, 4},
    {"mp_potential_step", F_PotentialStep, 4},
    {"mp_potential_path", F_PotentialPath, 6},
    {"mp_potential_step_object", F_PotentialStepObject, 4},
    {"mp_potential_path_object", F_PotentialPathObject, 6},
    {"mp_grid_create", F_GridCreate, 6},
    {"mp_grid_destroy", F_GridDestroy, 1},
    {"mp_grid_clear_all", F_GridClearAll, 1},
    {"mp_grid_clear_cell", F_GridClearCell, 3},
    {"mp_grid_clear_rectangle", F_GridClearRectangle, 5},
    {"mp_grid_add_cell", F_GridAddCell, 3},
    {"mp_grid_get_cell", F_GridGetCell, 3},
    {"mp_grid_add_rectangle", F_GridAddRectangle, 5},
    {"mp_grid_add_instances", F_GridAddInstances, 3},
    {"mp_grid_path", F_GridPath, 7},
    {"mp_grid_draw", F_GridDraw, 1},
    {"mp_grid_to_ds_grid", F_GridToDsGrid, 1},
};

bool PathLength(int32_t index, float* length)
{
    const Path* path = Path_Get(index);
    if (path == nullptr)
        return false;
    *length = path->GetLength();
    return true;
}

void PathPositionAt(int32_t index, float position, float* x, float* y, float* speed)
{
    const Path* path = Path_Get(index);
    const PathPoint p = path != nullptr ? path->PositionAt(position) : PathPoint{0.0f, 0.0f, 100.0f};
    *x = p.x;
    *y = p.y;
    *speed = p.speed;
}

} // namespace

const BuiltinFunctionDef* MotionPlanningBuiltins_Table(int* count)
{
    *count = int(std::size(kRoutines));
    return kRoutines;
}

void MotionPlanning_Install()
{
    // A refused chunk has been reported; the load cannot go on.
    static constexpr ChunkReader kPaths = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Path_LoadChunk(chunk.data, chunk.size, image))
            GameData_Fatal("Error attempting to load wad file: the PATH chunk was refused\n");
    };
    GameData_SetChunkReader(GameData_Tag("PATH"), kPaths);
    g_GameLoadHooks.pathFreeAll = Path_FreeAll;
    g_InstanceHooks.pathLength = PathLength;
    g_InstanceHooks.pathPositionAt = PathPositionAt;
    GameBuiltins_SetMotionPlanning(MotionPlanningBuiltins_Table);
    ResourceBuiltins_AddTable(PathBuiltins_Table);
    GraphicsBuiltins_AddTable(PathDrawBuiltins_Table);
}
