// Sounds: the record every kind of sound shares (assets, buffer sounds, play
// queues, streams), the four sound tables, the asset chunks (SOND describes
// the assets, AUDO holds their bytes), preparing assets for playing, WAV
// buffers and lookups by name.
#pragma once

#include "audio/al.h"
#include "audio/audio_array.h"
#include "code/game_image.h"

#include <cstdint>
#include <string>

struct CNoise;

// The record's values; cAudio_Sound adds the ownership of its buffer and path.
struct cAudio_SoundFields {
    std::string fileName;             // SOND file name (streams open it); empty: none
    AudioGain gain;                   // starts at the SOND volume, 1.0 for other kinds
    float pitch = 1.0f;
    double loopStart = 0.0, loopEnd = 0.0; // seconds: voices' default loop points
    const uint8_t* embeddedData = nullptr; // the AUDO entry: u32 byte count, then the bytes
    int32_t scriptBuffer = -1;        // buffer sounds: the script buffer they were made from
    int32_t audoIndex = 0;
    int32_t buffer = -1;              // mixing-library buffer; 0 or -1: none
    bool streamed = false;            // decoded from its file while it plays
    bool compressed = false;          // decoded from the Ogg bytes in memory while it plays
    bool decompressOnLoad = false;    // decoded whole into a buffer when prepared
    bool destroyed = false;           // streams: marked for deletion
    const uint8_t* compressedData = nullptr; // the Ogg bytes (not owned)
    uint32_t compressedSize = 0;
    char* resolvedPath = nullptr;     // streamed: where the file was found (String_Duplicate, owned)
    float length = 0.0f;              // seconds; 0 or below until measured
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float defaultStartOffset = 0.0f;  // seconds
    int32_t group = 0;                // audio group
    int32_t queueFormat = 0, queueChannels = 0;
    CNoise* queueVoice = nullptr;     // play queues: the voice that plays the queue
    bool playQueue = false;
};

struct cAudio_Sound : cAudio_SoundFields {
    cAudio_Sound() { gain.Init(1.0f); }
    // Deletes its buffer while the library still knows it, frees its path.
    ~cAudio_Sound();
    cAudio_Sound(cAudio_Sound&& other) noexcept;
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(cAudio_Sound&&) = delete;

    // Streamed or compressed: the Ogg streamer plays it.
    bool IsOgg() const { return streamed || compressed; }
    // Starts the sound on a voice that InitFromRequest set up (audio_main.cpp).
    bool StartVoice(CNoise* voice);
};

// The sound tables, indexed by slot: assets by index, the others by id less
// 100,000 x their table number.
extern cOwningArrayDelete<cAudio_Sound> g_AudioAssets;
extern cOwningArrayDelete<cAudio_Sound> g_AudioBufferSounds;
extern cOwningArrayDelete<cAudio_Sound> g_AudioQueues;
extern cOwningArrayDelete<cAudio_Sound> g_AudioStreams;
// One name per asset; none for an empty asset slot. The texts are the game
// image's own (kept for the run, as every resource name is), not copies.
extern cArray<const char> g_AudioSoundNames;

// Reads the SOND chunk: the asset table and the names. False for a damaged
// chunk (an entry or text outside the file).
bool Audio_Load(const GameDataSpan& chunk, const GameDataImage& image);
// Fills a record from one SOND entry (36 bytes at `entry` in the image);
// false when the entry or its file name lies outside the image.
bool Audio_LoadSoundRecord(cAudio_Sound* sound, const GameDataImage& image, uint32_t entry);
// Binds the assets of audio group `group` to their entries of an AUDO chunk
// held in `file` (offsets count from the file's start). False for a damaged
// chunk: a count that does not fit, or an entry whose bytes leave the file.
bool Audio_WAVs(const GameDataSpan& chunk, const GameDataSpan& file, int32_t group);
// Game preparation: every asset of group 0 made playable.
void Audio_PrepareSounds();
void Audio_PrepareSoundData(cAudio_Sound* sound, int32_t group);
// A buffer holding the PCM samples of RIFF WAVE bytes (held by reference);
// 0 when the bytes are not 8- or 16-bit mono or stereo PCM WAV or the
// library fails.
ALuint Audio_MakeWavBuffer(const uint8_t* bytes, uint32_t size);
// The highest asset index with exactly that name, or -1.
int32_t Audio_FindSoundByName(const char* name);
// The name in the list at an index the caller keeps in range; none for an empty slot.
const char* Audio_GetSoundName(int32_t index);
// The name of an asset, or of the asset a voice plays; "<undefined>" otherwise.
const char* Audio_GetName(int32_t id);
void Audio_FreeSoundBuffer(cAudio_Sound* sound);

// The SOND and AUDO readers registered with the chunk walk, and the
// loader's audio hooks.
void Audio_Install();
