// What the runner holds, for tests of what rooms and runs leave behind.
#pragma once

#include "builtin_handles.h"
#include "game_cases.h"

#include <string>

namespace cases {

using handles::f_debug_event;
inline Builtin f_audio_emitter_exists{"audio_emitter_exists"};

// Every kind of resource that has any live (debug_event "ResourceCounts"),
// as "list N; partType N; ...", the room's instances left out. The runner
// counts the audio emitters' slots, freed ones too (a slot is kept for the
// next emitter): here the emitters that are live.
inline std::string Resource_Counts()
{
    std::string out;
    const Value counts = f_debug_event(nullptr, "ResourceCounts", true);
    const Value names = f_variable_struct_get_names(nullptr, counts);
    for (int32_t i = 0; i < names.Length(); ++i) {
        const std::string name = names.At(i).Text();
        Value n = Member(counts, name.c_str());
        if (name == "audioEmitterCount") {
            int32_t live = 0;
            for (int32_t e = 0; e <= Member(counts, "audioEmitterMaxIndex").Int(); ++e)
                live += f_audio_emitter_exists(nullptr, e).Bool() ? 1 : 0;
            n = Value(live);
        }
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "Count") == 0 && name != "instanceCount" &&
            n.Real() != 0)
            out += (out.empty() ? "" : "; ") + name.substr(0, name.size() - 5) + " " + std::to_string(int64_t(n.Real()));
    }
    return out;
}

} // namespace cases
