// What sprites need of the texture table: a texture made from a frame
// bitmap, freed and touched by index, and a game-data frame read back from
// its texture page. Drawing joins through these four names.
#pragma once

#include "draw/texture_page_entry.h"

#include <cstdint>

class CBitmap32;

// A new texture holding the bitmap's pixels; -1 when none can be made.
int32_t SpriteTexture_Create(const CBitmap32* bitmap);
void SpriteTexture_Free(int32_t texture);
// Asks for the texture's device copy now (preloaded sprites).
void SpriteTexture_Touch(int32_t texture);
// The entry's rectangle read back from its page as a new w x h bitmap, or
// null when the page cannot be prepared or is not 8-bit RGBA.
CBitmap32* SpriteTexture_ReadEntry(const TexturePageEntry* entry);
