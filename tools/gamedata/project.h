// Reading a game project folder into the writer's records.
#pragma once

#include "gamedata/writer.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace gamedata {

// Reads <folder>/game.json into `project`. False with `error` set when the
// file cannot be read, is not valid JSON, or a key is unknown, of the wrong
// type or out of range.
bool GameProject_Read(const std::filesystem::path& folder, GameProject* project, std::string* error);

// The same from JSON text; `source` names it in messages.
bool GameProject_Parse(std::string_view json, std::string_view source, GameProject* project, std::string* error);

} // namespace gamedata
