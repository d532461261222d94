// The camera built-ins: cameras by id for scripts. Misused argument counts
// raise script errors; an id that names no camera leaves the default result
// (the real -1) and changes nothing.
#include "room/camera.h"

#include "code/builtin_functions.h"
#include "core/instance.h"
#include "room/view.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"

#include <cstddef>

namespace {

void SetCameraReal(RValue& result, double value)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, value);
}

bool ArgumentCount(int argc, int expected, const char* name)
{
    if (argc == expected)
        return true;
    Error_Report("%s() - wrong number of arguments", name);
    return false;
}

// The camera of a built-in with a fixed argument count, after the result
// became -1; none (nothing more to do) on a wrong count or an unknown id.
CCamera* CameraArg(RValue& result, int argc, RValue* args, int expected, const char* name)
{
    SetCameraReal(result, -1.0);
    if (!ArgumentCount(argc, expected, name))
        return nullptr;
    return Camera_Find(RValue_GetInt32Arg(args, 0));
}

// A follow target: an instance value gives its id, anything else is read as a 32-bit integer.
int32_t TargetArg(const RValue* args, int index)
{
    if (RValue_Kind(&args[index]) == KIND_OBJECT)
        if (const CInstance* instance = Instance_From(args[index].obj))
            return instance->id;
    return RValue_GetInt32Arg(args, index);
}

// A new array of 16 reals, row by row.
void MatrixResult(RValue& result, const Matrix4& m)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * 16, MEM_HERE, false));
    array->length = 16;
    for (int i = 0; i < 16; ++i)
        RValue_FromReal(&array->items[i], m.m[i]);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
}

// The 16 entries of an array argument; false (reported) when it is no array of 16.
bool MatrixArg(const RValue* value, Matrix4* out, const char* name)
{
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr) {
        Error_Report("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    if (RefArray_Length(value->arr) != 16) {
        Error_Report("%s() - must be 16 entries in array", name);
        return false;
    }
    for (int i = 0; i < 16; ++i)
        out->m[i] = float(RValue_GetReal(&value->arr->items[i]));
    return true;
}

void Builtin_Create(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetCameraReal(result, -1.0);
    if (argc != 0) {
        Error_Report("camera_create() - doesn't take any arguments");
        return;
    }
    SetCameraReal(result, Camera_Create()->id);
}

void Builtin_CreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetCameraReal(result, -1.0);
    if (argc < 4) {
        Error_Report("camera_create_view() - must have at least 4 arguments");
        return;
    }
    CCamera* c = Camera_Create();
    c->viewX = RValue_GetFloatArg(args, 0);
    c->viewY = RValue_GetFloatArg(args, 1);
    c->viewWidth = RValue_GetFloatArg(args, 2);
    c->viewHeight = RValue_GetFloatArg(args, 3);
    c->angle = argc > 4 ? RValue_GetFloatArg(args, 4) : 0.0f;
    c->target = argc > 5 ? TargetArg(args, 5) : -1;
    c->speedX = argc > 6 ? RValue_GetFloatArg(args, 6) : -1.0f;
    c->speedY = argc > 7 ? RValue_GetFloatArg(args, 7) : -1.0f;
    c->borderX = argc > 8 ? RValue_GetFloatArg(args, 8) : 0.0f;
    c->borderY = argc > 9 ? RValue_GetFloatArg(args, 9) : 0.0f;
    c->BuildOrthographic(c->viewX + c->viewWidth * 0.5f, c->viewY + c->viewHeight * 0.5f);
    SetCameraReal(result, c->id);
}

void Builtin_Destroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_destroy"))
        Camera_Destroy(c->id); // also clears the active camera when it is this one
}

void Builtin_Apply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_apply"))
        c->Update();
}

void Builtin_CopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetCameraReal(result, -1.0);
    if (!ArgumentCount(argc, 2, "camera_copy_transforms"))
        return;
    CCamera* to = Camera_Find(RValue_GetInt32Arg(args, 0));
    if (to == nullptr) {
        Error_Report("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    const CCamera* from = Camera_Find(RValue_GetInt32Arg(args, 1));
    if (from == nullptr) {
        Error_Report("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    if (from == to) {
        Error_Report("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    to->viewX = from->viewX;
    to->viewY = from->viewY;
    to->viewWidth = from->viewWidth;
    to->viewHeight = from->viewHeight;
    to->speedX = from->speedX;
    to->speedY = from->speedY;
    to->borderX = from->borderX;
    to->borderY = from->borderY;
    to->angle = from->angle;
    to->SetMatrices(from->viewMat, from->projMat);
}

void Builtin_GetActive(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const CCamera* c = Camera_GetActive();
    SetCameraReal(result, c != nullptr ? c->id : -1);
}

void Builtin_GetDefault(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const CCamera* c = Camera_Find(Camera_GetDefaultId());
    SetCameraReal(result, c != nullptr ? c->id : -1);
}

void Builtin_SetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    const int32_t id = RValue_GetInt32Arg(args, 0);
    if (Camera_Find(id) != nullptr)
        Camera_SetDefaultId(id);
}

// The two matrix setters: the camera is rebuilt first when dirty, so the
// matrix that is not replaced matches the rectangle.
template <bool View>
void SetMatrix(RValue& result, int argc, RValue* args, const char* name)
{
    CCamera* c = CameraArg(result, argc, args, 2, name);
    Matrix4 m;
    if (c == nullptr || !MatrixArg(&args[1], &m, name))
        return;
    if (c->dirty)
        c->RebuildMatrices();
    if (View)
        c->SetViewMat(m);
    else
        c->SetProjMat(m);
}

void Builtin_SetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrix<true>(result, argc, args, "camera_set_view_mat");
}

void Builtin_SetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrix<false>(result, argc, args, "camera_set_proj_mat");
}

// The script slots.
struct ScriptDef {
    const char* setName;
    const char* getName;
    void (CCamera::*set)(const RValue* value);
    RValue CCamera::*slot;
};
constexpr ScriptDef kScripts[] = {
    {"camera_set_update_script", "camera_get_update_script", &CCamera::SetUpdateScript, &CCamera::updateScript},
    {"camera_set_begin_script", "camera_get_begin_script", &CCamera::SetBeginScript, &CCamera::beginScript},
    {"camera_set_end_script", "camera_get_end_script", &CCamera::SetEndScript, &CCamera::endScript},
};

template <int N>
void Builtin_SetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ScriptDef& d = kScripts[N];
    if (CCamera* c = CameraArg(result, argc, args, 2, d.setName))
        (c->*d.set)(&args[1]);
}

template <int N>
void Builtin_GetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ScriptDef& d = kScripts[N];
    if (const CCamera* c = CameraArg(result, argc, args, 1, d.getName))
        RValue_Assign(&result, &(c->*d.slot));
}

// Two fields set together; the rectangle's pair marks the matrices for rebuilding.
struct PairDef {
    const char* name;
    float CCamera::*a;
    float CCamera::*b;
    bool dirties;
};
constexpr PairDef kPairs[] = {
    {"camera_set_view_pos", &CCamera::viewX, &CCamera::viewY, true},
    {"camera_set_view_size", &CCamera::viewWidth, &CCamera::viewHeight, true},
    {"camera_set_view_speed", &CCamera::speedX, &CCamera::speedY, false},
    {"camera_set_view_border", &CCamera::borderX, &CCamera::borderY, false},
};

template <int N>
void Builtin_SetPair(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const PairDef& d = kPairs[N];
    if (CCamera* c = CameraArg(result, argc, args, 3, d.name)) {
        c->*d.a = RValue_GetFloatArg(args, 1);
        c->*d.b = RValue_GetFloatArg(args, 2);
        c->dirty |= d.dirties;
    }
}

void Builtin_SetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_angle")) {
        c->angle = RValue_GetFloatArg(args, 1);
        c->dirty = true;
    }
}

void Builtin_SetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_target"))
        c->target = TargetArg(args, 1);
}

template <bool View>
void GetMatrix(RValue& result, int argc, RValue* args, const char* name)
{
    CCamera* c = CameraArg(result, argc, args, 1, name);
    if (c == nullptr)
        return;
    if (c->dirty)
        c->RebuildMatrices();
    MatrixResult(result, View ? c->viewMat : c->RendererProjection());
}

void Builtin_GetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetMatrix<true>(result, argc, args, "camera_get_view_mat");
}

void Builtin_GetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetMatrix<false>(result, argc, args, "camera_get_proj_mat");
}

// The stored values, read without a rebuild.
struct FieldDef {
    const char* name;
    float CCamera::*field;
};
constexpr FieldDef kCameraFields[] = {
    {"camera_get_view_x", &CCamera::viewX},
    {"camera_get_view_y", &CCamera::viewY},
    {"camera_get_view_width", &CCamera::viewWidth},
    {"camera_get_view_height", &CCamera::viewHeight},
    {"camera_get_view_speed_x", &CCamera::speedX},
    {"camera_get_view_speed_y", &CCamera::speedY},
    {"camera_get_view_border_x", &CCamera::borderX},
    {"camera_get_view_border_y", &CCamera::borderY},
    {"camera_get_view_angle", &CCamera::angle},
};

template <int N>
void Builtin_GetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const FieldDef& d = kCameraFields[N];
    if (const CCamera* c = CameraArg(result, argc, args, 1, d.name))
        SetCameraReal(result, c->*d.field);
}

void Builtin_GetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_target");
    if (c == nullptr)
        return;
    if (c->target < 0)
        SetCameraReal(result, c->target);
    else // as instance ids read: a reference value
        RValue_Set(&result, KIND_REF, int64_t(c->target) | 0x7FF8000000000000);
}

const BuiltinFunctionDef kCameraBuiltins[] = {
    {"camera_create", Builtin_Create, 0},
    {"camera_create_view", Builtin_CreateView, 4},
    {"camera_destroy", Builtin_Destroy, 1},
    {"camera_apply", Builtin_Apply, 1},
    {"camera_copy_transforms", Builtin_CopyTransforms, 2},
    {"camera_get_active", Builtin_GetActive, 0},
    {"camera_get_default", Builtin_GetDefault, 0},
    {"camera_set_default", Builtin_SetDefault, 1},
    {"camera_set_view_mat", Builtin_SetViewMat, 2},
    {"camera_set_proj_mat", Builtin_SetProjMat, 2},
    {"camera_set_update_script", Builtin_SetScript<0>, 2},
    {"camera_set_begin_script", Builtin_SetScript<1>, 2},
    {"camera_set_end_script", Builtin_SetScript<2>, 2},
    {"camera_set_view_pos", Builtin_SetPair<0>, 3},
    {"camera_set_view_size", Builtin_SetPair<1>, 3},
    {"camera_set_view_speed", Builtin_SetPair<2>, 3},
    {"camera_set_view_border", Builtin_SetPair<3>, 3},
    {"camera_set_view_angle", Builtin_SetViewAngle, 2},
    {"camera_set_view_target", Builtin_SetViewTarget, 2},
    {"camera_get_view_mat", Builtin_GetViewMat, 1},
    {"camera_get_proj_mat", Builtin_GetProjMat, 1},
    {"camera_get_update_script", Builtin_GetScript<0>, 1},
    {"camera_get_begin_script", Builtin_GetScript<1>, 1},
    {"camera_get_end_script", Builtin_GetScript<2>, 1},
    {"camera_get_view_x", Builtin_GetField<0>, 1},
    {"camera_get_view_y", Builtin_GetField<1>, 1},
    {"camera_get_view_width", Builtin_GetField<2>, 1},
    {"camera_get_view_height", Builtin_GetField<3>, 1},
    {"camera_get_view_speed_x", Builtin_GetField<4>, 1},
    {"camera_get_view_speed_y", Builtin_GetField<5>, 1},
    {"camera_get_view_border_x", Builtin_GetField<6>, 1},
    {"camera_get_view_border_y", Builtin_GetField<7>, 1},
    {"camera_get_view_angle", Builtin_GetField<8>, 1},
    {"camera_get_view_target", Builtin_GetViewTarget, 1},
};

} // namespace

void Camera_RegisterFunctions()
{
    BuiltinFunction_RegisterAll(kCameraBuiltins);
    BuiltinFunction_RegisterAll(kViewBuiltins);
}
