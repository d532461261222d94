// The bloom composite's vertex stage: the plain one, its varyings
// interpolated without perspective. The composite's quad lies flat (w is 1
// at every vertex), where the two ways give the same values, and the
// software rasteriser then saves a divide and a multiply a varying at every
// pixel.
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
noperspective varying vec4 v_vColour;
noperspective varying vec2 v_vTexcoord;
uniform mat4 ov_Matrices[5];
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
