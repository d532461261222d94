// Quads per second through the vertex batch: into the recording device (the
// CPU cost of reserving, filling, splitting and mapping) and through
// headless OpenGL on llvmpipe (the whole path, finished with a one-pixel
// read-back each frame so the driver's work is counted).
#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_device_record.h"
#include "gfx/gr_texture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

void NoSleep(int64_t) {}

void QuadsPerFrame(benchmark::State& state, GRDriver driver)
{
    g_Display = GRDisplay{};
    Display_SetDriver(driver);
    Display_SetMaxSize(640, 480);
    Display_SetPacingHooks({Display_DefaultPacingHooks().now, NoSleep, nullptr});
    Graphics_InitDisplay(nullptr, 640, 480, 0);
    if (!GR_Device) {
        state.SkipWithError("no device");
        return;
    }
    if (auto* rec = dynamic_cast<CGRRecordingDevice*>(GR_Device)) rec->keepCalls = false;
    std::vector<uint32_t> texels(32 * 32, 0xFF80C0FF);
    GRTexture* tex = GR_Texture_CreateFromPixels(texels.data(), 32, 32);
    const int quads = int(state.range(0));
    for (auto _ : state) {
        Start_Frame();
        for (int i = 0; i < quads; ++i) {
            float x = float(i % 620), y = float((i / 620) % 460);
            uint32_t c = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
            auto* v = static_cast<V24*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, tex, 24, 6));
            v[0] = {0, 0, c, x, y, 0};
            v[1] = {1, 0, c, x + 16, y, 0};
            v[2] = {1, 1, c, x + 16, y + 16, 0};
            v[3] = v[2];
            v[4] = {0, 1, c, x, y + 16, 0};
            v[5] = v[0];
        }
        End_Frame(true);
        uint32_t pixel;
        if (driver != GRDriver_Recording) Graphics_GetPixel(0, 0, &pixel); // waits for the frame
    }
    state.SetItemsProcessed(state.iterations() * quads);
    state.counters["draws/frame"] = double(GR_Batch_GetStats().drawCallsLastFrame);
    GR_Texture_Free(tex);
    Graphics_Shutdown();
    Display_SetPacingHooks(Display_DefaultPacingHooks());
}

} // namespace

BENCHMARK_CAPTURE(QuadsPerFrame, recording, GRDriver_Recording)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QuadsPerFrame, llvmpipe, GRDriver_Headless)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
