// The bloom blur where its draw lays each pixel on the centre of a texel of
// the surface it reads (a surface drawn over one of its size at (0, 0)) and
// its step lies along one axis: the same taps, reach and weights as
// sh_bloom_blur, each tap a linear blend of the two texels either side of
// it, gathered once a vertex into a weight for every whole texel. Tap k at
// t = k d texels (d the step in texels, m = floor(t)) gives w_k (1 - (t - m))
// to texel m and w_k (t - m) to texel m + 1; the kernel is the same on both
// sides. The fragment stage then reads whole texels, point sampled, instead
// of a filtered read a tap: a third of the reads at a step of a third of a
// texel, each without the four-texel fetch and blend.
// It holds the weights of 8 texels a side; the caller keeps the blur within
// them (floor(blur_steps) d <= 8). A tap within 1e-4 of a texel's centre is
// read as that texel (the filter's 8-bit weights give it nothing else).
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
flat varying vec4 v_vColour; // one colour at every corner (draw_surface): not interpolated
noperspective varying vec2 v_vTexcoord;
flat varying vec4 v_vTexels; // texels a side, the centre's weight, the taps' total weight
flat varying vec4 v_vTexelWeights[2]; // texels 1 to 8 of each side
flat varying vec2 v_vTexelAlong; // one texel's step in texture coordinates
uniform mat4 ov_Matrices[5];
uniform float blur_steps;
uniform float sigma;
uniform vec2 texel_size;
uniform vec2 blur_vector;
uniform sampler2D ov_BaseTexture;
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    float steps = clamp(blur_steps, 0.0, 32.0);
    float s = max(steps, 1.0);
    float a = 1.0 / (s * s * (2.0 * sigma * sigma + 0.0001));
    float reach = min(floor(steps), floor(sqrt(11.512925 / a)));
    vec2 along = texel_size * blur_vector;
    vec2 inTexels = along * vec2(textureSize(ov_BaseTexture, 0));
    float d = abs(inTexels.x) + abs(inTexels.y);
    float weights[10];
    for (int j = 0; j < 10; j++)
        weights[j] = 0.0;
    // The taps' weights by the same products as sh_bloom_blur's.
    float w = 1.0, ratio = exp(-a), ratioStep = ratio * ratio, total = 1.0, last = 0.0;
    for (int k = 1; k <= 32; k++) {
        if (float(k) > reach)
            break;
        w *= ratio;
        ratio *= ratioStep;
        float t = float(k) * d;
        if (abs(t - floor(t + 0.5)) < 1e-4)
            t = floor(t + 0.5);
        float m = min(floor(t), 8.0), f = t - floor(t);
        weights[int(m)] += w * (1.0 - f);
        weights[int(m) + 1] += w * f;
        total += 2.0 * w;
        last = f > 0.0 ? m + 1.0 : m;
    }
    v_vTexels = vec4(min(last, 8.0), 1.0 + 2.0 * weights[0], total, 0.0);
    v_vTexelWeights[0] = vec4(weights[1], weights[2], weights[3], weights[4]);
    v_vTexelWeights[1] = vec4(weights[5], weights[6], weights[7], weights[8]);
    v_vTexelAlong = d > 0.0 ? along / d : vec2(0.0);
}
