// Grass sway: the blades lean with the clock Time, the tips most.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float Time;
void main() {
    vec2 texel = 1.0 / vec2(textureSize(ov_BaseTexture, 0));
    float lean = sin(Time * 0.05) * 2.0 * texel.x;
    float tip = 1.0 - fract(v_vTexcoord.y / texel.y / 16.0);
    gl_FragColor = v_vColour * texture2D(ov_BaseTexture, v_vTexcoord + vec2(lean * tip, 0.0));
}
