#include "audio/capture.h"

#include "core/clock.h"
#include "platform/audio_in.h"
#include "value/console.h"
#include "value/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCaptureRate = 16000;
constexpr uint32_t kCaptureRequest = 32000;
constexpr uint32_t kOutputSamples = 2048;
constexpr uint32_t kNullRate = 48000;
constexpr const char* kNullDeviceName = "Null Capture Device";

bool g_NullCaptureListed = false;
NullCaptureSignal g_NullCaptureSignal = nullptr;

// The process-wide list: names, each ended by a zero byte, then an empty name.
char g_CaptureList[1024] = {};

void BuildCaptureList()
{
    std::memset(g_CaptureList, 0, sizeof g_CaptureList);
    std::vector<std::string> names;
    if (g_NullCaptureListed)
        names.emplace_back(kNullDeviceName);
    for (std::string& n : PlatformAudio_CaptureDevices())
        names.push_back(std::move(n));
    size_t at = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Room for the name, its zero and the list's closing zero.
        if (at + names[i].size() + 2 > sizeof g_CaptureList) {
            DebugLogConsole.Output("out of space for device string %d\n", int(i));
            return;
        }
        std::memcpy(g_CaptureList + at, names[i].c_str(), names[i].size() + 1);
        at += names[i].size() + 1;
    }
}

int16_t ToSample(float value)
{
    // Out-of-range input saturates: the conversion to an integer is undefined past it.
    const float scaled = value * 32767.0f;
    if (!(scaled > -32768.0f))
        return scaled != scaled ? 0 : -32768;
    return scaled >= 32767.0f ? 32767 : int16_t(scaled);
}

// Frames of float samples up to maxFrames: from the endpoint, or for the null
// device what its clock says is due.
uint32_t NextPacket(ALCdevice_capture* d, float* destination, uint32_t maxFrames)
{
    if (!d->nullDevice)
        return PlatformAudio_ReadCapture(d->stream, destination, maxFrames);
    const uint64_t due = uint64_t(std::max<int64_t>(Timing_Time() - d->nullStart, 0)) * kNullRate / 1000000;
    const uint32_t frames = uint32_t(std::min<uint64_t>(due - std::min(due, d->nullFrames), maxFrames));
    if (frames == 0)
        return 0;
    if (g_NullCaptureSignal != nullptr)
        g_NullCaptureSignal(destination, frames, d->nullFrames);
    else
        std::memset(destination, 0, size_t(frames) * 2 * sizeof(float));
    d->nullFrames += frames;
    return frames;
}

void CaptureThread(ThreadRecord* record)
{
    auto* d = static_cast<ALCdevice_capture*>(record->userData);
    // One packet fills the work area: 2,048 mono or 1,024 stereo frames.
    const uint32_t maxFrames = 2048 / std::max<uint32_t>(d->streamChannels, 1);
    while (!Thread_StopRequested(record)) {
        const uint32_t p = NextPacket(d, d->work, maxFrames);
        if (p == 0) {
            Thread_Sleep(1);
            continue;
        }
        if (!d->recording)
            std::memset(d->work, 0, size_t(p) * d->streamChannels * sizeof(float));
        const uint32_t n = Capture_ConvertPacket(d->work, p, d->streamChannels, d->streamRate, d->output);
        d->ring->Write(d->output, n * 2);
    }
}

} // namespace

// --- the ring -----------------------------------------------------------------------------------

TBRingBuffer::TBRingBuffer(uint32_t size)
    : data_(static_cast<uint8_t*>(Memory_Alloc(std::max<uint32_t>(size, 1), MEM_HERE, true))), size_(std::max<uint32_t>(size, 1))
{
    NamedLock_Init(&lock_, "TBRingBufferMutex");
}

TBRingBuffer::~TBRingBuffer()
{
    Memory_Free(data_);
    NamedLock_Destroy(&lock_);
}

uint32_t TBRingBuffer::Available()
{
    NamedLockGuard hold(&lock_);
    return (size_ + write_ - read_) % size_;
}

uint32_t TBRingBuffer::Free()
{
    NamedLockGuard hold(&lock_);
    return (size_ + read_ - write_ - 1) % size_;
}

uint32_t TBRingBuffer::Write(const void* source, uint32_t n)
{
    const uint32_t m = std::min(n, Free());
    NamedLockGuard hold(&lock_);
    const uint32_t first = std::min(m, size_ - write_);
    std::memcpy(data_ + write_, source, first);
    std::memcpy(data_, static_cast<const uint8_t*>(source) + first, m - first);
    write_ = (write_ + m) % size_;
    return m;
}

uint32_t TBRingBuffer::Read(void* destination, uint32_t n)
{
    const uint32_t m = std::min(n, Available());
    NamedLockGuard hold(&lock_);
    const uint32_t first = std::min(m, size_ - read_);
    std::memcpy(destination, data_ + read_, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, data_, m - first);
    read_ = (read_ + m) % size_;
    return m;
}

// --- conversion ---------------------------------------------------------------------------------

uint32_t Capture_ConvertPacket(const float* in, uint32_t p, uint32_t channels, uint32_t rate, int16_t* out)
{
    if (channels != 1 && channels != 2) {
        DebugLogConsole.Output("Unhandled input format : %d channels, %d bits per sample\n", int(channels), 32);
        return 0; // nothing passes on
    }
    const uint32_t step = uint32_t(double(rate) / double(kCaptureRate) * 16384.0);
    uint32_t position = 0, fraction = 0, written = 0;
    while (position < p) {
        if (written == kOutputSamples)
            return 0; // the packet does not fit: it gives nothing
        out[written++] = channels == 1 ? ToSample(in[position])
                                       : ToSample((in[2 * position] + in[2 * position + 1]) * 0.5f);
        fraction += step;
        position += fraction / 16384;
        fraction %= 16384;
        if (step == 0)
            break; // a rate that never moves the input on
    }
    return written;
}

// --- the device ---------------------------------------------------------------------------------

ALCdevice_capture::~ALCdevice_capture()
{
    CaptureClose();
    delete ring;
}

bool ALCdevice_capture::CaptureOpen(uint32_t rate, uint32_t bufferBytes)
{
    streamRate = rate;
    streamChannels = 1;
    streamBits = 32;
    if (nullDevice) {
        streamRate = kNullRate;
        streamChannels = 2;
        nullStart = Timing_Time();
        nullFrames = 0;
    } else {
        stream = PlatformAudio_OpenCapture(name, &streamRate, &streamChannels);
        if (stream == nullptr)
            return false;
    }
    delete ring;
    ring = new TBRingBuffer(bufferBytes * 2);
    open = Thread_Start(&thread, CaptureThread, this, "ALCdevice_capture recording", THREAD_PRIORITY_NORMAL);
    if (!open) {
        PlatformAudio_CloseCapture(stream);
        stream = nullptr;
    }
    return open;
}

void ALCdevice_capture::CaptureClose()
{
    if (!open)
        return;
    EndThread();
    PlatformAudio_CloseCapture(stream);
    stream = nullptr;
    open = false;
}

void ALCdevice_capture::CaptureRead(void* destination, uint32_t samples)
{
    if (ring != nullptr)
        ring->Read(destination, samples * 2);
}

uint32_t ALCdevice_capture::CaptureSamplesAvailable() { return ring != nullptr ? ring->Available() / 2 : 0; }

// --- the library's calls ------------------------------------------------------------------------

void AudioCapture_UseNullDevice(bool on, NullCaptureSignal signal)
{
    g_NullCaptureListed = on;
    g_NullCaptureSignal = signal;
}

const char* alcGetString(ALCdevice_struct* device, ALenum param)
{
    if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device != nullptr) {
            DebugLogConsole.Output("REDoziDi alcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        BuildCaptureList();
        return g_CaptureList;
    }
    if (param == ALC_DEVICE_SPECIFIER)
        return device != nullptr ? "REDoziDI Device" : nullptr;
    return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, ALenum param, int32_t size, int32_t* values)
{
    if (param != ALC_CAPTURE_SAMPLES) {
        DebugLogConsole.Output("REDoziDi alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    if (values != nullptr && size > 0 && device != nullptr)
        values[0] = int32_t(device->CaptureSamplesAvailable());
}

ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t, ALenum, int32_t)
{
    bool listed = false;
    for (const char* entry = g_CaptureList; *entry != '\0'; entry += std::strlen(entry) + 1)
        if (name != nullptr && std::strcmp(entry, name) == 0)
            listed = true;
    if (!listed) {
        DebugLogConsole.Output("could not find device %s\n", name != nullptr ? name : "");
        return nullptr;
    }
    auto* device = new ALCdevice_capture();
    std::snprintf(device->name, sizeof device->name, "%s", name);
    device->nullDevice = g_NullCaptureListed && std::strcmp(name, kNullDeviceName) == 0;
    if (!device->CaptureOpen(kCaptureRate, kCaptureRequest)) {
        delete device;
        return nullptr;
    }
    return device;
}

void alcCaptureStart(ALCdevice_struct* device)
{
    if (device != nullptr)
        device->CaptureStart();
}

void alcCaptureStop(ALCdevice_struct* device)
{
    if (device != nullptr)
        device->CaptureStop();
}

uint32_t alcCaptureSamples(ALCdevice_struct* device, void* destination, int32_t samples)
{
    auto* d = dynamic_cast<ALCdevice_capture*>(device);
    if (d == nullptr || d->ring == nullptr || samples <= 0)
        return 0;
    return d->ring->Read(destination, uint32_t(samples) * 2);
}

bool alcCaptureCloseDevice(ALCdevice_struct* device)
{
    if (device == nullptr)
        return false;
    device->CaptureStop();
    device->CaptureClose();
    return true;
}
