// The end-of-playback manager: one event per registered play, whether it ran
// out or was stopped, and none for sources nobody registered.
#include "audio_support.h"

#include "audio/audio_main.h"
#include "audio/end_of_playback.h"

namespace {

class EndOfPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        EndOfPlaybackManager::Create();
        g_AudioSourcePool = {pool, 4};
    }
    void TearDown() override
    {
        EndOfPlaybackManager::Clear();
        EndOfPlaybackManager::PostEvents();
        TakePostedEvents();
        g_AudioSourcePool = {};
    }
    static PostedEvent Ended(int voice, int asset, bool stopped)
    {
        return {kAsyncAudioPlaybackEnded, {{"sound_id", voice}, {"asset_id", asset}, {"was_stopped", stopped ? 1 : 0}}};
    }
    std::vector<PostedEvent> Tick()
    {
        EndOfPlaybackManager::PostEvents();
        return TakePostedEvents();
    }

    uint32_t pool[4] = {11, 12, 13, 14}; // source ids by slot
};

TEST_F(EndOfPlayback, PlayToTheEndPostsOneEvent)
{
    EndOfPlaybackManager::Register(0, 400001, 3);
    EXPECT_TRUE(Tick().empty());
    const uint32_t finished[] = {11, 11}; // reported twice: one play, one event
    EndOfPlaybackManager::AddFinished(finished, 2);
    EXPECT_EQ(Tick(), std::vector<PostedEvent>{Ended(400001, 3, false)});
    EXPECT_TRUE(Tick().empty());
}

TEST_F(EndOfPlayback, StopOnRequestAndFinishInOneTickPostsOnce)
{
    EndOfPlaybackManager::Register(1, 400002, 5);
    EndOfPlaybackManager::MarkStopped(1);
    const uint32_t finished = 12;
    EndOfPlaybackManager::AddFinished(&finished, 1);
    EXPECT_EQ(Tick(), std::vector<PostedEvent>{Ended(400002, 5, true)});
}

TEST_F(EndOfPlayback, TwoPlaysOnOneSource)
{
    EndOfPlaybackManager::Register(2, 400003, 1);
    EndOfPlaybackManager::Register(2, 400004, 2);
    const uint32_t finished = 13;
    EndOfPlaybackManager::AddFinished(&finished, 1);
    EndOfPlaybackManager::MarkStopped(2); // marks the newer play
    EXPECT_EQ(Tick(), (std::vector<PostedEvent>{Ended(400003, 1, false), Ended(400004, 2, true)}));
}

TEST_F(EndOfPlayback, UnregisteredSourcesAndBadSlotsPostNothing)
{
    const uint32_t finished[] = {14, 99};
    EndOfPlaybackManager::AddFinished(finished, 2);
    EndOfPlaybackManager::AddFinished(nullptr, 0);
    EndOfPlaybackManager::Register(-1, 400005, 1);
    EndOfPlaybackManager::Register(4, 400006, 1);
    EndOfPlaybackManager::MarkStopped(7);
    EXPECT_TRUE(Tick().empty());
}

TEST_F(EndOfPlayback, DroppingAllVoicesEndsEveryPlayAsStopped)
{
    EndOfPlaybackManager::Register(3, 400009, 9);
    EndOfPlaybackManager::Register(0, 400007, 7);
    EndOfPlaybackManager::Register(0, 400008, 8);
    EndOfPlaybackManager::MarkStopped(3); // already waiting: still one event
    EndOfPlaybackManager::Clear();
    const uint32_t finished = 11; // nothing registered any more
    EndOfPlaybackManager::AddFinished(&finished, 1);
    EXPECT_EQ(Tick(), (std::vector<PostedEvent>{Ended(400007, 7, true), Ended(400008, 8, true),
                                                Ended(400009, 9, true)}));
}

// The mixer reports a source that ran out; the next tick posts its play.
using EndOfPlaybackFromTheMixer = MixerFixture;

TEST_F(EndOfPlaybackFromTheMixer, RunOutIsReportedOnce)
{
    ALuint source = Source(Buffer(AL_FORMAT_MONO16, std::vector<int16_t>(100, 0), 48000));
    g_AudioSourcePool = {&source, 1};
    EndOfPlaybackManager::Register(0, 400010, 2);
    alSourcePlay(source);
    Mix(64);
    EndOfPlaybackManager::PostEvents();
    EXPECT_TRUE(TakePostedEvents().empty());
    Mix(64);
    Mix(64); // stopped: not reported again
    EndOfPlaybackManager::PostEvents();
    const std::vector<PostedEvent> events = TakePostedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.at("sound_id"), 400010);
    EXPECT_EQ(events[0].values.at("was_stopped"), 0);
    g_AudioSourcePool = {};
}

} // namespace
