// Conversions with script rules: to a primitive, a number, a text, a truth
// value and 32-bit integers. Conversions that may run script code (a struct's
// "valueOf" or "toString") answer an error code. Every `out` is fresh
// storage: the conversion constructs into it and the caller releases it.
#pragma once

#include "value/rvalue.h"

#include <cstdint>

enum ConvertResult : int {
    CONVERT_DONE = 0,
    CONVERT_FAILED = 1,
    CONVERT_UNWINDING = 2, // a script exception is unwinding
};

// Hints are value kinds: KIND_STRING asks for a text; number, int32 and int64
// ask for a number; anything else is the default hint.
int F_JS_ToPrimitive(RValue* out, const RValue* v, uint32_t hint);
int JS_DefaultValue(TBObjectBase* object, RValue* out, uint32_t hint);
int JS_ToNumber(RValue* out, const RValue* v, bool int64Flag);
int JS_ToString(RValue* out, const RValue* v);
bool JS_ToBoolean(const RValue* v);
int JS_ToInt32(RValue* out, const RValue* v);
int JS_ToUint32(RValue* out, const RValue* v);
bool JS_IsCallable(const RValue* v);
// The value of a number, bool, int32, int64 or reference.
double JS_NumericValue(const RValue* v);
// Number, string, undefined, int32, int64, null, bool and reference.
bool JS_IsPrimitiveKind(uint32_t kind);

// The shortest text that reads back as x (digits 0 or less), or x to that
// many significant digits; returns the end of the text (zero-terminated), or
// null when the buffer of size bytes is too small.
char* Number_FormatShortest(char* buffer, double x, int digits, int size);

// The next code point of a UTF-8 text; the cursor moves past it. A text that
// ends inside a sequence ends the code point there.
uint32_t Utf8_DecodeNext(const char** cursor);
// Blank for the text-to-number conversion.
bool Text_IsBlankCodePoint(uint32_t c);
