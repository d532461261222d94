// The keys of an event's ds_map as text for a test's printed lines:
// " key=value" for each key the map has, numbers with %g and strings quoted.
#pragma once

#include "data/ds_map.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <cstdio>
#include <initializer_list>
#include <string>

inline std::string EventMap_Text(int32_t map, std::initializer_list<const char*> keys)
{
    std::string out;
    CDS_Map* m = DS_Map_Get(map);
    for (const char* key : keys) {
        RValue k;
        RValue_InitUnset(&k);
        RValue_SetString(&k, key);
        const DS_MapEntry* e = m != nullptr ? m->Find(&k) : nullptr;
        RValue_FreeIfRef(&k);
        if (e == nullptr)
            continue;
        char number[64];
        if (RValue_Kind(&e->value) == KIND_STRING) {
            out += std::string(" ") + key + "=\"" + RValue_StringText(&e->value) + "\"";
        } else {
            std::snprintf(number, sizeof number, " %s=%g", key, RValue_GetReal(&e->value));
            out += number;
        }
    }
    return out;
}
