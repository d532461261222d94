#include "platform/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

// The decoding libraries are loaded on the first open, not with the
// program: they and what they bring (some 80 libraries, ~15 MB resident)
// stay out of every run that plays no video.
#define MEDIA_FUNCTIONS \
    X(av_channel_layout_compare) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_uninit) \
    X(av_find_best_stream) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_max_alloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(av_strerror) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_open_input) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_scale)

namespace {

struct MediaLibrary {
#define X(name) decltype(&::name) name = nullptr;
    MEDIA_FUNCTIONS
#undef X
};
MediaLibrary g_Media;

#define MEDIA_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)

// True once every function is found; the libraries stay loaded for the run.
bool LoadMediaLibrary()
{
    static const bool loaded = [] {
        const char* const names[] = {MEDIA_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
                                      MEDIA_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
                                      MEDIA_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
                                      MEDIA_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
                                      MEDIA_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR)};
        void* handles[5] = {};
        for (int i = 0; i < 5; ++i)
            if (!(handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL))) return false;
        auto find = [&](const char* name) -> void* {
            for (void* h : handles)
                if (void* f = dlsym(h, name)) return f;
            return nullptr;
        };
        MediaLibrary lib;
#define X(name) if (!(lib.name = reinterpret_cast<decltype(lib.name)>(find(#name)))) return false;
        MEDIA_FUNCTIONS
#undef X
        g_Media = lib;
        return true;
    }();
    return loaded;
}

} // namespace

namespace {

constexpr int kIOBufferSize = 32768;
// The largest picture a file may announce, and FFmpeg's largest single
// allocation: a damaged header cannot make either grow past these.
constexpr int32_t kMaxSide = 8192;
constexpr int64_t kMaxPixels = 4096 * 2304;
constexpr size_t kMaxAllocation = size_t(48) << 20;
constexpr int32_t kMinRate = 1000, kMaxRate = 384000;

struct Decoder {
    AVCodecContext* context = nullptr;
    int stream = -1;
    bool flushed = false; // the end was sent
    bool done = false;    // every frame after the end was taken
};

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    g_Media.av_strerror(code, text, sizeof text);
    return text;
}

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    const size_t n = std::fread(buffer, 1, size_t(size), static_cast<FILE*>(opaque));
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence)
{
    FILE* file = static_cast<FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat s;
        return fstat(fileno(file), &s) == 0 ? int64_t(s.st_size) : -1;
    }
    if (fseeko(file, off_t(offset), whence & ~AVSEEK_FORCE) != 0)
        return -1;
    return int64_t(ftello(file));
}

// Demuxers that name other files or addresses (playlists, concatenation
// lists) get nothing: only the one file is read.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

} // namespace

struct PlatformMedia {
    FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    Decoder video, audio;
    Decoder* current = nullptr; // the decoder that may hold frames of the last packet
    bool atEnd = false;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1, resamplerRate = 0;
    PlatformMediaInfo info;
    int64_t startUs = 0;
};

namespace {

bool OpenDecoder(PlatformMedia* m, AVMediaType type, Decoder* d)
{
    const int index = g_Media.av_find_best_stream(m->format, type, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    const AVCodecParameters* parameters = m->format->streams[index]->codecpar;
    if (type == AVMEDIA_TYPE_VIDEO &&
        (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide ||
         parameters->height > kMaxSide || int64_t(parameters->width) * parameters->height > kMaxPixels))
        return false;
    if (type == AVMEDIA_TYPE_AUDIO && (parameters->sample_rate < kMinRate || parameters->sample_rate > kMaxRate))
        return false;
    const AVCodec* codec = g_Media.avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return false;
    d->context = g_Media.avcodec_alloc_context3(codec);
    if (d->context == nullptr || g_Media.avcodec_parameters_to_context(d->context, parameters) < 0) {
        g_Media.avcodec_free_context(&d->context);
        return false;
    }
    d->context->thread_count = 1; // the player's own thread decodes
    if (g_Media.avcodec_open2(d->context, codec, nullptr) < 0) {
        g_Media.avcodec_free_context(&d->context);
        return false;
    }
    d->stream = index;
    return true;
}

int64_t FrameTimeUs(PlatformMedia* m, const Decoder& d, const AVFrame* frame)
{
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    return g_Media.av_rescale_q(pts, m->format->streams[d.stream]->time_base, AVRational{1, 1000000}) - m->startUs;
}

bool ConvertVideo(PlatformMedia* m, PlatformMediaOutput* out)
{
    const AVFrame* f = m->frame;
    if (f->width <= 0 || f->height <= 0 || f->format < 0 || f->width > kMaxSide || f->height > kMaxSide) {
        out->error = "a video frame of no usable size";
        return false;
    }
    const int width = m->info.width, height = m->info.height;
    const int even = (width + 1) & ~1;
    m->scaler = g_Media.sws_getCachedContext(m->scaler, f->width, f->height, AVPixelFormat(f->format), even, height,
                                     AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m->scaler == nullptr) {
        out->error = "a video frame that cannot be converted";
        return false;
    }
    const int stride = even * 2;
    out->yuy2.resize(size_t(stride) * size_t(height));
    uint8_t* planes[4] = {out->yuy2.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    if (g_Media.sws_scale(m->scaler, f->data, f->linesize, 0, f->height, planes, strides) != height) {
        out->error = "a video frame that cannot be converted";
        return false;
    }
    return true;
}

bool ConvertAudio(PlatformMedia* m, PlatformMediaOutput* out)
{
    const AVFrame* f = m->frame;
    if (f->sample_rate < kMinRate || f->sample_rate > kMaxRate || f->ch_layout.nb_channels <= 0 ||
        f->nb_samples < 0) {
        out->error = "audio of no usable format";
        return false;
    }
    if (m->resampler == nullptr || m->resamplerFormat != f->format || m->resamplerRate != f->sample_rate ||
        g_Media.av_channel_layout_compare(&m->resamplerLayout, &f->ch_layout) != 0) {
        g_Media.swr_free(&m->resampler);
        g_Media.av_channel_layout_uninit(&m->resamplerLayout);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in = f->ch_layout; // the call takes them unqualified; it only reads them
        if (g_Media.swr_alloc_set_opts2(&m->resampler, &stereo, AV_SAMPLE_FMT_FLT, m->info.audioRate, &in,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
            g_Media.swr_init(m->resampler) < 0 || g_Media.av_channel_layout_copy(&m->resamplerLayout, &f->ch_layout) < 0) {
            g_Media.swr_free(&m->resampler);
            out->error = "audio that cannot be converted";
            return false;
        }
        m->resamplerFormat = f->format;
        m->resamplerRate = f->sample_rate;
    }
    const int room = g_Media.swr_get_out_samples(m->resampler, f->nb_samples);
    if (room < 0) {
        out->error = "audio that cannot be converted";
        return false;
    }
    out->samples.resize(size_t(room) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->samples.data())};
    const int made = g_Media.swr_convert(m->resampler, planes, room, const_cast<const uint8_t**>(f->extended_data),
                                 f->nb_samples);
    if (made < 0) {
        out->error = "audio that cannot be converted";
        return false;
    }
    out->samples.resize(size_t(made) * 2);
    return true;
}

// One frame of the decoder into an item; -1 when it has none now.
int TakeFrame(PlatformMedia* m, Decoder* d, PlatformMediaOutput* out)
{
    const int r = g_Media.avcodec_receive_frame(d->context, m->frame);
    if (r == AVERROR(EAGAIN))
        return -1;
    if (r == AVERROR_EOF) {
        d->done = true;
        return -1;
    }
    if (r < 0) {
        out->error = ErrorText(r);
        return MEDIA_ITEM_ERROR;
    }
    out->timeUs = FrameTimeUs(m, *d, m->frame);
    const bool video = d == &m->video;
    const bool ok = video ? ConvertVideo(m, out) : ConvertAudio(m, out);
    g_Media.av_frame_unref(m->frame);
    return ok ? (video ? MEDIA_ITEM_VIDEO : MEDIA_ITEM_AUDIO) : MEDIA_ITEM_ERROR;
}

} // namespace

PlatformMedia* PlatformMedia_Open(FILE* file, PlatformMediaInfo* info, std::string* error)
{
    if (!LoadMediaLibrary()) {
        *error = "the video decoding libraries could not be loaded";
        return nullptr;
    }
    static std::once_flag limits;
    std::call_once(limits, [] {
        g_Media.av_max_alloc(kMaxAllocation);
        g_Media.av_log_set_level(AV_LOG_QUIET);
    });
    auto* m = new PlatformMedia();
    m->file = file;
    uint8_t* buffer = static_cast<uint8_t*>(g_Media.av_malloc(kIOBufferSize));
    m->io = buffer ? g_Media.avio_alloc_context(buffer, kIOBufferSize, 0, file, ReadPacket, nullptr, SeekFile) : nullptr;
    if (m->io == nullptr) {
        g_Media.av_free(buffer);
        *error = "out of memory";
        PlatformMedia_Close(m);
        return nullptr;
    }
    m->format = g_Media.avformat_alloc_context();
    if (m->format == nullptr) {
        *error = "out of memory";
        PlatformMedia_Close(m);
        return nullptr;
    }
    m->format->pb = m->io;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m->format->io_open = RefuseOpen;
    int r = g_Media.avformat_open_input(&m->format, nullptr, nullptr, nullptr);
    if (r < 0) { // the context was freed
        *error = ErrorText(r);
        PlatformMedia_Close(m);
        return nullptr;
    }
    r = g_Media.avformat_find_stream_info(m->format, nullptr);
    if (r < 0) {
        *error = ErrorText(r);
        PlatformMedia_Close(m);
        return nullptr;
    }
    m->info.hasVideo = OpenDecoder(m, AVMEDIA_TYPE_VIDEO, &m->video);
    m->info.hasAudio = OpenDecoder(m, AVMEDIA_TYPE_AUDIO, &m->audio);
    if (!m->info.hasVideo && !m->info.hasAudio) {
        *error = "no stream that can be played";
        PlatformMedia_Close(m);
        return nullptr;
    }
    for (unsigned i = 0; i < m->format->nb_streams; ++i)
        if (int(i) != m->video.stream && int(i) != m->audio.stream)
            m->format->streams[i]->discard = AVDISCARD_ALL;
    if (m->info.hasVideo) {
        m->info.width = m->video.context->width > 0 ? m->video.context->width
                                                     : m->format->streams[m->video.stream]->codecpar->width;
        m->info.height = m->video.context->height > 0 ? m->video.context->height
                                                       : m->format->streams[m->video.stream]->codecpar->height;
        if (m->info.width > kMaxSide || m->info.height > kMaxSide ||
            int64_t(m->info.width) * m->info.height > kMaxPixels) {
            *error = "a picture too large";
            PlatformMedia_Close(m);
            return nullptr;
        }
    }
    if (m->info.hasAudio)
        m->info.audioRate = m->audio.context->sample_rate;
    m->startUs = m->format->start_time != AV_NOPTS_VALUE ? m->format->start_time : 0;
    m->info.durationUs = m->format->duration != AV_NOPTS_VALUE && m->format->duration > 0 ? m->format->duration : 0;
    m->info.seekable = (m->io->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    m->packet = g_Media.av_packet_alloc();
    m->frame = g_Media.av_frame_alloc();
    if (m->packet == nullptr || m->frame == nullptr) {
        *error = "out of memory";
        PlatformMedia_Close(m);
        return nullptr;
    }
    *info = m->info;
    return m;
}

void PlatformMedia_Close(PlatformMedia* media)
{
    if (media == nullptr)
        return;
    g_Media.avcodec_free_context(&media->video.context);
    g_Media.avcodec_free_context(&media->audio.context);
    g_Media.avformat_close_input(&media->format);
    if (media->io != nullptr) {
        g_Media.av_freep(&media->io->buffer);
        g_Media.avio_context_free(&media->io);
    }
    g_Media.av_packet_free(&media->packet);
    g_Media.av_frame_free(&media->frame);
    g_Media.sws_freeContext(media->scaler);
    g_Media.swr_free(&media->resampler);
    g_Media.av_channel_layout_uninit(&media->resamplerLayout);
    if (media->file != nullptr)
        std::fclose(media->file);
    delete media;
}

PlatformMediaItem PlatformMedia_Next(PlatformMedia* m, PlatformMediaOutput* out)
{
    out->error.clear();
    for (;;) {
        if (m->current != nullptr) {
            const int item = TakeFrame(m, m->current, out);
            if (item >= 0)
                return PlatformMediaItem(item);
            m->current = nullptr;
        }
        if (m->atEnd) { // send each decoder the end once and take what it still holds
            Decoder* pending = nullptr;
            for (Decoder* d : {&m->video, &m->audio})
                if (d->context != nullptr && !d->done && pending == nullptr)
                    pending = d;
            if (pending == nullptr)
                return MEDIA_ITEM_END;
            if (!pending->flushed) {
                pending->flushed = true;
                g_Media.avcodec_send_packet(pending->context, nullptr);
            }
            const int item = TakeFrame(m, pending, out);
            if (item >= 0)
                return PlatformMediaItem(item);
            pending->done = true; // nothing more comes after the end
            continue;
        }
        const int r = g_Media.av_read_frame(m->format, m->packet);
        if (r == AVERROR_EOF) {
            m->atEnd = true;
            continue;
        }
        if (r < 0) {
            out->error = ErrorText(r);
            return MEDIA_ITEM_ERROR;
        }
        Decoder* d = m->packet->stream_index == m->video.stream   ? &m->video
                     : m->packet->stream_index == m->audio.stream ? &m->audio
                                                                  : nullptr;
        const int sent = d != nullptr && d->context != nullptr ? g_Media.avcodec_send_packet(d->context, m->packet) : 0;
        g_Media.av_packet_unref(m->packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            out->error = ErrorText(sent);
            return MEDIA_ITEM_ERROR;
        }
        m->current = d != nullptr && d->context != nullptr ? d : nullptr;
    }
}

int PlatformMedia_Seek(PlatformMedia* m, int64_t timeUs)
{
    const int r = g_Media.av_seek_frame(m->format, -1, timeUs + m->startUs, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        return r;
    for (Decoder* d : {&m->video, &m->audio})
        if (d->context != nullptr) {
            g_Media.avcodec_flush_buffers(d->context);
            d->flushed = d->done = false;
        }
    m->current = nullptr;
    m->atEnd = false;
    return 0;
}

#undef MEDIA_SONAME
#undef MEDIA_FUNCTIONS
