// o_interact_hp_flower: a flower that heals the hurt player standing in it,
// one point at a time: a tenth of the maximum health a second, after 1.33
// seconds of contact in all, until its store of points is spent.
#include "state.h"

namespace o_interact_hp_flower {

using namespace kit;

namespace {

constexpr int32_t kGeneralSystem = 2, kHealParticle = 15;

// The current player's record.
Value PlayerRecord(Self self)
{
    return f_ds_list_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_players_list),
                                global[v_Player_id].Get());
}

} // namespace

GAME_EVENT(o_interact_hp_flower, PreCreate_0)
{
    f_event_inherited(self);
    self[v_HEAL_MAX] = 99999999;
}

GAME_EVENT(o_interact_hp_flower, Create_0)
{
    self[v_image_index] = 0;
    self[v_image_speed] = 0;
    self[v_depth] = -1;
    self[v_hp_t] = 0;
    self[v_heal_t] = 0;
    self[v_heal_per_sec] = PlayerRecord(self).Get(v_TOTAL).Get(v_HP) / Value(10);
    self[v_heal_ps] = script::particles_get_system(self, other, kGeneralSystem);
    self[v_heal_p] = script::particles_get_particle(self, other, kHealParticle);
    self[v_heal_em] = f_part_emitter_create(self, self[v_heal_ps].Get());
}

GAME_EVENT(o_interact_hp_flower, Collision_o_Player_Zode)
{
    if (!Greater(self[v_HEAL_MAX].Get(), 0))
        return;
    Value base = PlayerRecord(self).Get(v_BASE);
    if (!Less(base.Get(v_HP), PlayerRecord(self).Get(v_TOTAL).Get(v_HP)))
        return;
    self[v_hp_t] += 1;
    self[v_heal_t] += 1;
    const Value speed = global[v_room_speed].Get();
    if (Greater(self[v_hp_t].Get(), speed * Value(1.33)) &&
        GreaterEq(self[v_heal_t].Get(), speed / self[v_heal_per_sec].Get())) {
        base.Set(v_HP, base.Get(v_HP) + Value(1));
        self[v_HEAL_MAX] -= 1;
        script::particles_emitter_on_self(self, other, self[v_heal_ps].Get(), self[v_heal_em].Get(),
                                          self[v_heal_p].Get(), script::irand(self, other, 1, 3));
        self[v_heal_t] = 0;
    }
}

// The emitter lives in the shared system: it goes with the flower.
GAME_EVENT(o_interact_hp_flower, CleanUp_0) { f_part_emitter_destroy(self, self[v_heal_ps].Get(), self[v_heal_em].Get()); }

} // namespace o_interact_hp_flower
