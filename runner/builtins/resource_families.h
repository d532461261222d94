// The resource group's routine tables of this module, which the group's
// registration consults before the tables other modules hand over.
#pragma once

struct BuiltinFunctionDef;

// Asset look-up, existence and name queries, scripts and tags.
const BuiltinFunctionDef* AssetBuiltins_Table(int* count);
// Object definitions.
const BuiltinFunctionDef* ObjectBuiltins_Table(int* count);
