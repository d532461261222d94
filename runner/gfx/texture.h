// The texture table: every image the runner draws, addressed by texture id.
// Texture pages of the game data (TXTR), textures made at run time, the
// texture-page entries (TPAG) that place frames on pages, and the embedded
// images (EMBI) with the fallback texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct GRTexture;
struct GameDataSpan;
struct GameDataImage;
struct TexturePageRecord;
class CBitmap32;

struct TextureRecord {
    GRTexture* texture = nullptr; // null while the page is not loaded
    int16_t width = 0, height = 0;
    float rcpWidth = 1, rcpHeight = 1; // of the device texture
    int16_t deviceWidth = 0, deviceHeight = 0;
    int32_t mipCount = 0;
    int32_t txtrIndex = -1;  // -1: made at run time
    int32_t pageInGroup = 0; // names the page's file among its group's
    int32_t group = -1;
    int32_t loadError = 0;   // -1: loading the page failed
    uint8_t inUse = 0;
    uint8_t borrowed = 0;    // the device texture is somebody else's (a substitute)
    uint8_t internal = 0;    // the group's name begins with "__TB__"
};

// A frame's rectangle on a texture page: the TPAG record, eleven signed
// 16-bit fields used in place in the game-data image (the TXTR reader
// rewrites `texture` from a page number to a texture id). Records lie on
// 2-byte steps, so the view is packed: any offset can be read through it.
struct __attribute__((packed)) TexturePageEntry {
    int16_t x, y;                            // source rectangle on the page
    int16_t w, h;
    int16_t x_offset, y_offset;              // where it sits in the uncropped frame
    int16_t crop_width, crop_height;         // the size it takes in the frame
    int16_t original_width, original_height; // the uncropped frame
    int16_t texture;                         // texture id after loading
};
static_assert(sizeof(TexturePageEntry) == 22);
constexpr int kTPE_Texture = 10;
// Entries may lie at any byte of the image: read and write them whole.
// (Inline, and readable straight into the caller's copy: the per-sprite draw
// reads one, and a copy passed on through a temporary is read back across
// the narrower stores that wrote it, which stalls.)
inline void TPE_Read(const void* entry, TexturePageEntry* out) { std::memcpy(out, entry, sizeof *out); }
inline TexturePageEntry TPE_Get(const void* entry)
{
    TexturePageEntry e;
    TPE_Read(entry, &e);
    return e;
}
void TPE_SetField(void* entry, int field, int16_t value);

int Texture_AllocSlot();
int Texture_AddPage(const uint8_t* data, uint32_t length, bool scalable);
int Texture_AddGPUTexture(GRTexture* texture, int width, int height);
// Raw RGBA8 when length is width x height x 4, else encoded data.
int Texture_CreateFromPixels(int width, int height, const void* data, uint32_t length);
int Texture_CreateFromBitmap32(CBitmap32* bitmap);
int Texture_CreateEmpty(int width, int height, bool renderTarget, uint32_t extraFlags, int32_t format);
int Texture_CreateFromData(const void* data, uint32_t length);
// White pixels with the coverage as alpha; -1 when the pixels cannot be copied in.
int Texture_CreateFromCoverage(int width, int height, const uint8_t* coverage);
void Texture_Free(int id);
void Textures_FreeAll();
void Textures_Reset();
int Texture_Count(); // slots in use
TextureRecord* Texture_GetRecord(int id);
bool Texture_EnsureLoaded(int id, bool wantRequest, bool force, bool synchronous, bool useGroup);
TextureRecord* Texture_Prepare(int id, bool wantRequest, bool force, bool synchronous, bool useGroup);
GRTexture* Texture_GetTexture(int id);
void Texture_Touch(int id);
// Residency asked for by scripts. Prefetch loads the page (at once) and
// makes its device copy now; it returns the record, or none when the
// texture is unknown or only borrows a substitute (then nothing is made).
// Flush releases the device copy unless the record borrows one; ready
// means its own device copy is present.
TextureRecord* Texture_Prefetch(int id);
void Texture_Flush(int id);
bool Texture_IsReady(int id);
TextureRecord* Texture_SetPriority(int id);
float Texture_GetUVWidth(int id);
float Texture_GetUVHeight(int id);
bool Texture_FormatSupported(int format);
// Recomputes the status of the group that holds the texture (the device
// layer calls this whenever a device texture is made or unloaded).
void Texture_RefreshGroupStatus(int32_t id);
// The record's own device texture (it learns the id); sizes from it.
void Texture_Adopt(int id, GRTexture* texture);

// surface_depth_disable: targets made without depth buffers while set.
extern bool g_SurfaceDepthDisable;
// texture_debug_messages: the texture debug level (0 off).
extern int g_TextureDebugLevel;
// The texture debug lines: the device objects of a texture were made, or released.
void Texture_LogUnpacked(const GRTexture* texture);
void Texture_LogFlushed(const GRTexture* texture);

// The TXTR chunk's page records, through the loader's hooks; filled by
// Textures_InstallHooks with the group and embedded-image readers.
void Texture_SetPage(int32_t id, int32_t page, const TexturePageRecord& record);
void Textures_InstallHooks();

// Embedded images.
struct EmbeddedImage {
    const char* name;
    void* entry; // a texture-page entry in the image
};
bool EmbeddedImages_Load(const GameDataSpan& chunk, const GameDataImage& image);
EmbeddedImage* EmbeddedImages_Find(const char* name, bool bySubstring);
void EmbeddedImages_FindFallback();
EmbeddedImage* EmbeddedImages_Fallback();
void EmbeddedImages_Clear();

// --- texture references ---
// What scripts hold as a texture: a texture id (at most kTextureRefLargestId;
// -1 for none) or the address of a texture-page entry. Addresses are taken
// only for entries inside the game-data image or in a block registered as
// owned (run-time sprites and fonts register their entry blocks).
constexpr intptr_t kTextureRefLargestId = 16384;
enum TextureRefKind { TEXREF_NONE, TEXREF_ID, TEXREF_ENTRY, TEXREF_INVALID };
TextureRefKind TextureRef_Resolve(const void* ref, TexturePageEntry* entry, int32_t* texture);
void TextureRef_RegisterOwned(const void* entries, size_t count);
void TextureRef_UnregisterOwned(const void* entries);
// The eight texture coordinates of an entry on its page (left, top, right,
// bottom, x offset, y offset, width and height fractions of the frame);
// 0, 0, 1, 1, 0, 0, 1, 1 for anything else.
void TextureRef_GetUVs(const void* ref, double out[8]);

// The first frame's texture of the sprite shown in place of textures not
// loaded yet (-1: none); the sprites fill it in.
extern int (*g_SpriteFirstFrameTexture)(int sprite);
