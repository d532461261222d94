#include "audio/end_of_playback.h"

#include "audio/audio_main.h"
#include "core/async_queue.h"
#include "data/ds_map.h"
#include "value/named_lock.h"

#include <deque>
#include <map>

namespace {

struct SourcePlays {
    std::deque<PlaybackEntry> plays; // oldest first
    size_t timesStopped = 0;         // how often the source stands in g_Stopped
};

std::map<uint32_t, SourcePlays> g_Registered;
std::deque<uint32_t> g_Stopped;
std::deque<PlaybackEntry> g_Pending; // main thread only

NamedLock* Lock()
{
    static NamedLock lock = [] {
        NamedLock made;
        NamedLock_Init(&made, "EndOfPlaybackManager Mutex");
        return made;
    }();
    return &lock;
}

// Queues the source's next ended play, unless every registered play already waits.
SourcePlays* NoteStopped(uint32_t source)
{
    auto it = g_Registered.find(source);
    if (it == g_Registered.end() || it->second.timesStopped >= it->second.plays.size())
        return nullptr;
    ++it->second.timesStopped;
    g_Stopped.push_back(source);
    return &it->second;
}

} // namespace

void EndOfPlaybackManager::Create()
{
    Lock();
}

void EndOfPlaybackManager::Register(int32_t sourceSlot, int32_t voiceId, int32_t assetId)
{
    const int64_t source = Audio_SourceIdOfSlot(sourceSlot);
    if (source < 0)
        return;
    NamedLockGuard hold(Lock());
    g_Registered[uint32_t(source)].plays.push_back({voiceId, assetId, false});
}

void EndOfPlaybackManager::MarkStopped(int32_t sourceSlot)
{
    const int64_t source = Audio_SourceIdOfSlot(sourceSlot);
    if (source < 0)
        return;
    NamedLockGuard hold(Lock());
    if (SourcePlays* s = NoteStopped(uint32_t(source)))
        s->plays.back().wasStopped = true;
}

void EndOfPlaybackManager::AddFinished(const uint32_t* sourceIds, size_t count)
{
    if (count == 0)
        return;
    NamedLockGuard hold(Lock());
    for (size_t i = 0; i < count; ++i)
        NoteStopped(sourceIds[i]);
}

void EndOfPlaybackManager::PostEvents()
{
    {
        NamedLockGuard hold(Lock());
        for (; !g_Stopped.empty(); g_Stopped.pop_front()) {
            auto it = g_Registered.find(g_Stopped.front());
            SourcePlays& s = it->second;
            g_Pending.push_back(s.plays.front());
            s.plays.pop_front();
            --s.timesStopped;
            if (s.plays.empty())
                g_Registered.erase(it);
        }
    }
    for (; !g_Pending.empty(); g_Pending.pop_front()) {
        const PlaybackEntry& e = g_Pending.front();
        const int map = DS_Map_CreateWithPairs(3, "sound_id", double(e.voiceId), nullptr, "asset_id",
                                               double(e.assetId), nullptr, "was_stopped", e.wasStopped ? 1.0 : 0.0,
                                               nullptr);
        Async_Post(map, kAsyncAudioPlaybackEnded);
    }
}

void EndOfPlaybackManager::Clear()
{
    NamedLockGuard hold(Lock());
    for (auto& [source, s] : g_Registered)
        for (PlaybackEntry e : s.plays) {
            e.wasStopped = true;
            g_Pending.push_back(e);
        }
    g_Registered.clear();
    g_Stopped.clear();
}
