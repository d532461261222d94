// The runner's own table of built-in images, apart from the game data: the
// particle shapes (shape s is image s + 1), a particle texture (image 16)
// and the debug overlay's texture (image 15). One read-only block in the
// program: a u32 count N, then {u32 size, u32 offset} per image; each image
// is "RAW " pixels or a PNG file, as the texture maker takes them.
#pragma once

#include <cstdint>

struct GRTexture;

// The program's table (made by tools/imagetable while building).
extern const unsigned char kBuiltinImageTable[];
extern const unsigned int kBuiltinImageTableSize;

// Remembers the table and the sum of its images' sizes; once at start-up
// before any user. A table whose entries do not lie inside it is not kept.
void BuiltinImages_Register(const unsigned char* table, uint32_t tableSize);
// A new texture of image n (n >= 0); past the table the texture maker is
// asked for no data, which gives none (null). The texture borrows the
// table's bytes, which are never freed.
GRTexture* BuiltinImage_Load(int32_t n);
// Whether an address lies in the registered table, from its start to its
// start plus the sum of the image sizes.
bool BuiltinImages_Contains(const void* address);
int32_t BuiltinImages_Count();
