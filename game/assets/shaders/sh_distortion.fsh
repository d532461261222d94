// Distortion: the game sets none of its parameters yet; it draws the picture as it is.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
void main() {
    gl_FragColor = v_vColour * texture2D(ov_BaseTexture, v_vTexcoord);
}
