// The audio front end started on a null device whose thread is not started,
// so tests mix blocks themselves, with sounds loaded from a writer-made game.
#pragma once

#include "audio_support.h"

#include "audio/audio_main.h"
#include "audio/end_of_playback.h"
#include "audio/mixer.h"
#include "audio/play_request.h"
#include "audio/sound.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/load_support.h"
#include "gamedata/writer.h"

#include <memory>
#include <vector>

class FrontFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Audio = AudioState{};
        g_CommandLine.noAudio = false;
        device = new ALCdevice_null();
        device->format = AL_FORMAT_STEREO_FLOAT32;
        ConfigureDeviceChannelLayout(device);
        alcMakeContextCurrent(alcCreateContext(device));
        g_LastMixTime = 0;
        Audio_Install();
        Audio_Init(); // takes the current context
        alGetError();
    }
    void TearDown() override
    {
        {
            ConsoleCapture quiet;
            Audio_Shutdown(); // closes the device and destroys the context
        }
        GameData_SetChunkReader(GameData_Tag("SOND"), nullptr);
        GameData_SetChunkReader(GameData_Tag("AUDO"), nullptr);
        GameData_SetChunkReader(GameData_Tag("AGRP"), nullptr);
        g_GameLoadHooks = {};
        LoadedGame_Reset();
        EndOfPlaybackManager::Clear(); // plays left registered end here
        EndOfPlaybackManager::PostEvents();
        TakePostedEvents();
        g_Audio = AudioState{};
        g_LastMixTime = 0;
        g_AudioTickTime = 0;
    }
    // Loads the game's sounds and prepares them, as the start-up does.
    void Load(std::vector<gamedata::SoundRecord> sounds)
    {
        gamedata::GameProject project;
        project.sounds = std::move(sounds);
        Load(project);
    }
    void Load(const gamedata::GameProject& project)
    {
        const LoadResult r = LoadBytes(gamedata::GameData_Build(project));
        ASSERT_TRUE(r.walk && !r.exited) << r.log;
        Audio_PrepareSounds();
    }
    // A load starts the collector afresh, deleting every object: the bus set
    // is made again on the new one.
    LoadResult LoadBytes(const std::vector<uint8_t>& file)
    {
        g_pAudioBusManager->Destroy();
        LoadResult r = LoadFile(file, &keep_);
        g_pAudioBusManager->Create();
        return r;
    }
    // The record of a voice's source.
    static const ALsource* SourceOf(const CNoise* voice)
    {
        const ALsource* s = alcGetCurrentContext()->sourceHead;
        while (s != nullptr && s->id != voice->Source())
            s = s->next;
        return s;
    }

    // Mixes one block of `frames` on the device and moves the playing
    // sources on, as the device thread does; answers the left channel.
    std::vector<float> MixLeft(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        MixDeviceBuffer(device, out.data(), frames, true);
        AdvancePlayingSources(device, frames);
        std::vector<float> left(frames);
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = out[2 * i];
        return left;
    }

    ALCdevice_null* device = nullptr;
    std::unique_ptr<uint8_t[]> keep_;
};
