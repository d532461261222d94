// lib_shortcuts: short forms of longer runner calls that the rest of the
// game's code uses everywhere (destroying, measuring, tracing, views, GUI).
#include "game.h"

#include <string>

namespace lib_shortcuts {

using namespace kit;

namespace {

// The size of a value by its typeof; kinds not listed measure -1.
struct SizeRule {
    const char* type;
    Value (*size)(Self self, Other other, const Value& v);
};
Value TextSize(Self self, Other other, const Value& v)
{
    return script::get_size(self, other, f_string(self, v));
}
const SizeRule kSizes[] = {
    {"array", [](Self self, Other, const Value& v) { return f_array_length(self, v); }},
    {"struct",
     [](Self self, Other other, const Value& v) {
         return script::get_size(self, other, script::struct_keys(self, other, v));
     }},
    {"string", [](Self self, Other, const Value& v) { return f_string_length(self, v); }},
    {"number", TextSize},
    {"int32", TextSize},
    {"int64", TextSize},
    {"bool", [](Self, Other, const Value&) { return Value(1); }},
};

// The message built-in run through script_execute_ext with every argument
// (it shows the first); without any, an empty message rather than a call
// that leaves the built-in's one argument out.
Value Message(Self self, const Builtin& message, const Args& args)
{
    Value list = Value::NewArray();
    for (int32_t i = 0; i < args.Count(); ++i)
        list[i] = args[i];
    if (args.Count() == 0)
        list[0] = "";
    f_script_execute_ext(self, message.Id(), list);
    return Value();
}

Value ViewEdge(Self self, const Builtin& edge, const Value& view)
{
    const int32_t index = Or(view, global[v_view_current]).Int();
    return edge(self, self[v_view_camera][index].Get());
}

} // namespace

GAME_SCRIPT(del)
{
    f_instance_destroy(self, Or(args[0], self[v_id]), Or(args[1], true));
    return Value();
}

GAME_SCRIPT(get_size)
{
    const Value v = args[0];
    const std::string type = f_typeof(self, v).Text();
    for (const SizeRule& rule : kSizes)
        if (type == rule.type)
            return rule.size(self, other, v);
    return -1;
}

GAME_SCRIPT(trace)
{
    std::string text;
    for (int32_t i = 0; i < args.Count(); ++i)
        text += f_string(self, args[i]).Text();
    f_show_debug_message(self, text);
    return Value();
}

GAME_SCRIPT(alert) { return Message(self, f_show_message, args); }
GAME_SCRIPT(alert_async) { return Message(self, f_show_message_async, args); }
GAME_SCRIPT(view_get_x) { return ViewEdge(self, f_camera_get_view_x, args[0]); }
GAME_SCRIPT(view_get_y) { return ViewEdge(self, f_camera_get_view_y, args[0]); }
GAME_SCRIPT(gui_mouse_x) { return f_device_mouse_x_to_gui(self, 0); }
GAME_SCRIPT(gui_mouse_y) { return f_device_mouse_y_to_gui(self, 0); }
GAME_SCRIPT(gui_width) { return f_display_get_gui_width(self); }
GAME_SCRIPT(gui_height) { return f_display_get_gui_height(self); }
GAME_SCRIPT(int) { return f_floor(self, f_real(self, args[0])); }

GAME_GLOBAL_SCRIPT(lib_shortcuts) {}

} // namespace lib_shortcuts
