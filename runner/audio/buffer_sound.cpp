#include "audio/buffer_sound.h"

#include "audio/audio_array.h"
#include "audio/audio_main.h"
#include "audio/capture.h"
#include "audio/play_request.h"
#include "audio/sound.h"
#include "core/async_queue.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr uint32_t kRecordRate = 16000;

struct SRecordingInfo {
    uint32_t sampleRate = kRecordRate;
    uint32_t format = AL_FORMAT_MONO16;
    std::string deviceName;
    bool recording = false;
    ALCdevice_struct* device = nullptr; // owned

    ~SRecordingInfo()
    {
        if (device != nullptr) {
            alcCaptureCloseDevice(device);
            delete device;
        }
    }
};

cOwningArrayDelete<std::string> g_RecordingDevices;
cOwningArrayDelete<SRecordingInfo> g_Recorders;

bool FormatOk(int32_t format) { return format == 1 || format == 4; }
bool ChannelsOk(int32_t channels) { return channels >= 0 && channels <= 2; }

// The first empty slot of a table, else grown by `grow` slots.
template <class T>
int32_t FreeSlot(cArray<T>& table, int32_t grow)
{
    for (int32_t i = 0; i < table.Length(); ++i)
        if (table.Get(i) == nullptr)
            return i;
    const int32_t slot = table.Length();
    table.SetLength(slot + grow);
    return slot;
}

// The queue's voice while the voice table still holds it (a change of the
// channel count deletes every voice).
CNoise* QueueVoice(const cAudio_Sound* queue)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (g_AudioVoices.Get(i) == queue->queueVoice && queue->queueVoice != nullptr)
            return queue->queueVoice;
    return nullptr;
}

} // namespace

// --- buffer sounds ------------------------------------------------------------------------------

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels)
{
    if (!Audio_Active())
        return -1;
    if (!FormatOk(format)) {
        Error_Report("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    Buffer_Standard* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) {
        DebugLogConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (buffer->type == BUFFER_GROW) {
        DebugLogConsole.Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (buffer->usedSize == 0) {
        DebugLogConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    rate = std::clamp(rate, 8000, 48000);
    if (!ChannelsOk(channels)) {
        Error_Report("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // A negative length is refused like one past the end.
    if (length < 0 || int64_t(offset) + int64_t(length) > int64_t(buffer->usedSize)) {
        DebugLogConsole.Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    if (length == 0)
        length = buffer->usedSize - offset;
    if (length == 0) {
        DebugLogConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }

    const int32_t slot = FreeSlot(g_AudioBufferSounds, 16);
    auto* sound = new cAudio_Sound();
    g_AudioBufferSounds.Set(slot, sound);
    ALuint alBuffer = 0;
    alGenBuffers(1, &alBuffer);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != 0) {
        g_AudioBufferSounds.DeleteElement(slot);
        return -1;
    }
    sound->buffer = int32_t(alBuffer);
    const bool stereo = channels == 1;
    const ALenum alFormat = format == 1 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                        : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    // The library holds samples by reference: it gets a copy of its own, so
    // the script may change or delete its buffer afterwards.
    auto* copy = static_cast<uint8_t*>(Memory_Alloc(size_t(length), MEM_HERE, false));
    std::memcpy(copy, buffer->data + offset, size_t(length));
    alBufferData(alBuffer, alFormat, copy, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != 0) {
        Memory_Free(copy);
        g_AudioBufferSounds.DeleteElement(slot);
        DebugLogConsole.Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    BufferSetOwnsData(alBuffer);
    sound->channels = stereo ? 2 : 1;
    const int32_t bytesPerSample = format == 1 ? 1 : 2;
    sound->length = float(double(length) / double(sound->channels * bytesPerSample) / double(rate));
    sound->scriptBuffer = bufferId;
    ++buffer->useCount;
    return kBufferSoundBase + slot;
}

int32_t Audio_FreeBufferSound(int32_t id)
{
    const int32_t slot = id - kBufferSoundBase;
    if (id < kBufferSoundBase || g_AudioBufferSounds.Get(slot) == nullptr)
        return 0;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* v = g_AudioVoices.Get(i); v != nullptr && v->soundId == uint32_t(id))
            Voice_Stop(v, true);
    const int32_t scriptBuffer = g_AudioBufferSounds.Get(slot)->scriptBuffer;
    if (Buffer_Standard* buffer = Buffer_Get(scriptBuffer)) {
        if (--buffer->useCount < 0) {
            DebugLogConsole.Output("Decrementing buffer ref count to less than zero\n");
            buffer->useCount = 0;
        }
    }
    g_AudioBufferSounds.DeleteElement(slot);
    return 1;
}

int32_t Audio_FreeBufferSoundOfBuffer(uint32_t alBuffer)
{
    for (int32_t i = 0; i < g_AudioBufferSounds.Length(); ++i) {
        const cAudio_Sound* sound = g_AudioBufferSounds.Get(i);
        if (sound != nullptr && sound->buffer > 0 && uint32_t(sound->buffer) == alBuffer) {
            const int32_t scriptBuffer = sound->scriptBuffer;
            Audio_FreeBufferSound(kBufferSoundBase + i);
            return scriptBuffer;
        }
    }
    return -1;
}

// --- play queues --------------------------------------------------------------------------------

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels)
{
    if (!Audio_Active())
        return -1;
    if (!ChannelsOk(channels)) {
        Error_Report("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    rate = std::max(rate, 1000);
    if (!FormatOk(format)) {
        Error_Report("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    const int32_t slot = FreeSlot(g_AudioQueues, 1);
    auto* queue = new cAudio_Sound();
    queue->buffer = -1;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->sampleRate = std::min(rate, 48000);
    queue->queueFormat = format;
    queue->queueChannels = channels;
    queue->playQueue = true;
    g_AudioQueues.Set(slot, queue);
    DebugLogConsole.Output("create queue %d\n", kPlayQueueBase + slot);
    return kPlayQueueBase + slot;
}

int32_t Audio_QueueBufferSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length)
{
    if (!Audio_Active())
        return -1;
    cAudio_Sound* queue = queueId >= kPlayQueueBase ? g_AudioQueues.Get(queueId - kPlayQueueBase) : nullptr;
    if (queue == nullptr) {
        DebugLogConsole.Output("audio_queue_buffer_sound: Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId =
        Audio_CreateBufferSound(buffer, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    const cAudio_Sound* piece = Audio_GetSound(soundId);
    if (piece == nullptr) {
        DebugLogConsole.Output("audio_queue_buffer_sound: Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    CNoise* voice = QueueVoice(queue);
    if (voice == nullptr) {
        SoundPlayRequest request;
        SoundPlayRequest_InitPlain(&request, queueId, 10.0f, false);
        voice = Audio_AllocVoice(queueId, 10.0f);
        if (voice == nullptr) {
            DebugLogConsole.Output("audio_queue_buffer_sound: Failed to find free voice\n");
            return -1;
        }
        voice->InitFromRequest(request);
        queue->queueVoice = voice;
    }
    const ALuint alBuffer = ALuint(piece->buffer);
    alSourceQueueBuffers(voice->Source(), 1, &alBuffer);
    Audio_CheckError("audio_queue_buffer_sound (queueing buffer)");
    alSourcei(voice->Source(), AL_LOOPING, 0);
    return int32_t(voice->voiceId);
}

int32_t Audio_FreePlayQueue(int32_t id)
{
    const int32_t slot = id - kPlayQueueBase;
    cAudio_Sound* queue = id >= kPlayQueueBase ? g_AudioQueues.Get(slot) : nullptr;
    if (queue == nullptr)
        return 0;
    if (CNoise* voice = QueueVoice(queue)) {
        // Played and stopped at once, every queued buffer counts as processed.
        alSourcePlay(voice->Source());
        alSourceStop(voice->Source());
        Voice_ReapQueueBuffers(voice, id, true);
        Voice_Stop(voice, true);
    }
    g_AudioQueues.DeleteElement(slot);
    return 1;
}

// --- recording ----------------------------------------------------------------------------------

int32_t Audio_EnumerateRecorders()
{
    g_RecordingDevices.Clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    for (const char* name = list; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        g_RecordingDevices.Append(new std::string(name));
    return g_RecordingDevices.Length();
}

namespace {

// The listed device's name; the first message for an index outside 0 to the
// count, the second for the count itself or an empty entry.
const std::string* DeviceName(int32_t device, const char* outside, const char* missing)
{
    if (device < 0 || device > g_RecordingDevices.Length()) {
        DebugLogConsole.Output(outside, device);
        return nullptr;
    }
    const std::string* name = g_RecordingDevices.Get(device);
    if (name == nullptr)
        DebugLogConsole.Output(missing, device);
    return name;
}

} // namespace

int32_t Audio_GetRecorderInfo(int32_t device)
{
    const std::string* name = DeviceName(device, "audio_get_recorder_info: device %d not available\n",
                                         "audio_get_recorder_info: device %d no longer attached\n");
    if (name == nullptr)
        return -1;
    return DS_Map_CreateWithPairs(5, "name", 0.0, name->c_str(), "index", double(device), nullptr, "data_format", 4.0,
                                  nullptr, "sample_rate", double(kRecordRate), nullptr, "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t device)
{
    const std::string* name = DeviceName(device, "audio_start_recording: device %d out of range\n",
                                         "audio_start_recording: device %d not available\n");
    if (name == nullptr)
        return -1;
    SRecordingInfo* recorder = nullptr;
    int32_t index = -1;
    for (int32_t i = 0; i < g_Recorders.Length() && recorder == nullptr; ++i)
        if (SRecordingInfo* r = g_Recorders.Get(i); r != nullptr && r->deviceName == *name) {
            recorder = r;
            index = i;
        }
    if (recorder == nullptr) {
        index = FreeSlot(g_Recorders, 1);
        recorder = new SRecordingInfo();
        g_Recorders.Set(index, recorder);
        recorder->device = alcCaptureOpenDevice(name->c_str(), kRecordRate, AL_FORMAT_MONO16, 32000);
        Audio_CheckError("alcCaptureOpenDevice");
        if (recorder->device == nullptr) {
            g_Recorders.DeleteElement(index);
            DebugLogConsole.Output("audio_start_recording : Unable to open recording device '%s'\n", name->c_str());
            return -1;
        }
        recorder->deviceName = *name;
    } else if (recorder->recording) {
        DebugLogConsole.Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    alcCaptureStart(recorder->device);
    Audio_CheckError("alcCaptureStart");
    recorder->recording = true;
    return index;
}

int32_t Audio_StopRecording(int32_t index)
{
    SRecordingInfo* recorder = g_Recorders.Get(index);
    if (recorder == nullptr || !recorder->recording) {
        DebugLogConsole.Output("audio_stop_recording : recorder %d is not currently recording\n", index);
        return -1;
    }
    alcCaptureStop(recorder->device);
    g_Recorders.DeleteElement(index); // closes and deletes the device
    return 0;
}

void Audio_DeliverRecordings()
{
    for (int32_t i = 0; i < g_Recorders.Length(); ++i) {
        SRecordingInfo* recorder = g_Recorders.Get(i);
        if (recorder == nullptr || !recorder->recording)
            continue;
        int32_t count = 0;
        alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &count);
        if (!(double(count) / double(recorder->sampleRate) > 0.1))
            continue;
        const int32_t id = Buffer_Create(count * 2, BUFFER_FAST, 0);
        Buffer_Standard* buffer = Buffer_Get(id);
        if (buffer == nullptr)
            continue;
        const uint32_t bytes = alcCaptureSamples(recorder->device, buffer->data, count);
        buffer->usedSize = std::min(int32_t(bytes), buffer->size);
        // The buffer is the script's from here on: the event leaves it alive.
        const int map = DS_Map_CreateWithPairs(3, "buffer_id", double(id), nullptr, "channel_index", double(i), nullptr,
                                               "data_len", double(count * 2), nullptr);
        Async_Post(map, kAsyncAudioRecording);
    }
}

void Audio_StopAllRecorders()
{
    for (int32_t i = 0; i < g_Recorders.Length(); ++i)
        if (const SRecordingInfo* r = g_Recorders.Get(i); r != nullptr && r->recording)
            Audio_StopRecording(i);
    g_Recorders.Clear();
    g_RecordingDevices.Clear();
}
