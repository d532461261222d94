// Calling built-in routines directly, as the game's code does, for built-ins
// that a group registers later: CallRoutine of ds_support.h.
#pragma once

#include "ds_support.h"
