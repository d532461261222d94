#include "platform/gl_api.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

GLApi gl;

namespace {

// --- call tracing (RUNNER_GL_TRACE) -----------------------------------------
// Every entry point of the table counted and timed, so that what a frame
// asks of the driver can be read without a profiler that knows its symbols.
// The software driver does its pixel work when a draw's results are needed
// (a target switch, a read-back, a flush), so a call's time includes the
// drawing it waited for.

enum TraceIndex {
#define GLAPI_INDEX(type, name) kTrace_##name,
    GLAPI_FUNCTIONS(GLAPI_INDEX)
#undef GLAPI_INDEX
    kTraceCount
};

const char* const kTraceNames[kTraceCount] = {
#define GLAPI_NAME(type, name) "gl" #name,
    GLAPI_FUNCTIONS(GLAPI_NAME)
#undef GLAPI_NAME
};

GLApi s_real;
GLApiTraceCounts s_counts[kTraceCount];
bool s_log = false;
// RUNNER_GL_TRACE=finish: each call that makes pixels waits for them, so
// that its time is its own pixel work (the frame then costs more).
bool s_finishEach = false;

constexpr bool MakesPixels(int index)
{
    return index == kTrace_DrawArrays || index == kTrace_ClearBufferfv || index == kTrace_ClearBufferfi ||
           index == kTrace_BlitFramebuffer || index == kTrace_ReadPixels || index == kTrace_TexSubImage2D;
}

// Arguments as numbers, pointers in hex: what the log line shows.
template <class T> void PrintArg(std::FILE* f, T a)
{
    if constexpr (std::is_pointer_v<T>)
        std::fprintf(f, " %p", static_cast<const void*>(a));
    else if constexpr (std::is_floating_point_v<T>)
        std::fprintf(f, " %g", double(a));
    else if constexpr (std::is_signed_v<T>)
        std::fprintf(f, " %lld", static_cast<long long>(a));
    else
        std::fprintf(f, " %llu", static_cast<unsigned long long>(a));
}

struct CallTimer {
    int index;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~CallTimer()
    {
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
        s_counts[index].calls += 1;
        s_counts[index].ns += ns;
        if (s_log) std::fprintf(stderr, "  %.1f us\n", ns / 1e3);
    }
};

template <class F> struct Traced;
template <class R, class... A> struct Traced<R(APIENTRYP)(A...)> {
    using Fn = R(APIENTRYP)(A...);
    template <Fn GLApi::*Member, int Index> static R APIENTRY Call(A... args)
    {
        if (s_log) {
            std::fprintf(stderr, "%s", kTraceNames[Index]);
            (PrintArg(stderr, args), ...);
        }
        if constexpr (MakesPixels(Index)) {
            if (s_finishEach) s_real.Finish(); // what came before is not this call's
        }
        CallTimer timer{Index};
        if constexpr (MakesPixels(Index)) {
            if (s_finishEach) {
                (s_real.*Member)(args...);
                s_real.Finish();
                return;
            }
        }
        return (s_real.*Member)(args...);
    }
};

} // namespace

const char* GLApi_Load(void* (*getProc)(const char* name))
{
    GLApi loaded{};
#define GLAPI_LOAD(type, name) \
    loaded.name = reinterpret_cast<type>(getProc("gl" #name)); \
    if (!loaded.name) return "gl" #name;
    GLAPI_FUNCTIONS(GLAPI_LOAD)
#undef GLAPI_LOAD
    GLint count = 0;
    loaded.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* ext = reinterpret_cast<const char*>(loaded.GetStringi(GL_EXTENSIONS, i));
        if (ext && (!std::strcmp(ext, "GL_EXT_texture_filter_anisotropic") ||
                    !std::strcmp(ext, "GL_ARB_texture_filter_anisotropic")))
            loaded.anisotropic = true;
    }
    gl = loaded;
    s_real = GLApi{};
    if (const char* trace = std::getenv("RUNNER_GL_TRACE"); trace && *trace && std::strcmp(trace, "0") != 0) {
        s_real = loaded;
        s_finishEach = std::strcmp(trace, "finish") == 0;
#define GLAPI_TRACE(type, name) gl.name = Traced<type>::template Call<&GLApi::name, kTrace_##name>;
        GLAPI_FUNCTIONS(GLAPI_TRACE)
#undef GLAPI_TRACE
    }
    return nullptr;
}

bool GLApi_Traced() { return s_real.GetError != nullptr; }

void GLApi_TraceLog(bool on) { s_log = on; }

const GLApiTraceCounts* GLApi_TraceCounts(int* count, const char* const** names)
{
    *count = kTraceCount;
    *names = kTraceNames;
    return s_counts;
}

void GLApi_TraceReset()
{
    for (GLApiTraceCounts& c : s_counts)
        c = GLApiTraceCounts{};
}
