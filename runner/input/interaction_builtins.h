// The interaction built-ins: key and mouse-button checks, the key map,
// clearing input, the runner's dialogs, error reports and the high-score
// table (the Interaction row of the built-in groups).
#pragma once

#include <cstdint>

// Registers the group (the dialog caption first); the virtual keyboard and
// the gesture settings only for games of major version 2 or more.
void InteractionFunctions_Register();

// keyboard_check's rule: 0 no key held, 1 any key held, 2..255 that key, anything else false.
bool Keyboard_CheckKey(int32_t key);
// keyboard_check_direct with the key: the keyboard's state now, not the step's.
bool Keyboard_CheckDirect(int32_t key);
