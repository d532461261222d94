#include "audio/audio_main.h"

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
