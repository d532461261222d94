// Tile recolouring: a colour found in palette row u_Original becomes the
// colour of its column in row u_Offset (rows 0..1 of sm_Palette), then the
// tint u_Color is mixed in by u_Blend.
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
    for (int i = 0; i < 64; i++) {
        if (i >= size.x)
            break;
        float u = (float(i) + 0.5) / float(size.x);
        if (distance(texture2D(sm_Palette, vec2(u, u_Original + half_row)).rgb, c.rgb) < 0.004) {
            c.rgb = texture2D(sm_Palette, vec2(u, u_Offset + half_row)).rgb;
            break;
        }
    }
    gl_FragColor = v_vColour * vec4(mix(c.rgb, u_Color, clamp(u_Blend, 0.0, 1.0)), c.a);
}
