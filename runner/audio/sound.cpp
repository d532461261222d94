#include "audio/sound.h"

#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/ogg.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/main_loop.h"
#include "room/room_switch.h"
#include "core/update_phases.h"
#include "value/console.h"
#include "value/memory.h"

#include <cstring>

cOwningArrayDelete<cAudio_Sound> g_AudioAssets;
cOwningArrayDelete<cAudio_Sound> g_AudioBufferSounds;
cOwningArrayDelete<cAudio_Sound> g_AudioQueues;
cOwningArrayDelete<cAudio_Sound> g_AudioStreams;
cArray<const char> g_AudioSoundNames;

// --- the record ---------------------------------------------------------------------------------

cAudio_Sound::~cAudio_Sound()
{
    Audio_FreeSoundBuffer(this);
    Memory_Free(resolvedPath);
    queueVoice = nullptr;
}

cAudio_Sound::cAudio_Sound(cAudio_Sound&& other) noexcept : cAudio_SoundFields(std::move(other))
{
    other.buffer = -1;
    other.resolvedPath = nullptr;
}

void Audio_FreeSoundBuffer(cAudio_Sound* sound)
{
    if (sound->buffer > 0 && alIsBuffer(ALuint(sound->buffer))) {
        const ALuint id = ALuint(sound->buffer);
        alDeleteBuffers(1, &id);
        sound->buffer = -1;
    }
}

// --- SOND ---------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSondEntrySize = 36;

// How each SOND kind plays: streamed, compressed, decompressed on load.
struct SoundKindFlags {
    bool streamed, compressed, decompressOnLoad;
};

SoundKindFlags KindFlags(int32_t kind)
{
    if (kind < 100)
        return {kind > 0, kind > 0, false};
    static constexpr SoundKindFlags kKinds[] = {
        {true, true, false},  // 100: streamed from its file
        {false, false, false}, // 101: a buffer made from WAV bytes
        {false, true, false},  // 102: Ogg bytes kept in memory
        {false, false, true},  // 103: Ogg bytes decoded into a buffer when prepared
    };
    return kind <= 103 ? kKinds[kind - 100] : SoundKindFlags{false, false, false};
}

} // namespace

bool Audio_LoadSoundRecord(cAudio_Sound* sound, const GameDataImage& image, uint32_t entry)
{
    int32_t kind = 0, group = 0, audo = 0;
    uint32_t fileName = 0;
    float volume = 0.0f;
    const char* text = nullptr;
    if (!image.Has(entry, kSondEntrySize) || !image.Read(entry + 4, &kind) || !image.Read(entry + 12, &fileName) ||
        !image.Read(entry + 20, &volume) || !image.Read(entry + 28, &group) || !image.Read(entry + 32, &audo) ||
        !image.Text(fileName, &text))
        return false;
    sound->fileName = text != nullptr ? text : "";
    sound->gain.Init(volume);
    sound->pitch = 1.0f;
    sound->audoIndex = audo;
    sound->embeddedData = nullptr;
    sound->buffer = 0;
    sound->length = -1.0f;
    sound->sampleRate = 0;
    sound->totalSamples = 0;
    sound->channels = 1;
    sound->defaultStartOffset = 0.0f;
    sound->decompressOnLoad = false;
    sound->group = group;
    const SoundKindFlags flags = KindFlags(kind);
    sound->streamed = flags.streamed;
    sound->compressed = flags.compressed;
    sound->decompressOnLoad = flags.decompressOnLoad;
    sound->compressedData = nullptr;
    sound->compressedSize = 0;
    Memory_Free(sound->resolvedPath);
    sound->resolvedPath = nullptr;
    return true;
}

bool Audio_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    DebugLogConsole.Output("Audio_Load()\n");
    uint32_t count = 0;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return false;
    g_AudioAssets.SetLength(int32_t(count));
    g_AudioSoundNames.SetLength(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t slot = int32_t(i);
        g_AudioAssets.DeleteElement(slot);
        g_AudioSoundNames.DeleteElement(slot);
        const uint32_t entry = offsets.Word(i);
        if (entry == 0)
            continue;
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        auto* sound = new cAudio_Sound();
        g_AudioAssets.Set(slot, sound);
        if (!Audio_LoadSoundRecord(sound, image, entry) || !image.Read(entry, &nameOffset) ||
            !image.Text(nameOffset, &name))
            return false;
        g_AudioSoundNames.Set(slot, name);
    }
    return true;
}

// --- AUDO ---------------------------------------------------------------------------------------

bool Audio_WAVs(const GameDataSpan& chunk, const GameDataSpan& file, int32_t group)
{
    DebugLogConsole.Output("Audio_WAVs()\n");
    uint32_t count = 0;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return false;
    const bool noGroups = AudioGroup_Count() == 0;
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i) {
        cAudio_Sound* sound = g_AudioAssets.Get(i);
        if (sound == nullptr)
            continue;
        if (noGroups)
            sound->group = 0;
        if (sound->group != group)
            continue;
        sound->embeddedData = nullptr;
        if (sound->audoIndex < 0 || uint32_t(sound->audoIndex) >= count)
            continue;
        const uint32_t at = offsets.Word(uint32_t(sound->audoIndex));
        uint32_t size = 0;
        if (at == 0)
            continue;
        if (!file.Read(at, &size) || !file.Has(at + 4, size))
            return false; // the bytes would leave the file
        sound->embeddedData = file.data + at;
    }
    return true;
}

// --- preparing ----------------------------------------------------------------------------------

void Audio_PrepareSounds()
{
    if (!Audio_Active())
        return;
    AudioGroup_CollectSounds();
    for (int32_t i = 0; i < g_AudioAssets.Length(); ++i)
        if (cAudio_Sound* sound = g_AudioAssets.Get(i))
            Audio_PrepareSoundData(sound, 0);
}

void Audio_PrepareSoundData(cAudio_Sound* sound, int32_t group)
{
    if (g_Audio.noAudio || sound->embeddedData == nullptr)
        return;
    if (AudioGroup_Count() == 0)
        sound->group = 0;
    else if (sound->group != group)
        return;
    uint32_t size = 0;
    std::memcpy(&size, sound->embeddedData, 4);
    const uint8_t* bytes = sound->embeddedData + 4;
    if (sound->streamed) {
        Memory_Free(sound->resolvedPath); // found again when it first plays
        sound->resolvedPath = nullptr;
    } else if (sound->decompressOnLoad) {
        sound->compressedData = bytes;
        sound->compressedSize = size;
        const ALuint buffer = DecompressOgg(sound);
        if (buffer != 0) {
            sound->buffer = int32_t(buffer);
            BufferSetOwnsData(buffer);
        }
    } else if (sound->compressed) {
        sound->compressedData = bytes;
        sound->compressedSize = size;
    } else {
        const ALuint buffer = Audio_MakeWavBuffer(bytes, size);
        if (Audio_CheckError(nullptr) == 0 && buffer != 0)
            sound->buffer = int32_t(buffer);
    }
}

// --- WAV ----------------------------------------------------------------------------------------

namespace {

uint32_t Le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Le16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Buffer formats by channels (1, 2) and bits (8, 16).
ALenum WavFormat(uint32_t channels, uint32_t bits)
{
    static constexpr ALenum kFormats[2][2] = {{AL_FORMAT_MONO8, AL_FORMAT_MONO16},
                                              {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16}};
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return 0;
    return kFormats[channels - 1][bits == 16];
}

} // namespace

ALuint Audio_MakeWavBuffer(const uint8_t* bytes, uint32_t size)
{
    if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return 0;
    bool haveFormat = false;
    uint32_t channels = 0, rate = 0, bits = 0;
    for (uint32_t at = 12; size - at >= 8;) {
        const uint8_t* tag = bytes + at;
        const uint32_t length = Le32(bytes + at + 4);
        at += 8;
        if (length > size - at)
            return 0; // the chunk runs past the bytes
        const uint8_t* data = bytes + at;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            if (length < 16 || Le16(data) != 1)
                return 0;
            channels = Le16(data + 2);
            rate = Le32(data + 4);
            bits = Le16(data + 14);
            haveFormat = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            if (!haveFormat)
                return 0;
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            if (alGetError() != AL_NO_ERROR)
                return 0;
            const ALenum format = WavFormat(channels, bits);
            if (format == 0 || rate == 0 || rate > INT32_MAX) {
                alDeleteBuffers(1, &buffer);
                return 0;
            }
            alBufferData(buffer, format, data, ALsizei(length), ALsizei(rate));
            if (alGetError() != AL_NO_ERROR) {
                alDeleteBuffers(1, &buffer);
                return 0;
            }
            return buffer;
        }
        at += length;
        if ((length & 1) != 0) {
            if (at >= size)
                return 0;
            ++at; // the pad byte
        }
    }
    return 0;
}

// --- names --------------------------------------------------------------------------------------

int32_t Audio_FindSoundByName(const char* name)
{
    for (int32_t i = g_AudioSoundNames.Length() - 1; i >= 0; --i)
        if (const char* s = g_AudioSoundNames.Get(i); s != nullptr && name != nullptr && std::strcmp(s, name) == 0)
            return i;
    return -1;
}

const char* Audio_GetSoundName(int32_t index)
{
    return g_AudioSoundNames.Get(index);
}

const char* Audio_GetName(int32_t id)
{
    if (Audio_Active()) {
        if (id >= kAudioFirstVoiceId) {
            if (const CNoise* voice = Audio_FindVoice(id))
                id = int32_t(voice->soundId);
        }
        if (id >= 0 && id < 100000) {
            if (const char* name = Audio_GetSoundName(id))
                return name;
        }
    }
    return "<undefined>";
}

// --- installation -------------------------------------------------------------------------------

void Audio_Install()
{
    GameData_SetChunkReader(GameData_Tag("SOND"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Audio_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the SOND chunk was refused\n");
    });
    GameData_SetChunkReader(GameData_Tag("AUDO"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Audio_WAVs(chunk, image, 0))
            GameData_Fatal("Error attempting to load wad file: the AUDO chunk was refused\n");
    });
    // Groups are read only when audio may run; without them every sound is in group 0.
    GameData_SetChunkReader(GameData_Tag("AGRP"), [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (g_Audio.noAudio || g_CommandLine.noAudio)
            return;
        if (!AudioGroup_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the AGRP chunk was refused\n");
    });
    g_GameLoadHooks.audioInit = [] {
        Audio_Init();
        return true;
    };
    g_GameLoadHooks.audioPrepareSounds = Audio_PrepareSounds;
    g_FrameHooks.audioTick = Audio_Tick;
    g_UpdatePhaseHooks.audioPollOgg = Audio_PollOgg;
    g_RoomSwitchHooks.audioStopAll = [] { Audio_StopAll(true); };
}
