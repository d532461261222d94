// Water reflection: the picture mirrored top to bottom with a ripple that
// moves with Time; Size is the surface's size in pixels.
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float Time;
uniform vec2 Size;
void main() {
    float ripple = sin(v_vTexcoord.y * Size.y * 0.5 + Time) * 1.5 / max(Size.x, 1.0);
    vec2 uv = vec2(v_vTexcoord.x + ripple, 1.0 - v_vTexcoord.y);
    gl_FragColor = v_vColour * texture2D(ov_BaseTexture, uv);
}
