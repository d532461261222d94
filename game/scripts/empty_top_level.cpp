// The script files whose top level binds and runs nothing (macros,
// enumerations, game rules and two set-up files) share one empty function.
#include "kit/kit.h"

namespace empty_top_level {

namespace {

RValue* EmptyTopLevel(RValue* result)
{
    RValue_Set(result, KIND_UNDEFINED, 0);
    return result;
}

} // namespace

// C linkage, as the game's forms give it: the table names the plain symbol.
#define SHARES_EMPTY_TOP_LEVEL(file)                                                                       \
    extern "C" RValue* ovl_GlobalScript_##file(TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**) \
    {                                                                                                      \
        return EmptyTopLevel(result);                                                                      \
    }

SHARES_EMPTY_TOP_LEVEL(_OTHER_MACROS)
SHARES_EMPTY_TOP_LEVEL(_ENUMS)
SHARES_EMPTY_TOP_LEVEL(__GAME_RULES__)
SHARES_EMPTY_TOP_LEVEL(__ezRoomEditor_init)
SHARES_EMPTY_TOP_LEVEL(ziDevorav_custom_commands)

} // namespace empty_top_level
