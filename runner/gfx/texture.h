// The texture table: every image the runner draws, addressed by texture id.
#pragma once

#include <cstdint>

struct GRTexture;

// Recomputes the status of the group that holds the texture (the device
// layer calls this whenever a device texture is made or unloaded).
void Texture_RefreshGroupStatus(int32_t id);
// The texture debug lines (texture_debug_messages): the device objects of a
// texture were made, or released.
void Texture_LogUnpacked(const GRTexture* texture);
void Texture_LogFlushed(const GRTexture* texture);
