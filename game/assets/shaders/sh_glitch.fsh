// Glitch: lines of the picture shift sideways, blocks jumble, the colour
// channels disperse and noise is laid over, all scaled by intensity and
// moving with time. Random numbers come from noiseTexture and randomValues.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform sampler2D noiseTexture;
uniform float lineSpeed;
uniform float lineShift;
uniform float lineResolution;
uniform float lineVertShift;
uniform float lineDrift;
uniform float jumbleSpeed;
uniform float jumbleShift;
uniform float jumbleResolution;
uniform float jumbleness;
uniform float dispersion;
uniform float channelShift;
uniform float noiseLevel;
uniform float shakiness;
uniform float rngSeed;
uniform float intensity;
uniform float time;
uniform vec2 resolution;
uniform vec3 randomValues;
float Noise(vec2 p) {
    return texture2D(noiseTexture, fract(p + randomValues.xy + rngSeed * 0.013)).r;
}
void main() {
    vec2 uv = v_vTexcoord;
    vec2 px = 1.0 / max(resolution, vec2(1.0));
    // Lines: rows of lineResolution pixels shifted by a per-row noise.
    float row = floor(uv.y / (px.y * max(lineResolution, 1.0)));
    float line = Noise(vec2(row * 0.071, floor(time * lineSpeed) * 0.113)) - 0.5;
    uv.x += line * lineShift * intensity + lineDrift * intensity * sin(time + row);
    uv.y += (Noise(vec2(row * 0.19, time * 0.07)) - 0.5) * lineVertShift * intensity * px.y;
    // Jumble: blocks of jumbleResolution taken from elsewhere.
    vec2 block = floor(uv / (px * max(jumbleResolution, 1.0)));
    float j = Noise(block * 0.037 + floor(time * jumbleSpeed) * 0.21);
    if (j < jumbleness * intensity)
        uv += (vec2(Noise(block * 0.5), Noise(block * 0.7)) - 0.5) * jumbleShift * intensity;
    // Shake of the whole picture.
    uv += (randomValues.z - 0.5) * shakiness * intensity * px;
    // Channels apart.
    float split = (channelShift + dispersion * (Noise(vec2(row * 0.3, time)) - 0.5)) * intensity;
    vec4 c = texture2D(ov_BaseTexture, uv);
    c.r = texture2D(ov_BaseTexture, uv + vec2(split, 0.0)).r;
    c.b = texture2D(ov_BaseTexture, uv - vec2(split, 0.0)).b;
    // Noise over everything.
    c.rgb = mix(c.rgb, vec3(Noise(uv * resolution * 0.01 + time)), clamp(noiseLevel * intensity, 0.0, 1.0));
    gl_FragColor = v_vColour * c;
}
