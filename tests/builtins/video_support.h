// Small video files for the player's tests, made with FFmpeg's encoders:
// frames of one colour each (lossless FFV1 in 4:4:4) and a mono sine tone
// (16-bit PCM), interleaved in a Matroska file.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

struct VideoClip {
    int width = 32, height = 24, fps = 4;
    std::vector<uint32_t> colours; // 0xRRGGBB, one frame each
    int toneHz = 440;              // 0: no audio track
    int sampleRate = 22050;
};

// The BT.601 studio-range Y, U, V of a colour, as the encoder stores it.
inline void Clip_YUV(uint32_t rgb, uint8_t* y, uint8_t* u, uint8_t* v)
{
    const double r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    *y = uint8_t(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    *u = uint8_t(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    *v = uint8_t(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
}

namespace clip_detail {

inline bool Drain(AVFormatContext* out, AVCodecContext* codec, AVStream* stream, AVPacket* packet)
{
    for (;;) {
        const int r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out, packet) < 0)
            return false;
    }
}

inline AVCodecContext* OpenEncoder(AVFormatContext* out, AVCodecID id, AVStream** stream,
                                   void (*configure)(AVCodecContext*, const VideoClip&), const VideoClip& clip)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr)
        return nullptr;
    configure(context, clip);
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    *stream = avformat_new_stream(out, nullptr);
    if (*stream == nullptr || avcodec_open2(context, codec, nullptr) < 0 ||
        avcodec_parameters_from_context((*stream)->codecpar, context) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    (*stream)->time_base = context->time_base;
    return context;
}

} // namespace clip_detail

// Writes the clip; false when FFmpeg refuses a step.
inline bool Clip_Encode(const std::string& path, const VideoClip& clip)
{
    using namespace clip_detail;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0)
        return false;
    AVStream *videoStream = nullptr, *audioStream = nullptr;
    AVCodecContext* video = OpenEncoder(out, AV_CODEC_ID_FFV1, &videoStream,
                                        [](AVCodecContext* c, const VideoClip& k) {
                                            c->width = k.width;
                                            c->height = k.height;
                                            c->time_base = AVRational{1, k.fps};
                                            c->framerate = AVRational{k.fps, 1};
                                            c->pix_fmt = AV_PIX_FMT_YUV444P;
                                            c->gop_size = 1;
                                        },
                                        clip);
    AVCodecContext* audio = clip.toneHz > 0
                                ? OpenEncoder(out, AV_CODEC_ID_PCM_S16LE, &audioStream,
                                              [](AVCodecContext* c, const VideoClip& k) {
                                                  c->sample_rate = k.sampleRate;
                                                  c->sample_fmt = AV_SAMPLE_FMT_S16;
                                                  av_channel_layout_default(&c->ch_layout, 1);
                                                  c->time_base = AVRational{1, k.sampleRate};
                                              },
                                              clip)
                                : nullptr;
    bool ok = video != nullptr && (clip.toneHz == 0 || audio != nullptr) &&
              avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int frames = int(clip.colours.size());
    const int64_t totalSamples = int64_t(frames) * clip.sampleRate / clip.fps;
    constexpr int kChunk = 1024;
    int next = 0;
    int64_t samples = audio ? 0 : totalSamples;
    // In time order, so the file interleaves as a player expects.
    while (ok && (next < frames || samples < totalSamples)) {
        const bool videoFirst = samples >= totalSamples ||
                                (next < frames && int64_t(next) * clip.sampleRate <= samples * clip.fps);
        av_frame_unref(frame);
        if (videoFirst) {
            frame->format = AV_PIX_FMT_YUV444P;
            frame->width = clip.width;
            frame->height = clip.height;
            ok = av_frame_get_buffer(frame, 0) >= 0;
            uint8_t yuv[3];
            Clip_YUV(clip.colours[size_t(next)], &yuv[0], &yuv[1], &yuv[2]);
            for (int plane = 0; ok && plane < 3; ++plane)
                for (int row = 0; row < clip.height; ++row)
                    std::memset(frame->data[plane] + row * frame->linesize[plane], yuv[plane], size_t(clip.width));
            frame->pts = next++;
            ok = ok && avcodec_send_frame(video, frame) >= 0 && Drain(out, video, videoStream, packet);
        } else {
            const int n = int(std::min<int64_t>(kChunk, totalSamples - samples));
            frame->format = AV_SAMPLE_FMT_S16;
            frame->nb_samples = n;
            frame->sample_rate = clip.sampleRate;
            av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
            ok = av_frame_get_buffer(frame, 0) >= 0;
            auto* pcm = reinterpret_cast<int16_t*>(frame->data[0]);
            for (int i = 0; ok && i < n; ++i)
                pcm[i] = int16_t(12000 * std::sin(2 * M_PI * clip.toneHz * double(samples + i) / clip.sampleRate));
            frame->pts = samples;
            samples += n;
            ok = ok && avcodec_send_frame(audio, frame) >= 0 && Drain(out, audio, audioStream, packet);
        }
    }
    for (auto [codec, stream] : {std::pair{video, videoStream}, std::pair{audio, audioStream}})
        if (ok && codec != nullptr)
            ok = avcodec_send_frame(codec, nullptr) >= 0 && Drain(out, codec, stream, packet);
    ok = ok && av_write_trailer(out) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (out->pb != nullptr)
        avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// The clip's bytes, through a temporary file.
inline std::vector<uint8_t> Clip_Bytes(const std::string& scratchPath, const VideoClip& clip)
{
    std::vector<uint8_t> bytes;
    if (!Clip_Encode(scratchPath, clip))
        return bytes;
    if (FILE* f = std::fopen(scratchPath.c_str(), "rb")) {
        uint8_t block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    std::remove(scratchPath.c_str());
    return bytes;
}
