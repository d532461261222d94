// Audio capture: the system's input endpoints by name and a shared-mode
// capture stream on one of them, read packet by packet. Backed by SDL2's
// audio input (queue mode); the stream hands out float samples at the
// endpoint's own rate and channel count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformAudioCapture;

// The names of the capture endpoints; empty when the machine has none.
std::vector<std::string> PlatformAudio_CaptureDevices();
// Opens the named endpoint, started, asking for rate Hz mono float; rate and
// channels give what the stream delivers (32-bit float samples). Null when
// it cannot be opened.
PlatformAudioCapture* PlatformAudio_OpenCapture(const char* name, uint32_t* rate, uint32_t* channels);
void PlatformAudio_CloseCapture(PlatformAudioCapture* stream);
// Moves up to maxFrames captured frames into destination; the frames moved.
uint32_t PlatformAudio_ReadCapture(PlatformAudioCapture* stream, float* destination, uint32_t maxFrames);
