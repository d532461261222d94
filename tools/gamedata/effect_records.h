// Records of the FEDS chunk: each filter or effect type's name and its
// definition as JSON text.
#pragma once

#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct EffectDefinitionRecord {
    std::string typeName;
    std::string definition; // {"name", "displayname", "type", "parameters": [...]}
};

// The FEDS emitter; no chunk for an empty list.
void Feds_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
