// Box blur of a surface: u_size is (width, height, radius) in pixels.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec3 u_size;
void main() {
    vec2 step = u_size.z / 4.0 / max(u_size.xy, vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int x = -4; x <= 4; x++)
        for (int y = -4; y <= 4; y++)
            sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(float(x), float(y)) * step);
    gl_FragColor = v_vColour * sum / 81.0;
}
