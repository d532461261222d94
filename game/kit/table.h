// The compiled table as the generator writes it (game_table.cpp, from the
// manifest): one entry per code entry, with the function the game's code
// defines (a weak reference, null while nobody has written it) and the
// placeholder that reports it until then.
#pragma once

#include "value/object_base.h"
#include "value/rvalue.h"

#include <cstdint>

namespace kit {

using ScriptFunction = RValue* (*)(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args);
using EventFunction = void (*)(TBObjectBase* self, TBObjectBase* other);

struct TableEntry {
    const char* name;
    ScriptFunction script;   // script-shaped entries
    EventFunction event;     // events and creation code
    ScriptFunction missingScript;
    EventFunction missingEvent;
};

// The generated table (g_GameTableCount entries).
extern const TableEntry g_GameTable[];
extern const int32_t g_GameTableCount;

// Reports, once per entry, that the function at that code index of the
// linked table is not written yet; its result stays undefined.
void Missing_Report(int32_t codeIndex);

template <int32_t I>
RValue* MissingScript(TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**)
{
    Missing_Report(I);
    return result;
}

template <int32_t I>
void MissingEvent(TBObjectBase*, TBObjectBase*)
{
    Missing_Report(I);
}

} // namespace kit

struct CompiledGameInfo;
// The game's compiled-game record: the generated table through the kit (runner_game links it).
const CompiledGameInfo* Game_LinkedInfo();
