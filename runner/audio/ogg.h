// The Ogg streamer: plays streamed and compressed Ogg Vorbis sounds by
// decoding them on up to four "OggThread"s into two alternating 16 KB
// buffers queued on each voice's own source. Slot s is served by thread
// s mod 4 as its channel s div 4. Also decodes whole sounds ahead of time and
// measures them.
#pragma once

#include "audio/al.h"
#include "platform/thread.h"
#include "value/named_lock.h"

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

struct cAudio_Sound;
struct CNoise;
struct SOggThread;
struct SOggSyncGroup;

enum OggChannelState : int32_t {
    OGG_CLOSED = 0,
    OGG_OPENING = 1,
    OGG_OPENED = 2,
    OGG_PLAYING = 3,
    OGG_LOOPING = 4,
    OGG_FINISHED = 5,
};

// Pending command bits, set by the main thread and taken by a service pass.
enum : uint8_t {
    OGG_CMD_PLAY = 0x01,
    OGG_CMD_LOOP = 0x02,
    OGG_CMD_PAUSE_PENDING = 0x04,
    OGG_CMD_STOP = 0x08,
    OGG_CMD_POSITION = 0x10,
};

constexpr uint32_t kOggHalfBytes = 16384;

// From buffer frame offset on, the frames came from decoder positions position, position + 1, ...
struct OggMarker {
    int64_t offset;
    int64_t position;
};

// One decoding channel, bound to the source of one slot.
struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel();
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // Binds the channel to a slot's source, makes its buffers and PCM memory.
    void Init(int32_t source, int32_t slot);
    // Decodes into the current half and hands it to the buffer; the bytes put there.
    uint32_t Fill(SOggThread* thread, ALuint buffer, bool looping);
    void Start(SOggThread* thread);
    void Seek(SOggThread* thread);
    void Service(SOggThread* thread, bool looping);
    void Close(SOggThread* thread);
    // Loop points in seconds and the loop flag; the caller holds the thread's lock.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoop(bool loop);

    OggVorbis_File decoder{};
    bool decoderOpen = false; // decoder holds a stream that ov_clear must end
    vorbis_info* info = nullptr;
    uint8_t* pcm = nullptr; // two halves of kOggHalfBytes
    int32_t currentHalf = 0;
    ALuint buffers[2] = {};
    int32_t source = -1;
    int32_t voiceSlot = -1;
    cAudio_Sound* currentSound = nullptr;
    CNoise* currentVoice = nullptr;
    uint32_t memoryPosition = 0;
    std::atomic<int32_t> state{OGG_CLOSED}; // the loop flag's setter changes it from the main thread
    std::atomic<bool> loop{false};
    int32_t startOffset = 0; // milliseconds
    int64_t decodePosition = 0;
    int64_t pcmTotal = 0;
    int64_t loopStart = 0, loopEnd = 0;
    std::deque<std::vector<OggMarker>> markers; // one list per queued buffer, oldest first
    bool buffersGenerated = false;
    bool inUse = false;
    uint8_t pendingCommand = 0;
    cAudio_Sound* pendingSound = nullptr;
    CNoise* pendingVoice = nullptr;
    uint32_t pendingListenerMask = 1;
    int32_t buffersConsumed = 0;
    int32_t pendingStartOffset = 0; // milliseconds
    float pendingStartSeconds = 0.0f;
    float trackGain = 1.0f;
    int64_t syncPosition = 0;
    int64_t syncLength = INT64_MAX;
};

// One stream thread and its channels.
struct SOggThread {
    SOggThread() = default;
    ~SOggThread();
    SOggThread(const SOggThread&) = delete;
    SOggThread& operator=(const SOggThread&) = delete;

    // Makes the channels for slots t, t + 4, ...; false when they do not fit the sources.
    bool Prepare(int32_t t, int32_t channelCount, int32_t sourceCount);
    // Prepare, then the "OggThread" (polling mode when it cannot start).
    bool Start(int32_t t, int32_t channelCount, int32_t sourceCount);
    // Ends the thread, closes and frees the channels.
    void Stop();
    // One pass over the channels; true when a stop was asked for.
    bool ServicePass();
    // Appends a message for the main thread (each at most 255 characters).
    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int64_t lastPollTime = 0;
    char errorText[2048] = {};
    bool errorPending = false;
    bool stopRequest = false;
    bool started = false;
    std::vector<SOggChannel*> channels;
    int32_t threadIndex = 0;
    std::vector<uint8_t> commandSnapshot;
    NamedLock lock; // "OggMutex"
    ThreadRecord thread;
    bool running = false;
};

class COggAudio {
public:
    ~COggAudio();
    void Setup(int32_t threadCount, int32_t sourceCount);
    void Shutdown();
    // Plays a streamed or compressed sound on the voice's channel; the channel
    // index, or -1 when a streamed sound has no file. With a group other than
    // -1 the sound joins that sync group instead (PlayInSyncGroup).
    int32_t PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t group);
    void StopChannel(int32_t slot);
    void PauseChannel(int32_t slot);
    void ResumeChannel(int32_t slot, const CNoise* voice);
    void SetChannelPosition(int32_t slot, float seconds);
    void SetChannelLoopStart(int32_t slot, double seconds);
    void SetChannelLoopEnd(int32_t slot, double seconds);
    void SetChannelLoop(int32_t slot, bool loop);
    // None while the slot's thread has not started.
    SOggChannel* FindChannel(int32_t slot);
    // Seconds into the stream of what the slot's source plays now, from the
    // channel's position markers; 0 without a channel or a rate.
    double ChannelTrackPosition(int32_t slot, int32_t sampleRate);
    // Starts the slot's thread when needed; none when it cannot.
    SOggThread* GetChannelThread(int32_t slot, int32_t* channelIndex);
    // Once per frame on the main thread: prints the threads' errors, runs the
    // passes in polling mode and releases the voices whose channel is done.
    void Update(CNoise* const* voices, int32_t voiceCount);
    // Measures a sound: length, rate, channels and total samples.
    void ReadSoundInfo(cAudio_Sound* sound);

    // --- sync groups (sync_group.cpp); ids are slots of the group array ---
    // The new group's id; -1 when its thread could not start.
    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t id);
    void DestroySyncGroups();
    // Adds the sound as a track: its index, -1 when full, 0 for an id that names no group.
    int32_t PlayInSyncGroup(cAudio_Sound* sound, int32_t id);
    // A pending command (SyncGroupCommand); a start needs at least one track.
    void SyncGroupCommand(int32_t id, int32_t command);
    bool IsSyncGroupPlaying(int32_t id);
    bool IsSyncGroupPaused(int32_t id);
    double GetSyncGroupPosition(int32_t id);
    SOggSyncGroup* FindSyncGroup(int32_t id);
    // Whether a track of the group plays the sound.
    bool SyncGroupUses(int32_t id, const cAudio_Sound* sound);
    // Once per frame: the tracks' gains handed over, the passes of groups
    // without a thread, their errors printed, failed groups destroyed.
    void UpdateSyncGroups();

    std::vector<SOggSyncGroup*> syncGroups;

    // Frees the streams marked destroyed that no channel or track plays any more.
    void DeleteDestroyedStreams();

    std::vector<SOggThread*> threads;
    int32_t threadCount = 4;
    int32_t channelCount = 0;
    int32_t sourceCount = 0;
    int32_t debugSyncGroup = -1;
};

extern COggAudio g_OggAudio;
// Set for good when a stream thread could not start: the main thread runs the passes.
extern bool g_OggPollingMode;

// A stream thread's loop: a pass about every 16 ms until one answers true.
void Ogg_PassLoop(bool (*pass)(void*), void* user);
// The text of a decoder result code.
const char* Ogg_ErrorText(int code);
// Opens the channel's decoder on a file or on its current sound's compressed
// data; errors go to the thread's text when a thread is given.
bool Ogg_OpenFile(const char* path, SOggChannel* channel, SOggThread* thread);
bool Ogg_OpenMemory(SOggChannel* channel, SOggThread* thread);
// Decodes a whole compressed sound into a new buffer (the caller takes the
// data's ownership); 0 on failure.
ALuint DecompressOgg(cAudio_Sound* sound);
