#include "platform/gl_context.h"

#include "platform/gl_api.h"
#include "platform/window.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

SDL_Window* PlatformWindow_SDL(PlatformWindow* window);

namespace {

struct EGLHeadlessContext final : IGLContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    ~EGLHeadlessContext() override
    {
        if (display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        // The display stays initialised for the process: making and
        // terminating it per device costs time and leaks in the driver.
    }
    void SwapBuffers() override { gl.Flush(); }
    bool SetSwapInterval(int) override { return true; }
    void GetDrawableSize(int* width, int* height) override { *width = *height = 0; }
    bool HasWindow() const override { return false; }
};

struct SDLWindowContext final : IGLContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    ~SDLWindowContext() override
    {
        if (context) SDL_GL_DeleteContext(context);
    }
    void SwapBuffers() override { SDL_GL_SwapWindow(window); }
    bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    void GetDrawableSize(int* width, int* height) override { SDL_GL_GetDrawableSize(window, width, height); }
    bool HasWindow() const override { return true; }
};

void* EGLProc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
void* SDLProc(const char* name) { return SDL_GL_GetProcAddress(name); }

} // namespace

IGLContext* GLContext_CreateHeadless(const char** error)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        *error = "EGL has no eglGetPlatformDisplayEXT";
        return nullptr;
    }
    static EGLDisplay s_display = EGL_NO_DISPLAY;
    if (s_display == EGL_NO_DISPLAY) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            *error = "no surfaceless EGL display";
            return nullptr;
        }
        s_display = display;
    }
    auto* ctx = new EGLHeadlessContext;
    ctx->display = s_display;
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(ctx->display, configAttribs, &config, 1, &configs) || configs < 1) config = nullptr;
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    if (!eglBindAPI(EGL_OPENGL_API) ||
        (ctx->context = eglCreateContext(ctx->display, config, EGL_NO_CONTEXT, contextAttribs)) ==
            EGL_NO_CONTEXT ||
        !eglMakeCurrent(ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context)) {
        *error = "no OpenGL 3.3 core context on the surfaceless EGL display";
        delete ctx;
        return nullptr;
    }
    if (const char* missing = GLApi_Load(EGLProc)) {
        *error = missing;
        delete ctx;
        return nullptr;
    }
    return ctx;
}

IGLContext* GLContext_CreateForWindow(PlatformWindow* window, const char** error)
{
    SDL_Window* sdl = PlatformWindow_SDL(window);
    if (!sdl) {
        *error = "no window";
        return nullptr;
    }
    auto* ctx = new SDLWindowContext;
    ctx->window = sdl;
    ctx->context = SDL_GL_CreateContext(sdl);
    if (!ctx->context || SDL_GL_MakeCurrent(sdl, ctx->context) != 0) {
        *error = SDL_GetError();
        delete ctx;
        return nullptr;
    }
    if (const char* missing = GLApi_Load(SDLProc)) {
        *error = missing;
        delete ctx;
        return nullptr;
    }
    return ctx;
}
