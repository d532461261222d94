// Drawing textures and texture-page entries: quads of the 24-byte built-in
// vertex written into the draw batch, texture coordinates from the record's
// reciprocal device size, z at the current drawing depth. Each answers true
// when vertices were added.
#pragma once

#include <cstdint>

// A frame of a texture-page entry (in the game-data image) with its origin,
// scale and rotation (radians) about (x, y).
bool TPE_DrawExt(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                 float angle, uint32_t colour, float alpha);
// A rectangle of the full frame; the part outside the entry's cropped
// rectangle is cut away.
bool TPE_DrawPart(void* entry, float left, float top, float width, float height, float x, float y, float xScale,
                  float yScale, float angle, uint32_t colour, float alpha);
// A whole texture.
bool Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
