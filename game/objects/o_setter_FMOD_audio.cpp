// o_setter_FMOD_audio: one volume fade on one channel of the audio
// extension. audio_set_volume fills it in; each step it moves the channel's
// volume one equal part of the way, and a fade that ends in silence stops
// the channel and takes its effect off. A setter whose channel is -1 (none
// given, or superseded by a newer fade) only removes itself.
#include "state.h"

using namespace kit;

namespace {

Builtin f_max{"max"}, f_SetVolume{"FMODOVS_Chan_Set_Volume"}, f_StopChannel{"FMODOVS_Chan_StopChannel"};
BuiltinVar v_depth{"depth"};
Var s_CHANNEL{"CHANNEL"}, s_CHANNEL_INDEX{"CHANNEL_INDEX"}, s_VOLUME{"VOLUME"}, s_TIME{"TIME"},
    s_VOL_DECREASE{"VOL_DECREASE"};

} // namespace

GAME_EVENT(o_setter_FMOD_audio, Create_0)
{
    self[v_depth] = -1000;
    self[s_CHANNEL] = -1;
    self[s_CHANNEL_INDEX] = -1;
    self[s_VOLUME] = game::Arr({-1, -1});
    self[s_TIME] = -1;
}

GAME_EVENT(o_setter_FMOD_audio, Step_0)
{
    if (Equal(self[s_CHANNEL], -1)) {
        Call(code::ovl_Script_del, self, other);
        return;
    }
    self[s_TIME] = self[s_TIME].Get() - Value(1);
    const bool unset = Equal(self[s_VOLUME][1], -1);
    if (Greater(self[s_TIME], -1)) {
        if (!unset) {
            self[s_VOLUME][0] = f_max(self, 0, self[s_VOLUME][0].Get() + self[s_VOL_DECREASE].Get());
            f_SetVolume(self, self[s_CHANNEL].Get(), self[s_VOLUME][0].Get());
        }
        return;
    }
    if (!unset && LessEq(self[s_VOLUME][0], 0)) {
        f_StopChannel(self, self[s_CHANNEL].Get());
        Call(code::ovl_Script_audio_reset_effect, self, other, self[s_CHANNEL_INDEX].Get());
    }
    Call(code::ovl_Script_del, self, other);
}
