// o_env_corruption: a patch of corrupted reality: a flickering cloud of
// coloured blocks, hexadecimal digits and torn pieces of the game's own
// sprites, repainted several times a second onto a surface of its own and
// added onto the scene with a slowly pulsing opacity. The placed sprite,
// scaled, sizes the patch; qty sets the density and spd the pace.
#include "state.h"

#include <cmath>

namespace o_env_corruption {

using namespace kit;

namespace {

constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;
constexpr int32_t kMargin = 12;
constexpr int32_t kHighestSprite = 257;
constexpr double kWhite = 16777215, kBlack = 0;

// Surface pixels: the patch starts kMargin in from the surface's corner.
void Item(Self self, Other other)
{
    const Value cx = script::rand(self, other, 0, self[v_width].Get() + Value(kMargin));
    const Value cy = script::rand(self, other, 0, self[v_height].Get() + Value(kMargin));
    const Value w = script::irand(self, other, 12), h = script::irand(self, other, 12);
    const Value c = f_make_colour_hsv(self, script::irand(self, other, 255), 255, 128);
    f_draw_set_alpha(self, 1);
    if (script::rng(self, other, 0.75).Bool()) {
        f_draw_set_colour(self, c);
        f_draw_rectangle(self, cx, cy, cx + w, cy + h, false);
    }
    if (script::rng(self, other, 0.66).Bool()) {
        std::string s;
        const Value k = script::irand(self, other, 1, 2);
        const Value chars = self[v_chars_to_write].Get();
        for (int32_t i = 0; i < k.Int(); ++i)
            s += f_string_copy(self, chars, script::irand(self, other, self[v_chars_len].Get()), 1).Text();
        f_draw_set_font(self, f_choose(self, script::font_get(self, other, 0), script::font_get(self, other, 4)));
        f_draw_set_colour(self, script::choose_rate(self, other, game::Arr({kWhite, 0.33}), game::Arr({kBlack, 0.33}),
                                                    game::Arr({c, 0.34})));
        script::draw_set_align(self, other, 1, 1);
        f_draw_text(self, cx + script::irand(self, other, 12), cy + script::irand(self, other, 12), s);
    }
    if (script::rng(self, other, 0.33).Bool()) {
        // Sprites that are not there, and nine-slice ones, give no piece.
        const Value spr = script::irand(self, other, kHighestSprite);
        if (!f_sprite_exists(self, spr).Bool() ||
            f_variable_struct_get(self, f_sprite_get_nineslice(self, spr), Name(v_enabled)).Bool())
            return;
        f_draw_sprite_part(self, spr, script::irand(self, other, f_sprite_get_number(self, spr)),
                           script::irand(self, other, 0, f_sprite_get_width(self, spr) - w),
                           script::irand(self, other, 0, f_sprite_get_height(self, spr) - h),
                           w + script::irand(self, other, 24), h + script::irand(self, other, 24),
                           cx + script::irand(self, other, 12), cy + script::irand(self, other, 12));
    }
}

} // namespace

GAME_EVENT(o_env_corruption, PreCreate_0)
{
    f_event_inherited(self);
    self[v_qty] = 1;
    self[v_spd] = 1;
}

GAME_EVENT(o_env_corruption, Create_0)
{
    self[v_depth] = -899;
    self[v_t] = 0;
    self[v_alpha_t] = script::rand(self, other, 1000);
    self[v_width] = self[v_sprite_width].Get();
    self[v_height] = self[v_sprite_height].Get();
    self[v_surf_corrupted] = -1;
    self[v_chars_to_write] = "0123456789ABCDEF?";
    self[v_chars_len] = f_string_length(self, self[v_chars_to_write].Get());
}

// A repaint every room_speed / (16 spd) steps, or whenever the surface is
// missing; the opacity swings between 0.66 and 0.99 over 45 seconds.
GAME_EVENT(o_env_corruption, Draw_0)
{
    self[v_t] += 1;
    // At spd 0 the limit is infinite: the pattern stays until the surface is lost.
    const double limit = global[v_room_speed].Real() / (16 * self[v_spd].Real());
    if (!f_surface_exists(self, self[v_surf_corrupted].Get()).Bool() || !Less(self[v_t].Get(), Value(limit))) {
        f_event_user(self, 0);
        self[v_t] = 0;
    }
    f_gpu_set_blendmode(self, kBlendAdd);
    const double phase = (self[v_alpha_t].Real() + global[v_current_time].Real()) / 250;
    const Value opacity = Value(std::fabs(0.33 * f_dcos(self, phase).Real()) + 0.66);
    f_draw_surface_ext(self, self[v_surf_corrupted].Get(), self[v_x].Get() - Value(kMargin),
                       self[v_y].Get() - Value(kMargin), 1, 1, 0, -1, opacity);
    f_gpu_set_blendmode(self, kBlendNormal);
}

// The repaint: round(qty x 6 x image_xscale) items on a cleared surface.
GAME_EVENT(o_env_corruption, Other_10)
{
    if (!f_surface_exists(self, self[v_surf_corrupted].Get()).Bool())
        self[v_surf_corrupted] = f_surface_create(self, self[v_width].Get() + Value(2 * kMargin),
                                                  self[v_height].Get() + Value(2 * kMargin));
    f_surface_set_target(self, self[v_surf_corrupted].Get());
    f_draw_clear_alpha(self, 0, 0);
    const int32_t n = f_round(self, self[v_qty].Get() * Value(6) * self[v_image_xscale].Get()).Int();
    for (int32_t i = 0; i < n; ++i)
        Item(self, other);
    f_surface_reset_target(self);
}

GAME_EVENT(o_env_corruption, CleanUp_0) { f_surface_free(self, self[v_surf_corrupted].Get()); }

} // namespace o_env_corruption
