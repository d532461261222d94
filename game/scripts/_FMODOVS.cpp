// _FMODOVS: readable names for the audio extension's numeric codes (tag
// data types, tag types, sound formats, effect types) and the conversions
// between beats, samples and seconds. The effect-type table is also the key
// to the numbers the music scripts pass to audio_set_effect: 3 the low-pass
// of the no-music fade, 19 the reverb.
#include "state.h"

namespace _FMODOVS {

using namespace kit;

namespace {

struct CodeText {
    double code;
    const char* text;
};

const CodeText kTagDataTypes[] = {{0, "Binary"},        {1, "Int"},           {2, "Float"},
                                  {3, "String"},        {4, "String UTF-16"}, {5, "String UTF-16BE"},
                                  {6, "String UTF-8"},  {7, "CD Table of Contents"},
                                  {8, "Max Number of Data Types"}};

const CodeText kTagTypes[] = {{0, "ID3v1 tag"},     {1, "ID3v2 tag"},   {2, "Vorbis comment"}, {3, "Shoutcast tag"},
                              {4, "Icecast tag"},   {5, "ASF tag"},     {6, "MIDI tag"},       {7, "Playlist tag"},
                              {8, "FMODOVS tag"},   {9, "User tag"},    {10, "Max Number of Tag Types"}};

const CodeText kSoundFormats[] = {{0, "Unknown"},
                                  {1, "AIFF"},
                                  {2, "ASF - Microsoft Advanced Systems Format"},
                                  {3, "DLS - SoundFont / Dowloadable Sound Bank"},
                                  {4, "FLAC lossless codec"},
                                  {5, "FMOD Sample Bank"},
                                  {6, "IT - Impluse Tracker module"},
                                  {7, "MIDI Sequence"},
                                  {8, "MOD - Protracker / Fasttracker module"},
                                  {9, "MP2/MP3 - MPEG"},
                                  {10, "OGG - Ogg Vorbis"},
                                  {11, "Playlist - ASX/PLS/M3U/WAX"},
                                  {12, "RAW - Raw PCM data"},
                                  {13, "S3M - ScreamTracker 3 module"},
                                  {14, "User-created"},
                                  {15, "WAV - Microsoft Wave"},
                                  {16, "XM - FastTracker 2 module"},
                                  {17, "Xbox 360 XMA"},
                                  {18, "iPhone hardware decoder"},
                                  {19, "PS4 / PSVita ATRAC 9"},
                                  {20, "Vorbis"},
                                  {21, "Windows Store Application built-in system codecs"},
                                  {22, "Android MediaCodec"},
                                  {23, "FMOD Adaptive Differential PCM"},
                                  {24, "Max Number of Formats"}};

// In the order they are compared.
const CodeText kEffectTypes[] = {{14, "Chorus"}, {9, "Distortion"}, {6, "Echo"},     {8, "Flange"}, {5, "Highpass"},
                                 {3, "Lowpass"}, {19, "Reverb"},    {22, "Tremolo"}, {-1, "None"}};

// The first row whose code equals the value (with the script comparison's tolerance).
template <size_t N>
Value TextOf(const CodeText (&table)[N], const Value& code, const char* fallback)
{
    for (const CodeText& row : table)
        if (Equal(code, row.code))
            return row.text;
    return fallback;
}

} // namespace

GAME_SCRIPT(FMODOVS_Snd_TagDataTypeToString) { return TextOf(kTagDataTypes, args[0], "Unknown Data Type"); }
GAME_SCRIPT(FMODOVS_Snd_TagTypeToString) { return TextOf(kTagTypes, args[0], "Unknown Tag Type"); }
GAME_SCRIPT(FMODOVS_Snd_TypeToString) { return TextOf(kSoundFormats, args[0], "Unknown Format"); }
GAME_SCRIPT(FMODOVS_Effect_TypeToString) { return TextOf(kEffectTypes, args[0], "Other"); }

// Left to right on script numbers: a tempo or rate of 0 divides as script code divides.
GAME_SCRIPT(FMODOVS_Util_BeatsToSamples) { return args[2] * args[0] / args[1] * Value(60); }
GAME_SCRIPT(FMODOVS_Util_SamplesToBeats) { return args[0] / args[2] * args[1] / Value(60); }
GAME_SCRIPT(FMODOVS_Util_SamplesToSeconds) { return args[0] / args[1]; }
GAME_SCRIPT(FMODOVS_Util_SecondsToSamples) { return args[0] * args[1]; }

GAME_GLOBAL_SCRIPT(_FMODOVS) {}

} // namespace _FMODOVS
