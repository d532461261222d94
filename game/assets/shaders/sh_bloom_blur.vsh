// The bloom blur's vertex stage: the plain one, and what the blur takes
// from its uniforms alone, worked out once a vertex instead of at every
// pixel (the software rasteriser runs a fragment stage's uniform arithmetic
// for every pixel: the exp(), sqrt() and divide cost a sixth of the pass).
// Passed on flat, the values reach the fragment stage as they were made,
// so the pixels are the ones the single-stage blur draws.
// Tap i weighs exp(-(i / steps)^2 / (2 sigma^2 + 0.0001)); the taps stop at
// the last weighing at least 1e-5 of the centre (see the fragment stage).
// The colour and the texture coordinate are interpolated without
// perspective: the bloom's quads lie flat (w is 1 at every vertex), where
// both ways give the same values, and the software rasteriser then skips
// the divide by w and a multiply a varying at every pixel.
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
noperspective varying vec4 v_vColour;
noperspective varying vec2 v_vTexcoord;
flat varying vec4 v_vBlurSteps; // reach, exp(-a), exp(-2a), 1 with a tap beside the centre else 0
flat varying vec2 v_vBlurAlong; // one tap's step in texture coordinates
uniform mat4 ov_Matrices[5];
uniform float blur_steps;
uniform float sigma;
uniform vec2 texel_size;
uniform vec2 blur_vector;
void main() {
    gl_Position = ov_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    float steps = clamp(blur_steps, 0.0, 32.0);
    float s = max(steps, 1.0);
    float a = 1.0 / (s * s * (2.0 * sigma * sigma + 0.0001));
    // exp(-a i^2) >= 1e-5 while i <= sqrt(ln(1e5) / a).
    float reach = min(floor(steps), floor(sqrt(11.512925 / a)));
    float ratio = exp(-a);
    v_vBlurSteps = vec4(reach, ratio, ratio * ratio, reach >= 1.0 ? 1.0 : 0.0);
    v_vBlurAlong = texel_size * blur_vector;
}
