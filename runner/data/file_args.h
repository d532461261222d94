// Small steps shared by the file, directory and INI built-ins: results,
// optional text arguments and the C runtime's decimal conversion.
#pragma once

#include "value/convert.h"
#include "value/text.h"

#include <string>

inline void File_ResultReal(RValue& result, double d)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, d);
}
inline void File_ResultText(RValue& result, const char* text) { RValue_SetString(&result, text); }
inline void File_ResultText(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

// The text of argument i; null when it is missing (not given, undefined or null).
inline const char* File_OptionalTextArg(int argc, RValue* args, int i)
{
    if (i >= argc)
        return nullptr;
    const uint32_t kind = RValue_Kind(&args[i]);
    return kind == KIND_UNDEFINED || kind == KIND_UNSET || kind == KIND_NULL ? nullptr : RValue_GetStringArg(args, i);
}

// The leading decimal number of the text as the C runtime's atof reads it
// in the "C" locale (blanks, sign, digits, point, exponent); 0 when none.
double Text_Atof(const char* text);
