// One direction of the bloom's Gaussian blur: blur_steps taps each side
// along blur_vector, texel_size apart, weighted by a Gaussian of width sigma.
// The loop walks only the taps in reach (from -steps up, ending past
// +steps): a software rasteriser runs every pass of a loop whose skipped
// taps are only masked, so a loop over all 65 would cost the full reach
// whatever blur_steps says.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float blur_steps;
uniform float sigma;
uniform vec2 texel_size;
uniform vec2 blur_vector;
void main() {
    float steps = clamp(blur_steps, 0.0, 32.0);
    float reach = floor(steps);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int k = 0; k <= 64; k++) {
        float i = float(k) - reach;
        if (i > reach)
            break;
        float x = i / max(steps, 1.0);
        float w = exp(-x * x / (2.0 * sigma * sigma + 0.0001));
        sum += texture2D(ov_BaseTexture, v_vTexcoord + i * texel_size * blur_vector) * w;
        total += w;
    }
    gl_FragColor = v_vColour * sum / total;
}
