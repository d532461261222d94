// Field-of-view darkness: the picture darkens outside a circle of radius
// u_rad (a fraction of the picture's height) around (u_posX, u_posY), a
// point in pixels of the 384 x 216 base picture, whatever the surface's size.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float u_posX;
uniform float u_posY;
uniform float u_rad;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    vec2 d = (v_vTexcoord * vec2(384.0, 216.0) - vec2(u_posX, u_posY)) / 216.0;
    float dark = smoothstep(u_rad, u_rad * 3.0 + 0.0001, length(d));
    gl_FragColor = v_vColour * vec4(c.rgb * (1.0 - dark), c.a);
}
