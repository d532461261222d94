// Recolour: the picture multiplied by u_Color, mixed in by u_Blend.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform vec3 u_Color;
uniform float u_Blend;
void main() {
    vec4 c = texture2D(ov_BaseTexture, v_vTexcoord);
    gl_FragColor = v_vColour * vec4(mix(c.rgb, c.rgb * u_Color, clamp(u_Blend, 0.0, 1.0)), c.a);
}
