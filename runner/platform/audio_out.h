// The audio output stream: a shared-mode render stream on the system's
// default output, fed by a thread of ours that asks how much of the stream's
// buffer is still queued (the padding), fills the free part and hands it
// back. Backed by SDL2's audio queue.
#pragma once

#include <cstdint>

struct PlatformAudioStream;

// Starts SDL's audio subsystem (SDL_QuitSubSystem(SDL_INIT_AUDIO) ends it).
// The ALSA library's own error lines (a machine without a sound card has
// several for each probe) are kept off standard error: the caller reports a
// device it cannot open in its own words.
bool PlatformAudio_InitSystem();

// The stream's sample format as the system mixes it.
struct PlatformAudioMixFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    bool isFloat = false;
};

// Opens the default output endpoint, paused, and gives its mix format and the
// stream's buffer size in frames; null when there is no audio output.
PlatformAudioStream* PlatformAudio_OpenRender(PlatformAudioMixFormat* mixFormat, uint32_t* bufferFrames);
void PlatformAudio_Close(PlatformAudioStream* stream);
void PlatformAudio_Start(PlatformAudioStream* stream);
void PlatformAudio_Stop(PlatformAudioStream* stream);
// Waits until the stream has room for at least one device period, at most
// milliseconds; false on time-out.
bool PlatformAudio_WaitEvent(PlatformAudioStream* stream, uint32_t milliseconds);
// Frames queued and not yet played.
bool PlatformAudio_GetPadding(PlatformAudioStream* stream, uint32_t* frames);
// Memory for frames frames, handed to the stream by ReleaseBuffer (silent:
// played as silence whatever it holds). Null when frames exceed the free part.
uint8_t* PlatformAudio_GetBuffer(PlatformAudioStream* stream, uint32_t frames);
bool PlatformAudio_ReleaseBuffer(PlatformAudioStream* stream, uint32_t frames, bool silent);
