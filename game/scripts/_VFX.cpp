// _VFX: the one way the game spawns its short-lived effect objects: any
// effect by object, dust puffs on the ground and under a ceiling, debris in
// front of and behind the scene, and fading silhouettes of an instance.
#include "state.h"

namespace _VFX {

using namespace kit;

namespace {

constexpr int32_t kNoone = -4;
constexpr int32_t kEffectDepth = -25;

// Dust at the point, and a mirrored puff the other way when both are asked for.
void Dust(Self self, Other other, const Args& args, int32_t object)
{
    const bool both = Or(args[2], true).Bool();
    const Value offset = Or(args[3], 0);
    script::vfx_create(self, other, args[0] + offset, args[1], object);
    if (!both)
        return;
    const Value mirrored = script::vfx_create(self, other, args[0] - offset, args[1], object);
    Self(mirrored.Target())[v_image_xscale] = -1;
}

} // namespace

// The effect plays its sound unless `sound` is false; `mute` is set once
// its Create event has run.
GAME_SCRIPT(vfx_create)
{
    const Value sound = Or(args[3], true);
    if (Equal(args[2], kNoone))
        return kNoone;
    const Value made = f_instance_create_depth(self, args[0], args[1], kEffectDepth, args[2]);
    Self(made.Target())[v_mute] = !sound.Bool();
    return made;
}

GAME_SCRIPT(vfx_create_dust_bottom)
{
    Dust(self, other, args, obj::o_vfx_smoke_land);
    return Value();
}

GAME_SCRIPT(vfx_create_dust_top)
{
    Dust(self, other, args, obj::o_vfx_smoke_roof);
    return Value();
}

GAME_SCRIPT(vfx_create_debris)
{
    const Value made = script::vfx_create(self, other, args[0], args[1], obj::o_vfx_debris);
    const Self piece(made.Target());
    piece[v_xspd] = args[2];
    piece[v_yspd] = args[3];
    piece[v_image_index] = script::irand(self, other, 6);
    return made;
}

GAME_SCRIPT(vfx_create_debris_back)
{
    const Value collide = Or(args[4], true);
    const Value made = script::vfx_create(self, other, args[0], args[1], obj::o_vfx_debris_back);
    const Self piece(made.Target());
    piece[v_xspd] = args[2];
    piece[v_yspd] = args[3];
    piece[v_image_index] = script::irand(self, other, 2, 6);
    piece[v_can_collide] = collide;
    piece[v_can_splash] = collide;
    return made;
}

// A copy of the calling instance's frame where it stands.
GAME_SCRIPT(vfx_create_silhouette)
{
    const Value grow = Or(args[1], 1.001), decay = Or(args[2], 0.9);
    const Value made = script::vfx_create(self, other, self[v_x].Get(), self[v_y].Get(), obj::o_vfx_silhouette);
    const Self copy(made.Target());
    copy[v_color] = args[0];
    copy[v_scale_grow] = grow;
    copy[v_alpha_decay] = decay;
    for (const Var* v : {&v_sprite_index, &v_image_index, &v_image_angle, &v_image_xscale, &v_image_yscale})
        copy[*v] = self[*v].Get();
    return made;
}

GAME_GLOBAL_SCRIPT(_VFX) {}

} // namespace _VFX
