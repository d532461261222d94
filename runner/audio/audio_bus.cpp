#include "audio/audio_bus.h"

#include "value/memory.h"
#include "value/named_lock.h"

#include <algorithm>
#include <cstring>

AudioBusManager* g_pAudioBusManager = nullptr;

namespace {

NamedLock* MixerMutex()
{
    static NamedLock lock = [] {
        NamedLock made;
        NamedLock_Init(&made, "Audio Mixer Mutex");
        return made;
    }();
    return &lock;
}

} // namespace

// --- AudioBuffer --------------------------------------------------------------------------
AudioBuffer::~AudioBuffer()
{
    Memory_Free(samples);
}

void AudioBuffer::Resize(int32_t newColumns, int32_t newRows)
{
    newColumns = std::max(newColumns, 1);
    newRows = std::max(newRows, 1);
    if (allocatedColumns < newColumns || allocatedRows < newRows) {
        Memory_Free(samples);
        samples = static_cast<float*>(
            Memory_Alloc(size_t(newColumns) * size_t(newRows) * sizeof(float), MEM_HERE, false));
        allocatedColumns = newColumns;
        allocatedRows = newRows;
    }
    columns = newColumns;
    rows = newRows;
    std::memset(samples, 0, size_t(columns) * size_t(rows) * sizeof(float));
}

float AudioBuffer::Get(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return 0.0f;
    return samples[size_t(row) * size_t(columns) + size_t(column)];
}

void AudioBuffer::Set(int32_t column, int32_t row, float value)
{
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return;
    samples[size_t(row) * size_t(columns) + size_t(column)] = value;
}

// --- AudioBusManager ----------------------------------------------------------------------
void AudioBusManager::Create()
{
    Lock();
    if (mainBus_ == nullptr)
        mainBus_ = new AudioBus();
    Unlock();
}

void AudioBusManager::Destroy()
{
    Lock();
    delete mainBus_;
    mainBus_ = nullptr;
    Unlock();
}

void AudioBusManager::Lock()
{
    NamedLock_Enter(MixerMutex());
}

void AudioBusManager::Unlock()
{
    NamedLock_Leave(MixerMutex());
}

void AudioBusManager::PrepareBuffers(int32_t sourceChannels, int32_t outputChannels, uint32_t frames)
{
    scratch_.Resize(sourceChannels, int32_t(frames));
    if (mainBus_ != nullptr)
        mainBus_->work.Resize(outputChannels, int32_t(frames));
}

void AudioBusManager::Process(float* output, int32_t channels, uint32_t frames)
{
    if (mainBus_ == nullptr)
        return;
    // The main bus's effect chain and gain stage come with the effect framework.
    const float* in = mainBus_->work.samples;
    const size_t count = size_t(channels) * frames;
    for (size_t i = 0; i < count; ++i)
        output[i] += in[i];
}
