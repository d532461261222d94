// The ds_* built-in functions and the direct grid entry points of the game's code.
#pragma once

#include "value/rvalue.h"

#include <cstdint>

// Registers the 136 ds_* built-ins in their fixed order (the game's code
// calls built-ins by index).
void DS_RegisterFunctions();

// Re-registers ds_grid_get and ds_grid_set by name with their checked
// (reporting) or unchecked routines.
void DS_SelectGridAccessors(bool checked);
// ovl_release_mode: below 0.5 checked, else unchecked; the routines follow.
void DS_SetReleaseMode(double argument);

// The game's code reads and writes grid cells through these. Checked: a grid
// index that is not live is a script error, a cell outside the grid a debug
// line (the result stays undefined, nothing is written). Unchecked: the same
// cases pass silently.
RValue* DS_Grid_GetChecked(RValue* result, int32_t grid, int32_t x, int32_t y);
void DS_Grid_SetChecked(int32_t grid, int32_t x, int32_t y, const RValue* value);
