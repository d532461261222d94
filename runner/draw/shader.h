// The game's shader resources: the shader table read from the SHDR chunk
// (each record's device shaders built as it is read), selection by id, the
// script built-ins of the Shaders group (shader_*, the uniform and sampler
// setters, texture_set_stage and the texel queries) and the texture
// argument rule those share with layer effects. The pending and current
// shader themselves live with the device's shaders (gfx/gr_shader.h).
// Main thread only.
#pragma once

#include "gfx/gr_shader.h"

#include <cstdint>

struct GameDataSpan;
struct GameDataImage;
struct RValue;

// Replaces the table with the chunk's records (a zero record offset takes no
// id). False, after the report, for a damaged chunk.
bool Shaders_Load(const GameDataSpan& chunk, const GameDataImage& image);
// Frees every record (their device shaders stay with the device).
void Shaders_FreeAll();
int32_t Shader_Count();
ShaderRecord* Shader_Lookup(int32_t id);   // null outside 0..count-1
bool Shader_Exists(int32_t id);
int32_t Shader_FindByName(const char* name); // exact, first match; -1 when none
const char* Shader_GetName(int32_t id);    // "<undefined>" outside the table
// -1 selects the built-in shaders; an id outside the table reports
// "Illegal shader handle" and changes nothing.
void Shader_Set(int32_t id);
// shader_reset: flushes the batch, then drops a pending shader.
void Shader_Reset();
// The built-in SDF shader ("__tb_sdf_shader") of the game data, or null.
ShaderRecord* Shader_FindSDF();
// The direct form of shader_set_uniform_f that game code calls: args[0] is
// the handle, up to four numbers follow.
bool Shader_SetUniformValues(int argc, const RValue* args);

// The texture a texture argument names: a texture index that can be made
// resident, else the texture of a texture-page entry's address; -1 when it
// names none (also for -1 and the numbers below the texture count).
int32_t Shader_TextureFromValue(const RValue* value);
// Binds the texture of a texture argument at a sampler stage (unbinds it
// when the argument names none); flushes the batch first.
void Shader_SetStageTexture(int32_t stage, const RValue* value);

// Registers the built-ins of the Shaders group that belong here (before the
// vertex formats).
void ShaderFunctions_Register();
// The SHDR chunk reader.
void Shaders_Install();
