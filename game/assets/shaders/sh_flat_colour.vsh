// The plain vertex stage with its colour flat: draw_surface and the shape
// draws in one colour give every corner that colour, where the provoking
// corner's is what interpolation gives, and the software rasteriser then
// leaves out the colour's interpolation at every pixel. The texture
// coordinate is interpolated as the plain stage interpolates it: where the
// fragment stage works with it (a distance, an offset that may end on a
// texel's edge) interpolation without perspective may round it otherwise.
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
flat varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform mat4 ov_Matrices[5];
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
