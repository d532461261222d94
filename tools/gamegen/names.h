// The game's names header (game_names.h) and source (game_names.cpp): one handle for every built-in
// function, built-in variable and game variable or member name the game's
// code uses (game/assets/names.json), a typed call for each of the game's
// script functions, and each script file's list of functions its top level
// binds to the global struct.
#pragma once

#include "gamegen/manifest.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gamegen {

struct NameLists {
    std::vector<std::string> builtinFunctions; // f_<name>
    std::vector<std::string> builtinVariables; // v_<name>
    std::vector<std::string> variables;        // v_<name>: instance, global and struct member names
};

// Reads names.json of the manifest folder (no file: empty lists). False with
// `error` on a name that is no identifier or one listed twice.
bool Names_Read(const std::filesystem::path& folder, NameLists* names, std::string* error);

std::string Names_Header(const Manifest& manifest, const NameLists& names);
// The handles themselves (game_names.cpp), defined once for the whole game:
// each is registered as the program starts, so a file that includes the
// header starts up nothing of its own.
std::string Names_Source(const NameLists& names);

} // namespace gamegen
