// The texture table by index is being built in gfx; until it is, sprites get
// no textures and frames cannot be read back from their pages. Each body
// below says what it waits for.
#include "draw/sprite_texture.h"

#include "gfx/bitmap.h"

int32_t SpriteTexture_Create(const CBitmap32*)
{
    // Lacks: Texture_CreateFromBitmap32 of the texture table.
    return -1;
}

void SpriteTexture_Free(int32_t)
{
    // Lacks: Texture_Free of the texture table.
}

void SpriteTexture_Touch(int32_t)
{
    // Lacks: Texture_Touch of the texture table.
}

CBitmap32* SpriteTexture_ReadEntry(const TexturePageEntry*)
{
    // Lacks: Texture_Prepare with read-back and GR_Surface_ReadPixelsRect.
    return nullptr;
}
