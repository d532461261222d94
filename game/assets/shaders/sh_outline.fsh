// Outline: the sprite's shape in one colour at an alpha of its own.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec3 u_newColour;
uniform float f_newColour_alpha;
void main() {
    float a = texture2D(ov_BaseTexture, v_vTexcoord).a;
    gl_FragColor = vec4(u_newColour, a * f_newColour_alpha * v_vColour.a);
}
