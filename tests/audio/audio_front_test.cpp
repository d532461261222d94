// The audio front end on a null device whose thread is not started, so the
// tests mix blocks themselves: sound assets from a writer-made game, voices
// allocated, reused, stolen and released, and played sounds reaching the
// mixer and ending with their events.
#include "front_support.h"

#include <fstream>
#include <iterator>

namespace {

using gamedata::SoundRecord;

std::vector<uint8_t> Pcm16(int frames, int16_t value)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return out;
}

// A sound that the writer stores with its bytes.
SoundRecord Sound(const char* name, int32_t kind, std::vector<uint8_t> bytes)
{
    SoundRecord s;
    s.name = name;
    s.kind = kind;
    s.fileName = std::string(name) + ".wav";
    s.bytes = std::move(bytes);
    return s;
}

// A tone encoded by mkogg.
std::vector<uint8_t> OggBytes(int frames)
{
    char folder[] = "/tmp/audio_front_XXXXXX";
    const std::string path = std::string(mkdtemp(folder) != nullptr ? folder : "/tmp") + "/tone.ogg";
    const std::string command = std::string(MKOGG_PATH) + " " + path + " 22050 1 " + std::to_string(frames) + " 440";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AudioFront : public FrontFixture {
protected:
    // One block through the mixer; the left channel.
    std::vector<float> Mix(uint32_t frames = 256)
    {
        std::vector<float> out(size_t(frames) * 2);
        MixDeviceBuffer(device, out.data(), frames, true);
        AdvancePlayingSources(device, frames);
        std::vector<float> left;
        for (size_t i = 0; i < out.size(); i += 2)
            left.push_back(out[i]);
        return left;
    }
    static bool Silent(const std::vector<float>& v)
    {
        for (float x : v)
            if (x != 0.0f)
                return false;
        return true;
    }
    static int32_t Play(int32_t sound, float priority = 1.0f, bool loop = false)
    {
        SoundPlayRequest r;
        SoundPlayRequest_InitPlain(&r, sound, priority, loop);
        return Audio_PlayVoice(r);
    }
    static ALint State(const CNoise* voice)
    {
        ALint state = 0;
        alGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
        return state;
    }
    // The voice with that id in the table, stopping or not.
    static CNoise* VoiceWithId(int32_t id)
    {
        for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
            if (g_AudioVoices.Get(i)->voiceId == uint32_t(id))
                return g_AudioVoices.Get(i);
        return nullptr;
    }
};

// --- sound assets -------------------------------------------------------------------------------

TEST_F(AudioFront, AssetsLoadFromTheGameDataByKind)
{
    const std::vector<uint8_t> ogg = OggBytes(2000);
    std::vector<SoundRecord> sounds = {
        Sound("snd_wav", 101, gamedata::Wav_Make(1, 22050, 16, Pcm16(100, 8192))),
        [] { SoundRecord empty; empty.emptySlot = true; return empty; }(),
        Sound("snd_stream", 5, {}),
        Sound("snd_old", 0, gamedata::Wav_Make(2, 11025, 8, std::vector<uint8_t>(64, 200))),
        Sound("snd_wav", 104, gamedata::Wav_Make(1, 8000, 8, std::vector<uint8_t>(9, 128))),
        Sound("snd_ogg", 102, ogg),
        Sound("snd_decoded", 103, ogg),
        Sound("snd_music", 100, {}),
    };
    sounds[2].bytes.reset();
    sounds[7].bytes.reset();
    sounds[0].volume = 0.5f;
    sounds[3].group = 3; // without audio groups every sound is in group 0
    Load(sounds);
    ASSERT_EQ(g_AudioAssets.Length(), 8);
    const struct {
        int32_t index;
        bool streamed, compressed, decompressOnLoad, hasBuffer;
    } kinds[] = {
        {0, false, false, false, true}, {2, true, true, false, false},  {3, false, false, false, true},
        {4, false, false, false, true}, {5, false, true, false, false}, {6, false, false, true, true},
        {7, true, true, false, false},
    };
    for (const auto& k : kinds) {
        const cAudio_Sound* s = Audio_GetSound(k.index);
        ASSERT_NE(s, nullptr) << k.index;
        EXPECT_EQ(s->streamed, k.streamed) << k.index;
        EXPECT_EQ(s->compressed, k.compressed) << k.index;
        EXPECT_EQ(s->decompressOnLoad, k.decompressOnLoad) << k.index;
        EXPECT_EQ(s->buffer > 0, k.hasBuffer) << k.index;
        EXPECT_EQ(s->group, 0);
    }
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain.Get(), 0.5f);
    EXPECT_EQ(Audio_GetSound(0)->fileName, "snd_wav.wav");
    EXPECT_EQ(Audio_GetSound(5)->compressedSize, ogg.size());
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    // Same name twice: the higher index.
    EXPECT_EQ(Audio_FindSoundByName("snd_wav"), 4);
    EXPECT_EQ(Audio_FindSoundByName("SND_WAV"), -1);
    EXPECT_STREQ(Audio_GetName(3), "snd_old");
    EXPECT_STREQ(Audio_GetName(1), "<undefined>");
    EXPECT_EQ(Audio_GetSoundName(1), nullptr);

    // The names are the loaded file's: a second file's load leaves none of
    // the first one's behind, in a slot it empties or past its own count.
    std::vector<SoundRecord> again = {
        [] { SoundRecord empty; empty.emptySlot = true; return empty; }(),
        Sound("snd_b1", 101, gamedata::Wav_Make(1, 8000, 8, std::vector<uint8_t>(9, 128))),
        Sound("snd_wav", 101, gamedata::Wav_Make(1, 8000, 8, std::vector<uint8_t>(9, 128))),
    };
    Load(again);
    ASSERT_EQ(g_AudioAssets.Length(), 3);
    const struct {
        const char* name;
        int32_t found;
    } names[] = {{"snd_b1", 1}, {"snd_wav", 2}, {"snd_old", -1}, {"snd_music", -1}, {"", -1}};
    for (const auto& n : names)
        EXPECT_EQ(Audio_FindSoundByName(n.name), n.found) << n.name;
    const char* const byIndex[] = {nullptr, "snd_b1", "snd_wav", nullptr, nullptr};
    for (int32_t i = 0; i < 5; ++i) {
        if (byIndex[i] == nullptr)
            EXPECT_EQ(Audio_GetSoundName(i), nullptr) << i;
        else
            EXPECT_STREQ(Audio_GetSoundName(i), byIndex[i]) << i;
    }
}

TEST_F(AudioFront, DamagedSoundChunksAreRefused)
{
    gamedata::GameProject project;
    project.sounds = {Sound("snd", 101, gamedata::Wav_Make(1, 22050, 16, Pcm16(10, 1)))};
    const std::vector<uint8_t> good = gamedata::GameData_Build(project);
    // Finds a chunk's data in the file.
    auto chunkData = [&good](const char* tag) {
        for (size_t at = 8; at + 8 <= good.size();) {
            uint32_t size;
            std::memcpy(&size, &good[at + 4], 4);
            if (std::memcmp(&good[at], tag, 4) == 0)
                return at + 8;
            at += 8 + size;
        }
        return size_t(0);
    };
    const struct {
        const char* tag;
        size_t field; // bytes into the chunk's data
        uint32_t value;
    } damages[] = {
        {"SOND", 0, 1000},       // an entry count past the chunk
        {"SOND", 4, 0xFFFFFF00}, // an entry past the file
        {"AUDO", 0, 1000},
    };
    for (const auto& d : damages) {
        std::vector<uint8_t> file = good;
        const size_t data = chunkData(d.tag);
        ASSERT_NE(data, 0u);
        std::memcpy(&file[data + d.field], &d.value, 4);
        const LoadResult r = LoadBytes(file);
        EXPECT_TRUE(r.exited) << d.tag << " " << d.field;
    }
    // An AUDO entry whose byte count runs past the file.
    std::vector<uint8_t> file = good;
    const size_t data = chunkData("AUDO");
    uint32_t entry;
    std::memcpy(&entry, &file[data + 4], 4);
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(&file[entry], &huge, 4);
    EXPECT_TRUE(LoadBytes(file).exited);
}

// WAV bytes built from chunks, for the buffer maker.
std::vector<uint8_t> Riff(std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& [tag, data] : chunks) {
        body.insert(body.end(), tag.begin(), tag.end());
        const uint32_t size = uint32_t(data.size());
        body.insert(body.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
        body.insert(body.end(), data.begin(), data.end());
        if (size & 1)
            body.push_back(0);
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint16_t bits, size_t extra = 0)
{
    std::vector<uint8_t> f(16 + extra);
    const uint32_t rate = 22050;
    std::memcpy(&f[0], &tag, 2);
    std::memcpy(&f[2], &channels, 2);
    std::memcpy(&f[4], &rate, 4);
    std::memcpy(&f[14], &bits, 2);
    return f;
}

TEST_F(AudioFront, WavBuffersOnlyFromPcmOfOneOrTwoChannelsAnd8Or16Bits)
{
    const std::vector<uint8_t> samples(8, 1);
    const std::vector<uint8_t> shortFmt(14, 0);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        ALenum format; // 0: no buffer
    } cases[] = {
        {"mono 16", Riff({{"fmt ", Fmt(1, 1, 16)}, {"data", samples}}), AL_FORMAT_MONO16},
        {"stereo 8", Riff({{"fmt ", Fmt(1, 2, 8)}, {"data", samples}}), AL_FORMAT_STEREO8},
        {"long fmt", Riff({{"fmt ", Fmt(1, 1, 8, 2)}, {"data", samples}}), AL_FORMAT_MONO8},
        {"LIST between", Riff({{"fmt ", Fmt(1, 2, 16)}, {"LIST", {1, 2, 3, 4}}, {"data", samples}}),
         AL_FORMAT_STEREO16},
        {"odd chunk padded", Riff({{"fmt ", Fmt(1, 1, 16)}, {"junk", {1, 2, 3}}, {"data", samples}}),
         AL_FORMAT_MONO16},
        {"float", Riff({{"fmt ", Fmt(3, 1, 32)}, {"data", samples}}), 0},
        {"24 bits", Riff({{"fmt ", Fmt(1, 1, 24)}, {"data", samples}}), 0},
        {"6 channels", Riff({{"fmt ", Fmt(1, 6, 16)}, {"data", samples}}), 0},
        {"short fmt", Riff({{"fmt ", shortFmt}, {"data", samples}}), 0},
        {"data first", Riff({{"data", samples}, {"fmt ", Fmt(1, 1, 16)}}), 0},
        {"no data", Riff({{"fmt ", Fmt(1, 1, 16)}}), 0},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0},
        {"three bytes", {'R', 'I', 'F'}, 0},
    };
    for (const auto& c : cases) {
        const ALuint buffer = Audio_MakeWavBuffer(c.bytes.data(), uint32_t(c.bytes.size()));
        ALint format = 0;
        if (buffer != 0) {
            ALint channels = 0, bits = 0;
            alGetBufferi(buffer, AL_CHANNELS, &channels);
            alGetBufferi(buffer, AL_BITS, &bits);
            format = channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                   : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
            alDeleteBuffers(1, &buffer);
        }
        EXPECT_EQ(format, c.format) << c.what;
    }
    // A data chunk that claims more bytes than there are.
    std::vector<uint8_t> cut = Riff({{"fmt ", Fmt(1, 1, 16)}, {"data", samples}});
    cut.pop_back();
    cut.pop_back();
    EXPECT_EQ(Audio_MakeWavBuffer(cut.data(), uint32_t(cut.size())), 0u);
    alGetError();
}

// --- voices -------------------------------------------------------------------------------------

TEST_F(AudioFront, APlayedSoundReachesTheMixerAndEndsWithItsEvent)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(300, 8192)))});
    EXPECT_EQ(g_AudioSourcePool.count, 128);
    const int32_t first = Play(0);
    EXPECT_EQ(first, 400001);
    CNoise* voice = Audio_FindVoice(first);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sourceSlot, 0);
    EXPECT_FALSE(Silent(Mix()));
    Mix(); // runs out
    EXPECT_EQ(State(voice), AL_STOPPED);
    EXPECT_TRUE(voice->active); // until the allocation reuses it
    Audio_Tick();
    const PostedEvent ended{kAsyncAudioPlaybackEnded, {{"sound_id", 400001}, {"asset_id", 0}, {"was_stopped", 0}}};
    EXPECT_EQ(TakePostedEvents(), std::vector<PostedEvent>{ended});
    // The finished voice is reused with the next id; ids are never reused.
    EXPECT_EQ(Play(0), 400002);
    EXPECT_EQ(g_AudioVoices.Length(), 1);
    EXPECT_EQ(Audio_FindVoice(400001), nullptr);
    EXPECT_EQ(Audio_FindVoice(kAudioFirstVoiceId), nullptr);
}

TEST_F(AudioFront, ASoftStopFadesForTwoTicksThenStopsOnce)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(48000, 8192)))});
    const int32_t id = Play(0, 3.0f, true);
    CNoise* voice = Audio_FindVoice(id);
    Audio_StopSound(id);
    Audio_StopSound(0); // counts once
    EXPECT_EQ(voice->stopCounter, 1);
    EXPECT_EQ(voice->priority, kAudioSoftStopPriority);
    EXPECT_EQ(Audio_FindVoice(id), nullptr); // the lookup skips stopping voices
    EXPECT_TRUE(Silent(Mix()));
    EXPECT_EQ(State(voice), AL_PLAYING);
    Audio_Tick();
    EXPECT_EQ(State(voice), AL_PLAYING);
    EXPECT_TRUE(voice->active);
    Audio_Tick();
    EXPECT_EQ(State(voice), AL_STOPPED);
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->stopCounter, 0);
    Audio_Tick();
    const PostedEvent stopped{kAsyncAudioPlaybackEnded, {{"sound_id", double(id)}, {"asset_id", 0}, {"was_stopped", 1}}};
    const std::vector<PostedEvent> events = TakePostedEvents();
    EXPECT_EQ(events, std::vector<PostedEvent>{stopped});
}

TEST_F(AudioFront, VoicesAreStolenByPriority)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(4800, 8192)))});
    {
        ConsoleCapture log;
        Audio_SetChannelCount(4);
    }
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Play(0, 5.0f, true));
    EXPECT_EQ(ids, (std::vector<int32_t>{400001, 400002, 400003, 400004}));
    EXPECT_EQ(Play(0, 5.0f), -1); // equal priority never steals
    const int32_t stealer = Play(0, 6.0f);
    EXPECT_EQ(stealer, 400005); // a request that found no voice took no id
    EXPECT_EQ(Audio_FindVoice(stealer)->sourceSlot, 0);
    EXPECT_EQ(Audio_FindVoice(ids[0]), nullptr);
    // A soft-stopping voice is taken first, for any priority.
    Audio_StopSound(ids[2]);
    const int32_t low = Play(0, -5.0f);
    EXPECT_EQ(Audio_FindVoice(low)->sourceSlot, 2);
    Audio_Tick();
    TakePostedEvents();
}

TEST_F(AudioFront, UncompressedSoundsNeverStealOggVoices)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(4800, 8192))), Sound("ogg", 102, OggBytes(4000))});
    {
        ConsoleCapture log;
        Audio_SetChannelCount(4);
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(Play(1, 1.0f, true), 400001);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(g_AudioVoices.Get(i)->oggPlayed);
    EXPECT_EQ(Play(0, 9.0f), -1);
    const int32_t ogg = Play(1, 9.0f);
    ASSERT_GE(ogg, 400001);
    EXPECT_EQ(VoiceWithId(ogg)->sourceSlot, 0);
}

TEST_F(AudioFront, VoiceIdsStartAgainAboveTheFirstPastTheLargest)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(480, 1)))});
    g_Audio.nextVoiceId = INT32_MAX;
    EXPECT_EQ(Play(0), INT32_MAX);
    EXPECT_EQ(Play(0), 400001);
}

TEST_F(AudioFront, ChannelCountsRoundUpByTheirRemainder)
{
    const struct {
        int32_t asked, made;
    } cases[] = {{0, 4}, {1, 4}, {2, 4}, {3, 6}, {5, 6}, {6, 8}, {7, 10}, {8, 8}, {129, 130}};
    for (const auto& c : cases) {
        ConsoleCapture log;
        Audio_SetChannelCount(c.asked);
        EXPECT_EQ(g_AudioSourcePool.count, c.made) << c.asked;
        EXPECT_EQ(g_Audio.channelLimit, c.made);
        EXPECT_EQ(g_AudioVoices.Length(), 0);
    }
    ConsoleCapture log;
    Audio_SetChannelCount(129); // 130 again
    EXPECT_EQ(log.text, "");
    Audio_SetChannelCount(12);
    EXPECT_EQ(log.text, "Audio setting channel count to 12\n");
}

TEST_F(AudioFront, IdsSelectTheirTables)
{
    auto* stream = new cAudio_Sound();
    g_AudioStreams.SetLength(100000);
    g_AudioStreams.Set(99999, stream);
    EXPECT_EQ(Audio_GetSound(399999), stream);
    stream->destroyed = true;
    EXPECT_EQ(Audio_GetSound(399999), nullptr);
    EXPECT_EQ(Audio_GetSound(-5), nullptr);
    EXPECT_EQ(Audio_GetSound(199999), nullptr);
    const struct {
        int32_t id;
        bool queue, stream;
    } ids[] = {{199999, false, false}, {200000, true, false}, {299999, true, false},
               {300000, false, true},  {399999, false, true}, {400000, false, false}};
    for (const auto& i : ids) {
        EXPECT_EQ(Audio_IsQueueId(i.id), i.queue) << i.id;
        EXPECT_EQ(Audio_IsStreamId(i.id), i.stream) << i.id;
    }
}

TEST_F(AudioFront, PauseAndResumeOnlyChangeARunningVoice)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(48000, 8192)))});
    const int32_t id = Play(0);
    CNoise* voice = Audio_FindVoice(id);
    Audio_ResumeSound(id); // already playing
    EXPECT_EQ(State(voice), AL_PLAYING);
    Audio_PauseSound(0);
    EXPECT_EQ(State(voice), AL_PAUSED);
    EXPECT_TRUE(Silent(Mix()));
    Audio_PauseAll();
    EXPECT_EQ(State(voice), AL_PAUSED);
    Audio_ResumeAll();
    EXPECT_EQ(State(voice), AL_PLAYING);
    EXPECT_FALSE(Silent(Mix()));
    alSourceStop(voice->Source());
    Audio_PauseSound(id); // not playing: no change
    Audio_ResumeSound(id);
    EXPECT_EQ(State(voice), AL_STOPPED);
}

TEST_F(AudioFront, RefusedRequestsSayWhy)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(10, 1)))});
    g_AudioEmitters.SetLength(1);
    g_AudioEmitters.Set(0, new CEmitter());
    const struct {
        const char* what;
        int32_t sound, emitter;
        const char* message;
    } cases[] = {
        {"no sound", 77, -2, "Error: No sound found for asset index 77\n"},
        {"no emitter", 0, 3, "Error: No emitter found for index 3\n"},
        {"inactive emitter", 0, 0, "Error: Emitter 0 is inactive\n"},
    };
    for (const auto& c : cases) {
        SoundPlayRequest r;
        if (c.emitter == -2)
            SoundPlayRequest_InitPlain(&r, c.sound, 1.0f, false);
        else
            SoundPlayRequest_Init(&r, c.emitter, c.sound, false, 1.0f);
        ConsoleCapture log;
        EXPECT_EQ(Audio_PlayVoice(r), -1) << c.what;
        EXPECT_EQ(log.text, c.message) << c.what;
    }
}

TEST_F(AudioFront, AVoiceOnAnEmitterFollowsItAndLeavesItsListWhenDone)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(300, 8192)))});
    auto* emitter = new CEmitter();
    emitter->active = true;
    emitter->listenerMask = 3;
    g_AudioEmitters.SetLength(1);
    g_AudioEmitters.Set(0, emitter);
    SoundPlayRequest r;
    SoundPlayRequest_Init(&r, 0, 0, false, 1.0f);
    EXPECT_EQ(r.listenerMask, 3u);
    const int32_t id = Audio_PlayVoice(r);
    CNoise* voice = Audio_FindVoice(id);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->emitter, emitter);
    EXPECT_EQ(emitter->voices.Get(0), voice);
    emitter->x = 7.0f;
    Audio_Tick();
    const ALsource* source = SourceOf(voice);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->position[0], 7.0f);
    Mix(512); // runs out
    Audio_Tick();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(emitter->voices.Get(0), nullptr);
}

TEST_F(AudioFront, NoAudioPlaysNothingAndNamesNothing)
{
    Load({Sound("snd", 101, gamedata::Wav_Make(1, 48000, 16, Pcm16(10, 1)))});
    g_Audio.noAudio = true;
    EXPECT_EQ(Play(0), -1);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    g_Audio.noAudio = false;
    EXPECT_STREQ(Audio_GetName(0), "snd");
}

} // namespace
