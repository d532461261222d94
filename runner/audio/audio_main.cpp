#include "audio/audio_main.h"

#include "value/console.h"

AudioSourcePool g_AudioSourcePool;

int64_t Audio_SourceIdOfSlot(int32_t slot)
{
    if (slot < 0 || slot >= g_AudioSourcePool.count || g_AudioSourcePool.sources == nullptr)
        return -1;
    return g_AudioSourcePool.sources[slot];
}

bool Audio_VoiceIsActive(int32_t index)
{
    return false; // no voice table yet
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

void CEmitter::RemoveVoice(CNoise* voice) {} // no voice list yet

void Voice_Release(CNoise* voice)
{
    voice->active = false;
    voice->stopRequested = false;
}
