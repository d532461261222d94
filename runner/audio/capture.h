// The capture side of the mixing library: the list of capture devices, a
// capture device whose thread converts each captured packet to 16,000 Hz
// signed 16-bit mono and stores it in a ring buffer that the main thread
// reads, and the library's capture calls. Devices are the system's input
// endpoints (platform/audio_in) and, when switched on, a null device of our
// own that captures a generated signal in real time.
#pragma once

#include "audio/device.h"
#include "value/named_lock.h"

#include <atomic>
#include <cstdint>

struct PlatformAudioCapture;

enum : ALenum {
    ALC_DEVICE_SPECIFIER = 0x1005,
    ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
    ALC_CAPTURE_SAMPLES = 0x312,
};

// A byte ring with one lock ("TBRingBufferMutex"): one writer thread, one
// reader thread; holds at most size - 1 bytes.
class TBRingBuffer {
public:
    explicit TBRingBuffer(uint32_t size);
    ~TBRingBuffer();
    TBRingBuffer(const TBRingBuffer&) = delete;
    TBRingBuffer& operator=(const TBRingBuffer&) = delete;

    uint32_t Available();
    // The bytes stored (what does not fit is dropped) / read.
    uint32_t Write(const void* source, uint32_t n);
    uint32_t Read(void* destination, uint32_t n);

private:
    uint32_t Free();
    NamedLock lock_;
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
};

// The null capture device's signal: frames of stereo float samples from
// frame number first on, at 48,000 Hz.
using NullCaptureSignal = void (*)(float* stereo, uint32_t frames, uint64_t first);
// Lists the null capture device first ("Null Capture Device") and sets its
// signal (silence for none); off lists only the system's endpoints.
void AudioCapture_UseNullDevice(bool on, NullCaptureSignal signal);

// Converts one packet of p frames of float samples (channels 1 or 2) at the
// stream rate to 16,000 Hz 16-bit mono; the samples written (0 when the
// packet does not fit the 2,048-sample output).
uint32_t Capture_ConvertPacket(const float* in, uint32_t p, uint32_t channels, uint32_t rate, int16_t* out);

struct ALCdevice_capture : ALCdevice_struct {
    ~ALCdevice_capture() override;
    bool CaptureOpen(uint32_t rate, uint32_t bufferBytes) override;
    void CaptureClose() override;
    void CaptureStart() override { recording = true; }
    void CaptureStop() override { recording = false; }
    void CaptureRead(void* destination, uint32_t samples) override;
    uint32_t CaptureSamplesAvailable() override;

    char name[256] = {};
    bool nullDevice = false;
    uint64_t nullFrames = 0;  // frames the null device has produced
    int64_t nullStart = 0;    // when the null device opened (Timing_Time)
    PlatformAudioCapture* stream = nullptr;
    uint32_t streamRate = 16000, streamChannels = 0, streamBits = 0;
    std::atomic<bool> recording{false};
    float work[2048] = {};
    int16_t output[2048] = {};
    TBRingBuffer* ring = nullptr;
    bool open = false;
};

// The capture device list (names one after another, each ended by a zero
// byte, the list by an empty name) for ALC_CAPTURE_DEVICE_SPECIFIER without a device.
const char* alcGetString(ALCdevice_struct* device, ALenum param);
void alcGetIntegerv(ALCdevice_struct* device, ALenum param, int32_t size, int32_t* values);
// The device named in the list, opened at 16,000 Hz; none when it is not
// listed or cannot be opened.
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t rate, ALenum format, int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
// Moves up to samples 16-bit samples into destination; the bytes moved.
uint32_t alcCaptureSamples(ALCdevice_struct* device, void* destination, int32_t samples);
// Stops and closes the device; the record stays until deleted.
bool alcCaptureCloseDevice(ALCdevice_struct* device);
