#include "device_fixture.h"
#include "gfx/gr_texture.h"
#include "gfx/vertex_format.h"

#include <cstring>

namespace {

class BatchTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Recording));
        GR_Batch_Flush();
        Rec()->calls.clear();
    }

    // Reserves n vertices of the format, numbering each one's first float.
    void Reserve(int kind, uint32_t format, int n, GRTexture* texture = nullptr, float first = 0)
    {
        uint32_t stride = GR_Batch_ResolveStride(format);
        auto* p = static_cast<uint8_t*>(GR_Batch_AllocVerts(kind, texture, format, n));
        std::memset(p, 0, size_t(n) * stride);
        for (int i = 0; i < n; ++i) {
            float id = first + float(i);
            std::memcpy(p + size_t(i) * stride, &id, 4);
        }
    }

    std::vector<const GRRecDraw*> Draws() { return Rec()->All<GRRecDraw>(); }

    static float VertexId(const GRRecDraw* d, uint32_t i)
    {
        float id;
        std::memcpy(&id, d->vertices.data() + size_t(i) * d->stride, 4);
        return id;
    }
};

} // namespace

TEST_F(BatchTest, SameKindTextureAndFormatAppend)
{
    Reserve(PR_TRIANGLELIST, 24, 1000); // a block grown by earlier drawing
    GR_Batch_Flush();
    Rec()->calls.clear();
    Reserve(PR_TRIANGLELIST, 24, 6);
    Reserve(PR_TRIANGLELIST, 24, 6, nullptr, 6);
    GR_Batch_Flush();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->count, 12u);
    EXPECT_EQ(draws[0]->topology, GRTopo_TriangleList);
    EXPECT_EQ(draws[0]->pair, GRPair_Textured24);
    EXPECT_EQ(draws[0]->stride, 24u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(VertexId(draws[0], i), float(i));
}

TEST_F(BatchTest, EachBreakConditionSplits)
{
    GRTexture* tex = GR_Texture_CreateFromPixels("\xff\xff\xff\xff", 1, 1);
    struct Case {
        const char* name;
        void (*between)(GRTexture*);
        int kind;
        uint32_t format;
        bool textured;
    } cases[] = {
        {"line strips", nullptr, PR_LINESTRIP, 16, false},
        {"triangle strips", nullptr, PR_TRIANGLESTRIP, 16, false},
        {"fans", nullptr, PR_TRIANGLEFAN, 16, false},
        {"texture", nullptr, PR_TRIANGLELIST, 24, true},
        {"format", nullptr, PR_TRIANGLELIST, 36, false},
        {"render state", [](GRTexture*) { g_RenderStateManager.SetState(RS_AlphaRef, 77); }, PR_TRIANGLELIST, 16,
         false},
    };
    for (const Case& c : cases) {
        Rec()->calls.clear();
        Reserve(c.kind, 16, 3);
        if (c.between) c.between(tex);
        Reserve(c.kind, c.format, 3, c.textured ? tex : nullptr);
        GR_Batch_Flush();
        EXPECT_EQ(Draws().size(), 2u) << c.name;
    }
    GR_Texture_Free(tex);
}

TEST_F(BatchTest, PendingStateChangeDrawsTheFirstPartWithTheOldState)
{
    Reserve(PR_TRIANGLELIST, 16, 3); // makes the state objects of the current states
    GR_Batch_Flush();
    Rec()->calls.clear();
    Reserve(PR_TRIANGLELIST, 16, 3);
    Graphics_SetBlendMode(1);
    Reserve(PR_TRIANGLELIST, 16, 3);
    GR_Batch_Flush();
    const auto& calls = Rec()->calls;
    std::vector<int> order; // 0 draw, 1 blend
    GRBlendDesc blend{};
    for (const GRRecord& r : calls) {
        if (std::holds_alternative<GRRecDraw>(r)) order.push_back(0);
        if (auto* b = std::get_if<GRRecBlend>(&r)) {
            order.push_back(1);
            blend = b->desc;
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(blend.srcColour, 5);
    EXPECT_EQ(blend.dstColour, 2);
}

TEST_F(BatchTest, FansBecomeTriangleLists)
{
    Reserve(PR_TRIANGLEFAN, 16, 5);
    GR_Batch_Flush();
    Reserve(PR_TRIANGLEFAN, 16, 2);
    GR_Batch_Flush();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u); // the two-vertex fan draws nothing
    EXPECT_EQ(draws[0]->topology, GRTopo_TriangleList);
    ASSERT_EQ(draws[0]->count, 9u);
    const float want[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(VertexId(draws[0], i), want[i]);
}

TEST_F(BatchTest, LargeReservationGrowsTheBlockAndDrawsOnce)
{
    Reserve(PR_TRIANGLELIST, 24, 20000);
    EXPECT_EQ(GR_Batch_BlockSize(), 524288u);
    GR_Batch_Flush();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->count, 20000u);
    EXPECT_EQ(VertexId(draws[0], 19999), 19999.0f);
}

TEST_F(BatchTest, OversizedBatchGetsARingBufferOfItsOwnSize)
{
    Reserve(PR_TRIANGLELIST, 24, 30000);
    GR_Batch_Flush();
    const GR_VertexBuffer* ring = GR_Batch_Ring();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size, 720000u);
    EXPECT_EQ(ring->flags, 2u);
    EXPECT_EQ(ring->next, nullptr);
}

TEST_F(BatchTest, RingIsReusedAcrossFrames)
{
    auto flush10k = [&] {
        Reserve(PR_TRIANGLELIST, 24, 10000);
        GR_Batch_Flush();
    };
    for (int i = 0; i < 3; ++i) flush10k();
    GR_Batch_NewFrame();
    flush10k();
    flush10k();
    auto maps = Rec()->All<GRRecMap>();
    ASSERT_EQ(maps.size(), 5u);
    const GR_VertexBuffer* first = GR_Batch_Ring();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->size, 589824u);
    GRHandle a = first->buffer, b = first->next->buffer;
    struct Want {
        GRHandle buffer;
        uint32_t offset;
        bool discard;
    } want[5] = {{a, 0, true}, {a, 240000, false}, {b, 0, true}, {b, 240000, false}, {a, 0, true}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(maps[i]->buffer, want[i].buffer) << i;
        EXPECT_EQ(maps[i]->offset, want[i].offset) << i;
        EXPECT_EQ(maps[i]->discard, want[i].discard) << i;
    }
    auto draws = Draws();
    EXPECT_EQ(draws[1]->offset, 240000u); // the draw reads where the batch was written
}

TEST_F(BatchTest, UnreserveAndFrameEnd)
{
    Reserve(PR_TRIANGLELIST, 16, 6);
    GR_Batch_Unreserve(2);
    GR_Batch_Flush();
    Reserve(PR_TRIANGLELIST, 16, 3); // still pending when the frame ends
    GR_Batch_NewFrame();
    GR_Batch_Flush();
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->count, 4u);
    EXPECT_EQ(GR_Batch_PendingKind(), -1);
}

TEST_F(BatchTest, UserFormatsPickTheirShaderPairByUsage)
{
    auto add = [](std::initializer_list<std::pair<int32_t, int32_t>> elems) { // (type, usage)
        VertexFormat_Begin();
        for (auto [type, usage] : elems) VertexFormat_AddElement(type, usage);
        return uint32_t(VertexFormat_End());
    };
    uint32_t posCol = add({{3, GRUsage_Position}, {5, GRUsage_Colour}});
    uint32_t posColTex = add({{3, GRUsage_Position}, {5, GRUsage_Colour}, {2, GRUsage_TexCoord}});
    uint32_t posColNorm = add({{3, GRUsage_Position}, {5, GRUsage_Colour}, {3, GRUsage_Normal}});
    struct Case {
        uint32_t format;
        bool lit;
        int pair;
    } cases[] = {{posCol, false, GRPair_Colour16}, {posColTex, false, GRPair_Textured24},
                 {posColNorm, false, GRPair_Colour16}, {36, false, GRPair_Textured36}, {36, true, GRPair_Lit36}};
    for (const Case& c : cases) {
        g_RenderStateManager.SetLighting(c.lit);
        GR_Batch_Flush();
        Rec()->calls.clear();
        Reserve(PR_TRIANGLELIST, c.format, 3);
        GR_Batch_Flush();
        auto draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0]->pair, c.pair) << std::hex << c.format;
        EXPECT_NE(draws[0]->layout, 0u);
    }
    // The position-colour-normal format is bound with the 36-byte layout
    // (the first layout made), not one of its own.
    Rec()->calls.clear();
    Reserve(PR_TRIANGLELIST, posColNorm, 3);
    GR_Batch_Flush();
    EXPECT_EQ(Draws()[0]->layout, 1u);
    VertexFormats_FreeAll();
}

TEST_F(BatchTest, UnknownUserFormatDrawsNothing)
{
    std::string out = Printed([&] {
        GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, kVertexFormatUserBit | 99, 3);
        GR_Batch_Flush();
    });
    EXPECT_NE(out.find("Invalid vertex format: 0x1000063\n"), std::string::npos);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(BatchTest, BatchOutgrowingTheCurrentBufferIsWrittenIntoTheBufferTheFlushTakes)
{
    struct Case {
        const char* name;
        void (*then)();
        uint32_t drawn; // vertices drawn, numbered from 0
        int buffer;     // 0 a, 1 b, 2 a buffer made anew
        uint32_t offset;
    } cases[] = {
        {"appended to", [] {
             auto* p = static_cast<float*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 1));
             std::memset(p, 0, 24);
             p[0] = 5000;
         }, 5001, 0, 0},
        {"given back within b's room", [] { GR_Batch_Unreserve(500); }, 4500, 1, 480000},
        {"ring released", [] { GR_CreateBuiltinShaders(); }, 5000, 2, 0},
        {"frame ended", [] { GR_Batch_NewFrame(); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // From the frame before: buffer a (free again) and the current buffer
        // b, each holding 480,000 bytes, b with room for 4,576 more vertices.
        // (Numbered apart from the batch under test, whose vertices they
        // leave behind in the block and the buffers.)
        GR_CreateBuiltinShaders(); // an empty ring
        Reserve(PR_TRIANGLELIST, 24, 20000, nullptr, 100000);
        GR_Batch_Flush();
        Reserve(PR_TRIANGLELIST, 24, 20000, nullptr, 100000);
        GR_Batch_Flush();
        const GR_VertexBuffer* a = GR_Batch_Ring();
        ASSERT_TRUE(a != nullptr && a->next != nullptr);
        const GRHandle bufferA = a->buffer, bufferB = a->next->buffer;
        GR_Batch_NewFrame();
        Rec()->calls.clear();

        Reserve(PR_TRIANGLELIST, 24, 4000);
        EXPECT_TRUE(Rec()->All<GRRecMap>().empty()) << c.name;
        Reserve(PR_TRIANGLELIST, 24, 1000, nullptr, 4000); // past b's room: the flush will take a
        auto maps = Rec()->All<GRRecMap>();
        ASSERT_EQ(maps.size(), 1u) << c.name;
        EXPECT_EQ(maps[0]->buffer, bufferA) << c.name;
        EXPECT_EQ(maps[0]->offset, 0u) << c.name;
        EXPECT_TRUE(maps[0]->discard) << c.name;
        c.then();
        GR_Batch_Flush();
        auto draws = Draws();
        if (c.drawn == 0) {
            EXPECT_TRUE(draws.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << c.name;
        ASSERT_EQ(draws[0]->count, c.drawn) << c.name;
        for (uint32_t i = 0; i < c.drawn; i += 499) EXPECT_EQ(VertexId(draws[0], i), float(i)) << c.name << " " << i;
        EXPECT_EQ(VertexId(draws[0], c.drawn - 1), float(c.drawn - 1)) << c.name;
        EXPECT_EQ(draws[0]->offset, c.offset) << c.name;
        if (c.buffer < 2)
            EXPECT_EQ(draws[0]->buffer, c.buffer == 0 ? bufferA : bufferB) << c.name;
        else
            EXPECT_EQ(GR_Batch_Ring()->next, nullptr) << c.name; // the ring was made anew
    }
}
