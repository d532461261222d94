// The global list of code entries as the both-ways tests of deferred entries
// compare it: walked from CodeList_First (every deferred entry made) down to
// the entries made before the test.
#pragma once

#include "code/code_entry.h"

#include <cstdint>
#include <string>

// " i j k (3)": the entries' code indices, head first, and their number.
inline std::string CodeList_Dump(const CCode* stop)
{
    std::string out;
    int32_t length = 0;
    for (const CCode* c = CodeList_First(); c != stop; c = c->next, ++length)
        out += " " + std::to_string(c->index);
    return out + " (" + std::to_string(length) + ")";
}

// The number a dump ends with.
inline int32_t CodeList_DumpLength(const std::string& dump)
{
    const size_t open = dump.rfind('(');
    return open == std::string::npos ? -1 : std::stoi(dump.substr(open + 1));
}
