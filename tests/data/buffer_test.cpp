#include "buffer_support.h"

#include "value/text.h"
#include "value/value_text.h"

#include <cmath>
#include <limits>

namespace {

int Write(Buffer_Standard* b, int type, double d)
{
    RValue v = Real(d);
    return b->WriteTyped(type, &v);
}

struct ReadResult {
    int status;
    RValue value;
};

ReadResult Read(Buffer_Standard* b, int type)
{
    ReadResult r{};
    r.status = b->ReadTyped(type, &r.value);
    return r;
}

double Number(const RValue& v)
{
    switch (RValue_Kind(&v)) {
    case KIND_INT32: return v.i32;
    case KIND_INT64: return static_cast<double>(v.i64);
    default: return v.real;
    }
}

TEST(Buffer, AlignmentRule)
{
    for (auto [requested, expected] : {std::pair{0, 1}, {1, 1}, {3, 4}, {200, 256}, {600, 1024}, {5000, 1024}})
        EXPECT_EQ(Buffer_AlignmentFor(requested), expected) << requested;
    Buffer_Standard b(10, BUFFER_FIXED, 200);
    EXPECT_EQ(b.alignment, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 256, 0u);
}

TEST(Buffer, TypedWriteAlignsThePosition)
{
    Buffer_Standard b(16, BUFFER_FIXED, 4);
    b.position = 1;
    EXPECT_EQ(Write(&b, BUFFER_U32, 0x11223344), 0);
    EXPECT_EQ(b.position, 8);
    EXPECT_EQ(b.data[4], 0x44);
    EXPECT_EQ(b.data[7], 0x11);
    EXPECT_EQ(b.usedSize, 8);
}

TEST(Buffer, WrapPhaseKeepsAlignmentOnTheStream)
{
    Buffer_Standard b(6, BUFFER_WRAP, 4);
    EXPECT_EQ(Write(&b, BUFFER_U16, 0x0101), 0);
    EXPECT_EQ(Write(&b, BUFFER_U16, 0x0202), 0);
    EXPECT_EQ(Write(&b, BUFFER_U16, 0x0303), 0);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 1, 3, 3, 2, 2}));
    EXPECT_EQ(b.wrapPhase, 2);
    EXPECT_EQ(Write(&b, BUFFER_U32, 0x09090909), 0);
    EXPECT_EQ(b.wrapPhase, 0);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{9, 9, 9, 9, 2, 2}));
    EXPECT_EQ(b.position, 4);
}

TEST(Buffer, WrapValueAcrossTheEndIsStoredByteByByte)
{
    Buffer_Standard b(6, BUFFER_WRAP, 1);
    b.position = 4;
    EXPECT_EQ(Write(&b, BUFFER_U32, 0x44332211), 0);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0x33, 0x44, 0, 0, 0x11, 0x22}));
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.usedSize, 6);
    b.position = 4;
    ReadResult r = Read(&b, BUFFER_U32);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Number(r.value), double(0x44332211));
}

TEST(Buffer, GrowFromZeroDoubles)
{
    Buffer_Standard b(0, BUFFER_GROW, 1);
    EXPECT_EQ(Write(&b, BUFFER_U8, 7), 0);
    EXPECT_EQ(b.size, 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Write(&b, BUFFER_U8, i), 0);
    EXPECT_EQ(b.size, 8);
    EXPECT_EQ(b.usedSize, 6);
    EXPECT_EQ(b.data[0], 7);
    Buffer_Standard c(0, BUFFER_GROW, 1);
    EXPECT_EQ(Write(&c, BUFFER_F64, 1.5), 0);
    EXPECT_EQ(c.size, 8);
}

TEST(Buffer, ReadAtTheEndByType)
{
    struct Case {
        int type;
        int status;
        double value;
    } cases[] = {
        {BUFFER_FIXED, -1, -3}, {BUFFER_GROW, -1, -3}, {BUFFER_VBUFFER, -1, -3}, {BUFFER_WRAP, 0, 42}, {BUFFER_FAST, -2, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Buffer_Standard> b(Buffer_New(4, c.type, 1));
        b->data[0] = 42;
        b->position = 4;
        ReadResult r = Read(b.get(), BUFFER_U8);
        EXPECT_EQ(r.status, c.status) << c.type;
        EXPECT_EQ(Number(r.value), c.value) << c.type;
    }
}

TEST(Buffer, FixedBufferRefusesPartialValues)
{
    Buffer_Standard b(5, BUFFER_FIXED, 2);
    b.data[4] = 0xAB;
    b.position = 3;
    EXPECT_EQ(Write(&b, BUFFER_U16, 0x1234), -2);
    EXPECT_EQ(b.data[4], 0xAB);
    EXPECT_EQ(b.position, 4); // where alignment put it
    b.position = 5;
    EXPECT_EQ(Write(&b, BUFFER_U8, 1), -2);
    EXPECT_EQ(Write(&b, 99, 1), -2); // the position is checked first
    b.position = 0;
    EXPECT_EQ(Write(&b, 99, 1), -1);
    EXPECT_EQ(Write(&b, 0, 1), -1);
}

TEST(Buffer, EveryDataTypeRoundTrips)
{
    struct Case {
        int type;
        double written;
        int bytes;
        uint32_t kind;
        double read;
    } cases[] = {
        {BUFFER_U8, 300, 1, KIND_INT32, 44},
        {BUFFER_S8, -2, 1, KIND_INT32, -2},
        {BUFFER_U16, 65535, 2, KIND_INT32, 65535},
        {BUFFER_S16, -300, 2, KIND_INT32, -300},
        {BUFFER_U32, 4294967295.0, 4, KIND_INT64, 4294967295.0},
        {BUFFER_S32, -70000, 4, KIND_INT32, -70000},
        {BUFFER_F16, 0.5, 2, KIND_NUMBER, 0.5},
        {BUFFER_F32, 0.1, 4, KIND_NUMBER, double(0.1f)},
        {BUFFER_F64, 0.1, 8, KIND_NUMBER, 0.1},
        {BUFFER_BOOL, 5, 1, KIND_INT32, 1},
        {BUFFER_U64, 1e15, 8, KIND_INT64, 1e15},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(16, BUFFER_FIXED, 1);
        EXPECT_EQ(Write(&b, c.type, c.written), 0) << c.type;
        EXPECT_EQ(b.position, c.bytes) << c.type;
        EXPECT_EQ(Buffer_DataTypeSize(c.type), c.bytes);
        b.Seek(0, 0);
        ReadResult r = Read(&b, c.type);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(RValue_Kind(&r.value), c.kind) << c.type;
        EXPECT_EQ(Number(r.value), c.read) << c.type;
    }
    for (int type : {0, 11, 13, 14, -1})
        EXPECT_EQ(Buffer_DataTypeSize(type), 0);
}

TEST(Buffer, StringsAndTexts)
{
    Buffer_Standard b(5, BUFFER_FIXED, 1);
    RValue text;
    RValue_CreateString(&text, "hi");
    EXPECT_EQ(b.WriteTyped(BUFFER_STRING, &text), 0);
    EXPECT_EQ(b.position, 3);
    EXPECT_EQ(b.WriteTyped(BUFFER_TEXT, &text), 0);
    EXPECT_EQ(b.position, 5);
    RValue_Reset(&text);
    b.Seek(0, 0);
    ReadResult r = Read(&b, BUFFER_TEXT);
    EXPECT_EQ(r.status, 0);
    EXPECT_STREQ(RValue_StringText(&r.value), "hi");
    EXPECT_EQ(b.position, 3);
    RValue_Reset(&r.value);
    // Unterminated up to the block's end; the position passes the missing zero.
    r = Read(&b, BUFFER_STRING);
    EXPECT_STREQ(RValue_StringText(&r.value), "hi");
    RValue_Reset(&r.value);
    EXPECT_EQ(b.position, 6);

    Buffer_Standard s(16, BUFFER_FIXED, 1);
    EXPECT_EQ(s.WriteString(nullptr), 0);
    EXPECT_EQ(s.WriteString("abc"), 0);
    s.Seek(0, 0);
    EXPECT_STREQ(s.ReadString(), "\x04");
    EXPECT_STREQ(s.ReadString(), "abc");
    s.position = 16;
    EXPECT_EQ(s.ReadString(), nullptr);

    // A number written as text takes its text form.
    Buffer_Standard n(16, BUFFER_FIXED, 1);
    RValue v = Real(12);
    EXPECT_EQ(n.WriteTyped(BUFFER_STRING, &v), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(n.data), "12");
}

TEST(Buffer, HalfFloats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {65519.0f, 0x7BFF}, {65520.0f, 0x7C00},
        {1e10f, 0x7C00}, {-1e10f, 0xFC00}, {1e-30f, 0x0000}, {-1e-30f, 0x8000},
        {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -25), 0x0000}, {std::ldexp(3.0f, -25), 0x0001},
        {std::ldexp(1.0f, -14), 0x0400}, {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // tie away from zero
        {std::numeric_limits<float>::infinity(), 0x7C00}, {nan, 0x7E00}, {-nan, 0xFE00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Float32_ToFloat16(c.value), c.half) << c.value;
    // Every half converts exactly and back.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float f = Float16_ToFloat32(static_cast<uint16_t>(h));
        if (std::isnan(f))
            continue;
        ASSERT_EQ(Float32_ToFloat16(f), h) << h;
    }
    EXPECT_TRUE(std::isnan(Float16_ToFloat32(0x7E01)));
    EXPECT_EQ(Float16_ToFloat32(0x0001), std::ldexp(1.0f, -24));
}

TEST(Buffer, Seek)
{
    Buffer_Standard wrap(10, BUFFER_WRAP, 4);
    EXPECT_EQ(wrap.Seek(1, -1), 9);
    EXPECT_EQ(wrap.wrapPhase, 2); // (4 + 0 - 10 mod 4) mod 4
    EXPECT_EQ(wrap.Seek(1, 25), 4);
    EXPECT_EQ(wrap.Seek(1, -2000000000), 4);
    Buffer_Standard fixed(10, BUFFER_FIXED, 1);
    EXPECT_EQ(fixed.Seek(2, 3), 7);
    EXPECT_EQ(fixed.Seek(2, 20), 0);
    EXPECT_EQ(fixed.Seek(2, -5), 10);
    EXPECT_EQ(fixed.Seek(0, -5), 0);
    EXPECT_EQ(fixed.Seek(1, 50), 50); // a target past the end stays
    EXPECT_EQ(fixed.Seek(1, -100), 0);
    EXPECT_EQ(fixed.Seek(7, 3), 0);
}

TEST(Buffer, PeekAndPokeStayInsideTheBlock)
{
    Buffer_Standard b(8, BUFFER_FIXED, 4);
    RValue v = Real(0x01020304);
    b.Poke(5, BUFFER_U32, &v); // size - 3
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(b.usedSize, 0);
    RValue out = Real(77);
    b.Peek(5, BUFFER_U32, &out);
    EXPECT_EQ(out.real, 77);
    b.Peek(-1, BUFFER_U8, &out);
    EXPECT_EQ(out.real, 77);
    b.Poke(1, BUFFER_U32, &v); // no alignment
    EXPECT_EQ(b.data[1], 4);
    EXPECT_EQ(b.usedSize, 5);
    EXPECT_EQ(b.position, 0);
    b.Peek(1, BUFFER_U32, &out);
    EXPECT_EQ(Number(out), 0x01020304);
    b.Peek(0, 42, &out);
    EXPECT_EQ(out.real, 0);

    Buffer_Standard w(4, BUFFER_WRAP, 1);
    w.Poke(6, BUFFER_U32, &v); // offset 2, wrapping round
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{2, 1, 4, 3}));
    w.Peek(10, BUFFER_U32, &out);
    EXPECT_EQ(Number(out), 0x01020304);
}

TEST(Buffer, FastBufferTakesUnsignedBytesOnly)
{
    Buffer_Fast b(2, BUFFER_FAST, 8);
    EXPECT_EQ(Write(&b, BUFFER_U16, 1), -4);
    EXPECT_EQ(Write(&b, BUFFER_U8, 258), 0);
    EXPECT_EQ(Write(&b, BUFFER_U8, 3), 0);
    EXPECT_EQ(Write(&b, BUFFER_U8, 4), -2);
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.WriteString("x"), -4);
    EXPECT_EQ(b.position, 2);
    b.Seek(0, 0);
    ReadResult r = Read(&b, BUFFER_U8);
    EXPECT_EQ(RValue_Kind(&r.value), KIND_NUMBER);
    EXPECT_EQ(r.value.real, 2);
    EXPECT_EQ(Read(&b, BUFFER_S8).status, -4);
    RValue out = Real(9);
    b.Peek(5, BUFFER_U8, &out);
    EXPECT_EQ(out.real, 0);
    b.Peek(1, BUFFER_U8, &out);
    EXPECT_EQ(out.real, 3);
}

// Operations on a wrap buffer of size 0 end without touching memory.
TEST(Buffer, EmptyWrapBuffer)
{
    Buffer_Standard b(0, BUFFER_WRAP, 4);
    EXPECT_EQ(Write(&b, BUFFER_U8, 1), -2);
    EXPECT_EQ(Read(&b, BUFFER_U32).status, -1);
    EXPECT_EQ(b.Seek(1, -5), 0);
    RValue v = Real(1);
    b.Poke(3, BUFFER_U8, &v);
    b.Peek(3, BUFFER_U8, &v);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(b.Write(bytes, 1, 4), 0);
    EXPECT_EQ(b.Read(bytes, 1, 4), 0);
    EXPECT_EQ(b.WriteBytes(BUFFER_U8, bytes, 4), -2);
}

TEST(Buffer, RawWritesAndReads)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard grow(2, BUFFER_GROW, 1);
    grow.position = 1;
    EXPECT_EQ(grow.Write(bytes, 2, 3), 6);
    EXPECT_EQ(grow.size, 7); // exactly what was needed
    EXPECT_EQ(grow.position, 7);
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    fixed.position = 2;
    EXPECT_EQ(fixed.Write(bytes, 1, 6), 2);
    EXPECT_EQ(fixed.Write(bytes, 1, 6), 0);
    EXPECT_EQ(fixed.usedSize, 4);
    Buffer_Standard wrap(4, BUFFER_WRAP, 1);
    wrap.position = 3;
    EXPECT_EQ(wrap.Write(bytes, 1, 6), 6);
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{6, 3, 4, 5}));
    EXPECT_EQ(wrap.position, 1);
    uint8_t out[6] = {};
    EXPECT_EQ(wrap.Read(out, 1, 6), 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{3, 4, 5, 6, 3, 4}));
    fixed.position = 3;
    EXPECT_EQ(fixed.Read(out, 1, 6), 1);

    Buffer_Standard b(0, BUFFER_GROW, 1);
    EXPECT_EQ(b.WriteBytes(BUFFER_U16, bytes, 2), -4);
    EXPECT_EQ(b.WriteBytes(BUFFER_U8, bytes, 3), 0);
    EXPECT_EQ(b.size, 3);
    EXPECT_EQ(b.WriteBytes(BUFFER_U8, bytes, 1), 0);
    EXPECT_EQ(b.size, 6); // twice the size
}

TEST(Buffer, ResizeKeepsBytesAndCutsState)
{
    Buffer_Standard b(8, BUFFER_FIXED, 1);
    for (int i = 0; i < 8; ++i)
        Write(&b, BUFFER_U8, i + 1);
    EXPECT_EQ(b.Resize(4), 4);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4}));
    b.position = 2;
    EXPECT_EQ(b.Resize(6), 4);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(b.position, 2);
    EXPECT_EQ(b.Resize(-3), 0);
    EXPECT_EQ(b.size, 0);
}

TEST(Buffer, WriteRegion)
{
    const uint8_t source[5] = {1, 2, 3, 4, 5};
    struct Case {
        int type, size, sourceOffset, count, destinationOffset;
        bool grow, destinationWraps, sourceWraps;
        int end;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {BUFFER_FIXED, 4, 0, -1, 1, false, false, false, 4, {0, 1, 2, 3}},    // clipped at the end
        {BUFFER_FIXED, 4, 9, 3, 0, false, false, false, 1, {5, 0, 0, 0}},     // offset clamped into the source
        {BUFFER_FIXED, 4, 0, 2, -3, false, false, false, 2, {1, 2, 0, 0}},    // negative destination: 0
        {BUFFER_FIXED, 4, 0, 2, 4, false, false, false, -1, {0, 0, 0, 0}},    // at the end: fails
        {BUFFER_WRAP, 4, 0, 3, 3, false, true, false, 2, {2, 3, 0, 1}},       // wraps round the start
        {BUFFER_WRAP, 4, 0, 2, -1, false, true, false, 1, {2, 0, 0, 1}},      // negative: adds the size
        {BUFFER_FIXED, 6, 3, 4, 0, false, false, true, 4, {4, 5, 1, 2, 0, 0}}, // the source wraps
        {BUFFER_GROW, 2, 0, -1, 1, true, false, false, 6, {0, 1, 2, 3, 4, 5}}, // grows to exactly 6
        {BUFFER_GROW, 0, 0, 2, 0, false, false, false, -1, {}},                // no growth asked: size 0 fails
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.type, 1);
        EXPECT_EQ(Buffer_WriteRegion(&b, source, 5, c.sourceOffset, c.count, c.destinationOffset, c.grow,
                                     c.destinationWraps, c.sourceWraps),
                  c.end);
        EXPECT_EQ(Bytes(b), c.bytes) << c.type << " " << c.destinationOffset;
        EXPECT_EQ(b.position, 0);
    }
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    EXPECT_EQ(Buffer_WriteRegion(nullptr, source, 5, 0, 1, 0, false, false, false), -1);
    EXPECT_EQ(Buffer_WriteRegion(&b, source, 0, 0, 1, 0, false, false, false), -1);
    uint8_t block[3] = {};
    EXPECT_EQ(Buffer_CopyRegion(block, 3, source, 5, 4, 3, 2, true, true), 2);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 3), (std::vector<uint8_t>{1, 2, 5}));
}

// A grow buffer copying from its own block into a part that makes it grow.
TEST(Buffer, WriteRegionFromItsOwnBlock)
{
    Buffer_Standard b(4, BUFFER_GROW, 1);
    SetBytes(&b, {1, 2, 3, 4});
    EXPECT_EQ(Buffer_WriteRegion(&b, b.data, 4, 0, 4, 4, true, false, false), 8);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
}

// The value layer's binary form through a real buffer: wrapping and aligned.
TEST(Buffer, ValuesThroughTheValueLayer)
{
    for (int type : {BUFFER_GROW, BUFFER_FIXED}) {
        Buffer_Standard b(type == BUFFER_GROW ? 0 : 64, type, 8);
        RValue values[3];
        RValue_FromReal(&values[0], 2.5);
        RValue_CreateString(&values[1], "text");
        RValue_FromInt64(&values[2], -5);
        for (const RValue& v : values)
            ASSERT_TRUE(RValue_WriteToBuffer(&v, &b)) << type;
        b.Seek(0, 0);
        for (const RValue& v : values) {
            RValue back;
            RValue_Set(&back, KIND_UNDEFINED, 0);
            ASSERT_TRUE(RValue_ReadFromBuffer(&back, &b)) << type;
            EXPECT_EQ(RValue_Kind(&back), RValue_Kind(&v));
            if (RValue_Kind(&v) == KIND_STRING)
                EXPECT_STREQ(RValue_StringText(&back), "text");
            else
                EXPECT_EQ(back.i64, v.i64);
            RValue_Reset(&back);
        }
        RValue_Reset(&values[1]);
        RValue past;
        RValue_Set(&past, KIND_UNDEFINED, 0);
        b.Seek(2, 0);
        EXPECT_FALSE(RValue_ReadFromBuffer(&past, &b));
    }
}

} // namespace
