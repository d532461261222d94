// The large blur filter: a box of g_Radius pixels (ov_pSurfaceTexelSize
// is one pixel of the layer's surface).
varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
uniform float g_Radius;
uniform vec2 ov_pSurfaceTexelSize;
void main() {
    vec2 step = ov_pSurfaceTexelSize * g_Radius / 4.0;
    vec4 sum = vec4(0.0);
    for (int x = -4; x <= 4; x++)
        for (int y = -4; y <= 4; y++)
            sum += texture2D(ov_BaseTexture, v_vTexcoord + vec2(float(x), float(y)) * step);
    gl_FragColor = v_vColour * sum / 81.0;
}
