// The runner's own mixing library: one context with a listener, a list of
// sources and a list of buffers under the "ALC" lock, called in the OpenAL 1.1
// style (same enumerant values) from the main thread and mixed on the output
// device's thread (audio/mixer.h).
#pragma once

#include "value/named_lock.h"

#include <atomic>
#include <cstdint>

using ALenum = int32_t;
using ALint = int32_t;
using ALuint = uint32_t;
using ALsizei = int32_t;

// --- enumerants ---------------------------------------------------------------------------
enum : ALenum {
    AL_NO_ERROR = 0,
    AL_SOURCE_RELATIVE = 0x202,
    AL_CONE_INNER_ANGLE = 0x1001,
    AL_CONE_OUTER_ANGLE = 0x1002,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_MIN_GAIN = 0x100D,
    AL_MAX_GAIN = 0x100E,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    AL_LOOP_START = 0x1018, // seconds, through alSourced
    AL_LOOP_END = 0x1019,   // seconds, through alSourced
    AL_REFERENCE_DISTANCE = 0x1020,
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_CONE_OUTER_GAIN = 0x1022,
    AL_MAX_DISTANCE = 0x1023,
    AL_SEC_OFFSET = 0x1024,
    AL_SAMPLE_OFFSET = 0x1025,
    AL_BYTE_OFFSET = 0x1026,
    AL_SOURCE_TYPE = 0x1027,
    AL_SOURCE_TYPE_VALUE = 0x1030,
    AL_FREQUENCY = 0x2001,
    AL_BITS = 0x2002,
    AL_CHANNELS = 0x2003,
    AL_SIZE = 0x2004,
    AL_DOPPLER_FACTOR_SOURCE = 0xC000,
    AL_DISTANCE_MODEL_SOURCE = 0xD000,
    AL_INVERSE_DISTANCE = 0xD001,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AL_LINEAR_DISTANCE = 0xD003,
    AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AL_EXPONENT_DISTANCE = 0xD005,
    AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
    AL_SCALED_INVERSE_DISTANCE = 0xD007,
    AL_SCALED_EXPONENT_DISTANCE = 0xD008,
    AL_SPATIALISATION_OFF = 0xE000,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
};

// Buffer formats; alBufferData accepts the first eight.
enum : ALenum {
    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_FORMAT_MONO_FLOAT32 = 0x10010,
    AL_FORMAT_STEREO_FLOAT32 = 0x10011,
    AL_FORMAT_MONO_DOUBLE = 0x10012,
    AL_FORMAT_STEREO_DOUBLE = 0x10013,
    AL_FORMAT_QUAD8 = 0x1204,
    AL_FORMAT_QUAD16 = 0x1205,
    AL_FORMAT_QUAD32 = 0x1206,
    AL_FORMAT_QUAD8_LOKI = 0x10004,
    AL_FORMAT_QUAD16_LOKI = 0x10005,
    AL_FORMAT_51CHN8 = 0x120A,
    AL_FORMAT_51CHN16 = 0x120B,
    AL_FORMAT_51CHN32 = 0x120C,
    AL_FORMAT_61CHN8 = 0x120D,
    AL_FORMAT_61CHN16 = 0x120E,
    AL_FORMAT_61CHN32 = 0x120F,
    AL_FORMAT_71CHN8 = 0x1210,
    AL_FORMAT_71CHN16 = 0x1211,
    AL_FORMAT_71CHN32 = 0x1212,
};

// 0 for a code outside the format table.
int FormatChannelCount(ALenum format);
int FormatBytesPerSample(ALenum format);

// Output channel positions of a device: the gains of one block.
constexpr int kMaxOutputChannels = 9;

struct ALCdevice_struct;
struct AudioBus;

// --- records ------------------------------------------------------------------------------
struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* previous = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrevious = nullptr;
    struct ALsource* queuedOn = nullptr; // the source whose queue holds it
    const uint8_t* data = nullptr;       // the caller's memory unless owns-data is set
    uint32_t size = 0;
    ALenum format = 0;
    uint32_t frequency = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t frameCount = 0;
    uint32_t flags = 0;
    ALuint id = 0;
    char* name = nullptr;
};
enum : uint32_t { ALBUFFER_OWNS_DATA = 1u << 0 };

// The gains of one block and the Doppler ratio the cursor steps with.
struct SourceBlockParams {
    float gains[kMaxOutputChannels] = {};
    float dopplerRatio = 1.0f;
};

struct ALsource {
    ALsource* next = nullptr;
    ALsource* previous = nullptr;
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    uint32_t listenerMask = 1;
    ALuint id = 0;
    ALenum state = AL_INITIAL;
    bool justStarted = false;
    bool spatialisationOff = false;
    SourceBlockParams previousBlock;
    int64_t playTimeStamp = 0;
    uint32_t framesInThisBlock = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool relative = false;
    bool looping = false;
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t cursor = 0;   // frame in the current buffer
    uint32_t fraction = 0; // 14-bit fraction of a frame
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    ALenum sourceType = AL_SOURCE_TYPE_VALUE;
    float dopplerRatioInUse = 1.0f;
    AudioBus* bus = nullptr;
};

struct ALCcontext_struct {
    ALenum lastError = AL_NO_ERROR;
    ALenum distanceModel = 0;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float listenerAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;
    NamedLock lock; // "ALC"
    ALsource* sourceHead = nullptr;
    ALsource* sourceTail = nullptr;
    ALuint nextSourceId = 1;
    ALsource* freeSources = nullptr; // deleted sources, linked through next
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    ALuint nextBufferId = 1;
    ALCdevice_struct* device = nullptr;
};

// The library-wide error slot: every failing call writes here and into its
// context's last error; alGetError reads and clears it.
extern std::atomic<ALenum> g_ALErrorSlot;
void AL_SetError(ALenum error);

// The time the front end's audio tick started (Timing_Time, microseconds);
// alSourcePlay stamps it on the source.
extern std::atomic<int64_t> g_AudioTickTime;

// --- context and errors -------------------------------------------------------------------
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device);
bool alcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* alcGetCurrentContext();
// Frees the context with every source and buffer it still holds.
void alcDestroyContext(ALCcontext_struct* context);
ALenum alGetError();
void alDistanceModel(ALenum model);
void SetContextListenerMask(uint32_t mask);

// Every call below does nothing (reads write nothing) while no context is current.

// --- sources ------------------------------------------------------------------------------
void alGenSources(ALsizei n, ALuint* ids);
void alDeleteSources(ALsizei n, const ALuint* ids);
void alSourcePlay(ALuint id);
void alSourcePause(ALuint id);
void alSourceStop(ALuint id);
void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* buffers);
void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* buffers);
void alSource3f(ALuint id, ALenum param, float x, float y, float z);
void alSourcef(ALuint id, ALenum param, float value);
void alSourcei(ALuint id, ALenum param, ALint value);
void alSourced(ALuint id, ALenum param, double seconds);
void alGetSourcef(ALuint id, ALenum param, float* value);
void alGetSourcei(ALuint id, ALenum param, ALint* value);
void SourceSetListenerMask(ALuint id, uint32_t mask);
void SourceSetBus(ALuint id, AudioBus* bus);
// Every source routed to `from` goes to `to` (a bus that is going away
// leaves no source pointing at it).
void SourcesReplaceBus(const AudioBus* from, AudioBus* to);

// --- buffers ------------------------------------------------------------------------------
void alGenBuffers(ALsizei n, ALuint* ids);
// A buffer that a source still plays or queues is kept (AL_INVALID_VALUE).
void alDeleteBuffers(ALsizei n, const ALuint* ids);
// The data is held by reference: the caller keeps it alive, or hands it over
// with BufferSetOwnsData (it is then freed with Memory_Free).
void alBufferData(ALuint id, ALenum format, const void* data, ALsizei size, ALsizei frequency);
void alGetBufferi(ALuint id, ALenum param, ALint* value);
bool alIsBuffer(ALuint id);
void BufferSetName(ALuint id, const char* name);
void BufferSetOwnsData(ALuint id);

// Loop points in seconds of the buffer's rate; the loop keeps at least one frame.
void ALBuffer_SetLoopStart(ALbuffer* buffer, double seconds);
void ALBuffer_SetLoopEnd(ALbuffer* buffer, double seconds);
uint32_t ALBuffer_LoopLength(const ALbuffer* buffer);

// --- listener -----------------------------------------------------------------------------
void alListener3f(ALenum param, float x, float y, float z);
void alListenerf(ALenum param, float value);
void alListenerfv(ALenum param, const float* values);

// --- gain with a linear ramp --------------------------------------------------------------
// Owned by the main thread's objects; "now" is Timing_Time.
struct AudioGain {
    float current = 0.0f;
    float start = 0.0f;
    float target = 0.0f;
    float span = 0.0f;
    int64_t startTime = 0;
    int64_t endTime = 0;
    float inverseDuration = 0.0f;

    void Init(float value);
    float Get() const { return current; }
    void Set(float value, int32_t milliseconds);
    void Update();
    // The forms at a given time, for callers that read the clock once.
    void SetAt(float value, int32_t milliseconds, int64_t now);
    void UpdateAt(int64_t now);
};
