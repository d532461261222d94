// What every file of the game's code includes: the kit, the generated asset
// and code indices (game_index.h) and names (game_names.h), and the forms
// that define the game's functions. Each form names its code entry in the
// manifest, so an event, script or routine the manifest does not list fails
// to compile instead of linking and never running.
//
//   GAME_EVENT(o_Controller_inputs, Step_0) { ... }     // ovl_Object_<object>_<event>
//   GAME_SCRIPT(array_fill) { ... return Value(); }      // ovl_Script_<function>
//   GAME_GLOBAL_SCRIPT(lib_arrays) {}                    // ovl_GlobalScript_<file>
//   GAME_ROOM_CODE(r_Intro_00, 0, PreCreate) { ... }     // ovl_RoomCC_<room>_<n>_<kind>
//
// Each file of the game's code keeps its own code in a namespace named after
// the file, so that files compiled together (a unity build) never share a
// helper's name; the entry points these forms define have C linkage, so the
// namespace leaves their symbols (which the generated table names) as they are.
//
// A script file's top level binds the file's functions to the global struct
// (the list gamegen writes from the manifest), then runs its body.
#pragma once

#include "game_index.h"
#include "game_names.h"
#include "kit/kit.h"

#define GAME_ENTRY_LISTED(entry) \
    static_assert(code::entry >= 0, #entry " is a code entry of the manifest")

#define GAME_EVENT(object, event)                         \
    GAME_ENTRY_LISTED(ovl_Object_##object##_##event);     \
    KIT_EVENT_LINKED(extern "C", object, event)

#define GAME_SCRIPT(function)                  \
    GAME_ENTRY_LISTED(ovl_Script_##function);  \
    KIT_SCRIPT_LINKED(extern "C", function)

#define GAME_ROOM_CODE(room, n, kind)                        \
    GAME_ENTRY_LISTED(ovl_RoomCC_##room##_##n##_##kind);     \
    KIT_ROOM_CODE_LINKED(extern "C", room, n, kind)

#define GAME_GLOBAL_SCRIPT(file)                                                                          \
    GAME_ENTRY_LISTED(ovl_GlobalScript_##file);                                                           \
    static void file##_TopLevel(kit::Self self, kit::Other other);                                        \
    static kit::Value file##_GlobalBody(kit::Self self, kit::Other other, const kit::Args&)               \
    {                                                                                                     \
        kit::Globals_Bind(globals::file);                                                                 \
        file##_TopLevel(self, other);                                                                     \
        return kit::Value();                                                                              \
    }                                                                                                     \
    extern "C" RValue* ovl_GlobalScript_##file(TBObjectBase* self, TBObjectBase* other, RValue* result,   \
                                               int argc, RValue** args)                                   \
    {                                                                                                     \
        return kit::Script_Run("ovl_GlobalScript_" #file, self, other, result, argc, args, file##_GlobalBody); \
    }                                                                                                     \
    static void file##_TopLevel([[maybe_unused]] kit::Self self, [[maybe_unused]] kit::Other other)
