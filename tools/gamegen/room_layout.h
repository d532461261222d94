// Room layouts: one hand-editable text file per room ("<room name>.room" in
// the folder that rooms.json's "layouts" names), read into the room's record
// of the data file: its size, speed and colour, views, layers with depths,
// placed instances with their placement values and creation routines, and a
// character grid of terrain that places blocks, slopes and platforms and
// paints a tile layer under them. The format:
//
//   # a comment, to the end of the line
//   size 416 216                 width and height in pixels
//   speed 60                     steps per second (60 when left out)
//   colour 101820                the colour behind everything, RRGGBB
//   view 0 0 384 216 port 0 0 640 360 [follow o_Player_Zode border 192 108]
//   layer Back background 1000 [colour RRGGBB] [sprite s_x] [htiled] [vtiled] [stretch] [hidden]
//   layer Tiles tiles 100 ts_7 [hidden]
//   layer Instances instances 0
//   place Instances o_tgr_transition 400 160 [pre 4] [create 5] [scale 1 4] [angle 0] [frame 0]
//         [speed 1] [blend RRGGBB] [var room_to r_Zeruzadu_C_01] [var jump true] ...
//   legend B o_Block_Barrier [tile 5] [single]   (or "legend d none tile 9": tiles alone)
//   grid Instances [Tiles]       terrain rows follow, one character a 16-pixel cell,
//   ......##########......       from the room's top; "end" closes the grid
//   end
//
// The grid's characters (more with "legend"): '#' o_Block, '=' o_Platform,
// '/' o_Slope45_TR (rising to the right), '\' o_Slope45_TL, 'L' o_Block_Limit,
// 'X' o_Block_Barrier; '.' and ' ' are empty. A run of one character along a
// row is one instance stretched over the run, unless its legend says
// "single" (the slopes are single). `pre n` and `create n` attach the room's
// creation routine n; the routine must be of that kind, is attached once at
// most, and its instance must be of the object its routine table names.
//
// `var name value` gives the placed instance a variable of its own, stored
// after its Pre-Create event and before its Create (where the object's
// defaults and a pre-create routine have been set, so the value overrides
// both). A value is a number (4, -0.75), true or false, a text in double
// quotes ("tiles"; it holds no double quote), or an asset's name (o_Block,
// s_block, snd_x, r_x, ...), stored as the asset's index. The instance's
// variables become one generated routine that runs in its pre-create place,
// after its `pre` routine when it has one.
#pragma once

#include "gamedata/writer.h"
#include "gamegen/room_store.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gamegen {

struct Manifest;

struct LayoutInstance {
    size_t layer = 0;                  // into the layout's layers
    gamedata::RoomInstanceEntry entry; // id and code indices are set when the room is built
    int32_t pre = -1, create = -1;     // the room's routine numbers, -1 none
    int32_t line = 0;
    std::vector<RoomStore> vars;       // its own variables, in the order given
    std::string varsEntry;             // their routine's code entry ("ovl_RoomVars_<room>_<k>"), empty without
};

struct RoomLayout {
    std::string file;          // empty: the room has no layout
    gamedata::RoomRecord room; // size, speed, colour, views and layers (tile layers painted)
    std::vector<LayoutInstance> instances;
};

// Reads one layout for room `room` of the manifest (whose objects, sprites,
// tile sets, routines and routine tables it checks against).
bool RoomLayout_Parse(const std::string& text, const std::string& file, const Manifest& m, size_t room,
                      RoomLayout* out, std::string* error);

// Every "<room>.room" of the folder, one per room of the manifest (an
// absent file leaves its room without a layout); a file that names no room
// is an error.
bool RoomLayout_ReadAll(const std::filesystem::path& folder, const Manifest& m, std::vector<RoomLayout>* out,
                        std::string* error);

// The room's record from its layout, when it has one: placed instances take
// the ids after *lastId (which ends at the last id given), their routines
// the code indices of the code table (an instance with variables of its own
// takes their routine as its pre-create code).
void RoomLayout_Build(const Manifest& m, size_t room, gamedata::RoomRecord* record, uint32_t* lastId);

} // namespace gamegen
