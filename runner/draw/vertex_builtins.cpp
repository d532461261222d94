#include "draw/vertex_builtins.h"

#include "code/builtin_functions.h"
#include "core/game_data.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "gfx/gr_shader.h"
#include "gfx/texture.h"
#include "gfx/vertex_buffer.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

#define VERTEX_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

namespace {

void SetResult(RValue& result, double value) { RValue_AssignReal(&result, value); }

// --- formats ------------------------------------------------------------------------------------

VERTEX_BUILTIN(F_VertexFormatBegin)
{
    SetResult(result, -1);
    if (argc != 0) {
        Error_Report("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (!VertexFormat_Begin())
        Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.");
}

// The adders with fixed elements; the second spelling of colour and texcoord
// shares its routine and messages.
struct Adder {
    const char* name;
    int32_t type, usage;
};
constexpr Adder kAdders[] = {
    {"vertex_format_add_position", VFT_Float2, GRUsage_Position},
    {"vertex_format_add_position_3d", VFT_Float3, GRUsage_Position},
    {"vertex_format_add_colour", VFT_Colour, GRUsage_Colour},
    {"vertex_format_add_normal", VFT_Float3, GRUsage_Normal},
    {"vertex_format_add_textcoord", VFT_Float2, GRUsage_TexCoord},
};

template <int I> VERTEX_BUILTIN(F_VertexFormatAdd)
{
    const Adder& a = kAdders[I];
    if (!VertexFormat_Building())
        Error_Report("%s(): haven't started a new format.", a.name);
    else if (!VertexFormat_NextBit())
        Error_Report("%s(): Too many elements", a.name);
    else
        VertexFormat_AddElement(a.type, a.usage);
}

VERTEX_BUILTIN(F_VertexFormatAddCustom)
{
    int32_t type = RValue_GetInt32Arg(args, 0), usage = RValue_GetInt32Arg(args, 1);
    if (type < VFT_Float1 || type > VFT_UByte4) {
        Error_Report("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < GRUsage_Position || usage > GRUsage_Sample) {
        Error_Report("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices travel as texture coordinates.
    if (usage == GRUsage_BlendWeight || usage == GRUsage_BlendIndices) usage = GRUsage_TexCoord;
    if (VertexFormat_Building()) VertexFormat_AddElement(type, usage);
}

VERTEX_BUILTIN(F_VertexFormatEnd)
{
    int32_t id = VertexFormat_End();
    if (id < 0) {
        SetResult(result, -1);
        Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    SetResult(result, id);
}

VERTEX_BUILTIN(F_VertexFormatDelete) { VertexFormat_Delete(uint32_t(RValue_GetInt32Arg(args, 0))); }

// --- buffers ------------------------------------------------------------------------------------

// A buffer that can be written: in the table and not frozen.
VertexBuffer* Writable(int32_t id)
{
    VertexBuffer* vb = VertexBuffer_Get(id);
    return vb && !vb->frozen ? vb : nullptr;
}

int32_t NewBuffer(uint32_t capacity) { return VertexBuffer_New(std::max<uint32_t>(capacity, 256)); }

VERTEX_BUILTIN(F_VertexCreateBuffer)
{
    SetResult(result, -1);
    if (argc != 0) {
        Error_Report("vertex_create_buffer: Illegal argument count");
        return;
    }
    SetResult(result, VertexBuffer_New(32768));
}

VERTEX_BUILTIN(F_VertexCreateBufferExt)
{
    // A negative size is taken as none (the least capacity), not as a huge one.
    int64_t size = RValue_GetInt64Arg(args, 0);
    SetResult(result, NewBuffer(size > 0 && size <= int64_t(UINT32_MAX) ? uint32_t(size) : 0));
}

VERTEX_BUILTIN(F_VertexDeleteBuffer)
{
    SetResult(result, -1);
    if (argc != 1) {
        Error_Report("vertex_delete_buffer: Illegal argument count");
        return;
    }
    int32_t id = RValue_GetInt32Arg(args, 0);
    if (!VertexBuffer_Get(id)) {
        Error_Report("vertex_delete_buffer: Invalid vertex buffer specified");
        return;
    }
    VertexBuffer_Delete(id);
}

VERTEX_BUILTIN(F_VertexBegin)
{
    VertexBuffer* vb = Writable(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* f = VertexFormat_Find(uint32_t(RValue_GetInt32Arg(args, 1)));
    if (!f) {
        Error_Report("Illegal vertex format specified");
        return;
    }
    VertexBuffer_Begin(vb, f);
}

VERTEX_BUILTIN(F_VertexEnd)
{
    VertexBuffer* vb = Writable(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("Illegal vertex buffer specified.");
        return;
    }
    if (vb->writtenMask) {
        Error_Report("Must finish writing vertex before end.");
        return;
    }
    VertexBuffer_End(vb);
}

// --- writers ------------------------------------------------------------------------------------

enum Encoding { ENC_Floats, ENC_Colour, ENC_ARGB, ENC_UByte4 };

struct Writer {
    const char* name;
    int argc;
    bool byUsage; // else by type alone
    int32_t usage, type;
    Encoding encoding;
    int values; // floats written
};
constexpr Writer kWriters[] = {
    {"vertex_position", 3, true, GRUsage_Position, VFT_Float2, ENC_Floats, 2},
    {"vertex_position_3d", 4, true, GRUsage_Position, VFT_Float3, ENC_Floats, 3},
    {"vertex_colour", 3, true, GRUsage_Colour, VFT_Colour, ENC_Colour, 0},
    {"vertex_argb", 2, true, GRUsage_Colour, VFT_Colour, ENC_ARGB, 0},
    {"vertex_texcoord", 3, true, GRUsage_TexCoord, VFT_Float2, ENC_Floats, 2},
    {"vertex_normal", 4, true, GRUsage_Normal, VFT_Float3, ENC_Floats, 3},
    {"vertex_float1", 2, false, 0, VFT_Float1, ENC_Floats, 1},
    {"vertex_float2", 3, false, 0, VFT_Float2, ENC_Floats, 2},
    {"vertex_float3", 4, false, 0, VFT_Float3, ENC_Floats, 3},
    {"vertex_float4", 5, false, 0, VFT_Float4, ENC_Floats, 4},
    {"vertex_ubyte4", 5, false, 0, VFT_UByte4, ENC_UByte4, 0},
};
enum { W_Position, W_Position3D, W_Colour, W_ARGB, W_TexCoord, W_Normal, W_Float1, W_Float2, W_Float3, W_Float4,
       W_UByte4 };

// The bytes of a writer's value; answers their count.
uint32_t Encode(const Writer& w, const RValue* args, uint8_t out[16])
{
    uint32_t word = 0;
    switch (w.encoding) {
    case ENC_Floats:
        for (int i = 0; i < w.values; ++i) {
            float f = RValue_GetFloatArg(args, 1 + i);
            std::memcpy(out + 4 * i, &f, 4);
        }
        return uint32_t(w.values) * 4;
    case ENC_Colour: {
        double a = std::floor(RValue_GetDoubleArg(args, 2) * 255.0);
        uint32_t alpha = a >= 255.0 ? 255 : a < 0 || a != a ? 0 : uint32_t(a);
        word = (uint32_t(RValue_GetInt32Arg(args, 1)) & 0xFFFFFF) | alpha << 24;
        break;
    }
    case ENC_ARGB: word = RValue_GetUInt32Arg(args, 1); break;
    case ENC_UByte4:
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(RValue_GetInt32Arg(args, 1 + i));
        return 4;
    }
    std::memcpy(out, &word, 4);
    return 4;
}

template <int I> VERTEX_BUILTIN(F_VertexWriteChecked)
{
    const Writer& w = kWriters[I];
    if (argc != w.argc) {
        Error_Report("VERTEX BUILDER: Illegal argument count");
        return;
    }
    VertexBuffer* vb = Writable(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    if (vb->writingFormat == -1) {
        Error_Report("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    const VertexFormat* f = VertexFormat_Find(uint32_t(vb->writingFormat));
    if (!f) {
        Error_Report("VERTEX BUILDER: vertex format invalid\n\n");
        return;
    }
    if (vb->writtenMask == 0 && !VertexBuffer_Reserve(vb)) {
        Error_Report("VERTEX BUILDER: Out of memory");
        return;
    }
    const VertexFormatElement* target = nullptr;
    bool matched = false;
    for (const VertexFormatElement& e : f->elements) {
        if (e.type != w.type || (w.byUsage && e.usage != w.usage)) continue;
        matched = true;
        if (!(vb->writtenMask & e.bit)) {
            target = &e;
            break;
        }
    }
    if (!target) {
        Error_Report(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                             : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return;
    }
    if (w.byUsage)
        for (const VertexFormatElement& e : f->elements) {
            if (&e == target) break;
            if (!(vb->writtenMask & e.bit))
                DebugLogConsole.Output("warning - %s - vertex buffer is being filled out of order, should be filled "
                                       "in same order as format declaration\n",
                                       w.name);
        }
    uint8_t bytes[16];
    Encode(w, args, bytes);
    VertexBuffer_WriteElement(vb, f, *target, bytes);
}

// Release mode: one room test and one store. An id that names no buffer
// being written stores nothing.
template <int I> VERTEX_BUILTIN(F_VertexWriteFast)
{
    VertexBuffer* vb = VertexBuffer_Get(RValue_GetInt32Arg(args, 0));
    if (!vb || vb->frozen || vb->writingFormat == -1) return;
    uint8_t bytes[16];
    uint32_t n = Encode(kWriters[I], args, bytes);
    if (!VertexBuffer_Reserve(vb)) return;
    VertexBuffer_Append(vb, bytes, n);
}

// --- submitting and freezing --------------------------------------------------------------------

// A texture reference: -1 for none, a texture id (surface_get_texture's
// pointer value, or a plain number), or a texture-page entry the runner
// knows (TextureRef_Resolve): a pointer value from anywhere else is never
// read, and the buffer draws untextured.
GRTexture* TextureFromReference(const RValue* reference)
{
    const uint32_t kind = RValue_Kind(reference);
    if (kind != KIND_PTR && !RValue_IsNumericKind(kind))
        return nullptr;
    const intptr_t value = kind == KIND_PTR ? intptr_t(reference->i64) : intptr_t(RValue_GetReal(reference));
    TexturePageEntry entry;
    int32_t id = -1;
    const TextureRefKind k = TextureRef_Resolve(reinterpret_cast<const void*>(value), &entry, &id);
    if (k != TEXREF_ID && k != TEXREF_ENTRY)
        return nullptr;
    TextureRecord* r = Texture_Prepare(id, false, false, false, true);
    return r != nullptr ? r->texture : nullptr;
}

void Submit(VertexBuffer* vb, int kind, const RValue* texture)
{
    GRTexture* t = TextureFromReference(texture);
    if (!vb->frozen || kind == PR_TRIANGLEFAN) {
        const VertexFormat* f = VertexFormat_Find(uint32_t(vb->dataFormat));
        if (!f) {
            Error_Report("vertex_submit: vertex format invalid");
            return;
        }
        constexpr uint32_t kNeeds = 1u << GRUsage_Position | 1u << GRUsage_Colour;
        if (!Shader_GetCurrent() && (f->usageMask & kNeeds) != kNeeds) {
            Error_Report("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you "
                         "need position and colour)");
            return;
        }
    }
    VertexBuffer_Submit(vb, kind, t);
}

VERTEX_BUILTIN(F_VertexSubmitChecked)
{
    SetResult(result, -1);
    if (argc != 3) {
        Error_Report("vertex_submit: Illegal argument count");
        return;
    }
    VertexBuffer* vb = VertexBuffer_Get(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    if (vb->dataFormat == -1) {
        Error_Report("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    int kind = RValue_GetInt32Arg(args, 1);
    if (kind < PR_POINTLIST || kind > (vb->frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN)) {
        Error_Report("vertex_submit: Primitive type error.");
        return;
    }
    Submit(vb, kind, &args[2]);
}

VERTEX_BUILTIN(F_VertexSubmitFast)
{
    SetResult(result, -1);
    VertexBuffer* vb = VertexBuffer_Get(RValue_GetInt32Arg(args, 0));
    int kind = RValue_GetInt32Arg(args, 1);
    // What the checked form reports is skipped here without a word.
    if (!vb || argc < 3 || vb->dataFormat == -1 || kind < PR_POINTLIST || kind > PR_TRIANGLEFAN) return;
    Submit(vb, kind, &args[2]);
}

VERTEX_BUILTIN(F_VertexFreezeChecked)
{
    SetResult(result, -1);
    if (argc != 1) {
        Error_Report("vertex_freeze: Illegal argument count");
        return;
    }
    VertexBuffer* vb = Writable(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    if (vb->writingFormat != -1) {
        Error_Report("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(vb);
    SetResult(result, 0);
}

VERTEX_BUILTIN(F_VertexFreezeFast)
{
    SetResult(result, -1);
    VertexBuffer* vb = Writable(RValue_GetInt32Arg(args, 0));
    if (!vb || vb->writingFormat != -1) return;
    VertexBuffer_Freeze(vb);
    SetResult(result, 0);
}

// --- queries and script buffers -----------------------------------------------------------------

VERTEX_BUILTIN(F_VertexGetNumber)
{
    SetResult(result, 0);
    if (argc != 1) {
        Error_Report("vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* vb = VertexBuffer_Get(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    SetResult(result, vb->vertexCount);
}

VERTEX_BUILTIN(F_VertexGetBufferSize)
{
    SetResult(result, -1);
    const VertexBuffer* vb = VertexBuffer_Get(RValue_GetInt32Arg(args, 0));
    if (!vb) {
        Error_Report("Vertex Buffer index is out of range");
        return;
    }
    SetResult(result, vb->capacity);
}

// The checks both creations from a script buffer share; null after the report.
Buffer_Standard* SourceAndFormat(const char* name, int argc, int expected, const RValue* args,
                                 const VertexFormat** format)
{
    if (argc != expected) {
        Error_Report("%s: Illegal argument count", name);
        return nullptr;
    }
    Buffer_Standard* source = Buffer_Get(RValue_GetInt32Arg(args, 0));
    if (!source) {
        Error_Report("%s: specified buffer doesn't exists", name);
        return nullptr;
    }
    *format = VertexFormat_Find(uint32_t(RValue_GetInt32Arg(args, 1)));
    if (!*format || !(*format)->stride) {
        Error_Report("%s: specified vertex format doesn't exist", name);
        return nullptr;
    }
    return source;
}

VERTEX_BUILTIN(F_VertexCreateBufferFromBuffer)
{
    static const char kName[] = "vertex_create_buffer_from_buffer";
    SetResult(result, -1);
    const VertexFormat* f = nullptr;
    Buffer_Standard* source = SourceAndFormat(kName, argc, 2, args, &f);
    if (!source) return;
    uint32_t used = uint32_t(std::clamp(source->usedSize, 0, source->size));
    int32_t id = NewBuffer(used);
    VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb || !VertexBuffer_SetData(vb, f, source->data, used, int32_t(used / f->stride))) {
        VertexBuffer_Delete(id);
        Error_Report("%s: could not create vertex buffer", kName);
        return;
    }
    SetResult(result, id);
}

VERTEX_BUILTIN(F_VertexCreateBufferFromBufferExt)
{
    static const char kName[] = "vertex_create_buffer_from_buffer_ext";
    SetResult(result, -1);
    const VertexFormat* f = nullptr;
    Buffer_Standard* source = SourceAndFormat(kName, argc, 4, args, &f);
    if (!source) return;
    int32_t offset = RValue_GetInt32Arg(args, 2), count = RValue_GetInt32Arg(args, 3);
    uint64_t bytes = uint64_t(f->stride) * uint64_t(std::max(count, 0));
    int32_t id = count > 0 && bytes <= INT32_MAX ? VertexBuffer_New(uint32_t(bytes)) : -1;
    VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb) {
        Error_Report("%s: could not create vertex buffer", kName);
        return;
    }
    // Wrap buffers are read round their end; others give what they hold and the rest stays zero.
    Buffer_CopyRegion(vb->data.data(), int(bytes), source->data, source->size, offset, int(bytes), 0, false,
                      source->type == BUFFER_WRAP);
    vb->dataFormat = int32_t(f->id);
    vb->vertexCount = count;
    vb->length = uint32_t(bytes);
    SetResult(result, id);
}

// --- the buffers' view of vertex buffers ----------------------------------------------------------

bool VertexBufferInfo(int index, const uint8_t** data, int* vertexCount, bool* frozen, int* format)
{
    const VertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) return false;
    *data = vb->data.empty() ? nullptr : vb->data.data();
    *vertexCount = vb->vertexCount;
    *frozen = vb->frozen;
    *format = vb->dataFormat;
    return true;
}

bool VertexFormatStride(int format, int* stride)
{
    const VertexFormat* f = VertexFormat_Find(uint32_t(format));
    if (!f) return false;
    *stride = int(f->stride);
    return true;
}

// The routines release mode swaps, by name.
struct Swappable {
    const char* name;
    TRoutine checked, fast;
};
#define WRITER(name, index) {name, F_VertexWriteChecked<index>, F_VertexWriteFast<index>}
const Swappable kSwappable[] = {
    WRITER("vertex_position", W_Position),   WRITER("vertex_position_3d", W_Position3D),
    WRITER("vertex_colour", W_Colour),       WRITER("vertex_color", W_Colour),
    WRITER("vertex_argb", W_ARGB),           WRITER("vertex_texcoord", W_TexCoord),
    WRITER("vertex_normal", W_Normal),       WRITER("vertex_float1", W_Float1),
    WRITER("vertex_float2", W_Float2),       WRITER("vertex_float3", W_Float3),
    WRITER("vertex_float4", W_Float4),       WRITER("vertex_ubyte4", W_UByte4),
    {"vertex_submit", F_VertexSubmitChecked, F_VertexSubmitFast},
    {"vertex_freeze", F_VertexFreezeChecked, F_VertexFreezeFast},
};
#undef WRITER

TRoutine Checked(const char* name)
{
    for (const Swappable& s : kSwappable)
        if (std::strcmp(s.name, name) == 0) return s.checked;
    return nullptr;
}

} // namespace

void VertexFormatFunctions_Register()
{
    static const BuiltinFunctionDef kFormats[] = {
        {"vertex_format_begin", F_VertexFormatBegin, 0},
        {"vertex_format_add_position", F_VertexFormatAdd<0>, 0},
        {"vertex_format_add_position_3d", F_VertexFormatAdd<1>, 0},
        {"vertex_format_add_colour", F_VertexFormatAdd<2>, 0},
        {"vertex_format_add_color", F_VertexFormatAdd<2>, 0},
        {"vertex_format_add_normal", F_VertexFormatAdd<3>, 0},
        {"vertex_format_add_textcoord", F_VertexFormatAdd<4>, 0},
        {"vertex_format_add_texcoord", F_VertexFormatAdd<4>, 0},
        {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
        {"vertex_format_end", F_VertexFormatEnd, 0},
        {"vertex_format_delete", F_VertexFormatDelete, 1},
    };
    BuiltinFunction_RegisterAll(kFormats);
}

void VertexBufferFunctions_Register()
{
    // Made once: the checked writers are found by name, and every run's
    // registration would search for them again.
    static const BuiltinFunctionDef kBuffers[] = {
        {"vertex_create_buffer", F_VertexCreateBuffer, 0},
        {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1},
        {"vertex_delete_buffer", F_VertexDeleteBuffer, 1},
        {"vertex_begin", F_VertexBegin, 2},
        {"vertex_end", F_VertexEnd, 1},
        {"vertex_position", Checked("vertex_position"), 3},
        {"vertex_position_3d", Checked("vertex_position_3d"), 4},
        {"vertex_colour", Checked("vertex_colour"), 3},
        {"vertex_color", Checked("vertex_color"), 3},
        {"vertex_argb", Checked("vertex_argb"), 2},
        {"vertex_texcoord", Checked("vertex_texcoord"), 3},
        {"vertex_normal", Checked("vertex_normal"), 4},
        {"vertex_float1", Checked("vertex_float1"), 2},
        {"vertex_float2", Checked("vertex_float2"), 3},
        {"vertex_float3", Checked("vertex_float3"), 4},
        {"vertex_float4", Checked("vertex_float4"), 5},
        {"vertex_ubyte4", Checked("vertex_ubyte4"), 5},
        {"vertex_submit", F_VertexSubmitChecked, 3},
        {"vertex_freeze", F_VertexFreezeChecked, 1},
        {"vertex_get_number", F_VertexGetNumber, 1},
        {"vertex_get_buffer_size", F_VertexGetBufferSize, 1},
        {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2},
        {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4},
    };
    BuiltinFunction_RegisterAll(kBuffers);
    g_BufferGraphicsHooks.vertexBuffer = VertexBufferInfo;
    g_BufferGraphicsHooks.vertexFormatStride = VertexFormatStride;
}

void VertexFunctions_SelectWriters(bool checked)
{
    for (const Swappable& s : kSwappable) BuiltinFunction_Replace(s.name, checked ? s.checked : s.fast);
}
