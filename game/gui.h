// What the menus' GUI drawing shares beyond the script functions of _GUI_SCRIPTS.
#pragma once

#include "kit/kit.h"

namespace game {

// A menu's backdrop over its GUI (vw_w x vw_h) at its bg_alpha: the top
// colour of its bg_colour down to half the height, a gradient from the top
// colour to the bottom one down to three quarters, the bottom colour below.
void Menu_Backdrop(kit::Self self);

} // namespace game
