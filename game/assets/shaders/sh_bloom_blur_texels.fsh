// The bloom blur over whole texels (see sh_bloom_blur_texels.vsh): the
// centre and each texel pair on either side, point sampled, by their
// weights. The weights move down a register each texel, the next texel's
// first: an index into the weights at each texel costs the software
// rasteriser a gather a pixel, more than the filtered reads it saves. The
// loop asks whether to go on at the end of a step, as sh_bloom_blur's does;
// its bound is past the 8 texels it can reach (the weights after them are
// 0): at 8 the compiler unrolls it, and the software rasteriser then runs
// every texel's reads at every pixel.
flat varying vec4 v_vColour; // one colour at every corner (draw_surface): not interpolated
noperspective varying vec2 v_vTexcoord;
flat varying vec4 v_vTexels;
flat varying vec4 v_vTexelWeights[2];
flat varying vec2 v_vTexelAlong;
uniform sampler2D ov_BaseTexture;
void main() {
    vec4 sum = texture2D(ov_BaseTexture, v_vTexcoord) * v_vTexels.y;
    float texels = v_vTexels.x;
    vec4 near = v_vTexelWeights[0], far = v_vTexelWeights[1];
    for (int k = 1; k <= 32; k++) {
        float j = float(k);
        vec2 d = j * v_vTexelAlong;
        sum += (texture2D(ov_BaseTexture, v_vTexcoord + d) + texture2D(ov_BaseTexture, v_vTexcoord - d)) * near.x;
        near = vec4(near.yzw, far.x);
        far = vec4(far.yzw, 0.0);
        if (j + 1.0 > texels)
            break;
    }
    gl_FragColor = v_vColour * sum / v_vTexels.z;
}
