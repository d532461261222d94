// Chromatic aberration: red and blue sampled u_Distance pixels to either side.
flat varying vec4 v_vColour; // one colour at every corner (see sh_flat_colour.vsh)
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float u_Distance;
void main() {
    vec2 px = vec2(u_Distance / float(textureSize(ov_BaseTexture, 0).x), 0.0);
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    float r = texture2D(ov_BaseTexture, v_vTexcoord + px).r;
    float b = texture2D(ov_BaseTexture, v_vTexcoord - px).b;
    gl_FragColor = v_vColour * vec4(r, c.g, b, c.a);
}
