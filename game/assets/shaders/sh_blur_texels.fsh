// sh_blur where its 3 x 3 taps each fall on a whole texel: a radius from 1
// to 1.5 pixels (3 taps a side, a cell of two thirds to one pixel apart),
// sh_blur's u_size the size of the surface it reads, that surface drawn
// over one of its size at (0, 0) and point sampled. Each tap then reads the
// texel next to the pixel's own or that texel itself, as this reads them,
// in the same order of sums, without sh_blur's loop: the software
// rasteriser runs a loop's step with its masks and its counters at every
// pixel. The neighbours are read by their offset in texels from the
// pixel's own texel, at its edges clamped as the wrap clamps a coordinate
// there: the software rasteriser then scales the coordinate to texels once
// for the nine reads, where a step added to the coordinate is scaled anew
// for each.
flat varying vec4 v_vColour; // one colour at every corner (see sh_bloom_composite.vsh)
noperspective varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
void main() {
    vec4 sum = textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(-1, -1));
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(0, -1));
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(1, -1));
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(-1, 0));
    sum += texture2D(ov_BaseTexture, v_vTexcoord);
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(1, 0));
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(-1, 1));
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(0, 1));
    sum += textureOffset(ov_BaseTexture, v_vTexcoord, ivec2(1, 1));
    gl_FragColor = v_vColour * sum / 9.0;
}
