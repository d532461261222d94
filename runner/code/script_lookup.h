// The extension packages' side of the name lookups and calls. Extension
// packages come with a later issue: until then there are none, so no name is
// an extension function and the EXTN chunk is not read.
#pragma once

#include "code/game_image.h"

#include <cstdint>

struct RValue;
struct TBObjectBase;

// The index of the extension function of that name, or -1.
int Extension_FindFunction(const char* name);
// The call kind of extension function `index` (0: an external library
// function), or -1 when there is no such function.
int Extension_FunctionKind(int index);
// Calls the external library function behind extension function `index`.
void Extension_CallExternal(int index, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args, RValue* result);
// The prescan's EXTN steps: the package table, then the functions' definitions.
void Extension_LoadPackages(const GameDataSpan& chunk, const GameDataImage& image);
void Extension_DefineFunctions();
