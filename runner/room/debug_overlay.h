// The debug overlay, drawn over the game in window pixels at the end of
// every frame before it is presented: a frame-rate line with bars of where
// the frame's time went, a version box with two switches behind tap
// sequences, and through other modules the audio debug display and the
// texture-group list. Also the per-frame bar profiler and the built-in
// debug font's text routines that other debug displays share.
#pragma once

#include <cstdint>

// The overlay's switches (the command line's debug-overlay word).
enum : uint32_t {
    OVERLAY_VERSION_BOX = 0x1,
    OVERLAY_FPS = 0x2,
    OVERLAY_UNLOCKED = 0x8,
    OVERLAY_AUDIO = 0x10,
    OVERLAY_SYNC_GROUPS = 0x20,
    OVERLAY_TEXTURE_GROUPS = 0x80,
};
uint32_t DebugOverlay_Flags();
void DebugOverlay_SetFlags(uint32_t flags);

// What the overlay reaches in modules above it; filled by the start-up.
struct DebugOverlayHooks {
    bool (*mouseReleased)(int32_t button); // released in this step
    void (*drawAudioDebug)();             // DrawAudioDebug with the overlay's text routines
    void (*dumpSyncGroups)();             // Audio_DumpSyncGroups
};
extern DebugOverlayHooks g_DebugOverlayHooks;

// The bar profiler.
void Debug_ProfilerReset();
// Forgets the font texture (the textures are freed at the run's end).
void DebugOverlay_Free();
void Debug_ProfileFrameBegin();
void Debug_ProfileBegin(uint32_t colour, const char* name);
void Debug_ProfileEnd();
// RAII bar.
class CDebugBar {
public:
    CDebugBar(uint32_t colour, const char* name) { Debug_ProfileBegin(colour, name); }
    ~CDebugBar() { Debug_ProfileEnd(); }
    CDebugBar(const CDebugBar&) = delete;
    CDebugBar& operator=(const CDebugBar&) = delete;
};
// The bars' colours (vertex colours, red in the lowest byte).
constexpr uint32_t kBarTotal = 0xFF000080, kBarUpdate = 0xFF0000FF, kBarDraw = 0xFF00FFFF,
                   kBarScroll = 0xFF008080, kBarInput = 0xFF00FF00, kBarCollector = 0xFFFF0000,
                   kBarWait = 0xFF804040;
// Bars recorded in the current frame (tests and the overlay).
int32_t Debug_ProfileBarCount();

void Debug_DrawOverlay();
void Debug_DrawProfileBars();
void Debug_DrawVersionBox();
// One step of tap recognition; true when the sequence completes.
bool Debug_CheckTapSequence(const uint32_t* sequence, int32_t length);

// The debug font.
constexpr int32_t kDebugLineHeight = 15;
int32_t Debug_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                       int32_t maxCharacters);
int32_t Debug_DrawTextf(float x, float y, uint32_t shadowColour, uint32_t colour, const char* format, ...);
void Debug_DrawTextPlain(float x, float y, uint32_t colour, const char* format, ...);
void Debug_DrawTextCentred(float y, float width, uint32_t colour, const char* format, ...);
int32_t Debug_TextWidth(const char* text, int32_t maxCharacters);
void Debug_AddQuad(float x, float y, float width, float height, uint32_t colour);
// The overlay's drawing state around other debug displays.
void Overlay_BeginDraw();
void Overlay_EndDraw();
