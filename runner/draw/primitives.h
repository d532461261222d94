// Untextured shapes and the free-form primitive, written straight into the
// draw batch; the draw colour and alpha, the circle precision, the clears and
// the corner colours of quads. Colour words are 0xAABBGGRR.
//
// Shapes take the white texture so that the built-in textured shaders show
// their vertex colours. Their coordinates move by the pixel offset (1, 1):
// every coordinate of lines, points, triangles, arrows, circles, ellipses and
// rounded rectangles, and the second corner of rectangles. Primitive
// vertices do not move.
#pragma once

#include <cstdint>

constexpr float kPixelOffsetX = 1.0f, kPixelOffsetY = 1.0f;
constexpr int kMaxPrimitiveVertices = 1001;

// The two vertex layouts the shapes write.
struct DrawVertex16 {
    float x, y, z;
    uint32_t colour;
};
struct DrawVertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// --- draw state ---------------------------------------------------------------------------------
// Keeps the alpha: the colour's low 24 bits under the alpha byte.
void Draw_SetColour(uint32_t colour);
// Clamped to 0..1, times 255, truncated.
void Draw_SetAlpha(float alpha);
uint32_t Draw_GetColour(); // the whole word, alpha in the top byte
float Draw_GetAlpha();     // alpha byte / 255
uint32_t Draw_GetAlphaByte();
// 4..64, rounded down to a multiple of 4; the circle tables follow.
void Draw_SetCirclePrecision(int32_t n);
int32_t Draw_GetCirclePrecision();
void Draw_InitCircleTable();
// Quads carry their corner number in the low bits of red and blue while on.
void Draw_SetCornerId(bool on);
bool Draw_GetCornerId();
// Back to the start: colour 0xFF000000, alpha 255, precision 24, no corner
// ids, no primitive being collected.
void Draw_ResetState();

uint32_t Colour_MakeRGB(uint32_t red, uint32_t green, uint32_t blue);
// The four corner colours of a quad (top-left, top-right, bottom-right,
// bottom-left): valid until the next call.
const uint32_t* Draw_QuadColours(uint32_t colour, float alpha);

// --- shapes -------------------------------------------------------------------------------------
// Colours given to shapes are 24-bit; the draw alpha goes on top.
void Draw_Point(float x, float y);
void Draw_PointColour(float x, float y, uint32_t colour);
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corners top-left, top-right, bottom-right, bottom-left.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                         uint32_t c3, bool outline);
void Draw_Circle(float x, float y, float radius, bool outline);
void Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
// Colours here are whole words (alpha included).
void Draw_EllipseColourCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                          uint32_t centre, uint32_t edge, bool outline);
void Draw_RoundRectCore(float left, float top, float right, float bottom, float cornerWidth, float cornerHeight,
                        uint32_t centre, uint32_t edge, bool outline);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Button(float x1, float y1, float x2, float y2, bool raised);
// direction: 0 rightwards (and any other value), 1 leftwards, 2 downwards, 3 upwards.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                    uint32_t middle, uint32_t high, int32_t direction, bool showBack, bool showBorder);
// Flush, then clear colour (the word as given), depth to 1 and stencil to 0.
void Draw_Clear(uint32_t colour);
void Draw_ClearAlpha(uint32_t colour, float alpha);

// --- primitives ---------------------------------------------------------------------------------
// Collects up to 1001 vertices of one primitive kind (1..6) with a texture
// reference (-1: none; a texture id, or a texture-page entry whose region
// the texture coordinates then address); anything else is refused with
// "Illegal texture supplied.".
void Draw_PrimitiveBegin(int32_t kind, const void* texture = reinterpret_cast<const void*>(intptr_t(-1)));
// u and v from 0..1 over the entry's region to its page (unchanged without an entry).
void Draw_MapPrimitiveUV(float* u, float* v);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Hands the collected vertices to the batch when they make at least one
// whole primitive; they stay until the next begin.
void Draw_PrimitiveEnd();
int32_t Draw_PrimitiveCount();
