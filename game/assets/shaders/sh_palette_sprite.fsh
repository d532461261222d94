// Palette swap: a colour found in the palette's first row (sm_Palette, one
// palette per row) becomes the colour of its column in row u_Offset (0..1).
// As in sh_palette, the new colour is read once, after the search.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D sm_Palette;
uniform float u_Offset;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    ivec2 size = textureSize(sm_Palette, 0);
    float found = -1.0;
    for (int i = 0; i < 64; i++) {
        if (i >= size.x)
            break;
        float u = (float(i) + 0.5) / float(size.x);
        if (distance(texture2D(sm_Palette, vec2(u, 0.5 / float(size.y))).rgb, c.rgb) < 0.004) {
            found = u;
            break;
        }
    }
    if (found >= 0.0)
        c.rgb = texture2DLod(sm_Palette, vec2(found, u_Offset + 0.5 / float(size.y)), 0.0).rgb;
    gl_FragColor = v_vColour * c;
}
