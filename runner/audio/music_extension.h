// The music extension: our own in-process package of the FMODOVS_ functions
// that the game's music scripts call by extension id, over the runner's own
// audio. A channel is a slot that plays one stream at a time (a plain,
// non-positional voice) at the channel's volume and pitch; a channel with
// effects mixes through a bus of its own whose slots hold them. Streams are
// the runner's streamed Ogg sounds, opened from a path.
//
// Handles of channels, streams and effects are whole numbers from 1. Every
// function answers a number; a negative number is a result code (below),
// never a crash: a handle that names nothing, a call before the system is
// initialised, a file that is not there. Getters answer the value, or a code.
// Everything runs on the main thread, inside script calls.
#pragma once

#include <string>
#include <vector>

// The file name the game data's package names: the extension table serves
// it from the functions registered here, before any library is looked for.
constexpr const char* kMusicExtensionFile = "FMODOVS.dll";
// FMODOVS_Util_Handshake's reply (19 characters, which the game compares).
constexpr const char* kMusicExtensionHandshake = "FMODOVS runner 1.0!";

enum MusicResult : int {
    MUSIC_OK = 0,
    MUSIC_ERR_NOT_INITIALISED = -10, // no FMODOVS_Sys_Initialize yet (or after FMODOVS_Sys_Close)
    MUSIC_ERR_BAD_CHANNEL = -11,
    MUSIC_ERR_BAD_STREAM = -12,
    MUSIC_ERR_BAD_EFFECT = -13,
    MUSIC_ERR_FILE_NOT_FOUND = -14,
    MUSIC_ERR_CHAIN_FULL = -15, // a channel holds at most eight effects
};

// Effect type codes as the game numbers them (the code-text table's).
enum MusicEffectType : int {
    MUSIC_EFFECT_NONE = -1,
    MUSIC_EFFECT_LOWPASS = 3,
    MUSIC_EFFECT_HIGHPASS = 5,
    MUSIC_EFFECT_ECHO = 6,
    MUSIC_EFFECT_FLANGE = 8,
    MUSIC_EFFECT_DISTORTION = 9,
    MUSIC_EFFECT_CHORUS = 14,
    MUSIC_EFFECT_REVERB = 19,
    MUSIC_EFFECT_TREMOLO = 22,
};

// Registers the package's functions under kMusicExtensionFile and forgets
// the state of an earlier run (the start-up calls it with every run).
void MusicExtension_Install();

// One call of a package function, as a recorder sees it after the call.
struct MusicCall {
    const char* function;
    std::vector<double> args;
    std::string text; // the path of FMODOVS_Snd_LoadStream, the reply of the handshake
    double result;
};
// Called after every package call (tests record the calls); none to stop.
void MusicExtension_SetRecorder(void (*recorder)(const MusicCall& call));

// The runner voice a channel plays now, -1 for none or a bad handle.
int MusicExtension_ChannelVoice(double channel);
