// lib_arrays: filling, clearing, searching, converting, writing and
// shuffling arrays in one call.
#include "game.h"

#include <string>

namespace lib_arrays {

using namespace kit;

namespace {

// The length as array_length gives it: no number for a value that is no
// array, so every loop over it ends before its first step.
bool Below(Self self, int32_t i, const Value& array)
{
    return Less(i, f_array_length(self, array));
}

} // namespace

GAME_SCRIPT(array_fill)
{
    for (int32_t i = 0; Below(self, i, args[0]); ++i)
        f_array_set(self, args[0], i, args[1]);
    return Value();
}

GAME_SCRIPT(array_clear)
{
    f_array_delete(self, args[0], 0, f_array_length(self, args[0]));
    return Value();
}

GAME_SCRIPT(array_empty)
{
    return Equal(f_array_length(self, args[0]), 0);
}

GAME_SCRIPT(array_find_index_by_value)
{
    const Value array = args[0], value = args[1];
    for (int32_t i = 0; Below(self, i, array); ++i)
        if (Equal(array.At(i), value))
            return i;
    return -1;
}

GAME_SCRIPT(array_to_ds_list)
{
    const Value list = f_ds_list_create(self);
    for (int32_t i = 0; Below(self, i, args[0]); ++i)
        f_ds_list_set(self, list, i, args[0].At(i));
    return list;
}

GAME_SCRIPT(ds_list_to_array)
{
    const int32_t n = f_ds_list_size(self, args[0]).Int();
    Value array = f_array_create(self, n);
    for (int32_t i = 0; i < n; ++i)
        array[i] = f_ds_list_find_value(self, args[0], i);
    return array;
}

GAME_SCRIPT(array_to_struct)
{
    const Value out = Value::NewStruct();
    for (int32_t i = 0; Below(self, i, args[0]); ++i)
        f_variable_struct_set(self, out, std::to_string(i), args[0].At(i));
    return out;
}

// One line, no blanks; strings between double quotes, unescaped.
GAME_SCRIPT(array_write)
{
    const Value array = args[0];
    std::string text = "[";
    const int32_t n = f_array_length(self, array).Int();
    for (int32_t i = 0; Below(self, i, array); ++i) {
        const Value item = array.At(i);
        const std::string itemText = f_string(self, item).Text();
        text += f_is_string(self, item).Bool() ? "\"" + itemText + "\"" : itemText;
        if (i + 1 < n)
            text += ",";
    }
    return text + "]";
}

// ceil(len / 2) swaps of two indices drawn in turn: a series of random swaps
// (the game's own), not a uniform permutation.
GAME_SCRIPT(array_shuffle)
{
    Value array = args[0];
    const Value length = f_array_length(self, array);
    const int32_t len = length.Int();
    for (int32_t i = 0; Less(i, length / Value(2)); ++i) {
        const int32_t a = f_irandom(self, len - 1).Int();
        const int32_t b = f_irandom(self, len - 1).Int();
        const Value held = array.At(a);
        array[a] = array.At(b);
        array[b] = held;
    }
    return array;
}

GAME_GLOBAL_SCRIPT(lib_arrays) {}

} // namespace lib_arrays
