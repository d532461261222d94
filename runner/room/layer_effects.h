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

#include <cstdint>

struct GameDataSpan;
struct GameDataImage;
struct RValue;
struct EffectDefinition;

bool FilterEffectDefs_Load(const GameDataSpan& chunk, const GameDataImage& image);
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
