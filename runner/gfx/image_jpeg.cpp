// JPEG through libjpeg, from memory, with libjpeg's error exit routed to the
// error reporter and back to a failure result.
#include "gfx/image_codec.h"
#include "gfx/image_shared.h"
#include "value/error.h"

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace {

// Each 8 x 8 block of a Huffman-coded scan costs at least one bit, so a byte
// holds at most 8 blocks of 64 pixels. (Arithmetic coding, which has no such
// floor, is refused, as the classic library did.)
constexpr uint64_t kMaxJpegPixelsPerByte = 512;

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The error exit keeps libjpeg's text and jumps back to the read, which
// cleans up and only then reports: the reporter may raise a script exception,
// which must not unwind through libjpeg.
[[noreturn]] void JPEG_ErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void JPEG_OutputMessage(j_common_ptr) {} // warnings stay quiet

// The source: the whole data at once. When libjpeg asks for more, the data is
// used up: the stream is ended with an end-of-image marker.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void JPEG_InitSource(j_decompress_ptr) {}
void JPEG_TermSource(j_decompress_ptr) {}

boolean JPEG_FillInput(j_decompress_ptr info)
{
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void JPEG_SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    const size_t skip = size_t(count) < source->bytes_in_buffer ? size_t(count) : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

// One read. libjpeg longjmps back into JPEG_Read; the state it jumps over
// lives here, reached through a pointer.
struct JpegRead {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_source_mgr source;
    uint8_t* pixels;
    uint8_t* row;
};

bool JPEG_Fail(JpegRead* read)
{
    jpeg_destroy_decompress(&read->info);
    Image_Free(read->pixels);
    Image_Free(read->row);
    read->pixels = read->row = nullptr;
    return false;
}

// Reads the header and, unless headerOnly, the image as RGBA into read->pixels.
bool JPEG_Read(JpegRead* read, const uint8_t* data, size_t length, bool headerOnly, int* width, int* height)
{
    read->info.err = jpeg_std_error(&read->error.manager);
    read->error.manager.error_exit = JPEG_ErrorExit;
    read->error.manager.output_message = JPEG_OutputMessage;
    if (setjmp(read->error.jump))
        return JPEG_Fail(read);
    jpeg_create_decompress(&read->info);
    read->source.next_input_byte = data;
    read->source.bytes_in_buffer = length;
    read->source.init_source = JPEG_InitSource;
    read->source.fill_input_buffer = JPEG_FillInput;
    read->source.skip_input_data = JPEG_SkipInput;
    read->source.resync_to_restart = jpeg_resync_to_restart;
    read->source.term_source = JPEG_TermSource;
    read->info.src = &read->source;

    int header;
    do
        header = jpeg_read_header(&read->info, FALSE);
    while (header == JPEG_HEADER_TABLES_ONLY);
    if (header != JPEG_HEADER_OK)
        return JPEG_Fail(read);
    if (read->info.arith_code)
        ERREXIT(&read->info, JERR_ARITH_NOTIMPL);
    jpeg_calc_output_dimensions(&read->info);
    const int w = int(read->info.output_width), h = int(read->info.output_height);
    if (!Image_SizeFits(w, h, uint64_t(length) * kMaxJpegPixelsPerByte))
        return JPEG_Fail(read);
    if (headerOnly) {
        jpeg_destroy_decompress(&read->info);
        Image_SetSize(width, height, w, h);
        return true;
    }

    jpeg_start_decompress(&read->info);
    const int components = read->info.output_components;
    if (components != 1 && components != 3 && components != 4)
        return JPEG_Fail(read);
    read->pixels = Image_AllocRGBA(w, h);
    read->row = static_cast<uint8_t*>(Image_Alloc(size_t(w) * size_t(components), false));
    if (!read->pixels || !read->row)
        return JPEG_Fail(read);
    while (read->info.output_scanline < read->info.output_height) {
        uint8_t* out = read->pixels + size_t(read->info.output_scanline) * size_t(w) * 4;
        JSAMPROW rows[1] = {read->row};
        if (jpeg_read_scanlines(&read->info, rows, 1) != 1)
            return JPEG_Fail(read);
        const uint8_t* in = read->row;
        for (int x = 0; x < w; ++x, out += 4, in += components) {
            if (components == 4) {
                std::memcpy(out, in, 4);
                continue;
            }
            const int g = components == 1 ? 0 : 1, b = components == 1 ? 0 : 2;
            out[0] = in[0];
            out[1] = in[g];
            out[2] = in[b];
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&read->info);
    jpeg_destroy_decompress(&read->info);
    Image_Free(read->row);
    read->row = nullptr;
    Image_SetSize(width, height, w, h);
    return true;
}

// One read with its failure reported (libjpeg's own errors only; a size
// that is refused fails silently).
bool JPEG_ReadAndReport(JpegRead* read, const uint8_t* data, size_t length, bool headerOnly, int* width, int* height)
{
    if (JPEG_Read(read, data, length, headerOnly, width, height))
        return true;
    if (read->error.message[0])
        Error_Report("%s", read->error.message);
    return false;
}

uint8_t* JPEG_Decode(const uint8_t* data, size_t length, int* width, int* height, int)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return nullptr;
    JpegRead read{};
    return JPEG_ReadAndReport(&read, data, length, false, width, height) ? read.pixels : nullptr;
}

} // namespace

uint8_t* ReadJPEG_ToRGBA(const void* data, size_t length, int* width, int* height)
{
    return JPEG_Decode(static_cast<const uint8_t*>(data), length, width, height, 0);
}

bool ReadJPEG_GetSize(const void* data, size_t length, int* width, int* height)
{
    Image_SetSize(width, height, -1, -1);
    if (!data)
        return false;
    JpegRead read{};
    return JPEG_ReadAndReport(&read, static_cast<const uint8_t*>(data), length, true, width, height);
}

bool ReadJPEG_Async(const void* data, size_t length, ImageDecodeCompletion completion, void* cookie, int taskToken,
                    int flag)
{
    return Image_QueueDecode(JPEG_Decode, data, length, completion, cookie, taskToken, flag);
}
