// o_setter_FMOD_audio: one volume fade on one channel of the audio
// extension. audio_set_volume fills it in; each step it moves the channel's
// volume one equal part of the way, and a fade that ends in silence stops
// the channel and takes its effect off. A setter whose channel is -1 (none
// given, or superseded by a newer fade) only removes itself.
#include "state.h"

namespace o_setter_FMOD_audio {

using namespace kit;

GAME_EVENT(o_setter_FMOD_audio, Create_0)
{
    self[v_depth] = -1000;
    self[v_CHANNEL] = -1;
    self[v_CHANNEL_INDEX] = -1;
    self[v_VOLUME] = game::Arr({-1, -1});
    self[v_TIME] = -1;
}

GAME_EVENT(o_setter_FMOD_audio, Step_0)
{
    if (Equal(self[v_CHANNEL], -1)) {
        Call(code::ovl_Script_del, self, other);
        return;
    }
    self[v_TIME] = self[v_TIME].Get() - Value(1);
    const bool unset = Equal(self[v_VOLUME][1], -1);
    if (Greater(self[v_TIME], -1)) {
        if (!unset) {
            self[v_VOLUME][0] = f_max(self, 0, self[v_VOLUME][0].Get() + self[v_VOL_DECREASE].Get());
            f_FMODOVS_Chan_Set_Volume(self, self[v_CHANNEL].Get(), self[v_VOLUME][0].Get());
        }
        return;
    }
    if (!unset && LessEq(self[v_VOLUME][0], 0)) {
        f_FMODOVS_Chan_StopChannel(self, self[v_CHANNEL].Get());
        Call(code::ovl_Script_audio_reset_effect, self, other, self[v_CHANNEL_INDEX].Get());
    }
    Call(code::ovl_Script_del, self, other);
}

} // namespace o_setter_FMOD_audio
