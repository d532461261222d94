// o_tgr_text: a readable spot. The player reading it (User Event 0) turns
// towards it, loses control, hears the music drop to half and gets the
// dialogue box with its text; the trigger then goes and, unless told
// otherwise, leaves a fresh copy in its place so that it can be read again.
#include "state.h"

namespace o_tgr_text {

using namespace kit;

namespace {

constexpr double kInteracting = 11, kNoControl = 2;

} // namespace

GAME_EVENT(o_tgr_text, PreCreate_0)
{
    f_event_inherited(self);
    self[v_tgr_reappear] = true;
    self[v_HAVE_INTRO] = false;
    self[v_SCREEN_POS] = "TOP";
    self[v_icon_index] = 2;
}

// The room gives the box's position as a text: "TOP" is 1, any other -1.
GAME_EVENT(o_tgr_text, Create_0)
{
    f_event_inherited(self);
    self[v_SCREEN_POS] = Equal(self[v_SCREEN_POS].Get(), "TOP") ? 1 : -1;
    self[v_hitbox] = script::hitbox_set_default(self, other);
}

GAME_EVENT(o_tgr_text, Other_10)
{
    script::player_set_can_move(self, other, false);
    const Value direction = self[v_player_direction].Get();
    for (Self player : With(obj::parent_Player)) {
        Value facing = !Equal(direction, 0) ? direction : f_sign(player, self[v_x].Get() - player[v_x].Get());
        if (Equal(facing, 0))
            facing = 1;
        player[v_image_xscale] = facing;
        player[v_main_state] = kNoControl;
        player[v_state] = kInteracting;
        player[v_xspd] = 0;
    }
    self[v_can_interact] = false;
    self[v_is_interact] = true;
    script::audio_set_volume(self, other, script::song_get_current_channel(self, other), 0.5, 250, Value());
    script::textbox_create(self, other, self[v_text_id].Get(), self[v_HAVE_INTRO].Get(), self[v_SCREEN_POS].Get());
    if (self[v_tgr_reappear].Bool()) {
        const Self copy(
            f_instance_create_depth(self, self[v_x].Get(), self[v_y].Get(), self[v_depth].Get(), obj::o_tgr_text).Target());
        for (const Var* v : std::initializer_list<const Var*>{&v_text_id, &v_HAVE_INTRO, &v_SCREEN_POS, &v_image_xscale,
                                                            &v_image_yscale, &v_image_blend})
            copy[*v] = self[*v].Get();
    }
    script::del(self, other);
}

GAME_EVENT(o_tgr_text, Draw_0)
{
    f_event_inherited(self);
}

GAME_EVENT(o_tgr_text, Draw_75)
{
    if (global[v_Settings][v_DEBUG][v_SHOW][v_triggers].Bool())
        script::draw_hitbox(self, other, self[v_hitbox].Get(), f_make_colour_rgb(self, 255, 0, 255));
}

} // namespace o_tgr_text
