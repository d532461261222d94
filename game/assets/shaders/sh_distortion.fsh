// Distortion of the corrupted background: the picture sways sideways by up
// to one texel in waves down the screen (their number from uResolution, the
// base picture's size in pixels), moving with uGlobalTime.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec2 uResolution;
uniform float uGlobalTime;
void main() {
    vec2 texel = 1.0 / vec2(textureSize(ov_BaseTexture, 0));
    float wave = sin(gl_FragCoord.y * 6.2831853 * 4.0 / max(uResolution.y, 1.0) + uGlobalTime);
    gl_FragColor = v_vColour * texture2D(ov_BaseTexture, v_vTexcoord + vec2(wave * texel.x, 0.0));
}
