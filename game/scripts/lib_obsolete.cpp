// lib_obsolete: older names kept alive; every call warns, then forwards.
#include "game_index.h"
#include "kit/kit.h"

using namespace kit;

namespace {

Builtin f_string{"string"}, f_variable_clone{"variable_clone"};

void Warn(Self self, Other other, const char* obsolete, const char* replacement)
{
    Call(code::ovl_Script___obsolete_trace, self, other, obsolete, replacement);
}

} // namespace

GAME_SCRIPT(__obsolete_trace)
{
    Call(code::ovl_Script_trace, self, other,
         f_string(self, "(OVL-Extended) - WARNING! Function '{0}' is obsolete and will be deprecated. Try using '{1}'.",
                  args[0], args[1]));
    return Value();
}

GAME_SCRIPT(file_to_json)
{
    Warn(self, other, "file_to_json", "file_json_read");
    return Call(code::ovl_Script_file_json_read, self, other, args[0]);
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

GAME_GLOBAL_SCRIPT(lib_obsolete)
{
    Globals_Bind({{"__obsolete_trace", ovl_Script___obsolete_trace},
                  {"file_to_json", ovl_Script_file_to_json},
                  {"string_fill_zero", ovl_Script_string_fill_zero},
                  {"struct_copy", ovl_Script_struct_copy}});
    return Value();
}
