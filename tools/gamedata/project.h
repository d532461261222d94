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
//   "code"            names of the game's native functions; a name's position
//                     is its code index (the compiled game lists them in this order)
//   "objects"         [{"name", "sprite": -1, "visible", "solid", "persistent",
//                     "depth", "parent": object name, "events": [{"type":
//                     "create" | "step" | "draw" | "other" | ..., "subtype",
//                     "code": code name}]}]
//   "rooms"           the rooms in play order: a name, or {"name", "width",
//                     "height", "speed", "persistent", "colour": "#RRGGBB",
//                     "show_colour", "creation_code": code name, "views": [{
//                     "visible", "x", "y", "width", "height", "port_x",
//                     "port_y", "port_width", "port_height", "border_h",
//                     "border_v", "speed_h", "speed_v", "follow": object
//                     name}] (any visible view turns the views on), "layers":
//                     [{"name", "type": "instances" | "background", "depth",
//                     "visible", "colour": "#RRGGBB" (background), "instances":
//                     [{"object", "x", "y", "creation_code"}]}]}
//                     Placed instances take ids from 100001 in file order,
//                     layers ids from 1; names are looked up whatever the
//                     keys' order in the file.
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
// type or out of range, or a name refers to nothing.
bool GameProject_Read(const std::filesystem::path& folder, GameProject* project, std::string* error);

// The same from JSON text; `source` names it in messages.
bool GameProject_Parse(std::string_view json, std::string_view source, GameProject* project, std::string* error);

} // namespace gamedata
