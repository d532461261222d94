// Media files through FFmpeg (libavformat, libavcodec, libswscale,
// libswresample): one open file read as a sequence of decoded items, video
// frames as YUY2 rows of the size the file announced and audio as
// interleaved stereo float samples. The file's bytes come only through the
// FILE handle the caller opened; the demuxers may open nothing else (no
// protocols, no files named inside the file). Every call runs on the
// caller's thread; one media object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PlatformMedia;

struct PlatformMediaInfo {
    bool hasVideo = false;
    bool hasAudio = false;
    int32_t width = 0, height = 0; // of the video stream
    int32_t audioRate = 0;         // of the audio stream, samples per second
    int64_t durationUs = 0;        // 0 when unknown
    bool seekable = false;
};

enum PlatformMediaItem : int32_t {
    MEDIA_ITEM_VIDEO = 0, // a frame: width x height YUY2, rows of 2 x width bytes (width rounded up to even)
    MEDIA_ITEM_AUDIO = 1, // interleaved stereo float samples
    MEDIA_ITEM_END = 2,   // no more items
    MEDIA_ITEM_ERROR = 3, // the file is damaged or cannot be decoded: the error text says why
};

struct PlatformMediaOutput {
    std::vector<uint8_t> yuy2;
    std::vector<float> samples;
    int64_t timeUs = 0; // presentation time of the item
    std::string error;
};

// Takes the file (closed with the media, or here on failure). Null with the
// reason when the file holds no playable stream.
PlatformMedia* PlatformMedia_Open(FILE* file, PlatformMediaInfo* info, std::string* error);
void PlatformMedia_Close(PlatformMedia* media);
// Decodes until one item is ready.
PlatformMediaItem PlatformMedia_Next(PlatformMedia* media, PlatformMediaOutput* out);
// Moves to the last key frame at or before the time; the decoders start
// afresh. 0, or FFmpeg's (negative) error code when the file refuses.
int PlatformMedia_Seek(PlatformMedia* media, int64_t timeUs);
