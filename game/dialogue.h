// What the dialogue objects share beyond the script functions of _TEXTBOXS.
#pragma once

#include "kit/kit.h"

namespace game {

// Whether dialogue `id` has a file of its own: a dialogue without one reads
// as the one placeholder message for every index, so it has no end mark and
// its readers take the placeholder as its last message.
bool Dialogue_Exists(kit::Self self, const kit::Value& id);

} // namespace game
