// The buffer built-ins. Each checks its buffer id first ("Illegal Buffer
// Index %d" through the error reporter ends it), sets the result it names
// before the work, and passes offsets and sizes to the buffer unchanged.
#include "data/buffer_registry.h"

#include "data/buffer_async.h"
#include "code/builtin_functions.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

void SetReal(RValue& result, double value)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, value);
}

int32_t IntArg(RValue* args, int index) { return RValue_GetInt32Arg(args, index); }
const char* TextArg(RValue* args, int index) { return RValue_GetStringArg(args, index); }

// The buffer of an id argument, or null after reporting it.
Buffer_Standard* BufferArg(RValue* args, int index, const char* message = "Illegal Buffer Index %d")
{
    const int id = IntArg(args, index);
    Buffer_Standard* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        Error_Report(message, id);
    return buffer;
}

// The integer value of an id argument of any numeric, string or reference
// kind, without an error; false for other kinds.
bool QuietId(const RValue* v, int* id)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: *id = Double_ToInt32Trunc(v->real); return true;
    case KIND_INT32: *id = v->i32; return true;
    case KIND_INT64:
    case KIND_REF: *id = static_cast<int>(v->i64); return v->i64 >= INT_MIN && v->i64 <= INT_MAX;
    case KIND_STRING: {
        double d;
        if (!String_ParseNumber(RValue_StringText(v), &d))
            return false;
        *id = Double_ToInt32Trunc(d);
        return true;
    }
    default: return false;
    }
}

Buffer_Standard* QuietBuffer(const RValue* v)
{
    int id;
    return QuietId(v, &id) ? Buffer_Get(id) : nullptr;
}

// A new buffer filled by the routine, stored when it succeeded.
template <class Fill>
void NewFilledBuffer(RValue& result, Fill fill)
{
    auto* buffer = new Buffer_Standard(); // an empty grow buffer
    if (fill(buffer))
        SetReal(result, Buffer_Add(buffer));
    else
        delete buffer;
}

// A compressed or decompressed block as a new buffer of the source's type and alignment.
void StoreBlock(RValue& result, const Buffer_Standard* source, uint8_t* block, int length)
{
    if (block == nullptr || length == 0) {
        Memory_Free(block);
        return;
    }
    SetReal(result, Buffer_CreateFromData(block, length, true, source->type, source->alignment));
}

// --- the built-ins -----------------------------------------------------------------------------

void F_BUFFER_Create(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    const int size = IntArg(args, 0), type = IntArg(args, 1), alignment = IntArg(args, 2);
    if (size < 0) {
        Error_Report("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Error_Report("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    SetReal(result, Buffer_Create(size, type, alignment));
}

void F_BUFFER_Delete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = IntArg(args, 0);
    Buffer_Standard* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        return;
    if (buffer->useCount > 0) {
        Error_Report("Cannot delete buffer, it's in use by %d others", buffer->useCount);
        return;
    }
    Buffer_Delete(id);
}

void F_BUFFER_Write(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        SetReal(result, buffer->WriteTyped(IntArg(args, 1), &args[2]));
}

void F_BUFFER_Read(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, 0);
    Buffer_Standard* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    const int type = IntArg(args, 1);
    RValue value;
    const int status = buffer->ReadTyped(type, &value);
    if (status != BUFFER_OK && RValue_Kind(&value) == KIND_NUMBER && value.real == -3) {
        Error_Report("Attempting to read from outside the buffer, returning 0");
        return;
    }
    RValue_FreeIfRef(&result);
    result = value; // the read made it: its reference moves into the result
}

void F_BUFFER_Poke(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Poke(IntArg(args, 1), IntArg(args, 2), &args[3]);
}

void F_BUFFER_Peek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_Reset(&result);
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Peek(IntArg(args, 1), IntArg(args, 2), &result);
}

void F_BUFFER_Seek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        SetReal(result, buffer->Seek(IntArg(args, 1), IntArg(args, 2)));
}

void F_BUFFER_Save(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, 0);
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Save(TextArg(args, 1), 0, buffer->usedSize);
}

void F_BUFFER_Save_Ext(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Save(TextArg(args, 1), IntArg(args, 2), IntArg(args, 3));
}

void F_BUFFER_Load(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    const char* name = TextArg(args, 0);
    NewFilledBuffer(result, [name](Buffer_Standard* buffer) {
        if (buffer->Load(name, 0, -1, 0) != 0)
            return true;
        DebugLogConsole.Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return false;
    });
}

void F_BUFFER_Load_Ext(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Load(TextArg(args, 1), 0, -1, IntArg(args, 2));
}

void F_BUFFER_Load_Partial(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Load(TextArg(args, 1), IntArg(args, 2), IntArg(args, 3), IntArg(args, 4));
}

void F_BUFFER_Copy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, 0);
    Buffer_Standard* source = BufferArg(args, 0, "Illegal Source Buffer Index %d");
    if (source == nullptr)
        return;
    Buffer_Standard* destination = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
    if (destination == nullptr)
        return;
    if (source == destination) {
        Error_Report("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(IntArg(args, 1), IntArg(args, 2), destination, IntArg(args, 4));
}

void F_BUFFER_Exists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FreeIfRef(&result);
    RValue_FromBool(&result, QuietBuffer(&args[0]) != nullptr);
}

void F_BUFFER_Get_Type(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Buffer_Standard* buffer = QuietBuffer(&args[0]);
    SetReal(result, buffer != nullptr ? buffer->type : -1);
}

void F_BUFFER_Get_Alignment(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Buffer_Standard* buffer = QuietBuffer(&args[0]);
    SetReal(result, buffer != nullptr ? buffer->alignment : -1);
}

void F_BUFFER_Fill(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Fill(IntArg(args, 1), IntArg(args, 4), IntArg(args, 2), &args[3], -1, true);
}

void F_BUFFER_Get_Size(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        SetReal(result, buffer->size);
}

void F_BUFFER_Tell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        SetReal(result, buffer->position);
}

void F_BUFFER_Resize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Resize(IntArg(args, 1));
}

void F_BUFFER_MD5(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->MD5(&result, IntArg(args, 1), IntArg(args, 2));
}

void F_BUFFER_SHA1(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->SHA1(&result, IntArg(args, 1), IntArg(args, 2));
}

void F_BUFFER_CRC32(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->CRC32(&result, IntArg(args, 1), IntArg(args, 2));
}

void F_BUFFER_Base64_Encode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Base64Encode(&result, IntArg(args, 1), IntArg(args, 2));
}

void F_BUFFER_Base64_Decode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    const char* text = TextArg(args, 0);
    NewFilledBuffer(result, [text](Buffer_Standard* buffer) { return buffer->Base64Decode(text, 0, -1) != 0; });
}

void F_BUFFER_Base64_Decode_Ext(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0))
        buffer->Base64Decode(TextArg(args, 1), IntArg(args, 2), -1);
}

void F_BUFFER_Sizeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, Buffer_DataTypeSize(IntArg(args, 0)));
}

void F_BUFFER_Get_Address(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (Buffer_Standard* buffer = BufferArg(args, 0)) {
        RValue_FreeIfRef(&result);
        RValue_Set(&result, KIND_PTR, static_cast<int64_t>(reinterpret_cast<intptr_t>(buffer->data)));
    }
}

// The buffer and an existing surface of the arguments, or null after the report.
Buffer_Standard* SurfaceArgs(RValue* args, int* surface)
{
    Buffer_Standard* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return nullptr;
    *surface = IntArg(args, 1);
    int width, height, format;
    const auto info = g_BufferGraphicsHooks.surfaceInfo;
    if (info == nullptr || !info(*surface, &width, &height, &format)) {
        Error_Report("surface does not exist %d", *surface);
        return nullptr;
    }
    return buffer;
}

void F_BUFFER_Get_Surface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int surface;
    if (Buffer_Standard* buffer = SurfaceArgs(args, &surface)) {
        buffer->Seek(0, IntArg(args, 2));
        buffer->GetSurface(surface);
    }
}

void F_BUFFER_Set_Surface(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int surface;
    if (Buffer_Standard* buffer = SurfaceArgs(args, &surface))
        buffer->SetSurface(surface, IntArg(args, 2));
}

void F_BUFFER_Set_Used_Size(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Buffer_Standard* buffer = BufferArg(args, 0);
    if (buffer == nullptr)
        return;
    const int size = IntArg(args, 1);
    if (size < 0) {
        Error_Report("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    buffer->usedSize = std::min(std::max(buffer->usedSize, size), buffer->size);
}

// --- vertex buffers ----------------------------------------------------------------------------

struct VertexSource {
    const uint8_t* data;
    int count;
    bool frozen;
    int format;
};

bool FindVertexBuffer(int index, VertexSource* v)
{
    const auto find = g_BufferGraphicsHooks.vertexBuffer;
    return find != nullptr && find(index, &v->data, &v->count, &v->frozen, &v->format);
}

bool FormatStride(int format, int* stride)
{
    const auto find = g_BufferGraphicsHooks.vertexFormatStride;
    return format != -1 && find != nullptr && find(format, stride) && *stride > 0;
}

// The checks both creation forms share; false after the report.
bool CheckSourceVertexBuffer(const char* name, int index, int alignment, VertexSource* v)
{
    if (!FindVertexBuffer(index, v)) {
        Error_Report("%s: Specified vertex buffer doesn't exist.", name);
        return false;
    }
    if (v->frozen) {
        Error_Report("%s: Can't create buffer from frozen vertex buffer.", name);
        return false;
    }
    if (v->count <= 0 || v->format == -1) {
        Error_Report("%s: Can't create buffer from empty vertex buffer.", name);
        return false;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Error_Report("%s: Illegal alignment size", name);
        return false;
    }
    return true;
}

// Checks the first vertex and the count against the vertex buffer and cuts
// the count to what remains; false after the report.
bool CheckVertexRange(const char* name, const VertexSource& v, int first, int* count, int* stride)
{
    if (*count <= 0) {
        Error_Report("%s: Specified number of verts invalid.", name);
        return false;
    }
    if (first < 0 || first >= v.count) {
        Error_Report("%s: Specified start vertex out of range.", name);
        return false;
    }
    *count = std::min(*count, v.count - first);
    if (!FormatStride(v.format, stride)) {
        Error_Report("%s: vertex format is invalid.", name);
        return false;
    }
    return true;
}

// A new buffer of count vertices copied from the first; its id in the result.
void CreateFromVertices(RValue& result, const VertexSource& v, int first, int count, int stride, int type,
                        int alignment)
{
    const int64_t bytes = int64_t(count) * stride;
    const int id = bytes <= INT32_MAX ? Buffer_Create(static_cast<int>(bytes), type, alignment) : -1;
    SetReal(result, id);
    Buffer_Standard* buffer = Buffer_Get(id);
    if (buffer == nullptr) {
        Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    Buffer_WriteRegion(buffer, v.data + int64_t(first) * stride, static_cast<int>(bytes), 0, static_cast<int>(bytes),
                       0, false, false, false);
}

void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    static const char kName[] = "buffer_create_from_vertex_buffer";
    SetReal(result, -1);
    VertexSource v;
    const int index = IntArg(args, 0), type = IntArg(args, 1), alignment = IntArg(args, 2);
    int stride = 0;
    if (!CheckSourceVertexBuffer(kName, index, alignment, &v))
        return;
    if (!FormatStride(v.format, &stride)) {
        Error_Report("%s: Can't create buffer from empty vertex buffer.", kName); // a format that is gone
        return;
    }
    CreateFromVertices(result, v, 0, v.count, stride, type, alignment);
}

void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    static const char kName[] = "buffer_create_from_vertex_buffer_ext";
    SetReal(result, -1);
    VertexSource v;
    const int index = IntArg(args, 0), type = IntArg(args, 1), alignment = IntArg(args, 2);
    const int first = IntArg(args, 3);
    int count = IntArg(args, 4), stride = 0;
    if (!CheckSourceVertexBuffer(kName, index, alignment, &v) || !CheckVertexRange(kName, v, first, &count, &stride))
        return;
    CreateFromVertices(result, v, first, count, stride, type, alignment);
}

void F_BUFFER_Copy_From_Vertex_Buffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    static const char kName[] = "buffer_copy_from_vertex_buffer";
    VertexSource v;
    const int index = IntArg(args, 0), first = IntArg(args, 1);
    int count = IntArg(args, 2), stride = 0;
    if (!FindVertexBuffer(index, &v)) {
        Error_Report("%s: Illegal Vertex Buffer Index", kName);
        return;
    }
    if (v.frozen) {
        Error_Report("%s: Can't copy from frozen vertex buffer.", kName);
        return;
    }
    if (v.count <= 0 || v.format == -1) {
        Error_Report("%s: Can't copy from empty vertex buffer.", kName);
        return;
    }
    if (!CheckVertexRange(kName, v, first, &count, &stride))
        return;
    Buffer_Standard* destination = Buffer_Get(IntArg(args, 3));
    if (destination == nullptr) {
        Error_Report("%s: Illegal Destination Buffer Index", kName);
        return;
    }
    const int64_t total = int64_t(v.count) * stride;
    if (total > INT32_MAX)
        return;
    Buffer_WriteRegion(destination, v.data, static_cast<int>(total), first * stride, count * stride, IntArg(args, 4),
                       destination->type == BUFFER_GROW || destination->size == 0, destination->type == BUFFER_WRAP,
                       false);
}

// --- compression -------------------------------------------------------------------------------

void F_BUFFER_Compress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    Buffer_Standard* buffer = BufferArg(args, 0, "Error in buffer_compress(): Illegal Buffer Index");
    if (buffer == nullptr)
        return;
    int length = 0;
    uint8_t* block = buffer->Compress(IntArg(args, 1), IntArg(args, 2), &length);
    StoreBlock(result, buffer, block, length);
}

void F_BUFFER_Decompress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, -1);
    Buffer_Standard* buffer = BufferArg(args, 0, "Error in buffer_decompress(): Illegal Buffer Index");
    if (buffer == nullptr)
        return;
    int length = 0;
    uint8_t* block = buffer->Decompress(&length);
    StoreBlock(result, buffer, block, length);
}

// Registration order fixes each built-in's index.
constexpr BuiltinFunctionDef kBufferFunctions[] = {
    {"buffer_create", F_BUFFER_Create, 3},
    {"buffer_delete", F_BUFFER_Delete, 1},
    {"buffer_write", F_BUFFER_Write, 3},
    {"buffer_read", F_BUFFER_Read, 2},
    {"buffer_poke", F_BUFFER_Poke, 4},
    {"buffer_peek", F_BUFFER_Peek, 3},
    {"buffer_seek", F_BUFFER_Seek, 3},
    {"buffer_save", F_BUFFER_Save, 2},
    {"buffer_save_ext", F_BUFFER_Save_Ext, 4},
    {"buffer_load", F_BUFFER_Load, 1},
    {"buffer_load_ext", F_BUFFER_Load_Ext, 3},
    {"buffer_load_partial", F_BUFFER_Load_Partial, 5},
    {"buffer_save_async", F_BUFFER_Save_Async, 4},
    {"buffer_load_async", F_BUFFER_Load_Async, 4},
    {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
    {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
    {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
    {"buffer_copy", F_BUFFER_Copy, 5},
    {"buffer_exists", F_BUFFER_Exists, 1},
    {"buffer_get_type", F_BUFFER_Get_Type, 1},
    {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1},
    {"buffer_fill", F_BUFFER_Fill, 5},
    {"buffer_get_size", F_BUFFER_Get_Size, 1},
    {"buffer_tell", F_BUFFER_Tell, 1},
    {"buffer_resize", F_BUFFER_Resize, 2},
    {"buffer_md5", F_BUFFER_MD5, 3},
    {"buffer_sha1", F_BUFFER_SHA1, 3},
    {"buffer_crc32", F_BUFFER_CRC32, 3},
    {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3},
    {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1},
    {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3},
    {"buffer_sizeof", F_BUFFER_Sizeof, 1},
    {"buffer_get_address", F_BUFFER_Get_Address, 1},
    {"buffer_get_surface", F_BUFFER_Get_Surface, 3},
    {"buffer_set_surface", F_BUFFER_Set_Surface, 3},
    {"buffer_set_used_size", F_BUFFER_Set_Used_Size, 2},
    {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
    {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5},
    {"buffer_compress", F_BUFFER_Compress, 3},
    {"buffer_decompress", F_BUFFER_Decompress, 1},
};
static_assert(std::size(kBufferFunctions) == 41);

} // namespace

void Buffer_RegisterFunctions() { BuiltinFunction_RegisterAll(kBufferFunctions); }
