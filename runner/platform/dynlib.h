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
// When the file does not load and its name holds a ".", the names made from
// the part before the first "." are tried in the same folder, in order:
// "lib<n>.so", "<n>_x64.so", "lib<n>_x64.so", "<n>_arm.so", "lib<n>_arm.so",
// "<n>_arm64.so", "lib<n>_arm64.so".
void* DynLib_Open(const std::string& folder, const char* name, std::string* error);
// What is wrong with a library file, found by looking at it: empty when it
// looks loadable (an ELF shared object for this machine), else the first
// finding ("File doesn't exist.", "The file is empty.", a wrong signature or
// machine type, ...).
std::string DynLib_Diagnose(const std::string& path);
// An export by name. Decorated Windows names hold "@", which names a symbol
// version to the Linux linker: a library exports such a name with every "@"
// written as "$" ("_f@8" as "_f$8").
void* DynLib_Symbol(void* library, const char* name);
void DynLib_Close(void* library);
