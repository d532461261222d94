// Brightness and saturation as the player sets them, 0.5 being neutral for
// both: u_brightness scales the colour by twice its value, u_saturation
// mixes from grey (0) through the colour (0.5) and past it.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float u_brightness;
uniform float u_saturation;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = v_vColour * vec4(mix(vec3(grey), c.rgb, 2.0 * u_saturation) * (2.0 * u_brightness), c.a);
}
