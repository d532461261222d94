// Image codecs: encoded image bytes in memory become 32-bit RGBA pixels
// (PNG, GIF, JPEG and the runner's own "fioq" coding with its bzip2-packed
// form "2zoq"), and RGBA pixels become PNG files.
//
// Pixels: one 32-bit word per pixel, bytes R, G, B, A in memory order, rows
// top to bottom with no padding, width x height words.
//
// Every decoder treats its input as untrusted: reads stay inside the given
// length, indices are checked, and no block is sized from a header before the
// header's claim is checked against IMAGE_MAX_SIDE, IMAGE_MAX_PIXELS and what
// the input's length can encode at the format's best compression. A bad image
// is a failure result, never a crash.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int IMAGE_MAX_SIDE = 65535;                 // the widest side of any decoded image
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 28; // 16,384 x 16,384: 1 GiB of RGBA

// Pixel blocks: decoded images (except the synchronous PNG reader's, see
// ReadPNG_Free) and bitmap blocks are memory-manager blocks; Image_Free and
// Memory_Free both release them.
void* Image_Alloc(size_t bytes, bool clear);
void Image_Free(void* block);

// The global texture scale (texture_global_scale): a power of two by which
// scalable PNG pages are shrunk when decoded. Set on the main thread, read by
// decode jobs on the workers.
extern std::atomic<int> g_TextureScale;

// Called by the asynchronous decoders on a job worker: the decoded pixels (the
// callee owns them; null on failure), their width and height (-1, -1 on
// failure), the caller's cookie and the flag given to the decoder.
using ImageDecodeCompletion = void (*)(uint8_t* pixels, int width, int height, void* cookie, int flag);

// How decode jobs reach the job workers: queue routine(argument) under the task
// token (-1: none) and answer the job id, or -1 when it cannot be queued. The
// job manager installs this at start-up; while it is null there are no workers
// and the asynchronous decoders answer false.
using ImageJobRoutine = void (*)(void* argument);
extern int64_t (*Image_SubmitJob)(ImageJobRoutine routine, void* argument, int taskToken);

// PNG. The synchronous reader keeps its result in one shared state of the
// main thread: the pixels stay valid until ReadPNG_Free or the next
// ReadPNG_ToRGBA, and the caller does not free them.
uint8_t* ReadPNG_ToRGBA(const void* data, size_t length, int* width, int* height, bool allowScale);
void ReadPNG_Free();
bool ReadPNG_GetSize(const void* data, size_t length, int* width, int* height);
// The same question asked of libpng whatever the layout: ReadPNG_GetSize reads
// the common headers itself and hands the others here.
bool ReadPNG_GetSizeThroughLibpng(const void* data, size_t length, int* width, int* height);
bool ReadPNG_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie,
                   int taskToken, bool allowScale);

// GIF: the first image, on a canvas of the logical screen's size.
uint8_t* ReadGIF_ToRGBA(const void* data, size_t length, int* width, int* height, bool fillTransparent);
// Image `frame` (from 0) of an animation, each image in its own colour map
// (the local one, else the global one), on a canvas of the logical screen.
uint8_t* ReadGIF_FrameToRGBA(const void* data, size_t length, int frame, int* width, int* height);
bool ReadGIF_GetSize(const void* data, size_t length, int* width, int* height);
bool ReadGIF_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie,
                   int taskToken, int flag);

// JPEG.
uint8_t* ReadJPEG_ToRGBA(const void* data, size_t length, int* width, int* height);
bool ReadJPEG_GetSize(const void* data, size_t length, int* width, int* height);
bool ReadJPEG_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie,
                    int taskToken, int flag);

// The runner's texture coding, both tags ("fioq" and "2zoq").
uint8_t* ReadQOI_ToRGBA(const void* data, size_t length, int* width, int* height);
bool ReadQOI_GetSize(const void* data, size_t length, int* width, int* height);
bool ReadQOI_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie,
                   int taskToken, int flag);

// 2 x 2 box filter from a source of srcWidth x srcHeight to newWidth x
// newHeight; destination may be the source when the image shrinks.
void Image_HalveRGBA(int newWidth, int newHeight, uint8_t* destination, int srcWidth, int srcHeight,
                     const uint8_t* source);

// Writes RGBA pixels as an 8-bit RGBA PNG file under the name (a save-area
// name; see Image_WriteSaveFile). False on failure.
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);

// Where write_png_file puts a finished file: the save area's whole-file writer
// (resolves the name in the save area, creates its folder, writes the block),
// installed at start-up by the file services. While it is null the name is
// taken as a path as it stands and its parent folders are created.
extern bool (*Image_WriteSaveFile)(const char* name, const void* data, size_t size);
