// Tile recolouring: a colour found in palette row u_Original becomes the
// colour of its column in row u_Offset (rows 0..1 of sm_Palette), then the
// tint u_Color is mixed in by u_Blend.
// The search reads only row u_Original; the new colour is read once after
// it (the software rasteriser runs a branch's reads for every pixel, so a
// read inside the loop cost every step a second read). Read at level 0,
// the column's texel centre is magnified as inside the loop, where the
// coordinate is the same across neighbouring pixels: the same texel.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D sm_Palette;
uniform float u_Original;
uniform float u_Offset;
uniform vec3 u_Color;
uniform float u_Blend;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    ivec2 size = textureSize(sm_Palette, 0);
    float half_row = 0.5 / float(size.y);
    float found = -1.0;
    for (int i = 0; i < 64; i++) {
        if (i >= size.x)
            break;
        float u = (float(i) + 0.5) / float(size.x);
        if (distance(texture2D(sm_Palette, vec2(u, u_Original + half_row)).rgb, c.rgb) < 0.004) {
            found = u;
            break;
        }
    }
    if (found >= 0.0)
        c.rgb = texture2DLod(sm_Palette, vec2(found, u_Offset + half_row), 0.0).rgb;
    gl_FragColor = v_vColour * vec4(mix(c.rgb, u_Color, clamp(u_Blend, 0.0, 1.0)), c.a);
}
