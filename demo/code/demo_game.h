// The demo game's native code: its compiled-game record, linked into
// runner_demo before the runner starts.
#pragma once

#include "code/compiled_game.h"

// The record: one native function per name of game.json's "code" list, in
// that order, with the handles the code reaches the runner through.
const CompiledGameInfo* DemoGame_Info();
