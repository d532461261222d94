// The audio front end's spine: whether audio runs, the pool of mixing-library
// sources, the voices (one CNoise per playing sound instance) with the ids
// scripts name them by, starting, stopping, pausing and resuming voices, the
// channel count and the per-frame tick. Everything here runs on the main
// thread; each library call takes the library's own "ALC" lock.
#pragma once

#include "audio/al.h"
#include "audio/audio_array.h"

#include <atomic>
#include <cstdint>

struct cAudio_Sound;
struct CNoise;
struct SoundPlayRequest;
struct AudioBus;

// Ids at or above this name voices; below it, sounds: assets (0..99,999),
// buffer sounds (100,000 + slot), play queues (200,000 + slot), streams
// (300,000 + slot).
constexpr int32_t kAudioFirstVoiceId = 400000;
constexpr float kAudioSoftStopPriority = -1000000000.0f;

struct AudioState {
    bool noAudio = false;      // "-noaudio": every operation returns at once
    bool enabled = true;       // clear: operations do nothing, queries answer neutral values
    int32_t channelLimit = 127;
    int32_t nextVoiceId = kAudioFirstVoiceId + 1; // ids are never reused
    uint32_t defaultListenerMask = 1;
    float nonPositionalMaxDistance = 100000.0f;
    int32_t falloffModel = 0;
    bool initialised = false;  // between Audio_Init and Audio_Shutdown
};
extern AudioState g_Audio;

// Sources in the mixing library: voice i always uses source slot i.
struct AudioSourcePool {
    uint32_t* sources = nullptr; // source ids by slot
    int32_t count = 0;
};
extern AudioSourcePool g_AudioSourcePool;

// The voices, in creation order; a voice keeps its slot (and source) for life.
extern cOwningArrayDelete<CNoise> g_AudioVoices;

// The source id of a pool slot, or -1 when the slot is out of range.
int64_t Audio_SourceIdOfSlot(int32_t slot);
// Whether the voice at that index of the voice table exists and is active.
bool Audio_VoiceIsActive(int32_t index);

// Reads and clears the library's error; writes "OpenAL error: %d (%s)\n"
// (without a label "OpenAL error: %d\n") to the debug console when there is
// one and returns it, else 0.
int32_t Audio_CheckError(const char* label);

// An emitter: a point that voices play on (operations in audio/emitter.h).
struct CEmitter {
    CEmitter();
    ~CEmitter(); // leaves its bus's list
    CEmitter(const CEmitter&) = delete;
    CEmitter& operator=(const CEmitter&) = delete;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    bool active = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    cArray<CNoise> voices; // not owned; an entry is emptied when its voice leaves
    AudioBus* bus = nullptr; // not owned: where its voices mix (the main bus unless moved)

    // Into the first entry that is empty or holds an inactive voice, else appended.
    void AddVoice(CNoise* voice);
    // Empties the voice's entry and clears the voice's link.
    void RemoveVoice(CNoise* voice);
    // Every field back to its default, the list emptied, on the main bus.
    void Reset();
    // Routes the emitter and the sources of its reachable voices into the bus
    // (the bus set keeps its emitter lists; see AudioBusManager::SetEmitterBus).
    void SetBus(AudioBus* target);
};
extern cOwningArrayDelete<CEmitter> g_AudioEmitters;

// A voice.
struct CNoise {
    std::atomic<bool> active{false}; // a stream thread ends Ogg-played voices

    int32_t stopCounter = 0;    // 1 to 3 while a soft stop runs
    bool oggPlayed = false;     // the Ogg streamer feeds its source
    bool stopRequested = false; // an immediate stop was issued
    int32_t sourceSlot = -1;
    uint32_t voiceId = 0;
    uint32_t soundId = 0;
    float priority = 1.0f;
    bool loop = false;
    AudioGain gain;
    float startOffset = 0.0f; // seconds; -1: the sound's default
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    CEmitter* emitter = nullptr; // not owned
    double loopStart = 0.0, loopEnd = 0.0;

    CNoise();
    bool IsStopping() const { return stopCounter > 0; }
    // The source of its slot (0 when the pool has none there).
    ALuint Source() const;
    // Voice, sound, emitter and audio-group gains multiplied.
    float GetGain() const;
    // Sound, voice and emitter pitches multiplied.
    float GetPitch() const;
    // The start offset in seconds, or the sound's default start offset for -1.
    float GetStartOffset() const;
    // Takes the next voice id and the request's settings, then ApplyRequest.
    void InitFromRequest(const SoundPlayRequest& request);
    // Configures the voice's source from the request.
    void ApplyRequest(const SoundPlayRequest& request);
};

bool Audio_IsEnabled();
// Neither "-noaudio" nor a cleared enabled flag: the front end works.
bool Audio_Active();
bool Audio_IsQueueId(int32_t id);
bool Audio_IsStreamId(int32_t id);

void Audio_Init();
void Audio_CreateSourcePool(int32_t n);
void Audio_Shutdown();
void Audio_Tick();
void Audio_PollOgg();

uint32_t Voice_GetListenerMask(const CNoise* voice);
// Active, its sound exists, and Ogg-played or its source playing or paused.
bool Voice_IsPlaying(const CNoise* voice);
// Active, not stopping, and with a source: what the controls may change.
bool Voice_IsReachable(const CNoise* voice);
// The sound of an id below the first voice id, or none.
cAudio_Sound* Audio_GetSound(int32_t id);
// The sound an active voice plays; none for no voice, one not active or a sound gone.
const cAudio_Sound* Voice_ActiveSound(const CNoise* voice);
// The first active, not stopping voice with that id.
CNoise* Audio_FindVoice(int32_t voiceId);
// The first not stopping voice playing that sound id, active or not.
CNoise* Audio_FindVoiceOfSound(int32_t soundId);
// A voice ready to be set up, or none; the caller makes sure the sound exists.
CNoise* Audio_AllocVoice(int32_t soundId, float priority);
// The new voice id, or -1.
int32_t Audio_PlayVoice(const SoundPlayRequest& request);

void Voice_Stop(CNoise* voice, bool immediate);
void Voice_Release(CNoise* voice);
void Voice_ReapQueueBuffers(CNoise* voice, int32_t queueId, bool shutdown);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_GroupStopAll(int32_t group);

void Voice_Pause(CNoise* voice);
void Voice_Resume(CNoise* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();

void Audio_SetChannelCount(int32_t n);

// The distance-model constant of the falloff model index; -1 (with a message)
// for an index outside 0 to 8.
int32_t Audio_GetFalloffModel();
