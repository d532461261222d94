// _TRAILS: after-image trails. A Trail record says whom it follows and how
// its after-images look and fade; trail_add registers one per instance with
// the room's trail controller, which calls the record's spawn on its rhythm.
#include "state.h"

#include "code/calls.h"

namespace _TRAILS {

using namespace kit;

namespace {

// A variable of the followed instance.
Value Owner(Self record, const Var& v) { return ReadThrough(record[v_inst_index].Get(), v, record, record); }

// One after-image of the followed instance where it stands, just behind
// it; none while it has not moved this step.
Value Spawn(Self self, Other, const Args&)
{
    if (Equal(Owner(self, v_x), Owner(self, v_xprevious)) && Equal(Owner(self, v_y), Owner(self, v_yprevious)))
        return Value();
    const Value made = f_instance_create_depth(self, Owner(self, v_x), Owner(self, v_y),
                                               Owner(self, v_depth) + Value(1), obj::o_vfx_trail);
    const Self image(made.Target());
    const Value colours = self[v_color].Get(), alphas = self[v_alpha].Get();
    image[v_color_init] = colours.At(0);
    image[v_color_end] = colours.At(1);
    image[v_alpha_init] = f_min(self, Owner(self, v_image_alpha), alphas.At(0));
    image[v_alpha_end] = alphas.At(1);
    image[v_decay] = self[v_decay].Get();
    image[v_blend] = self[v_blend].Get();
    for (const Var* v : {&v_sprite_index, &v_image_index, &v_image_xscale, &v_image_yscale, &v_image_angle})
        image[*v] = Owner(self, *v);
    image[v_image_alpha] = alphas.At(0);
    image[v_image_blend] = colours.At(0);
    return Value();
}

RValue* TrailSpawn(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args)
{
    return Script_Run("ovl_Script_Trail_spawn", self, other, result, argc, args, Spawn);
}

} // namespace

GAME_SCRIPT(Trail)
{
    Value record = game::Struct_Of({{&v_inst_index, args[0]},
                                    {&v_color, args[1]},
                                    {&v_alpha, args[2]},
                                    {&v_decay, args[3]},
                                    {&v_interval, args[4]},
                                    {&v_blend, Or(args[5], false)}});
    Value spawn;
    Method_Create(spawn.Raw(), TrailSpawn, record.Object());
    record.Set(v_spawn, spawn);
    return record;
}

// The new record, or -1 when the instance already has a live trail.
GAME_SCRIPT(trail_add)
{
    const Value inst = args[0];
    const Value colours = Or(args[1], game::Arr({0xFFFFFF, 0}));
    const Value alphas = Or(args[2], game::Arr({1, 0}));
    const Value decay = Or(args[3], 0.95), interval = Or(args[4], 1), blend = Or(args[5], false);
    const Self controller(script::instance_create_unique(self, other, 0, 0, obj::o_Controller_trail).Target());
    Value list = controller[v_trails_list].Get();
    // A controller made while a room change is pending has not run its Create
    // (the runner holds a leaving room's events back) and has no list yet:
    // it starts one here, as its Create would.
    if (!list.IsArray()) {
        list = Value::NewArray();
        controller[v_trails_list] = list;
        controller[v_trails_t] = 0;
    }
    for (int32_t i = 0; i < list.Length(); ++i) {
        const Value entry = list.At(i);
        if (entry.IsStruct() && Equal(entry.Get(v_inst_index), inst))
            return -1;
    }
    const Value record = script::Trail(self, other, inst, colours, alphas, decay, interval, blend);
    f_array_push(self, list, record);
    return record;
}

GAME_GLOBAL_SCRIPT(_TRAILS) {}

} // namespace _TRAILS
