// The sine-tone Ogg Vorbis encoder shared by mkogg and gamegen.
#include "mkogg/ogg_tone.h"

#include <vorbis/vorbisenc.h>

#include <cmath>

namespace {

bool WritePages(ogg_stream_state* stream, FILE* out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) {
        if (std::fwrite(page.header, 1, size_t(page.header_len), out) != size_t(page.header_len) ||
            std::fwrite(page.body, 1, size_t(page.body_len), out) != size_t(page.body_len))
            return false;
    }
    return true;
}

} // namespace

bool OggTone_Write(FILE* out, long rate, long channels, long frames, double tone)
{
    if (rate <= 0 || channels <= 0 || channels > 8 || frames < 0)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.5f) != 0)
        return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    bool ok = WritePages(&stream, out, true);

    constexpr long kChunk = 1024;
    for (long done = 0; ok;) {
        const long n = frames - done < kChunk ? frames - done : kChunk;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (long i = 0; i < n; ++i)
                for (long c = 0; c < channels; ++c)
                    buffer[c][i] = float(0.5 / double(c + 1) * std::sin(2.0 * M_PI * tone * double(done + i) / double(rate)));
            vorbis_analysis_wrote(&dsp, int(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0); // end of stream
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                ok = ok && WritePages(&stream, out, false);
            }
        }
        if (n <= 0)
            break;
    }
    ok = ok && WritePages(&stream, out, true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}
