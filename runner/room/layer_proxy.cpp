#include "room/layer_proxy.h"

#include "room/layers.h"
#include "value/convert.h"
#include "value/error.h"

namespace {

CInstance* g_LayerScriptInstance = nullptr;

// A number, an integer, a bool (a script index) or a callable object.
bool IsScriptReference(const RValue* value)
{
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return true;
    case KIND_OBJECT:
        return TBObjectBase_IsFunction(value->obj);
    default:
        return false;
    }
}

bool CountsAsSet(const RValue* script)
{
    if (RValue_Kind(script) == KIND_OBJECT)
        return TBObjectBase_GetKind(script->obj) == kObjectKindCallable;
    return RValue_GetInt32(script) >= 0;
}

// Stores a value in one of the layer's three fields, with references
// recorded against the layer's proxy (made for an object value).
void StoreValue(CLayer* layer, RValue* field, const RValue* value)
{
    if (RValue_Kind(value) == KIND_OBJECT && layer->proxy == nullptr)
        layer->proxy = new Layer_GCProxy(layer);
    GCContextScope context(layer->proxy);
    RValue_Assign(field, value);
}

void SetScript(CLayer* layer, RValue* field, const RValue* value, const char* builtin)
{
    if (layer == nullptr || value == nullptr)
        return;
    if (!IsScriptReference(value)) {
        Error_Report("%s :: invalid script reference", builtin);
        // Only a suppressed reporter comes back here with the store still due.
        if (!g_ErrorSuppress)
            return;
    }
    StoreValue(layer, field, value);
}

} // namespace

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : TBObjectBase(0, kMemberKindUnset), layer(layer)
{
    GC_EnterObject(this); // table index, generation and its index range
    objectKind = kObjectKindContainer;
    GC_AddRootObject(this);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    if (layer != nullptr) {
        GC_MarkValue(&layer->beginScript);
        GC_MarkValue(&layer->endScript);
        GC_MarkValue(&layer->effect);
    }
    return true;
}

void Layer_GCProxy_Release(Layer_GCProxy* proxy)
{
    if (proxy == nullptr)
        return;
    proxy->layer = nullptr;
    GC_RemoveRootObject(proxy);
}

void Layer_SetScriptBegin(CLayer* layer, const RValue* value)
{
    SetScript(layer, layer != nullptr ? &layer->beginScript : nullptr, value, "layer_script_begin");
}

void Layer_SetScriptEnd(CLayer* layer, const RValue* value)
{
    SetScript(layer, layer != nullptr ? &layer->endScript : nullptr, value, "layer_script_end");
}

bool Layer_HasScriptBegin(const CLayer* layer) { return layer != nullptr && CountsAsSet(&layer->beginScript); }
bool Layer_HasScriptEnd(const CLayer* layer) { return layer != nullptr && CountsAsSet(&layer->endScript); }

void Layer_SetEffect(CLayer* layer, const RValue* value)
{
    if (layer != nullptr && value != nullptr)
        StoreValue(layer, &layer->effect, value);
}

void Layer_ReleaseValues(CLayer* layer)
{
    Layer_GCProxy_Release(layer->proxy);
    layer->proxy = nullptr;
    RValue_FreeIfRef(&layer->beginScript);
    RValue_FreeIfRef(&layer->endScript);
    RValue_FreeIfRef(&layer->effect);
    layer->beginScript = layer->endScript = kLayerNoScript;
    layer->effect = kLayerNoEffect;
}

CInstance* Layer_ScriptInstance() { return g_LayerScriptInstance; }

CInstance* Layer_EnsureScriptInstance()
{
    if (g_LayerScriptInstance == nullptr && g_LayerHooks.scriptInstanceCreate != nullptr)
        g_LayerScriptInstance = g_LayerHooks.scriptInstanceCreate();
    return g_LayerScriptInstance;
}

void Layer_FreeScriptInstance()
{
    // Every collector object carries the generation flag, so the instance is
    // only let go: the collector frees it once nothing reaches it.
    if (g_LayerScriptInstance != nullptr && g_LayerHooks.scriptInstanceRelease != nullptr)
        g_LayerHooks.scriptInstanceRelease(g_LayerScriptInstance);
    g_LayerScriptInstance = nullptr;
}
