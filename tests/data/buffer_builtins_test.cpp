#include "buffer_support.h"

#include "code/builtin_functions.h"
#include "core/builtin_call_support.h"
#include "data/buffer_registry.h"
#include "value/array.h"
#include "value/crc32.h"
#include "value/text.h"
#include "value/value_support.h"

#include <initializer_list>

namespace {

// The buffer group registered alone in a fresh built-in table; every buffer
// is gone at the end.
class BufferBuiltins : public ::testing::Test {
protected:
    BufferBuiltins()
    {
        BuiltinFunction_FreeTable();
        Buffer_Init();
    }
    ~BufferBuiltins() override
    {
        Buffer_DeleteAll();
        BuiltinFunction_FreeTable();
        g_BufferGraphicsHooks = {};
    }

    // Calls the built-in by name with the arguments; the result.
    RValue Call(const char* name, std::initializer_list<CallArg> arguments)
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int count;
        EXPECT_TRUE(BuiltinFunction_GetEntry(id, &entry, &routine, &count));
        EXPECT_EQ(count, static_cast<int>(arguments.size())) << name;
        std::vector<RValue> args = CallArgValues(arguments);
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }
    double Number(const char* name, std::initializer_list<CallArg> arguments)
    {
        RValue r = Call(name, arguments);
        EXPECT_TRUE(RValue_IsNumericKind(r.kind)) << name;
        return RValue_Kind(&r) == KIND_NUMBER || RValue_Kind(&r) == KIND_BOOL ? r.real
               : RValue_Kind(&r) == KIND_INT32                               ? r.i32
                                                                            : double(r.i64);
    }
    std::string Text(const char* name, std::initializer_list<CallArg> arguments)
    {
        RValue r = Call(name, arguments);
        std::string text = RValue_Kind(&r) == KIND_STRING ? RValue_StringText(&r) : "<not a string>";
        RValue_Reset(&r);
        return text;
    }
    std::string Error(const char* name, std::initializer_list<CallArg> arguments)
    {
        return RaisedMessage([&] {
            RValue r = Call(name, arguments);
            RValue_Reset(&r);
        });
    }
    int Create(int size, int type, int alignment)
    {
        return static_cast<int>(Number("buffer_create", {Real(size), Real(type), Real(alignment)}));
    }

    ReporterState reporter_;
};

RValue Str(const char* text)
{
    RValue v;
    RValue_CreateString(&v, text);
    return v;
}

TEST_F(BufferBuiltins, RegisteredInOrderWithTheirArgumentCounts)
{
    const std::pair<const char*, int> expected[] = {
        {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
        {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
        {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
        {"buffer_copy", 5}, {"buffer_exists", 1}, {"buffer_get_type", 1}, {"buffer_get_alignment", 1},
        {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2}, {"buffer_md5", 3},
        {"buffer_sha1", 3}, {"buffer_crc32", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
        {"buffer_get_surface", 3}, {"buffer_set_surface", 3}, {"buffer_set_used_size", 2},
        {"buffer_create_from_vertex_buffer", 3}, {"buffer_create_from_vertex_buffer_ext", 5},
        {"buffer_copy_from_vertex_buffer", 5}, {"buffer_compress", 3}, {"buffer_decompress", 1},
    };
    ASSERT_EQ(BuiltinFunction_Count(), 41);
    for (int i = 0; i < 41; ++i) {
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int count;
        ASSERT_TRUE(BuiltinFunction_GetEntry(i, &entry, &routine, &count));
        EXPECT_STREQ(entry->name, expected[i].first);
        EXPECT_EQ(count, expected[i].second) << expected[i].first;
    }
}

TEST_F(BufferBuiltins, IdsAreReusedAndTheTableDoubles)
{
    EXPECT_EQ(Create(4, BUFFER_FIXED, 1), 0);
    EXPECT_EQ(Create(4, BUFFER_GROW, 1), 1);
    EXPECT_EQ(Create(4, BUFFER_WRAP, 1), 2);
    Call("buffer_delete", {Real(1)});
    EXPECT_EQ(Create(4, BUFFER_FAST, 1), 1);
    int highest, capacity;
    EXPECT_EQ(Buffer_CountUsed(&highest, &capacity), 3);
    EXPECT_EQ(capacity, 32);
    for (int i = 3; i < 33; ++i)
        EXPECT_EQ(Create(1, BUFFER_FIXED, 1), i);
    EXPECT_EQ(Buffer_CountUsed(&highest, &capacity), 33);
    EXPECT_EQ(highest, 32);
    EXPECT_EQ(capacity, 64);
    Buffer_DeleteAll();
    EXPECT_EQ(Buffer_CountUsed(&highest, &capacity), 0);
    EXPECT_EQ(highest, -1);
}

TEST_F(BufferBuiltins, CreateChecksItsArguments)
{
    EXPECT_EQ(Error("buffer_create", {Real(8), Real(0), Real(0)}), "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(Error("buffer_create", {Real(8), Real(0), Real(1025)}), "buffer_create: Illegal alignment size 1025");
    EXPECT_EQ(Error("buffer_create", {Real(-1), Real(0), Real(1)}), "buffer_create: Illegal size -1");
    EXPECT_EQ(Error("buffer_create", {Real(8), Real(5), Real(1)}),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    int highest, capacity;
    EXPECT_EQ(Buffer_CountUsed(&highest, &capacity), 0); // no slot kept
    const int id = Create(0, BUFFER_GROW, 1);
    EXPECT_EQ(Number("buffer_write", {Real(id), Real(BUFFER_U8), Real(1)}), 0);
    EXPECT_EQ(Number("buffer_get_size", {Real(id)}), 4);
    EXPECT_EQ(Number("buffer_get_type", {Real(id)}), BUFFER_GROW);
    EXPECT_EQ(Number("buffer_get_alignment", {Real(id)}), 1);
}

TEST_F(BufferBuiltins, InvalidIds)
{
    for (const char* name : {"buffer_get_size", "buffer_tell", "buffer_decompress"}) {
        const std::string expected = std::string(name) == "buffer_decompress"
                                         ? "Error in buffer_decompress(): Illegal Buffer Index"
                                         : "Illegal Buffer Index 7";
        EXPECT_EQ(Error(name, {Real(7)}), expected) << name;
    }
    EXPECT_EQ(Error("buffer_compress", {Real(-1), Real(0), Real(-1)}), "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(Error("buffer_write", {Real(3), Real(1), Real(1)}), "Illegal Buffer Index 3");
    // Never an error.
    EXPECT_EQ(Error("buffer_delete", {Real(7)}), "");
    EXPECT_EQ(Number("buffer_get_type", {Real(7)}), -1);
    EXPECT_EQ(Number("buffer_get_alignment", {Str("x")}), -1);
    const int id = Create(4, BUFFER_FIXED, 8);
    RValue exists = Call("buffer_exists", {Real(id)});
    EXPECT_EQ(RValue_Kind(&exists), KIND_BOOL);
    EXPECT_EQ(exists.real, 1);
    RValue text = Str("0"), int64;
    RValue_FromInt64(&int64, id);
    EXPECT_EQ(Call("buffer_exists", {text}).real, 1);
    EXPECT_EQ(Call("buffer_exists", {int64}).real, 1);
    EXPECT_EQ(Number("buffer_get_alignment", {int64}), 8);
    RValue_Reset(&text);
    RValue array;
    RValue_Set(&array, KIND_ARRAY, 0);
    array.arr = RefArray_Create();
    EXPECT_EQ(Error("buffer_exists", {array}), "");
    EXPECT_EQ(Call("buffer_exists", {array}).real, 0);
    delete array.arr;
}

TEST_F(BufferBuiltins, DeleteRefusesABufferInUse)
{
    const int id = Create(4, BUFFER_FIXED, 1);
    Buffer_Get(id)->useCount = 1;
    EXPECT_EQ(Error("buffer_delete", {Real(id)}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(Buffer_Get(id), nullptr);
    Buffer_Get(id)->useCount = 0;
    Call("buffer_delete", {Real(id)});
    EXPECT_EQ(Buffer_Get(id), nullptr);
}

TEST_F(BufferBuiltins, ReadWritePeekPokeSeek)
{
    const int fixed = Create(4, BUFFER_FIXED, 1);
    EXPECT_EQ(Number("buffer_write", {Real(fixed), Real(BUFFER_S16), Real(-2)}), 0);
    EXPECT_EQ(Number("buffer_write", {Real(fixed), Real(BUFFER_U32), Real(1)}), -2);
    EXPECT_EQ(Number("buffer_tell", {Real(fixed)}), 2);
    EXPECT_EQ(Number("buffer_seek", {Real(fixed), Real(0), Real(0)}), 0);
    EXPECT_EQ(Number("buffer_read", {Real(fixed), Real(BUFFER_S16)}), -2);
    EXPECT_EQ(Number("buffer_read", {Real(fixed), Real(99)}), 0);
    Call("buffer_seek", {Real(fixed), Real(2), Real(0)});
    EXPECT_EQ(Error("buffer_read", {Real(fixed), Real(BUFFER_U8)}),
              "Attempting to read from outside the buffer, returning 0");
    Call("buffer_poke", {Real(fixed), Real(3), Real(BUFFER_U8), Real(9)});
    EXPECT_EQ(Number("buffer_peek", {Real(fixed), Real(3), Real(BUFFER_U8)}), 9);
    RValue outside = Call("buffer_peek", {Real(fixed), Real(4), Real(BUFFER_U8)});
    EXPECT_EQ(RValue_Kind(&outside), KIND_UNDEFINED);

    const int fast = Create(1, BUFFER_FAST, 1);
    Call("buffer_seek", {Real(fast), Real(0), Real(1)});
    EXPECT_EQ(Error("buffer_read", {Real(fast), Real(BUFFER_U8)}), ""); // past the end: silently 0
    EXPECT_EQ(Number("buffer_read", {Real(fast), Real(BUFFER_U8)}), 0);

    const int strings = Create(8, BUFFER_GROW, 1);
    RValue hello = Str("hello");
    Call("buffer_write", {Real(strings), Real(BUFFER_STRING), hello});
    RValue_Reset(&hello);
    Call("buffer_seek", {Real(strings), Real(0), Real(0)});
    EXPECT_EQ(Text("buffer_read", {Real(strings), Real(BUFFER_STRING)}), "hello");
    EXPECT_EQ(Number("buffer_sizeof", {Real(BUFFER_F64)}), 8);
    EXPECT_EQ(Number("buffer_sizeof", {Real(BUFFER_STRING)}), 0);
}

TEST_F(BufferBuiltins, UsedSizeFillCopyAndDigests)
{
    const int id = Create(8, BUFFER_FIXED, 4);
    EXPECT_EQ(Error("buffer_set_used_size", {Real(id), Real(-1)}), "Illegal size passed to buffer_set_used_size -1");
    Call("buffer_set_used_size", {Real(id), Real(3)});
    EXPECT_EQ(Buffer_Get(id)->usedSize, 3);
    Call("buffer_set_used_size", {Real(id), Real(1)}); // never shrinks
    EXPECT_EQ(Buffer_Get(id)->usedSize, 3);
    Call("buffer_set_used_size", {Real(id), Real(100)});
    EXPECT_EQ(Buffer_Get(id)->usedSize, 8);

    Call("buffer_fill", {Real(id), Real(0), Real(BUFFER_U16), Real(0x6261), Real(8)});
    EXPECT_EQ(Bytes(*Buffer_Get(id)), (std::vector<uint8_t>{'a', 'b', 0, 0, 'a', 'b', 0, 0}));
    EXPECT_EQ(Number("buffer_crc32", {Real(id), Real(0), Real(2)}), double(CRC32_Bytes("ab", 2)));
    EXPECT_EQ(Text("buffer_md5", {Real(id), Real(0), Real(0)}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Text("buffer_sha1", {Real(id), Real(4), Real(2)}), "da23614e02469a0d7c7bd1bdab5c9c474b1904dc");
    EXPECT_EQ(Text("buffer_base64_encode", {Real(id), Real(0), Real(2)}), "YWI=");

    const int other = Create(4, BUFFER_GROW, 1);
    EXPECT_EQ(Error("buffer_copy", {Real(9), Real(0), Real(1), Real(other), Real(0)}),
              "Illegal Source Buffer Index 9");
    EXPECT_EQ(Error("buffer_copy", {Real(id), Real(0), Real(1), Real(9), Real(0)}),
              "Illegal Destination Buffer Index 9");
    EXPECT_EQ(Error("buffer_copy", {Real(id), Real(0), Real(1), Real(id), Real(0)}),
              "Source and Destination buffers can't be the same");
    Call("buffer_copy", {Real(id), Real(0), Real(-1), Real(other), Real(2)});
    EXPECT_EQ(Number("buffer_get_size", {Real(other)}), 10);
    Call("buffer_resize", {Real(other), Real(3)});
    EXPECT_EQ(Number("buffer_get_size", {Real(other)}), 3);
}

TEST_F(BufferBuiltins, Base64DecodeMakesABuffer)
{
    EXPECT_EQ(Number("buffer_base64_decode", {Str("")}), -1);
    const int id = static_cast<int>(Number("buffer_base64_decode", {Str("YWJj")}));
    ASSERT_GE(id, 0);
    EXPECT_EQ(Number("buffer_get_type", {Real(id)}), BUFFER_GROW);
    EXPECT_EQ(Text("buffer_base64_encode", {Real(id), Real(0), Real(-1)}), "YWJj");
    Call("buffer_base64_decode_ext", {Real(id), Str("eHl6"), Real(2)});
    EXPECT_EQ(Text("buffer_base64_encode", {Real(id), Real(0), Real(-1)}), "YWJ4eXo=");
}

TEST_F(BufferBuiltins, CompressKeepsTheSourceKind)
{
    const int fixed = Create(64, BUFFER_FIXED, 4);
    Call("buffer_fill", {Real(fixed), Real(0), Real(BUFFER_U8), Real(7), Real(-1)});
    const int packed = static_cast<int>(Number("buffer_compress", {Real(fixed), Real(0), Real(-1)}));
    ASSERT_GE(packed, 0);
    EXPECT_EQ(Number("buffer_get_type", {Real(packed)}), BUFFER_FIXED);
    EXPECT_EQ(Number("buffer_get_alignment", {Real(packed)}), 4);
    EXPECT_EQ(Number("buffer_tell", {Real(packed)}), 0);
    const int unpacked = static_cast<int>(Number("buffer_decompress", {Real(packed)}));
    EXPECT_EQ(Number("buffer_get_size", {Real(unpacked)}), 64);
    EXPECT_EQ(Number("buffer_peek", {Real(unpacked), Real(60), Real(BUFFER_U8)}), 7);

    const int fast = Create(32, BUFFER_FAST, 1);
    Call("buffer_set_used_size", {Real(fast), Real(32)});
    const int fastPacked = static_cast<int>(Number("buffer_compress", {Real(fast), Real(0), Real(-1)}));
    EXPECT_EQ(Number("buffer_get_type", {Real(fastPacked)}), BUFFER_FAST);
    EXPECT_EQ(Number("buffer_tell", {Real(fastPacked)}), Number("buffer_get_size", {Real(fastPacked)}));

    const int empty = Create(8, BUFFER_GROW, 1);
    EXPECT_EQ(Number("buffer_compress", {Real(empty), Real(0), Real(-1)}), -1);
    ConsoleCapture console;
    Call("buffer_set_used_size", {Real(empty), Real(8)});
    EXPECT_EQ(Number("buffer_decompress", {Real(empty)}), -1);
}

TEST_F(BufferBuiltins, AddressAndSurfaceChecks)
{
    const int id = Create(16, BUFFER_GROW, 1);
    RValue address = Call("buffer_get_address", {Real(id)});
    EXPECT_EQ(RValue_Kind(&address), KIND_PTR);
    EXPECT_EQ(address.ptr, Buffer_Get(id)->data);
    EXPECT_EQ(Error("buffer_get_surface", {Real(id), Real(3), Real(0)}), "surface does not exist 3");
    EXPECT_EQ(Error("buffer_set_surface", {Real(99), Real(3), Real(0)}), "Illegal Buffer Index 99");
    g_BufferGraphicsHooks.surfaceInfo = [](int, int* w, int* h, int* format) {
        *w = 1, *h = 1, *format = SURFACE_R8UNORM;
        return true;
    };
    g_BufferGraphicsHooks.surfaceRead = [](int) {
        auto* pixel = static_cast<uint8_t*>(Memory_Alloc(1, MEM_HERE, false));
        *pixel = 0x5A;
        return pixel;
    };
    Call("buffer_get_surface", {Real(id), Real(3), Real(5)});
    EXPECT_EQ(Buffer_Get(id)->data[5], 0x5A);
    EXPECT_EQ(Number("buffer_tell", {Real(id)}), 6);
}

struct FakeVertexBuffer {
    std::vector<uint8_t> data;
    int count;
    bool frozen;
    int format;
};
FakeVertexBuffer g_Vertices;

void InstallVertexBuffer(int count, bool frozen, int format)
{
    g_Vertices = {std::vector<uint8_t>(size_t(count) * 4), count, frozen, format};
    for (size_t i = 0; i < g_Vertices.data.size(); ++i)
        g_Vertices.data[i] = static_cast<uint8_t>(i);
    g_BufferGraphicsHooks.vertexBuffer = [](int index, const uint8_t** data, int* count, bool* frozen, int* format) {
        *data = g_Vertices.data.data(), *count = g_Vertices.count, *frozen = g_Vertices.frozen,
        *format = g_Vertices.format;
        return index == 2;
    };
    g_BufferGraphicsHooks.vertexFormatStride = [](int format, int* stride) {
        *stride = 4;
        return format == 10;
    };
}

TEST_F(BufferBuiltins, VertexBuffers)
{
    const char* create = "buffer_create_from_vertex_buffer";
    const char* ext = "buffer_create_from_vertex_buffer_ext";
    const char* copy = "buffer_copy_from_vertex_buffer";
    EXPECT_EQ(Error(create, {Real(2), Real(0), Real(1)}),
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    InstallVertexBuffer(3, true, 10);
    EXPECT_EQ(Error(create, {Real(2), Real(0), Real(1)}),
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    InstallVertexBuffer(3, false, -1);
    EXPECT_EQ(Error(ext, {Real(2), Real(0), Real(1), Real(0), Real(1)}),
              "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.");
    InstallVertexBuffer(3, false, 11);
    EXPECT_EQ(Error(ext, {Real(2), Real(0), Real(1), Real(0), Real(1)}),
              "buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
    InstallVertexBuffer(3, false, 10);
    EXPECT_EQ(Error(create, {Real(2), Real(0), Real(0)}), "buffer_create_from_vertex_buffer: Illegal alignment size");
    EXPECT_EQ(Error(ext, {Real(2), Real(0), Real(1), Real(1), Real(0)}),
              "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
    EXPECT_EQ(Error(ext, {Real(2), Real(0), Real(1), Real(3), Real(1)}),
              "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");

    const int whole = static_cast<int>(Number(create, {Real(2), Real(BUFFER_FIXED), Real(1)}));
    Buffer_Standard* b = Buffer_Get(whole);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(*b), g_Vertices.data);
    EXPECT_EQ(b->usedSize, 12);
    EXPECT_EQ(b->position, 0);
    const int part = static_cast<int>(Number(ext, {Real(2), Real(BUFFER_GROW), Real(1), Real(2), Real(5)}));
    EXPECT_EQ(Bytes(*Buffer_Get(part)), (std::vector<uint8_t>{8, 9, 10, 11})); // the count cut to what remains

    EXPECT_EQ(Error(copy, {Real(2), Real(0), Real(1), Real(50), Real(0)}),
              "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    EXPECT_EQ(Error(copy, {Real(4), Real(0), Real(1), Real(part), Real(0)}),
              "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
    Call(copy, {Real(2), Real(1), Real(1), Real(part), Real(2)});
    EXPECT_EQ(Bytes(*Buffer_Get(part)), (std::vector<uint8_t>{8, 9, 4, 5, 6, 7}));
}

TEST_F(BufferBuiltins, ExtensionAccessors)
{
    const int id = Create(4, BUFFER_WRAP, 1);
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(Buffer_SetContent(id, bytes, 3, 3, false, true), 2);
    void* copy = nullptr;
    int size = 0;
    ASSERT_TRUE(Buffer_GetContent(id, &copy, &size));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(copy), static_cast<uint8_t*>(copy) + 4),
              (std::vector<uint8_t>{2, 3, 0, 1}));
    Memory_Free(copy);
    EXPECT_FALSE(Buffer_GetContent(99, &copy, &size));
    EXPECT_EQ(Buffer_SetContent(99, bytes, 3, 0, true, false), -1);
}

} // namespace
