// The graphics group's routine families, each a table its registration
// looks names up in; and what their routines share.
#pragma once

#include "code/builtin_functions.h"
#include "value/convert.h"
#include "value/rvalue.h"

#include <array>

// Every graphics built-in has this shape; most use only the result and the arguments.
#define GFX_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

// N reals from argument first on, read in order (the first wrong one is reported).
template <size_t N> std::array<float, N> ReadReals(const RValue* args, int first = 0)
{
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = RValue_GetFloatArg(args, first + int(i));
    return out;
}

// Colours are read as 32-bit integers and used as words.
inline uint32_t ReadColour(const RValue* args, int index)
{
    return uint32_t(RValue_GetInt32Arg(args, index));
}

const BuiltinFunctionDef* DrawBuiltins_Table(int* count);
const BuiltinFunctionDef* WindowBuiltins_Table(int* count);
const BuiltinFunctionDef* SpriteDrawBuiltins_Table(int* count);
const BuiltinFunctionDef* SurfaceBuiltins_Table(int* count);
const BuiltinFunctionDef* ScreenReadBuiltins_Table(int* count);
// The resource group's texture and texture-group rows.
const BuiltinFunctionDef* TextureBuiltins_Table(int* count);
// The graphics group's texture queries (sizes, coordinates, preload, priority, global scale).
const BuiltinFunctionDef* TextureQueryBuiltins_Table(int* count);
// Binds application_surface (with the group's registration).
void SurfaceVariables_Register();
