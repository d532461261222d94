// The string helpers that the string built-ins share with the rest of the
// runner (the debug-message built-ins format with the placeholders too).
#pragma once

#include "value/rvalue.h"

#include <string>
#include <vector>

// The pattern with each "{i}" replaced by texts[i]; the pattern itself without texts.
std::string String_FormatPlaceholders(const char* pattern, const std::vector<std::string>& texts);
// The text with the first (or every) occurrence of substring replaced; a copy for an empty substring.
std::string String_Replace(const char* text, const char* substring, const char* replacement, bool all);
// The byte offset after the leading run of the array's strings; -1 when an element is no string.
int String_TrimStartBy(const char* text, const RefDynamicArrayOfRValue* strings);
// The byte length without the trailing run of the array's strings; -1 when an element is no string.
int String_TrimEndBy(const char* text, const RefDynamicArrayOfRValue* strings);
