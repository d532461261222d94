// Reading a game project folder into the writer's records.
//
// <folder>/game.json is one object; only "name" is required:
//   "name"            game name (header text; the save area's folder name)
//   "display_name"    shown name (header version 10 and later)
//   "config"          configuration name, "Default" when left out
//   "header_version"  header format version, 1-255 (15)
//   "major_version"   2 or more selects layered rooms (2)
//   "game_id", "flags" header game id and flags word (0)
//   "window"          {"width", "height"} of the window (640 x 480)
//   "game_speed"      frames per second (60; header version 14 and later)
//   "debug"           true clears the header's debug-disabled flag (false)
//   "rooms"           room names; their order is the room order
//   "options"         the options chunk, written only with this key:
//                     {"window_colour": "#RRGGBB"} (white)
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
