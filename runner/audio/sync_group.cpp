#include "audio/sync_group.h"

#include "audio/audio_main.h"
#include "audio/mixer.h"
#include "audio/sound.h"
#include "core/clock.h"
#include "value/console.h"
#include "value/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

class GroupHold {
public:
    explicit GroupHold(SOggSyncGroup* group) : group_(group) { NamedLock_Enter(&group_->lock); }
    ~GroupHold() { NamedLock_Leave(&group_->lock); }
    GroupHold(const GroupHold&) = delete;
    GroupHold& operator=(const GroupHold&) = delete;

private:
    SOggSyncGroup* group_;
};

ALint SourceInt(ALuint source, ALenum param)
{
    ALint value = 0;
    alGetSourcei(source, param, &value);
    return value;
}

void Unqueue(ALuint source, ALint count)
{
    for (ALint i = 0; i < count; ++i) {
        ALuint id = 0;
        alSourceUnqueueBuffers(source, 1, &id);
    }
}

void CloseTrack(SOggChannel* track)
{
    if (track->decoderOpen)
        ov_clear(&track->decoder);
    track->decoderOpen = false;
    track->info = nullptr;
    track->state = OGG_CLOSED;
    track->buffersConsumed = 0;
}

int TrackChannels(const SOggChannel* track)
{
    return track->info != nullptr && track->info->channels > 0 ? track->info->channels : 1;
}

void SyncThreadMain(ThreadRecord* record)
{
    Ogg_PassLoop([](void* group) { return static_cast<SOggSyncGroup*>(group)->Pass(); }, record->userData);
}

} // namespace

// --- the group --------------------------------------------------------------------------------
SOggSyncGroup::~SOggSyncGroup()
{
    Stop();
}

bool SOggSyncGroup::Start(int32_t slot, int32_t trackCapacity, bool withThread)
{
    capacity = std::max(trackCapacity, 0);
    for (int32_t i = 0; i < capacity; ++i) {
        auto* track = new SOggChannel();
        track->Init(-1, -1); // no source of its own: the group's source plays the mix
        tracks.push_back(track);
    }
    trackTargets = std::vector<std::atomic<float>>(size_t(capacity));
    for (auto& g : trackTargets)
        g = 1.0f;
    groupIndex = slot;
    // Two 16 KB mix buffers, each aligned to 128 bytes.
    mixMemory = static_cast<uint8_t*>(Memory_Alloc(2 * kSyncBlockBytes + 127, MEM_HERE, true));
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mixMemory) + 127) & ~uintptr_t(127));
    mix[0] = reinterpret_cast<int16_t*>(aligned);
    mix[1] = reinterpret_cast<int16_t*>(aligned + kSyncBlockBytes);
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcei(source, AL_DISTANCE_MODEL_SOURCE, 0);
    alSourcei(source, AL_SPATIALISATION_OFF, 1);
    alGenBuffers(2, buffers);
    currentMix = 0;
    commandSnapshot.assign(size_t(capacity), 0);
    NamedLock_Create(&lock, "OggMutex");
    started = true;
    threaded = withThread;
    if (!withThread)
        return true;
    running = true;
    if (!Thread_Start(&thread, SyncThreadMain, this, "Ogg Sync Thread", THREAD_PRIORITY_BELOW_NORMAL)) {
        running = false;
        DebugLogConsole.Output("Error %d creating ogg thread\n", thread.lastError);
        Free();
        return false;
    }
    return true;
}

void SOggSyncGroup::Stop()
{
    if (!started)
        return;
    {
        GroupHold hold(this);
        stopRequest = true;
    }
    if (threaded)
        Thread_Wait(&thread);
    else
        Pass(); // the leaving pass, on this thread
    if (errorPending)
        DebugLogConsole.Output("%s", errorText);
    Free();
}

void SOggSyncGroup::Free()
{
    for (SOggChannel* track : tracks) {
        CloseTrack(track);
        delete track;
    }
    tracks.clear();
    trackTargets.clear();
    if (source != 0) {
        alSourceStop(source);
        Unqueue(source, SourceInt(source, AL_BUFFERS_QUEUED));
        alDeleteSources(1, &source);
    }
    alDeleteBuffers(2, buffers);
    source = 0;
    buffers[0] = buffers[1] = 0;
    if (started)
        NamedLock_Destroy(&lock);
    commandSnapshot.clear();
    Memory_Free(mixMemory);
    mixMemory = nullptr;
    mix[0] = mix[1] = nullptr;
    started = false;
}

void SOggSyncGroup::AddError(const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    GroupHold hold(this);
    const size_t used = std::strlen(errorText);
    std::snprintf(errorText + used, sizeof errorText - used, "%s", message);
    errorPending = true;
}

int32_t SOggSyncGroup::AddTrack(cAudio_Sound* sound)
{
    GroupHold hold(this);
    if (trackCount >= capacity) {
        DebugLogConsole.Output("Warning: Audio sync groups cannot contain more than %d tracks.\n", capacity);
        return -1;
    }
    const int32_t index = trackCount++;
    SOggChannel* track = tracks[size_t(index)];
    track->inUse = true;
    track->pendingCommand = OGG_CMD_PLAY;
    track->pendingListenerMask = 1;
    track->buffersConsumed = 0;
    track->pendingStartSeconds = 0.0f;
    track->pendingSound = sound;
    trackTargets[size_t(index)] = sound->gain.Get();
    return index;
}

void SOggSyncGroup::SetCommand(int32_t command)
{
    GroupHold hold(this);
    if (command != SYNC_CMD_START || trackCount > 0)
        pendingCommand = command;
}

void SOggSyncGroup::PublishGains()
{
    GroupHold hold(this);
    for (int32_t i = 0; i < trackCount; ++i)
        if (const cAudio_Sound* sound = tracks[size_t(i)]->pendingSound)
            trackTargets[size_t(i)] = sound->gain.Get();
}

void SOggSyncGroup::UpdatePosition()
{
    GroupHold hold(this);
    int64_t largest = 0, longest = 0;
    for (int32_t i = 0; i < trackCount; ++i) {
        largest = std::max(largest, tracks[size_t(i)]->syncPosition);
        longest = std::max(longest, tracks[size_t(i)]->syncLength);
    }
    position = std::min(largest, longest);
}

double SOggSyncGroup::Position()
{
    int32_t r, f;
    int64_t p;
    {
        GroupHold hold(this);
        r = rate;
        f = format;
        p = position;
    }
    const int channels = FormatChannelCount(f);
    if (r <= 0 || channels <= 0)
        return -1.0;
    const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
    const ALint waiting = std::max(0, SourceInt(source, AL_BUFFERS_QUEUED) - SourceInt(source, AL_BUFFERS_PROCESSED));
    const int32_t frames = int32_t(p - int64_t(waiting) * (kSyncBlockBytes / 2 / channels) + offset);
    return double(float(frames) / float(r));
}

bool SOggSyncGroup::Pass()
{
    int32_t cmd;
    bool leaving;
    {
        GroupHold hold(this);
        cmd = pendingCommand;
        pendingCommand = SYNC_CMD_NONE;
        leaving = stopRequest || failed;
        passTracks = trackCount; // tracks added from here on join at the next start
        for (int32_t i = 0; i < capacity; ++i) {
            SOggChannel* track = tracks[size_t(i)];
            commandSnapshot[size_t(i)] = track->pendingCommand;
            track->pendingCommand = 0;
            track->currentSound = track->pendingSound;
        }
    }
    const ALint s = SourceInt(source, AL_SOURCE_STATE);
    if (leaving) {
        Leave(s);
        return true;
    }
    if (cmd == SYNC_CMD_START && s != AL_PLAYING && !StartTracks())
        return false; // failed: the next pass leaves
    if (cmd == SYNC_CMD_STOP) {
        Rewind();
        GroupHold hold(this);
        state = SYNC_STOPPED;
    } else if (cmd == SYNC_CMD_PAUSE) {
        if (s == AL_PLAYING)
            alSourcePause(source);
        GroupHold hold(this);
        state = SYNC_PAUSED;
    } else if (cmd == SYNC_CMD_RESUME) {
        if (s == AL_PAUSED)
            alSourcePlay(source);
        GroupHold hold(this);
        state = SYNC_PLAYING;
    }
    int32_t now;
    {
        GroupHold hold(this);
        now = state;
    }
    if (now == SYNC_PLAYING)
        Refill(s);
    else
        playedThisPeriod = false;
    return false;
}

void SOggSyncGroup::Leave(ALint s)
{
    if (s == AL_PLAYING || s == AL_PAUSED)
        alSourceStop(source);
    Unqueue(source, SourceInt(source, AL_BUFFERS_QUEUED));
    GroupHold hold(this);
    for (SOggChannel* track : tracks) {
        CloseTrack(track);
        track->inUse = false;
    }
    running = false;
}

void SOggSyncGroup::Rewind()
{
    alSourceStop(source);
    Unqueue(source, SourceInt(source, AL_BUFFERS_QUEUED));
    GroupHold hold(this);
    for (SOggChannel* track : tracks)
        track->syncPosition = 0;
    position = 0;
}

bool SOggSyncGroup::StartTracks()
{
    std::memset(mix[0], 0, kSyncBlockBytes);
    std::memset(mix[1], 0, kSyncBlockBytes);
    Rewind(); // a paused source still holds its queue: it starts over empty
    currentMix = 0;
    for (int32_t i = 0; i < passTracks; ++i) {
        SOggChannel* track = tracks[size_t(i)];
        track->trackGain = trackTargets[size_t(i)];
        CloseTrack(track);
        const cAudio_Sound* sound = track->currentSound;
        const bool opened = sound != nullptr &&
                            (sound->streamed ? sound->resolvedPath != nullptr &&
                                                   Ogg_OpenFile(sound->resolvedPath, track, nullptr)
                                             : Ogg_OpenMemory(track, nullptr));
        if (!opened) {
            AddError("failed to open stream file!");
            GroupHold hold(this);
            failed = true;
            return false;
        }
        {
            GroupHold hold(this);
            track->inUse = true;
        }
        track->state = loop ? OGG_LOOPING : OGG_PLAYING;
        track->info = ov_info(&track->decoder, -1);
        track->buffersConsumed = 0;
        track->syncLength = ov_pcm_total(&track->decoder, -1);
        track->currentHalf = 0;
        if (FillSync(track, i) == 0) {
            CloseTrack(track);
            GroupHold hold(this);
            track->inUse = false;
        }
    }
    // The stream's layout is the first track's; when that one gave nothing and
    // is closed already, the first track still open.
    const SOggChannel* layout = nullptr;
    for (int32_t i = 0; i < passTracks && layout == nullptr; ++i)
        if (tracks[size_t(i)]->info != nullptr)
            layout = tracks[size_t(i)];
    {
        GroupHold hold(this);
        format = layout == nullptr || layout->info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        rate = layout != nullptr ? int32_t(layout->info->rate) : rate;
    }
    UpdatePosition();
    Hand(buffers[0]);
    currentMix = 1;
    for (int32_t i = 0; i < passTracks; ++i)
        if (tracks[size_t(i)]->inUse && tracks[size_t(i)]->decoderOpen)
            FillSync(tracks[size_t(i)], i);
    UpdatePosition();
    Hand(buffers[1]);
    alSourceQueueBuffers(source, 2, buffers);
    alSourcef(source, AL_GAIN, 1.0f);
    alSourcePlay(source);
    currentMix = 0;
    GroupHold hold(this);
    state = SYNC_PLAYING;
    return true;
}

void SOggSyncGroup::Hand(ALuint buffer)
{
    int32_t f, r;
    {
        GroupHold hold(this);
        f = format;
        r = rate;
    }
    alBufferData(buffer, f, mix[currentMix], kSyncBlockBytes, r);
}

void SOggSyncGroup::Refill(ALint s)
{
    bool active = false;
    {
        GroupHold hold(this);
        for (int32_t i = 0; i < passTracks; ++i) {
            const int32_t st = tracks[size_t(i)]->state;
            active = active || (st >= OGG_OPENING && st <= OGG_LOOPING);
        }
    }
    if (!active) {
        Unqueue(source, SourceInt(source, AL_BUFFERS_PROCESSED));
        if (SourceInt(source, AL_BUFFERS_QUEUED) == 0) {
            GroupHold hold(this);
            state = SYNC_STOPPED;
        }
        return;
    }
    const ALint processed = SourceInt(source, AL_BUFFERS_PROCESSED);
    for (ALint p = 0; p < processed; ++p) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        if (b == 0)
            break;
        std::memset(mix[currentMix], 0, kSyncBlockBytes);
        for (int32_t i = 0; i < passTracks; ++i) {
            SOggChannel* track = tracks[size_t(i)];
            if (!track->inUse || !track->decoderOpen)
                continue;
            ++track->buffersConsumed;
            if (ov_pcm_tell(&track->decoder) != track->syncPosition && track->syncPosition <= track->syncLength)
                ov_pcm_seek(&track->decoder, track->syncPosition);
            if (FillSync(track, i) == 0) {
                track->state = OGG_FINISHED;
                CloseTrack(track);
                GroupHold hold(this);
                track->inUse = false;
            }
        }
        UpdatePosition();
        Hand(b);
        alSourceQueueBuffers(source, 1, &b);
        currentMix ^= 1;
    }
    if (s != AL_PLAYING) {
        if (playedThisPeriod)
            ++restarts;
        alSourcePlay(source);
        playedThisPeriod = true;
    }
}

uint32_t SOggSyncGroup::FillSync(SOggChannel* track, int32_t index)
{
    uint8_t* block = track->pcm + size_t(track->currentHalf) * kOggHalfBytes;
    uint32_t filled = 0;
    int emptyReads = 0; // a looping stream that yields nothing twice running is done
    while (filled < kOggHalfBytes) {
        int bitstream = 0;
        const long n = ov_read(&track->decoder, reinterpret_cast<char*>(block + filled), int(kOggHalfBytes - filled),
                               &bitstream);
        if (n < 0) {
            AddError("ov_read returned %d -> %s\n", int(n), Ogg_ErrorText(int(n)));
            track->currentHalf ^= 1;
            return 0;
        }
        if (n > 0) {
            filled += uint32_t(n);
            emptyReads = 0;
            continue;
        }
        if (!loop || track->syncLength <= 0 || ++emptyReads > 1)
            break;
        const int r = ov_pcm_seek(&track->decoder, ov_pcm_tell(&track->decoder) % track->syncLength);
        if (r != 0) {
            AddError("ov_pcm_seek returned %d -> %s\n", r, Ogg_ErrorText(r));
            break;
        }
    }
    if (filled == 0) {
        track->currentHalf ^= 1;
        return 0;
    }
    const float g1 = trackTargets[size_t(index)];
    MixBlock(block, filled, track->trackGain, g1);
    track->trackGain = g1;
    {
        GroupHold hold(this);
        track->syncPosition += int64_t(filled) / (2 * TrackChannels(track));
        if (loop && track->syncLength > 0)
            track->syncPosition %= track->syncLength;
    }
    track->currentHalf ^= 1;
    return filled;
}

void SOggSyncGroup::MixBlock(const uint8_t* block, uint32_t bytes, float g0, float g1)
{
    const uint32_t n = bytes / 2;
    int16_t* out = mix[currentMix];
    for (uint32_t i = 0; i < n && i < uint32_t(kSyncBlockBytes / 2); ++i) {
        int16_t sample;
        std::memcpy(&sample, block + 2 * i, 2);
        const float g = g0 + (g1 - g0) * float(i) / float(n);
        const int32_t v = int32_t(g * float(sample) + float(out[i]));
        out[i] = int16_t(std::clamp(v, -32767, 32767));
    }
}

// --- the streamer's groups --------------------------------------------------------------------
SOggSyncGroup* COggAudio::FindSyncGroup(int32_t id)
{
    return id >= 0 && size_t(id) < syncGroups.size() ? syncGroups[size_t(id)] : nullptr;
}

bool COggAudio::SyncGroupUses(int32_t id, const cAudio_Sound* sound)
{
    SOggSyncGroup* group = FindSyncGroup(id);
    if (group == nullptr)
        return false;
    NamedLock_Enter(&group->lock);
    bool used = false;
    for (int32_t i = 0; i < group->trackCount; ++i)
        used = used || group->tracks[size_t(i)]->pendingSound == sound;
    NamedLock_Leave(&group->lock);
    return used;
}

int32_t COggAudio::CreateSyncGroup(bool loop)
{
    auto* group = new SOggSyncGroup();
    group->loop = loop;
    auto empty = std::find(syncGroups.begin(), syncGroups.end(), nullptr);
    const int32_t slot = int32_t(empty - syncGroups.begin());
    if (empty == syncGroups.end())
        syncGroups.push_back(group);
    else
        *empty = group;
    // A group whose thread could not start keeps no slot: its id would name a shell.
    if (!group->Start(slot, channelCount / 4, !g_OggPollingMode)) {
        delete group;
        syncGroups[size_t(slot)] = nullptr;
        return -1;
    }
    return slot;
}

void COggAudio::DestroySyncGroup(int32_t id)
{
    if (SOggSyncGroup* group = FindSyncGroup(id)) {
        group->Stop();
        delete group;
        syncGroups[size_t(id)] = nullptr;
    }
}

void COggAudio::DestroySyncGroups()
{
    for (size_t i = 0; i < syncGroups.size(); ++i)
        DestroySyncGroup(int32_t(i));
    syncGroups.clear();
}

void COggAudio::UpdateSyncGroups()
{
    for (size_t i = 0; i < syncGroups.size(); ++i) {
        SOggSyncGroup* group = syncGroups[i];
        if (group == nullptr)
            continue;
        group->PublishGains();
        if (!group->threaded)
            group->Pass();
        bool failed;
        {
            NamedLock_Enter(&group->lock);
            if (group->errorPending) {
                DebugLogConsole.Output("Error (thread index %d): ", group->groupIndex);
                DebugLogConsole.Output("%s", group->errorText);
                group->errorText[0] = '\0';
                group->errorPending = false;
            }
            failed = group->failed;
            NamedLock_Leave(&group->lock);
        }
        if (failed)
            DestroySyncGroup(int32_t(i));
    }
}

int32_t COggAudio::PlayInSyncGroup(cAudio_Sound* sound, int32_t id)
{
    SOggSyncGroup* group = FindSyncGroup(id);
    return group != nullptr ? group->AddTrack(sound) : 0;
}

void COggAudio::SyncGroupCommand(int32_t id, int32_t command)
{
    if (SOggSyncGroup* group = FindSyncGroup(id))
        group->SetCommand(command);
}

bool COggAudio::IsSyncGroupPlaying(int32_t id)
{
    SOggSyncGroup* group = FindSyncGroup(id);
    if (group == nullptr)
        return false;
    NamedLock_Enter(&group->lock);
    const bool playing = group->state == SYNC_PLAYING || group->state == SYNC_PAUSED;
    NamedLock_Leave(&group->lock);
    return playing;
}

bool COggAudio::IsSyncGroupPaused(int32_t id)
{
    SOggSyncGroup* group = FindSyncGroup(id);
    if (group == nullptr)
        return false;
    NamedLock_Enter(&group->lock);
    const bool paused = group->state == SYNC_PAUSED;
    NamedLock_Leave(&group->lock);
    return paused;
}

double COggAudio::GetSyncGroupPosition(int32_t id)
{
    SOggSyncGroup* group = FindSyncGroup(id);
    return group != nullptr ? group->Position() : -1.0;
}

// --- the debug view ---------------------------------------------------------------------------
void DrawSyncGroupDebug(const AudioDebugDraw& draw)
{
    const int32_t debug = g_OggAudio.debugSyncGroup;
    if (debug == -1)
        return;
    const float h = draw.lineHeight;
    char text[512];
    SOggSyncGroup* group = g_OggAudio.FindSyncGroup(debug);
    const int count = int(g_OggAudio.syncGroups.size());
    if (group == nullptr) {
        std::snprintf(text, sizeof text, "Audio Sync Count %d", count);
        draw.drawText(10.0f, 100.0f, 0xFF000000u, 0xFFFFFFFFu, text);
        return;
    }
    std::snprintf(text, sizeof text, "Audio Sync Count %d Debug %d, %d channels, %d fails", count, debug,
                  group->trackCount, group->restarts);
    draw.drawText(10.0f, 100.0f, 0xFF000000u, 0xFFFFFFFFu, text);
    const ALint queued = SourceInt(group->source, AL_BUFFERS_QUEUED);
    const ALint offset = SourceInt(group->source, AL_SAMPLE_OFFSET);
    const SOggChannel* firstTrack = group->trackCount > 0 ? group->tracks[0] : nullptr;
    const int c = firstTrack != nullptr && firstTrack->currentSound != nullptr ? firstTrack->currentSound->channels : 1;
    for (ALint i = 0; i < queued; ++i) {
        draw.addQuad(10.0f + 105.0f * float(i), 100.0f + 2 * h, 100.0f, h, 0xFFFFFFFFu);
        if (i == 0)
            draw.addQuad(10.0f + float(offset) * 100.0f * 2.0f * float(c) / 16384.0f, 100.0f + 2 * h, 1.0f, h,
                         0xFF0000FFu);
    }
    std::snprintf(text, sizeof text, "%d buffers queued", int(queued));
    draw.drawText(10.0f, 100.0f + 2 * h, 0xFF000000u, 0xFFFFFFFFu, text);
    const ALint sourceState = SourceInt(group->source, AL_SOURCE_STATE);
    for (int32_t i = 0; i < group->trackCount; ++i) {
        SOggChannel* track = group->tracks[size_t(i)];
        cAudio_Sound* sound = track->currentSound;
        if (sound != nullptr && sound->sampleRate <= 0)
            g_OggAudio.ReadSoundInfo(sound);
        const int64_t total = track->decoderOpen ? int64_t(ov_pcm_total(&track->decoder, -1)) : 0;
        uint32_t colour = 0xFF00FF00u;
        int64_t value = total;
        switch (sourceState) {
        case AL_INITIAL: colour = 0xFF00FFFFu; value = 0; break;
        case AL_PAUSED: colour = 0xFFFF0000u; break;
        case AL_STOPPED: colour = 0xFFFF00FFu; break;
        default:
            colour = sound != nullptr && sound->gain.Get() > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
            if (sourceState != AL_PLAYING)
                value = 0;
            break;
        }
        std::snprintf(text, sizeof text, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                      sound != nullptr ? sound->fileName.c_str() : "NULL", static_cast<long long>(value),
                      sound != nullptr ? sound->channels : 1, sound != nullptr ? sound->sampleRate : 44100,
                      static_cast<long long>(track->syncLength), static_cast<long long>(group->position));
        draw.drawText(10.0f, 100.0f + 4 * h + float(i) * h, 0xFF000000u, colour, text);
    }
}
