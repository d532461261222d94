#include "audio/stream.h"

#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/ogg.h"
#include "audio/sound.h"
#include "audio/sync_group.h"
#include "core/command_line.h"
#include "data/sandbox.h"
#include "value/console.h"
#include "value/text.h"

#include <string>

namespace {

constexpr int32_t kStreamBase = 300000;
constexpr size_t kStreamPathLimit = 2048;

bool Available() { return Audio_Active(); }

void Command(int32_t group, int32_t command)
{
    if (Available())
        g_OggAudio.SyncGroupCommand(group, command);
}

} // namespace

int32_t Audio_CreateStream(const char* name)
{
    // Only what the sandbox resolves: the save area first, then the game directory.
    const std::string path = LoadSave_LookupPath(name, false);
    if (path.empty() || path.size() >= kStreamPathLimit) {
        DebugLogConsole.Output("audio_create_stream : could not file file '%s'\n", name);
        return -1;
    }
    int32_t slot = 0;
    while (slot < g_AudioStreams.Length() && g_AudioStreams.Get(slot) != nullptr)
        ++slot;
    if (slot == g_AudioStreams.Length())
        g_AudioStreams.Append(nullptr);
    auto* sound = new cAudio_Sound();
    sound->fileName = path;
    sound->resolvedPath = String_Duplicate(path.c_str());
    sound->streamed = true;
    sound->compressed = true;
    sound->buffer = 0;
    sound->channels = 1;
    sound->length = 0.0f;
    g_AudioStreams.Set(slot, sound);
    return kStreamBase + slot;
}

int32_t Audio_DestroyStream(int32_t id)
{
    if (!Audio_IsStreamId(id)) {
        DebugLogConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    cAudio_Sound* sound = g_AudioStreams.Get(id - kStreamBase);
    if (sound == nullptr || sound->destroyed)
        return -1;
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        CNoise* voice = g_AudioVoices.Get(i);
        if (voice != nullptr && voice->active && voice->soundId == uint32_t(id))
            Voice_Stop(voice, true);
    }
    sound->destroyed = true; // the streamer frees it once nothing plays it
    return 1;
}

int32_t Audio_CreateSyncGroup(bool looping)
{
    if (!Available())
        return -1;
    const int32_t id = g_OggAudio.CreateSyncGroup(looping);
    Audio_CheckError("Audio_CreateSyncGroup");
    return id;
}

void Audio_DestroySyncGroup(int32_t group)
{
    if (Available())
        g_OggAudio.DestroySyncGroup(group);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (!Available())
        return -1;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        DebugLogConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg()) {
        DebugLogConsole.Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!AudioGroup_IsLoaded(sound->group)) {
        DebugLogConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
        return -1;
    }
    if (sound->streamed && sound->resolvedPath == nullptr) {
        char path[1024];
        if (LoadSave_GetBundlePath(path, sizeof path, sound->fileName.c_str()) == 0 &&
            LoadSave_BundleFileExists(sound->fileName.c_str()))
            sound->resolvedPath = String_Duplicate(path);
    }
    return g_OggAudio.PlaySound(sound, nullptr, group);
}

void Audio_StartSyncGroup(int32_t group) { Command(group, SYNC_CMD_START); }

void Audio_StopSyncGroup(int32_t group) { Command(group, SYNC_CMD_STOP); }

void Audio_PauseSyncGroup(int32_t group) { Command(group, SYNC_CMD_PAUSE); }

void Audio_ResumeSyncGroup(int32_t group) { Command(group, SYNC_CMD_RESUME); }

double Audio_SyncGroupGetTrackPos(int32_t group)
{
    return Available() ? g_OggAudio.GetSyncGroupPosition(group) : -1.0;
}

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    return Available() && g_OggAudio.IsSyncGroupPlaying(group);
}

bool Audio_SyncGroupIsPaused(int32_t group)
{
    return Available() && g_OggAudio.IsSyncGroupPaused(group);
}

void Audio_SetDebug(bool on)
{
    g_CommandLine.debugOverlay = on ? 16 : 0;
}

void Audio_SetSyncGroupDebug(int32_t group)
{
    g_CommandLine.debugOverlay = group == -1 ? 0 : 32;
    g_OggAudio.debugSyncGroup = group;
}
