// lib_game: the launch parameters as an array, the value after a named
// parameter, a presence test, and stopping with an error in one call.
#include "game.h"

namespace lib_game {

using namespace kit;

namespace {

// The function's own list of parameters, taken on its first call.
Value ParamsList(Self self, Other other, ScriptFunction function)
{
    const Ref list = Statics(function)[v__params_list];
    if (list.Get().IsUndefined())
        list = script::game_params(self, other);
    return list.Get();
}

Value FindParam(Self self, Other other, const Value& list, const Value& name)
{
    return script::array_find_index_by_value(self, other, list, name);
}

} // namespace

GAME_SCRIPT(game_params)
{
    const Ref count = Statics(ovl_Script_game_params)[v__param_count];
    if (count.Get().IsUndefined())
        count = f_parameter_count(self);
    const Value params = Value::NewArray();
    for (int32_t i = 0; Less(i, count.Get()); ++i)
        f_array_push(self, params, f_parameter_string(self, i));
    return params;
}

// The token after the first equal to name; name itself when it is the last;
// 0 when none is equal.
GAME_SCRIPT(game_get_param_value)
{
    const Value list = ParamsList(self, other, ovl_Script_game_get_param_value);
    const Value index = FindParam(self, other, list, args[0]);
    if (Equal(index, -1))
        return 0;
    return list.At(f_min(self, index + Value(1), Value(list.Length()) - Value(1)).Int());
}

GAME_SCRIPT(game_get_param_exists)
{
    const Value list = ParamsList(self, other, ovl_Script_game_get_param_exists);
    return (FindParam(self, other, list, args[0]) + Value(1)).Bool();
}

// Raises the script error "Error: <message>"; control does not come back.
GAME_SCRIPT(game_throw_error)
{
    f_show_error(self, f_string(self, "Error: {0}", args[0]), true);
    return Value();
}

GAME_GLOBAL_SCRIPT(lib_game) {}

} // namespace lib_game
