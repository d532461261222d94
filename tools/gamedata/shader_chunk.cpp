// The SHDR chunk: {count, record offsets}; each record {name, kind word,
// eight code-entry offsets, attribute count, attribute names} and, for an
// extended record, its version and the version's blocks.
#include "gamedata/writer.h"

namespace gamedata {

void Shdr_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.shaders.empty())
        return;
    CChunk& c = writer.AddChunk("SHDR");
    Chunk_WriteSlots(writer, c, project.shaders, [&](const ShaderResourceRecord& s, size_t) {
        c.Text(s.name).U32(s.kind | (s.extendedVersion ? 0x80000000u : 0u));
        c.TextOrNone(s.vertexSource).TextOrNone(s.fragmentSource).Zeros(6 * 4);
        c.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes)
            c.Text(a);
        if (!s.extendedVersion)
            return;
        c.U32(*s.extendedVersion);
        if (*s.extendedVersion >= 1)
            c.Zeros(8 * 4);
        if (*s.extendedVersion >= 2)
            c.Zeros(4 * 4);
    });
}

const char* ShaderSource_PlainVertex()
{
    return R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform mat4 ov_Matrices[5];
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";
}

ShaderResourceRecord ShaderRecord_SDF()
{
    ShaderResourceRecord s;
    s.name = "__tb_sdf_shader";
    s.vertexSource = ShaderSource_PlainVertex();
    // Distance 0.5 is the outline; one pixel is 1/16 of the range at the default spread of 8.
    s.fragmentSource = R"(varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
void main() {
    float d = texture2D(ov_BaseTexture, v_vTexcoord).a;
    float a = clamp((d - 0.5) * 16.0 + 0.5, 0.0, 1.0);
    gl_FragColor = vec4(v_vColour.rgb, v_vColour.a * a);
}
)";
    s.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return s;
}

} // namespace gamedata
