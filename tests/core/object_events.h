// An event of an object record written by the game-data writer: the code
// index that runs for (type, subtype).
#pragma once

#include "gamedata/writer.h"

#include <cstddef>
#include <cstdint>

inline void AddEvent(gamedata::ObjectRecord* o, int32_t type, int32_t subtype, int32_t code)
{
    if (o->events.size() <= size_t(type))
        o->events.resize(size_t(type) + 1);
    o->events[size_t(type)].push_back(gamedata::ObjectEventEntry{subtype, code});
}
