// lib_obsolete: older names kept alive; every call warns, then forwards.
#include "game.h"

namespace lib_obsolete {

using namespace kit;

namespace {

void Warn(Self self, Other other, const char* obsolete, const char* replacement)
{
    script::__obsolete_trace(self, other, obsolete, replacement);
}

} // namespace

GAME_SCRIPT(__obsolete_trace)
{
    script::trace(self, other,
         f_string(self, "(OVL-Extended) - WARNING! Function '{0}' is obsolete and will be deprecated. Try using '{1}'.",
                  args[0], args[1]));
    return Value();
}

GAME_SCRIPT(file_to_json)
{
    Warn(self, other, "file_to_json", "file_json_read");
    return script::file_json_read(self, other, args[0]);
}

GAME_SCRIPT(string_fill_zero)
{
    Warn(self, other, "string_fill_zero", "string_pad_left or string_pad_right");
    const int32_t pad = Or(args[2], true).Bool() ? code::ovl_Script_string_pad_left : code::ovl_Script_string_pad_right;
    return Call(pad, self, other, args[0], "0", args[1]);
}

GAME_SCRIPT(struct_copy)
{
    Warn(self, other, "struct_copy", "variable_clone");
    return f_variable_clone(self, args[0]);
}

GAME_GLOBAL_SCRIPT(lib_obsolete) {}

} // namespace lib_obsolete
