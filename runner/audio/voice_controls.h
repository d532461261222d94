// What scripts change and ask about what plays: an id names one voice (at or
// above the first voice id) or a sound (every voice of it, and the ones
// started later). Gain with fades, pitch, track position, loop flag and loop
// points, length, playing and paused states, type, audio group, a voice's
// listener mask, and the output device's rate and channel count.
#pragma once

#include <cstdint>

// Fades over milliseconds (at once for 0 or less); the gain is at least 0.
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
float Audio_GetSoundGain(int32_t id);
// Clamped to 0.0039 .. 256.
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundPitch(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
double Audio_GetTrackPosition(int32_t id);
// Seconds; -1 when nothing is found.
double Audio_GetSoundLength(int32_t id);
void Audio_SetLoop(int32_t id, bool loop);
bool Audio_GetLoop(int32_t id);
void Audio_SetLoopStart(int32_t id, double seconds);
void Audio_SetLoopEnd(int32_t id, double seconds);
double Audio_GetLoopStart(int32_t id);
double Audio_GetLoopEnd(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_SoundIsPlayable(int32_t id);
// 1 streamed, 0 not, -1 none.
int32_t Audio_GetType(int32_t id);
// The audio group of the sound or of the voice's sound; -1 for none.
int32_t Audio_GetSoundGroup(int32_t id);
uint32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask);
// 48,000 and 2 when no context or device exists.
int32_t Audio_GetSampleRate();
int32_t Audio_GetOutputChannels();
