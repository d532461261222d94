// A mixing-library context on a null device whose thread is not started, so
// tests mix blocks themselves; the bus set with its main bus; and the events
// the end-of-playback manager posted.
#pragma once

#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/device.h"
#include "audio/mixer.h"
#include "core/async_queue.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class MixerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = new ALCdevice_null();
        device->format = AL_FORMAT_STEREO_FLOAT32;
        ConfigureDeviceChannelLayout(device);
        context = alcCreateContext(device);
        alcMakeContextCurrent(context);
        buses.Create();
        g_pAudioBusManager = &buses;
        g_LastMixTime = 0;
        g_AudioTickTime = 0;
        alGetError();
    }
    void TearDown() override
    {
        g_pAudioBusManager = nullptr;
        buses.Destroy();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete device;
        g_LastMixTime = 0;
        g_AudioTickTime = 0;
        alGetError();
    }
    void SetFormat(ALenum format)
    {
        device->format = format;
        ConfigureDeviceChannelLayout(device);
    }
    // A buffer over the test's own copy of the samples.
    template <typename T> ALuint Buffer(ALenum format, std::vector<T> data, ALsizei rate)
    {
        ALuint id = 0;
        alGenBuffers(1, &id);
        auto& bytes = blocks.emplace_back(data.size() * sizeof(T));
        std::memcpy(bytes.data(), data.data(), bytes.size());
        alBufferData(id, format, bytes.data(), ALsizei(bytes.size()), rate);
        return id;
    }
    // The mixer tests hear each source unpanned: its gain on every output.
    static void Flat(ALuint id) { alSourcei(id, AL_SPATIALISATION_OFF, 1); }
    ALuint Source(ALuint buffer)
    {
        ALuint id = 0;
        alGenSources(1, &id);
        Flat(id);
        alSourcei(id, AL_BUFFER, ALint(buffer));
        return id;
    }
    ALsource* Record(ALuint id)
    {
        for (ALsource* s = context->sourceHead; s != nullptr; s = s->next)
            if (s->id == id)
                return s;
        return nullptr;
    }
    // One block in the device's format (float here unless a test changes it), then the advance.
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * size_t(FormatChannelCount(device->format)), -99.0f);
        MixDeviceBuffer(device, out.data(), frames, true);
        AdvancePlayingSources(device, frames);
        return out;
    }

    ALCdevice_null* device = nullptr;
    ALCcontext_struct* context = nullptr;
    AudioBusManager buses;
    std::vector<std::vector<uint8_t>> blocks;
};

// An asynchronous event waiting in the request list, taken out of it.
struct PostedEvent {
    int32_t subtype;
    std::map<std::string, double> values;
    bool operator==(const PostedEvent&) const = default;
};

inline std::vector<PostedEvent> TakePostedEvents()
{
    std::vector<PostedEvent> events;
    while (HTTP_REQ_CONTEXT* record = g_pHttpHead) {
        int32_t map = -1;
        PostedEvent e{record->completion(record, record->userData, &map), {}};
        if (const CDS_Map* m = g_DSMaps.Get(map))
            m->ForEach([&e](const DS_MapEntry& entry) { e.values[RValue_StringText(&entry.key)] = entry.value.real; });
        events.push_back(e);
        if (record->cleanup != nullptr)
            record->cleanup(record);
        HttpRequest_Remove(record);
    }
    return events;
}
