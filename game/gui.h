// What the menus' GUI drawing shares beyond the script functions of _GUI_SCRIPTS.
#pragma once

#include "kit/kit.h"

namespace game {

// A menu's backdrop over its GUI (vw_w x vw_h) at its bg_alpha: the top
// colour of its bg_colour down to half the height, a gradient from the top
// colour to the bottom one down to three quarters, the bottom colour below.
void Menu_Backdrop(kit::Self self);

// The HUD draws its text layer over the GUI as its two bands of rows that
// hold texts (the panel's at the top, the use-item key's at the bottom),
// where the rows between are all clear; false draws the whole layer (for
// comparing the two).
extern bool g_HudTextInBands;

} // namespace game
