// The bloom composite's vertex stage: the plain one, its texture
// coordinate interpolated without perspective and its colour flat. The
// composite's quad lies flat (w is 1 at every vertex), where the two ways
// give the same values, and the software rasteriser then saves a divide and
// a multiply a varying at every pixel; draw_surface gives its four corners
// one colour (the drawing colour and alpha), where the provoking corner's
// is what interpolation gives, and the colour is then not interpolated at
// every pixel.
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
flat varying vec4 v_vColour;
noperspective varying vec2 v_vTexcoord;
uniform mat4 ov_Matrices[5];
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
