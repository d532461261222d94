// Brightness and saturation: u_brightness scales the colour (1 keeps it),
// u_saturation mixes from grey (0) to the colour (1) and past it.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float u_brightness;
uniform float u_saturation;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = v_vColour * vec4(mix(vec3(grey), c.rgb, u_saturation) * u_brightness, c.a);
}
