// Bloom's bright pass: what is brighter than bloom_threshold passes,
// faded in over bloom_range; the rest goes black.
flat varying vec4 v_vColour; // one colour at every corner (see sh_bloom_composite.vsh)
noperspective varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float bloom_threshold;
uniform float bloom_range;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float w = smoothstep(bloom_threshold, bloom_threshold + max(bloom_range, 0.0001), grey);
    gl_FragColor = v_vColour * vec4(c.rgb * w, c.a);
}
