// The vertex stage of the bloom composite, the bloom's bright pass and the
// whole-texel box blur: the plain one, its texture coordinate interpolated
// without perspective and its colour flat. Their quads lie flat (w is 1 at
// every vertex) and each pixel reads texels at their centres (a surface
// drawn over one of its size at (0, 0)), where the two ways read the same
// texels, and the software rasteriser then saves a divide and a multiply a
// varying at every pixel; draw_surface gives its four corners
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
