// What sprite fonts take from their sprite: its size and origin, its frame
// count, and a frame drawn plain or with four corner colours.
#pragma once

#include <cstdint>

struct FontSpriteInfo {
    int32_t width, height, xoffset, yoffset;
};
bool FontSprite_Get(int32_t sprite, FontSpriteInfo* out);
int32_t FontSprite_FrameCount(int32_t sprite); // 0 without the sprite
// Draws a frame: about the sprite's origin (general: from the frame's
// top-left corner with four corner colours); angle in radians.
void FontSprite_DrawFrame(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                          float angle, const uint32_t colours[4], float alpha, bool general);
