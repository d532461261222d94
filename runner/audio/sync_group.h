// Sync groups: several streamed or compressed Ogg sounds (the tracks)
// decoded block by block by one "Ogg Sync Thread" per group and mixed into
// one 16-bit stream with each track's own gain, played by the group's own
// mixing-library source; the tracks never drift apart. The streamer
// (COggAudio) keeps the groups by id.
#pragma once

#include "audio/ogg.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct AudioDebugDraw;

constexpr int32_t kSyncBlockBytes = 16384;

enum SyncGroupState : int32_t { SYNC_STOPPED = 0, SYNC_PLAYING = 1, SYNC_PAUSED = 2 };
enum SyncGroupCommand : int32_t { SYNC_CMD_NONE = 0, SYNC_CMD_STOP = 1, SYNC_CMD_START = 2, SYNC_CMD_PAUSE = 3,
                                  SYNC_CMD_RESUME = 4 };

struct SOggSyncGroup {
    SOggSyncGroup() = default;
    ~SOggSyncGroup();
    SOggSyncGroup(const SOggSyncGroup&) = delete;
    SOggSyncGroup& operator=(const SOggSyncGroup&) = delete;

    // Makes the tracks, the mix memory, the source and its buffers; then the
    // thread, unless `threaded` is false (the main thread runs the passes).
    // False when the thread could not start (everything made is freed).
    bool Start(int32_t slot, int32_t trackCapacity, bool threaded);
    // Ends the thread (or runs the leaving pass) and frees everything.
    void Stop();
    // One pass of the thread loop; true when the group is leaving.
    bool Pass();
    // Adds a track playing the sound; its index, or -1 when full.
    int32_t AddTrack(cAudio_Sound* sound);
    void SetCommand(int32_t command);
    // position := min(largest sync position, largest sync length), under the lock.
    void UpdatePosition();
    // Seconds played, or -1 without a known rate or format.
    double Position();
    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The main thread's copy of each track sound's gain, read by the passes.
    void PublishGains();

    char errorText[2048] = {};
    bool errorPending = false;
    bool failed = false;
    bool stopRequest = false;
    bool started = false;
    std::vector<SOggChannel*> tracks;
    std::vector<std::atomic<float>> trackTargets; // the sounds' gains as the main thread last saw them
    int32_t capacity = 0;
    int32_t trackCount = 0;
    int32_t passTracks = 0; // the track count the running pass took, under the lock
    int32_t groupIndex = -1;
    int64_t position = 0;
    int32_t restarts = 0;
    int32_t rate = 0;
    int32_t format = 0;
    std::vector<uint8_t> commandSnapshot;
    NamedLock lock; // "OggMutex"
    ThreadRecord thread;
    bool threaded = false;
    std::atomic<bool> running{false};
    int32_t state = SYNC_STOPPED;
    int32_t pendingCommand = SYNC_CMD_NONE;
    bool loop = false;
    uint8_t* mixMemory = nullptr;
    int16_t* mix[2] = {};
    ALuint buffers[2] = {};
    ALuint source = 0;
    int32_t currentMix = 0;
    bool playedThisPeriod = false;

private:
    void Leave(ALint sourceState);
    // Stops the source, empties its queue, every position back to 0.
    void Rewind();
    bool StartTracks();
    void Refill(ALint sourceState);
    uint32_t FillSync(SOggChannel* track, int32_t index);
    void MixBlock(const uint8_t* block, uint32_t bytes, float g0, float g1);
    void Hand(ALuint buffer);
    void Free();
};

// The sync-group view of the debug overlay for the streamer's debug group.
void DrawSyncGroupDebug(const AudioDebugDraw& draw);
