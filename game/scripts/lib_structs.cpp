// lib_structs: member names, a shallow merge, a membership test and a
// shallow equality test over structs.
#include "game.h"

namespace lib_structs {

using namespace kit;

GAME_SCRIPT(struct_keys)
{
    return f_variable_struct_get_names(self, args[0]);
}

// The source wins every name it has; with add_missing false only names the
// target holds with a value are overwritten. Shallow: values are shared.
GAME_SCRIPT(struct_merge)
{
    const Value target = args[0], source = args[1];
    const bool addMissing = Or(args[2], true).Bool();
    const Value names = f_variable_struct_get_names(self, source);
    for (int32_t i = 0; i < names.Length(); ++i) {
        const Value name = names.At(i);
        if (!addMissing && f_variable_struct_get(self, target, name).IsUndefined())
            continue;
        f_variable_struct_set(self, target, name, f_variable_struct_get(self, source, name));
    }
    return target;
}

GAME_SCRIPT(struct_key_exists)
{
    return f_array_contains(self, script::struct_keys(self, other, args[0]), args[1]);
}

// Shallow: members compare as script values do (numbers within the epsilon,
// references by identity). A member holding undefined never compares equal.
GAME_SCRIPT(struct_equal)
{
    const Value a = args[0], b = args[1];
    const Value names = script::struct_keys(self, other, a);
    if (!Equal(script::get_size(self, other, a), script::get_size(self, other, b)))
        return false;
    for (int32_t i = 0; i < names.Length(); ++i) {
        const Value name = names.At(i);
        const Value mine = f_variable_struct_get(self, a, name), theirs = f_variable_struct_get(self, b, name);
        if (theirs.IsUndefined() || !Equal(mine, theirs))
            return false;
    }
    return true;
}

GAME_GLOBAL_SCRIPT(lib_structs) {}

} // namespace lib_structs
