// Radial blur: eight taps along the line from u_pos (0..1 of the picture),
// spread by u_strong; u_zoom scales the picture about u_pos.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec2 u_pos;
uniform float u_strong;
uniform float u_zoom;
void main() {
    vec2 d = (v_vTexcoord - u_pos) / max(u_zoom, 0.001);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; i++)
        sum += texture2D(ov_BaseTexture, u_pos + d * (1.0 - u_strong * 0.05 * float(i)));
    gl_FragColor = v_vColour * sum / 8.0;
}
