// The array built-ins' shared pieces: the checked element helpers that the
// game's code calls directly, and the range rule that turns an offset and a
// length into a walk over an array (also used by the string built-ins).
#pragma once

#include "value/rvalue.h"

#include <cstdint>

// start, start + step, ... count elements in all.
struct ArrayWalk {
    int32_t start = 0;
    int32_t step = 1;
    int32_t count = 0;
    int32_t At(int32_t k) const { return start + step * k; }
    // The lowest index the walk visits.
    int32_t Lowest() const { return step > 0 ? start : start - count + 1; }
};

// The walk over n elements for an offset and a length (both any double).
ArrayWalk Array_Walk(int32_t n, double offset, double length);
// The walk for arguments args[offsetIndex] and args[offsetIndex + 1] when given (defaults 0 and n).
ArrayWalk Array_WalkArgs(int32_t n, int argc, RValue* args, int offsetIndex);

// array_get's read of element index into result (followed once through a
// pointer value); undefined when value is no array. Returns the result.
RValue* Array_GetChecked(RValue* result, RValue* value, int32_t index, bool forWriting);
// array_set's write of element index.
void Array_SetChecked(RValue* value, int32_t index, RValue* newValue);
