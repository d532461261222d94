// The extension package and external library built-ins.
#pragma once

#include "code/builtin_functions.h"

struct RValue;

// An option's value by package index and option name: a bool (true only for
// the exact text "True"), a number, a text, or undefined for another kind,
// a missing option or a package index outside the table.
void Extension_FindOptionValue(int package, const char* option, RValue* result);

void F_ExtensionExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetVersion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptions(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalDefine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
