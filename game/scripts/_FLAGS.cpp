// _FLAGS: the story flags per act and the flags that outlive the save slots.
#include "state.h"

#include <functional>
#include <string>

namespace _FLAGS {

using namespace kit;

namespace {

// A flag read as the game reads it inside its try block: a read outside the
// arrays is logged with the error's long text and answers -1.
Value Read(Self self, const std::function<Value()>& read)
{
    Value out;
    std::string message;
    if (!game::Script_Try([&] { out = read(); }, &message)) {
        game::Log_Line(code::ovl_Script_log_error, self, {message});
        return -1;
    }
    return out;
}

// An unset flag, and the width of a new act's row.
constexpr int32_t kUnset = -1, kRowLength = 256;

} // namespace

// A flag past the end of its row, or of an act past the last row, grows the
// arrays with unset flags (-1) around it, as a new file's rows hold them:
// a neighbour that was never set must not read as set to 0.
GAME_SCRIPT(flag_set)
{
    const Value act = Or(args[0], global[v_ACT].Get()), flag = Or(args[1], 0), value = Or(args[2], false);
    Value events = global[v_flags_events].Get();
    for (int32_t a = events.Length(); a <= act.Int(); ++a)
        events[a] = game::Array_Filled(kRowLength, kUnset);
    Value row = game::Element_Or(events, act.Int());
    if (!row.IsArray())
        row = game::Array_Filled(kRowLength, kUnset);
    for (int32_t f = row.Length(); f < flag.Int(); ++f)
        row[f] = kUnset;
    row[flag.Int()] = value;
    events[act.Int()] = row;
    global[v_flags_events] = events;
    return Value();
}

GAME_SCRIPT(flag_get)
{
    const Value act = Or(args[0], global[v_ACT].Get()), flag = Or(args[1], 0);
    return Read(self, [&] { return f_array_get(self, f_array_get(self, global[v_flags_events].Get(), act), flag); });
}

// No try block here: a read outside the arrays is the caller's error.
GAME_SCRIPT(flag_destroy_instance)
{
    const Value flag = f_array_get(self, f_array_get(self, global[v_flags_events].Get(), args[0]), args[1]);
    if (!Equal(flag, args[2]))
        return false;
    script::del(self, other, self[v_id].Get(), Value());
    return true;
}

GAME_SCRIPT(flag_persistent_set)
{
    Value flags = global[v_flags_persistent].Get();
    flags[Or(args[0], 0).Int()] = Or(args[1], false);
    global[v_flags_persistent] = flags;
    return Value();
}

GAME_SCRIPT(flag_persistent_get)
{
    const Value flag = Or(args[0], 0);
    return Read(self, [&] { return f_array_get(self, global[v_flags_persistent].Get(), flag); });
}

GAME_GLOBAL_SCRIPT(_FLAGS) {}

} // namespace _FLAGS
