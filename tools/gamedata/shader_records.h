// Records of the SHDR chunk: each shader's name, kind and code entries (the
// first two hold the GLSL ES vertex and fragment source as texts), its
// vertex attribute names and, for extended records, the version blocks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

struct ShaderResourceRecord {
    bool emptySlot = false; // offset 0: no shader at this index
    std::string name;
    uint32_t kind = 1;
    std::optional<std::string> vertexSource;   // code entry 1
    std::optional<std::string> fragmentSource; // code entry 2
    std::vector<std::string> attributes;
    // Set: the kind word's bit 31 and the version word with its blocks
    // (four {offset 0, size} pairs from version 1, two {0, 0} pairs from version 2).
    std::optional<uint32_t> extendedVersion;
};

// A GLSL ES vertex stage that puts the position through the matrices and
// hands colour and texture coordinates on (attributes in_Position,
// in_Colour, in_TextureCoord; varyings v_vColour, v_vTexcoord).
const char* ShaderSource_PlainVertex();

// The shader that draws signed-distance-field text ("__tb_sdf_shader"): a
// glyph's distance in its alpha is cut at the edge with about a pixel of
// smoothing at the default spread. Games that draw SDF fonts carry it.
ShaderResourceRecord ShaderRecord_SDF();

// The SHDR emitter; no chunk for an empty list.
void Shdr_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
