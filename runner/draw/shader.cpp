#include "draw/shader.h"

#include "code/builtin_functions.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/gr_texture.h"
#include "gfx/texture.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

std::vector<std::unique_ptr<ShaderRecord>> s_table;

constexpr uint32_t kRecordFixed = 44; // name, kind, eight code entries, attribute count

const char* ReadRecord(const GameDataImage& image, uint32_t at, ShaderRecord* r)
{
    uint32_t words[11];
    for (uint32_t i = 0; i < 11; ++i)
        if (!image.Read(at + 4 * i, &words[i]))
            return "the record lies outside the file";
    if (!image.Text(words[0], &r->name) || r->name == nullptr)
        return "its name lies outside the file";
    r->kind = int32_t(words[1] & 0x7FFFFFFFu);
    if (!image.Text(words[2], &r->vertexSource) || !image.Text(words[3], &r->pixelSource))
        return "its code lies outside the file";
    const uint32_t count = words[10];
    // The list must lie in the file before anything is sized by its count.
    if (!image.Has(at + kRecordFixed, 0) || count > (image.size - (at + kRecordFixed)) / 4)
        return "its attribute list lies outside the file";
    r->attributes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameAt = 0;
        image.Read(at + kRecordFixed + 4 * i, &nameAt);
        if (!image.Text(nameAt, &r->attributes[i]))
            return "an attribute name lies outside the file";
    }
    // Extended records carry version blocks this device does not read; they
    // still have to lie in the file.
    if ((words[1] & 0x80000000u) != 0) {
        uint32_t version = 0;
        const uint32_t versionAt = at + kRecordFixed + 4 * count;
        if (!image.Read(versionAt, &version))
            return "its version lies outside the file";
        const uint32_t blocks = version >= 2 ? 48 : version >= 1 ? 32 : 0;
        if (!image.Has(versionAt + 4, blocks))
            return "its version blocks lie outside the file";
    }
    return nullptr;
}

void Flush() { GR_Batch_Flush(); }

// Every uniform setter sends to the shader selected last.
void FlushAndApply()
{
    Flush();
    Shader_Apply();
}

bool BadId(int32_t id, const char* message)
{
    if (Shader_Exists(id))
        return false;
    Error_Report("%s", message);
    return true;
}

int32_t IdArg(const RValue* args, int i) { return RValue_GetInt32Arg(args, i); }

// --- built-ins ---------------------------------------------------------------------------------

#define SHADER_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

SHADER_BUILTIN(F_ShaderSet) { Shader_Set(IdArg(args, 0)); }

SHADER_BUILTIN(F_ShaderGetName)
{
    const int32_t id = IdArg(args, 0);
    if (!Shader_Exists(id)) {
        Error_Report("Illegal shader index %d", id);
        return;
    }
    RValue_SetString(&result, Shader_GetName(id));
}

SHADER_BUILTIN(F_ShaderReset) { Shader_Reset(); }

SHADER_BUILTIN(F_ShaderCurrent)
{
    const ShaderRecord* pending = Shader_GetPending();
    RValue_AssignReal(&result, pending != nullptr ? pending->index : -1);
}

// The index `find` gives for the uniform or sampler the second argument
// names; -1 for a bad handle.
template <int32_t (*Find)(const ShaderRecord*, const char*)>
SHADER_BUILTIN(F_ShaderFind)
{
    RValue_AssignReal(&result, -1);
    const int32_t id = IdArg(args, 0);
    if (BadId(id, "Illegal shader handle"))
        return;
    RValue_AssignReal(&result, Find(Shader_Lookup(id), RValue_GetStringArg(args, 1)));
}

// The handle and up to four numbers after it; missing numbers are 0.
void UniformNumbers(int argc, const RValue* args, int* count, double values[4])
{
    *count = std::clamp(argc - 1, 0, 4);
    for (int i = 0; i < 4; ++i)
        values[i] = i < *count ? RValue_GetDoubleArg(args, i + 1) : 0.0;
}

// Sends those numbers to the handle's uniform as ints or floats (`Set`).
template <bool (*Set)(int32_t, int, double, double, double, double)>
SHADER_BUILTIN(F_ShaderSetUniform)
{
    FlushAndApply();
    int n;
    double v[4];
    UniformNumbers(argc, args, &n, v);
    Set(IdArg(args, 0), n, v[0], v[1], v[2], v[3]);
}

// An array argument, or null after "Illegal argument type".
const RefDynamicArrayOfRValue* ShaderArrayArg(const RValue* args, int i)
{
    const RValue* v = &args[i];
    if (RValue_Kind(v) == KIND_ARRAY && v->arr != nullptr)
        return v->arr;
    Error_Report("Illegal argument type");
    return nullptr;
}

double Element(const RefDynamicArrayOfRValue* a, int i) { return RValue_GetReal(&a->items[i]); }

// The array forms: each element converted (ints, or floats followed by
// four zero floats) and sent as the uniform's data.
template <class T>
void SetUniformArray(const RValue* args)
{
    const RefDynamicArrayOfRValue* a = ShaderArrayArg(args, 1);
    if (a == nullptr)
        return;
    FlushAndApply();
    if (a->length <= 0) {
        Error_Report("Illegal array count");
        return;
    }
    std::vector<T> values(size_t(a->length) + (std::is_same_v<T, float> ? 4 : 0), T(0));
    for (int i = 0; i < a->length; ++i)
        values[size_t(i)] = std::is_same_v<T, float> ? T(Element(a, i)) : T(RValue_GetInt32(&a->items[i]));
    GR_Shader_SetUniformData(IdArg(args, 0), a->length, values.data());
}

SHADER_BUILTIN(F_ShaderSetUniformIArray) { SetUniformArray<int32_t>(args); }
SHADER_BUILTIN(F_ShaderSetUniformFArray) { SetUniformArray<float>(args); }

SHADER_BUILTIN(F_ShaderSetUniformFBuffer)
{
    const int32_t id = IdArg(args, 1), offset = IdArg(args, 2), count = IdArg(args, 3);
    Buffer_Standard* b = Buffer_Get(id);
    if (b == nullptr) {
        Error_Report("Illegal Buffer Index %d", id);
        return;
    }
    if (offset < 0) {
        Error_Report("Illegal Buffer Offset %d", offset);
        return;
    }
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > b->size) {
        Error_Report("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    FlushAndApply();
    std::vector<float> floats(size_t(count) + 4, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        RValue v;
        RValue_InitUnset(&v);
        b->Peek(offset + 4 * i, BUFFER_F32, &v);
        floats[size_t(i)] = float(RValue_GetReal(&v));
        RValue_FreeIfRef(&v);
    }
    GR_Shader_SetUniformData(IdArg(args, 0), count, floats.data());
}

SHADER_BUILTIN(F_ShaderSetUniformMatrix)
{
    FlushAndApply();
    GR_Shader_SetUniformMatrix(IdArg(args, 0), 1, GR_Matrix(MATRIX_WORLD).m);
}

SHADER_BUILTIN(F_ShaderSetUniformMatrixArray)
{
    const RefDynamicArrayOfRValue* a = ShaderArrayArg(args, 1);
    if (a == nullptr)
        return;
    FlushAndApply();
    if (a->length < 16) {
        Error_Report("Illegal array count");
        return;
    }
    const int matrices = a->length / 16;
    std::vector<float> floats(size_t(matrices) * 16);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(Element(a, int(i)));
    GR_Shader_SetUniformMatrix(IdArg(args, 0), matrices, floats.data());
}

SHADER_BUILTIN(F_ShaderIsCompiled)
{
    RValue_AssignReal(&result, 0);
    const int32_t id = IdArg(args, 0);
    if (BadId(id, "Illegal shader handle"))
        return;
    RValue_AssignReal(&result, Shader_Lookup(id)->errorText.empty() ? 1 : 0);
}

SHADER_BUILTIN(F_ShadersAreSupported) { RValue_AssignReal(&result, 1); }

SHADER_BUILTIN(F_TextureSetStage) { Shader_SetStageTexture(IdArg(args, 0), &args[1]); }

void TexelSize(RValue& result, const RValue* arg, bool width)
{
    RValue_AssignReal(&result, 1);
    const int32_t id = Shader_TextureFromValue(arg);
    const TextureRecord* r = id >= 0 ? Texture_Prepare(id, false, false, false, true) : nullptr;
    if (r != nullptr)
        RValue_AssignReal(&result, width ? r->rcpWidth : r->rcpHeight);
}

SHADER_BUILTIN(F_TextureGetTexelWidth) { TexelSize(result, &args[0], true); }
SHADER_BUILTIN(F_TextureGetTexelHeight) { TexelSize(result, &args[0], false); }

constexpr BuiltinFunctionDef kShaderBuiltins[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_uniform", F_ShaderFind<GR_Shader_GetUniform>, 2},
    {"shader_get_sampler_index", F_ShaderFind<GR_Shader_GetSamplerIndex>, 2},
    {"shader_set_uniform_i", F_ShaderSetUniform<GR_Shader_SetUniformI>, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", F_ShaderSetUniform<GR_Shader_SetUniformF>, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

} // namespace

bool Shaders_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    Shaders_FreeAll();
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return GameData_Refuse("Error attempting to load wad file: SHDR (%u bytes) cannot hold its list\n",
                               chunk.size);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at == 0)
            continue; // takes no id: the next record follows without a gap
        auto r = std::make_unique<ShaderRecord>();
        if (const char* error = ReadRecord(image, at, r.get())) {
            Shaders_FreeAll();
            return GameData_Refuse("Error attempting to load wad file: shader %u (record at %u): %s\n", i, at,
                                   error);
        }
        r->index = int32_t(s_table.size());
        ShaderRecord* record = r.get();
        s_table.push_back(std::move(r));
        if (!GR_Shader_Create(record) && record->errorText.empty()) {
            DebugLogConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                   record->name);
            record->errorText = "Invalid shader";
        }
    }
    return true;
}

void Shaders_FreeAll()
{
    // The selection must not keep a record that is going away.
    if (Shader_GetPending() != nullptr || Shader_GetCurrent() != nullptr) {
        Shader_SetNext(nullptr);
        Shader_Apply();
    }
    s_table.clear();
}

int32_t Shader_Count() { return int32_t(s_table.size()); }

ShaderRecord* Shader_Lookup(int32_t id)
{
    return id >= 0 && size_t(id) < s_table.size() ? s_table[size_t(id)].get() : nullptr;
}

bool Shader_Exists(int32_t id) { return Shader_Lookup(id) != nullptr; }

int32_t Shader_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (const auto& r : s_table)
        if (std::strcmp(r->name, name) == 0)
            return r->index;
    return -1;
}

const char* Shader_GetName(int32_t id)
{
    const ShaderRecord* r = Shader_Lookup(id);
    return r != nullptr && r->name != nullptr && r->name[0] != '\0' ? r->name : "<undefined>";
}

void Shader_Set(int32_t id)
{
    ShaderRecord* record = nullptr;
    if (id != -1) {
        record = Shader_Lookup(id);
        if (record == nullptr) {
            Error_Report("Illegal shader handle");
            return;
        }
    }
    Shader_SetNext(record);
    if (Shader_Changed())
        Shader_Apply();
}

void Shader_Reset()
{
    Flush();
    if (Shader_GetPending() == nullptr)
        return;
    Shader_SetNext(nullptr);
    if (Shader_Changed())
        Shader_Apply();
}

ShaderRecord* Shader_FindSDF() { return Shader_Lookup(Shader_FindByName("__tb_sdf_shader")); }

bool Shader_SetUniformValues(int argc, const RValue* args)
{
    FlushAndApply();
    const int n = std::clamp(argc - 1, 0, 4);
    double v[4] = {};
    for (int i = 0; i < n; ++i) {
        const RValue* a = &args[i + 1];
        v[i] = RValue_Kind(a) == KIND_NUMBER ? a->real : RValue_GetReal(a);
    }
    return GR_Shader_SetUniformF(RValue_GetInt32(&args[0]), n, v[0], v[1], v[2], v[3]);
}

int32_t Shader_TextureFromValue(const RValue* value)
{
    const bool pointer = RValue_Kind(value) == KIND_PTR;
    const int64_t n = pointer ? int64_t(intptr_t(value->ptr)) : RValue_GetInt64(value);
    if (n >= 0 && n < INT32_MAX && Texture_GetRecord(int32_t(n)) != nullptr &&
        Texture_EnsureLoaded(int32_t(n), true, false, false, true))
        return int32_t(n);
    // Only a pointer value above the texture numbers is an entry's address:
    // a number is never read as one, so scripts cannot make the runner read
    // memory of their choosing.
    if (!pointer || n == -1 || uint64_t(n) <= uint64_t(Texture_Count()))
        return -1;
    const int32_t id = TPE_Get(value->ptr).texture;
    return Texture_GetRecord(id) != nullptr && Texture_EnsureLoaded(id, true, false, false, true) ? id : -1;
}

void Shader_SetStageTexture(int32_t stage, const RValue* value)
{
    Flush();
    const int32_t id = Shader_TextureFromValue(value);
    const TextureRecord* r = id >= 0 ? Texture_Prepare(id, false, false, false, true) : nullptr;
    GR_SetTexture(stage, r != nullptr ? r->texture : nullptr);
}

void ShaderFunctions_Register() { BuiltinFunction_RegisterAll(kShaderBuiltins); }

void Shaders_Install()
{
    GameData_SetChunkReader(GameData_Tag("SHDR"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Shaders_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the SHDR chunk was refused\n");
    });
}
