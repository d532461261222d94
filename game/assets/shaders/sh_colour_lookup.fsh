// Colour look-up: a 16-cell strip (lut_tex, 256 x 16: blue picks the cell,
// red and green the texel in it) maps each colour, mixed in by strength.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D lut_tex;
uniform float strength;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    float cell = floor(c.b * 15.0 + 0.5);
    vec2 uv = vec2((cell * 16.0 + c.r * 15.0 + 0.5) / 256.0, (c.g * 15.0 + 0.5) / 16.0);
    vec3 mapped = texture2D(lut_tex, uv).rgb;
    gl_FragColor = v_vColour * vec4(mix(c.rgb, mapped, clamp(strength, 0.0, 1.0)), c.a);
}
