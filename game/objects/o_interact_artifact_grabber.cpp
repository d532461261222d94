// o_interact_artifact_grabber: the stand an artifact floats on until the
// player takes it. Taken, a short scene through the story events lifts the
// artifact, squeezes it away with a sound and records it as owned; a stand
// whose artifact is already owned removes itself.
#include "state.h"

namespace o_interact_artifact_grabber {

using namespace kit;

namespace {

constexpr int32_t kIdle = 3, kWaiting = 29, kRising = 28, kVanishing = 22, kInteracting = 11;
constexpr int32_t kNoControl = 2;
constexpr int32_t kGreen = 65280, kWhite = 16777215;
constexpr int32_t kBackgroundSystem = 1, kStandParticle = 24;
constexpr int32_t kLiftEvent = 9, kZoomBackEvent = 11;
constexpr double kRise = -16;

void HoldPlayers()
{
    for (Self player : With(obj::parent_Player))
        player[v_state] = kInteracting;
}

} // namespace

GAME_EVENT(o_interact_artifact_grabber, PreCreate_0)
{
    f_event_inherited(self);
    self[v_ARTIFACT_ID] = 0;
    self[v_DRAW_SELF] = true;
}

GAME_EVENT(o_interact_artifact_grabber, Create_0)
{
    f_event_inherited(self);
    self[v_state] = kIdle;
    self[v_image_index] = self[v_ARTIFACT_ID].Get();
    self[v_depth] = -9;
    self[v_image_speed] = 0;
    self[v_artifact_col] = kGreen;
    self[v_yoff] = 0;
    self[v_yoff_t] = script::rand(self, other, 360);
    self[v_p_system] = script::particles_get_system(self, other, kBackgroundSystem);
    self[v_p_emitter] = f_part_emitter_create(self, self[v_p_system].Get());
    self[v_p_part] = script::particles_get_particle(self, other, kStandParticle);
    self[v_p_time] = 0;
    // The type is the game's shared one: this recolours it for every user.
    f_part_type_color3(self, self[v_p_part].Get(), kWhite, self[v_artifact_col].Get(), 0);
    if (Greater(global[v_Artifact].Get().At(self[v_ARTIFACT_ID].Int()), -1))
        script::del(self, other);
    const int32_t warmUp = int32_t(global[v_room_speed].Real() * 0.66);
    for (int32_t i = 0; i < warmUp; ++i)
        f_part_system_update(self, self[v_p_system].Get());
}

GAME_EVENT(o_interact_artifact_grabber, Step_0)
{
    f_event_inherited(self);
    self[v_p_time] += 1;
    self[v_y] = self[v_ystart].Get() + self[v_yoff].Get();
    const Value state = self[v_state].Get();
    if (Equal(state, kRising)) {
        self[v_yoff] = f_lerp(self, self[v_yoff].Get(), kRise, 0.033);
        if (script::near(self, other, self[v_yoff].Get(), kRise, 0.1).Bool())
            self[v_state] = kVanishing;
        HoldPlayers();
    } else if (Equal(state, kVanishing)) {
        self[v_p_time] = 0;
        self[v_yoff] -= 1;
        self[v_image_xscale] -= 0.1;
        const Value width = self[v_image_xscale].Get();
        self[v_image_yscale] = Value(1) + (Value(1) - width);
        self[v_image_blend] = f_merge_colour(self, self[v_artifact_col].Get(), kWhite, width);
        if (LessEq(width, 0)) {
            script::sfx_play(self, other, snd::snd_artifact_get, 0.8, 0.75);
            global[v_Artifact][self[v_ARTIFACT_ID].Int()] = 1;
            script::event_set_alarm(self, other, kZoomBackEvent, global[v_room_speed].Get() * Value(0.66),
                                    self[v_ARTIFACT_ID].Get());
            script::del(self, other);
        }
        HoldPlayers();
    } else {
        self[v_yoff] = f_dsin(self, self[v_yoff_t].Get() * Value(2)) * Value(6);
        self[v_yoff_t] += 1;
    }
    if (Greater(self[v_p_time].Get(), global[v_room_speed].Get() * Value(0.16))) {
        const Value x = self[v_x].Get(), y = self[v_y].Get();
        f_part_emitter_region(self, self[v_p_system].Get(), self[v_p_emitter].Get(), x - Value(4), x + Value(4),
                              y - Value(8), y + Value(8), 1, 1);
        f_part_emitter_burst(self, self[v_p_system].Get(), self[v_p_emitter].Get(), self[v_p_part].Get(),
                             script::irand(self, other, 2, 4) + script::particles_set_value(self, other, 12));
        self[v_p_time] = 0;
    }
}

GAME_EVENT(o_interact_artifact_grabber, Other_10)
{
    if (!Equal(self[v_state].Get(), kIdle))
        return;
    self[v_state] = kWaiting;
    script::event_set_alarm(self, other, kLiftEvent, global[v_room_speed].Get() * Value(0.33),
                            game::Arr({self[v_id].Get()}));
    script::cutscene_set_borders(self, other);
}

// The prompt floats over the player's head, not over the stand.
GAME_EVENT(o_interact_artifact_grabber, Draw_73)
{
    const Value found = f_instance_find(self, obj::parent_Player, 0);
    if (Equal(found, -4))
        return;
    const Self player(found.Target());
    if (!self[v_can_interact].Bool() || Equal(player[v_main_state].Get(), kNoControl) || self[v_is_interact].Bool())
        return;
    f_draw_set_alpha(self, 1);
    f_draw_sprite(self, spr::s_prompt_sheet, self[v_icon_index].Get(), player[v_x].Get(),
                  player[v_bbox_top].Get() - Value(4));
}

// The emitter lives in the shared system: it goes with the stand.
GAME_EVENT(o_interact_artifact_grabber, CleanUp_0)
{
    f_part_emitter_destroy(self, self[v_p_system].Get(), self[v_p_emitter].Get());
}

} // namespace o_interact_artifact_grabber
