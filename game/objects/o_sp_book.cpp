// o_sp_book: the save point's book. It bobs at its place while closed,
// rises and opens while the save-point menu is up, and performs the save
// (User Event 0): the position into SAVE, the save effects, and the chain of
// story events that writes the save, closes the book and gives control back.
#include "state.h"

#include <cmath>

namespace o_sp_book {

using namespace kit;

namespace {

constexpr double kClosed = 3, kOpen = 25, kOpening = 27, kClosing = 28;
constexpr int32_t kSaveChain = 2;
constexpr double kNoTrail = -1;

} // namespace

GAME_EVENT(o_sp_book, Create_0)
{
    self[v_depth] = -9;
    self[v_state] = kClosed;
    self[v_t] = 0;
    self[v_col_t] = 0;
    self[v_outline_col_i] = f_make_colour_rgb(self, 0, 255, 26);
    self[v_outline_col_f] = f_make_colour_rgb(self, 0, 247, 255);
    // The after-image trail keeps its own colours; no trail follows the outline.
    self[v_trail_id] = kNoTrail;
    script::trail_add(self, other, self[v_id].Get(),
                      game::Arr({self[v_outline_col_i].Get(), self[v_outline_col_f].Get()}), game::Arr({0.33, 0}),
                      0.75, script::particles_set_value(self, other, 6), Value());
}

GAME_EVENT(o_sp_book, Step_0)
{
    self[v_col_t] += 1;
    const Value state = self[v_state].Get();
    const Value ystart = self[v_ystart].Get();
    const Value last = self[v_image_number].Get() - Value(1);
    if (Equal(state, kOpening)) {
        self[v_image_speed] = 0.25;
        self[v_y] = f_lerp(self, self[v_y].Get(), ystart - Value(12), 0.05);
        if (Greater(self[v_image_index].Get() + self[v_image_speed].Get(), last)) {
            self[v_state] = kOpen;
            self[v_t] = 0;
        }
    } else if (Equal(state, kOpen)) {
        self[v_image_speed] = 0;
        self[v_image_index] = last;
        self[v_y] = ystart - Value(12) + Value(2) * f_dsin(self, self[v_t].Get() * Value(2));
        self[v_t] += 1;
    } else if (Equal(state, kClosing)) {
        self[v_y] = f_lerp(self, self[v_y].Get(), ystart, 0.1);
        self[v_image_speed] = 0;
        self[v_image_index] = f_clamp(self, self[v_image_index].Get() - Value(0.25), 0, last);
        if (script::near(self, other, self[v_y].Get(), ystart, 0.5).Bool() && Equal(self[v_image_index].Get(), 0)) {
            self[v_state] = kClosed;
            self[v_t] = 0;
        }
    } else {
        self[v_t] += 1;
        self[v_y] = ystart + Value(4) * f_dsin(self, self[v_t].Get() * Value(2));
        self[v_image_speed] = 0;
        self[v_image_index] = 0;
    }
}

// Save here: the player's place (one pixel up) and the room's name.
GAME_EVENT(o_sp_book, Other_10)
{
    global[v_SAVE] = game::Arr({game::ObjectVar_Get(obj::parent_Player, v_x),
                                game::ObjectVar_Get(obj::parent_Player, v_y) - Value(1),
                                f_room_get_name(self, global[v_room].Get())});
    script::sfx_play(self, other, snd::snd_save);
    const Value step = Value(10) / script::game_get_settings(self, other, Name(v_VISUAL), Name(v_particles));
    for (Value angle = 0; Less(angle, 360); angle = angle + step) {
        const Self particle(f_instance_create_depth(self, self[v_x].Get(), self[v_y].Get(), self[v_depth].Get() + Value(5),
                                                    obj::o_vfx_save_particle).Target());
        particle[v_dir] = angle;
    }
    script::shaders_chroma_set_stable(self, other, 2);
    script::shaders_chroma_set_distance(self, other, 16);
    script::event_set_alarm(self, other, kSaveChain, global[v_room_speed].Get() * Value(2.25), Value());
}

GAME_EVENT(o_sp_book, Draw_0)
{
    const Value col = f_merge_colour(self, self[v_outline_col_i].Get(), self[v_outline_col_f].Get(),
                                     std::fabs(f_dsin(self, self[v_col_t].Get()).Real()));
    Value trail = self[v_trail_id].Get();
    if (trail.IsStruct())
        trail.Set(v_col, game::Arr({col, col}));
    const double outline = std::fabs(f_dcos(self, self[v_col_t].Get() / Value(3)).Real() * 0.25) + 0.75;
    script::draw_sprite_outline(self, other, self[v_sprite_index].Get(), self[v_image_index].Get(), self[v_x].Get(),
                                self[v_y].Get(), 1, 1, col, 1, outline);
}

} // namespace o_sp_book
