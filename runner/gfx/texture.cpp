#include "gfx/texture.h"

// The table and the groups come next; until then a texture has no group.
void Texture_RefreshGroupStatus(int32_t) {}
void Texture_LogUnpacked(const GRTexture*) {}
void Texture_LogFlushed(const GRTexture*) {}
