// Level-up overlay: a bright band sweeps across the frame (u_uv is the
// frame's left and right u on its page) at u_speed while u_time runs down;
// the lit sprite, with its saturation and brightness, is mixed in by u_mix.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec2 u_uv;
uniform float u_time;
uniform float u_speed;
uniform float u_section;
uniform float u_saturation;
uniform float u_brightness;
uniform float u_mix;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    float x = (v_vTexcoord.x - u_uv.x) / max(u_uv.y - u_uv.x, 0.00001);
    float band = step(u_section, fract(x + u_time * u_speed));
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    vec3 lit = mix(vec3(grey), c.rgb, u_saturation) * u_brightness + band * 0.5;
    gl_FragColor = v_vColour * vec4(mix(c.rgb, lit, clamp(u_mix, 0.0, 1.0)), c.a);
}
