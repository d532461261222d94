// The action-key layer's table, for the input controller: the member of the
// control maps and of the KeyState record that an action number names.
#pragma once

#include "state.h"

namespace game {

// The member an action number names (1 to 17; 11 to 13 are all use_item);
// null for any other value.
const kit::Var* Action_Member(const kit::Value& action);

// The controller's step rule for one action: 1 (PRESS) where key_press of
// mode 1 is true, else 3 (RELEASE) for mode 3, else 2 (HOLD) for mode 2, else
// 0; the map, the binding and the device read once for the three tests.
int32_t Action_StepState(kit::Self self, const kit::Value& action);

// A record's member by its handle: what variable_struct_get of the member's
// name reads (undefined where it has none), without the name's string being
// made and looked up on every call. A value that is not a struct is read by
// the name, as variable_struct_get reads it.
kit::Value Action_Read(kit::Self self, const kit::Value& record, const kit::Var* member);

// The member written as variable_struct_set writes it by the member's name.
void Action_Write(kit::Self self, const kit::Value& record, const kit::Var* member, const kit::Value& value);

} // namespace game
