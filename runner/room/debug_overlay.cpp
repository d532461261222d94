#include "room/debug_overlay.h"

#include "core/clock.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/main_loop.h"
#include "draw/builtin_font.h"
#include "gfx/batch.h"
#include "gfx/builtin_images.h"
#include "gfx/device_matrices.h"
#include "gfx/frame.h"
#include "gfx/gr_texture.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/window_geometry.h"
#include "room/room.h"
#include "room/room_table.h"
#include "gfx/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>

DebugOverlayHooks g_DebugOverlayHooks{};

namespace {

constexpr int32_t kMaxBars = 1024;
constexpr float kTimelineSpan = 66666.664f; // µs across the frame width: four frames at 60 a second

struct Bar {
    int64_t start = 0, end = 0;
    uint32_t colour = 0;
    const char* name = nullptr;
};

struct BarProfiler {
    Bar bars[kMaxBars];
    Bar* open[kMaxBars] = {};
    int32_t depth = 0;
    int32_t used = 0;
    int64_t frameStart = 0;
    bool frameOpen = false;
    float previousRate = 0.0f;
} s_bars;

// The debug font's texture: image 15 of the built-in image table (the
// built-in font's glyphs), made when the overlay first draws.
constexpr int32_t kFontImage = 15;
GRTexture* s_fontTexture = nullptr;

struct DrawSaved {
    uint32_t states[4];
    Matrix4 view, projection;
} s_saved;
constexpr int kSwitchedStates[4] = {RS_ZEnable, RS_CullMode, RS_FogEnable, RS_Lighting};

// The glyph of a character code 0..136: {x, y, advance, height} on the 256 x 128 font image.
struct Glyph {
    int16_t x, y, w, h;
};
Glyph GlyphOf(unsigned c)
{
    if (c >= 32 && c < 128) {
        const BuiltinFontCell& cell = kBuiltinFontCells[c - 32];
        return {cell.x, cell.y, cell.w, cell.h};
    }
    return {0, 0, 0, 0}; // control codes, tab and the codes above the image's range draw nothing
}

GRTexture* FontTexture()
{
    if (s_fontTexture == nullptr)
        s_fontTexture = BuiltinImage_Load(kFontImage);
    return s_fontTexture;
}

// The 24-byte vertex: texture coordinates, colour, position.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

void Quad(GRTexture* texture, float x1, float y1, float x2, float y2, float u1, float v1, float u2, float v2,
          uint32_t colour)
{
    auto* v = static_cast<Vertex*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr)
        return;
    const Vertex a{u1, v1, colour, x1, y1, 0}, b{u2, v1, colour, x2, y1, 0}, c{u2, v2, colour, x2, y2, 0},
        d{u1, v2, colour, x1, y2, 0};
    v[0] = a, v[1] = b, v[2] = c, v[3] = c, v[4] = d, v[5] = a;
}

void OverlayBackBufferSize(int* w, int* h)
{
    Graphics_GetDisplaySize(w, h);
    if (*w <= 0 || *h <= 0) {
        *w = Window_GetFrameWidth();
        *h = Window_GetFrameHeight();
    }
}

// The frame buffer the game draws into; the back buffer while nothing has sized it.
int FrameWidth()
{
    int w, h;
    OverlayBackBufferSize(&w, &h);
    return Window_GetFrameWidth() > 0 ? Window_GetFrameWidth() : w;
}
int FrameHeight()
{
    int w, h;
    OverlayBackBufferSize(&w, &h);
    return Window_GetFrameHeight() > 0 ? Window_GetFrameHeight() : h;
}

// The mouse in back-buffer pixels scaled into the running room (or its first view's port).
void OverlayMouse(int* x, int* y)
{
    int bw, bh;
    OverlayBackBufferSize(&bw, &bh);
    *x = Window_GetMouseX();
    *y = Window_GetMouseY();
    const CRoom* room = g_RunRoom;
    if (room == nullptr || bw <= 0 || bh <= 0)
        return;
    int w = room->width, h = room->height;
    if (room->viewsEnabled && room->views[0].visible) {
        w = room->views[0].portWidth;
        h = room->views[0].portHeight;
    }
    *x = w * *x / bw;
    *y = h * *y / bh;
}

// The two tap sequences: {column, row, tolerance} a step, on a 10 x 10 grid over the window.
constexpr uint32_t Step(uint32_t column, uint32_t row, uint32_t tolerance)
{
    return column | (row << 8) | (tolerance << 16);
}
const uint32_t kShowSequence[7] = {Step(0, 0, 1), Step(9, 0, 1), Step(9, 9, 1), Step(0, 9, 1),
                                   Step(0, 0, 1), Step(4, 4, 1), Step(0, 0, 1)};
const uint32_t kUnlockSequence[8] = {Step(9, 9, 1), Step(0, 9, 1), Step(0, 0, 1), Step(9, 0, 1),
                                     Step(9, 9, 1), Step(5, 5, 1), Step(9, 9, 1), Step(0, 0, 1)};
int32_t s_tapStep = 0;

void HandleClicks()
{
    if (g_DebugOverlayHooks.mouseReleased == nullptr || !g_DebugOverlayHooks.mouseReleased(1))
        return;
    int x, y;
    OverlayMouse(&x, &y);
    const int F = FrameWidth();
    uint32_t flags = DebugOverlay_Flags();
    if ((flags & OVERLAY_VERSION_BOX) == 0) {
        if (Debug_CheckTapSequence(kShowSequence, 7))
            DebugOverlay_SetFlags(flags | OVERLAY_VERSION_BOX);
        return;
    }
    if (x > F - 80 && x < F - 16 && y >= 81 && y <= 95)
        flags &= ~(OVERLAY_VERSION_BOX | OVERLAY_UNLOCKED);
    if ((flags & OVERLAY_UNLOCKED) == 0) {
        if (Debug_CheckTapSequence(kUnlockSequence, 8))
            flags |= OVERLAY_UNLOCKED;
    } else if (x >= 11 && x <= 73) {
        if (y >= 11 && y <= 25)
            flags ^= OVERLAY_FPS;
        else if (y >= 31 && y <= 45)
            flags ^= OVERLAY_AUDIO;
    }
    DebugOverlay_SetFlags(flags);
}

void VFormat(char (&text)[2048], const char* format, va_list args)
{
    std::vsnprintf(text, sizeof text, format, args);
}

// Formats and draws once at x, or centred across a width of x.
void DrawFormatted(bool centred, float x, float y, uint32_t colour, const char* format, va_list args)
{
    char text[2048];
    VFormat(text, format, args);
    if (centred)
        x = (x + 1 - float(Debug_TextWidth(text, 1 << 30))) * 0.5f;
    Debug_DrawText(x, y, 1, 1, colour, text, 1 << 30);
}

void TextureGroups_DrawInfo()
{
    const int count = TextureGroup_Count();
    int column = 0;
    for (int g = 0; g < count; ++g)
        if (const TextureGroup* t = TextureGroup_Get(g); t != nullptr && t->name != nullptr)
            column = std::max(column, Debug_TextWidth(t->name, 1 << 30));
    column = std::max(column + 20, 200);
    const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
    Debug_DrawTextf(10, 100, black, white, "Texture Group Info");
    float y = 100 + 2 * kDebugLineHeight;
    Debug_DrawTextf(10, y, black, white, "Name:");
    Debug_DrawTextf(float(column + 10), y, black, white, "Status:");
    for (int g = 0; g < count; ++g) {
        const TextureGroup* t = TextureGroup_Get(g);
        if (t == nullptr || t->name == nullptr || std::strncmp(t->name, "__TB__", 6) == 0)
            continue;
        y += kDebugLineHeight;
        const char* status;
        if (t->fetched)
            status = "Fetched";
        else if (g_TextureLoadManager.HasGroupRequest(g))
            status = t->loaded ? "Loaded" : "Loading";
        else
            status = t->loaded ? "Loaded" : "Unloaded";
        Debug_DrawTextf(10, y, black, white, "%s", t->name);
        Debug_DrawTextf(float(column + 10), y, black, white, "%s", status);
    }
}

} // namespace

uint32_t DebugOverlay_Flags() { return g_CommandLine.debugOverlay; }
void DebugOverlay_SetFlags(uint32_t flags) { g_CommandLine.debugOverlay = flags; }

// --- the bar profiler --------------------------------------------------------------------------

void Debug_ProfilerReset()
{
    s_bars.depth = 0;
    s_bars.frameOpen = false;
}

void DebugOverlay_Free()
{
    if (s_fontTexture != nullptr) {
        GR_Batch_ForgetTexture(s_fontTexture);
        GR_Texture_Free(s_fontTexture);
        s_fontTexture = nullptr;
    }
    s_bars.frameOpen = false;
    s_bars.depth = 0;
}

void Debug_ProfileFrameBegin()
{
    s_bars.frameOpen = true;
    s_bars.depth = 0;
    s_bars.frameStart = Timing_Time();
    s_bars.used = 0;
    Graphics_ResetFrameCounters();
    Debug_ProfileBegin(kBarTotal, "Total");
}

void Debug_ProfileBegin(uint32_t colour, const char* name)
{
    if (!s_bars.frameOpen)
        Debug_ProfileFrameBegin();
    if (s_bars.used >= kMaxBars || s_bars.depth >= kMaxBars)
        return;
    Bar& b = s_bars.bars[s_bars.used++];
    s_bars.open[s_bars.depth++] = &b;
    b = Bar{Timing_Time(), 0, colour, name};
}

void Debug_ProfileEnd()
{
    if (s_bars.depth > 0)
        s_bars.open[--s_bars.depth]->end = Timing_Time();
}

int32_t Debug_ProfileBarCount() { return s_bars.used; }

// --- drawing ------------------------------------------------------------------------------------

void Debug_AddQuad(float x, float y, float width, float height, uint32_t colour)
{
    Quad(GR_GetWhiteTexture(), x, y, x + width, y + height, 0, 0, 1, 1, colour);
}

int32_t Debug_TextWidth(const char* text, int32_t maxCharacters)
{
    int32_t width = 0;
    for (int32_t n = 0; text != nullptr && text[n] != '\0' && n < maxCharacters; ++n)
        width += GlyphOf(static_cast<unsigned char>(text[n])).w;
    return width;
}

int32_t Debug_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                       int32_t maxCharacters)
{
    const float startX = float(int32_t(x));
    float pen = startX;
    const float top = float(int32_t(y));
    GRTexture* font = FontTexture();
    for (int32_t n = 0; text != nullptr && text[n] != '\0' && n < maxCharacters; ++n) {
        const unsigned c = static_cast<unsigned char>(text[n]);
        if (c == '\t') {
            pen = float(int32_t((pen + 63.0f) / 64.0f) * 64);
            continue;
        }
        const Glyph g = GlyphOf(c);
        if (c != ' ' && c < 137 && g.w > 0 && font != nullptr)
            Quad(font, pen, top, pen + float(g.w) * xScale, top + float(g.h) * yScale, float(g.x) / 256.0f,
                 float(g.y) / 128.0f, float(g.x + g.w) / 256.0f, float(g.y + g.h) / 128.0f, colour);
        pen += float(g.w) * xScale;
    }
    return int32_t(pen - startX);
}

int32_t Debug_DrawTextf(float x, float y, uint32_t shadowColour, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return 0;
    char text[2048];
    va_list args;
    va_start(args, format);
    VFormat(text, format, args);
    va_end(args);
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : offsets)
        Debug_DrawText(x + o[0], y + o[1], 1, 1, shadowColour, text, 1 << 30);
    return Debug_DrawText(x, y, 1, 1, colour, text, 1 << 30) + 2;
}

void Debug_DrawTextPlain(float x, float y, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DrawFormatted(false, x, y, colour, format, args);
    va_end(args);
}

void Debug_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DrawFormatted(true, width, y, colour, format, args);
    va_end(args);
}

void Debug_DrawProfileBars()
{
    if (g_RunState.paused)
        return; // held by the debugger: no frame to show
    const float F = float(FrameWidth());
    for (int32_t n = 0; n < s_bars.used; ++n) {
        const Bar& b = s_bars.bars[n];
        const float x1 = float(b.start - s_bars.frameStart) / kTimelineSpan * F;
        const float x2 = float(b.end - s_bars.frameStart) / kTimelineSpan * F;
        Debug_AddQuad(x1, 10, std::max(x2 - x1, 0.0f), 10, b.colour);
    }
    const int32_t q = FrameWidth() / 4;
    for (int32_t k = 0; k <= 4; ++k)
        Debug_AddQuad(float(k * q), 8, 1, 12, 0xFFFFFFFF);
}

void Debug_DrawVersionBox()
{
    const float F = float(FrameWidth());
    const uint32_t white = 0xFFFFFFFF;
    Debug_AddQuad(0, 0, F, 100, 0xC0000000);
    // (No object chunk reader here marks the game data: the mark is always blank.)
    Debug_DrawTextCentred(40, F, white, "Tamber Games Runner v%d.%d(%d)[%s]%c", 2023, 4, 0, "r113", ' ');
    if (g_GameData.hasHeader)
        // The header keeps a major version only: the minor is shown as 0.
        Debug_DrawTextCentred(54, F, white, "Game : %s v%d.%d",
                              g_GameData.header.gameName != nullptr ? g_GameData.header.gameName : "",
                              g_GameData.header.major, 0);
    Debug_DrawTextPlain(F - 80, 80, white, "CLOSE");
    const uint32_t flags = DebugOverlay_Flags();
    if (flags & OVERLAY_UNLOCKED) {
        Debug_DrawTextPlain(10, 10, white, (flags & OVERLAY_FPS) ? "FPS : ON" : "FPS : OFF");
        Debug_DrawTextPlain(10, 30, white, (flags & OVERLAY_AUDIO) ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

bool Debug_CheckTapSequence(const uint32_t* sequence, int32_t length)
{
    int x, y;
    OverlayMouse(&x, &y);
    const int fw = FrameWidth(), fh = FrameHeight();
    if (fw <= 0 || fh <= 0)
        return false;
    const int column = int(float(x) / float(fw) * 10.0f), row = int(float(y) / float(fh) * 10.0f);
    if (x < 0 || y < 0 || column > 9 || row > 9)
        return false;
    const uint32_t expected = sequence[s_tapStep < length ? s_tapStep : 0];
    const int ec = int(expected & 0xFF), er = int((expected >> 8) & 0xFF), tolerance = int((expected >> 16) & 0xFF);
    if (std::abs(column - ec) > tolerance || std::abs(row - er) > tolerance) {
        s_tapStep = 0;
        return false;
    }
    if (++s_tapStep >= length) {
        s_tapStep = 0;
        return true;
    }
    return false;
}

void Overlay_BeginDraw()
{
    g_RenderStateManager.PushStates();
    for (int k = 0; k < 4; ++k) {
        s_saved.states[k] = g_RenderStateManager.GetState(kSwitchedStates[k]);
        g_RenderStateManager.SetState(kSwitchedStates[k], 0);
    }
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    GR_GetMatrix(MATRIX_VIEW, s_saved.view);
    GR_GetMatrix(MATRIX_PROJECTION, s_saved.projection);
    int w, h;
    OverlayBackBufferSize(&w, &h);
    Matrix4 projection;
    Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
    Matrix4 view = Matrix_Identity();
    view.at(3, 0) = -float(w / 2) - 1.0f / float(w);
    view.at(3, 1) = -float(h / 2) + 1.0f / float(h);
    view.at(3, 2) = 16000.0f;
    GR_SetMatrices(nullptr, &view, &projection);
    g_RenderStateManager.SetSamplerTexture(0, FontTexture());
}

void Overlay_EndDraw()
{
    GR_Batch_Flush();
    g_RenderStateManager.SetSamplerTexture(0, nullptr);
    for (int k = 0; k < 4; ++k)
        g_RenderStateManager.SetState(kSwitchedStates[k], s_saved.states[k]);
    g_RenderStateManager.SetState(RS_BlendEnable, 1);
    GR_SetMatrices(nullptr, &s_saved.view, &s_saved.projection);
    g_RenderStateManager.PopStates(true);
}

void Debug_DrawOverlay()
{
    if (!s_bars.frameOpen)
        Debug_ProfileFrameBegin();
    int64_t totalTime = 0;
    if (s_bars.depth > 0) {
        Bar* innermost = s_bars.open[s_bars.depth - 1];
        innermost->end = Timing_Time();
        totalTime = innermost->end - innermost->start;
    }
    s_bars.depth = 0;
    const float rate = totalTime > 0 ? 1000000.0f / float(totalTime) : 0.0f;
    const uint32_t flags = DebugOverlay_Flags();
    if (flags != 0 && GR_Device != nullptr) {
        HandleClicks();
        Overlay_BeginDraw();
        const float shown = s_bars.previousRate;
        if (flags & OVERLAY_FPS) {
            Debug_DrawProfileBars();
            const GRFrameCounters& counters = Graphics_FrameCounters();
            Debug_DrawTextf(0, 0, 0xFF000000, 0xFFFFFFFF, "%dfps\t\t(%d)(%d)", int(shown), counters.textureBinds,
                            counters.batches);
        }
        if (flags & OVERLAY_VERSION_BOX)
            Debug_DrawVersionBox();
        if ((flags & OVERLAY_AUDIO) && g_DebugOverlayHooks.drawAudioDebug != nullptr)
            g_DebugOverlayHooks.drawAudioDebug();
        if ((flags & OVERLAY_SYNC_GROUPS) && g_DebugOverlayHooks.dumpSyncGroups != nullptr)
            g_DebugOverlayHooks.dumpSyncGroups();
        if (flags & OVERLAY_TEXTURE_GROUPS)
            TextureGroups_DrawInfo();
        Overlay_EndDraw();
    }
    s_bars.previousRate = rate;
    s_bars.frameOpen = false;
}
