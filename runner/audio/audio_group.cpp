#include "audio/audio_group.h"

#include "audio/audio_main.h"
#include "audio/sound.h"
#include "core/async_queue.h"
#include "core/clock.h"
#include "data/ds_map.h"
#include "data/sandbox.h"
#include "platform/thread.h"
#include "value/console.h"
#include "value/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct AudioGroupEntry {
    std::atomic<int32_t> state{AUDIOGROUP_UNLOADED};
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t collectedCount = 0;
    int32_t loadedCount = 0; // under the thread's "TermMutex"
    int32_t progress = 0;    // under the thread's "TermMutex"
    bool threadStarted = false;
    uint8_t* fileData = nullptr; // the whole group file while loading or loaded
    int fileSize = 0;
    std::string name;
    bool hasName = false;
    ThreadRecord* thread = nullptr;
    std::vector<cAudio_Sound*> sounds; // not owned
    AudioGain gain;

    AudioGroupEntry() { gain.Init(1.0f); }
    ~AudioGroupEntry()
    {
        if (thread != nullptr)
            Thread_Wait(thread);
        delete thread;
        Memory_Free(fileData);
    }
};

// Owned: the entries go with the table, at shut-down or at the process end.
std::vector<std::unique_ptr<AudioGroupEntry>> g_Groups;

constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

AudioGroupEntry* Entry(int32_t group)
{
    return group >= 0 && group < int32_t(g_Groups.size()) ? g_Groups[size_t(group)].get() : nullptr;
}

void SetState(AudioGroupEntry* e, int32_t state)
{
    e->state = state;
    DebugLogConsole.Output("Audio group %d -> %s\n", e->index, kStateNames[state]);
}

// The load thread: every sound of the group made playable, progress as it goes.
void PrepareGroupSounds(ThreadRecord* record)
{
    auto* e = static_cast<AudioGroupEntry*>(record->userData);
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i) {
        cAudio_Sound* sound = g_AudioAssets.Get(i);
        if (sound == nullptr || sound->group != e->index)
            continue;
        Audio_PrepareSoundData(sound, e->index);
        std::lock_guard<std::recursive_mutex> hold(record->termMutex);
        ++e->loadedCount;
        e->progress = e->soundCount > 0 ? e->loadedCount * 100 / e->soundCount : 100;
    }
}

// The group's sounds no longer point into a file that goes away.
void ForgetGroupData(int32_t group)
{
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i)
        if (cAudio_Sound* sound = g_AudioAssets.Get(i); sound != nullptr && sound->group == group) {
            sound->embeddedData = nullptr;
            sound->compressedData = nullptr;
            sound->compressedSize = 0;
        }
}

} // namespace

bool AudioGroup_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    DebugLogConsole.Output("AudioGroup_Load()\n");
    uint32_t count = 0;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return false;
    AudioGroup_FreeAll();
    for (uint32_t i = 0; i < count; ++i) {
        AudioGroupEntry* e = g_Groups.emplace_back(std::make_unique<AudioGroupEntry>()).get();
        e->index = int32_t(i);
        const uint32_t at = offsets.Word(i);
        uint32_t nameOffset = 0;
        const char* text = nullptr;
        if (at == 0)
            continue;
        if (!image.Read(at, &nameOffset) || !image.Text(nameOffset, &text))
            return false;
        if (text != nullptr) {
            e->name = text;
            e->hasName = true;
        }
    }
    return true;
}

int32_t AudioGroup_Count() { return int32_t(g_Groups.size()); }

void AudioGroup_CollectSounds()
{
    if (g_Groups.empty())
        return;
    for (const auto& e : g_Groups) {
        e->soundCount = e->collectedCount = 0;
        e->sounds.clear();
    }
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i)
        if (const cAudio_Sound* s = g_AudioAssets.Get(i); s != nullptr && Entry(s->group) != nullptr)
            ++Entry(s->group)->soundCount;
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i) {
        cAudio_Sound* s = g_AudioAssets.Get(i);
        AudioGroupEntry* e = s != nullptr ? Entry(s->group) : nullptr;
        if (e != nullptr && e->collectedCount < e->soundCount) {
            e->sounds.push_back(s);
            ++e->collectedCount;
        }
    }
}

bool AudioGroup_IsLoaded(int32_t group)
{
    if (group == 0)
        return true;
    const AudioGroupEntry* e = Entry(group);
    return e != nullptr && e->state == AUDIOGROUP_LOADED;
}

int32_t AudioGroup_GetState(int32_t group)
{
    const AudioGroupEntry* e = Entry(group);
    return e != nullptr ? e->state.load() : AUDIOGROUP_UNLOADED;
}

bool AudioGroup_StartLoad(int32_t group)
{
    AudioGroupEntry* e = group > 0 ? Entry(group) : nullptr;
    if (e == nullptr || e->soundCount == 0 || e->state != AUDIOGROUP_UNLOADED)
        return false;
    char fileName[128];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", group);
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(fileName, &size);
    if (bytes == nullptr) {
        DebugLogConsole.Output("Failed to load %s\n", fileName);
        return false;
    }
    return AudioGroup_StartLoadFrom(group, bytes, size, fileName);
}

bool AudioGroup_StartLoadFrom(int32_t group, uint8_t* bytes, int size, const char* fileName)
{
    AudioGroupEntry* e = group > 0 ? Entry(group) : nullptr;
    if (e == nullptr || e->soundCount == 0 || e->state != AUDIOGROUP_UNLOADED) {
        Memory_Free(bytes);
        return false;
    }
    const GameDataSpan file{bytes, uint32_t(std::max(size, 0))};
    uint32_t chunkSize = 0;
    GameDataSpan chunk;
    // The chunk's entries must lie inside the file too: a damaged file is
    // refused whole before any sound points into it.
    if (!file.Read(12, &chunkSize) || chunkSize == 0 || std::memcmp(bytes + 8, "AUDO", 4) != 0 ||
        !file.Sub(16, chunkSize, &chunk) || !Audio_WAVs(chunk, file, group)) {
        DebugLogConsole.Output("Format error loading %s\n", fileName);
        ForgetGroupData(group);
        Memory_Free(bytes);
        return false;
    }
    Memory_Free(e->fileData);
    e->fileData = bytes;
    e->fileSize = size;
    SetState(e, AUDIOGROUP_LOADING);
    if (e->thread == nullptr)
        e->thread = new ThreadRecord();
    {
        std::lock_guard<std::recursive_mutex> hold(e->thread->termMutex);
        e->loadedCount = 0;
        e->progress = 0;
    }
    e->threadStarted = Thread_Start(e->thread, PrepareGroupSounds, e, "Audio group load thread", THREAD_PRIORITY_NORMAL);
    if (!e->threadStarted)
        PrepareGroupSounds(e->thread);
    return true;
}

bool AudioGroup_Unload(int32_t group)
{
    AudioGroupEntry* e = group > 0 ? Entry(group) : nullptr;
    if (e == nullptr || e->state != AUDIOGROUP_LOADED)
        return false;
    SetState(e, AUDIOGROUP_UNLOADING);
    Audio_GroupStopAll(group);
    return true;
}

int32_t AudioGroup_GetProgress(int32_t group)
{
    if (group == 0)
        return 100;
    AudioGroupEntry* e = Entry(group);
    if (e == nullptr)
        return 0;
    if (e->state == AUDIOGROUP_LOADED)
        return 100;
    if (e->state == AUDIOGROUP_LOADING && e->thread != nullptr) {
        std::lock_guard<std::recursive_mutex> hold(e->thread->termMutex);
        return e->progress;
    }
    return 0;
}

std::string AudioGroup_GetName(int32_t group)
{
    const AudioGroupEntry* e = Entry(group);
    return e != nullptr && e->hasName ? e->name : std::string("<undefined>");
}

float AudioGroup_GetGain(int32_t group)
{
    const AudioGroupEntry* e = Entry(group);
    return e != nullptr ? e->gain.Get() : 1.0f;
}

void AudioGroup_SetGain(int32_t group, float gain, int32_t milliseconds)
{
    if (AudioGroupEntry* e = Entry(group))
        e->gain.Set(gain > 0.0f ? gain : 0.0f, milliseconds > 0 ? milliseconds : 0);
}

int32_t AudioGroup_GetSounds(int32_t group, int32_t* out, int32_t capacity)
{
    int32_t count = 0;
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i)
        if (const cAudio_Sound* s = g_AudioAssets.Get(i); s != nullptr && s->group == group) {
            if (count < capacity)
                out[count] = i;
            ++count;
        }
    return count;
}

bool AudioGroup_HasNoVoices(int32_t group)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        const CNoise* v = g_AudioVoices.Get(i);
        const cAudio_Sound* s = Voice_ActiveSound(v);
        if (s != nullptr && s->group == group && int32_t(v->soundId) < 100000)
            return false;
    }
    return true;
}

void AudioGroup_Tick()
{
    for (size_t g = 1; g < g_Groups.size(); ++g) {
        AudioGroupEntry* e = g_Groups[g].get();
        if (e->state == AUDIOGROUP_UNLOADING) {
            if (!AudioGroup_HasNoVoices(e->index))
                continue;
            for (cAudio_Sound* s : e->sounds)
                Audio_FreeSoundBuffer(s);
            ForgetGroupData(e->index);
            Memory_Free(e->fileData);
            e->fileData = nullptr;
            e->fileSize = 0;
            SetState(e, AUDIOGROUP_UNLOADED);
        } else if (e->state == AUDIOGROUP_LOADING && e->thread != nullptr && !e->thread->running) {
            if (e->threadStarted)
                Thread_Wait(e->thread);
            SetState(e, AUDIOGROUP_LOADED);
            const int map = DS_Map_CreateWithPairs(2, "type", 0.0, "audiogroup_load", "group_id", double(e->index),
                                                   nullptr);
            Async_Post(map, kAsyncAudioGroupLoad);
        }
    }
    const int64_t now = Timing_Time();
    for (const auto& e : g_Groups)
        e->gain.UpdateAt(now);
}

void AudioGroup_FreeAll()
{
    g_Groups.clear();
    g_Groups.shrink_to_fit();
}
