#include "gfx/gr_shader.h"

#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

const char* const kBuiltinUniformNames[SHU_Count] = {"ov_Matrices",      "ov_Lights_Direction",
                                                     "ov_Lights_PosRange", "ov_Lights_Colour",
                                                     "ov_AmbientColour", "ov_LightingEnabled"};

namespace {

std::vector<GR_Shader*> s_shaders;
ShaderRecord* s_current = nullptr;
ShaderRecord* s_pending = nullptr;
bool s_changed = false;

const char* const kSamplerPrefix = "sampler__";

// Rebuilds the sampler, uniform and input tables from the kept description.
// Every uniform has its own constant block; its registers are kept across
// resets, so buffers are only made when there are none yet.
void BuildTables(GR_Shader& s)
{
    const GRProgramDesc& d = s.desc;
    bool fresh = s.buffers.empty();
    s.samplers = d.samplers;
    s.uniforms.clear();
    s.inputs.clear();
    for (size_t i = 0; i < d.uniforms.size(); ++i) {
        const GRProgramDesc::Uniform& u = d.uniforms[i];
        uint32_t size = GRUniform_Size(u);
        if (fresh) s.buffers.push_back({int32_t(i), size, 0, std::vector<uint8_t>(size), true});
        // A uniform whose block is missing is dropped.
        if (i >= s.buffers.size() || s.buffers[i].size != size) continue;
        s.buffers[i].dirty = true;
        s.uniforms.push_back({u.name, int32_t(i), 0, int32_t(size), u.type, u.columns, u.rows, u.elements});
    }
    for (const std::string& name : d.inputs) s.inputs.push_back(GR_Shader_InputFromName(name.c_str()));
}

void ReleaseObjects(GR_Shader& s)
{
    if (GR_Device) {
        for (auto& e : s.layouts.entries)
            if (e.layout) GR_Device->ReleaseInputLayout(e.layout);
        if (s.program) GR_Device->ReleaseProgram(s.program);
    }
    s.program = 0;
    s.layouts = GRInputLayoutCache{};
    s.samplers.clear();
    s.uniforms.clear();
    s.inputs.clear();
}

// Creates the program from the two sources; -1 or -2 (the failing stage)
// otherwise.
int32_t CreateProgram(GR_Shader& s, const char* vertexSource, const char* pixelSource)
{
    if (!GR_Device) return -1;
    std::string log;
    int32_t r = GR_Device->CreateProgram(vertexSource, pixelSource, &s.desc, &log, &s.program);
    if (r < 0) {
        DebugLogConsole.Output("%s shader \"%s\" failed to compile: %s\n", r == -1 ? "Vertex" : "Pixel",
                               s.name.c_str(), log.c_str());
        s.program = 0;
        return r < -1 ? -2 : -1;
    }
    return 0;
}

GR_Shader* DeviceShader(const ShaderRecord* record)
{
    return record ? GR_Shader_Get(record->deviceShader) : nullptr;
}

// The current shader's device shader when handle names one of its uniforms.
GR_Shader* TargetOf(int32_t handle)
{
    if (handle < 0) return nullptr;
    GR_Shader* s = DeviceShader(s_current);
    return s && size_t(handle) < s->uniforms.size() ? s : nullptr;
}

void Transpose(float* out, const float* in)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
}

} // namespace

void GR_Shader_SendMatrices()
{
    if (!s_current) return;
    float m[MATRIX_COUNT * 16];
    for (int i = 0; i < MATRIX_COUNT; ++i) std::memcpy(m + 16 * i, GR_Matrix(i).m, 64);
    GR_Shader_SetUniformMatrix(s_current->uniformHandles[SHU_Matrices], MATRIX_COUNT, m);
}

uint32_t GRUniform_Size(const GRProgramDesc::Uniform& u)
{
    uint32_t element = 16 * uint32_t(std::max(u.rows, 1) - 1) + 4 * uint32_t(std::max(u.columns, 1));
    if (u.elements <= 0) return element;
    return 16 * uint32_t(std::max(u.rows, 1)) * uint32_t(u.elements - 1) + element;
}

GR_Shader* GR_Shader_Get(int32_t index)
{
    return index >= 0 && size_t(index) < s_shaders.size() ? s_shaders[size_t(index)] : nullptr;
}

int32_t GR_Shader_Count() { return int32_t(s_shaders.size()); }

GRShaderInput GR_Shader_InputFromName(const char* name)
{
    static const struct { const char* name; int32_t usage; } kUsages[] = {
        {"POSITION", GRUsage_Position},    {"COLOR", GRUsage_Colour},         {"COLOUR", GRUsage_Colour},
        {"NORMAL", GRUsage_Normal},        {"TEXCOORD", GRUsage_TexCoord},    {"TEXTURECOORD", GRUsage_TexCoord},
        {"BLENDWEIGHT", GRUsage_BlendWeight}, {"BLENDINDICES", GRUsage_BlendIndices}, {"PSIZE", GRUsage_PSize},
        {"TANGENT", GRUsage_Tangent},      {"BINORMAL", GRUsage_Binormal},    {"TESSFACTOR", GRUsage_TessFactor},
        {"POSITIONT", GRUsage_PositionT},  {"FOG", GRUsage_Fog},
    };
    if (strncasecmp(name, "in_", 3) == 0) name += 3;
    size_t len = std::strlen(name), stem = len;
    while (stem > 0 && std::isdigit(static_cast<unsigned char>(name[stem - 1]))) --stem;
    int32_t index = stem < len ? std::atoi(name + stem) : 0;
    for (const auto& u : kUsages)
        if (std::strlen(u.name) == stem && strncasecmp(name, u.name, stem) == 0) return {u.usage, index};
    return {GRUsage_TexCoord, index};
}

bool GR_Shader_Create(ShaderRecord* record)
{
    if (!record) return false;
    record->deviceShader = -1;
    bool vs = record->vertexSource != nullptr, ps = record->pixelSource != nullptr;
    if (!vs || !ps) {
        // A record with one stage carries that stage's error in place of its code.
        if (vs || ps) {
            record->errorText = vs ? record->vertexSource : record->pixelSource;
            record->errorStage = vs ? 0 : 1;
        }
        return false;
    }
    auto* s = new GR_Shader;
    s->name = record->name ? record->name : "";
    // The sources are copied only for a program that was made (to make it
    // again later): without a device, or when it does not compile, the
    // texts are not copied at every load.
    if (int32_t r = CreateProgram(*s, record->vertexSource, record->pixelSource); r < 0) {
        record->errorText = r == -1 ? "Vertex shader not compatible with this device"
                                    : "Pixel shader not compatible with this device";
        record->errorStage = r == -1 ? 0 : 1;
        delete s;
        return false;
    }
    s->vertexSource = record->vertexSource;
    s->pixelSource = record->pixelSource;
    BuildTables(*s);
    s_shaders.push_back(s);
    record->deviceShader = int32_t(s_shaders.size() - 1);
    record->baseTextureSlot = -1;
    const std::string prefixed = std::string(kSamplerPrefix) + "ov_BaseTexture";
    for (const auto& smp : s->samplers)
        if (smp.name == "ov_BaseTexture" || smp.name == prefixed) {
            record->baseTextureSlot = smp.slot;
            break;
        }
    for (int i = 0; i < SHU_Count; ++i) record->uniformHandles[i] = GR_Shader_GetUniform(record, kBuiltinUniformNames[i]);
    // The tables stay (handles, samplers and inputs are read from them);
    // the program goes until first use.
    if (GR_Device) {
        for (auto& e : s->layouts.entries)
            if (e.layout) GR_Device->ReleaseInputLayout(e.layout);
        GR_Device->ReleaseProgram(s->program);
    }
    s->layouts = GRInputLayoutCache{};
    s->program = 0;
    s->deferred = true;
    return true;
}

bool GR_Shader_Ready(GR_Shader* s)
{
    if (!s) return false;
    if (s->program) return true;
    if (!s->deferred || !GR_Device) return false;
    s->deferred = false;
    if (CreateProgram(*s, s->vertexSource.c_str(), s->pixelSource.c_str()) < 0) return false;
    BuildTables(*s); // the kept constants are sent again at the next draw
    return true;
}

int32_t GR_Shader_GetUniform(const ShaderRecord* record, const char* name)
{
    const GR_Shader* s = DeviceShader(record);
    if (!s || !name) return -1;
    for (size_t i = 0; i < s->uniforms.size(); ++i) {
        const std::string& u = s->uniforms[i].name;
        if (u == name || (u.size() > 1 && u[0] == '_' && u.compare(1, std::string::npos, name) == 0))
            return int32_t(i);
    }
    return -1;
}

int32_t GR_Shader_GetSamplerIndex(const ShaderRecord* record, const char* name)
{
    const GR_Shader* s = DeviceShader(record);
    if (!s || !name) return -1;
    const size_t prefix = std::strlen(kSamplerPrefix);
    for (const auto& smp : s->samplers)
        if (smp.name == name ||
            (smp.name.compare(0, prefix, kSamplerPrefix) == 0 && smp.name.compare(prefix, std::string::npos, name) == 0))
            return smp.slot;
    return -1;
}

bool GR_Shader_WriteUniform(GR_Shader* shader, int32_t handle, const void* data, uint32_t bytes)
{
    if (!shader || handle < 0 || size_t(handle) >= shader->uniforms.size()) return false;
    const GRShaderUniform& u = shader->uniforms[size_t(handle)];
    GRShaderConstants& buffer = shader->buffers[size_t(u.buffer)];
    uint8_t* dst = buffer.data.data() + u.offset;
    const auto* src = static_cast<const uint8_t*>(data);
    const uint32_t size = uint32_t(u.size);
    if (u.columns != 4 && u.rows == 1 && u.elements > 0) {
        // Arrays of scalars and short vectors: each element starts a register.
        const uint32_t e = 4 * uint32_t(u.columns), k = bytes / e;
        if (k == 0) {
            DebugLogConsole.Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        if (uint64_t(size) + 16 < 16 * uint64_t(k) + e) {
            DebugLogConsole.Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return false;
        }
        for (uint32_t i = 0; i < k; ++i) std::memcpy(dst + 16 * i, src + e * i, e);
        uint32_t rest = bytes - k * e;
        if (rest > 0 && 16 * k < size) std::memcpy(dst + 16 * k, src + k * e, std::min(rest, size - 16 * k));
    } else if (s_current && s_current->kind == 1 && u.columns == 4 && u.rows == 4 && u.type == GRUniform_Matrix) {
        for (uint32_t i = 0; i < bytes / 64 && i < size / 64; ++i) {
            float in[16], out[16];
            std::memcpy(in, src + 64 * i, 64);
            Transpose(out, in);
            std::memcpy(dst + 64 * i, out, 64);
        }
    } else {
        std::memcpy(dst, src, std::min(bytes, size));
    }
    buffer.dirty = true;
    return true;
}

bool GR_Shader_SetUniformI(int32_t handle, int n, double a, double b, double c, double d)
{
    GR_Shader* s = TargetOf(handle);
    if (!s || n < 1 || n > 4) return false;
    const double in[4] = {a, b, c, d};
    int32_t v[4] = {};
    for (int i = 0; i < n; ++i) {
        // Truncated; values outside int32 saturate rather than overflow.
        double t = in[i] != in[i] ? 0.0 : std::clamp(in[i], -2147483648.0, 2147483647.0);
        v[i] = int32_t(t);
    }
    return GR_Shader_WriteUniform(s, handle, v, uint32_t(n) * 4);
}

bool GR_Shader_SetUniformF(int32_t handle, int n, double a, double b, double c, double d)
{
    GR_Shader* s = TargetOf(handle);
    if (!s || n < 1 || n > 4) return false;
    const float v[4] = {n > 0 ? float(a) : 0.0f, n > 1 ? float(b) : 0.0f, n > 2 ? float(c) : 0.0f,
                        n > 3 ? float(d) : 0.0f};
    return GR_Shader_WriteUniform(s, handle, v, uint32_t(n) * 4);
}

bool GR_Shader_SetUniformData(int32_t handle, int n, const void* values)
{
    GR_Shader* s = TargetOf(handle);
    return s && n > 0 && values && GR_Shader_WriteUniform(s, handle, values, uint32_t(n) * 4);
}

bool GR_Shader_SetUniformMatrix(int32_t handle, int n, const void* matrices)
{
    GR_Shader* s = TargetOf(handle);
    return s && n > 0 && matrices && GR_Shader_WriteUniform(s, handle, matrices, uint32_t(n) * 64);
}

void GR_Shader_BindConstants(GR_Shader* shader)
{
    if (!shader || !GR_Device || !GR_Shader_Ready(shader)) return;
    for (size_t i = 0; i < shader->buffers.size(); ++i) {
        GRShaderConstants& b = shader->buffers[i];
        if (!b.dirty) continue;
        GR_Device->SetProgramUniform(shader->program, int(i), b.data.data(), b.size);
        b.dirty = false;
    }
}

void GR_Shader_ReportError(const ShaderRecord* record)
{
    if (!record || record->errorText.empty()) return;
    // The reporter words a shader error from this context; put back what ran before.
    struct Context {
        CurrentEventState event = CurrentEvent;
        bool fragment = g_ShaderErrorFragment;
        const char* name = g_ShaderErrorName;
        ~Context()
        {
            CurrentEvent = event;
            g_ShaderErrorFragment = fragment;
            g_ShaderErrorName = name;
        }
    } saved;
    CurrentEvent = {kEventShaderCompile, 0, 0, 0};
    g_ShaderErrorFragment = record->errorStage == 1;
    g_ShaderErrorName = record->name;
    Error_Report("%s", record->errorText.c_str());
}

void GR_Shader_ReleaseAll()
{
    for (GR_Shader* s : s_shaders) ReleaseObjects(*s);
}

void GR_Shader_RecreateAll()
{
    for (GR_Shader* s : s_shaders) {
        if (s->program || CreateProgram(*s, s->vertexSource.c_str(), s->pixelSource.c_str()) < 0) continue;
        BuildTables(*s);
    }
}

void GR_Shader_FreeAll()
{
    for (GR_Shader* s : s_shaders) {
        ReleaseObjects(*s);
        delete s;
    }
    s_shaders.clear();
    s_current = s_pending = nullptr;
    s_changed = false;
}

void Shader_SetNext(ShaderRecord* record)
{
    if (record == s_pending) return;
    s_pending = record;
    s_changed = record != s_current;
}

namespace {

void Colour4(uint32_t c, float* out)
{
    for (int i = 0; i < 4; ++i) out[i] = float((c >> (8 * i)) & 0xFF) / 255.0f;
}

// The light table as user shaders see it: colours scaled by each light's
// enabled factor, directions of the directional lights and positions with
// ranges of the point lights.
void SendLights(const ShaderRecord& r)
{
    float colours[32] = {}, directions[32] = {}, posRange[32] = {}, ambient[4];
    for (int i = 0; i < 8; ++i) {
        const GRLight& l = g_Lights[i];
        if (l.enabled) Colour4(l.colour, colours + 4 * i);
        float* e = l.point ? posRange + 4 * i : directions + 4 * i;
        e[0] = l.x, e[1] = l.y, e[2] = l.z, e[3] = l.point ? l.range : 0.0f;
    }
    Colour4(g_AmbientColour, ambient);
    GR_Shader_SetUniformData(r.uniformHandles[SHU_LightsColour], 32, colours);
    GR_Shader_SetUniformData(r.uniformHandles[SHU_AmbientColour], 4, ambient);
    GR_Shader_SetUniformData(r.uniformHandles[SHU_LightsDirection], 32, directions);
    GR_Shader_SetUniformData(r.uniformHandles[SHU_LightsPosRange], 32, posRange);
    GR_Shader_SetUniformI(r.uniformHandles[SHU_LightingEnabled], 1, g_DeviceState.lighting ? 1 : 0, 0, 0, 0);
}

} // namespace

void Shader_Apply()
{
    if (!s_changed) return;
    GR_Batch_Flush(); // earlier vertices keep their shader
    s_current = s_pending;
    s_changed = false;
    if (!s_current) return;
    // Raised each time: a broken shader still becomes current and draws
    // with the built-in shaders, as it has no device shader.
    if (!s_current->errorText.empty()) GR_Shader_ReportError(s_current);
    GR_Shader_SendMatrices();
    SendLights(*s_current);
}

bool Shader_Changed() { return s_changed; }

ShaderRecord* Shader_GetCurrent() { return s_current; }

ShaderRecord* Shader_GetPending() { return s_pending; }

int32_t Shader_BaseTextureStage() { return s_current ? s_current->baseTextureSlot : 0; }
