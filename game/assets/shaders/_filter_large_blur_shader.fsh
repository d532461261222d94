// The large blur filter: the mean of the picture over a box reaching
// g_Radius pixels each way (ov_pSurfaceTexelSize is one pixel of the
// layer's surface), taken at the centres of an m x m grid of cells at most
// a pixel wide: m = ceil(2 g_Radius), 2 to 9, so the background layers'
// blurs (under a pixel) take 4 taps and a foreground layer's 81. The grid
// is walked as one loop that ends at its last tap: a software rasteriser
// unrolls a short loop and then runs every tap, skipped or not, and it runs
// both sides of a branch. The loop asks whether to go on after a tap, not
// before it (there are always 4 or more): the rasteriser runs a loop's body
// once more after every pixel has left it.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float g_Radius;
uniform vec2 ov_pSurfaceTexelSize;
void main() {
    float m = clamp(ceil(2.0 * g_Radius), 2.0, 9.0);
    float taps = m * m;
    vec2 cell = ov_pSurfaceTexelSize * (2.0 * g_Radius / m);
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
