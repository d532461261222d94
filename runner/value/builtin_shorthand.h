// The short names the built-in groups use for their arguments and results:
// one definition each, taken into a file with a using-declaration
// (`using builtin_shorthand::Number;`).
#pragma once

#include "value/convert.h"
#include "value/rvalue.h"

#include <cstdint>

namespace builtin_shorthand {

// Argument n of the running built-in.
inline int32_t I(RValue* args, int n) { return RValue_GetInt32Arg(args, n); }
inline float F(RValue* args, int n) { return RValue_GetFloatArg(args, n); }
inline bool B(RValue* args, int n) { return RValue_GetBoolArg(args, n); }

// A number as the result, releasing what the result held.
inline void Number(RValue& result, double value)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, value);
}
inline void Real(RValue& result, double value) { Number(result, value); }

} // namespace builtin_shorthand
