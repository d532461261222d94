#include "draw/gpu_builtins.h"

#include "code/builtin_functions.h"
#include "data/ds_registry.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/light_table.h"
#include "gfx/render_state.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define GPU_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

namespace {

void SetGpuResult(RValue& result, double value) { RValue_AssignReal(&result, value); }

// Integers read for state words keep all 32 bits (colours with their alpha).
uint32_t Word(const RValue* v) { return uint32_t(RValue_GetInt64(v)); }

RenderStateManager& States() { return g_RenderStateManager; }

// An array argument's numbers, when it holds at least min of them; null otherwise.
const RefDynamicArrayOfRValue* ArrayArg(const RValue* arg, int min)
{
    if (RValue_Kind(arg) != KIND_ARRAY || !arg->arr || arg->arr->length < min) return nullptr;
    return arg->arr;
}

double ElementReal(const RefDynamicArrayOfRValue* a, int i)
{
    const RValue* v = &a->items[i];
    return RValue_Kind(v) == KIND_NUMBER ? v->real : RValue_GetReal(v);
}

// Reads n values either from n arguments or from one array of at least
// (exactly, when exact) n elements. False after the report.
bool ReadValues(int argc, const RValue* args, int n, bool exact, const char* countMessage, const char* arrayMessage,
                double* out)
{
    if (argc == n) {
        for (int i = 0; i < n; ++i) out[i] = RValue_GetDoubleArg(args, i);
        return true;
    }
    if (argc != 1) {
        Error_Report("%s", countMessage);
        return false;
    }
    const RefDynamicArrayOfRValue* a = ArrayArg(&args[0], n);
    if (!a || (exact && a->length != n)) {
        Error_Report("%s", arrayMessage);
        return false;
    }
    for (int i = 0; i < n; ++i) out[i] = ElementReal(a, i);
    return true;
}

uint32_t IntWord(double d)
{
    if (!(d == d)) return 0;
    return uint32_t(int64_t(std::fmax(std::fmin(d, 9.2e18), -9.2e18)));
}

// --- render-state setters -----------------------------------------------------------------------

enum Read { READ_Int, READ_Bool, READ_Float };

uint32_t ReadState(const RValue* args, int index, Read how)
{
    switch (how) {
    case READ_Bool: return RValue_GetBoolArg(args, index) ? 1 : 0;
    case READ_Float: return RenderState_FloatBits(RValue_GetFloatArg(args, index));
    default: return uint32_t(RValue_GetInt32Arg(args, index));
    }
}

struct StateSetter {
    int state;
    Read read;
    const char* message;
};
constexpr StateSetter kSetters[] = {
    {RS_ZEnable, READ_Int, "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_ZWriteEnable, READ_Bool,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_ZFunc, READ_Int, "gpu_set_zfunc() - should be passed a single parameter"},
    {RS_CullMode, READ_Int, "gpu_set_cullmode() - should be passed a single parameter"},
    {RS_BlendEnable, READ_Int,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_AlphaTestEnable, READ_Bool,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {RS_AlphaRef, READ_Int,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
};
enum { SET_ZTest, SET_ZWrite, SET_ZFunc, SET_Cull, SET_Blend, SET_AlphaTest, SET_AlphaRef };

template <int I> GPU_BUILTIN(F_GpuSetRenderState)
{
    SetGpuResult(result, -1);
    const StateSetter& s = kSetters[I];
    if (argc != 1) {
        Error_Report("%s", s.message);
        return;
    }
    States().SetState(s.state, ReadState(args, 0, s.read));
}

GPU_BUILTIN(F_GpuSetBlendMode)
{
    SetGpuResult(result, -1);
    if (argc != 1) {
        Error_Report("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    Graphics_SetBlendMode(RValue_GetInt32Arg(args, 0));
    States().SetState(RS_SepAlphaEnable, 0);
}

void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate)
{
    States().SetState(RS_SrcBlend, src);
    States().SetState(RS_DestBlend, dest);
    States().SetState(RS_SrcBlendAlpha, srcAlpha);
    States().SetState(RS_DestBlendAlpha, destAlpha);
    States().SetState(RS_SepAlphaEnable, separate);
}

GPU_BUILTIN(F_GpuSetBlendModeExt)
{
    SetGpuResult(result, -1);
    double v[2];
    if (!ReadValues(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    SetBlendFactors(IntWord(v[0]), IntWord(v[1]), IntWord(v[0]), IntWord(v[1]), 0);
}

GPU_BUILTIN(F_GpuSetBlendModeExtSepAlpha)
{
    SetGpuResult(result, -1);
    double v[4];
    if (!ReadValues(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    SetBlendFactors(IntWord(v[0]), IntWord(v[1]), IntWord(v[2]), IntWord(v[3]), 1);
}

GPU_BUILTIN(F_GpuSetColourWriteEnable)
{
    SetGpuResult(result, -1);
    double v[4];
    if (!ReadValues(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (IntWord(v[i]) != 0) mask |= 1u << i;
    States().SetState(RS_ColourWriteEnable, mask);
}

GPU_BUILTIN(F_GpuSetFog)
{
    SetGpuResult(result, -1);
    double v[4];
    if (!ReadValues(argc, args, 4, true, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                    "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    uint32_t enable = IntWord(v[0]);
    States().SetState(RS_FogEnable, enable);
    if (!enable) return; // the colour and range keep their values
    States().SetState(RS_FogColour, (IntWord(v[1]) & 0xFFFFFF) | 0xFF000000);
    States().SetState(RS_FogStart, RenderState_FloatBits(float(v[2])));
    States().SetState(RS_FogEnd, RenderState_FloatBits(float(v[3])));
}

// --- sampler setters ----------------------------------------------------------------------------

enum SamplerKind { SK_Filter, SK_Repeat, SK_Int, SK_Float, SK_Aniso };

struct SamplerSetter {
    SamplerKind kind;
    int state;
    const char* plainMessage;
    const char* extMessage;
};
constexpr SamplerSetter kSamplerSetters[] = {
    {SK_Filter, SS_MagFilter, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {SK_Repeat, SS_AddressU, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {SK_Int, SS_MipFilter, "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {SK_Float, SS_MipBias, "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {SK_Float, SS_MinMip, "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {SK_Float, SS_MaxMip, "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {SK_Aniso, SS_MaxAniso, "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {SK_Int, SS_MipEnable, "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};
enum { SS_SetFilter, SS_SetRepeat, SS_SetMipFilter, SS_SetMipBias, SS_SetMinMip, SS_SetMaxMip, SS_SetAniso,
       SS_SetMipEnable };

// A setter's value as a state word; false when an anisotropy value is
// refused (a console line, nothing set).
bool SamplerWord(const SamplerSetter& s, const RValue* args, int index, uint32_t* value)
{
    switch (s.kind) {
    case SK_Filter: *value = RValue_GetBoolArg(args, index) ? 1 : 0; return true;
    case SK_Repeat: *value = RValue_GetBoolArg(args, index) ? 0 : 1; return true; // 0 wrap, 1 clamp
    case SK_Float: *value = RenderState_FloatBits(RValue_GetFloatArg(args, index)); return true;
    case SK_Aniso: {
        int32_t n = RValue_GetInt32Arg(args, index);
        if (n < 1 || n > 16) {
            DebugLogConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
            return false;
        }
        *value = uint32_t(n);
        return true;
    }
    default: *value = uint32_t(RValue_GetInt32Arg(args, index)); return true;
    }
}

// Samplers first..last-1; filters set magnification and minification, repeat both axes.
void SetSamplers(const SamplerSetter& s, int first, int last, uint32_t value)
{
    for (int i = first; i < last; ++i) {
        States().SetSamplerState(i, s.state, value);
        if (s.kind == SK_Filter) States().SetSamplerState(i, SS_MinFilter, value);
        if (s.kind == SK_Repeat) States().SetSamplerState(i, SS_AddressV, value);
    }
}

template <int I> GPU_BUILTIN(F_GpuSetSampler)
{
    SetGpuResult(result, -1);
    const SamplerSetter& s = kSamplerSetters[I];
    uint32_t value;
    if (argc != 1) {
        Error_Report("%s", s.plainMessage);
        return;
    }
    if (SamplerWord(s, args, 0, &value)) SetSamplers(s, 0, kSamplerCount, value);
}

template <int I> GPU_BUILTIN(F_GpuSetSamplerExt)
{
    SetGpuResult(result, -1);
    const SamplerSetter& s = kSamplerSetters[I];
    uint32_t value;
    if (argc != 2) {
        Error_Report("%s", s.extMessage);
        return;
    }
    // The value is tested before the stage; a stage outside 0..7 does nothing.
    int32_t stage = RValue_GetInt32Arg(args, 0);
    if (SamplerWord(s, args, 1, &value) && stage >= 0 && stage < kSamplerCount) SetSamplers(s, stage, stage + 1, value);
}

// --- getters ------------------------------------------------------------------------------------

enum GetKind { GK_Flag, GK_Word, GK_Float };

struct StateGetter {
    const char* name;
    int state;
    GetKind kind;
};
constexpr StateGetter kGetters[] = {
    {"gpu_get_ztestenable", RS_ZEnable, GK_Flag},      {"gpu_get_zwriteenable", RS_ZWriteEnable, GK_Flag},
    {"gpu_get_zfunc", RS_ZFunc, GK_Word},              {"gpu_get_cullmode", RS_CullMode, GK_Word},
    {"gpu_get_blendenable", RS_BlendEnable, GK_Flag},  {"gpu_get_alphatestenable", RS_AlphaTestEnable, GK_Flag},
    {"gpu_get_alphatestref", RS_AlphaRef, GK_Word},    {"gpu_get_blendmode_src", RS_SrcBlend, GK_Word},
    {"gpu_get_blendmode_dest", RS_DestBlend, GK_Word}, {"gpu_get_blendmode_srcalpha", RS_SrcBlendAlpha, GK_Word},
    {"gpu_get_blendmode_destalpha", RS_DestBlendAlpha, GK_Word},
};

double AsNumber(uint32_t word, GetKind kind)
{
    switch (kind) {
    case GK_Flag: return word != 0 ? 1 : 0;
    case GK_Float: return RenderState_BitsFloat(word);
    default: return word;
    }
}

template <int I> GPU_BUILTIN(F_GpuGetRenderState)
{
    SetGpuResult(result, 0);
    const StateGetter& g = kGetters[I];
    if (argc != 0) {
        Error_Report("%s() - shouldn't take any arguments", g.name);
        return;
    }
    SetGpuResult(result, AsNumber(States().GetState(g.state), g.kind));
}

// Getters answering an array of states.
template <int N> void StatesArray(RValue& result, const int (&states)[N])
{
    double v[N];
    for (int i = 0; i < N; ++i) v[i] = States().GetState(states[i]);
    Array_CreateFromReals(&result, N, v);
}

GPU_BUILTIN(F_GpuGetBlendModeExt)
{
    SetGpuResult(result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode_ext() - shouldn't take any arguments");
        return;
    }
    StatesArray(result, {RS_SrcBlend, RS_DestBlend});
}

GPU_BUILTIN(F_GpuGetBlendModeExtSepAlpha)
{
    SetGpuResult(result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
        return;
    }
    StatesArray(result, {RS_SrcBlend, RS_DestBlend, RS_SrcBlendAlpha, RS_DestBlendAlpha});
}

GPU_BUILTIN(F_GpuGetBlendMode)
{
    SetGpuResult(result, -1);
    if (argc != 0) {
        Error_Report("gpu_get_blendmode() - shouldn't take any arguments");
        return;
    }
    uint32_t src = States().GetState(RS_SrcBlend), dest = States().GetState(RS_DestBlend);
    if (src != States().GetState(RS_SrcBlendAlpha) || dest != States().GetState(RS_DestBlendAlpha)) return;
    static const uint32_t kModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};
    for (int m = 0; m < 4; ++m)
        if (src == kModes[m][0] && dest == kModes[m][1]) SetGpuResult(result, m);
}

GPU_BUILTIN(F_GpuGetColourWriteEnable)
{
    SetGpuResult(result, 0);
    if (argc != 0) {
        Error_Report("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
        return;
    }
    uint32_t mask = States().GetState(RS_ColourWriteEnable);
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = (mask >> i) & 1;
    Array_CreateFromReals(&result, 4, v);
}

GPU_BUILTIN(F_GpuGetFog)
{
    const double v[4] = {States().GetState(RS_FogEnable) ? 1.0 : 0.0, double(States().GetState(RS_FogColour)),
                         RenderState_BitsFloat(States().GetState(RS_FogStart)),
                         RenderState_BitsFloat(States().GetState(RS_FogEnd))};
    Array_CreateFromReals(&result, 4, v);
}

enum SamplerRead { SR_Filter, SR_Repeat, SR_Word, SR_Float };
struct SamplerGetter {
    int state;
    SamplerRead read;
    double initial;
    const char* plainMessage;
    const char* extMessage;
};
constexpr SamplerGetter kSamplerGetters[] = {
    {SS_MagFilter, SR_Filter, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {SS_AddressU, SR_Repeat, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {SS_MipFilter, SR_Word, -1, "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {SS_MipBias, SR_Float, -1, "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {SS_MinMip, SR_Float, -1, "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {SS_MaxMip, SR_Float, -1, "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {SS_MaxAniso, SR_Word, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {SS_MipEnable, SR_Word, -1, "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

double SamplerValue(const SamplerGetter& g, int stage)
{
    uint32_t w = States().GetSamplerState(stage, g.state);
    switch (g.read) {
    case SR_Filter: return w == 1 ? 1 : 0;
    case SR_Repeat: return w == 0 ? 1 : 0;
    case SR_Float: return RenderState_BitsFloat(w);
    default: return w;
    }
}

template <int I> GPU_BUILTIN(F_GpuGetSampler)
{
    const SamplerGetter& g = kSamplerGetters[I];
    SetGpuResult(result, g.initial);
    if (argc != 0) {
        Error_Report("%s", g.plainMessage);
        return;
    }
    SetGpuResult(result, SamplerValue(g, 0));
}

template <int I> GPU_BUILTIN(F_GpuGetSamplerExt)
{
    const SamplerGetter& g = kSamplerGetters[I];
    SetGpuResult(result, g.initial);
    if (argc != 1) {
        Error_Report("%s", g.extMessage);
        return;
    }
    int32_t stage = RValue_GetInt32Arg(args, 0);
    if (stage >= 0 && stage < kSamplerCount) SetGpuResult(result, SamplerValue(g, stage));
}

// --- whole state --------------------------------------------------------------------------------

struct StateKey {
    const char* key;
    int state;
    bool isFloat;
};
constexpr StateKey kRenderKeys[] = {
    {"blendenable", RS_BlendEnable, false},       {"ztestenable", RS_ZEnable, false},
    {"zfunc", RS_ZFunc, false},                   {"zwriteenable", RS_ZWriteEnable, false},
    {"fogenable", RS_FogEnable, false},           {"fogcolor", RS_FogColour, false},
    {"fogstart", RS_FogStart, true},              {"fogend", RS_FogEnd, true},
    {"cullmode", RS_CullMode, false},             {"srcblend", RS_SrcBlend, false},
    {"destblend", RS_DestBlend, false},           {"srcblendalpha", RS_SrcBlendAlpha, false},
    {"destblendalpha", RS_DestBlendAlpha, false}, {"sepalphaenable", RS_SepAlphaEnable, false},
    {"colorwriteenable", RS_ColourWriteEnable, false}, {"alphatestenable", RS_AlphaTestEnable, false},
    {"alphatestref", RS_AlphaRef, false},         {"alphatestfunc", RS_AlphaFunc, false},
};
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", SS_MagFilter, false}, {"minfilter", SS_MinFilter, false}, {"mipfilter", SS_MipFilter, false},
    {"addressu", SS_AddressU, false},   {"addressv", SS_AddressV, false},   {"mipmip", SS_MinMip, true},
    {"maxmip", SS_MaxMip, true},        {"mipbias", SS_MipBias, true},      {"maxaniso", SS_MaxAniso, false},
    {"mipenable", SS_MipEnable, false},
};

double KeyValue(uint32_t word, bool isFloat) { return isFloat ? RenderState_BitsFloat(word) : double(word); }

uint32_t ValueWord(const RValue* v, bool isFloat)
{
    return isFloat ? RenderState_FloatBits(float(RValue_GetReal(v))) : Word(v);
}

GPU_BUILTIN(F_GpuGetStateMap)
{
    SetGpuResult(result, -1);
    DsMutexGuard lock;
    int32_t index = DS_Map_NewIndex();
    if (index < 0) return;
    auto* map = new CDS_Map();
    g_DSMaps.slots[index] = map;
    for (const StateKey& k : kRenderKeys)
        map->AddKeyValue(k.key, KeyValue(States().GetState(k.state), k.isFloat), nullptr);
    for (const StateKey& k : kSamplerKeys)
        for (int s = 0; s < kSamplerCount; ++s) {
            char key[256];
            std::snprintf(key, sizeof key, "%s%d", k.key, s);
            map->AddKeyValue(key, KeyValue(States().GetSamplerState(s, k.state), k.isFloat), nullptr);
        }
    SetGpuResult(result, index);
}

void SetFromKey(const char* key, const RValue* value)
{
    for (const StateKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            States().SetState(k.state, ValueWord(value, k.isFloat));
            return;
        }
    for (const StateKey& k : kSamplerKeys) {
        size_t n = std::strlen(k.key);
        if (std::strncmp(key, k.key, n) != 0) continue;
        long sampler = std::strtol(key + n, nullptr, 10);
        if (sampler >= 0 && sampler < kSamplerCount)
            States().SetSamplerState(int(sampler), k.state, ValueWord(value, k.isFloat));
        return;
    }
}

GPU_BUILTIN(F_GpuSetStateMap)
{
    SetGpuResult(result, -1);
    if (argc != 1) {
        Error_Report("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    DsMutexGuard lock;
    const CDS_Map* map = g_DSMaps.Get(RValue_GetInt32Arg(args, 0));
    if (!map) {
        Error_Report("gpu_set_state() - ds_map index is invalid");
        return;
    }
    map->ForEach([](const DS_MapEntry& e) {
        if (RValue_Kind(&e.key) == KIND_STRING) SetFromKey(RValue_StringText(&e.key), &e.value);
    });
}

GPU_BUILTIN(F_GpuPushState) { States().PushStates(); }
GPU_BUILTIN(F_GpuPopState) { States().PopStates(false); }

// --- matrices -----------------------------------------------------------------------------------

constexpr float kGpuDegToRad = 0.017453292f;

void MatrixResult(RValue& result, const Matrix4& m)
{
    double v[16];
    for (int i = 0; i < 16; ++i) v[i] = m.m[i];
    Array_CreateFromReals(&result, 16, v);
}

// A matrix from an array of exactly 16 elements; false otherwise.
bool ReadMatrix(const RValue* arg, Matrix4* out)
{
    const RefDynamicArrayOfRValue* a = ArrayArg(arg, 16);
    if (!a || a->length != 16) return false;
    for (int i = 0; i < 16; ++i) out->m[i] = float(ElementReal(a, i));
    return true;
}

bool IsArray(const RValue* arg) { return RValue_Kind(arg) == KIND_ARRAY && arg->arr; }

bool MatrixKind(const RValue* args, int* kind)
{
    *kind = RValue_GetInt32Arg(args, 0);
    if (*kind < MATRIX_VIEW || *kind > MATRIX_WORLD) {
        Error_Report("Illegal matrix type");
        return false;
    }
    return true;
}

GPU_BUILTIN(F_MatrixGet)
{
    int kind;
    if (!MatrixKind(args, &kind)) return;
    Matrix4 m;
    GR_GetMatrix(kind, m);
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixSet)
{
    int kind;
    if (!MatrixKind(args, &kind)) return;
    if (!IsArray(&args[1])) {
        Error_Report("Illegal argument type, expecting matrix");
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(&args[1], &m)) {
        Error_Report("Illegal matrix");
        return;
    }
    GR_SetMatrix(kind, m);
}

GPU_BUILTIN(F_MatrixBuildIdentity) { MatrixResult(result, Matrix_Identity()); }

GPU_BUILTIN(F_MatrixBuild)
{
    if (argc != 9) {
        Error_Report("Illegal argument count or type");
        return;
    }
    float a[9];
    for (int i = 0; i < 9; ++i) a[i] = RValue_GetFloatArg(args, i);
    const float X = -a[3] * kGpuDegToRad, Y = -a[4] * kGpuDegToRad, Z = -a[5] * kGpuDegToRad;
    const float sX = std::sin(X), cX = std::cos(X), sY = std::sin(Y), cY = std::cos(Y), sZ = std::sin(Z),
                cZ = std::cos(Z);
    const float xs = a[6], ys = a[7], zs = a[8];
    const Matrix4 m = {{
        (cZ * cY - sX * sZ * sY) * xs, (sZ * cY + sX * cZ * sY) * ys, (-sY * cX) * zs, 0,
        (-sZ * cX) * xs, (cZ * cX) * ys, sX * zs, 0,
        (sX * sZ * cY + cZ * sY) * xs, (sZ * sY - sX * cZ * cY) * ys, (cY * cX) * zs, 0,
        a[0], a[1], a[2], 1,
    }};
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixBuildLookAt)
{
    float a[9];
    for (int i = 0; i < 9; ++i) a[i] = RValue_GetFloatArg(args, i);
    Matrix4 m;
    Matrix_BuildLookAt(m, {a[0], a[1], a[2]}, {a[3], a[4], a[5]}, {a[6], a[7], a[8]});
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixBuildOrtho)
{
    float a[4];
    for (int i = 0; i < 4; ++i) a[i] = RValue_GetFloatArg(args, i);
    Matrix4 m;
    Matrix_BuildOrtho(m, a[0], a[1], a[2], a[3]);
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixBuildPerspective)
{
    float a[4];
    for (int i = 0; i < 4; ++i) a[i] = RValue_GetFloatArg(args, i);
    if (a[0] == 0 || a[1] == 0) {
        Error_Report("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix4 m;
    Matrix_BuildPerspective(m, a[0], a[1], a[2], a[3]);
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixBuildPerspectiveFov)
{
    float a[4];
    for (int i = 0; i < 4; ++i) a[i] = RValue_GetFloatArg(args, i);
    if (a[0] == 0 || a[1] == 0) {
        Error_Report("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix4 m;
    Matrix_BuildPerspectiveFov(m, a[0] * kGpuDegToRad, a[1], a[2], a[3]);
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixMultiply)
{
    if (argc != 2) {
        Error_Report("Illegal argument count expected 2 got %d", argc);
        return;
    }
    if (!IsArray(&args[0]) || !IsArray(&args[1])) {
        Error_Report("Illegal argument type expected array");
        return;
    }
    Matrix4 a, b, m;
    if (!ReadMatrix(&args[0], &a) || !ReadMatrix(&args[1], &b)) {
        Error_Report("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix_Multiply(m, a, b);
    MatrixResult(result, m);
}

GPU_BUILTIN(F_MatrixTransformVertex)
{
    if (!IsArray(&args[0])) {
        Error_Report("Illegal argument type");
        return;
    }
    // A shorter array reads as zeros past its end.
    const RefDynamicArrayOfRValue* a = args[0].arr;
    double m[16] = {};
    for (int i = 0; i < 16 && i < a->length; ++i) m[i] = ElementReal(a, i);
    const double x = RValue_GetDoubleArg(args, 1), y = RValue_GetDoubleArg(args, 2), z = RValue_GetDoubleArg(args, 3);
    if (argc >= 5) {
        const double w = RValue_GetDoubleArg(args, 4);
        double v[4];
        for (int c = 0; c < 4; ++c) v[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + w * m[12 + c];
        Array_CreateFromReals(&result, 4, v);
        return;
    }
    double v[3];
    for (int c = 0; c < 3; ++c) v[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    Array_CreateFromReals(&result, 3, v);
}

// --- matrix stack -------------------------------------------------------------------------------

constexpr int kStackTop = 50;
Matrix4 s_matrixStack[kStackTop + 1] = {Matrix_Identity()};
int s_top = 0;

GPU_BUILTIN(F_MatrixStackPush)
{
    if (s_top == kStackTop) {
        Error_Report("matrix_stack_push() - stack is full");
        return;
    }
    // The depth grows before the argument is looked at.
    ++s_top;
    if (argc < 1) {
        s_matrixStack[s_top] = s_matrixStack[s_top - 1];
        return;
    }
    if (!IsArray(&args[0])) {
        Error_Report("matrix_stack_push() - argument must be matrix");
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(&args[0], &m)) {
        Error_Report("matrix_stack_push() - matrix not valid");
        return;
    }
    Matrix_Multiply(s_matrixStack[s_top], m, s_matrixStack[s_top - 1]);
}

GPU_BUILTIN(F_MatrixStackPop)
{
    if (--s_top < 0) {
        s_top = 0;
        s_matrixStack[0] = Matrix_Identity();
    }
}

GPU_BUILTIN(F_MatrixStackSet)
{
    if (argc != 1 || !IsArray(&args[0])) {
        Error_Report("matrix_stack_set() - expects matrix");
        return;
    }
    Matrix4 m;
    if (!ReadMatrix(&args[0], &m)) {
        Error_Report("matrix_stack_set() - Illegal matrix");
        return;
    }
    s_matrixStack[s_top] = m;
}

GPU_BUILTIN(F_MatrixStackClear)
{
    s_top = 0;
    s_matrixStack[0] = Matrix_Identity();
}

GPU_BUILTIN(F_MatrixStackTop) { MatrixResult(result, s_matrixStack[s_top]); }
GPU_BUILTIN(F_MatrixStackIsEmpty) { SetGpuResult(result, s_top == 0 ? 1 : 0); }

// --- lights -------------------------------------------------------------------------------------

struct LightRecord {
    float enabled;
    int kind; // 0 directional, 1 point
    float direction[4], position[4], colour[4];
};
struct Lighting {
    bool lighting = false;
    uint32_t ambient = 0xFFFFFFFF;
    LightRecord lights[8] = {};
} s_lighting;

bool LightIndex(const RValue* args, int* index)
{
    *index = RValue_GetInt32Arg(args, 0);
    if (*index < 0 || *index > 7) {
        Error_Report("Light index out of range - must be between 0 and 7 (inclusive)");
        return false;
    }
    return true;
}

// The colour with an opaque alpha, into the record's floats.
uint32_t StoreColour(LightRecord& l, uint32_t colour)
{
    colour |= 0xFF000000;
    for (int i = 0; i < 4; ++i) l.colour[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
    return colour;
}

GPU_BUILTIN(F_DrawLightDefineAmbient)
{
    s_lighting.ambient = uint32_t(RValue_GetInt64Arg(args, 0));
    Light_SetAmbient(s_lighting.ambient);
}

GPU_BUILTIN(F_DrawLightDefineDirection)
{
    int i;
    if (!LightIndex(args, &i)) return;
    float dx = RValue_GetFloatArg(args, 1), dy = RValue_GetFloatArg(args, 2), dz = RValue_GetFloatArg(args, 3);
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx /= length, dy /= length, dz /= length;
    LightRecord& l = s_lighting.lights[i];
    l.kind = 0;
    const float direction[4] = {-dx, -dy, -dz, 1};
    std::memcpy(l.direction, direction, sizeof direction);
    std::memset(l.position, 0, sizeof l.position);
    uint32_t colour = StoreColour(l, uint32_t(RValue_GetInt64Arg(args, 4)));
    Light_DefineDirection(i, dx, dy, dz, colour);
}

GPU_BUILTIN(F_DrawLightDefinePoint)
{
    int i;
    if (!LightIndex(args, &i)) return;
    float p[4];
    for (int k = 0; k < 4; ++k) p[k] = RValue_GetFloatArg(args, 1 + k);
    LightRecord& l = s_lighting.lights[i];
    l.kind = 1;
    std::memset(l.direction, 0, sizeof l.direction);
    std::memcpy(l.position, p, sizeof p);
    uint32_t colour = StoreColour(l, uint32_t(RValue_GetInt64Arg(args, 5)));
    Light_DefinePoint(i, p[0], p[1], p[2], p[3], colour);
}

GPU_BUILTIN(F_DrawLightEnable)
{
    int i;
    if (!LightIndex(args, &i)) return;
    bool on = RValue_GetBoolArg(args, 1);
    s_lighting.lights[i].enabled = on ? 1.0f : 0.0f;
    Light_Enable(i, on);
}

GPU_BUILTIN(F_DrawSetLighting)
{
    s_lighting.lighting = RValue_GetBoolArg(args, 0);
    States().SetLighting(s_lighting.lighting);
}

GPU_BUILTIN(F_DrawLightGetAmbient) { SetGpuResult(result, s_lighting.ambient); }
GPU_BUILTIN(F_DrawGetLighting) { SetGpuResult(result, s_lighting.lighting ? 1 : 0); }

GPU_BUILTIN(F_DrawLightGet)
{
    if (argc != 1) {
        Error_Report("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    int32_t i = RValue_GetInt32Arg(args, 0);
    if (i < 0 || i > 7) {
        Error_Report("draw_light_get() - light index out of range");
        return;
    }
    const LightRecord& l = s_lighting.lights[i];
    const float* where = l.kind == 1 ? l.position : l.direction;
    uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) colour |= (uint32_t(l.colour[k] * 255.0f) & 0xFF) << (8 * k);
    const double v[7] = {l.enabled, double(l.kind), where[0], where[1], where[2], where[3], double(colour)};
    Array_CreateFromReals(&result, 7, v);
}

// --- flushing -----------------------------------------------------------------------------------

GPU_BUILTIN(F_DrawFlush)
{
    GR_Batch_Flush();
    SetGpuResult(result, 0);
}

GPU_BUILTIN(F_DrawTextureFlush)
{
    GR_Batch_Flush();
    GR_Texture_FlushAll(false);
    // (Games above major version 1 also tell the debug link "Flushed all
    // textures" here once the link exists.)
    SetGpuResult(result, 0);
}

} // namespace

void GPUFunctions_Reset()
{
    s_top = 0;
    s_matrixStack[0] = Matrix_Identity();
    s_lighting = Lighting{};
}

void GPUFunctions_Register()
{
    static const BuiltinFunctionDef kAlways[] = {
        {"matrix_get", F_MatrixGet, 1},
        {"matrix_set", F_MatrixSet, 2},
        {"matrix_build_identity", F_MatrixBuildIdentity, 0},
        {"matrix_build", F_MatrixBuild, 9},
        {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
        {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
        {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
        {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
        {"matrix_multiply", F_MatrixMultiply, 2},
        {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
        {"draw_texture_flush", F_DrawTextureFlush, 0},
        {"draw_flush", F_DrawFlush, 0},
    };
    BuiltinFunction_RegisterAll(kAlways);
    if (RenderState_GameMajorVersion() <= 1) return;

    Draw_SetColour(0xFFFFFF); // opaque white: the colour under the alpha the drawing colour keeps
    static const BuiltinFunctionDef kLater[] = {
        {"matrix_stack_push", F_MatrixStackPush, 0},
        {"matrix_stack_pop", F_MatrixStackPop, 0},
        {"matrix_stack_set", F_MatrixStackSet, 1},
        {"matrix_stack_clear", F_MatrixStackClear, 0},
        {"matrix_stack_top", F_MatrixStackTop, 0},
        {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
        {"gpu_set_blendenable", F_GpuSetRenderState<SET_Blend>, 1},
        {"gpu_set_ztestenable", F_GpuSetRenderState<SET_ZTest>, 1},
        {"gpu_set_zfunc", F_GpuSetRenderState<SET_ZFunc>, 1},
        {"gpu_set_zwriteenable", F_GpuSetRenderState<SET_ZWrite>, 1},
        {"gpu_set_fog", F_GpuSetFog, -1},
        {"gpu_set_cullmode", F_GpuSetRenderState<SET_Cull>, 1},
        {"gpu_set_blendmode", F_GpuSetBlendMode, 1},
        {"gpu_set_blendmode_ext", F_GpuSetBlendModeExt, -1},
        {"gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendModeExtSepAlpha, -1},
        {"gpu_set_colorwriteenable", F_GpuSetColourWriteEnable, -1},
        {"gpu_set_colourwriteenable", F_GpuSetColourWriteEnable, -1},
        {"gpu_set_alphatestenable", F_GpuSetRenderState<SET_AlphaTest>, 1},
        {"gpu_set_alphatestref", F_GpuSetRenderState<SET_AlphaRef>, 1},
        {"gpu_set_texfilter", F_GpuSetSampler<SS_SetFilter>, 1},
        {"gpu_set_texfilter_ext", F_GpuSetSamplerExt<SS_SetFilter>, 2},
        {"gpu_set_texrepeat", F_GpuSetSampler<SS_SetRepeat>, 1},
        {"gpu_set_texrepeat_ext", F_GpuSetSamplerExt<SS_SetRepeat>, 2},
        {"gpu_set_tex_filter", F_GpuSetSampler<SS_SetFilter>, 1},
        {"gpu_set_tex_filter_ext", F_GpuSetSamplerExt<SS_SetFilter>, 2},
        {"gpu_set_tex_repeat", F_GpuSetSampler<SS_SetRepeat>, 1},
        {"gpu_set_tex_repeat_ext", F_GpuSetSamplerExt<SS_SetRepeat>, 2},
        {"gpu_set_tex_mip_filter", F_GpuSetSampler<SS_SetMipFilter>, 1},
        {"gpu_set_tex_mip_filter_ext", F_GpuSetSamplerExt<SS_SetMipFilter>, 2},
        {"gpu_set_tex_mip_bias", F_GpuSetSampler<SS_SetMipBias>, 1},
        {"gpu_set_tex_mip_bias_ext", F_GpuSetSamplerExt<SS_SetMipBias>, 2},
        {"gpu_set_tex_min_mip", F_GpuSetSampler<SS_SetMinMip>, 1},
        {"gpu_set_tex_min_mip_ext", F_GpuSetSamplerExt<SS_SetMinMip>, 2},
        {"gpu_set_tex_max_mip", F_GpuSetSampler<SS_SetMaxMip>, 1},
        {"gpu_set_tex_max_mip_ext", F_GpuSetSamplerExt<SS_SetMaxMip>, 2},
        {"gpu_set_tex_max_aniso", F_GpuSetSampler<SS_SetAniso>, 1},
        {"gpu_set_tex_max_aniso_ext", F_GpuSetSamplerExt<SS_SetAniso>, 2},
        {"gpu_set_tex_mip_enable", F_GpuSetSampler<SS_SetMipEnable>, 1},
        {"gpu_set_tex_mip_enable_ext", F_GpuSetSamplerExt<SS_SetMipEnable>, 2},
        {"gpu_get_blendenable", F_GpuGetRenderState<4>, 0},
        {"gpu_get_ztestenable", F_GpuGetRenderState<0>, 0},
        {"gpu_get_zfunc", F_GpuGetRenderState<2>, 0},
        {"gpu_get_zwriteenable", F_GpuGetRenderState<1>, 0},
        {"gpu_get_fog", F_GpuGetFog, 0},
        {"gpu_get_cullmode", F_GpuGetRenderState<3>, 0},
        {"gpu_get_blendmode", F_GpuGetBlendMode, 0},
        {"gpu_get_blendmode_ext", F_GpuGetBlendModeExt, 0},
        {"gpu_get_blendmode_ext_sepalpha", F_GpuGetBlendModeExtSepAlpha, 0},
        {"gpu_get_blendmode_src", F_GpuGetRenderState<7>, 0},
        {"gpu_get_blendmode_dest", F_GpuGetRenderState<8>, 0},
        {"gpu_get_blendmode_srcalpha", F_GpuGetRenderState<9>, 0},
        {"gpu_get_blendmode_destalpha", F_GpuGetRenderState<10>, 0},
        {"gpu_get_colorwriteenable", F_GpuGetColourWriteEnable, 0},
        {"gpu_get_colourwriteenable", F_GpuGetColourWriteEnable, 0},
        {"gpu_get_alphatestenable", F_GpuGetRenderState<5>, 0},
        {"gpu_get_alphatestref", F_GpuGetRenderState<6>, 0},
        {"gpu_get_texfilter", F_GpuGetSampler<0>, 0},
        {"gpu_get_texfilter_ext", F_GpuGetSamplerExt<0>, 1},
        {"gpu_get_texrepeat", F_GpuGetSampler<1>, 0},
        {"gpu_get_texrepeat_ext", F_GpuGetSamplerExt<1>, 1},
        {"gpu_get_tex_filter", F_GpuGetSampler<0>, 0},
        {"gpu_get_tex_filter_ext", F_GpuGetSamplerExt<0>, 1},
        {"gpu_get_tex_repeat", F_GpuGetSampler<1>, 0},
        {"gpu_get_tex_repeat_ext", F_GpuGetSamplerExt<1>, 1},
        {"gpu_get_tex_mip_filter", F_GpuGetSampler<2>, 0},
        {"gpu_get_tex_mip_filter_ext", F_GpuGetSamplerExt<2>, 1},
        {"gpu_get_tex_mip_bias", F_GpuGetSampler<3>, 0},
        {"gpu_get_tex_mip_bias_ext", F_GpuGetSamplerExt<3>, 1},
        {"gpu_get_tex_min_mip", F_GpuGetSampler<4>, 0},
        {"gpu_get_tex_min_mip_ext", F_GpuGetSamplerExt<4>, 1},
        {"gpu_get_tex_max_mip", F_GpuGetSampler<5>, 0},
        {"gpu_get_tex_max_mip_ext", F_GpuGetSamplerExt<5>, 1},
        {"gpu_get_tex_max_aniso", F_GpuGetSampler<6>, 0},
        {"gpu_get_tex_max_aniso_ext", F_GpuGetSamplerExt<6>, 1},
        {"gpu_get_tex_mip_enable", F_GpuGetSampler<7>, 0},
        {"gpu_get_tex_mip_enable_ext", F_GpuGetSamplerExt<7>, 1},
        {"gpu_push_state", F_GpuPushState, 0},
        {"gpu_pop_state", F_GpuPopState, 0},
        {"gpu_get_state", F_GpuGetStateMap, 0},
        {"gpu_set_state", F_GpuSetStateMap, 1},
        {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
        {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
        {"draw_light_define_point", F_DrawLightDefinePoint, 6},
        {"draw_light_enable", F_DrawLightEnable, 2},
        {"draw_set_lighting", F_DrawSetLighting, 1},
        {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
        {"draw_light_get", F_DrawLightGet, 1},
        {"draw_get_lighting", F_DrawGetLighting, 0},
    };
    BuiltinFunction_RegisterAll(kLater);
    s_matrixStack[0] = Matrix_Identity();
}
