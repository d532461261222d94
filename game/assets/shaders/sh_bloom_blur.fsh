// One direction of the bloom's Gaussian blur: blur_steps taps each side
// along blur_vector, texel_size apart, weighted by a Gaussian of width sigma.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float blur_steps;
uniform float sigma;
uniform vec2 texel_size;
uniform vec2 blur_vector;
void main() {
    float steps = clamp(blur_steps, 0.0, 32.0);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -32; i <= 32; i++) {
        if (abs(float(i)) > steps)
            continue;
        float x = float(i) / max(steps, 1.0);
        float w = exp(-x * x / (2.0 * sigma * sigma + 0.0001));
        sum += texture2D(ov_BaseTexture, v_vTexcoord + float(i) * texel_size * blur_vector) * w;
        total += w;
    }
    gl_FragColor = v_vColour * sum / total;
}
