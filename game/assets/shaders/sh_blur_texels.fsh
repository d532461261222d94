// sh_blur where its 3 x 3 taps each fall on a whole texel: a radius from 1
// to 1.5 pixels (3 taps a side, a cell of two thirds to one pixel apart),
// u_size the size of the surface it reads, that surface drawn over one of
// its size at (0, 0) and point sampled. Each tap then reads the texel next
// to the pixel's own or that texel itself, as this reads them, in the same
// order of sums, without sh_blur's loop: the software rasteriser runs a
// loop's step with its masks and its counters at every pixel.
flat varying vec4 v_vColour; // one colour at every corner (see sh_bloom_composite.vsh)
noperspective varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec3 u_size;
void main() {
    vec2 t = 1.0 / max(u_size.xy, vec2(1.0));
    vec4 sum = texture2D(ov_BaseTexture, v_vTexcoord + vec2(-t.x, -t.y));
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(0.0, -t.y));
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(t.x, -t.y));
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(-t.x, 0.0));
    sum += texture2D(ov_BaseTexture, v_vTexcoord);
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(t.x, 0.0));
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(-t.x, t.y));
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(0.0, t.y));
    sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(t.x, t.y));
    gl_FragColor = v_vColour * sum / 9.0;
}
