#include "gfx/cull.h"

#include "gfx/device_matrices.h"
#include "gfx/frame.h"

#include <limits>

GRCullState g_GRCull = {{}, {}, {}, {}, {}, 1.0f, true};

void GR_Cull_Refresh()
{
    GRCullState& s = g_GRCull;
    const float* m = GR_Matrix(MATRIX_WORLD).m;
    for (int r = 0; r < 4; ++r)
        s.row[r] = GRCullState::F4{m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]};
    s.scale = GR_WorldScale();
    const GRPlane* planes = GR_GetFrustumPlanes();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 8; ++i) {
        const GRPlane p = i < 6 ? planes[i] : GRPlane{0, 0, 0, inf};
        s.a[i / 4][i % 4] = p.a;
        s.b[i / 4][i % 4] = p.b;
        s.c[i / 4][i % 4] = p.c;
        s.d[i / 4][i % 4] = p.d;
    }
    s.stale = false;
}
