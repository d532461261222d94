// An OpenGL 3.3 core context made current on the calling thread, with the
// entry-point table of gl_api.h loaded for it: either the window's (SDL) or
// a headless one (EGL on the surfaceless platform, drawing only into
// framebuffer objects). Tests and CI use the headless one.
#pragma once

struct PlatformWindow;

struct IGLContext {
    virtual ~IGLContext() = default;
    // Shows the default framebuffer; nothing headless.
    virtual void SwapBuffers() = 0;
    // Vertical blanks per buffer swap; false when the driver refuses.
    virtual bool SetSwapInterval(int interval) = 0;
    // The window's drawable size in pixels; 0 x 0 headless.
    virtual void GetDrawableSize(int* width, int* height) = 0;
    virtual bool HasWindow() const = 0;
};

// Null, with the reason in *error, when no context can be made.
IGLContext* GLContext_CreateHeadless(const char** error);
IGLContext* GLContext_CreateForWindow(PlatformWindow* window, const char** error);
