#include "audio/audio_main.h"

#include "audio/audio_bus.h"
#include "audio/audio_group.h"
#include "audio/buffer_sound.h"
#include "audio/device.h"
#include "audio/emitter.h"
#include "audio/end_of_playback.h"
#include "audio/mixer.h"
#include "audio/ogg.h"
#include "audio/play_request.h"
#include "audio/sound.h"
#include "core/async_queue.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "data/ds_map.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/text.h"

AudioState g_Audio;
AudioSourcePool g_AudioSourcePool;
cOwningArrayDelete<CNoise> g_AudioVoices;
cOwningArrayDelete<CEmitter> g_AudioEmitters;

namespace {

constexpr int32_t kAsyncAudioPlayback = 74;

bool g_OwnsBusManager = false;

cOwningArrayDelete<cAudio_Sound>* SoundTable(int32_t number)
{
    static cOwningArrayDelete<cAudio_Sound>* const kTables[] = {&g_AudioAssets, &g_AudioBufferSounds, &g_AudioQueues,
                                                                &g_AudioStreams};
    return number >= 1 && number <= 3 ? kTables[number] : kTables[0];
}

ALint SourceState(ALuint source)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

bool SourceRunning(ALuint source)
{
    const ALint state = SourceState(source);
    return state == AL_PLAYING || state == AL_PAUSED;
}

void DeleteSourcePool()
{
    AudioSourcePool& pool = g_AudioSourcePool;
    for (int32_t i = 0; i < pool.count; ++i)
        alSourcei(pool.sources[i], AL_BUFFER, 0);
    if (pool.count > 0)
        alDeleteSources(pool.count, pool.sources);
    delete[] pool.sources;
    pool = {};
}

// Applies an operation to the voice an id names, or to every voice of a sound id.
template <class Operation>
void ForVoicesOf(int32_t id, Operation operation)
{
    if (id >= kAudioFirstVoiceId) {
        if (CNoise* voice = Audio_FindVoice(id))
            operation(voice);
        return;
    }
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* voice = g_AudioVoices.Get(i); voice != nullptr && voice->soundId == uint32_t(id))
            operation(voice);
}

} // namespace

// --- small queries ------------------------------------------------------------------------------

int64_t Audio_SourceIdOfSlot(int32_t slot)
{
    if (slot < 0 || slot >= g_AudioSourcePool.count || g_AudioSourcePool.sources == nullptr)
        return -1;
    return g_AudioSourcePool.sources[slot];
}

bool Audio_VoiceIsActive(int32_t index)
{
    const CNoise* voice = g_AudioVoices.Get(index);
    return voice != nullptr && voice->active;
}

int32_t Audio_CheckError(const char* label)
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return 0;
    if (label != nullptr)
        DebugLogConsole.Output("OpenAL error: %d (%s)\n", error, label);
    else
        DebugLogConsole.Output("OpenAL error: %d\n", error);
    return error;
}

bool Audio_IsEnabled() { return g_Audio.enabled; }
bool Audio_Active() { return !g_Audio.noAudio && g_Audio.enabled; }
bool Audio_IsQueueId(int32_t id) { return id >= 200000 && id < 300000; }
bool Audio_IsStreamId(int32_t id) { return id >= 300000 && id < kAudioFirstVoiceId; }

uint32_t Voice_GetListenerMask(const CNoise* voice) { return voice->listenerMask; }

bool Voice_IsPlaying(const CNoise* voice)
{
    return Voice_ActiveSound(voice) != nullptr && (voice->oggPlayed || SourceRunning(voice->Source()));
}

bool Voice_IsReachable(const CNoise* voice)
{
    return voice != nullptr && voice->active && !voice->IsStopping() && voice->Source() != 0;
}

cAudio_Sound* Audio_GetSound(int32_t id)
{
    if (id < 0)
        return nullptr;
    const int32_t number = id / 100000;
    cAudio_Sound* sound = SoundTable(number)->Get(id % 100000);
    if (sound != nullptr && number == 3 && sound->destroyed)
        return nullptr;
    return sound;
}

const cAudio_Sound* Voice_ActiveSound(const CNoise* voice)
{
    return voice != nullptr && voice->active ? Audio_GetSound(int32_t(voice->soundId)) : nullptr;
}

CNoise* Audio_FindVoice(int32_t voiceId)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        if (voice != nullptr && voice->active && !voice->IsStopping() && voice->voiceId == uint32_t(voiceId))
            return voice;
    }
    return nullptr;
}

CNoise* Audio_FindVoiceOfSound(int32_t soundId)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        if (voice != nullptr && !voice->IsStopping() && voice->soundId == uint32_t(soundId))
            return voice;
    }
    return nullptr;
}

// --- the voice ----------------------------------------------------------------------------------

CNoise::CNoise() : listenerMask(g_Audio.defaultListenerMask) { gain.Init(1.0f); }

ALuint CNoise::Source() const
{
    const int64_t id = Audio_SourceIdOfSlot(sourceSlot);
    return id < 0 ? 0 : ALuint(id);
}

float CNoise::GetGain() const
{
    float g = gain.Get();
    if (const cAudio_Sound* sound = Audio_GetSound(int32_t(soundId))) {
        g *= sound->gain.Get() * AudioGroup_GetGain(sound->group);
    }
    if (emitter != nullptr)
        g *= emitter->gain;
    return g;
}

float CNoise::GetPitch() const
{
    float p = pitch;
    if (const cAudio_Sound* sound = Audio_GetSound(int32_t(soundId)))
        p *= sound->pitch;
    if (emitter != nullptr)
        p *= emitter->pitch;
    return p;
}

float CNoise::GetStartOffset() const
{
    if (startOffset != -1.0f)
        return startOffset;
    const cAudio_Sound* sound = Audio_GetSound(int32_t(soundId));
    return sound != nullptr ? sound->defaultStartOffset : 0.0f;
}

// --- start-up and shut-down ---------------------------------------------------------------------

void Audio_Init()
{
    if (g_CommandLine.noAudio)
        g_Audio.noAudio = true;
    if (g_Audio.noAudio) {
        g_Audio.enabled = false;
        return;
    }
    if (!g_Audio.enabled)
        return;
    EndOfPlaybackManager::Create();
    // A context a host made current already is used as it is.
    if (alcGetCurrentContext() == nullptr)
        OpenAudioContext();
    Audio_CheckError("Initialising AL");
    if (g_pAudioBusManager == nullptr) {
        g_pAudioBusManager = new AudioBusManager();
        g_pAudioBusManager->Create();
        g_OwnsBusManager = true;
    }
    Audio_CreateSourcePool(g_Audio.channelLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    AudioListener_Create();
    Audio_CheckError("Audio_Init");
    g_Audio.initialised = true;
}

void Audio_CreateSourcePool(int32_t n)
{
    AudioSourcePool& pool = g_AudioSourcePool;
    pool.count = n;
    pool.sources = new uint32_t[size_t(n)]();
    alGenSources(n, pool.sources);
    Audio_CheckError("Generating AL sources");
    g_OggAudio.Setup(4, n);
    g_Audio.channelLimit = n;
}

void Audio_Shutdown()
{
    if (!Audio_Active() || !g_Audio.initialised) {
        // Without a device the load's sound records are all there is of the
        // run's audio: they go with the run, as they do with a device, and
        // not with the next load.
        g_AudioAssets.Clear();
        g_AudioSoundNames.SetLength(0);
        return;
    }
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    ALCcontext_struct* context = alcGetCurrentContext();
    if (context != nullptr) {
        alcCloseDevice(context->device);
        context->device = nullptr;
    }
    Audio_StopAllRecorders();
    DeleteSourcePool();
    Audio_CheckError("Deleting AL sources");
    AudioListener_Destroy();
    AudioGroup_FreeAll();
    g_AudioEmitters.Clear();
    g_AudioAssets.Clear();
    g_AudioBufferSounds.Clear();
    g_AudioQueues.Clear();
    g_AudioStreams.Clear();
    g_AudioSoundNames.SetLength(0);
    g_AudioVoices.Clear();
    if (context != nullptr) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    if (g_pAudioBusManager != nullptr) {
        g_pAudioBusManager->Destroy();
        if (g_OwnsBusManager)
            delete g_pAudioBusManager;
        g_pAudioBusManager = nullptr;
        g_OwnsBusManager = false;
    }
    g_Audio.initialised = false;
}

// --- finding and playing ------------------------------------------------------------------------

CNoise* Audio_AllocVoice(int32_t soundId, float priority)
{
    if (g_Audio.noAudio)
        return nullptr;
    if (Audio_IsQueueId(soundId)) {
        // A play queue keeps its voice while that voice still plays.
        if (CNoise* voice = Audio_FindVoiceOfSound(soundId)) {
            const cAudio_Sound* playing = Audio_GetSound(int32_t(voice->soundId));
            if (!voice->active || playing == nullptr || (!playing->IsOgg() && !SourceRunning(voice->Source())))
                return voice;
        }
    }
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        if (Audio_IsQueueId(int32_t(voice->soundId))) {
            ALint queued = 0;
            alGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0)
                continue;
        }
        if (!voice->active)
            return voice;
        if (!voice->oggPlayed) {
            const ALint state = SourceState(voice->Source());
            if (state == AL_STOPPED || state == AL_INITIAL) {
                Voice_Release(voice);
                return voice;
            }
        }
    }
    if (g_AudioVoices.Length() < g_Audio.channelLimit) {
        auto* voice = new CNoise();
        voice->sourceSlot = g_AudioVoices.Length();
        g_AudioVoices.Append(voice);
        return voice;
    }
    // Steal the lowest priority below the new one; soft-stopping voices go first.
    const cAudio_Sound* sound = Audio_GetSound(soundId);
    const bool newIsOgg = sound != nullptr && sound->IsOgg();
    CNoise* victim = nullptr;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        if (voice->priority < priority && (!voice->oggPlayed || newIsOgg) &&
            (victim == nullptr || voice->priority < victim->priority))
            victim = voice;
    }
    if (victim != nullptr)
        Voice_Stop(victim, true);
    return victim;
}

int32_t Audio_PlayVoice(const SoundPlayRequest& request)
{
    if (SoundPlayRequest_Validate(request))
        return -1;
    CNoise* voice = Audio_AllocVoice(request.soundId, request.priority);
    if (voice == nullptr)
        return -1;
    Audio_CheckError("Before playing sound");
    voice->InitFromRequest(request);
    if (!request.sound->StartVoice(voice))
        return -1;
    Audio_CheckError("After playing sound");
    if (!request.sound->playQueue)
        EndOfPlaybackManager::Register(voice->sourceSlot, int32_t(voice->voiceId), request.soundId);
    return int32_t(voice->voiceId);
}

bool cAudio_Sound::StartVoice(CNoise* voice)
{
    if (g_Audio.noAudio)
        return false;
    bool started = false;
    if (playQueue) {
        SetContextListenerMask(voice->listenerMask);
        alSourcePlay(voice->Source());
        started = true;
    } else if (IsOgg()) {
        if (streamed && resolvedPath == nullptr) {
            char path[1024];
            LoadSave_GetBundlePath(path, sizeof path, fileName.c_str());
            if (LoadSave_BundleFileExists(fileName.c_str()))
                resolvedPath = String_Duplicate(path);
        }
        started = g_OggAudio.PlaySound(this, voice, -1) != -1;
    } else if (buffer > 0) {
        BufferSetName(ALuint(buffer), fileName.c_str());
        alSourcePlay(voice->Source());
        started = true;
    }
    if (started) {
        voice->stopRequested = false;
        voice->oggPlayed = IsOgg();
        voice->active = true;
    } else if (voice->emitter != nullptr) {
        voice->emitter->RemoveVoice(voice);
    }
    return started;
}

// --- stopping -----------------------------------------------------------------------------------

void Voice_Stop(CNoise* voice, bool immediate)
{
    if (g_Audio.noAudio || voice == nullptr)
        return;
    const bool queue = Audio_IsQueueId(int32_t(voice->soundId));
    if (!voice->active && !queue)
        return;
    if (!immediate) {
        if (voice->IsStopping())
            return;
        voice->stopCounter = 1;
        voice->gain.Set(0.0f, 0);
        voice->priority = kAudioSoftStopPriority;
        alSourcef(voice->Source(), AL_GAIN, voice->GetGain());
        if (!queue)
            EndOfPlaybackManager::MarkStopped(voice->sourceSlot);
        return;
    }
    if (!queue && !voice->IsStopping())
        EndOfPlaybackManager::MarkStopped(voice->sourceSlot);
    voice->stopRequested = true;
    const cAudio_Sound* sound = Audio_GetSound(int32_t(voice->soundId));
    if (sound != nullptr && sound->IsOgg()) {
        g_OggAudio.StopChannel(voice->sourceSlot); // the streamer releases the voice
        return;
    }
    alSourceStop(voice->Source());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
        DebugLogConsole.Output("Error stopping sound %d error code %d\n", int32_t(voice->soundId), error);
    Voice_Release(voice);
}

void Voice_Release(CNoise* voice)
{
    voice->active = false;
    voice->stopCounter = 0;
    voice->stopRequested = false;
    if (voice->emitter != nullptr)
        voice->emitter->RemoveVoice(voice);
    Voice_ReapQueueBuffers(voice, int32_t(voice->soundId), true);
    alSourcei(voice->Source(), AL_BUFFER, 0);
}

void Voice_ReapQueueBuffers(CNoise* voice, int32_t queueId, bool shutdown)
{
    if (voice == nullptr)
        return;
    const ALuint source = voice->Source();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        const int32_t scriptBuffer = Audio_FreeBufferSoundOfBuffer(buffer);
        if (Audio_IsQueueId(int32_t(voice->soundId))) {
            const int map = DS_Map_CreateWithPairs(3, "queue_id", double(queueId), nullptr, "buffer_id",
                                                   double(scriptBuffer), nullptr, "queue_shutdown",
                                                   shutdown ? 1.0 : 0.0, nullptr);
            Async_Post(map, kAsyncAudioPlayback);
        }
    }
}

void Audio_StopSound(int32_t id)
{
    if (!Audio_Active())
        return;
    if (id >= kAudioFirstVoiceId) {
        Voice_Stop(Audio_FindVoice(id), false);
        return;
    }
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* voice = g_AudioVoices.Get(i); voice->soundId == uint32_t(id) && !voice->stopRequested)
            Voice_Stop(voice, false);
}

void Audio_StopAll(bool immediate)
{
    if (!Audio_Active())
        return;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        Voice_Stop(g_AudioVoices.Get(i), immediate);
}

void Audio_GroupStopAll(int32_t group)
{
    if (!Audio_Active())
        return;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        const cAudio_Sound* sound = Voice_ActiveSound(voice);
        if (sound != nullptr && sound->group == group)
            Voice_Stop(voice, false);
    }
}

// --- pause and resume ---------------------------------------------------------------------------

void Voice_Pause(CNoise* voice)
{
    const cAudio_Sound* sound = Voice_ActiveSound(voice);
    if (sound == nullptr)
        return;
    if (sound->IsOgg()) {
        g_OggAudio.PauseChannel(voice->sourceSlot);
        return;
    }
    if (SourceState(voice->Source()) != AL_PLAYING)
        return;
    alSourcePause(voice->Source());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
        DebugLogConsole.Output("Error pausing sound %d error code %d\n", int32_t(voice->soundId), error);
}

void Voice_Resume(CNoise* voice)
{
    const cAudio_Sound* sound = Voice_ActiveSound(voice);
    if (sound == nullptr)
        return;
    if (sound->IsOgg()) {
        g_OggAudio.ResumeChannel(voice->sourceSlot, voice);
        return;
    }
    if (SourceState(voice->Source()) != AL_PAUSED)
        return;
    SetContextListenerMask(voice->listenerMask);
    alSourcePlay(voice->Source());
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
        DebugLogConsole.Output("Error resuming sound %d error code %d\n", int32_t(voice->soundId), error);
}

void Audio_PauseSound(int32_t id)
{
    if (Audio_Active())
        ForVoicesOf(id, Voice_Pause);
}

void Audio_ResumeSound(int32_t id)
{
    if (Audio_Active())
        ForVoicesOf(id, Voice_Resume);
}

void Audio_PauseAll()
{
    if (!Audio_Active())
        return;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        Voice_Pause(g_AudioVoices.Get(i));
}

void Audio_ResumeAll()
{
    if (!Audio_Active())
        return;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        Voice_Resume(g_AudioVoices.Get(i));
}

// --- channels -----------------------------------------------------------------------------------

void Audio_SetChannelCount(int32_t n)
{
    if (!Audio_Active())
        return;
    n = n < 2 ? 2 : n;
    n += n % 4;
    if (n == g_AudioSourcePool.count)
        return;
    DebugLogConsole.Output("Audio setting channel count to %d\n", n);
    Audio_StopAll(true);
    g_OggAudio.Shutdown();
    DeleteSourcePool();
    g_AudioVoices.Clear();
    EndOfPlaybackManager::Clear();
    Audio_CreateSourcePool(n);
}

// --- the frame ----------------------------------------------------------------------------------

void Audio_PollOgg()
{
    if (Audio_Active() && g_OggPollingMode)
        g_OggAudio.Update(g_AudioVoices.Data(), g_AudioVoices.Length());
}

void Audio_Tick()
{
    if (!Audio_Active())
        return;
    EndOfPlaybackManager::PostEvents();
    const int64_t now = Timing_Time();
    if (g_LastMixTime == 0)
        g_LastMixTime = now;
    g_AudioTickTime = now;
    AudioGroup_Tick();
    AudioListener_Push();
    Audio_CheckError("Audio_Tick Start");
    g_OggAudio.Update(g_AudioVoices.Data(), g_AudioVoices.Length());
    for (cOwningArrayDelete<cAudio_Sound>* table : {&g_AudioAssets, &g_AudioBufferSounds, &g_AudioQueues})
        for (int32_t i = 0; i < table->Length(); ++i)
            if (cAudio_Sound* sound = table->Get(i))
                sound->gain.UpdateAt(now);
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        if (!voice->active)
            continue;
        if (voice->IsStopping()) {
            ++voice->stopCounter;
            if (voice->stopCounter == 3)
                Voice_Stop(voice, true);
            else if (voice->stopCounter > 3)
                voice->stopCounter = 0;
            continue;
        }
        voice->gain.UpdateAt(now);
        if (voice->active && !voice->IsStopping() && voice->Source() != 0)
            alSourcef(voice->Source(), AL_GAIN, voice->GetGain());
    }
    for (int32_t e = 0; e < g_AudioEmitters.Length(); ++e) {
        CEmitter* emitter = g_AudioEmitters.Get(e);
        if (emitter == nullptr || !emitter->active)
            continue;
        for (int32_t i = 0; i < emitter->voices.Length(); ++i) {
            CNoise* voice = emitter->voices.Get(i);
            if (voice == nullptr)
                continue;
            if (!Voice_IsPlaying(voice)) {
                voice->active = false;
                voice->stopCounter = 0;
                voice->stopRequested = false;
                voice->emitter = nullptr;
                emitter->voices.DeleteElement(i);
                continue;
            }
            alSource3f(voice->Source(), AL_POSITION, emitter->x, emitter->y, emitter->z);
            alSource3f(voice->Source(), AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
            if (const ALenum error = alGetError(); error != AL_NO_ERROR)
                DebugLogConsole.Output("Error updating audio emitter %d\n", error);
        }
    }
    Audio_DeliverRecordings();
    for (int32_t q = 0; q < g_AudioQueues.Length(); ++q) {
        if (g_AudioQueues.Get(q) == nullptr)
            continue;
        const int32_t queueId = 200000 + q;
        Voice_ReapQueueBuffers(Audio_FindVoiceOfSound(queueId), queueId, false);
    }
    Audio_CheckError("Audio_Tick End");
}
