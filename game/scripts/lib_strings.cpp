// lib_strings: containment, title case, removing several substrings, padding.
// Counting and indexing are the string built-ins', in UTF-8 characters.
#include "game.h"

#include <string>

namespace lib_strings {

using namespace kit;

namespace {

// Copies of pad, once per step of a counter from 0 while below length minus
// the text's length (so a fractional count rounds up). Adding a pad that is
// no string fails as script addition does.
Value Padding(Self self, const Value& text, const Value& pad, const Value& length)
{
    const Value count = length - f_string_length(self, text);
    Value padding = "";
    for (Value i = 0; Less(i, count); i = i + Value(1))
        padding = padding + pad;
    return padding;
}

} // namespace

GAME_SCRIPT(string_contains)
{
    return Greater(f_string_pos(self, args[1], args[0]), 0);
}

// A character is upper-cased when the marker is one blank: at the start, and
// after a blank that was itself not upper-cased. Only blanks start words and
// nothing is lowered, so runs of blanks alternate.
GAME_SCRIPT(string_title)
{
    const Value text = args[0];
    const int32_t length = f_string_length(self, text).Int();
    std::string out, previous = " ";
    for (int32_t i = 1; i <= length; ++i) {
        const std::string c = f_string_copy(self, text, i, 1).Text();
        if (previous == " ") {
            out += f_string_upper(self, c).Text();
            previous.clear();
        } else {
            out += c;
            previous = c;
        }
    }
    return out;
}

// Arrays (nested too) remove their elements one after the other.
GAME_SCRIPT(string_remove)
{
    Value text = args[0];
    const Value what = args[1];
    if (!f_is_array(self, what).Bool())
        return f_string_replace_all(self, text, what, "");
    for (int32_t i = 0; i < what.Length(); ++i)
        text = script::string_remove(self, other, text, what.At(i));
    return text;
}

GAME_SCRIPT(string_pad_left)
{
    return f_string(self, "{0}{1}", Padding(self, args[0], args[1], args[2]), args[0]);
}

GAME_SCRIPT(string_pad_right)
{
    return f_string(self, "{0}{1}", args[0], Padding(self, args[0], args[1], args[2]));
}

GAME_GLOBAL_SCRIPT(lib_strings) {}

} // namespace lib_strings
