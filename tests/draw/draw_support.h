// Drawing on the recording device: what the batch handed over, decoded into
// positions and colours per draw.
#pragma once

#include "gfx/device_fixture.h"

#include "draw/primitives.h"
#include "gfx/window_geometry.h"

#include <cstring>
#include <vector>

struct Vtx {
    float x, y;
    uint32_t colour;
};

struct Drawn {
    GRTopology topology;
    uint32_t stride;
    std::vector<Vtx> v;
};

class RecordedDrawTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start(GRDriver_Recording));
        Draw_ResetState();
        Draw_SetCurrentDepth(0);
        GR_Batch_Flush();
        Rec()->calls.clear();
    }
    void TearDown() override
    {
        Draw_ResetState();
        DeviceTest::TearDown();
    }

    // Flushes the batch and takes the draws recorded since the last call.
    std::vector<Drawn> Flushed()
    {
        GR_Batch_Flush();
        std::vector<Drawn> out;
        for (const GRRecDraw* d : Rec()->All<GRRecDraw>()) {
            Drawn drawn{d->topology, d->stride, {}};
            for (uint32_t i = 0; i < d->count; ++i) {
                const uint8_t* p = d->vertices.data() + size_t(i) * d->stride;
                Vtx v{};
                // 16 bytes: x, y, z, colour; 24 bytes: u, v, colour, x, y, z.
                const size_t pos = d->stride == 16 ? 0 : 12, colour = d->stride == 16 ? 12 : 8;
                std::memcpy(&v.x, p + pos, 4);
                std::memcpy(&v.y, p + pos + 4, 4);
                std::memcpy(&v.colour, p + colour, 4);
                drawn.v.push_back(v);
            }
            out.push_back(std::move(drawn));
        }
        Rec()->calls.clear();
        return out;
    }
};

// A fan as the batch draws it: a triangle list around the first vertex.
inline std::vector<Vtx> Fan(const std::vector<Vtx>& fan)
{
    std::vector<Vtx> out;
    for (size_t i = 1; i + 1 < fan.size(); ++i)
        out.insert(out.end(), {fan[0], fan[i], fan[i + 1]});
    return out;
}

inline void ExpectVertices(const std::vector<Vtx>& got, const std::vector<Vtx>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << what << " vertex " << i;
        EXPECT_EQ(got[i].colour, want[i].colour) << what << " vertex " << i << std::hex << " 0x" << got[i].colour;
    }
}
