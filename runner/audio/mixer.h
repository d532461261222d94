// The mixer: one block of output for a device from every playing source,
// resampled in 16.14 fixed point with linear interpolation, scaled by the
// per-channel gains with a ramp from the previous block, summed through the
// buses and converted to the device's format.
#pragma once

#include "audio/al.h"

#include <atomic>
#include <cstdint>

struct ALCdevice_struct;

// When the previous block finished mixing (Timing_Time); 0 until the front
// end's first tick sets it.
extern std::atomic<int64_t> g_LastMixTime;

// Writes frames x device channels samples in the device's format; silence
// without a current context or a main bus.
void MixDeviceBuffer(ALCdevice_struct* device, void* out, uint32_t frames, bool panning);
// Moves every playing source's cursor by what the block consumed; sources
// that ran out stop and go to the end-of-playback manager.
void AdvancePlayingSources(ALCdevice_struct* device, uint32_t frames);

// The share of source channel j of a sources-channel source in output position k.
float StereoUpmixGain(const ALCdevice_struct* device, int sourceChannels, int deviceChannels, int j, int k);

// Adds frames frames of the source's samples into the bus buffer at first
// output frame d, ramping each output position from u x first to u x last
// over rampLength frames (none for 0).
void MixSourceIntoBus(const ALCdevice_struct* device, int sourceChannels, const float* in, int deviceChannels,
                      float* out, const float* first, const float* last, uint32_t rampLength, uint32_t d,
                      uint32_t frames);

// A mixing function: frames interleaved float frames with the buffer's
// channel count from the source's cursor, without moving it; returns how
// many it produced before the data ran out.
using MixFunction = uint32_t (*)(float* out, uint32_t frames, const ALbuffer* buffer, const ALsource* source,
                                 const ALCdevice_struct* device);
// Null for channel counts other than 1 and 2 and for double samples.
MixFunction Mix_Select(int channels, int bytesPerSample);

// What the audio debug overlay draws with: the runner's debug overlay hands
// in its text, quad and width routines and the debug font's line height.
struct AudioDebugDraw {
    void (*drawText)(float x, float y, uint32_t shadowColour, uint32_t colour, const char* text);
    void (*addQuad)(float x, float y, float width, float height, uint32_t colour);
    float (*textWidth)(const char* text, int count);
    float lineHeight;
};
// Lists the library's playing, paused and stopped sources with their queues.
void DrawAudioDebug(const AudioDebugDraw& draw);
