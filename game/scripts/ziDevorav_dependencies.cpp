// ziDevorav_dependencies: the console's own small helpers, kept here so the
// console leans on nothing else of the game: column padding, a readable
// print of any value, "#RRGGBB" to a colour number, whole-file text and JSON
// reads, one-call shader set-up from a struct of uniforms, and a surface
// drawn through the console's blur shader.
#include "state.h"

#include "value/error.h"

#include <string>
#include <vector>

namespace ziDevorav_dependencies {

using namespace kit;

namespace {

Value Blanks(int64_t n)
{
    return n > 0 ? Value(std::string(size_t(n), ' ')) : Value("");
}

// Padding on the right (to a column width, never cut) or, with right false,
// an indentation of exactly `length` blanks.
Value Pad(Self self, const Value& text, const Value& length, bool right)
{
    if (right)
        return text + Blanks(int64_t((length - f_string_length(self, text)).Real()));
    return Blanks(int64_t(length.Real())) + text;
}

// The containers being printed, outermost first: a value met again inside
// itself prints as a mark instead of recursing without end.
struct PrintPath {
    std::vector<const void*> open;
    bool Holds(const void* p) const
    {
        for (const void* q : open)
            if (q == p)
                return true;
        return false;
    }
};

const void* Identity(const Value& v)
{
    return v.IsArray() ? static_cast<const void*>(v.Raw()->arr) : static_cast<const void*>(v.Raw()->obj);
}

Value Print(Self self, const Value& value, const Value& level, PrintPath& path)
{
    const std::string type = f_typeof(self, value).Text();
    if (type == "string")
        return Value("\"") + value + Value("\"");
    if (type == "undefined" || type == "null")
        return type;
    if (type == "bool")
        return value.Bool() ? "true" : "false";
    if (type == "number" || type == "int32" || type == "int64")
        return f_string(self, value);
    if (type != "array" && type != "struct")
        return Value();
    const bool array = type == "array";
    const Value names = array ? Value() : f_variable_struct_get_names(self, value);
    const Value n = array ? f_array_length(self, value) : f_array_length(self, names);
    Value out = f_string(self, array ? "Array[{0}]" : "Struct[{0}]", n);
    if (path.Holds(Identity(value)))
        return out + Value(" <cycle>");
    path.open.push_back(Identity(value));
    const Value inner = level + Value(1);
    for (int32_t i = 0; Less(i, n); ++i) {
        out = out + Value("\n");
        if (array) {
            const Value line = f_string(self, "- [{0}] ", i) + Print(self, value.At(i), inner, path);
            out = out + Pad(self, line, Value(32) + Value(2) * (level - Value(1)), false);
        } else {
            const Value name = names.At(i);
            out = out + Pad(self, f_string(self, ".{0}", name), Value(32) - Value(4) * level, true) +
                  Print(self, f_variable_struct_get(self, value, name), inner, path);
        }
    }
    path.open.pop_back();
    return out;
}

} // namespace

GAME_SCRIPT(__ziDevorav_dep_string_pad)
{
    return Pad(self, args[0], args[1], Or(args[2], true).Bool());
}

GAME_SCRIPT(__ZiDevorav_dep_file_text_read_whole)
{
    const Value file = args[0];
    if (Less(file, 0))
        return "";
    Value text = "";
    while (!f_file_text_eof(self, file).Bool())
        text = text + f_file_text_readln(self, file);
    return text;
}

GAME_SCRIPT(__ziDevorav_dep_file_json_read)
{
    return f_json_parse(self, script::__ZiDevorav_dep_file_text_read_whole(self, other, args[0]));
}

// Blue, green and red pairs in that order, each hex digit shifted in; a
// character that is no digit counts as -1 and turns the value negative.
GAME_SCRIPT(__ziDevorav_dep_hex_to_dec)
{
    const Value s = f_string_delete(self, f_string_upper(self, args[0]), 1, 1);
    const Value t = f_string_copy(self, s, 5, 2) + f_string_copy(self, s, 3, 2) + f_string_copy(self, s, 1, 2);
    int64_t v = 0;
    for (int32_t i = 1; LessEq(i, f_string_length(self, t)); ++i) {
        const int64_t d = int64_t(f_string_pos(self, f_string_char_at(self, t, i), "0123456789ABCDEF").Real()) - 1;
        v = int64_t(uint64_t(v) << 4) | d;
    }
    return v;
}

GAME_SCRIPT(__ziDevorav_dep_value_to_string)
{
    PrintPath path;
    return Print(self, args[0], Or(args[1], 0), path);
}

// Groups "u_float" and "u_int" set scalars or arrays by name; "u_texture"
// binds textures to the shader's samplers. The shader stays selected.
GAME_SCRIPT(__ziDevorav_dep_shader_set_ext)
{
    struct Setters {
        const char* group;
        const Builtin* scalar;
        const Builtin* array;
    };
    static const Setters kSetters[] = {
        {"u_float", &f_shader_set_uniform_f, &f_shader_set_uniform_f_array},
        {"u_int", &f_shader_set_uniform_i, &f_shader_set_uniform_i_array},
    };
    const Value shader = f_floor(self, f_real(self, args[0])), uniforms = args[1];
    f_shader_set(self, shader);
    const Value groups = f_variable_struct_get_names(self, uniforms);
    for (int32_t g = 0; g < groups.Length(); ++g) {
        const std::string groupName = groups.At(g).Text();
        const Value group = f_variable_struct_get(self, uniforms, groups.At(g));
        const Value names = f_variable_struct_get_names(self, group);
        const Setters* setters = nullptr;
        for (const Setters& s : kSetters)
            if (groupName == s.group)
                setters = &s;
        for (int32_t i = 0; i < names.Length(); ++i) {
            const Value value = f_variable_struct_get(self, group, names.At(i));
            if (groupName == "u_texture") {
                f_texture_set_stage(self, f_shader_get_sampler_index(self, shader, names.At(i)), value);
                continue;
            }
            const Value handle = f_shader_get_uniform(self, shader, names.At(i));
            if (setters == nullptr) {
                Error_Report("argument is not a method, unable to call");
                continue;
            }
            (f_is_array(self, value).Bool() ? *setters->array : *setters->scalar)(self, handle, value);
        }
    }
    return Value();
}

GAME_SCRIPT(__ziDevorav_dep_draw_surface_blur)
{
    const Value surface = args[0], amount = args[1];
    if (!f_surface_exists(self, surface).Bool())
        return Value();
    const Value w = f_surface_get_width(self, surface), h = f_surface_get_height(self, surface);
    Value uniforms = Value::NewStruct();
    Value floats = Value::NewStruct();
    floats.Set(v_size, game::Arr({w, h, Value(25) * amount}));
    uniforms.Set(v_u_float, floats);
    script::__ziDevorav_dep_shader_set_ext(self, other, sh::sh_console_blur, uniforms);
    f_draw_surface_ext(self, surface, args[2], args[3], Or(args[4], 1), Or(args[5], 1), Or(args[6], 0),
                       Or(args[7], -1), Or(args[8], 1));
    f_shader_reset(self);
    return Value();
}

GAME_GLOBAL_SCRIPT(ziDevorav_dependencies) {}

} // namespace ziDevorav_dependencies
