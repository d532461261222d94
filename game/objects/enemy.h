// What the individual enemies' Create events share after enemy_init: the
// record values they override and their two contact boxes.
#pragma once

#include "state.h"

namespace enemy {

// DATA's health (HP and HP_MAX), element, strength, score and experience.
inline void Override(kit::Self self, double hp, const char* type, const kit::Value& atk, double scr, double xp)
{
    kit::Value data = self[v_DATA].Get();
    data.Set(v_HP, hp);
    data.Set(v_HP_MAX, hp);
    data.Set(v_TYPE, type);
    data.Set(v_ATK, atk);
    data.Set(v_SCR, scr);
    data.Set(v_XP, xp);
}

// The hurtbox is the bounding box; the hitbox lies `inset` pixels inside it.
inline void Boxes(kit::Self self, kit::Other other, double inset)
{
    using kit::Value;
    const Value l = self[v_bbox_left].Get(), t = self[v_bbox_top].Get(), r = self[v_bbox_right].Get(),
                b = self[v_bbox_bottom].Get();
    self[v_hurtbox] = script::hitbox_set(self, other, l, t, r, b, 65280);
    self[v_hitbox] = script::hitbox_set(self, other, l + Value(inset), t + Value(inset), r - Value(inset), b - Value(inset), 255);
}

} // namespace enemy
