#include "audio/audio_group.h"

int32_t AudioGroup_Count() { return 0; }
bool AudioGroup_IsLoaded(int32_t group) { return group == 0; }
float AudioGroup_GetGain(int32_t) { return 1.0f; }
void AudioGroup_CollectSounds() {}
void AudioGroup_Tick() {}
void AudioGroup_FreeAll() {}
