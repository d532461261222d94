// Output devices of the mixing library: the sound card's render stream
// (ALCdevice_wasapi, over the platform's audio output) and the null device,
// which mixes in real time into a private buffer and drops it. Each runs a
// thread that asks the mixer for blocks.
#pragma once

#include "audio/al.h"
#include "platform/thread.h"

#include <cstdint>

struct PlatformAudioStream;

// Channel ids: the columns of the panning table.
enum : int32_t {
    CHANNEL_FRONT_LEFT = 0,
    CHANNEL_FRONT_RIGHT = 1,
    CHANNEL_FRONT_CENTRE = 2,
    CHANNEL_LOW_FREQUENCY = 3,
    CHANNEL_BACK_LEFT = 4,
    CHANNEL_BACK_RIGHT = 5,
    CHANNEL_BACK_CENTRE = 6,
    CHANNEL_SIDE_LEFT = 7,
    CHANNEL_SIDE_RIGHT = 8,
};
constexpr int kPanningRows = 512;

struct ALCdevice_struct {
    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Rewrites the output channel order of the multichannel formats.
    virtual void SetOutputChannelOrder();
    virtual void Open(const char* name) {}
    virtual void Stop() {}
    virtual void Start() {}
    virtual void StartThread() {}
    virtual void StopThread() {}
    // The capture side; a capture device overrides these.
    virtual bool CaptureOpen(uint32_t rate, uint32_t bufferBytes) { return false; }
    virtual void CaptureClose() {}
    virtual void CaptureStart() {}
    virtual void CaptureStop() {}
    virtual void CaptureRead(void* destination, uint32_t samples) {}
    virtual uint32_t CaptureSamplesAvailable() { return 0; }

    ALenum format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600; // frames per block of the null device
    uint32_t listenerMask = 1;
    int32_t panningChannels = 2;
    int32_t channelOrder[kMaxOutputChannels] = {CHANNEL_FRONT_LEFT, CHANNEL_FRONT_RIGHT};
    float panning[kPanningRows][kMaxOutputChannels] = {};
    ThreadRecord thread; // with its "TermMutex"
    uint8_t* mixBuffer = nullptr;

protected:
    // Sets the thread's stop flag and waits for it to end.
    void EndThread();
};

struct ALCdevice_null : ALCdevice_struct {
    ~ALCdevice_null() override;
    void StartThread() override;
    void StopThread() override;
};

struct ALCdevice_wasapi : ALCdevice_struct {
    ~ALCdevice_wasapi() override;
    void Open(const char* name) override;
    void Stop() override;
    void Start() override;
    void StartThread() override;
    void StopThread() override;

    PlatformAudioStream* stream = nullptr;
    uint32_t bufferFrames = 0; // the stream's buffer size
};

// The device format for a stream's mix format: the float codes for float
// streams, else by bits per sample (16, 8); stereo float for other depths.
ALenum Device_FormatFromMix(bool isFloat, uint32_t bitsPerSample, uint32_t channels);

// Builds the panning table for the device's format, then the channel count
// and output channel order (SetOutputChannelOrder last).
void ConfigureDeviceChannelLayout(ALCdevice_struct* device);

// The sound card's device, else the null device (with a log line).
ALCdevice_struct* OpenAudioOutputDevice();
// Once per process: opens the output device and makes a current context on it.
bool OpenAudioContext();
// Stops the device's thread and the stream, and deletes the device.
void alcCloseDevice(ALCdevice_struct* device);
