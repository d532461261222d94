// The OpenGL 3.3 core entry points the device layer calls, loaded at run
// time into one table (the window and the headless context each hand us
// their own proc-address getter). Call as gl.Clear(...), never glClear.
#pragma once

#include <GL/glcorearb.h>

#define GLAPI_FUNCTIONS(X) \
    X(PFNGLGETERRORPROC, GetError) \
    X(PFNGLGETSTRINGPROC, GetString) \
    X(PFNGLGETSTRINGIPROC, GetStringi) \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) \
    X(PFNGLENABLEPROC, Enable) \
    X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLVIEWPORTPROC, Viewport) \
    X(PFNGLDEPTHRANGEPROC, DepthRange) \
    X(PFNGLSCISSORPROC, Scissor) \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv) \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi) \
    X(PFNGLCOLORMASKPROC, ColorMask) \
    X(PFNGLDEPTHMASKPROC, DepthMask) \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) \
    X(PFNGLSTENCILFUNCPROC, StencilFunc) \
    X(PFNGLSTENCILOPPROC, StencilOp) \
    X(PFNGLSTENCILMASKPROC, StencilMask) \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation) \
    X(PFNGLBLENDCOLORPROC, BlendColor) \
    X(PFNGLCULLFACEPROC, CullFace) \
    X(PFNGLFRONTFACEPROC, FrontFace) \
    X(PFNGLPOLYGONMODEPROC, PolygonMode) \
    X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) \
    X(PFNGLBUFFERDATAPROC, BufferData) \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData) \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer) \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) \
    X(PFNGLCREATESHADERPROC, CreateShader) \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
    X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding) \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
    X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLGENTEXTURESPROC, GenTextures) \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) \
    X(PFNGLBINDSAMPLERPROC, BindSampler) \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri) \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf) \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers) \
    X(PFNGLREADBUFFERPROC, ReadBuffer) \
    X(PFNGLREADPIXELSPROC, ReadPixels) \
    X(PFNGLFLUSHPROC, Flush) \
    X(PFNGLFINISHPROC, Finish) \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform) \
    X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib) \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation) \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv) \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv) \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv) \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv) \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv) \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv) \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv) \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv) \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv) \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)

struct GLApi {
#define GLAPI_MEMBER(type, name) type name;
    GLAPI_FUNCTIONS(GLAPI_MEMBER)
#undef GLAPI_MEMBER
    bool anisotropic; // EXT/ARB_texture_filter_anisotropic present
};

extern GLApi gl;

// Fills the table through getProc ("glClear" and so on) for the context
// current on this thread. Returns null on success, else the name of the
// first entry point that is missing.
const char* GLApi_Load(void* (*getProc)(const char* name));

// Tracing, for finding what a frame asks of the driver: with RUNNER_GL_TRACE
// set (and not "0") when the table is loaded, every call goes through a
// wrapper that counts it and adds up its time; RUNNER_GL_TRACE=finish also
// waits for the pixels of each call that makes them, so that the time of a
// draw, clear or copy is its own.
struct GLApiTraceCounts {
    double calls = 0, ns = 0;
};
bool GLApi_Traced();
// Each traced call printed to stderr with its arguments and time while on.
void GLApi_TraceLog(bool on);
// The counts by entry point since the last reset, *count of them, named by *names.
const GLApiTraceCounts* GLApi_TraceCounts(int* count, const char* const** names);
void GLApi_TraceReset();
