// The whole-texel bloom blur (sh_bloom_blur_texels, whose vertex stage it
// shares) where it reaches one texel a side at most, as the game's rooms
// blur: the centre and the texel on either side, point sampled, by the same
// weights and in the same order of sums. Without the loop: the software
// rasteriser runs a loop's step at least once with its masks and its moves
// of the weights, even where every pixel stops after one texel.
flat varying vec4 v_vColour; // one colour at every corner (draw_surface): not interpolated
noperspective varying vec2 v_vTexcoord;
flat varying vec4 v_vTexels;
flat varying vec4 v_vTexelWeights[2];
flat varying vec2 v_vTexelAlong;
uniform sampler2D ov_BaseTexture;
void main() {
    vec4 sum = texture2D(ov_BaseTexture, v_vTexcoord) * v_vTexels.y;
    vec2 d = v_vTexelAlong;
    sum += (texture2D(ov_BaseTexture, v_vTexcoord + d) + texture2D(ov_BaseTexture, v_vTexcoord - d)) *
           v_vTexelWeights[0].x;
    gl_FragColor = v_vColour * sum / v_vTexels.z;
}
