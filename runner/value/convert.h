// Values as C types. The value conversions (RValue_Get*) read any value with
// lenient string parsing and report kinds that make no sense; the argument
// readers (RValue_Get*Arg) are the stricter checks of the built-in functions,
// whose messages name the built-in, the argument and the reader (TBGB, TBGF,
// TBGI32, TBGR, TBGS, TBGU32). Texts are read in the "C" locale whatever the
// process locale is.
#pragma once

#include "value/code_hooks.h"
#include "value/rvalue.h"

#include <cstdint>

// --- the processor's conversions of a double (truncation towards zero) -----------------
// NaN and values outside the range give the "integer indefinite" value, INT32_MIN
// and INT64_MIN, as the processor's truncating conversions do.
inline int32_t Double_ToInt32Trunc(double d)
{
    return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
}
inline int64_t Double_ToInt64Trunc(double d)
{
    return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? static_cast<int64_t>(d) : INT64_MIN;
}
// Low 32 bits of the 64-bit truncation.
inline int32_t Double_ToLow32(double d)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Double_ToInt64Trunc(d))));
}

// --- string parsers ----------------------------------------------------------------------
// "0b" binary, else a C floating-point number (blanks, sign, "0x", exponent,
// infinity and NaN words), else "ref " and a number. Trailing text is ignored.
// True when something was read.
bool String_ParseNumber(const char* text, double* out);
double String_ToReal(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);
bool String_ToBoolValue(const char* text, bool report, bool* failed);

// --- value conversions ---------------------------------------------------------------------
double RValue_GetReal(const RValue* v);
int32_t RValue_GetInt32(const RValue* v);
int64_t RValue_GetInt64(const RValue* v);
bool RValue_GetBool(const RValue* v);
void* RValue_GetPtr(const RValue* v);

// The short forms of the game's code.
inline double RValue_ToReal(const RValue* v) { return RValue_Kind(v) == KIND_NUMBER ? v->real : RValue_GetReal(v); }
inline int32_t RValue_ToInt32(const RValue* v) { return RValue_GetInt32(v); }
inline int64_t RValue_ToInt64(const RValue* v) { return RValue_GetInt64(v); }
inline bool RValue_ToBool(const RValue* v) { return RValue_GetBool(v); }

// --- raw typed memory (the byte-code operand reader) -------------------------------------------
enum RawType : int {
    RAW_DOUBLE = 0,
    RAW_FLOAT = 1,
    RAW_INT32 = 2,
    RAW_INT64 = 3,
    RAW_BOOL32 = 4,
    RAW_VALUE = 5,
    RAW_STRING = 6,
    RAW_UNDEFINED = 9,
};
// Fills the value from the typed field at address; returns the address after it.
const uint8_t* RValue_InitFromRaw(RValue* v, int type, const uint8_t* address);

// Formats printf-style (cut to 1,023 bytes) to DebugLogConsole; extension libraries get it.
void Extension_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- argument readers (arguments of the running built-in) ----------------------------------------
bool RValue_GetBoolArg(const RValue* args, int index);
float RValue_GetFloatArg(const RValue* args, int index);
double RValue_GetDoubleArg(const RValue* args, int index);
int32_t RValue_GetInt32Arg(const RValue* args, int index);
uint32_t RValue_GetUInt32Arg(const RValue* args, int index);
int64_t RValue_GetInt64Arg(const RValue* args, int index);
void* RValue_GetPtrArg(const RValue* args, int index);    // (void*)-1 when refused
void* RValue_GetRawPtrArg(const RValue* args, int index);
// A string's text, or any other value's text in the temporaries arena.
const char* RValue_GetStringArg(const RValue* args, int index);
TBObjectBase* RValue_GetStructArg(const RValue* args, int index);
RefDynamicArrayOfRValue* RValue_GetArrayArg(const RValue* args, int index, bool forWriting);
// The callable argument itself, or a method made for a function index (temporaries arena).
RValue* RValue_GetMethodArg(RValue* args, int index, TBObjectBase* self, TBObjectBase* other);
