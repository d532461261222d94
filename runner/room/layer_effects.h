// Layer effects and filters: effect definitions from the FEDS chunk (or
// made on first use from the type name), effect instances (script values
// of object kind 22) holding a filter's shader, uniform handles and
// parameter values, the effects of a room's layers made as it starts, the
// frame's step that latches each layer's switch, and a filter's surface
// work around its layer in the Draw pass. Main thread only.
//
// Not here yet: effects made by the game's constructor scripts (kind
// "effect").
#pragma once

#include "code/builtin_functions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct GameDataSpan;
struct GameDataImage;
struct RValue;

struct EffectParameterDef {
    std::string name;
    int32_t type = 0;
    int32_t elements = 0, arraySize = 0;
    std::vector<double> defaults;           // numbers (floats, ints, bools)
    std::vector<std::string> textDefaults;  // sampler sprite names
    bool repeat = false, filter = false;
    // Values the lists hold; counts from the game data may be anything.
    int64_t Count() const { return int64_t(elements) * std::max(arraySize, 1); }
    bool operator==(const EffectParameterDef&) const = default;
};

struct EffectDefinition {
    std::string name, displayName, target;
    int32_t kind = 0;
    std::vector<EffectParameterDef> parameters;
    bool operator==(const EffectDefinition&) const = default;
};

// The definitions of the FEDS chunk. A definition's text parsed before in the
// process (an earlier run's load) is not parsed again.
bool FilterEffectDefs_Load(const GameDataSpan& chunk, const GameDataImage& image);
// One definition's JSON text read into d, every time (what the load keeps
// by text is this routine's answer).
void FX_ParseDefinition(const char* text, EffectDefinition* d);
// The definition of a type name; a default one is made for an unknown name.
const EffectDefinition* FX_FindDefinition(const char* name);
// A new effect instance of the type; false (out undefined) when the type
// has no shader of its target name or is not a filter.
bool FX_Create(const char* name, RValue* out);
// The frame's step of the running room's effect layers; sweeps the pool.
void FX_StepAll();
// Frees the pooled surfaces (the game's end).
void FX_ReleaseAll();
// The fx_* and layer_*_fx rows of the resource group.
const BuiltinFunctionDef* EffectBuiltins_Table(int* count);
// The FEDS reader, room drawing's layer hook, the step, the room switch's
// calls and the rows handed to the resource group.
void Effects_Install();
