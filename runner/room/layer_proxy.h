// Layer scripts, layer effects and the layer collector proxy.
//
// A layer's begin script, end script and effect are values the collector
// must see: methods and effect objects stored on a layer are reached through
// the layer's proxy, a root object whose Mark marks the three values. The
// proxy is made by the first object value stored on the layer and lives as
// long as the layer keeps it; once the layer lets it go it marks nothing and
// the collector frees it.
#pragma once

#include "value/object.h"

class CInstance;
struct CLayer;

struct Layer_GCProxy final : TBObjectBase {
    explicit Layer_GCProxy(CLayer* layer);
    bool Mark(uint32_t* bitmap, int bits) override;

    CLayer* layer; // null once the layer has let the proxy go
};

// Detaches the proxy from its layer and takes it out of the root set.
void Layer_GCProxy_Release(Layer_GCProxy* proxy);

// Stores a begin or end script. The value must be a script reference (a
// number, an integer, a bool or a callable object); anything else raises
// "layer_script_begin :: invalid script reference" (or layer_script_end) and,
// unless the reporter is suppressed, leaves the layer unchanged.
void Layer_SetScriptBegin(CLayer* layer, const RValue* value);
void Layer_SetScriptEnd(CLayer* layer, const RValue* value);
// A script counts as set when it is a script index (0 or more) or a method.
bool Layer_HasScriptBegin(const CLayer* layer);
bool Layer_HasScriptEnd(const CLayer* layer);
// Stores the layer's effect value the way the scripts are stored, unchecked.
void Layer_SetEffect(CLayer* layer, const RValue* value);
// Lets the proxy go and resets the scripts and the effect to the pool defaults.
void Layer_ReleaseValues(CLayer* layer);

// The process-wide bare instance that is self while layer scripts run.
CInstance* Layer_ScriptInstance();
// Creates it when absent (through the instances module's hook).
CInstance* Layer_EnsureScriptInstance();
// Forgets it: the collector frees it once nothing reaches it.
void Layer_FreeScriptInstance();
