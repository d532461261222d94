// Layer effects and filters: the definitions of the FEDS chunk (or made on
// first use), effect instances holding a filter's shader, uniform handles
// and parameter values (or the struct of an effect's constructor script), the layers' effects made as their room starts, the
// step that latches each layer's switch, and the filter's surface work
// around a layer: a single-layer filter draws its layer into a temporary
// surface and puts it back through its shader; a full filter runs its
// shader over everything drawn on the target before it.
#include "room/layer_effects.h"

#include "builtins/resource_builtins.h"
#include "code/builtin_functions.h"
#include "code/game_image.h"
#include "code/internal_builtins.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/game_data.h"
#include "core/update_phases.h"
#include "core/variable_access.h"
#include "room/room_switch.h"
#include "data/buffer.h"
#include "draw/graphics_builtins.h"
#include "draw/primitives.h"
#include "draw/shader.h"
#include "draw/sprite.h"
#include "draw/surface.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/window_geometry.h"
#include "room/camera.h"
#include "room/layer_build.h"
#include "room/layer_builtins.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_table.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/text.h"
#include "value/variables.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

enum : int32_t { kParamFloat = 1, kParamInt = 2, kParamBool = 3, kParamSampler = 4 };
enum : int32_t { kKindFilter = 1, kKindEffect = 2 };
constexpr int32_t kEffectObjectKind = 22;
const char* const kSingleLayer = "ovAffectsSingleLayerOnly";

} // namespace

namespace {


std::map<std::string, std::unique_ptr<EffectDefinition>>& Definitions()
{
    static std::map<std::string, std::unique_ptr<EffectDefinition>> map;
    return map;
}

// --- definitions ---------------------------------------------------------------------------------

int32_t TypeOf(const char* text)
{
    static const struct {
        const char* name;
        int32_t type;
    } kTypes[] = {{"float", kParamFloat}, {"int", kParamInt}, {"bool", kParamBool}, {"sampler", kParamSampler}};
    for (const auto& t : kTypes)
        if (text != nullptr && std::strcmp(text, t.name) == 0)
            return t.type;
    return 0;
}

const char* Text(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) && json_object_is_type(v, json_type_string) ? json_object_get_string(v)
                                                                                             : nullptr;
}

int32_t Int(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? json_object_get_int(v) : 0;
}

// A value list of a parameter: an array (n values, the first min(n, length)
// converted) or, for one plain value, a single value.
void ReadValues(json_object* o, const char* arrayFirst, const char* single, EffectParameterDef* p,
                std::vector<double>* numbers, std::vector<std::string>* texts)
{
    const int32_t n = int32_t(std::clamp<int64_t>(p->Count(), 0, 4096));
    json_object* v = nullptr;
    const auto take = [&](json_object* item) {
        if (p->type == kParamSampler)
            texts->push_back(json_object_get_string(item) != nullptr ? json_object_get_string(item) : "");
        else
            numbers->push_back(p->type == kParamFloat  ? json_object_get_double(item)
                               : p->type == kParamBool ? (json_object_get_boolean(item) ? 1.0 : 0.0)
                                                       : double(json_object_get_int(item)));
    };
    if ((json_object_object_get_ex(o, arrayFirst, &v) || json_object_object_get_ex(o, single, &v)) &&
        json_object_is_type(v, json_type_array)) {
        const int32_t length = int32_t(json_object_array_length(v));
        for (int32_t i = 0; i < n; ++i) {
            if (i < length)
                take(json_object_array_get_idx(v, size_t(i)));
            else if (p->type == kParamSampler)
                texts->emplace_back();
            else
                numbers->push_back(0);
        }
        return;
    }
    if (p->elements == 1 && p->arraySize == 0 &&
        (json_object_object_get_ex(o, single, &v) || json_object_object_get_ex(o, arrayFirst, &v)))
        take(v);
}

// Reads a definition's JSON text into d; false when it said something about
// the text (not JSON, a malformed parameter).
bool ParseDefinition(const char* text, EffectDefinition* d)
{
    json_object* root = text != nullptr ? json_tokener_parse(text) : nullptr;
    if (root == nullptr) {
        Error_Report("JSON parse error");
        return false;
    }
    bool clean = true;
    if (json_object_is_type(root, json_type_object)) {
        d->name = Text(root, "name") != nullptr ? Text(root, "name") : "";
        d->displayName = Text(root, "displayname") != nullptr ? Text(root, "displayname") : "";
        const char* type = Text(root, "type");
        d->kind = type == nullptr ? 0 : std::strcmp(type, "filter") == 0 ? kKindFilter
                                    : std::strcmp(type, "effect") == 0   ? kKindEffect
                                                                        : 0;
        d->target = d->kind == kKindEffect ? d->name : d->name + "_shader";
        json_object* params = nullptr;
        if (json_object_object_get_ex(root, "parameters", &params) && json_object_is_type(params, json_type_array))
            for (size_t i = 0; i < json_object_array_length(params); ++i) {
                json_object* o = json_object_array_get_idx(params, i);
                if (!json_object_is_type(o, json_type_object)) {
                    DebugLogConsole.Output("Malformed parameter in filter/effect %s\n", d->name.c_str());
                    clean = false;
                    continue;
                }
                EffectParameterDef p;
                p.name = Text(o, "name") != nullptr ? Text(o, "name") : "";
                p.type = TypeOf(Text(o, "type"));
                p.elements = Int(o, "elements");
                p.arraySize = Int(o, "arraysize");
                ReadValues(o, "defaults", "default", &p, &p.defaults, &p.textDefaults);
                if (p.type == kParamSampler)
                    if (const char* options = Text(o, "options")) {
                        const std::string all = std::string("|") + options + "|";
                        p.repeat = all.find("|repeat|") != std::string::npos;
                        p.filter = all.find("|filter|") != std::string::npos;
                    }
                d->parameters.push_back(std::move(p));
            }
    }
    json_object_put(root);
    return clean;
}

// The definitions parsed from the game data's texts, by text, kept for the
// process: a later run's load of the same game parses no JSON. A text that
// drew a message is not kept, so that each load says it again.
void ParseDefinitionKept(const char* text, EffectDefinition* d)
{
    static std::unordered_map<std::string, EffectDefinition> kept;
    if (text != nullptr)
        if (const auto at = kept.find(text); at != kept.end()) {
            *d = at->second;
            return;
        }
    if (ParseDefinition(text, d) && text != nullptr)
        kept.emplace(text, *d);
}

EffectDefinition* Insert(const std::string& name, std::unique_ptr<EffectDefinition> d)
{
    auto& slot = Definitions()[name];
    slot = std::move(d);
    return slot.get();
}

// --- effect instances ----------------------------------------------------------------------------

// The script-visible effect. A filter keeps its state in native fields and
// its parameter values as the object's own members (so the collector sees
// them); an effect made by a constructor script keeps that script's struct,
// which holds the parameters and whose methods do the work.
struct CEffectInstance final : TBObjectBase {
    CEffectInstance() : TBObjectBase(0, kMemberKindUnset)
    {
        GC_EnterObject(this);
        objectKind = kEffectObjectKind;
        className = "FilterHost";
    }
    bool Mark(uint32_t* bitmap, int bits) override
    {
        if (!TBObjectBase::Mark(bitmap, bits))
            return false;
        GC_MarkPush(scripted, false);
        return true;
    }
    void ClearWeakRefs() override
    {
        scripted = nullptr;
        TBObjectBase::ClearWeakRefs();
    }

    TBObjectBase* scripted = nullptr; // the constructor script's struct (kind "effect")

    const EffectDefinition* definition = nullptr;
    ShaderRecord* shader = nullptr;
    int32_t builtinHandles[6] = {-1, -1, -1, -1, -1, -1};
    std::vector<int32_t> handles, dimensionHandles, texelHandles;
    int32_t tempSurface = -1;
    int64_t startTime = -1, elapsed = 0;
    int32_t serial = 0;
    int32_t lastStepped = -1;
};

enum { H_VTime, H_PTime, H_Dimensions, H_TexelSize, H_CamOffset, H_PreMultiply };
const char* const kFilterUniforms[6] = {"ov_vTime",   "ov_pTime",      "ov_pSurfaceDimensions",
                                        "ov_pSurfaceTexelSize", "ov_pCamOffset", "ov_pPreMultiplyAlpha"};

int32_t g_Serial = 0;
int32_t g_FrameCounter = 0;

CEffectInstance* EffectOf(const RValue* value)
{
    if (RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr || value->obj->objectKind != kEffectObjectKind)
        return nullptr;
    return static_cast<CEffectInstance*>(value->obj);
}

// The object that holds the effect's parameters and methods.
TBObjectBase* FilterOf(CEffectInstance* fx)
{
    return fx->scripted != nullptr ? fx->scripted : fx;
}

// An effect struct's member of that name, called when it is a method
// (the runner's filters do their work natively).
void CallScripted(CEffectInstance* fx, const char* name, int argc = 0, RValue* args = nullptr)
{
    TBObjectBase* object = fx->scripted;
    RValue method;
    if (object == nullptr || !Object_GetMemberByName(object, name, &method))
        return;
    RValue ignored;
    RValue_Set(&ignored, KIND_UNDEFINED, 0);
    Call_IfMethod(object, object, &ignored, &method, argc, args);
    RValue_FreeIfRef(&ignored);
    RValue_FreeIfRef(&method);
}

RValue* Member(TBObjectBase* object, const char* name)
{
    const int id = Variable_SlotForName(object, name);
    return id >= 0 ? TBObjectBase_FindMemberInMap(object, id) : nullptr;
}

// Sets a member from raw typed values: one value a number, more an array.
void SetRaw(CEffectInstance* fx, const char* name, int32_t type, const std::vector<double>& numbers,
            const std::vector<std::string>& texts)
{
    const auto convert = [&](size_t i, RValue* out) {
        if (type == kParamSampler)
            RValue_FromReal(out, i < texts.size() ? Sprite_FindByName(texts[i].c_str()) : -1);
        else if (type >= kParamFloat && type <= kParamBool)
            RValue_FromReal(out, i < numbers.size() ? numbers[i] : 0.0);
        else
            RValue_FromReal(out, 0);
    };
    const size_t count = type == kParamSampler ? texts.size() : numbers.size();
    RValue v;
    if (count < 2) {
        if (count == 0 || type < kParamFloat || type > kParamSampler)
            return;
        convert(0, &v);
    } else {
        RValue_Set(&v, KIND_ARRAY, 0);
        v.arr = RefArray_Create();
        GCContextScope scope(FilterOf(fx));
        for (size_t i = 0; i < count; ++i)
            convert(i, RValue_MakeArrayOwned(&v, int(i)));
    }
    FilterOf(fx)->AddValue(name, &v, 0);
    RValue_FreeIfRef(&v);
}

bool MemberTrue(TBObjectBase* object, const char* name)
{
    const RValue* v = Member(object, name);
    return v != nullptr && RValue_GetReal(v) > 0.5;
}

// --- temporary surfaces --------------------------------------------------------------------------

struct TempSurface {
    int32_t width, height, id, released;
    bool inUse;
};
std::vector<TempSurface> g_Pool;

int32_t TempSurface_Acquire(int32_t width, int32_t height)
{
    for (TempSurface& t : g_Pool)
        if (!t.inUse && t.width == width && t.height == height && Surface_Exists(t.id)) {
            t.inUse = true;
            return t.id;
        }
    const int32_t id = Surface_Create(width, height, -1, SURFACE_RGBA8UNORM);
    if (id >= 0)
        g_Pool.push_back({width, height, id, -1, true});
    return id;
}

void TempSurface_Release(int32_t id)
{
    for (TempSurface& t : g_Pool)
        if (t.id == id) {
            if (!t.inUse)
                DebugLogConsole.Output("Releasing temporary surface %d that is not in use\n", id);
            t.inUse = false;
            t.released = g_FrameCounter;
        }
}

// Surfaces nobody took for a frame after their release are freed.
void TempSurface_Sweep()
{
    for (size_t i = 0; i < g_Pool.size();) {
        TempSurface& t = g_Pool[i];
        if ((t.inUse || g_FrameCounter - t.released <= 1) && Surface_Exists(t.id)) {
            ++i;
            continue;
        }
        if (Surface_Exists(t.id))
            Surface_Free(t.id, false);
        t = g_Pool.back();
        g_Pool.pop_back();
    }
}

// --- the filter's drawing ------------------------------------------------------------------------

struct SavedDrawing {
    ShaderRecord* shader = Shader_GetPending();
    Matrix4 world = GR_Matrix(MATRIX_WORLD), view = GR_Matrix(MATRIX_VIEW), projection = GR_Matrix(MATRIX_PROJECTION);
    float depth = Draw_GetCurrentDepth();
};

void Identity()
{
    const Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
}

void LayerBegin(CEffectInstance* fx)
{
    if (!MemberTrue(fx, kSingleLayer) || fx->shader == nullptr)
        return;
    int w, h;
    const int32_t target = Surface_GetTarget();
    if (target >= 0 && Surface_Exists(target)) {
        w = Surface_GetWidth(target);
        h = Surface_GetHeight(target);
    } else {
        Graphics_GetDisplaySize(&w, &h);
    }
    fx->tempSurface = TempSurface_Acquire(w, h);
    if (fx->tempSurface < 0)
        return;
    // The layer is drawn into the surface through the same camera.
    CCamera* camera = Camera_GetActive();
    struct {
        float x, y, w, h, angle;
        Matrix4 view, projection;
    } saved{};
    if (camera != nullptr)
        saved = {camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight, camera->angle, camera->viewMat,
                 camera->projMat};
    Surface_SetTargetSlot(0, fx->tempSurface);
    Draw_ClearAlpha(0, 0.0f);
    if (camera != nullptr) {
        Camera_ApplyViewArea(saved.x, saved.y, saved.w, saved.h, saved.angle, camera);
        camera->SetViewMat(saved.view);
        camera->SetProjMat(saved.projection);
        camera->Update();
    }
    RenderStateManager& states = g_RenderStateManager;
    states.PushStates();
    if (states.GetState(RS_SepAlphaEnable) == 0 && states.GetState(RS_SrcBlend) == 5 &&
        states.GetState(RS_DestBlend) == 6) {
        states.SetState(RS_SepAlphaEnable, 1);
        states.SetState(RS_SrcBlendAlpha, 8);
        states.SetState(RS_DestBlendAlpha, 2);
    }
}

// A sampler parameter names a sprite: its first frame goes to the
// sampler's stage with its size beside it, sampled as the options say.
void SendSampler(const CEffectInstance* fx, size_t i, const EffectParameterDef& p, const RValue* value)
{
    const int32_t stage = fx->handles[i];
    const CSprite* s = Sprite_Lookup(RValue_GetInt32(value));
    if (stage < 0 || s == nullptr || s->type != SPRITE_BITMAP)
        return;
    RValue texture;
    if (!s->frameEntries.empty() && s->frameEntries[0] != nullptr)
        RValue_Set(&texture, KIND_PTR, int64_t(intptr_t(s->frameEntries[0])));
    else if (!s->frameTextures.empty())
        RValue_FromReal(&texture, s->frameTextures[0]);
    else
        return;
    Shader_SetStageTexture(stage, &texture);
    const double w = s->width, h = s->height;
    GR_Shader_SetUniformF(fx->dimensionHandles[i], 2, w, h, 0, 0);
    GR_Shader_SetUniformF(fx->texelHandles[i], 2, w > 0 ? 1.0 / w : 0.0, h > 0 ? 1.0 / h : 0.0, 0, 0);
    RenderStateManager& states = g_RenderStateManager;
    for (int state : {SS_AddressU, SS_AddressV})
        states.SetSamplerState(stage, state, p.repeat ? 0 : 1);
    for (int state : {SS_MagFilter, SS_MinFilter})
        states.SetSamplerState(stage, state, p.filter ? 1 : 0);
}

void SendParameters(CEffectInstance* fx)
{
    const EffectDefinition& d = *fx->definition;
    for (size_t i = 0; i < d.parameters.size(); ++i) {
        const EffectParameterDef& p = d.parameters[i];
        RValue* v = Member(fx, p.name.c_str());
        if (v == nullptr)
            continue;
        if (p.type == kParamSampler) {
            if (RValue_Kind(v) != KIND_ARRAY)
                SendSampler(fx, i, p, v);
            continue;
        }
        const int32_t handle = fx->handles[i];
        if (RValue_Kind(v) == KIND_ARRAY && v->arr != nullptr) {
            const int n = v->arr->length;
            std::vector<float> floats(size_t(n) + 4, 0.0f);
            std::vector<int32_t> ints(size_t(n) + 4, 0);
            for (int k = 0; k < n; ++k) {
                floats[size_t(k)] = float(RValue_GetReal(&v->arr->items[k]));
                ints[size_t(k)] = RValue_GetInt32(&v->arr->items[k]);
            }
            if (n > 0)
                GR_Shader_SetUniformData(handle, n, p.type == kParamFloat ? static_cast<const void*>(floats.data())
                                                                          : static_cast<const void*>(ints.data()));
        } else if (p.type == kParamFloat) {
            GR_Shader_SetUniformF(handle, 1, RValue_GetReal(v), 0, 0, 0);
        } else {
            GR_Shader_SetUniformI(handle, 1, RValue_GetReal(v), 0, 0, 0);
        }
    }
}

// Draws a surface over the whole target through clip space.
void CoverTarget(int32_t surface, float w, float h)
{
    Draw_SetCurrentDepth(0.0f);
    Surface_DrawExt(surface, -1.0f, 1.0f, 2.0f / w, -2.0f / h, 0.0f, 0xFFFFFF, 1.0f);
    GR_Batch_Flush();
}

void LayerEnd(CEffectInstance* fx)
{
    const int32_t source = Surface_GetTarget();
    if (source < 0 || !Surface_Exists(source) || fx->shader == nullptr)
        return;
    const bool single = fx->tempSurface >= 0;
    RenderStateManager& states = g_RenderStateManager;
    int32_t destination = -1;
    const float w = float(Surface_GetWidth(source)), h = float(Surface_GetHeight(source));
    if (single) {
        states.PopStates(false);
        Surface_PopTarget();
    } else {
        destination = TempSurface_Acquire(int32_t(w), int32_t(h));
        if (destination < 0)
            return;
    }
    const SavedDrawing saved;
    states.PushStates();
    const CCamera* camera = Camera_GetActive();
    const float camX = camera != nullptr ? camera->viewX : 0.0f, camY = camera != nullptr ? camera->viewY : 0.0f;
    if (!single)
        Surface_SetTargetSlot(0, destination);
    Shader_SetNext(fx->shader);
    Shader_Apply();
    states.SetState(RS_ZEnable, 0);
    states.SetState(RS_ZWriteEnable, 0);
    states.SetState(RS_BlendEnable, 0);
    states.SetState(RS_ColourWriteEnable, 0xFFFFFFFFu);
    states.SetState(RS_CullMode, 0);
    Identity();
    const double seconds = double(fx->elapsed) / 1000000.0;
    GR_Shader_SetUniformF(fx->builtinHandles[H_VTime], 1, seconds, 0, 0, 0);
    GR_Shader_SetUniformF(fx->builtinHandles[H_PTime], 1, seconds, 0, 0, 0);
    GR_Shader_SetUniformF(fx->builtinHandles[H_Dimensions], 2, w, h, 0, 0);
    GR_Shader_SetUniformF(fx->builtinHandles[H_TexelSize], 2, w > 0 ? 1.0 / w : 0.0, h > 0 ? 1.0 / h : 0.0, 0, 0);
    GR_Shader_SetUniformF(fx->builtinHandles[H_CamOffset], 2, camX, camY, 0, 0);
    GR_Shader_SetUniformF(fx->builtinHandles[H_PreMultiply], 1, single ? 1.0 : 0.0, 0, 0, 0);
    SendParameters(fx);
    if (single) {
        states.SetState(RS_BlendEnable, 1);
        states.SetState(RS_SepAlphaEnable, 0);
        states.SetState(RS_SrcBlend, 2);
        states.SetState(RS_DestBlend, 6);
    }
    CoverTarget(source, w, h);
    if (single) {
        TempSurface_Release(fx->tempSurface);
        fx->tempSurface = -1;
    } else {
        Surface_PopTarget();
        Identity();
        Shader_SetNext(nullptr);
        Shader_Apply();
        CoverTarget(destination, w, h); // blending still off: it replaces the target
        TempSurface_Release(destination);
    }
    states.PopStates(false);
    Shader_SetNext(saved.shader);
    Shader_Apply();
    Draw_SetCurrentDepth(saved.depth);
    GR_SetMatrices(&saved.world, &saved.view, &saved.projection);
}

// The layer hook of room drawing: the filter's work around the layer, in a Draw event only.
void CallLayerMethod(CLayer* layer, const char* name)
{
    CEffectInstance* fx = EffectOf(&layer->effect);
    if (fx == nullptr || !layer->effectInForce || CurrentEvent.type != 8 || CurrentEvent.subtype != 0)
        return;
    if (fx->scripted != nullptr) {
        RValue id;
        RValue_Set(&id, KIND_INT32, 0);
        id.i32 = layer->id;
        CallScripted(fx, name, 1, &id);
        return;
    }
    if (std::strcmp(name, "layer_begin") == 0)
        LayerBegin(fx);
    else if (std::strcmp(name, "layer_end") == 0)
        LayerEnd(fx);
}

// --- rooms ---------------------------------------------------------------------------------------

bool HasPrefix(const char* name, const char* prefix)
{
    return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

void AddEffectLayer(CRoom* room, int32_t id)
{
    for (int32_t i = 0; i < room->effectLayerIds.count; ++i)
        if (room->effectLayerIds[i] == id)
            return;
    room->effectLayerIds.Push(id);
}

void CreateLayerEffect(CRoom* room, CLayer* layer)
{
    const LayerEffectDescription* d = layer->effectDescription;
    RValue fx;
    if (d != nullptr) {
        if (!FX_Create(d->type, &fx))
            return;
        Layer_SetEffect(layer, &fx);
        AddEffectLayer(room, layer->id);
        CEffectInstance* e = EffectOf(&fx);
        for (int32_t i = 0; i < d->entryCount; ++i) {
            const LayerEffectEntry& entry = d->entries[i];
            const EffectParameterDef* p = nullptr;
            for (const EffectParameterDef& q : e->definition->parameters)
                if (q.name == entry.name)
                    p = &q;
            std::vector<double> numbers;
            std::vector<std::string> texts;
            for (int32_t k = 0; k < entry.valueCount; ++k)
                if (entry.valueKind == kEffectValueText)
                    texts.emplace_back(static_cast<char**>(entry.values)[k]);
                else
                    numbers.push_back(static_cast<float*>(entry.values)[k]);
            SetRaw(e, entry.name, p != nullptr ? p->type : (entry.valueKind == kEffectValueText ? kParamSampler : kParamFloat),
                   numbers, texts);
        }
        FilterOf(e)->AddInt(kSingleLayer, d->affectsSingleLayerOnly ? 1 : 0, 0);
    } else if ((HasPrefix(layer->name, "effect_") || HasPrefix(layer->name, "filter_")) &&
               RValue_Kind(&layer->effect) == KIND_UNDEFINED) {
        if (!FX_Create(("_" + std::string(layer->name)).c_str(), &fx))
            return;
        Layer_SetEffect(layer, &fx);
        AddEffectLayer(room, layer->id);
        FilterOf(EffectOf(&fx))->AddInt(kSingleLayer, 0, 0);
    } else {
        return;
    }
    RValue_FreeIfRef(&fx);
}

void RoomEffectsCall(const char* method)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr)
        return;
    // The running room's layers get their effects as it starts.
    if (std::strcmp(method, "room_start") == 0)
        for (CLayer* l = room->layerFirst; l != nullptr; l = l->next)
            if (RValue_Kind(&l->effect) == KIND_UNDEFINED)
                CreateLayerEffect(room, l);
    const bool end = std::strcmp(method, "room_end") == 0;
    for (int32_t i = 0; i < room->effectLayerIds.count; ++i)
        if (CLayer* l = Layer_Find(room, room->effectLayerIds[i]))
            if (CEffectInstance* fx = EffectOf(&l->effect)) {
                CallScripted(fx, method);
                if (end && fx->tempSurface >= 0) {
                    Surface_Free(fx->tempSurface, false);
                    fx->tempSurface = -1;
                }
            }
}

// --- built-ins -----------------------------------------------------------------------------------

#define FX_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

bool Count(int argc, int want, const char* name)
{
    if (argc == want)
        return true;
    Error_Report("%s() - wrong number of arguments", name);
    return false;
}

CEffectInstance* FxArg(const RValue* args, int i, const char* message)
{
    CEffectInstance* fx = EffectOf(&args[i]);
    if (fx == nullptr)
        Error_Report("%s", message);
    return fx;
}

const EffectParameterDef* ParameterOf(const CEffectInstance* fx, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const EffectParameterDef& p : fx->definition->parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

FX_BUILTIN(F_FxCreate)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 1, "fx_create"))
        return;
    RValue fx;
    if (FX_Create(RValue_GetStringArg(args, 0), &fx)) {
        RValue_Assign(&result, &fx);
        RValue_FreeIfRef(&fx);
    }
}

FX_BUILTIN(F_FxGetName)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 1, "fx_get_name"))
        return;
    if (CEffectInstance* fx = FxArg(args, 0, "fx_get_name() - parameter should be an FX object"))
        RValue_SetString(&result, fx->definition->name.c_str());
}

FX_BUILTIN(F_FxGetParameter)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 2, "fx_get_parameter"))
        return;
    CEffectInstance* fx = FxArg(args, 0, "fx_get_parameter() - first parameter should be an FX object");
    const char* name = RValue_GetStringArg(args, 1);
    if (fx == nullptr || ParameterOf(fx, name) == nullptr)
        return;
    if (const RValue* v = Member(FilterOf(fx), name))
        RValue_Assign(&result, v);
}

FX_BUILTIN(F_FxSetParameter)
{
    RValue_AssignReal(&result, -1);
    if (argc < 3) {
        Error_Report("fx_set_parameter() - wrong number of arguments");
        return;
    }
    CEffectInstance* fx = FxArg(args, 0, "fx_set_parameter() - first parameter should be an FX object");
    const char* name = RValue_GetStringArg(args, 1);
    if (fx == nullptr || ParameterOf(fx, name) == nullptr)
        return;
    TBObjectBase* filter = FilterOf(fx);
    if (argc == 3) {
        filter->AddValue(name, &args[2], 0);
        return;
    }
    RValue v;
    RValue_Set(&v, KIND_ARRAY, 0);
    v.arr = RefArray_Create();
    {
        GCContextScope scope(filter);
        for (int i = 2; i < argc; ++i)
            RValue_Assign(RValue_MakeArrayOwned(&v, i - 2), &args[i]);
    }
    filter->AddValue(name, &v, 0);
    RValue_FreeIfRef(&v);
}

FX_BUILTIN(F_FxGetParameterNames)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 1, "fx_get_parameter_names"))
        return;
    const CEffectInstance* fx = FxArg(args, 0, "fx_get_parameter_names() - parameter should be an FX object");
    if (fx == nullptr || fx->definition->parameters.empty())
        return;
    std::vector<ArrayItem> names;
    for (const EffectParameterDef& p : fx->definition->parameters)
        names.push_back(ArrayItem{0, p.name.c_str()});
    Array_CreateFromValues(&result, int(names.size()), names.data());
}

// The parameters' struct shares one prototype, kept alive as a root.
TBObjectBase* g_ParameterPrototype = nullptr;

FX_BUILTIN(F_FxGetParameters)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 1, "fx_get_parameters"))
        return;
    CEffectInstance* fx = FxArg(args, 0, "fx_get_parameters() - parameter should be an FX object");
    if (fx == nullptr || fx->definition->parameters.empty())
        return;
    TBObjectBase* out = Struct_NewResult(&result);
    TBObjectBase_InitNativeClass(out, &g_ParameterPrototype, "EffectParameterObject", "[[EffectParameterObject]]",
                                 nullptr, 0);
    for (const EffectParameterDef& p : fx->definition->parameters) {
        RValue v;
        RValue_Set(&v, KIND_UNDEFINED, 0);
        if (const RValue* member = Member(FilterOf(fx), p.name.c_str()))
            RValue_CopyInit(&v, member);
        Struct_AddTaken(out, p.name.c_str(), &v);
    }
}

FX_BUILTIN(F_FxSetParameters)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 2, "fx_set_parameters"))
        return;
    CEffectInstance* fx = FxArg(args, 0, "fx_set_parameters() - first parameter should be an FX object");
    if (fx == nullptr)
        return;
    if (RValue_Kind(&args[1]) != KIND_OBJECT || args[1].obj == nullptr) {
        Error_Report("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    for (const EffectParameterDef& p : fx->definition->parameters)
        if (const RValue* member = Member(args[1].obj, p.name.c_str()))
            FilterOf(fx)->AddValue(p.name.c_str(), member, 0);
}

FX_BUILTIN(F_FxGetSingleLayer)
{
    RValue_AssignReal(&result, 0);
    if (!Count(argc, 1, "fx_get_single_layer"))
        return;
    if (CEffectInstance* fx = FxArg(args, 0, "fx_get_single_layer() - parameter should be an FX object"))
        RValue_AssignReal(&result, MemberTrue(FilterOf(fx), kSingleLayer) ? 1 : 0);
}

FX_BUILTIN(F_FxSetSingleLayer)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 2, "fx_set_single_layer"))
        return;
    if (CEffectInstance* fx = FxArg(args, 0, "fx_set_single_layer() - first parameter should be an FX object"))
        FilterOf(fx)->AddInt(kSingleLayer, RValue_GetBoolArg(args, 1) ? 1 : 0, 0);
}

// No room: no layer, and the argument is not read.
CLayer* EffectLayerArg(const RValue* args, int i)
{
    CRoom* room = Room_GetCurrentOrTarget();
    return room != nullptr ? layer_builtins::LayerArg(room, args, i) : nullptr;
}

FX_BUILTIN(F_LayerSetFx)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 2, "layer_set_fx"))
        return;
    if (EffectOf(&args[1]) == nullptr) {
        Error_Report("layer_set_fx() - second parameter should be an FX object");
        return;
    }
    if (CLayer* layer = EffectLayerArg(args, 0)) {
        Layer_SetEffect(layer, &args[1]);
        AddEffectLayer(Room_GetCurrentOrTarget(), layer->id);
    }
}

FX_BUILTIN(F_LayerGetFx)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 1, "layer_get_fx"))
        return;
    if (CLayer* layer = EffectLayerArg(args, 0); layer != nullptr && EffectOf(&layer->effect) != nullptr)
        RValue_Assign(&result, &layer->effect);
}

FX_BUILTIN(F_LayerClearFx)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 1, "layer_clear_fx"))
        return;
    CLayer* layer = EffectLayerArg(args, 0);
    if (layer == nullptr)
        return;
    const RValue none = kLayerNoEffect;
    Layer_SetEffect(layer, &none);
    CRoom* room = Room_GetCurrentOrTarget();
    for (int32_t i = 0; i < room->effectLayerIds.count; ++i)
        if (room->effectLayerIds[i] == layer->id) {
            room->effectLayerIds[i] = room->effectLayerIds[room->effectLayerIds.count - 1];
            --room->effectLayerIds.count;
            break;
        }
}

FX_BUILTIN(F_LayerEnableFx)
{
    RValue_AssignReal(&result, -1);
    if (!Count(argc, 2, "layer_enable_fx"))
        return;
    if (CLayer* layer = EffectLayerArg(args, 0))
        layer->effectEnabled = RValue_GetBoolArg(args, 1);
}

FX_BUILTIN(F_LayerFxIsEnabled)
{
    RValue_AssignReal(&result, 1);
    if (!Count(argc, 1, "layer_fx_is_enabled"))
        return;
    if (CLayer* layer = EffectLayerArg(args, 0))
        RValue_AssignReal(&result, layer->effectEnabled ? 1 : 0);
}

constexpr BuiltinFunctionDef kEffectBuiltins[] = {
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_set_parameter", F_FxSetParameter, -1},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
    {"layer_enable_fx", F_LayerEnableFx, 2},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
};

} // namespace

const BuiltinFunctionDef* EffectBuiltins_Table(int* count)
{
    *count = int(std::size(kEffectBuiltins));
    return kEffectBuiltins;
}

bool FilterEffectDefs_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(4, &count, &offsets))
        return GameData_Refuse("Error attempting to load wad file: FEDS (%u bytes) cannot hold its list\n", chunk.size);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        uint32_t nameAt = 0, textAt = 0;
        const char *name = nullptr, *text = nullptr;
        if (!image.Read(at, &nameAt) || !image.Read(at + 4, &textAt) || !image.Text(nameAt, &name) ||
            !image.Text(textAt, &text) || name == nullptr)
            return GameData_Refuse("Error attempting to load wad file: effect definition %u (at %u) lies outside the file\n",
                                   i, at);
        auto d = std::make_unique<EffectDefinition>();
        ParseDefinitionKept(text, d.get());
        Insert(name, std::move(d));
    }
    return true;
}

void FX_ParseDefinition(const char* text, EffectDefinition* d)
{
    ParseDefinition(text, d);
}

const EffectDefinition* FX_FindDefinition(const char* name)
{
    auto& map = Definitions();
    if (auto it = map.find(name); it != map.end())
        return it->second.get();
    auto d = std::make_unique<EffectDefinition>();
    // A type the game data does not define may be described by the game's
    // global variable <name>_info.
    const int32_t infoId = Variable_FindName(nullptr, (std::string(name) + "_info").c_str());
    RValue info;
    RValue_Set(&info, KIND_UNDEFINED, 0);
    if (infoId >= 0 && g_pGlobalObject != nullptr &&
        Variable_Read(g_pGlobalObject, infoId, kNoArrayIndex, &info, false, false) &&
        RValue_Kind(&info) == KIND_STRING) {
        const std::string text = RValue_GetStringArg(&info, 0);
        RValue_FreeIfRef(&info);
        DebugLogConsole.Output("Info string found for filter/effect \"%s\":\n%s\n", name, text.c_str());
        ParseDefinition(text.c_str(), d.get());
        return Insert(name, std::move(d));
    }
    RValue_FreeIfRef(&info);
    d->name = d->displayName = name;
    const bool effect = HasPrefix(name, "effect_") || HasPrefix(name, "_effect_");
    d->kind = effect ? kKindEffect : kKindFilter;
    d->target = effect ? std::string(name) : std::string(name) + "_shader";
    return Insert(name, std::move(d));
}

namespace {

// The object effect structs are constructed with as self: made as the game
// starts using effects, a root until the game ends.
TBObjectBase* g_EffectsInstance = nullptr;

TBObjectBase* EffectsInstance()
{
    if (g_EffectsInstance == nullptr) {
        RValue made;
        Struct_CreateObject(&made);
        g_EffectsInstance = made.obj;
        Object_SetRoot(g_EffectsInstance, true);
    }
    return g_EffectsInstance;
}

// An effect struct's "@@Dispose@@": its "cleanup" method, when it has one.
void DisposeEffectStruct(RValue& result, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    RValue method;
    if (self != nullptr && Object_GetMemberByName(self, "cleanup", &method)) {
        Call_IfMethod(self, self, &result, &method, 0, nullptr);
        RValue_FreeIfRef(&method);
    }
}

// Kind "effect": the struct the target's constructor script builds, with
// the dispose method added; null when no script has that name.
TBObjectBase* ConstructEffectStruct(const EffectDefinition* d)
{
    const int32_t script = Script_FindIndex(d->target.c_str());
    if (script < 0)
        return nullptr;
    RValue made, id;
    RValue_Set(&made, KIND_UNDEFINED, 0);
    RValue_FromReal(&id, script);
    Struct_New(made, reinterpret_cast<CInstance*>(EffectsInstance()), nullptr, 1, &id);
    if (RValue_Kind(&made) != KIND_OBJECT || made.obj == nullptr) {
        RValue_FreeIfRef(&made);
        return nullptr;
    }
    TBObjectBase* object = made.obj;
    {
        GCContextScope scope(object);
        object->AddObject("@@Dispose@@", Function_CreateNative(DisposeEffectStruct, 0, false), 0);
    }
    RValue_FreeIfRef(&made); // the effect instance keeps it from here
    return object;
}

} // namespace

bool FX_Create(const char* name, RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    if (name == nullptr)
        return false;
    const EffectDefinition* d = FX_FindDefinition(name);
    ShaderRecord* shader = nullptr;
    TBObjectBase* scripted = nullptr;
    if (d->kind == kKindFilter)
        shader = Shader_Lookup(Shader_FindByName(d->target.c_str()));
    else if (d->kind == kKindEffect)
        scripted = ConstructEffectStruct(d);
    if (shader == nullptr && scripted == nullptr)
        return false;
    auto* fx = new CEffectInstance;
    fx->definition = d;
    fx->shader = shader;
    fx->scripted = scripted;
    if (scripted != nullptr)
        GC_WriteBarrier(fx, scripted);
    fx->serial = g_Serial = g_Serial == INT32_MAX ? 0 : g_Serial + 1;
    for (int i = 0; i < 6 && shader != nullptr; ++i)
        fx->builtinHandles[i] = GR_Shader_GetUniform(shader, kFilterUniforms[i]);
    for (const EffectParameterDef& p : d->parameters) {
        if (shader == nullptr)
            break;
        const bool sampler = p.type == kParamSampler;
        fx->handles.push_back(sampler ? GR_Shader_GetSamplerIndex(shader, p.name.c_str())
                                      : GR_Shader_GetUniform(shader, p.name.c_str()));
        fx->dimensionHandles.push_back(sampler ? GR_Shader_GetUniform(shader, (p.name + "Dimensions").c_str()) : -1);
        fx->texelHandles.push_back(sampler ? GR_Shader_GetUniform(shader, (p.name + "TexelSize").c_str()) : -1);
    }
    RValue_FromCachedObject(out, fx);
    for (const EffectParameterDef& p : d->parameters)
        if (!p.name.empty() && (!p.defaults.empty() || !p.textDefaults.empty()))
            SetRaw(fx, p.name.c_str(), p.type, p.defaults, p.textDefaults);
    FilterOf(fx)->AddInt(kSingleLayer, 0, 0);
    return true;
}

void FX_StepAll()
{
    CRoom* room = g_RunRoom;
    if (room != nullptr)
        for (int32_t i = 0; i < room->effectLayerIds.count; ++i) {
            CLayer* layer = Layer_Find(room, room->effectLayerIds[i]);
            if (layer == nullptr)
                continue;
            layer->effectInForce = layer->effectEnabled;
            CEffectInstance* fx = EffectOf(&layer->effect);
            if (fx == nullptr || !layer->visible || !layer->effectInForce || fx->lastStepped == g_FrameCounter)
                continue;
            if (fx->scripted != nullptr) {
                CallScripted(fx, "step");
            } else {
                const int64_t now = Timing_Time();
                if (fx->startTime < 0)
                    fx->startTime = now;
                else
                    fx->elapsed = now - fx->startTime;
            }
            fx->lastStepped = g_FrameCounter;
        }
    TempSurface_Sweep();
    ++g_FrameCounter;
}

void FX_ReleaseAll()
{
    if (g_EffectsInstance != nullptr) {
        Object_SetRoot(g_EffectsInstance, false);
        g_EffectsInstance = nullptr;
    }
    for (TempSurface& t : g_Pool)
        if (Surface_Exists(t.id))
            Surface_Free(t.id, false);
    g_Pool.clear();
}

void Effects_Install()
{
    GameData_SetChunkReader(GameData_Tag("FEDS"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!FilterEffectDefs_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the FEDS chunk was refused\n");
    });
    g_LayerDrawHooks.effectCallMethod = CallLayerMethod;
    g_UpdatePhaseHooks.effectsStep = FX_StepAll;
    g_RoomSwitchHooks.effectsCallLayerMethod = RoomEffectsCall;
    g_RoomSwitchHooks.effectsReleaseAll = FX_ReleaseAll;
    ResourceBuiltins_AddTable(EffectBuiltins_Table);
}

