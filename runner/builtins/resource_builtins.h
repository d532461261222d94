// The resource group of built-ins: its registration in the fixed order that
// gives the built-ins their ids. The modules that own the assets (paths,
// timelines, animation curves, ...) hand over their routines' tables at
// start-up; names whose module has not handed one over keep their places
// bound to the placeholder that says once on the error console that the
// built-in is not available yet.
#pragma once

struct BuiltinFunctionDef;

void ResourceBuiltins_AddTable(const BuiltinFunctionDef* (*table)(int* count));

// Registers the group (newer names only for game data of major version 2 or later).
void ResourceFunctions_Register();
