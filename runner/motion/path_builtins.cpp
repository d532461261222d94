#include "motion/path_builtins.h"

#include "code/builtin_functions.h"
#include "motion/path.h"
#include "value/builtin_shorthand.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <iterator>

namespace {

#define ARGS RValue &result, CInstance *, CInstance *, int, RValue *args

using builtin_shorthand::I;
using builtin_shorthand::F;
using builtin_shorthand::Number;
Path* PathAt(RValue* args, int n) { return Path_Get(I(args, n)); }

// An editing built-in: the operation on the path, nothing for a missing one.
template <void (*Change)(Path&, RValue*)>
void Edit(ARGS)
{
    (void)result;
    if (Path* p = PathAt(args, 0))
        Change(*p, args);
}

// A query: the path's value, or the given value for a missing path.
template <double (*Read)(const Path&, RValue*), int missing>
void Query(ARGS)
{
    const Path* p = PathAt(args, 0);
    Number(result, p != nullptr ? Read(*p, args) : double(missing));
}

void F_Exists(ARGS) { Number(result, Path_Exists(I(args, 0)) ? 1 : 0); }
void F_GetName(ARGS) { RValue_CreateString(&result, Path_GetName(I(args, 0))); }

void F_Add(ARGS)
{
    (void)args;
    Number(result, Path_Add());
}
void F_Duplicate(ARGS)
{
    Number(result, 0);
    const int32_t index = I(args, 0);
    if (!Path_Exists(index)) {
        Error_Report("Trying to duplicate non-existing path.");
        return;
    }
    Number(result, Path_Duplicate(index));
}
void F_Delete(ARGS)
{
    Number(result, 0);
    if (!Path_Delete(I(args, 0))) {
        Error_Report("Trying to delete non-existing path.");
        return;
    }
    Number(result, 1);
}
void F_Assign(ARGS)
{
    (void)result;
    if (!Path_Assign(I(args, 0), I(args, 1))) {
        Error_Report("Error assigning a path.");
        return;
    }
}
void F_Append(ARGS)
{
    (void)result;
    Path* destination = PathAt(args, 0);
    if (destination == nullptr) {
        Error_Report("Appending to non-existing path.");
        return;
    }
    const Path* source = PathAt(args, 1);
    if (source == nullptr) {
        Error_Report("Appending a non-existing path.");
        return;
    }
    destination->AppendPath(source);
}

// draw_path: the absolute form draws the path where its points lie.
void F_DrawPath(ARGS)
{
    (void)result;
    const Path* p = PathAt(args, 0);
    if (p == nullptr) {
        Error_Report("Trying to drawn non-existing path.");
        return;
    }
    if (RValue_GetBoolArg(args, 3))
        p->Draw(0.0f, 0.0f, true);
    else
        p->Draw(F(args, 1), F(args, 2), false);
}

#undef ARGS

constexpr BuiltinFunctionDef kPathRoutines[] = {
    {"path_exists", F_Exists, 1},
    {"path_get_name", F_GetName, 1},
    {"path_get_length", Query<[](const Path& p, RValue*) -> double { return p.GetLength(); }, -1>, 1},
    {"path_get_kind", Query<[](const Path& p, RValue*) -> double { return p.GetKind(); }, -1>, 1},
    {"path_get_closed", Query<[](const Path& p, RValue*) -> double { return p.IsClosed() ? 1 : 0; }, 0>, 1},
    {"path_get_precision", Query<[](const Path& p, RValue*) -> double { return p.GetPrecision(); }, -1>, 1},
    {"path_get_number", Query<[](const Path& p, RValue*) -> double { return p.GetPointCount(); }, -1>, 1},
    {"path_get_point_x", Query<[](const Path& p, RValue* a) -> double { return p.GetPoint(I(a, 1)).x; }, -1>, 2},
    {"path_get_point_y", Query<[](const Path& p, RValue* a) -> double { return p.GetPoint(I(a, 1)).y; }, -1>, 2},
    {"path_get_point_speed",
     Query<[](const Path& p, RValue* a) -> double { return p.GetPoint(I(a, 1)).speed; }, -1>, 2},
    {"path_get_x", Query<[](const Path& p, RValue* a) -> double { return p.XAt(F(a, 1)); }, -1>, 2},
    {"path_get_y", Query<[](const Path& p, RValue* a) -> double { return p.YAt(F(a, 1)); }, -1>, 2},
    {"path_get_speed", Query<[](const Path& p, RValue* a) -> double { return p.SpeedAt(F(a, 1)); }, -1>, 2},
    {"path_set_kind", Edit<[](Path& p, RValue* a) { p.SetKind(I(a, 1)); }>, 2},
    {"path_set_closed", Edit<[](Path& p, RValue* a) { p.SetClosed(RValue_GetBoolArg(a, 1)); }>, 2},
    {"path_set_precision", Edit<[](Path& p, RValue* a) { p.SetPrecision(I(a, 1)); }>, 2},
    {"path_add", F_Add, 0},
    {"path_duplicate", F_Duplicate, 1},
    {"path_assign", F_Assign, 2},
    {"path_append", F_Append, 2},
    {"path_delete", F_Delete, 1},
    {"path_add_point", Edit<[](Path& p, RValue* a) { p.AddPoint(F(a, 1), F(a, 2), F(a, 3)); }>, 4},
    {"path_insert_point", Edit<[](Path& p, RValue* a) { p.InsertPoint(I(a, 1), F(a, 2), F(a, 3), F(a, 4)); }>, 5},
    {"path_change_point", Edit<[](Path& p, RValue* a) { p.ChangePoint(I(a, 1), F(a, 2), F(a, 3), F(a, 4)); }>, 5},
    {"path_delete_point", Edit<[](Path& p, RValue* a) { p.DeletePoint(I(a, 1)); }>, 2},
    {"path_clear_points", Edit<[](Path& p, RValue*) { p.Clear(); }>, 1},
    {"path_reverse", Edit<[](Path& p, RValue*) { p.Reverse(); }>, 1},
    {"path_mirror", Edit<[](Path& p, RValue*) { p.Mirror(); }>, 1},
    {"path_flip", Edit<[](Path& p, RValue*) { p.Flip(); }>, 1},
    {"path_rotate", Edit<[](Path& p, RValue* a) { p.Rotate(F(a, 1)); }>, 2},
    {"path_rescale", Edit<[](Path& p, RValue* a) { p.Scale(F(a, 1), F(a, 2)); }>, 3},
    {"path_shift", Edit<[](Path& p, RValue* a) { p.Shift(F(a, 1), F(a, 2)); }>, 3},
};

constexpr BuiltinFunctionDef kDrawRoutines[] = {
    {"draw_path", F_DrawPath, 4},
};

} // namespace

const BuiltinFunctionDef* PathBuiltins_Table(int* count)
{
    *count = int(std::size(kPathRoutines));
    return kPathRoutines;
}

const BuiltinFunctionDef* PathDrawBuiltins_Table(int* count)
{
    *count = int(std::size(kDrawRoutines));
    return kDrawRoutines;
}
