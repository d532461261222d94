// Bloom composite: the blurred bright parts (bloom_texture, the texture
// drawn bound a second time) with their saturation, scaled by the intensity
// and darkened, laid over the picture, at an alpha of their grey times the
// intensity and their own alpha. The glow and its alpha come from one read:
// the software rasteriser pays for each read of each pixel, and a read
// through the base sampler read the same texel again. Its texture
// coordinate is interpolated without perspective and its colour is flat
// (see sh_bloom_composite.vsh).
flat varying vec4 v_vColour;
noperspective varying vec2 v_vTexcoord;
uniform sampler2D bloom_texture;
uniform float bloom_intensity;
uniform float bloom_darken;
uniform float bloom_saturation;
void main() {
    vec4 b = texture2D(bloom_texture, v_vTexcoord);
    float grey = dot(b.rgb, vec3(0.299, 0.587, 0.114));
    vec3 glow = mix(vec3(grey), b.rgb, bloom_saturation) * bloom_intensity * (1.0 - bloom_darken);
    float a = clamp(grey * bloom_intensity, 0.0, 1.0) * b.a;
    gl_FragColor = v_vColour * vec4(glow, a);
}
