// Turns the end of a voice's playback into the asynchronous event "Audio
// Playback Ended" (80) with "sound_id", "asset_id" and "was_stopped". The
// front end registers each play and marks plays stopped on request; the
// mixer's thread reports sources that ran out; once per audio tick the main
// thread posts one event per ended play.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlaybackEntry {
    int32_t voiceId;
    int32_t assetId;
    bool wasStopped;
};

constexpr int32_t kAsyncAudioPlaybackEnded = 80;

class EndOfPlaybackManager {
public:
    // Makes the lock; the tables start empty. Once at program start.
    static void Create();
    // Main thread, when a voice starts on the pool's source slot.
    static void Register(int32_t sourceSlot, int32_t voiceId, int32_t assetId);
    // Main thread, when a voice is stopped on request.
    static void MarkStopped(int32_t sourceSlot);
    // The mixer's thread, with the sources that ran out in a block.
    static void AddFinished(const uint32_t* sourceIds, size_t count);
    // Main thread, first thing of every audio tick.
    static void PostEvents();
    // Main thread, when the front end drops all its voices: each registered
    // play ends as stopped at the next PostEvents.
    static void Clear();
};
