#include "gfx/device_matrices.h"

#include "gfx/batch.h"
#include "gfx/cull.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_shader.h"
#include "gfx/gr_texture.h"
#include "gfx/render_state.h"

#include <algorithm>
#include <cmath>

namespace {

Matrix4 s_matrices[MATRIX_COUNT] = {Matrix_Identity(), Matrix_Identity(), Matrix_Identity(), Matrix_Identity(),
                                    Matrix_Identity()};
// The world matrix's largest axis scale, made when first asked after a change.
float s_worldScale = 1.0f;
bool s_worldScaleStale = false;

} // namespace

const Matrix4& GR_Matrix(int slot) { return s_matrices[slot >= 0 && slot < MATRIX_COUNT ? slot : MATRIX_WORLD]; }

void GR_GetMatrix(int slot, Matrix4& out) { out = GR_Matrix(slot); }

float GR_WorldScale()
{
    if (s_worldScaleStale) {
        const float* m = s_matrices[MATRIX_WORLD].m;
        s_worldScale = std::max({std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]),
                                 std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
                                 std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10])});
        s_worldScaleStale = false;
    }
    return s_worldScale;
}

void GR_SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection)
{
    if (!GR_Device) return;
    GR_Batch_Flush();
    if (world) {
        s_matrices[MATRIX_WORLD] = *world;
        s_worldScaleStale = true;
    }
    if (view) s_matrices[MATRIX_VIEW] = *view;
    if (projection) s_matrices[MATRIX_PROJECTION] = *projection;
    if (world || view)
        Matrix_Multiply(s_matrices[MATRIX_WORLD_VIEW], s_matrices[MATRIX_WORLD], s_matrices[MATRIX_VIEW]);
    Matrix_Multiply(s_matrices[MATRIX_WORLD_VIEW_PROJECTION], s_matrices[MATRIX_WORLD_VIEW],
                    s_matrices[MATRIX_PROJECTION]);
    GR_Shader_SendMatrices();
    StateManager::dirty |= SM_Matrices;
    if (view || projection) GR_MarkFrustumStale();
    GR_Cull_MarkStale();
}

void GR_SetMatrix(int slot, const Matrix4& m)
{
    switch (slot) {
    case MATRIX_VIEW: GR_SetMatrices(nullptr, &m, nullptr); break;
    case MATRIX_PROJECTION: GR_SetMatrices(nullptr, nullptr, &m); break;
    case MATRIX_WORLD: GR_SetMatrices(&m, nullptr, nullptr); break;
    default: break;
    }
}

void GR_Clear(uint32_t colour, float depth, uint32_t flags)
{
    if (!GR_Device || !flags) return;
    GR_Batch_Flush();
    GRTexture* targets[4];
    int count = 0, width = 0, height = 0;
    for (int slot = 0; slot < 4; ++slot) {
        GRTexture* t = GR_GetRenderTarget(slot);
        if (!t || !GR_Texture_Prefetch(t)) continue;
        if (!count) {
            width = t->width;
            height = t->height;
        }
        targets[count++] = t;
    }
    if (!count) {
        width = Display_GetSwapChainWidth();
        height = Display_GetSwapChainHeight();
    }
    const GRViewportRect& vp = Graphics_GetViewport();
    if (vp.x == 0 && vp.y == 0 && vp.width == width && vp.height == height) {
        float rgba[4];
        for (int i = 0; i < 4; ++i) rgba[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
        if (flags & 1) GR_Device->ClearColour(rgba);
        if (flags & 2) GR_Device->ClearDepthStencil(1.0f, 0);
        return;
    }
    // A partial viewport: a quad over it, drawn once per target.
    Matrix4 saved[3] = {s_matrices[MATRIX_WORLD], s_matrices[MATRIX_VIEW], s_matrices[MATRIX_PROJECTION]};
    Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);
    SaveRenderState();
    DeviceState_SetRenderState(RS_CullMode, 0);
    DeviceState_SetRenderState(RS_AlphaTestEnable, 0);
    DeviceState_SetRenderState(RS_BlendEnable, 0);
    DeviceState_SetRenderState(RS_ColourWriteEnable, (flags & 1) ? 15 : 0);
    if (flags & 2) {
        DeviceState_SetRenderState(RS_ZEnable, 1);
        DeviceState_SetRenderState(RS_ZFunc, 8);
        DeviceState_SetRenderState(RS_ZWriteEnable, 1);
    } else {
        DeviceState_SetRenderState(RS_ZEnable, 0);
    }
    bool pushed = count > 1 && GR_PushTargetStack();
    ShaderRecord* shader = Shader_GetCurrent();
    Shader_SetNext(nullptr);
    Shader_Apply();
    for (int i = 0; i < (count ? count : 1); ++i) {
        if (pushed) GR_SetRenderTarget(0, targets[i]);
        struct V { float x, y, z; uint32_t c; };
        auto* v = static_cast<V*>(GR_Batch_AllocVerts(5, nullptr, 16, 4));
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int k = 0; k < 4; ++k) v[k] = {corners[k][0], corners[k][1], depth, colour};
        GR_Batch_Flush();
    }
    if (pushed) GR_PopTargetStack();
    GR_SetMatrices(&saved[0], &saved[1], &saved[2]);
    RestoreRenderState();
    Shader_SetNext(shader);
    Shader_Apply();
}
