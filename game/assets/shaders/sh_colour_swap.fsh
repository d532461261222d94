// Colour swap: each of three old colours (0..255 per channel) found within
// f_tolerance becomes its new colour; other pixels stay.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec3 u_oldColour_0;
uniform vec3 u_oldColour_1;
uniform vec3 u_oldColour_2;
uniform vec3 u_newColour_0;
uniform vec3 u_newColour_1;
uniform vec3 u_newColour_2;
uniform float f_tolerance;
vec3 Swap(vec3 c, vec3 from, vec3 to) {
    vec3 d = abs(c - from / 255.0);
    return max(d.r, max(d.g, d.b)) <= f_tolerance + 0.5 / 255.0 ? to / 255.0 : c;
}
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    vec3 rgb = Swap(c.rgb, u_oldColour_0, u_newColour_0);
    rgb = rgb == c.rgb ? Swap(c.rgb, u_oldColour_1, u_newColour_1) : rgb;
    rgb = rgb == c.rgb ? Swap(c.rgb, u_oldColour_2, u_newColour_2) : rgb;
    gl_FragColor = v_vColour * vec4(rgb, c.a);
}
