// Room creation code made from tables: each routine is a list of stores
// into the instance being set up, run in order inside the routine's
// call-stack frame (gamegen writes the lists from game/rooms).
//
//   number, int64, bool: the variable takes the value (an old string, array
//                        or struct it held is released first);
//   text:                a constant string;
//   array:               a new array of the element values, made by the
//                        array-literal built-in with the literal's site as
//                        the array owner;
//   copy:                another variable of the instance; one that neither
//                        the instance nor its prototypes have is left on it
//                        unset and copied unset, without a message.
#pragma once

#include "kit/kit.h"

#include <cstdint>

namespace kit {

struct Store {
    enum Kind : uint8_t { Number, Int64, Bool, Text, Array, Copy };
    const Var* variable; // null for an array's element
    Kind kind;
    double number;       // Number; Bool as 0 or 1
    int64_t whole;       // Int64
    const char* text;    // Text
    const Var* source;   // Copy
    const Store* elements; // Array
    int32_t count;
};

void RoomCode_Run(const char* name, TBObjectBase* self, TBObjectBase* other, const Store* stores, int32_t count);

// Runs the creation routine at code index `code` of the game's table (its
// placeholder while nobody has written it): a placed instance's own
// variables are stored after the routine its layout gives it.
void RoomCode_RunEntry(int32_t code, TBObjectBase* self, TBObjectBase* other);

} // namespace kit
