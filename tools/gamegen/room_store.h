// One store of room creation code into the instance being set up: what a
// routine table (game/rooms/*.json) lists and what a layout's "var" gives a
// placed instance; gamegen writes both as the kit's store lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamegen {

struct RoomStore {
    enum Kind : uint8_t { Number, Int64, Bool, Text, Array, Copy };
    std::string variable; // empty for an array's element
    Kind kind = Number;
    double number = 0;    // Number; Bool as 0 or 1
    int64_t whole = 0;    // Int64
    std::string text;     // Text; Copy: the source variable
    std::vector<RoomStore> elements;
};

// Whether s can name a variable: a letter or '_', then letters, digits and '_'.
bool RoomStore_IsName(const std::string& s);

} // namespace gamegen
