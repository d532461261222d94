#include "draw_support.h"

#include "gfx/colour.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

// The draw colour of every case: red at half alpha (127).
constexpr uint32_t W = 0x7F0000FF;
constexpr uint32_t A = 0x7F000000;

struct Expected {
    GRTopology topology;
    uint32_t stride;
    std::vector<Vtx> v;
};

struct ShapeCase {
    const char* name;
    std::function<void()> draw;
    std::vector<Expected> draws;
};

Vtx P(float x, float y, uint32_t colour = W)
{
    return {x, y, colour};
}

std::vector<Vtx> Rect(float x1, float y1, float x2, float y2, const uint32_t c[4])
{
    return {P(x1, y1, c[0]), P(x2, y1, c[1]), P(x2, y2, c[2]), P(x1, y2, c[3]), P(x1, y1, c[0])};
}

const uint32_t kAllW[4] = {W, W, W, W};
const uint32_t kCorners[4] = {A | 0x11, A | 0x22, A | 0x33, A | 0x44};

class PrimitivesTest : public RecordedDrawTest {};

} // namespace

TEST_F(PrimitivesTest, ShapesWriteTheirVertices)
{
    const std::vector<ShapeCase> cases = {
        {"point", [] { Draw_Point(3, 4); }, {{GRTopo_PointList, 16, {P(4, 5)}}}},
        {"point colour", [] { Draw_PointColour(3, 4, 0xAA00FF00); }, {{GRTopo_PointList, 16, {P(4, 5, A | 0xFF00)}}}},
        {"line", [] { Draw_Line(0, 0, 10, 5); }, {{GRTopo_LineList, 16, {P(1, 1), P(11, 6)}}}},
        {"line colour",
         [] { Draw_LineColour(0, 0, 10, 5, 0x010203, 0x040506); },
         {{GRTopo_LineList, 16, {P(1, 1, A | 0x010203), P(11, 6, A | 0x040506)}}}},
        {"wide line",
         [] { Draw_LineWidth(0, 0, 10, 0, 4); },
         {{GRTopo_TriangleList, 16, Fan({P(1, 3), P(11, 3), P(11, -1), P(1, -1)})}}},
        {"wide line colours: first, second, second, first",
         [] { Draw_LineWidthColour(0, 0, 0, 10, 2, 0x11, 0x22); },
         {{GRTopo_TriangleList, 16,
           Fan({P(0, 1, A | 0x11), P(0, 11, A | 0x22), P(2, 11, A | 0x22), P(2, 1, A | 0x11)})}}},
        {"zero-length wide line", [] { Draw_LineWidth(5, 5, 5, 5, 3); }, {}},
        {"filled rectangle reaches 11.01",
         [] { Draw_Rectangle(0, 0, 10, 10, false); },
         {{GRTopo_TriangleList, 24, Fan(Rect(0, 0, 11.01f, 11.01f, kAllW))}}},
        {"corners swapped after the offset",
         [] { Draw_Rectangle(10, 10, 0, 0, false); },
         {{GRTopo_TriangleList, 24, Fan(Rect(1, 1, 10.01f, 10.01f, kAllW))}}},
        {"fractional far corner stays",
         [] { Draw_Rectangle(0, 0, 9.5f, 9.5f, false); },
         {{GRTopo_TriangleList, 24, Fan(Rect(0, 0, 10.5f, 10.5f, kAllW))}}},
        {"outlined rectangle: strip, then its corners as points",
         [] { Draw_RectangleColour(0, 0, 10, 10, 0x11, 0x22, 0x33, 0x44, true); },
         {{GRTopo_LineStrip, 24, Rect(0, 0, 11.01f, 11.01f, kCorners)},
          {GRTopo_PointList, 24,
           {P(0, 0, kCorners[0]), P(11.01f, 0, kCorners[1]), P(11.01f, 11.01f, kCorners[2]),
            P(0, 11.01f, kCorners[3])}}}},
        {"triangle",
         [] { Draw_TriangleColour(0, 0, 10, 0, 0, 10, 0x11, 0x22, 0x33, false); },
         {{GRTopo_TriangleList, 24, {P(1, 1, A | 0x11), P(11, 1, A | 0x22), P(1, 11, A | 0x33)}}}},
        {"outlined triangle returns to its first point",
         [] { Draw_Triangle(0, 0, 10, 0, 0, 10, true); },
         {{GRTopo_LineStrip, 24, {P(1, 1), P(11, 1), P(1, 11), P(1, 1)}}}},
        {"circle at precision 4",
         [] {
             Draw_SetCirclePrecision(4);
             Draw_CircleColour(10, 10, 5, 0x11, 0x22, false);
         },
         {{GRTopo_TriangleList, 16,
           {P(11, 11, A | 0x11), P(16, 11, A | 0x22), P(11, 16, A | 0x22), P(11, 11, A | 0x11), P(11, 16, A | 0x22),
            P(6, 11, A | 0x22), P(11, 11, A | 0x11), P(6, 11, A | 0x22), P(11, 6, A | 0x22), P(11, 11, A | 0x11),
            P(11, 6, A | 0x22), P(16, 11, A | 0x22)}}}},
        {"outlined ellipse closes its strip",
         [] {
             Draw_SetCirclePrecision(4);
             Draw_Ellipse(0, 0, 20, 10, true);
         },
         {{GRTopo_LineStrip, 16, {P(21, 6), P(11, 11), P(1, 6), P(11, 1), P(21, 6)}}}},
        {"rounded rectangle: centre, four arcs, the first arc point again",
         [] {
             Draw_SetCirclePrecision(4);
             Draw_RoundRectColour(0, 0, 20, 10, 4, 4, 0x11, 0x22, false);
         },
         {{GRTopo_TriangleList, 24,
           Fan({P(11.005f, 6.005f, A | 0x11), P(21.01f, 9.01f, A | 0x22), P(19.01f, 11.01f, A | 0x22),
                P(3, 11.01f, A | 0x22), P(1, 9.01f, A | 0x22), P(1, 3, A | 0x22), P(3, 1, A | 0x22),
                P(19.01f, 1, A | 0x22), P(21.01f, 3, A | 0x22), P(21.01f, 9.01f, A | 0x22)})}}},
        {"outlined rounded rectangle starts on the arc",
         [] {
             Draw_SetCirclePrecision(4);
             Draw_RoundRect(0, 0, 20, 10, 4, 4, true);
         },
         {{GRTopo_LineStrip, 24,
           {P(21.01f, 9.01f), P(21.01f, 9.01f), P(19.01f, 11.01f), P(3, 11.01f), P(1, 9.01f), P(1, 3), P(3, 1),
            P(19.01f, 1), P(21.01f, 3), P(21.01f, 9.01f)}}}},
        {"arrow: shaft, then its head",
         [] { Draw_Arrow(0, 0, 10, 0, 4); },
         {{GRTopo_LineList, 16, {P(1, 1), P(11, 1)}},
          {GRTopo_TriangleList, 24, {P(7, 1 + 4.0f / 3), P(11, 1), P(7, 1 - 4.0f / 3)}}}},
        {"arrow head no longer than the arrow",
         [] { Draw_Arrow(0, 0, 0, 3, 10); },
         {{GRTopo_LineList, 16, {P(1, 1), P(1, 4)}}, {GRTopo_TriangleList, 24, {P(0, 1), P(1, 4), P(2, 1)}}}},
        {"zero-length arrow", [] { Draw_Arrow(2, 2, 2, 2, 5); }, {}},
        {"raised button: light, dark, then the face",
         [] { Draw_Button(0, 0, 10, 10, true); },
         {{GRTopo_TriangleList, 24,
           {P(1, 1, A | 0xFFFFFF), P(11, 1, A | 0xFFFFFF), P(1, 11, A | 0xFFFFFF), P(1, 11, A | 0x808080),
            P(11, 1, A | 0x808080), P(11, 11, A | 0x808080)}},
          {GRTopo_TriangleList, 24, Fan(Rect(2, 2, 9.01f, 9.01f, kAllW))}}},
        {"health bar at 0: back and border only",
         [] { Draw_Healthbar(0, 0, 10, 4, 0, 0x123456, 0xFF, 0xFF00, 0xFF0000, 0, true, true); },
         {{GRTopo_TriangleList, 24, Fan(Rect(0, 0, 11.01f, 5.01f, std::vector<uint32_t>(4, A | 0x123456).data()))},
          {GRTopo_LineStrip, 24, Rect(0, 0, 11.01f, 5.01f, std::vector<uint32_t>(4, A).data())},
          {GRTopo_PointList, 24, {P(0, 0, A), P(11.01f, 0, A), P(11.01f, 5.01f, A), P(0, 5.01f, A)}}}},
        {"health bar at 75 upwards: the lower three quarters, half-way from middle to high",
         [] { Draw_Healthbar(0, 0, 10, 100, 75, 0, 0x0000FF, 0x00FF00, 0xFF0000, 3, false, false); },
         {{GRTopo_TriangleList, 24,
           Fan(Rect(0, 25, 11.01f, 101.01f, std::vector<uint32_t>(4, A | 0x808000).data()))}}},
        {"health bar above 100 is full; leftwards",
         [] { Draw_Healthbar(0, 0, 10, 4, 250, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1, false, false); },
         {{GRTopo_TriangleList, 24,
           Fan(Rect(0, 0, 11.01f, 5.01f, std::vector<uint32_t>(4, A | 0xFF0000).data()))}}},
        {"health bar at 25 rightwards, low towards middle",
         [] { Draw_Healthbar(0, 0, 100, 4, 25, 0, 0x0000FF, 0x00FF00, 0xFF0000, 7, false, false); },
         {{GRTopo_TriangleList, 24,
           Fan(Rect(0, 0, 26.01f, 5.01f, std::vector<uint32_t>(4, A | 0x0080 << 8 | 0x80).data()))}}},
    };
    for (const ShapeCase& c : cases) {
        Draw_ResetState();
        Draw_SetColour(0x0000FF);
        Draw_SetAlpha(0.5f);
        c.draw();
        const std::vector<Drawn> got = Flushed();
        ASSERT_EQ(got.size(), c.draws.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string what = std::string(c.name) + " draw " + std::to_string(i);
            EXPECT_EQ(got[i].topology, c.draws[i].topology) << what;
            EXPECT_EQ(got[i].stride, c.draws[i].stride) << what;
            ExpectVertices(got[i].v, c.draws[i].v, what.c_str());
        }
    }
}

TEST_F(PrimitivesTest, ShapesTakeTheDrawingDepth)
{
    Draw_SetCurrentDepth(250);
    Draw_Line(0, 0, 1, 1);
    Draw_Rectangle(0, 0, 4, 4, false);
    GR_Batch_Flush();
    for (const GRRecDraw* d : Rec()->All<GRRecDraw>()) {
        const size_t zAt = d->stride == 16 ? 8 : 20;
        for (uint32_t i = 0; i < d->count; ++i) {
            float z;
            std::memcpy(&z, d->vertices.data() + size_t(i) * d->stride + zAt, 4);
            EXPECT_EQ(z, Draw_GetCurrentDepth());
        }
    }
}

TEST_F(PrimitivesTest, DrawStateColourAlphaAndPrecision)
{
    EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
    Draw_SetColour(0xAB123456); // the top byte given is not the alpha
    EXPECT_EQ(Draw_GetColour(), 0xFF123456u);
    Draw_SetAlpha(1.5f);
    EXPECT_EQ(Draw_GetAlphaByte(), 255u);
    EXPECT_EQ(Draw_GetAlpha(), 1.0f);
    Draw_SetAlpha(-1);
    EXPECT_EQ(Draw_GetColour(), 0x00123456u);
    Draw_SetAlpha(std::nanf(""));
    EXPECT_EQ(Draw_GetAlphaByte(), 0u);
    Draw_SetAlpha(0.5f);
    EXPECT_EQ(Draw_GetColour(), 0x7F123456u);

    const struct {
        int32_t asked, got;
    } precisions[] = {{3, 4}, {30, 28}, {100, 64}, {-5, 4}, {24, 24}, {64, 64}};
    for (const auto& p : precisions) {
        Draw_SetCirclePrecision(p.asked);
        EXPECT_EQ(Draw_GetCirclePrecision(), p.got) << p.asked;
    }
    // A circle follows the precision: 64 triangles now.
    Draw_Circle(0, 0, 3, false);
    EXPECT_EQ(Flushed().at(0).v.size(), 3u * 64);
    EXPECT_EQ(Colour_MakeRGB(0x1FF, 0x102, 0x303), 0x0302FFu);
}

TEST_F(PrimitivesTest, QuadColoursCarryCornerIds)
{
    const auto quad = [](uint32_t colour, float alpha) {
        const uint32_t* q = Draw_QuadColours(colour, alpha);
        return std::vector<uint32_t>(q, q + 4);
    };
    using Q = std::vector<uint32_t>;
    EXPECT_EQ(quad(0xFFFFFF, 1), Q(4, 0xFFFFFFFFu));
    EXPECT_EQ(quad(0x123456, 0.5f), Q(4, 0x7F123456u));
    Draw_SetCornerId(true);
    EXPECT_EQ(quad(0xFFFFFF, 1), (Q{0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}));
    EXPECT_EQ(quad(0x123457, 1), (Q{0xFF123456, 0xFF123457, 0xFF133456, 0xFF133457}));
    // White sets are kept until the alpha moves by more than 0.0001.
    EXPECT_EQ(quad(0xFFFFFF, 0.99999f)[3], 0xFFFFFFFFu);
    EXPECT_EQ(quad(0xFFFFFF, 0.9f)[3], 0xE5FFFFFFu);
    EXPECT_EQ(quad(0xFFFFFF, 3.0f)[3], 0xFFFFFFFFu);
    EXPECT_EQ(quad(0xFFFFFF, -1.0f)[3], 0x00FFFFFFu);
}

TEST_F(PrimitivesTest, PrimitivesHandOverWholeCollections)
{
    const struct {
        int32_t kind;
        int vertices;
        uint32_t drawn; // vertices the device draws (fans become triangle lists)
    } cases[] = {
        {PR_TRIANGLELIST, 7, 7}, {PR_TRIANGLELIST, 2, 0}, {PR_POINTLIST, 1, 1},    {PR_LINELIST, 1, 0},
        {PR_LINESTRIP, 2, 2},    {PR_TRIANGLESTRIP, 2, 0}, {PR_TRIANGLEFAN, 4, 6}, {PR_POINTLIST, 1500, 1001},
        {0, 6, 0},               {7, 6, 0},
    };
    for (const auto& c : cases) {
        Draw_PrimitiveBegin(c.kind);
        for (int i = 0; i < c.vertices; ++i)
            Draw_Vertex(float(i), 1);
        Draw_PrimitiveEnd();
        const std::vector<Drawn> got = Flushed();
        uint32_t drawn = 0;
        for (const Drawn& d : got)
            drawn += uint32_t(d.v.size());
        EXPECT_EQ(drawn, c.drawn) << "kind " << c.kind << " with " << c.vertices;
    }
}

TEST_F(PrimitivesTest, PrimitiveVerticesKeepTheirPlaceAndColours)
{
    Draw_SetColour(0x00FF00);
    Draw_PrimitiveBegin(PR_LINESTRIP);
    Draw_Vertex(1, 2);
    Draw_VertexColour(3, 4, 0xEE0000FF, 0.5f);
    Draw_VertexTexture(5, 6, 0.25f, 0.75f);
    Draw_VertexTextureColour(7, 8, 1, 1, 0x123456, 2);
    Draw_PrimitiveEnd();
    GR_Batch_Flush();
    auto draws = Rec()->All<GRRecDraw>();
    ASSERT_EQ(draws.size(), 1u);
    const auto& bytes = draws[0]->vertices;
    std::vector<DrawVertex24> v(4);
    ASSERT_EQ(bytes.size(), sizeof(DrawVertex24) * 4);
    std::memcpy(v.data(), bytes.data(), bytes.size());
    const DrawVertex24 want[4] = {{0, 0, 0xFF00FF00, 1, 2, 0},
                                  {0, 0, 0x7F0000FF, 3, 4, 0},
                                  {0.25f, 0.75f, 0xFF00FF00, 5, 6, 0},
                                  {1, 1, 0xFF123456, 7, 8, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&v[i], &want[i], sizeof want[i]), 0) << "vertex " << i;
    }
    // The collected vertices stay for another end until the next begin.
    Rec()->calls.clear();
    Draw_PrimitiveEnd();
    EXPECT_EQ(Flushed().size(), 1u);
    Draw_PrimitiveBegin(PR_LINESTRIP);
    Draw_PrimitiveEnd();
    EXPECT_TRUE(Flushed().empty());
}

TEST_F(PrimitivesTest, ClearsFlushFirstAndClearEveryPlane)
{
    Draw_Line(0, 0, 5, 5);
    Draw_Clear(0xFF0000FF);
    Draw_ClearAlpha(0x00FF00, 0.5f);
    std::vector<std::string> order;
    std::vector<GRRecClear> clears;
    for (const GRRecord& r : Rec()->calls) {
        if (std::holds_alternative<GRRecDraw>(r))
            order.push_back("draw");
        if (const auto* c = std::get_if<GRRecClear>(&r)) {
            order.push_back(c->colour ? "colour" : "depth");
            clears.push_back(*c);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"draw", "colour", "depth", "colour", "depth"}));
    ASSERT_EQ(clears.size(), 4u);
    EXPECT_EQ(clears[0].rgba[0], 1.0f);
    EXPECT_EQ(clears[0].rgba[3], 1.0f);
    EXPECT_EQ(clears[1].depthValue, 1.0f);
    EXPECT_EQ(clears[2].rgba[1], 1.0f);
    EXPECT_EQ(clears[2].rgba[3], 127.0f / 255.0f);
}
