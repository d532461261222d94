// One direction of the bloom's Gaussian blur: blur_steps taps each side
// along blur_vector, texel_size apart, weighted by a Gaussian of width sigma
// (tap i weighs exp(-(i / steps)^2 / (2 sigma^2 + 0.0001))). The vertex
// stage (sh_bloom_blur.vsh) works out the reach, the step and the weights'
// ratios from the uniforms.
// A software rasteriser pays for every tap and every exp() of every pixel,
// so the loop walks the two sides together and takes each weight from the
// last by a product (w(k) = w(k - 1) exp(-a (2k - 1))); and it ends at the
// last tap weighing at least 1e-5 of the centre: the 64 taps past that, all
// together, stay below a fifth of an 8-bit level. The loop's bound is one
// for all pixels, so it ends at once. It asks whether to go on at the end
// of a step, not at its start: the software rasteriser runs a loop's body
// once more after every pixel has left it (its two taps with them), and the
// question at the start cost that extra pass; the taps of a reach of 0
// weigh 0, which adds nothing.
// The bloom draws its surfaces over surfaces of their size at (0, 0), so
// the centre tap lies on a texel's centre, where filtering gives back that
// texel: it is read whole, without the four-texel fetch and blend, through
// bloom_centre, the same surface bound point sampled. A point-sampled read
// takes the software rasteriser's 8-bit path; a texelFetch there walks the
// texture's levels, sizes and bounds for each pixel, about twice the work.
noperspective varying vec4 v_vColour;
noperspective varying vec2 v_vTexcoord;
flat varying vec4 v_vBlurSteps; // reach, exp(-a), exp(-2a), 1 with a tap beside the centre else 0
flat varying vec2 v_vBlurAlong;
uniform sampler2D ov_BaseTexture;
uniform sampler2D bloom_centre;
void main() {
    float reach = v_vBlurSteps.x;
    vec4 sum = texture2D(bloom_centre, v_vTexcoord);
    float total = 1.0;
    float w = 1.0;
    float ratio = v_vBlurSteps.y;
    float ratioStep = v_vBlurSteps.z;
    float on = v_vBlurSteps.w;
    for (int k = 1; k <= 32; k++) {
        float i = float(k);
        w *= ratio;
        ratio *= ratioStep;
        vec2 d = i * v_vBlurAlong;
        sum += (texture2D(ov_BaseTexture, v_vTexcoord + d) + texture2D(ov_BaseTexture, v_vTexcoord - d)) * (w * on);
        total += 2.0 * (w * on);
        if (i + 1.0 > reach)
            break;
    }
    gl_FragColor = v_vColour * sum / total;
}
