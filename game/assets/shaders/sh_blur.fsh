// Box blur of a surface: u_size is (width, height, radius) in pixels. The
// mean over the box is taken at the centres of an m x m grid of cells at
// most a pixel wide, m = ceil(2 radius) from 2 to 9 (the field of view's
// blur of 1.25 pixels takes 9 taps), walked as one loop that ends at its
// last tap: a software rasteriser unrolls a short loop and then runs every
// tap, skipped or not. It asks whether to go on after a tap, not before it
// (there are always 4 or more): the rasteriser runs a loop's body once more
// after every pixel has left it.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec3 u_size;
void main() {
    float m = clamp(ceil(2.0 * u_size.z), 2.0, 9.0);
    float taps = m * m;
    vec2 cell = 2.0 * u_size.z / m / max(u_size.xy, vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 81; k++) {
        float f = float(k);
        float row = floor(f / m);
        sum += texture2D(ov_BaseTexture, v_vTexcoord + (vec2(f - row * m, row) + 0.5 - m / 2.0) * cell);
        if (f + 1.0 >= taps)
            break;
    }
    gl_FragColor = v_vColour * sum / taps;
}
