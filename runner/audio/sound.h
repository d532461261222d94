// A sound asset as the Ogg streamer sees it.
//
// Stand-in: sound assets (their chunk, kinds, buffers, audio groups and
// default start offsets) are still to come; only the fields the streamer
// reads and writes exist so far.
#pragma once

#include <cstdint>

struct cAudio_Sound {
    const char* fileName = nullptr;      // the sound's file name
    char* resolvedPath = nullptr;        // streamed: where the file was found (String_Duplicate); none until found
    bool streamed = false;               // decoded from its file while it plays
    const uint8_t* compressedData = nullptr; // compressed: the Ogg bytes
    uint32_t compressedSize = 0;
    // Measured by COggAudio::ReadSoundInfo.
    float length = 0.0f;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t totalSamples = 0;
};
