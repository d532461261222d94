// Name lookups that the built-in function table defers to: the script table
// first, then the extension functions. Both answer an index, or -1.
#pragma once

int Script_FindByName(const char* name);
int Extension_FindFunction(const char* name);
