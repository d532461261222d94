// Native libraries over the system's loader (dlopen/dlsym). Games name their
// libraries as Windows files; the name maps to the matching shared object,
// and a library loads only from the one folder its caller gives.
#pragma once

#include <string>

// The shared-object file name for a library name: "x.dll" becomes "x.so",
// other names stay as they are. Empty when the name is refused: empty, or
// holding a path (a separator or a drive), so that no name leaves the folder.
std::string DynLib_FileName(const char* name);

// Loads a library from `folder`; null with the loader's reason in *error.
void* DynLib_Open(const std::string& folder, const char* name, std::string* error);
// An export by name. Decorated Windows names hold "@", which names a symbol
// version to the Linux linker: a library exports such a name with every "@"
// written as "$" ("_f@8" as "_f$8").
void* DynLib_Symbol(void* library, const char* name);
void DynLib_Close(void* library);
