// Drawing textures and texture-page entries: quads of the 24-byte built-in
// vertex written into the draw batch, texture coordinates from the record's
// reciprocal device size, z at the current drawing depth, angles in radians
// turning about (x, y). Each answers true when vertices were added (the
// cropped parts also when nothing was left to draw).
#pragma once

#include <cstdint>

// --- texture-page entries (in the game-data image) ---------------------------------
bool TPE_DrawExt(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha);
// A rectangle of the full frame; the part outside the entry's cropped
// rectangle is cut away.
bool TPE_DrawPart(void* entry, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colour, float alpha);
// As TPE_DrawPart with a colour per corner (top-left, top-right, bottom-right, bottom-left).
bool TPE_DrawGeneral(void* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
// The corners given: top-left, top-right, bottom-right, bottom-left.
bool TPE_DrawPos(void* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
bool TPE_DrawPlain(void* entry, float x, float y);
// The frame repeated over the view.
bool TPE_DrawTiled(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                   bool tileX, bool tileY, uint32_t colour, float alpha);

// The eight texture coordinates of an entry on its page: left, top, right
// and bottom of its cropped rectangle (page fractions), its x and y offset,
// and its page size over its frame size. 0, 0, 1, 1, 0, 0, 1, 1 without an
// entry or a texture.
void TPE_GetUVs(const void* entry, float out[8]);

// --- whole textures -----------------------------------------------------------------
bool Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                      float yScale, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, float alpha);
bool Texture_DrawPlain(int id, float x, float y);
// The texture repeated over an area.
bool Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                       bool tileX, bool tileY, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha);
