// The splash screen: "splash.png" from the game folder, shown letterboxed
// for five frames while the game starts.
#include "core/filesystem.h"
#include "core/message_pump.h"
#include "core/paths.h"
#include "core/window.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/image_codec.h"
#include "gfx/window_geometry.h"
#include "platform/thread.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct SplashState {
    bool loaded = false;       // the file was read (or found missing)
    std::vector<uint8_t> bytes;
    GRTexture* texture = nullptr;
    bool textureTried = false;
    int calls = 0;
} s_splash;

// The textured vertex of the batch's 24-byte format.
struct SplashVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

std::string SplashPath()
{
    return GetGameDirectory() + "splash.png";
}

} // namespace

bool Splash_Available()
{
    return !GetGameDirectory().empty() && File_Exists(SplashPath());
}

void Splash_Letterbox(float ww, float wh, float iw, float ih, float rect[4])
{
    rect[0] = rect[1] = 0;
    rect[2] = rect[3] = 1;
    const float window = ww / wh, image = iw / ih;
    if (window > image) {
        rect[0] = (1 - image / window) / 2;
        rect[2] = 1 - rect[0];
    } else if (window < image) {
        rect[1] = (1 - window / image) / 2;
        rect[3] = 1 - rect[1];
    }
}

void Splash_Draw(int frame)
{
    SplashState& s = s_splash;
    if (frame < 0) {
        if (s.texture != nullptr)
            GR_Texture_Free(s.texture);
        s = SplashState{};
        return;
    }
    if (!s.loaded) {
        s.loaded = true;
        std::ifstream in(SplashPath(), std::ios::binary);
        s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!s.textureTried && !s.bytes.empty()) {
        s.textureTried = true;
        int w = 0, h = 0;
        if (const uint8_t* rgba = ReadPNG_ToRGBA(s.bytes.data(), s.bytes.size(), &w, &h, false))
            s.texture = GR_Texture_CreateFromPixels(rgba, w, h);
        ReadPNG_Free();
    }
    const float ww = float(Window_GetClientWidth()), wh = float(Window_GetClientHeight());
    if (s.texture != nullptr && s.texture->width > 0 && s.texture->height > 0 && ww > 0 && wh > 0) {
        Graphics_SetViewArea(0, 0, ww, wh, 0);
        float r[4];
        Splash_Letterbox(ww, wh, float(s.texture->width), float(s.texture->height), r);
        const float x0 = r[0] * ww, y0 = r[1] * wh, x1 = r[2] * ww, y1 = r[3] * wh;
        if (auto* v = static_cast<SplashVertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, s.texture, 24, 6))) {
            constexpr uint32_t white = 0xFFFFFFFFu;
            v[0] = {0, 0, white, x0, y0, 0};
            v[1] = {1, 0, white, x1, y0, 0};
            v[2] = {1, 1, white, x1, y1, 0};
            v[3] = v[2];
            v[4] = {0, 1, white, x0, y1, 0};
            v[5] = v[0];
        }
    }
    if (s.calls++ > 0)
        Thread_Sleep(500);
}

void Splash_Show()
{
    const bool linear = Graphics_GetTextureFilter();
    Graphics_SetTextureFilterAll(true);
    for (int frame = 0; frame < 5; ++frame) {
        Start_Frame();
        GR_Clear(0xFF000000u, 1.0f, 1);
        Splash_Draw(frame);
        End_Frame(true);
        ProcessMessages();
        GR_Batch_Flush();
    }
    Graphics_SetTextureFilterAll(linear);
    Splash_Draw(-1);
}
