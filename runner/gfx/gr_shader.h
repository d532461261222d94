// User shaders on the device: each shader record's GLSL ES pair becomes a
// device program with CPU copies of its uniforms (one constant block per
// uniform, so a write resends only what changed), sampler slots and vertex
// inputs. Uniform handles are positions in a shader's uniform table and stay
// valid across display resets.
#pragma once

#include "gfx/batch.h"
#include "gfx/gr_device.h"
#include "gfx/matrix.h"

#include <cstdint>
#include <string>
#include <vector>

// The shader record: the shader resources (draw/shader.h) read it from the
// game data and keep the table; the device layer fills the device fields.
struct ShaderRecord {
    int32_t index = 0;
    const char* name = "";
    int32_t kind = 1;                     // 1: GLSL ES, whose matrices are transposed on upload
    const char* vertexSource = nullptr;   // code entry 1
    const char* pixelSource = nullptr;    // code entry 2
    std::string errorText;                // empty: none
    uint8_t errorStage = 0;               // 0 vertex, 1 pixel
    int32_t deviceShader = -1;
    int32_t baseTextureSlot = 0;
    int32_t uniformHandles[6] = {};       // the built-in uniforms, in kBuiltinUniformNames order
    std::vector<const char*> attributes;  // vertex attribute names, in order
};

enum { SHU_Matrices, SHU_LightsDirection, SHU_LightsPosRange, SHU_LightsColour, SHU_AmbientColour,
       SHU_LightingEnabled, SHU_Count };
extern const char* const kBuiltinUniformNames[SHU_Count];

struct GRShaderConstants {
    int32_t slot;
    uint32_t size;
    uint8_t stage; // 0 vertex, 1 pixel
    std::vector<uint8_t> data;
    bool dirty;
};

struct GRShaderUniform {
    std::string name;
    int32_t buffer, offset, size, type, columns, rows, elements;
};

struct GR_Shader {
    GRHandle program = 0;
    std::string name;                      // the record's, for compile logs
    std::string vertexSource, pixelSource; // kept to recreate after a reset
    GRProgramDesc desc;
    std::vector<GRShaderConstants> buffers;
    std::vector<GRProgramDesc::Sampler> samplers;
    std::vector<GRShaderUniform> uniforms;
    std::vector<GRShaderInput> inputs;
    GRInputLayoutCache layouts;
    // Linked at load (to learn that it builds and what it declares), then
    // its device program dropped until a draw or its constants need it: the
    // driver keeps about a megabyte for every linked program, and a game
    // draws with a few of its shaders at a time.
    bool deferred = false;
};

// The device shader of an index, or null.
GR_Shader* GR_Shader_Get(int32_t index);
int32_t GR_Shader_Count();
// Usage of a vertex input name (case-insensitive, "in_" and a trailing
// number aside); any unknown name is a texture coordinate.
GRShaderInput GR_Shader_InputFromName(const char* name);

bool GR_Shader_Create(ShaderRecord* record);
// Links a deferred shader's program; true when it has one.
bool GR_Shader_Ready(GR_Shader* shader);
int32_t GR_Shader_GetUniform(const ShaderRecord* record, const char* name);
int32_t GR_Shader_GetSamplerIndex(const ShaderRecord* record, const char* name);
// Setters on the current shader; false when nothing was written.
bool GR_Shader_SetUniformI(int32_t handle, int n, double a, double b, double c, double d);
bool GR_Shader_SetUniformF(int32_t handle, int n, double a, double b, double c, double d);
bool GR_Shader_SetUniformData(int32_t handle, int n, const void* values);
bool GR_Shader_SetUniformMatrix(int32_t handle, int n, const void* matrices);
bool GR_Shader_WriteUniform(GR_Shader* shader, int32_t handle, const void* data, uint32_t bytes);
// Writes the five device matrices to the current shader's "ov_Matrices".
void GR_Shader_SendMatrices();
// Sends dirty constants; the batch calls it before each draw with a user shader.
void GR_Shader_BindConstants(GR_Shader* shader);
void GR_Shader_ReportError(const ShaderRecord* record);
void GR_Shader_ReleaseAll();
void GR_Shader_RecreateAll();
// Drops every device shader (the end of the run).
void GR_Shader_FreeAll();

// --- selection --------------------------------------------------------------------------------
// The pending shader (the one last selected; null: the built-in shaders)
// and the current one, which the batch draws with. Shader_SetNext never
// flushes; Shader_Apply makes a pending change current after flushing the
// batch, raises the shader's error text when it has one, and sends the
// built-in matrices and lights to it.
void Shader_SetNext(ShaderRecord* record);
void Shader_Apply();
bool Shader_Changed();
ShaderRecord* Shader_GetCurrent();
ShaderRecord* Shader_GetPending();
// The stage the base texture binds at: the current shader's sampler slot, 0 without one.
int32_t Shader_BaseTextureStage();
