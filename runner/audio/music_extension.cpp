#include "audio/music_extension.h"

#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/audio_main.h"
#include "audio/play_request.h"
#include "audio/stream.h"
#include "audio/voice_controls.h"
#include "code/extension.h"
#include "value/console.h"
#include "value/gc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr float kMusicPriority = 100.0f; // music outlasts the sound effects when voices run short

struct Channel {
    bool live = true;
    int32_t voice = -1;  // the runner voice playing, -1 none
    int32_t stream = 0;  // the stream handle it plays
    double volume = 1.0;
    double pitch = 1.0;
    AudioBus* bus = nullptr;     // made with the first effect; a collector root while held
    std::vector<int32_t> effects; // effect handles in chain order
};

struct Stream {
    bool live = true;
    int32_t sound = -1; // the runner's stream id
    bool loop = false;
    std::string path;
};

struct Effect {
    bool live = true;
    int32_t type = 0;
    AudioEffectStruct* processor = nullptr; // none for a type without one here; a collector root
    int32_t channel = 0;                    // the channel whose chain holds it, 0 none
};

struct State {
    bool created = false;
    bool initialised = false;
    std::vector<Channel> channels;
    std::vector<Stream> streams;
    std::vector<Effect> effects;
};
State g_Music;
void (*g_Recorder)(const MusicCall&) = nullptr;

// The runner's effect for each type code; the types without one keep the
// channel's sound as it is.
struct TypeRow {
    int32_t code;
    int32_t runnerType; // -1: none
};
constexpr TypeRow kTypes[] = {
    {MUSIC_EFFECT_LOWPASS, AUDIO_EFFECT_LPF2},      {MUSIC_EFFECT_HIGHPASS, AUDIO_EFFECT_HPF2},
    {MUSIC_EFFECT_ECHO, AUDIO_EFFECT_DELAY},        {MUSIC_EFFECT_DISTORTION, AUDIO_EFFECT_BITCRUSHER},
    {MUSIC_EFFECT_REVERB, AUDIO_EFFECT_REVERB1},    {MUSIC_EFFECT_TREMOLO, AUDIO_EFFECT_TREMOLO},
    {MUSIC_EFFECT_CHORUS, -1},                      {MUSIC_EFFECT_FLANGE, -1},
};

int32_t RunnerEffectType(int32_t code)
{
    for (const TypeRow& row : kTypes)
        if (row.code == code)
            return row.runnerType;
    return -1;
}

// The element a handle names (whole, from 1, live), or none.
template <class T>
T* Find(std::vector<T>& table, double handle)
{
    if (!std::isfinite(handle) || handle < 1 || handle > double(table.size()) || handle != std::floor(handle))
        return nullptr;
    T& item = table[size_t(handle) - 1];
    return item.live ? &item : nullptr;
}

double Record(const char* function, std::initializer_list<double> args, double result, const char* text = nullptr)
{
    if (g_Recorder != nullptr)
        g_Recorder(MusicCall{function, std::vector<double>(args), text != nullptr ? text : "", result});
    return result;
}

bool VoicePlaying(const Channel& c)
{
    return c.voice >= 0 && Audio_FindVoice(c.voice) != nullptr;
}

void RouteVoice(const Channel& c)
{
    if (!VoicePlaying(c))
        return;
    AudioBus* target = c.bus;
    if (target == nullptr && g_pAudioBusManager != nullptr)
        target = g_pAudioBusManager->MainBus();
    SourceSetBus(Audio_FindVoice(c.voice)->Source(), target);
}

void StopVoice(Channel& c)
{
    if (c.voice >= 0)
        Audio_StopSound(c.voice);
    c.voice = -1;
}

// The channel's stream from its start, at the channel's volume and pitch, on its bus.
void StartVoice(Channel& c, const Stream& s)
{
    StopVoice(c);
    if (s.sound < 0)
        return;
    SoundPlayRequest request;
    SoundPlayRequest_InitPlain(&request, s.sound, kMusicPriority, s.loop);
    request.gain = float(std::max(0.0, c.volume));
    request.pitch = float(std::clamp(c.pitch, 0.0039, 256.0));
    c.voice = Audio_PlayVoice(request);
    RouteVoice(c);
}

// The channel's chain written into its bus's slots, the rest emptied.
void WriteChain(Channel& c)
{
    if (c.bus == nullptr) {
        if (g_pAudioBusManager == nullptr)
            return;
        c.bus = g_pAudioBusManager->CreateBus();
        c.bus->direct = true;
        GC_AddRootObject(c.bus);
        RouteVoice(c);
    }
    for (int32_t slot = 0; slot < kAudioBusSlots; ++slot) {
        AudioEffectStruct* fx = nullptr;
        if (size_t(slot) < c.effects.size())
            fx = g_Music.effects[size_t(c.effects[size_t(slot)]) - 1].processor;
        c.bus->SetEffect(slot, fx);
    }
}

void FreeEffect(Effect& e)
{
    if (e.processor != nullptr)
        GC_RemoveRootObject(e.processor); // the collector frees it with its bus slots emptied
    e = Effect{};
    e.live = false;
}

void Detach(Channel& c, int32_t handle)
{
    auto at = std::find(c.effects.begin(), c.effects.end(), handle);
    if (at == c.effects.end())
        return;
    c.effects.erase(at);
    WriteChain(c);
    g_Music.effects[size_t(handle) - 1].channel = 0;
}

void ReleaseChannel(Channel& c)
{
    StopVoice(c);
    for (int32_t e : std::vector<int32_t>(c.effects)) {
        Detach(c, e);
        FreeEffect(g_Music.effects[size_t(e) - 1]);
    }
    if (c.bus != nullptr)
        GC_RemoveRootObject(c.bus);
    c = Channel{};
    c.live = false;
}

// --- the package's functions ---------------------------------------------------------------

const char* Util_Handshake()
{
    Record("FMODOVS_Util_Handshake", {}, MUSIC_OK, kMusicExtensionHandshake);
    return kMusicExtensionHandshake;
}

double Sys_Create()
{
    g_Music.created = true;
    return Record("FMODOVS_Sys_Create", {}, MUSIC_OK);
}

double Sys_Initialize(double channels)
{
    if (!g_Music.created)
        return Record("FMODOVS_Sys_Initialize", {channels}, MUSIC_ERR_NOT_INITIALISED);
    g_Music.initialised = true;
    return Record("FMODOVS_Sys_Initialize", {channels}, MUSIC_OK);
}

double Sys_Close()
{
    for (Channel& c : g_Music.channels)
        if (c.live)
            ReleaseChannel(c);
    for (Effect& e : g_Music.effects)
        if (e.live)
            FreeEffect(e);
    for (Stream& s : g_Music.streams)
        if (s.live && s.sound >= 0)
            Audio_DestroyStream(s.sound);
    g_Music = State{};
    return Record("FMODOVS_Sys_Close", {}, MUSIC_OK);
}

double Chan_CreateChannel()
{
    if (!g_Music.initialised)
        return Record("FMODOVS_Chan_CreateChannel", {}, MUSIC_ERR_NOT_INITIALISED);
    g_Music.channels.emplace_back();
    return Record("FMODOVS_Chan_CreateChannel", {}, double(g_Music.channels.size()));
}

// A function on the channel named by its first argument: the bad-channel
// code when it names none, else what `act` does to it and MUSIC_OK.
template <class Act>
double WithChannel(const char* function, std::initializer_list<double> args, Act act)
{
    Channel* c = Find(g_Music.channels, *args.begin());
    if (c == nullptr)
        return Record(function, args, MUSIC_ERR_BAD_CHANNEL);
    act(*c);
    return Record(function, args, MUSIC_OK);
}

double Chan_RemoveChannel(double channel)
{
    return WithChannel("FMODOVS_Chan_RemoveChannel", {channel}, ReleaseChannel);
}

double Chan_StopChannel(double channel)
{
    return WithChannel("FMODOVS_Chan_StopChannel", {channel}, StopVoice);
}

double Chan_Set_Volume(double channel, double volume)
{
    return WithChannel("FMODOVS_Chan_Set_Volume", {channel, volume}, [volume](Channel& c) {
        c.volume = volume;
        if (VoicePlaying(c))
            Audio_SetSoundGain(c.voice, float(volume), 0);
    });
}

double Chan_Get_Volume(double channel)
{
    const Channel* c = Find(g_Music.channels, channel);
    return Record("FMODOVS_Chan_Get_Volume", {channel}, c != nullptr ? c->volume : double(MUSIC_ERR_BAD_CHANNEL));
}

double Chan_Set_Pitch(double channel, double pitch)
{
    return WithChannel("FMODOVS_Chan_Set_Pitch", {channel, pitch}, [pitch](Channel& c) {
        c.pitch = pitch;
        if (VoicePlaying(c))
            Audio_SetSoundPitch(c.voice, float(pitch));
    });
}

double Chan_Get_Pitch(double channel)
{
    const Channel* c = Find(g_Music.channels, channel);
    return Record("FMODOVS_Chan_Get_Pitch", {channel}, c != nullptr ? c->pitch : double(MUSIC_ERR_BAD_CHANNEL));
}

double Snd_LoadStream(const char* path)
{
    const char* shown = path != nullptr ? path : "";
    if (!g_Music.initialised)
        return Record("FMODOVS_Snd_LoadStream", {}, MUSIC_ERR_NOT_INITIALISED, shown);
    std::error_code ec;
    if (path == nullptr || !std::filesystem::is_regular_file(path, ec))
        return Record("FMODOVS_Snd_LoadStream", {}, MUSIC_ERR_FILE_NOT_FOUND, shown);
    Stream s;
    s.path = path;
    s.sound = Audio_CreateStream(path); // -1 with the runner's audio off: the stream stays silent
    g_Music.streams.push_back(std::move(s));
    return Record("FMODOVS_Snd_LoadStream", {}, double(g_Music.streams.size()), shown);
}

double Snd_Unload(double stream)
{
    Stream* s = Find(g_Music.streams, stream);
    if (s == nullptr)
        return Record("FMODOVS_Snd_Unload", {stream}, MUSIC_ERR_BAD_STREAM);
    for (Channel& c : g_Music.channels)
        if (c.live && c.stream == int32_t(stream))
            StopVoice(c);
    if (s->sound >= 0)
        Audio_DestroyStream(s->sound);
    *s = Stream{};
    s->live = false;
    return Record("FMODOVS_Snd_Unload", {stream}, MUSIC_OK);
}

double Snd_PlaySound(double stream, double channel)
{
    Stream* s = Find(g_Music.streams, stream);
    Channel* c = Find(g_Music.channels, channel);
    if (s == nullptr || c == nullptr)
        return Record("FMODOVS_Snd_PlaySound", {stream, channel}, s == nullptr ? MUSIC_ERR_BAD_STREAM : MUSIC_ERR_BAD_CHANNEL);
    c->stream = int32_t(stream);
    StartVoice(*c, *s);
    return Record("FMODOVS_Snd_PlaySound", {stream, channel}, MUSIC_OK);
}

// Mode 0 plays once; any other mode loops, `count` times more or without end for -1 (the
// runner's voices loop without end or not at all, so any count but 0 loops without end).
double Snd_Set_LoopMode(double stream, double mode, double count)
{
    Stream* s = Find(g_Music.streams, stream);
    if (s == nullptr)
        return Record("FMODOVS_Snd_Set_LoopMode", {stream, mode, count}, MUSIC_ERR_BAD_STREAM);
    s->loop = mode != 0 && count != 0;
    for (Channel& c : g_Music.channels)
        if (c.live && c.stream == int32_t(stream) && VoicePlaying(c)) {
            Audio_SetLoop(c.voice, s->loop);
            // A voice the streamer has not taken up yet cannot change its mode: it starts
            // again with it (the game sets the mode right after starting the stream).
            if (Audio_GetLoop(c.voice) != s->loop)
                StartVoice(c, *s);
        }
    return Record("FMODOVS_Snd_Set_LoopMode", {stream, mode, count}, MUSIC_OK);
}

double Effect_Create(double type)
{
    if (!g_Music.initialised)
        return Record("FMODOVS_Effect_Create", {type}, MUSIC_ERR_NOT_INITIALISED);
    Effect e;
    e.type = std::isfinite(type) ? int32_t(type) : -1;
    const int32_t runnerType = RunnerEffectType(e.type);
    if (runnerType >= 0 && (e.processor = AudioEffect_Create(runnerType, nullptr)) != nullptr)
        GC_AddRootObject(e.processor);
    else
        ErrorConsole.Output("FMODOVS: effect type %d has no processor here: its channel plays unchanged\n", e.type);
    g_Music.effects.push_back(e);
    return Record("FMODOVS_Effect_Create", {type}, double(g_Music.effects.size()));
}

double Chan_Add_Effect(double channel, double effect, double index)
{
    Channel* c = Find(g_Music.channels, channel);
    Effect* e = Find(g_Music.effects, effect);
    if (c == nullptr || e == nullptr)
        return Record("FMODOVS_Chan_Add_Effect", {channel, effect, index},
                      c == nullptr ? MUSIC_ERR_BAD_CHANNEL : MUSIC_ERR_BAD_EFFECT);
    if (e->channel != 0)
        Detach(g_Music.channels[size_t(e->channel) - 1], int32_t(effect));
    if (c->effects.size() >= size_t(kAudioBusSlots))
        return Record("FMODOVS_Chan_Add_Effect", {channel, effect, index}, MUSIC_ERR_CHAIN_FULL);
    const size_t at = std::isfinite(index) ? size_t(std::clamp(index, 0.0, double(c->effects.size()))) : 0;
    c->effects.insert(c->effects.begin() + std::ptrdiff_t(at), int32_t(effect));
    e->channel = int32_t(channel);
    WriteChain(*c);
    return Record("FMODOVS_Chan_Add_Effect", {channel, effect, index}, MUSIC_OK);
}

// Removing frees the effect: the game makes a new one for each effect it sets.
double Chan_Remove_Effect(double channel, double effect)
{
    Channel* c = Find(g_Music.channels, channel);
    if (c == nullptr)
        return Record("FMODOVS_Chan_Remove_Effect", {channel, effect}, MUSIC_ERR_BAD_CHANNEL);
    Effect* e = Find(g_Music.effects, effect);
    if (e != nullptr && e->channel == int32_t(channel)) {
        Detach(*c, int32_t(effect));
        FreeEffect(*e);
    }
    return Record("FMODOVS_Chan_Remove_Effect", {channel, effect}, MUSIC_OK);
}

const InProcessSymbol kSymbols[] = {
    {"FMODOVS_Util_Handshake", reinterpret_cast<void*>(Util_Handshake)},
    {"FMODOVS_Sys_Create", reinterpret_cast<void*>(Sys_Create)},
    {"FMODOVS_Sys_Initialize", reinterpret_cast<void*>(Sys_Initialize)},
    {"FMODOVS_Sys_Close", reinterpret_cast<void*>(Sys_Close)},
    {"FMODOVS_Chan_CreateChannel", reinterpret_cast<void*>(Chan_CreateChannel)},
    {"FMODOVS_Chan_RemoveChannel", reinterpret_cast<void*>(Chan_RemoveChannel)},
    {"FMODOVS_Chan_StopChannel", reinterpret_cast<void*>(Chan_StopChannel)},
    {"FMODOVS_Chan_Set_Volume", reinterpret_cast<void*>(Chan_Set_Volume)},
    {"FMODOVS_Chan_Get_Volume", reinterpret_cast<void*>(Chan_Get_Volume)},
    {"FMODOVS_Chan_Set_Pitch", reinterpret_cast<void*>(Chan_Set_Pitch)},
    {"FMODOVS_Chan_Get_Pitch", reinterpret_cast<void*>(Chan_Get_Pitch)},
    {"FMODOVS_Chan_Add_Effect", reinterpret_cast<void*>(Chan_Add_Effect)},
    {"FMODOVS_Chan_Remove_Effect", reinterpret_cast<void*>(Chan_Remove_Effect)},
    {"FMODOVS_Effect_Create", reinterpret_cast<void*>(Effect_Create)},
    {"FMODOVS_Snd_LoadStream", reinterpret_cast<void*>(Snd_LoadStream)},
    {"FMODOVS_Snd_Unload", reinterpret_cast<void*>(Snd_Unload)},
    {"FMODOVS_Snd_PlaySound", reinterpret_cast<void*>(Snd_PlaySound)},
    {"FMODOVS_Snd_Set_LoopMode", reinterpret_cast<void*>(Snd_Set_LoopMode)},
};

} // namespace

void MusicExtension_Install()
{
    g_Music = State{}; // an earlier run's buses and effects went with its collector
    Extension_RegisterInProcess(kMusicExtensionFile, kSymbols, int(std::size(kSymbols)));
}

void MusicExtension_SetRecorder(void (*recorder)(const MusicCall& call))
{
    g_Recorder = recorder;
}

int MusicExtension_ChannelVoice(double channel)
{
    const Channel* c = Find(g_Music.channels, channel);
    return c != nullptr && VoicePlaying(*c) ? c->voice : -1;
}
