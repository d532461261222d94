// lib_shortcuts: short forms of longer runner calls that the rest of the
// game's code uses everywhere (destroying, measuring, tracing, views, GUI).
#include "game_index.h"
#include "kit/kit.h"

#include <string>

using namespace kit;

namespace {

Builtin f_instance_destroy{"instance_destroy"}, f_typeof{"typeof"}, f_array_length{"array_length"},
    f_string_length{"string_length"}, f_string{"string"}, f_show_debug_message{"show_debug_message"},
    f_script_execute_ext{"script_execute_ext"}, f_show_message{"show_message"},
    f_show_message_async{"show_message_async"}, f_camera_get_view_x{"camera_get_view_x"},
    f_camera_get_view_y{"camera_get_view_y"}, f_device_mouse_x_to_gui{"device_mouse_x_to_gui"},
    f_device_mouse_y_to_gui{"device_mouse_y_to_gui"}, f_display_get_gui_width{"display_get_gui_width"},
    f_display_get_gui_height{"display_get_gui_height"}, f_floor{"floor"}, f_real{"real"};
BuiltinVar v_id{"id"}, v_view_current{"view_current"}, v_view_camera{"view_camera"};

// The size of a value by its typeof; kinds not listed measure -1.
struct SizeRule {
    const char* type;
    Value (*size)(Self self, Other other, const Value& v);
};
Value TextSize(Self self, Other other, const Value& v)
{
    return Call(code::ovl_Script_get_size, self, other, f_string(self, v));
}
const SizeRule kSizes[] = {
    {"array", [](Self self, Other, const Value& v) { return f_array_length(self, v); }},
    {"struct",
     [](Self self, Other other, const Value& v) {
         return Call(code::ovl_Script_get_size, self, other, Call(code::ovl_Script_struct_keys, self, other, v));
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
        list.Set(i, args[i]);
    if (args.Count() == 0)
        list.Set(0, "");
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

GAME_GLOBAL_SCRIPT(lib_shortcuts)
{
    Globals_Bind({{"del", ovl_Script_del},
                  {"get_size", ovl_Script_get_size},
                  {"trace", ovl_Script_trace},
                  {"alert", ovl_Script_alert},
                  {"alert_async", ovl_Script_alert_async},
                  {"view_get_x", ovl_Script_view_get_x},
                  {"view_get_y", ovl_Script_view_get_y},
                  {"gui_mouse_x", ovl_Script_gui_mouse_x},
                  {"gui_mouse_y", ovl_Script_gui_mouse_y},
                  {"gui_width", ovl_Script_gui_width},
                  {"gui_height", ovl_Script_gui_height},
                  {"int", ovl_Script_int}});
    return Value();
}
