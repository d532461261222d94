// The device over OpenGL 3.3 core. Every target, the swap chain's buffer
// included, is a framebuffer object whose memory row 0 is the top row:
// the built-in vertex shaders negate clip-space y (and map depth 0..1 to
// GL's -1..1), so viewport, scissor and read-back rectangles are given in
// rows counted from the top exactly as Direct3D counts them, and textures,
// render targets too, are sampled with v = 0 at the top. Only the present
// flips, when it copies the swap chain's buffer into the window.
#include "gfx/gr_device.h"

#include "gfx/bitmap.h"
#include "gfx/pixel_room.h"
#include "platform/gl_api.h"
#include "platform/gl_context.h"
#include "value/console.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Fixed attribute locations of the built-in shaders, by usage.
constexpr GLuint kLocPosition = 0, kLocColour = 1, kLocNormal = 2, kLocTexCoord = 3;

const char* const kVSCommon = R"(#version 330 core
layout(std140) uniform VSMatrices { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };
layout(std140) uniform VSMaterial { int lightingenable; int fogenable; float fogstart; float rcpfogrange; } vmat;
// Direct3D clip space to ours: depth 0..1 to -1..1, row 0 at the top.
vec4 DeviceClip(vec4 p) { return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w); }
float FogFactor(vec3 p) { return vmat.fogenable != 0 ? ((worldviewmat * vec4(p, 1.0)).z - vmat.fogstart) * vmat.rcpfogrange : 0.0; }
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
out vec4 v_Colour;
out float v_Fog;
)";

const char* const kVSColour = R"(
void main() {
    gl_Position = DeviceClip(worldviewprojmat * vec4(in_Position, 1.0));
    v_Colour = in_Colour;
    v_Fog = FogFactor(in_Position);
}
)";

const char* const kVSTextured = R"(
layout(location = 3) in vec2 in_TexCoord;
out vec2 v_TexCoord;
void main() {
    gl_Position = DeviceClip(worldviewprojmat * vec4(in_Position, 1.0));
    v_Colour = in_Colour;
    v_TexCoord = in_TexCoord;
    v_Fog = FogFactor(in_Position);
}
)";

const char* const kVSLit = R"(
layout(location = 2) in vec3 in_Normal;
layout(location = 3) in vec2 in_TexCoord;
layout(std140) uniform VSLights { vec4 ambientcol; vec4 dirlights[16]; vec4 pointlights[16]; };
out vec2 v_TexCoord;
void main() {
    gl_Position = DeviceClip(worldviewprojmat * vec4(in_Position, 1.0));
    v_Colour = in_Colour;
    if (vmat.lightingenable != 0) {
        vec3 n = normalize(mat3(worldmat) * in_Normal);
        vec3 p = (worldmat * vec4(in_Position, 1.0)).xyz;
        vec3 light = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            light += max(0.0, -dot(n, dirlights[2 * i].xyz)) * dirlights[2 * i + 1].rgb;
            vec3 d = p - pointlights[2 * i].xyz;
            float len = length(d);
            if (len > 0.0 && len < pointlights[2 * i].w)
                light += max(0.0, -dot(n, d / len)) * pointlights[2 * i + 1].rgb;
        }
        v_Colour.rgb = min(light * in_Colour.rgb + ambientcol.rgb, vec3(1.0));
    }
    v_TexCoord = in_TexCoord;
    v_Fog = FogFactor(in_Position);
}
)";

const char* const kPSCommon = R"(#version 330 core
layout(std140) uniform PSMaterial { int fogenable; float fogr, fogg, fogb; int alphatestenable; float alpharef; float pad0, pad1; } pmat;
in vec4 v_Colour;
in float v_Fog;
out vec4 o_Colour;
vec4 Finish(vec4 c) {
    if (pmat.alphatestenable != 0 && pmat.alpharef >= c.a) discard;
    if (pmat.fogenable != 0) c.rgb += clamp(v_Fog, 0.0, 1.0) * (vec3(pmat.fogr, pmat.fogg, pmat.fogb) - c.rgb);
    return c;
}
)";

// The same pixel shaders while the material has fog and the alpha test both
// off: Finish leaves the colour as it is. The software driver runs the
// material's tests for every pixel even when they are off (they cost the
// textured shader about a third of its time), so these draw in their place.
const char* const kPSCommonPlain = R"(#version 330 core
in vec4 v_Colour;
in float v_Fog;
out vec4 o_Colour;
vec4 Finish(vec4 c) { return c; }
)";

const char* const kPSColour = R"(
void main() { o_Colour = Finish(v_Colour); }
)";

const char* const kPSTextured = R"(
uniform sampler2D simpleTexture;
in vec2 v_TexCoord;
void main() { o_Colour = Finish(texture(simpleTexture, v_TexCoord) * v_Colour); }
)";

// The textured pixel shader for vertices all opaque white: multiplying by
// 1.0 changes nothing, and the software driver saves interpolating the
// colour and the multiply at every pixel (about a quarter of a full-window
// surface draw).
const char* const kPSTexturedWhite = R"(
uniform sampler2D simpleTexture;
in vec2 v_TexCoord;
void main() { o_Colour = Finish(texture(simpleTexture, v_TexCoord)); }
)";

// User shaders are GLSL ES: the prelude maps its words onto GLSL 330, and
// the vertex epilogue turns the shader's Direct3D-style clip position into
// ours as the built-in shaders do.
const char* const kUserVSPrelude = R"(#version 330 core
#define attribute in
#define varying out
#define texture2D texture
#define texture2DLod textureLod
#define main ov_UserMain
#line 1
)";
const char* const kUserVSEpilogue = R"(
#undef main
void main() { ov_UserMain(); gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, gl_Position.w); }
)";
const char* const kUserPSPrelude = R"(#version 330 core
#define varying in
#define texture2D texture
#define texture2DLod textureLod
out vec4 ov_FragColour;
#define gl_FragColor ov_FragColour
#line 1
)";

struct PairSource {
    const char* vs;
    const char* ps;
    int needs; // usages (bit per usage) the vertex shader reads
};
// By pair, and after them the device's own variants of the textured pair
// for white vertices (kTexturedWhite) and for texels all opaque white
// (kWhiteTexels: the colour shader over the textured vertices, the texel's
// 1.0 leaving each channel of the colour as it is, so the driver leaves
// out the texture read at every pixel), which callers do not name. The unlit
// pair of vertices with normals draws with the plain textured shader: it
// does not read the normal, which the vertices still carry.
constexpr int kPairCount = 5, kTexturedWhite = 5, kWhiteTexels = 6, kVariants = kPairCount + 2;
const PairSource kPairs[kVariants] = {
    {nullptr, nullptr, 0},
    {kVSTextured, kPSTextured, 0x1E},
    {kVSLit, kPSTextured, 0x1E},
    {kVSColour, kPSColour, 0x06},
    {kVSTextured, kPSTextured, 0x16},
    {kVSTextured, kPSTexturedWhite, 0x16},
    {kVSTextured, kPSColour, 0x16},
};

const char* const kBlockNames[GRConst_Count] = {"VSMatrices", "VSMaterial", "VSLights", "PSMaterial"};

const GLenum kBlend[16] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                           GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                           GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_ZERO, GL_CONSTANT_COLOR,
                           GL_ONE_MINUS_CONSTANT_COLOR};
const GLenum kStencilOp[9] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                              GL_DECR_WRAP};
const GLenum kTopology[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};

GLenum BlendFactor(int32_t f) { return f >= 1 && f <= 15 ? kBlend[f] : GL_ZERO; }
GLenum Compare(int32_t f) { return f >= 1 && f <= 8 ? GLenum(GL_NEVER + f - 1) : GL_ALWAYS; }
GLenum StencilOp(int32_t op) { return op >= 1 && op <= 8 ? kStencilOp[op] : GL_KEEP; }

int32_t ErrorResult()
{
    GLenum e = gl.GetError(), last = GL_NO_ERROR;
    while (e != GL_NO_ERROR) {
        last = e;
        e = gl.GetError();
    }
    if (last == GL_NO_ERROR) return GR_OK;
    return last == GL_OUT_OF_MEMORY ? GR_E_OUTOFMEMORY : GR_E_FAIL;
}

// A table of objects by handle (handle - 1 is the index), reusing freed slots.
template <class T> struct HandleTable {
    std::vector<T> items;
    std::vector<GRHandle> freed;
    GRHandle Add(const T& item)
    {
        if (!freed.empty()) {
            GRHandle h = freed.back();
            freed.pop_back();
            items[h - 1] = item;
            return h;
        }
        items.push_back(item);
        return GRHandle(items.size());
    }
    T* Get(GRHandle h) { return h && h <= items.size() && items[h - 1].live ? &items[h - 1] : nullptr; }
    void Remove(GRHandle h)
    {
        if (Get(h)) {
            items[h - 1].live = false;
            freed.push_back(h);
        }
    }
};

struct Buffer { GLuint id; uint32_t size; bool live; };
struct ProgramUniform { GLint location; GLenum type; int32_t columns, rows, count; };
struct Program {
    GLuint id;
    std::vector<ProgramUniform> uniforms;
    std::vector<GLint> inputs; // attribute locations, in the description's order
    bool live;
};
// A texture, with the renderbuffers a multisampled target draws into.
struct Texture {
    GLuint id, depth;
    int width, height;
    int32_t format;
    GLuint msColour;
    bool live;
    bool spareable = false; // a plain render target, kept for reuse when released
    bool bgra = false;      // an RGBA8 render target stored as BGRA8 (see CreateTexture)
    int levels = 1;
    // Asked for a depth-stencil buffer, which is made when a draw first
    // tests it (see StandInDepth); depth is 0 until then.
    bool wantsDepth = false;
    // A clear of the depth-stencil buffer not made yet (see ClearDepthStencil).
    bool depthPending = false;
    float pendingDepth = 1;
    uint8_t pendingStencil = 0;
};

// Device formats by texture format id: internal format, pixel format, type.
struct GLFormat {
    GLenum internal, format, type;
};
const GLFormat* FindFormat(int32_t id)
{
    static const struct { int32_t id; GLFormat f; } kFormats[] = {
        {GRTexFmt_RGBA8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}},
        {GRTexFmt_R16F, {GL_R16F, GL_RED, GL_HALF_FLOAT}},
        {GRTexFmt_R32F, {GL_R32F, GL_RED, GL_FLOAT}},
        {GRTexFmt_RGBA4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}}, // B in the low bits
        {GRTexFmt_R8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE}},
        {GRTexFmt_RG8, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE}},
        {GRTexFmt_RGBA16F, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}},
        {GRTexFmt_RGBA32F, {GL_RGBA32F, GL_RGBA, GL_FLOAT}},
    };
    for (const auto& e : kFormats)
        if (e.id == id) return &e.f;
    return nullptr;
}
struct Layout {
    GLuint vao;
    GRInputElement elements[8];
    GLint locations[8]; // a program's attribute per element; -1 in the built-in layouts
    int count;
    uint32_t stride;
    uint32_t extent; // bytes of a vertex the elements read
    GLuint lastBuffer;
    uint32_t lastBase;
    bool live;
};

// Render targets bound together (handles; 0 = none) and a framebuffer that has them.
struct TargetSet {
    GRHandle colour[4];
    GRHandle depth;
    bool operator==(const TargetSet&) const = default;
};
struct TargetFbo {
    TargetSet targets;
    GLuint fbo;
};
// A released plain render target kept for reuse, with the framebuffer it
// was drawn through alone (0: none).
struct Spare {
    Texture texture;
    GLuint fbo;
};

// Mesa's software rasterisers name themselves in the renderer string.
bool DriverDrawsOnTheCpu(const char* renderer)
{
    if (renderer == nullptr) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

class CGLDevice final : public IGRDevice {
public:
    explicit CGLDevice(IGLContext* context) : context_(context)
    {
        gl.GenFramebuffers(1, &readFbo_);
        gl.GenFramebuffers(1, &swapFbo_);
        gl.FrontFace(GL_CCW); // with rows counted from the top: clockwise on screen
        gl.DepthRange(0, 1);
        gl.Enable(GL_SCISSOR_TEST);
        if (gl.anisotropic) gl.GetIntegerv(0x84FF /* MAX_TEXTURE_MAX_ANISOTROPY */, &maxAniso_);
        g_DevicePixelsInMemory = DriverDrawsOnTheCpu(reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)));
    }

    ~CGLDevice() override
    {
        ReleaseBuiltinShaders();
        ReleaseStateObjects();
        for (auto& b : buffers_.items)
            if (b.live) gl.DeleteBuffers(1, &b.id);
        for (auto& t : textures_.items)
            if (t.live) DeleteTexture(t);
        for (Spare& spare : spares_) {
            DeleteTexture(spare.texture);
            if (spare.fbo) gl.DeleteFramebuffers(1, &spare.fbo);
        }
        DropKeptPresent();
        for (Coarse& c : coarse_) DeleteCoarse(c);
        if (spareLow_) gl.DeleteTextures(1, &spareLow_);
        if (stretchProgram_) gl.DeleteProgram(stretchProgram_);
        if (stretchVao_) gl.DeleteVertexArrays(1, &stretchVao_);
        if (stretchSampler_) gl.DeleteSamplers(1, &stretchSampler_);
        for (auto& l : layouts_.items)
            if (l.live) gl.DeleteVertexArrays(1, &l.vao);
        for (auto& p : userPrograms_.items)
            if (p.live) gl.DeleteProgram(p.id);
        DeleteSwapChain();
        if (standIn_) gl.DeleteRenderbuffers(1, &standIn_);
        for (const TargetFbo& f : targetFbos_) gl.DeleteFramebuffers(1, &f.fbo);
        GLuint fbos[3] = {readFbo_, swapFbo_, resolveFbo_};
        gl.DeleteFramebuffers(resolveFbo_ ? 3 : 2, fbos);
        delete context_;
    }

    int32_t CreateVertexBuffer(uint32_t bytes, bool dynamic, GRHandle* out) override
    {
        ErrorResult();
        Buffer b{0, bytes, true};
        gl.GenBuffers(1, &b.id);
        gl.BindBuffer(GL_ARRAY_BUFFER, b.id);
        gl.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        if (int32_t r = ErrorResult(); r < 0) {
            gl.DeleteBuffers(1, &b.id);
            *out = 0;
            return r;
        }
        *out = buffers_.Add(b);
        return GR_OK;
    }

    void ReleaseBuffer(GRHandle h) override
    {
        if (Buffer* b = buffers_.Get(h)) {
            gl.DeleteBuffers(1, &b->id);
            for (auto& l : layouts_.items)
                if (l.lastBuffer == b->id) l.lastBuffer = 0;
            buffers_.Remove(h);
        }
    }

    void* MapBuffer(GRHandle h, uint32_t offset, uint32_t bytes, bool discard) override
    {
        Buffer* b = buffers_.Get(h);
        if (!b || offset + uint64_t(bytes) > b->size) return nullptr;
        gl.BindBuffer(GL_ARRAY_BUFFER, b->id);
        GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                        : GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        return gl.MapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
    }

    void UnmapBuffer(GRHandle h) override
    {
        if (Buffer* b = buffers_.Get(h)) {
            gl.BindBuffer(GL_ARRAY_BUFFER, b->id);
            gl.UnmapBuffer(GL_ARRAY_BUFFER);
        }
    }

    bool ReadBuffer(GRHandle h, uint32_t offset, uint32_t bytes, void* out) override
    {
        Buffer* b = buffers_.Get(h);
        if (!b || offset + uint64_t(bytes) > b->size) return false;
        gl.BindBuffer(GL_ARRAY_BUFFER, b->id);
        gl.GetBufferSubData(GL_ARRAY_BUFFER, offset, bytes, out);
        return true;
    }

    void UpdateBuffer(GRHandle h, const void* data, uint32_t bytes) override
    {
        if (Buffer* b = buffers_.Get(h)) {
            gl.BindBuffer(GL_ARRAY_BUFFER, b->id);
            gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes < b->size ? bytes : b->size, data);
        }
    }

    // Each built-in program is linked when a draw first needs it: a game
    // draws with a few of the ten, and the driver keeps about a megabyte of
    // compiled forms for every program linked. One is linked here, so that
    // a driver that cannot build them fails the start as before.
    int32_t CreateBuiltinShaders() override
    {
        ReleaseBuiltinShaders();
        builtinsReady_ = true;
        if (!BuiltinProgram(1, GRPair_Textured24)) {
            ReleaseBuiltinShaders();
            return GR_E_FAIL;
        }
        return GR_OK;
    }

    // The program of a pair (or kTexturedWhite) for the material, linked on
    // first use; 0 when it does not link or the built-ins are released.
    GLuint BuiltinProgram(int plain, int p)
    {
        GLuint& slot = programs_[plain][p];
        if (slot || !builtinsReady_ || builtinFailed_[plain][p]) return slot;
        GLuint vs = Compile(GL_VERTEX_SHADER, kVSCommon, kPairs[p].vs);
        GLuint ps = Compile(GL_FRAGMENT_SHADER, plain ? kPSCommonPlain : kPSCommon, kPairs[p].ps);
        GLuint prog = vs && ps ? Link(vs, ps) : 0;
        if (vs) gl.DeleteShader(vs);
        if (ps) gl.DeleteShader(ps);
        if (!prog) {
            builtinFailed_[plain][p] = true; // said once on the console, not at every draw
            return 0;
        }
        for (int binding = 0; binding < GRConst_Count; ++binding) {
            GLuint block = gl.GetUniformBlockIndex(prog, kBlockNames[binding]);
            if (block != GL_INVALID_INDEX) gl.UniformBlockBinding(prog, block, GLuint(binding));
        }
        gl.UseProgram(prog);
        GLint sampler = gl.GetUniformLocation(prog, "simpleTexture");
        if (sampler >= 0) gl.Uniform1i(sampler, 0);
        gl.UseProgram(currentProgram_);
        slot = prog;
        return prog;
    }

    void ReleaseBuiltinShaders() override
    {
        builtinsReady_ = false;
        std::memset(builtinFailed_, 0, sizeof builtinFailed_);
        for (auto& set : programs_)
            for (GLuint& p : set) {
                if (p) gl.DeleteProgram(p);
                p = 0;
            }
        currentProgram_ = 0;
    }

    int32_t CreateInputLayout(const GRInputElement* elements, int count, uint32_t stride, int pair,
                              GRHandle* out) override
    {
        *out = 0;
        int have = 0;
        for (int i = 0; i < count; ++i)
            if (elements[i].semanticIndex == 0) have |= 1 << elements[i].usage;
        if (pair < 1 || pair > 4 || count > 8 || (kPairs[pair].needs & ~have)) return GR_E_INVALIDARG;
        Layout l{};
        l.count = count;
        l.stride = stride;
        l.live = true;
        std::fill(l.locations, l.locations + 8, -1);
        *out = AddLayout(l, elements);
        return GR_OK;
    }

    int32_t CreateProgramInputLayout(const GRInputElement* elements, const int* inputs, int count, uint32_t stride,
                                     GRHandle program, GRHandle* out) override
    {
        *out = 0;
        Program* p = userPrograms_.Get(program);
        if (!p || count < 1 || count > 8) return GR_E_INVALIDARG;
        Layout l{};
        l.count = count;
        l.stride = stride;
        l.live = true;
        for (int i = 0; i < count; ++i) {
            if (inputs[i] < 0 || size_t(inputs[i]) >= p->inputs.size()) return GR_E_INVALIDARG;
            l.locations[i] = p->inputs[size_t(inputs[i])];
        }
        *out = AddLayout(l, elements);
        return GR_OK;
    }

    int32_t CreateProgram(const char* vsSource, const char* psSource, GRProgramDesc* desc, std::string* log,
                          GRHandle* out) override
    {
        *out = 0;
        const char* vsParts[3] = {kUserVSPrelude, vsSource, kUserVSEpilogue};
        const char* psParts[2] = {kUserPSPrelude, psSource};
        GLuint vs = CompileParts(GL_VERTEX_SHADER, vsParts, 3, log);
        if (!vs) return -1;
        GLuint ps = CompileParts(GL_FRAGMENT_SHADER, psParts, 2, log);
        GLuint id = ps ? Link(vs, ps, log) : 0;
        gl.DeleteShader(vs);
        if (ps) gl.DeleteShader(ps);
        if (!id) return -2;
        Program prog{id, {}, {}, true};
        *desc = GRProgramDesc{};
        gl.UseProgram(id);
        currentProgram_ = id;
        GLint n = 0;
        gl.GetProgramiv(id, GL_ACTIVE_UNIFORMS, &n);
        for (GLint i = 0; i < n; ++i) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            gl.GetActiveUniform(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
            std::string text = name;
            bool array = text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0;
            if (array) text.resize(text.size() - 3);
            if (text.find_first_of(".[") != std::string::npos || text.compare(0, 3, "gl_") == 0) continue;
            GLint location = gl.GetUniformLocation(id, name);
            if (type == GL_SAMPLER_2D) {
                int32_t slot = int32_t(desc->samplers.size());
                if (slot >= 8) continue;
                gl.Uniform1i(location, slot);
                desc->samplers.push_back({text, slot});
                continue;
            }
            int32_t kind, columns, rows;
            if (!UniformShape(type, &kind, &columns, &rows)) continue;
            desc->uniforms.push_back({text, kind, columns, rows, array ? size : 0});
            prog.uniforms.push_back({location, type, columns, rows, size > 0 ? size : 1});
        }
        gl.GetProgramiv(id, GL_ACTIVE_ATTRIBUTES, &n);
        std::vector<std::pair<GLint, std::string>> attribs;
        for (GLint i = 0; i < n; ++i) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            gl.GetActiveAttrib(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
            if (std::strncmp(name, "gl_", 3) == 0) continue;
            attribs.push_back({gl.GetAttribLocation(id, name), name});
        }
        std::sort(attribs.begin(), attribs.end());
        for (auto& [location, name] : attribs) {
            prog.inputs.push_back(location);
            desc->inputs.push_back(name);
        }
        *out = userPrograms_.Add(prog);
        return GR_OK;
    }

    void ReleaseProgram(GRHandle h) override
    {
        if (Program* p = userPrograms_.Get(h)) {
            if (currentProgram_ == p->id) {
                gl.UseProgram(0);
                currentProgram_ = 0;
            }
            gl.DeleteProgram(p->id);
            p->uniforms.clear();
            userPrograms_.Remove(h);
        }
        if (userProgram_ == h) userProgram_ = 0;
    }

    void SetProgram(GRHandle h) override { userProgram_ = userPrograms_.Get(h) ? h : 0; }

    void SetProgramUniform(GRHandle h, int index, const void* registers, uint32_t bytes) override
    {
        Program* p = userPrograms_.Get(h);
        if (!p || index < 0 || size_t(index) >= p->uniforms.size()) return;
        const ProgramUniform& u = p->uniforms[size_t(index)];
        // Registers to the tight arrays GL takes; what the bytes do not reach stays 0.
        uint32_t perElement = uint32_t(u.columns * u.rows);
        scratch_.assign(size_t(perElement) * uint32_t(u.count), 0);
        const auto* src = static_cast<const uint8_t*>(registers);
        for (int e = 0; e < u.count; ++e)
            for (int r = 0; r < u.rows; ++r) {
                uint64_t at = (uint64_t(e) * uint32_t(u.rows) + uint32_t(r)) * 16;
                if (at >= bytes) break;
                uint32_t take = uint32_t(std::min<uint64_t>(uint64_t(u.columns) * 4, bytes - at));
                std::memcpy(&scratch_[size_t(e) * perElement + size_t(r) * uint32_t(u.columns)], src + at, take);
            }
        if (currentProgram_ != p->id) {
            currentProgram_ = p->id;
            gl.UseProgram(p->id);
        }
        const void* d = scratch_.data();
        const auto* f = static_cast<const GLfloat*>(d);
        const auto* i = static_cast<const GLint*>(d);
        GLsizei c = u.count;
        switch (u.type) {
        case GL_FLOAT: gl.Uniform1fv(u.location, c, f); break;
        case GL_FLOAT_VEC2: gl.Uniform2fv(u.location, c, f); break;
        case GL_FLOAT_VEC3: gl.Uniform3fv(u.location, c, f); break;
        case GL_FLOAT_VEC4: gl.Uniform4fv(u.location, c, f); break;
        case GL_INT: case GL_BOOL: gl.Uniform1iv(u.location, c, i); break;
        case GL_INT_VEC2: case GL_BOOL_VEC2: gl.Uniform2iv(u.location, c, i); break;
        case GL_INT_VEC3: case GL_BOOL_VEC3: gl.Uniform3iv(u.location, c, i); break;
        case GL_INT_VEC4: case GL_BOOL_VEC4: gl.Uniform4iv(u.location, c, i); break;
        // Registers are the matrix's rows.
        case GL_FLOAT_MAT2: gl.UniformMatrix2fv(u.location, c, GL_TRUE, f); break;
        case GL_FLOAT_MAT3: gl.UniformMatrix3fv(u.location, c, GL_TRUE, f); break;
        case GL_FLOAT_MAT4: gl.UniformMatrix4fv(u.location, c, GL_TRUE, f); break;
        default: break;
        }
    }

    void ReleaseInputLayout(GRHandle h) override
    {
        if (Layout* l = layouts_.Get(h)) {
            gl.DeleteVertexArrays(1, &l->vao);
            layouts_.Remove(h);
        }
    }

    int32_t SetBlendState(const GRBlendDesc& desc) override
    {
        // The source by one and the target by zero writes the source as it
        // stands: no blend (which the copies' short ways then take).
        GRBlendDesc d = desc;
        if (d.enable && d.srcColour == 2 && d.dstColour == 1 && d.srcAlpha == 2 && d.dstAlpha == 1) d.enable = false;
        (d.enable ? gl.Enable : gl.Disable)(GL_BLEND);
        gl.BlendFuncSeparate(BlendFactor(d.srcColour), BlendFactor(d.dstColour), BlendFactor(d.srcAlpha),
                             BlendFactor(d.dstAlpha));
        gl.BlendEquation(GL_FUNC_ADD);
        gl.BlendColor(0, 0, 0, 0);
        blend_ = d;
        ApplyColourMask();
        return GR_OK;
    }

    int32_t SetDepthStencilState(const GRDepthStencilDesc& d, uint32_t ref) override
    {
        (d.depthEnable ? gl.Enable : gl.Disable)(GL_DEPTH_TEST);
        gl.DepthFunc(Compare(d.depthFunc));
        (d.stencilEnable ? gl.Enable : gl.Disable)(GL_STENCIL_TEST);
        gl.StencilFunc(Compare(d.stencilFunc), GLint(ref), d.readMask);
        gl.StencilOp(StencilOp(d.failOp), StencilOp(d.depthFailOp), StencilOp(d.passOp));
        depth_ = d;
        gl.DepthMask(d.depthWrite);
        gl.StencilMask(d.writeMask);
        return GR_OK;
    }

    int32_t SetRasterizerState(const GRRasterizerDesc& d) override
    {
        raster_ = d;
        gl.PolygonMode(GL_FRONT_AND_BACK, d.wireframe ? GL_LINE : GL_FILL);
        if (d.cull == GRCull_Front || d.cull == GRCull_Back) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(d.cull == GRCull_Front ? GL_FRONT : GL_BACK);
        } else {
            gl.Disable(GL_CULL_FACE);
        }
        scissor_ = d.scissor;
        (scissor_ ? gl.Enable : gl.Disable)(GL_SCISSOR_TEST);
        return GR_OK;
    }

    int32_t SetSampler(int unit, const GRSamplerDesc& d) override
    {
        if (unit < 0 || unit > 7) return GR_E_INVALIDARG;
        GLuint& s = samplers_[unit];
        if (!s) gl.GenSamplers(1, &s);
        GLenum mag = d.anisotropic || d.magLinear ? GL_LINEAR : GL_NEAREST;
        GLenum min = d.anisotropic ? GL_LINEAR_MIPMAP_LINEAR
                     : d.minLinear ? (d.mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                   : (d.mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        gl.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GLint(mag));
        gl.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(min));
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_S, d.wrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_T, d.wrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        gl.SamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        gl.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d.mipBias);
        gl.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.minLod);
        gl.SamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.maxLod);
        if (gl.anisotropic) {
            float aniso = d.anisotropic ? float(d.maxAnisotropy) : 1.0f;
            if (aniso < 1) aniso = 1;
            if (aniso > float(maxAniso_)) aniso = float(maxAniso_);
            gl.SamplerParameterf(s, 0x84FE /* TEXTURE_MAX_ANISOTROPY */, aniso);
        }
        nearest_[unit] = !d.anisotropic && !d.magLinear && !d.minLinear;
        gl.BindSampler(GLuint(unit), s);
        return ErrorResult();
    }

    void SetConstants(GRConstantSlot slot, const void* data, uint32_t bytes) override
    {
        if (slot == GRConst_PSMaterial && bytes >= 20) {
            int32_t fog = 0, alphaTest = 0;
            std::memcpy(&fog, data, 4);
            std::memcpy(&alphaTest, static_cast<const uint8_t*>(data) + 16, 4);
            plainMaterial_ = fog == 0 && alphaTest == 0;
        }
        // The block as the device has it is not sent again: the state manager
        // sends every block anew when the built-in shaders come back after a
        // user shader, most often unchanged, and each send gives the driver
        // a new buffer store to allocate and bind at the next draw.
        std::vector<uint8_t>& sent = sentConstants_[slot];
        const auto* bytesIn = static_cast<const uint8_t*>(data);
        GLuint& ubo = constants_[slot];
        if (ubo && sent.size() == bytes && std::memcmp(sent.data(), bytesIn, bytes) == 0) return;
        sent.assign(bytesIn, bytesIn + bytes);
        if (!ubo) {
            gl.GenBuffers(1, &ubo);
            gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
            gl.BufferData(GL_UNIFORM_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
            gl.BindBufferBase(GL_UNIFORM_BUFFER, GLuint(slot), ubo);
            return;
        }
        gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
        gl.BufferData(GL_UNIFORM_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
    }

    void SetWhiteVertices(bool white) override { whiteVertices_ = white; }

    void SetOpaqueVertices(bool opaque) override { opaqueVertices_ = opaque; }

    void SetWhiteTexels(bool white) override { whiteTexels_ = white; }

    void SetAlignedCopy(bool aligned) override { alignedCopy_ = aligned; }

    void SetAlignedGrid(int grid) override { grid_ = grid; }

    void SetCopyPlacement(const int* places, int count, const uint32_t* colours) override
    {
        copyPlaced_ = places != nullptr && count > 0;
        copyPlaces_.clear();
        copyColours_.clear();
        if (!copyPlaced_) return;
        copyPlaces_.assign(places, places + 8 * count);
        copyColours_.assign(colours, colours + count);
    }

    void SetFillPlacement(const int* rects, int count, uint32_t colour) override
    {
        fillRects_.clear();
        for (int i = 0; rects && i < count; ++i)
            fillRects_.push_back(Rect{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]});
        fillColour_ = colour;
    }

    uint64_t FilledClears() const override { return filledClears_; }
    uint64_t BlendedFills() const override { return blendedFills_; }
    uint64_t CopiedDraws() const override { return copiedDraws_; }
    uint64_t BlendedCopies() const override { return blendedCopies_; }
    uint64_t UnblendedDraws() const override { return unblendedDraws_; }
    uint64_t UntexturedDraws() const override { return untexturedDraws_; }
    uint64_t CoveredClears() const override { return coveredClears_; }
    uint64_t CoveredWriteBacks() const override { return coveredWriteBacks_; }

    void SetDrawBounds(const int* r, int count) override
    {
        bounds_.clear();
        for (int i = 0; i < count; ++i) bounds_.push_back(Rect{r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]});
    }

    bool WantsDrawBounds() const override
    {
        if (waiting_ == 0 || !g_DevicePixelsInMemory || wantSwap_ || want_.colour[1] || want_.colour[2] ||
            want_.colour[3])
            return false;
        for (const Coarse& c : coarse_)
            if (c.target == want_.colour[0]) return c.mode == Coarse::Low;
        return false;
    }

    uint64_t PartDraws() const override { return partDraws_; }

    int KeptGrid() const override
    {
        if (waiting_ == 0 || wantSwap_ || want_.colour[1] || want_.colour[2] || want_.colour[3]) return 1;
        for (const Coarse& c : coarse_)
            if (c.target == want_.colour[0]) return c.mode == Coarse::Low ? c.grid : 1;
        return 1;
    }

    void ReleaseStateObjects() override
    {
        plainMaterial_ = false;
        for (GLuint& c : constants_) {
            if (c) gl.DeleteBuffers(1, &c);
            c = 0;
        }
        for (int i = 0; i < 8; ++i) {
            if (samplers_[i]) {
                gl.BindSampler(GLuint(i), 0);
                gl.DeleteSamplers(1, &samplers_[i]);
            }
            samplers_[i] = 0;
        }
    }

    void Draw(GRTopology topology, int pair, GRHandle layoutHandle, GRHandle bufferHandle, uint32_t stride,
              uint32_t offset, uint32_t count) override
    {
        Layout* l = layouts_.Get(layoutHandle);
        Buffer* b = buffers_.Get(bufferHandle);
        const Program* user = userPrograms_.Get(userProgram_);
        const int variant = pair == GRPair_Textured24 && whiteVertices_ ? kTexturedWhite : pair;
        GLuint program = user ? user->id : pair >= 1 && pair <= 4 ? BuiltinProgram(plainMaterial_ ? 1 : 0, variant) : 0;
        // Tinted texels all opaque white draw as their tint (see kWhiteTexels).
        const GLuint tint = whiteTexels_ && !user && variant == GRPair_Textured24
                                ? BuiltinProgram(plainMaterial_ ? 1 : 0, kWhiteTexels)
                                : 0;
        const bool untextured = tint != 0;
        if (untextured) program = tint;
        if (!l || !b || !program || !stride || !count) return;
        if (untextured) ++untexturedDraws_;
        // A layout that reads past the buffer's end (a format whose stride
        // is shorter than the layout) is not drawn.
        if (offset + uint64_t(count - 1) * stride + l->extent > b->size) return;
        const bool copyPair =
            variant == kTexturedWhite || variant == GRPair_Textured24 || variant == GRPair_Colour16;
        const bool plainCopy = alignedCopy_ && !user && copyPair && PlainCopy(variant != GRPair_Colour16);
        const bool copies =
            copyPlaced_ && copyColours_.size() == 1 && plainCopy && variant == kTexturedWhite && !blend_.enable;
        // (Tinted texels all opaque white are blended as their tint, below.)
        const bool tinted = variant == GRPair_Textured24 && !untextured;
        if (copyPlaced_ && plainCopy && (variant == kTexturedWhite || tinted) && CopyBlend() &&
            BlendTexels(CopyBlend()->copy)) {
            ++blendedCopies_;
            return;
        }
        if (!fillRects_.empty() && !user && variant == GRPair_Colour16 && fillRects_.size() == 1 && ClearFill()) {
            ++filledClears_;
            return;
        }
        if (!fillRects_.empty() && untextured && BlendFill()) {
            ++blendedFills_;
            return;
        }
        Coarse* coarse = waiting_ > 0 ? CoarseTargetFor(plainCopy, copies && CopyCoversTarget()) : nullptr;
        if (coarse != nullptr) {
            ReleaseKeptLow(*coarse);
            WriteBackLow(*coarse, true); // the driver draws there next
            WriteBackParts(*coarse);     // (and over the parts its own)
            // Into the smaller picture, through a port and scissor as many
            // times smaller.
            if (boundFbo_ != coarse->fbo) {
                gl.BindFramebuffer(GL_FRAMEBUFFER, coarse->fbo);
                boundFbo_ = coarse->fbo;
            }
            const int k = coarse->grid;
            gl.Viewport(viewport_[0] / k, viewport_[1] / k, viewport_[2] / k, viewport_[3] / k);
            gl.Scissor(scissorRect_[0] / k, scissorRect_[1] / k, scissorRect_[2] / k, scissorRect_[3] / k);
            ++coarseDraws_;
        } else {
            BindTargets(!plainCopy);
            if (depth_.depthEnable || depth_.stencilEnable) DepthTested();
            ClearDrawnTarget();
        }
        if (currentProgram_ != program) {
            currentProgram_ = program;
            gl.UseProgram(program);
        }
        gl.BindVertexArray(l->vao);
        // Offsets that are whole vertices move the first vertex, so a
        // layout keeps its pointers while the ring appends.
        uint32_t base = offset % stride == 0 ? 0 : offset;
        GLint first = GLint(offset % stride == 0 ? offset / stride : 0);
        if (l->lastBuffer != b->id || l->lastBase != base) PointLayout(*l, b->id, base, stride);
        const GLenum mode = kTopology[topology >= 1 && topology <= 5 ? topology : 1];
        // Shapes at full alpha through the plain colour program: their
        // blend writes them as they stand (see OpaqueSourceWrites), which
        // the driver then does without reading and blending the target.
        const bool unblended =
            opaqueVertices_ && !user && variant == GRPair_Colour16 && plainMaterial_ && OpaqueSourceWrites();
        if (unblended) gl.Disable(GL_BLEND);
        if (copies && CopyTexels(coarse))
            ++copiedDraws_;
        else
            gl.DrawArrays(mode, first, GLsizei(count));
        if (coarse != nullptr) {
            gl.Viewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
            gl.Scissor(scissorRect_[0], scissorRect_[1], scissorRect_[2], scissorRect_[3]);
            if (!coarse->own.empty()) DrawOverOwnParts(*coarse, mode, first, GLsizei(count));
        }
        if (unblended) {
            gl.Enable(GL_BLEND);
            ++unblendedDraws_;
        }
    }

    // A fill placed (see SetFillPlacement) through the plain colour program
    // that writes its colour as it stands (the blend off, or a source at
    // full alpha under a blend that writes it so, see OpaqueSourceWrites),
    // every channel, no depth or stencil test, filled and not culled, into
    // one 8-bit target: its pixels inside the port and the scissor are
    // cleared to the colour, which the software driver does at a fraction
    // of a draw's cost (the clear's level over 255 and the vertices' come
    // back to the same 8 bits). Covering the whole target, the clear waits
    // as the target's clears do, and a clear before it is not made; a part
    // of a target kept smaller or in memory is drawn there as before. False
    // where the draw is to be made.
    bool ClearFill()
    {
        const bool writesAsItStands = !blend_.enable || (opaqueVertices_ && OpaqueSourceWrites());
        if (!writesAsItStands || !PlainCopy(false) || raster_.wireframe || raster_.cull == GRCull_Front ||
            raster_.cull == GRCull_Back || wantSwap_ || want_.colour[1] || want_.colour[2] || want_.colour[3])
            return false;
        const Texture* t = textures_.Get(want_.colour[0]);
        if (!t || t->msColour || t->format != GRTexFmt_RGBA8) return false;
        const Rect whole{0, 0, t->width, t->height};
        const Rect r = DrawnRect(fillRects_[0], *t);
        float rgba[4];
        for (int i = 0; i < 4; ++i) rgba[i] = float((fillColour_ >> (8 * i)) & 0xFF) / 255.0f;
        if (r.Empty()) return true; // no pixel of it is drawn
        if (whole.Inside(r)) {
            ClearColour(rgba);
            return true;
        }
        if (const Coarse* c = waiting_ > 0 ? FindCoarse(want_.colour[0]) : nullptr;
            c && (c->mode == Coarse::Low || c->mode == Coarse::Shadow))
            return false;
        if (waiting_ > 0) CoarseTargetFor(false, false); // the target's own pixels, as a draw makes them
        BindTargets(false);
        ClearDrawnTarget();
        if (!scissor_) gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        gl.ClearBufferfv(GL_COLOR, 0, rgba);
        gl.Scissor(scissorRect_[0], scissorRect_[1], scissorRect_[2], scissorRect_[3]);
        if (!scissor_) gl.Disable(GL_SCISSOR_TEST);
        return true;
    }

    // Whether the blend on writes a source of alpha 1 as it stands: the
    // source by its alpha or by one, the target by one less the source's
    // alpha or by nothing, for the colour and the alpha alike (the normal
    // blend, and the plain copy's). In 8 bits a source alpha of 255 then
    // gives the source's own levels and an alpha of 255, as writing it
    // unblended does.
    bool OpaqueSourceWrites() const
    {
        auto bySource = [](int32_t f) { return f == 2 || f == 5; }; // one, the source's alpha
        auto byTarget = [](int32_t f) { return f == 1 || f == 6; }; // zero, one less the source's alpha
        return blend_.enable && bySource(blend_.srcColour) && byTarget(blend_.dstColour) &&
               bySource(blend_.srcAlpha) && byTarget(blend_.dstAlpha);
    }

    int32_t CreateTexture(int width, int height, int32_t format, uint32_t flags, const void* pixels,
                          GRHandle* out) override
    {
        *out = 0;
        const GLFormat* f = FindFormat(format);
        if (!f || width < 1 || height < 1) return GR_E_INVALIDARG;
        int levels = int((flags >> GRTex_LevelShift) & 0xFF);
        if (levels < 1) levels = 1;
        const GLsizei samples = (flags & GRTex_RenderTarget) ? GLsizei((flags >> GRTex_SampleShift) & 0xFF) : 0;
        if (flags == kPlainTarget && pixels == nullptr)
            if (GRHandle reused = TakeSpareTarget(width, height, format)) {
                *out = reused;
                return GR_OK;
            }
        ErrorResult();
        Texture t{0, 0, width, height, format, 0, true};
        t.spareable = flags == kPlainTarget;
        t.levels = levels;
        gl.GenTextures(1, &t.id);
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // An RGBA8 render target is stored as BGRA8, the only colour format
        // the software driver's fast paths write; pixels come and go as RGBA.
        // A multisampled one keeps its samples' format (a resolve copies
        // between equal formats only).
        const bool bgra = format == GRTexFmt_RGBA8 && (flags & GRTex_RenderTarget) && samples == 0;
        t.bgra = bgra;
        for (int level = 0, w = width, h = height; level < levels; ++level) {
            if (bgra)
                gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            else
                gl.TexImage2D(GL_TEXTURE_2D, level, GLint(f->internal), w, h, 0, f->format, f->type,
                              level == 0 ? pixels : nullptr);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        if (bgra && pixels)
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, f->format, f->type, pixels);
        RebindUnit7();
        if (samples > 0) {
            gl.GenRenderbuffers(1, &t.msColour);
            gl.BindRenderbuffer(GL_RENDERBUFFER, t.msColour);
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, f->internal, width, height);
        }
        if ((flags & GRTex_RenderTarget) && (flags & GRTex_Depth) && samples == 0) {
            t.wantsDepth = true;
        } else if ((flags & GRTex_RenderTarget) && (flags & GRTex_Depth)) {
            gl.GenRenderbuffers(1, &t.depth);
            gl.BindRenderbuffer(GL_RENDERBUFFER, t.depth);
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        }
        if (int32_t r = ErrorResult(); r < 0) {
            DeleteTexture(t);
            return r;
        }
        *out = textures_.Add(t);
        return GR_OK;
    }

    void UpdateTexture(GRHandle h, int x, int y, int width, int height, const void* pixels) override
    {
        Texture* t = textures_.Get(h);
        if (!t) return;
        ForgetKeptTexels(h);
        OwnPixels(h);
        Written(h);
        const GLFormat* f = FindFormat(t->format);
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, t->id);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, f->format, f->type, pixels);
        RebindUnit7();
    }

    void UpdateTextureLevel(GRHandle h, int level, int width, int height, const void* pixels) override
    {
        Texture* t = textures_.Get(h);
        if (!t || level < 1) return;
        Written(h);
        const GLFormat* f = FindFormat(t->format);
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, t->id);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, f->format, f->type, pixels);
        RebindUnit7();
    }

    void ResolveTexture(GRHandle h) override
    {
        Texture* t = textures_.Get(h);
        if (!t || !t->msColour) return;
        Written(h);
        GLint drawFbo = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        // The resolve borrows the read and swap-chain framebuffers' slots
        // through a framebuffer of its own, so no target binding changes.
        if (!resolveFbo_) gl.GenFramebuffers(1, &resolveFbo_);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->msColour);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        const GLenum draw0 = GL_COLOR_ATTACHMENT0;
        gl.DrawBuffers(1, &draw0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.BlitFramebuffer(0, 0, t->width, t->height, 0, 0, t->width, t->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    }

    void ReleaseTexture(GRHandle h) override
    {
        Texture* t = textures_.Get(h);
        if (!t) return;
        ForgetKeptTexels(h);
        if (h == presentWaiting_) MakePresent();
        for (int i = 0; i < 8; ++i)
            if (bound_[i] == h) BindTexture(i, 0);
        const bool keep = t->spareable && spares_.size() < kSpareTargets;
        const GLuint fbo = keep ? TakeAloneFbo(h) : 0;
        ForgetTarget(h);
        ForgetCoarse(h);
        if (t->depthPending) {
            t->depthPending = false;
            --depthWaiting_;
        }
        if (keep) {
            spares_.push_back(Spare{*t, fbo});
        } else {
            DeleteTexture(*t);
        }
        textures_.Remove(h);
    }

    int SpareTargets() const override { return int(spares_.size()); }
    uint64_t TargetFramebuffersMade() const override { return targetFbosMade_; }
    uint64_t DepthBuffersMade() const override { return depthBuffersMade_; }

    void BindTexture(int stage, GRHandle h) override
    {
        if (stage < 0 || stage > 7) return;
        Texture* t = textures_.Get(h);
        bound_[stage] = t ? h : 0;
        gl.ActiveTexture(GL_TEXTURE0 + GLenum(stage));
        gl.BindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    }

    // The targets are bound when something draws into them: a target set
    // and left again with nothing drawn (a surface pushed and popped, the
    // stack's level below it bound on the way to the next one) costs the
    // driver nothing. Each set of targets keeps a framebuffer of its own, so
    // going back and forth between surfaces binds, rather than re-attaches.
    void SetRenderTargets(const GRHandle colour[4], GRHandle depth) override
    {
        TargetSet want{};
        bool any = depth != 0;
        for (int i = 0; i < 4; ++i) {
            any = any || colour[i] != 0;
            want.colour[i] = textures_.Get(colour[i]) ? colour[i] : 0;
        }
        want.depth = textures_.Get(depth) ? depth : 0;
        wantSwap_ = !any;
        want_ = want;
    }

    void SetViewport(int x, int y, int width, int height) override
    {
        viewport_[0] = x, viewport_[1] = y, viewport_[2] = width, viewport_[3] = height;
        gl.Viewport(x, y, width, height);
    }

    void SetScissor(int left, int top, int right, int bottom) override
    {
        scissorRect_[0] = left, scissorRect_[1] = top;
        scissorRect_[2] = right > left ? right - left : 0, scissorRect_[3] = bottom > top ? bottom - top : 0;
        gl.Scissor(scissorRect_[0], scissorRect_[1], scissorRect_[2], scissorRect_[3]);
    }

    void ClearColour(const float rgba[4]) override
    {
        if (!wantSwap_ && !want_.colour[1] && !want_.colour[2] && !want_.colour[3]) {
            const Texture* t = textures_.Get(want_.colour[0]);
            if (t && !t->msColour) {
                WaitClear(want_.colour[0], rgba);
                return;
            }
        }
        for (GRHandle h : want_.colour)
            if (Coarse* c = FindCoarse(h); c && c->mode != Coarse::Own) {
                c->mode = Coarse::Own; // the clear below stands for it
                c->own.clear();
                DropHeld(*c);
                --waiting_;
            }
        BindTargets();
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (!wantSwap_) {
            for (int i = 0; i < 4; ++i)
                if (want_.colour[i]) gl.ClearBufferfv(GL_COLOR, i, rgba);
        } else {
            gl.ClearBufferfv(GL_COLOR, 0, rgba);
        }
        ApplyColourMask();
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
    }

    // A target's depth-stencil buffer is cleared when a draw first tests it:
    // a frame of 2D drawing never does, and the clear of a window-sized
    // buffer is then left out. So is the swap chain's while it has none of
    // its own (see StandInDepth).
    void ClearDepthStencil(float depth, uint8_t stencil) override
    {
        if (wantSwap_ && !swapDepth_) {
            swapClear_ = {true, depth, stencil};
            return;
        }
        if (Texture* t = wantSwap_ ? nullptr : textures_.Get(want_.depth); t && (t->depth || t->wantsDepth)) {
            if (!t->depthPending) ++depthWaiting_;
            t->depthPending = true;
            t->pendingDepth = depth;
            t->pendingStencil = stencil;
            return;
        }
        BindTargets();
        ClearBoundDepthStencil(depth, stencil);
    }

    // A draw tests depth or stencil: the bound targets' own depth-stencil
    // buffer is made if it was not, and a clear waiting for it is made.
    void DepthTested()
    {
        if (wantSwap_) {
            if (swapDepth_ || !swapColour_) return;
            swapDepth_ = NewDepthBuffer(swapWidth_, swapHeight_);
            ++depthBuffersMade_;
            AttachDepth(swapDepth_, [](const Texture*) { return false; }, true);
            BindTargets();
            if (swapClear_.pending) ClearBoundDepthStencil(swapClear_.depth, swapClear_.stencil);
            swapClear_ = {};
            return;
        }
        Texture* t = textures_.Get(want_.depth);
        if (!t) return;
        if (!t->depth && t->wantsDepth) {
            t->depth = NewDepthBuffer(t->width, t->height);
            ++depthBuffersMade_;
            AttachDepth(t->depth, [t](const Texture* d) { return d == t; }, false);
            BindTargets();
        }
        if (t->depthPending) {
            t->depthPending = false;
            --depthWaiting_;
            ClearBoundDepthStencil(t->pendingDepth, t->pendingStencil);
        }
    }

    GLuint NewDepthBuffer(int width, int height, GLenum format = GL_DEPTH24_STENCIL8)
    {
        GLuint id = 0;
        gl.GenRenderbuffers(1, &id);
        gl.BindRenderbuffer(GL_RENDERBUFFER, id);
        gl.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        return id;
    }

    // A depth-stencil buffer (or the stand-in, which has stencil only)
    // attached to the framebuffer bound: a target's own takes both points,
    // and so replaces the stand-in.
    void AttachBoundDepth(GLuint buffer)
    {
        const GLenum point = buffer && buffer == standIn_ ? GL_STENCIL_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, buffer);
    }

    // Attaches the depth-stencil buffer to the kept framebuffers of the
    // sets whose depth texture is taken, and to the swap chain's when asked;
    // the framebuffer bound is then not known.
    template <class Takes> void AttachDepth(GLuint buffer, Takes takes, bool swapChain)
    {
        for (const TargetFbo& f : targetFbos_)
            if (const Texture* d = textures_.Get(f.targets.depth); d && takes(d)) {
                gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
                AttachBoundDepth(buffer);
            }
        if (swapChain) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, swapFbo_);
            AttachBoundDepth(buffer);
        }
        boundFbo_ = 0;
    }

    // The buffer attached where a target's own depth-stencil buffer (or the
    // swap chain's) is not made yet: the software driver fills every buffer
    // it makes, so one that only 2D drawing ever has bound (a window-sized
    // back buffer's, the swap chain's, each surface's) held its size in
    // memory for nothing. No draw tests or writes this one (a draw that
    // tests makes the target's own first); it keeps the driver on the path
    // it takes with a depth-stencil buffer bound, for the same pixels. It
    // has stencil only, a byte a pixel where the depth-stencil format takes
    // four: the driver's path is the same with any such buffer bound. One
    // serves every such target, as large as the largest of them.
    GLuint StandInDepth(int width, int height)
    {
        if (standIn_ && width <= standInWidth_ && height <= standInHeight_) return standIn_;
        const GLuint old = standIn_;
        standInWidth_ = std::max(width, standInWidth_);
        standInHeight_ = std::max(height, standInHeight_);
        standIn_ = NewDepthBuffer(standInWidth_, standInHeight_, GL_STENCIL_INDEX8);
        if (old) {
            // Where the old one was attached, the new one is.
            AttachDepth(standIn_, [](const Texture* d) { return d->wantsDepth && !d->depth; }, swapColour_ && !swapDepth_);
            gl.DeleteRenderbuffers(1, &old);
        }
        return standIn_;
    }

    void ClearBoundDepthStencil(float depth, uint8_t stencil)
    {
        gl.Disable(GL_SCISSOR_TEST);
        gl.DepthMask(GL_TRUE);
        gl.StencilMask(0xFF);
        gl.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
        gl.DepthMask(depth_.depthWrite);
        gl.StencilMask(depth_.writeMask);
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
    }

    int32_t ReadPixels(GRHandle h, int x, int y, int width, int height, void* out, uint32_t pitch) override
    {
        return Read(h, x, y, width, height, out, pitch, false);
    }

    int32_t ReadPixelsBGRA(GRHandle h, int x, int y, int width, int height, void* out, uint32_t pitch) override
    {
        return Read(h, x, y, width, height, out, pitch, true);
    }

    int32_t Read(GRHandle h, int x, int y, int width, int height, void* out, uint32_t pitch, bool bgra)
    {
        Texture* t = h ? textures_.Get(h) : nullptr;
        if (h && !t) return GR_E_INVALIDARG;
        const int32_t format = t ? t->format : GRTexFmt_RGBA8;
        if (bgra && format != GRTexFmt_RGBA8) return GR_E_INVALIDARG;
        GLint drawFbo = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        if (t) {
            OwnPixels(h);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
            gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
        } else {
            FillSwap();
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, swapFbo_);
        }
        const GLFormat* f = FindFormat(format);
        const int bytes = GR_FormatBytes(format);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / uint32_t(bytes)));
        ErrorResult();
        gl.ReadPixels(x, y, width, height, bgra ? GLenum(GL_BGRA) : f->format, f->type, out);
        int32_t r = ErrorResult();
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (t) gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawFbo));
        return r;
    }

    int32_t ResizeSwapChain(int width, int height) override
    {
        if (width < 1) width = 1;
        if (height < 1) height = 1;
        DeleteSwapChain();
        ErrorResult();
        // BGRA8 as the render targets are: the present's copy is then a
        // plain copy of rows.
        swapColour_ = NewTargetTexture(width, height);
        const GLuint depth = StandInDepth(width, height); // its own made when a draw first tests it
        gl.BindFramebuffer(GL_FRAMEBUFFER, swapFbo_);
        boundFbo_ = swapFbo_;
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, swapColour_, 0);
        AttachBoundDepth(depth);
        int32_t r = ErrorResult();
        if (r >= 0 && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) r = GR_E_FAIL;
        swapWidth_ = width;
        swapHeight_ = height;
        return r;
    }

    // Headless the frame goes into the swap chain's buffer. In a window it
    // goes straight into the window's framebuffer, one copy a frame: rows
    // flip there (the window counts them from the bottom), and it is
    // stretched to the window's drawable size.
    void BlitToSwapChain(GRHandle texture, int srcWidth, int srcHeight) override
    {
        Texture* t = textures_.Get(texture);
        if (!t) return;
        presentWaiting_ = 0; // the picture below writes every pixel of the buffer
        int w = swapWidth_, h = swapHeight_;
        const bool window = context_->HasWindow();
        if (window) context_->GetDrawableSize(&w, &h);
        // A picture kept smaller is stretched straight into the swap chain
        // when the copy is one of whole pixels: the same pixels. Where the
        // driver draws on the CPU it is widened there as into the target
        // itself (see WidenLow), which stays small: the stretch costs the
        // software driver's blit several times as much, and the copy of the
        // widened target the blit's time again. Headless nothing shows the
        // swap chain's buffer: the picture is kept and widened into it when
        // something reads it or draws there (see KeepPresent).
        Coarse* c = FindCoarse(texture);
        const bool whole = c && c->mode == Coarse::Low && srcWidth == t->width && srcHeight == t->height &&
                           srcWidth == w && srcHeight == h;
        if (whole && !window && g_DevicePixelsInMemory) {
            KeepPresent(*c, *t);
            if (!g_DeviceKeepsKnownPixels) FillSwap();
            return;
        }
        presented_.kept = false;
        DropKeptPresent(); // the blit below writes every pixel of the buffer
        const bool fromLow = whole && c->own.empty();
        if (!fromLow) OwnPixels(texture);
        if (!fromLow && !window && g_DeviceKeepsKnownPixels && t->bgra && !t->msColour && t->levels == 1 &&
            srcWidth == t->width && srcHeight == t->height && srcWidth == w && srcHeight == h) {
            presentWaiting_ = texture;
            return;
        }
        if (fromLow) WriteBackLow(*c, false);
        CopyIntoSwap(fromLow ? nullptr : t, fromLow ? c->fbo : 0, fromLow ? c->width : srcWidth,
                     fromLow ? c->height : srcHeight, window, w, h,
                     fromLow || (srcWidth == w && srcHeight == h) ? GL_NEAREST : GL_LINEAR);
    }

    // The present's copy: the texture's picture (or, with none, that of
    // the framebuffer from), width x height of it, stretched over w x h of
    // the window's framebuffer (its rows counted from the bottom) or of the
    // swap chain's buffer. The framebuffers bound for drawing and reading
    // are put back.
    void CopyIntoSwap(const Texture* t, GLuint from, int width, int height, bool window, int w, int h, GLenum filter)
    {
        GLint drawFbo = 0, readFbo = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t ? readFbo_ : from);
        if (t) gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, window ? 0 : swapFbo_);
        gl.Disable(GL_SCISSOR_TEST);
        ++presentCopies_;
        gl.BlitFramebuffer(0, 0, width, height, 0, window ? h : 0, w, window ? 0 : h, GL_COLOR_BUFFER_BIT, filter);
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
        if (t) gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    }

    // The present of a whole target at the buffer's size left waiting (no
    // window shows the buffer): the copy into the buffer, which writes its
    // every pixel, made here, where something reads the buffer or draws
    // there, writes the target, or lets it go.
    void MakePresent()
    {
        if (!presentWaiting_) return;
        const Texture* t = textures_.Get(presentWaiting_);
        presentWaiting_ = 0;
        if (t) CopyIntoSwap(t, 0, t->width, t->height, false, t->width, t->height, GL_NEAREST);
    }

    // The target whose present waits is about to be cleared: nothing reads
    // its pixels again, so its storage becomes the swap chain's buffer, and
    // the buffer's the target's, where the copy would have moved every
    // pixel. (The two are made alike: BGRA8, one level, the same size.) The
    // framebuffers and units that hold either are pointed at its new storage.
    void TakePresentedTexture()
    {
        const GRHandle h = presentWaiting_;
        Texture* t = textures_.Get(h);
        presentWaiting_ = 0;
        if (!t) return;
        std::swap(t->id, swapColour_);
        GLint drawFbo = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, swapFbo_);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, swapColour_, 0);
        for (const TargetFbo& f : targetFbos_)
            for (int i = 0; i < 4; ++i)
                if (f.targets.colour[i] == h) {
                    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, f.fbo);
                    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + GLenum(i), GL_TEXTURE_2D,
                                            t->id, 0);
                }
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
        for (int i = 0; i < 8; ++i)
            if (bound_[i] == h) {
                gl.ActiveTexture(GL_TEXTURE0 + GLenum(i));
                gl.BindTexture(GL_TEXTURE_2D, t->id);
                gl.ActiveTexture(GL_TEXTURE0 + 7);
            }
    }

    uint64_t CoarseDraws() const override { return coarseDraws_; }
    uint64_t KeptPresentRows() const override { return keptPresentRows_; }
    uint64_t SwapFills() const override { return swapFills_; }
    uint64_t PresentCopies() const override { return presentCopies_; }
    uint64_t KeptPixelReads() const override { return keptReads_; }
    uint64_t PresentReads() const override { return presentReads_; }

    int32_t Present(int syncInterval) override
    {
        if (syncInterval != interval_) {
            context_->SetSwapInterval(syncInterval);
            interval_ = syncInterval;
        }
        if (context_->HasWindow())
            context_->SwapBuffers();
        else
            gl.Flush();
        return ErrorResult() == GR_E_OUTOFMEMORY ? GR_E_DEVICE_RESET : GR_OK;
    }

    void Flush() override { gl.Flush(); }

    int MaxSamples() override
    {
        GLint n = 0;
        gl.GetIntegerv(GL_MAX_SAMPLES, &n);
        return n;
    }

private:
    // The shader or program once its step (`what`: compile or link) has
    // worked. Otherwise the compiler's or linker's words go to log when
    // given, else to the debug console (the built-in shaders), and the
    // object is deleted: 0.
    static GLuint Checked(GLuint object, GLenum status, PFNGLGETSHADERIVPROC getStatus,
                          PFNGLGETSHADERINFOLOGPROC getLog, PFNGLDELETESHADERPROC remove, const char* what,
                          std::string* log)
    {
        GLint ok = 0;
        getStatus(object, status, &ok);
        if (ok)
            return object;
        char words[1024] = {};
        getLog(object, sizeof words, nullptr, words);
        if (log)
            *log = words;
        else
            DebugLogConsole.Output("Built-in shader failed to %s: %s\n", what, words);
        remove(object);
        return 0;
    }

    GLuint CompileParts(GLenum kind, const char* const* parts, int count, std::string* log)
    {
        GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, count, parts, nullptr);
        gl.CompileShader(s);
        return Checked(s, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog, gl.DeleteShader, "compile", log);
    }

    GLuint Compile(GLenum kind, const char* common, const char* body)
    {
        const char* parts[2] = {common, body};
        return CompileParts(kind, parts, 2, nullptr);
    }

    GLuint Link(GLuint vs, GLuint ps, std::string* log = nullptr)
    {
        GLuint p = gl.CreateProgram();
        gl.AttachShader(p, vs);
        gl.AttachShader(p, ps);
        gl.LinkProgram(p);
        return Checked(p, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog, gl.DeleteProgram, "link", log);
    }

    // Kind, columns and rows of a uniform type; false for types user uniforms cannot have.
    static bool UniformShape(GLenum type, int32_t* kind, int32_t* columns, int32_t* rows)
    {
        static const struct { GLenum type; int32_t kind, columns, rows; } kShapes[] = {
            {GL_FLOAT, GRUniform_Float, 1, 1}, {GL_FLOAT_VEC2, GRUniform_Float, 2, 1},
            {GL_FLOAT_VEC3, GRUniform_Float, 3, 1}, {GL_FLOAT_VEC4, GRUniform_Float, 4, 1},
            {GL_INT, GRUniform_Int, 1, 1}, {GL_INT_VEC2, GRUniform_Int, 2, 1}, {GL_INT_VEC3, GRUniform_Int, 3, 1},
            {GL_INT_VEC4, GRUniform_Int, 4, 1}, {GL_BOOL, GRUniform_Bool, 1, 1}, {GL_BOOL_VEC2, GRUniform_Bool, 2, 1},
            {GL_BOOL_VEC3, GRUniform_Bool, 3, 1}, {GL_BOOL_VEC4, GRUniform_Bool, 4, 1},
            {GL_FLOAT_MAT2, GRUniform_Matrix, 2, 2}, {GL_FLOAT_MAT3, GRUniform_Matrix, 3, 3},
            {GL_FLOAT_MAT4, GRUniform_Matrix, 4, 4},
        };
        for (const auto& s : kShapes)
            if (s.type == type) {
                *kind = s.kind, *columns = s.columns, *rows = s.rows;
                return true;
            }
        return false;
    }

    GRHandle AddLayout(Layout& l, const GRInputElement* elements)
    {
        std::memcpy(l.elements, elements, sizeof(GRInputElement) * size_t(l.count));
        static const uint32_t kBytes[6] = {4, 8, 12, 16, 4, 4};
        for (int i = 0; i < l.count; ++i) {
            int32_t f = elements[i].format >= 0 && elements[i].format < 6 ? elements[i].format : 3;
            uint32_t end = uint32_t(elements[i].offset) + kBytes[f];
            if (end > l.extent) l.extent = end;
        }
        gl.GenVertexArrays(1, &l.vao);
        return layouts_.Add(l);
    }

    void PointLayout(Layout& l, GLuint buffer, uint32_t base, uint32_t stride)
    {
        static const GLint kSize[6] = {1, 2, 3, 4, 4, 4};
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        for (int i = 0; i < l.count; ++i) {
            const GRInputElement& e = l.elements[i];
            // A program's layout names its locations; the built-in shaders
            // read index 0 of four usages at fixed locations.
            GLint loc = l.locations[i];
            if (loc < 0 && e.semanticIndex == 0) {
                switch (e.usage) {
                case GRUsage_Position: loc = kLocPosition; break;
                case GRUsage_Colour: loc = kLocColour; break;
                case GRUsage_Normal: loc = kLocNormal; break;
                case GRUsage_TexCoord: loc = kLocTexCoord; break;
                default: break;
                }
            }
            if (loc < 0) continue;
            const void* at = reinterpret_cast<const void*>(uintptr_t(base + e.offset));
            gl.EnableVertexAttribArray(GLuint(loc));
            // GLSL ES has no integer inputs: a program reads four bytes as plain numbers.
            if (e.format == GRFmt_UInt4 && l.locations[i] >= 0)
                gl.VertexAttribPointer(GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_FALSE, GLsizei(stride), at);
            else if (e.format == GRFmt_UInt4)
                gl.VertexAttribIPointer(GLuint(loc), 4, GL_UNSIGNED_BYTE, GLsizei(stride), at);
            else if (e.format == GRFmt_UNorm4)
                gl.VertexAttribPointer(GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at);
            else
                gl.VertexAttribPointer(GLuint(loc), kSize[e.format], GL_FLOAT, GL_FALSE, GLsizei(stride), at);
        }
        l.lastBuffer = buffer;
        l.lastBase = base;
    }

    // A draw of the built-in textured shader that copies its texels, white
    // or times one colour a rectangle (the batch sees to that), or of the
    // colour shader that fills with one colour, blended or not: every
    // channel written, point sampling for the texels (magnified, so the
    // first level), no fog, alpha, depth or stencil test. The software
    // driver draws such a draw on its linear rasteriser exactly as on its
    // general path, for every blend factor.
    bool PlainCopy(bool textured) const
    {
        return plainMaterial_ && (blend_.writeMask & 15) == 15 && (!textured || nearest_[0]) &&
               !depth_.depthEnable && !depth_.stencilEnable;
    }

    // Binds the framebuffer of the targets last set (see SetRenderTargets).
    // withDepth false leaves the set's depth-stencil buffer off it, for a
    // draw that neither tests nor writes that buffer. The software driver
    // takes its linear rasteriser only without a depth buffer: a plain copy
    // of whole texels onto whole pixels (an application surface stretched
    // over the window) comes out as its general path draws it, several
    // times faster; filtered texels and uneven scales come out otherwise,
    // so every other draw keeps the depth buffer.
    // The texture's pixels about to be written: those kept in memory no
    // longer are its (see Coarse::kept).
    void Written(GRHandle h)
    {
        if (h && h == presentWaiting_) MakePresent();
        if (Coarse* c = FindCoarse(h)) c->kept = false;
    }

    void BindTargets(bool withDepth = true)
    {
        for (GRHandle h : want_.colour) Written(h);
        GLuint fbo = swapFbo_;
        if (wantSwap_) {
            FillSwap(); // (a draw there may blend over the present's picture)
            presented_.kept = false; // drawn into past the present's stretch
        }
        if (!wantSwap_) {
            TargetSet want = want_;
            if (!withDepth) want.depth = 0;
            auto it = std::find_if(targetFbos_.begin(), targetFbos_.end(),
                                   [&](const TargetFbo& f) { return f.targets == want; });
            if (it == targetFbos_.end()) {
                AddTargetFbo(want, MakeTargetFbo(want));
                boundFbo_ = targetFbos_.front().fbo;
                return;
            }
            std::rotate(targetFbos_.begin(), it, it + 1); // most recent first
            fbo = targetFbos_.front().fbo;
        }
        if (fbo != boundFbo_) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            boundFbo_ = fbo;
        }
    }

    // The set's framebuffer put first (most recent), the least recent one
    // let go when there are as many as kept.
    void AddTargetFbo(const TargetSet& set, GLuint fbo)
    {
        if (targetFbos_.size() == kTargetFbos) {
            gl.DeleteFramebuffers(1, &targetFbos_.back().fbo);
            if (boundFbo_ == targetFbos_.back().fbo) boundFbo_ = 0;
            targetFbos_.pop_back();
        }
        targetFbos_.insert(targetFbos_.begin(), TargetFbo{set, fbo});
    }

    // The framebuffer of the target alone (its one colour slot, no depth
    // buffer: a kept target has none), taken out of the list (not deleted);
    // 0 when there is none.
    GLuint TakeAloneFbo(GRHandle h)
    {
        auto it = std::find_if(targetFbos_.begin(), targetFbos_.end(),
                               [&](const TargetFbo& f) { return f.targets == TargetSet{{h, 0, 0, 0}, 0}; });
        if (it == targetFbos_.end()) return 0;
        const GLuint fbo = it->fbo;
        targetFbos_.erase(it);
        if (boundFbo_ == fbo) boundFbo_ = 0;
        return fbo;
    }

    // A framebuffer with the set's attachments, left bound.
    GLuint MakeTargetFbo(const TargetSet& set)
    {
        const Texture* d = textures_.Get(set.depth);
        const GLuint depth = !d ? 0 : d->depth ? d->depth : d->wantsDepth ? StandInDepth(d->width, d->height) : 0;
        GLuint fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        ++targetFbosMade_;
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        GLenum draw[4];
        for (int i = 0; i < 4; ++i) {
            const Texture* t = textures_.Get(set.colour[i]);
            // A multisampled target draws into its samples; the resolve
            // brings them into the texture.
            if (t && t->msColour)
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, t->msColour);
            else if (t)
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, t->id, 0);
            draw[i] = t ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        }
        gl.DrawBuffers(4, draw);
        if (depth) AttachBoundDepth(depth);
        return fbo;
    }

    // A released texture leaves the targets and the framebuffers that hold it.
    void ForgetTarget(GRHandle h)
    {
        for (GRHandle& c : want_.colour)
            if (c == h) c = 0;
        if (want_.depth == h) want_.depth = 0;
        for (size_t i = targetFbos_.size(); i-- > 0;) {
            const TargetSet& set = targetFbos_[i].targets;
            if (set.depth != h && std::find(std::begin(set.colour), std::end(set.colour), h) == std::end(set.colour))
                continue;
            gl.DeleteFramebuffers(1, &targetFbos_[i].fbo);
            if (boundFbo_ == targetFbos_[i].fbo) boundFbo_ = 0;
            targetFbos_.erase(targetFbos_.begin() + std::ptrdiff_t(i));
        }
    }

    void ApplyColourMask()
    {
        uint8_t m = blend_.writeMask;
        gl.ColorMask(m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    }

    // Uploads go through unit 7; put back what the state manager bound there.
    void RebindUnit7()
    {
        Texture* t = textures_.Get(bound_[7]);
        gl.BindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    }

    // A kept target of the size and format, cleared to transparent black as
    // a new texture starts, under a new handle; 0 when none is kept. The
    // clear waits as any target's does (see WaitClear): the bloom's work
    // surface, made again each frame, is first written whole by a copy. The
    // framebuffer it was drawn through alone comes back with it, for the
    // new handle.
    GRHandle TakeSpareTarget(int width, int height, int32_t format)
    {
        for (size_t i = 0; i < spares_.size(); ++i) {
            const Spare spare = spares_[i];
            const Texture& t = spare.texture;
            if (t.width != width || t.height != height || t.format != format) continue;
            spares_.erase(spares_.begin() + std::ptrdiff_t(i));
            const GRHandle h = textures_.Add(t);
            if (spare.fbo) AddTargetFbo(TargetSet{{h, 0, 0, 0}, 0}, spare.fbo);
            static const float kClear[4] = {0, 0, 0, 0};
            WaitClear(h, kClear);
            return h;
        }
        return 0;
    }

    // A rectangle of pixels, [x0, x1) x [y0, y1), rows from the top.
    struct Rect {
        int x0, y0, x1, y1;
        bool Empty() const { return x1 <= x0 || y1 <= y0; }
        Rect Within(const Rect& o) const
        {
            return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        }
        bool Inside(const Rect& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
    };
    Rect ScissorRect() const
    {
        return {scissorRect_[0], scissorRect_[1], scissorRect_[0] + scissorRect_[2], scissorRect_[1] + scissorRect_[3]};
    }

    // A render target whose pixels the device keeps elsewhere for now: a
    // clear not made yet, or a picture grid times smaller of which each
    // pixel stands for grid x grid of the target's (draws of rectangles
    // that lie on that grid, see SetAlignedGrid). The target's own pixels
    // are made when something needs them. The smaller texture is kept for
    // the target's next clear. Shadow: the target's pixels are those held
    // in memory here (copies blended over it on the CPU, see BlendTexels),
    // newer than the texture's over the part dirty.
    struct Coarse {
        enum Mode { Own, Cleared, Low, Shadow };
        GRHandle target;
        Mode mode;
        float colour[4];
        int grid;
        GLuint low, fbo;
        int width, height; // of the smaller texture
        // While Low: parts on the grid whose pixels are the target's own
        // (drawn off the grid since), newer there than the smaller picture.
        std::vector<Rect> own;
        // The pixels in memory (BGRA, rows from the top), whole while Shadow.
        PixelRoom shadow{};
        Rect dirty{};
        // Own, and the pixels in memory still the texture's (written back
        // whole and nothing has written the texture since): read there.
        bool kept = false;
        // Low, and the smaller picture's pixels are held in lowShadow (at
        // its size), newer than its texture over lowDirty (see BlendOntoLow).
        bool lowHeld = false;
        PixelRoom lowShadow{};
        Rect lowDirty{};
        // Low, and the pixels of the parts its own (see own) are held here,
        // one entry a part (rows of the part's width), newer than the
        // texture's: all of them or none (the driver's).
        struct Part {
            Rect r;
            std::vector<uint32_t> pixels;
        };
        std::vector<Part> held;
    };
    // Parts a target kept smaller takes before it is made its own whole.
    static constexpr size_t kOwnParts = 8;

    Coarse* FindCoarse(GRHandle h)
    {
        if (!h) return nullptr;
        for (Coarse& c : coarse_)
            if (c.target == h) return &c;
        return nullptr;
    }

    Coarse& CoarseEntry(GRHandle h)
    {
        if (Coarse* c = FindCoarse(h)) return *c;
        coarse_.push_back(Coarse{h, Coarse::Own, {}, 0, 0, 0, 0, 0, {}, {}, {}, false, false, {}, {}, {}});
        return coarse_.back();
    }

    void DeleteCoarse(Coarse& c)
    {
        ReleaseKeptLow(c);
        if (c.fbo) {
            gl.DeleteFramebuffers(1, &c.fbo);
            if (boundFbo_ == c.fbo) boundFbo_ = 0;
        }
        if (c.low) gl.DeleteTextures(1, &c.low);
        c.low = c.fbo = 0;
        c.lowHeld = false;
        DropHeld(c);
    }

    void ForgetCoarse(GRHandle h)
    {
        for (size_t i = 0; i < coarse_.size(); ++i)
            if (coarse_[i].target == h) {
                if (coarse_[i].mode != Coarse::Own) --waiting_;
                // (a surface freed and made again each frame takes its room back)
                if (coarse_[i].shadow.size > 0 && shadowRooms_.size() < kSpareTargets)
                    shadowRooms_.push_back(std::move(coarse_[i].shadow));
                DeleteCoarse(coarse_[i]);
                coarse_.erase(coarse_.begin() + std::ptrdiff_t(i));
                return;
            }
    }

    // The target's clear is made when something needs its pixels, or into
    // the smaller picture when the draws that follow allow it, or not at
    // all when the first draw writes every pixel (see CoarseTargetFor).
    void WaitClear(GRHandle h, const float rgba[4])
    {
        if (h == presentWaiting_) TakePresentedTexture();
        Coarse& c = CoarseEntry(h);
        if (c.mode == Coarse::Own) ++waiting_;
        c.mode = Coarse::Cleared;
        c.kept = false;
        c.lowHeld = false;
        c.own.clear();
        DropHeld(c);
        std::copy(rgba, rgba + 4, c.colour);
    }

    // The target's own pixels brought up to date: the clear it waits for,
    // or the smaller picture stretched over it (whole pixels to whole
    // blocks of pixels, point sampled: the pixels the draws would have made).
    void OwnPixels(GRHandle h)
    {
        Coarse* c = waiting_ > 0 ? FindCoarse(h) : nullptr;
        if (!c || c->mode == Coarse::Own) return;
        const Texture* t = textures_.Get(h);
        const Coarse::Mode mode = c->mode;
        c->mode = Coarse::Own;
        --waiting_;
        if (!t) return;
        if (mode == Coarse::Shadow) {
            const Rect& d = c->dirty;
            c->kept = g_DeviceKeepsKnownPixels;
            if (d.Empty()) return;
            if (h == presentWaiting_) MakePresent();
            gl.ActiveTexture(GL_TEXTURE0 + 7);
            gl.BindTexture(GL_TEXTURE_2D, t->id);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, t->width);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0, GL_BGRA, GL_UNSIGNED_BYTE,
                             c->shadow.pixels.get() + size_t(d.y0) * size_t(t->width) + size_t(d.x0));
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            RebindUnit7();
            return;
        }
        if (mode == Coarse::Low && (g_DevicePixelsInMemory || !c->own.empty())) {
            WriteBackParts(*c);
            WidenLow(*c, *t, Rect{0, 0, t->width, t->height});
            c->own.clear();
            c->lowHeld = false;
            return;
        }
        WriteBackLow(*c, true);
        GLint drawFbo = 0;
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        if (!resolveFbo_) gl.GenFramebuffers(1, &resolveFbo_);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
        const GLenum draw0 = GL_COLOR_ATTACHMENT0;
        gl.DrawBuffers(1, &draw0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (mode == Coarse::Cleared)
            gl.ClearBufferfv(GL_COLOR, 0, c->colour);
        else
            StretchLow(*c, t->width, t->height);
        ApplyColourMask();
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    }

    // The smaller picture drawn over the whole of the framebuffer bound, a
    // rectangle of its texels point sampled, unblended: each texel onto
    // its block of pixels. (A scaled framebuffer blit does the same in the
    // software driver at several times the cost: its general path, where
    // this draw takes its linear one.) The device's states are put back.
    void StretchLow(Coarse& c, int width, int height)
    {
        WriteBackLow(c, false);
        if (!stretchProgram_) {
            static const char* const kVS = R"(#version 330 core
out vec2 v_TexCoord;
void main() {
    int i = gl_VertexID;
    vec2 corner = vec2(i == 1 || i == 2 || i == 4 ? 1.0 : 0.0, i >= 2 && i <= 4 ? 1.0 : 0.0);
    v_TexCoord = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
            static const char* const kPS = R"(#version 330 core
uniform sampler2D low;
in vec2 v_TexCoord;
out vec4 o_Colour;
void main() { o_Colour = texture(low, v_TexCoord); }
)";
            GLuint vs = CompileParts(GL_VERTEX_SHADER, &kVS, 1, nullptr);
            GLuint ps = CompileParts(GL_FRAGMENT_SHADER, &kPS, 1, nullptr);
            stretchProgram_ = vs && ps ? Link(vs, ps) : 0;
            if (vs) gl.DeleteShader(vs);
            if (ps) gl.DeleteShader(ps);
            if (!stretchProgram_) return;
            gl.UseProgram(stretchProgram_);
            gl.Uniform1i(gl.GetUniformLocation(stretchProgram_, "low"), 7);
            gl.GenVertexArrays(1, &stretchVao_);
            gl.GenSamplers(1, &stretchSampler_);
            gl.SamplerParameteri(stretchSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.SamplerParameteri(stretchSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.SamplerParameteri(stretchSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.SamplerParameteri(stretchSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        gl.UseProgram(stretchProgram_);
        gl.BindVertexArray(stretchVao_);
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, c.low);
        gl.BindSampler(7, stretchSampler_);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gl.Viewport(0, 0, width, height);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        gl.Viewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        SetRasterizerState(raster_);
        if (blend_.enable) gl.Enable(GL_BLEND);
        gl.BindSampler(7, samplers_[7]);
        RebindUnit7();
        gl.UseProgram(currentProgram_);
    }

    // The same stretch where the driver draws on the CPU, over the part r
    // of the target (on the grid): widened here and written into the
    // texture in bands of rows, but for the parts already the target's own,
    // which keep their pixels (the rest of each band is written round
    // them). The software driver draws the stretch (its cheapest way, the
    // linear rasteriser) at about 1.4 ms for a 1152 x 648 target, and
    // reads, copies and writes it in about a quarter of that; on a GPU the
    // read would wait for the frame's drawing, so there it stays a draw.
    // Rows count from the top in both.
    void WidenLow(const Coarse& c, const Texture& t, const Rect& r)
    {
        const int k = c.grid, w = (r.x1 - r.x0) / k, h = (r.y1 - r.y0) / k, width = r.x1 - r.x0;
        uint32_t* const low = lowPixels_.Take(size_t(w) * size_t(h));
        GLint readFbo = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        CopyLow(c, r, low);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
        uint32_t* const bandPixels = bandPixels_.Take(size_t(width) * size_t(kBandRows * k));
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, width);
        for (int y0 = 0; y0 < h; y0 += kBandRows) {
            const int rows = std::min(kBandRows, h - y0);
            const Rect band{r.x0, r.y0 + y0 * k, r.x1, r.y0 + (y0 + rows) * k};
            WidenRows(low, w, y0, rows, k, bandPixels, size_t(width));
            WriteRoundParts(band, c.own, bandPixels);
        }
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        RebindUnit7();
    }

    // The band's pixels (rows of the band's width, the unpack row length
    // set to it) written into the texture bound but where the parts lie:
    // in runs of rows over which the same parts cross the band, the spans
    // between them.
    void WriteRoundParts(const Rect& band, const std::vector<Rect>& parts, const uint32_t* pixels)
    {
        const size_t row = size_t(band.x1 - band.x0);
        std::vector<int>& edges = partEdges_;
        edges.assign({band.y0, band.y1});
        for (const Rect& o : parts)
            if (!o.Within(band).Empty())
                for (int y : {o.y0, o.y1})
                    if (y > band.y0 && y < band.y1) edges.push_back(y);
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<Rect>& across = partSpans_;
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            const Rect run{band.x0, edges[i], band.x1, edges[i + 1]};
            across.clear();
            for (const Rect& o : parts)
                if (const Rect p = o.Within(run); !p.Empty()) across.push_back(p);
            std::sort(across.begin(), across.end(), [](const Rect& a, const Rect& b) { return a.x0 < b.x0; });
            int x = run.x0;
            auto write = [&](int x1) {
                if (x1 > x)
                    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, run.y0, x1 - x, run.y1 - run.y0, GL_BGRA, GL_UNSIGNED_BYTE,
                                     pixels + size_t(run.y0 - band.y0) * row + size_t(x - band.x0));
            };
            for (const Rect& p : across) {
                write(p.x0);
                x = std::max(x, p.x1);
            }
            write(run.x1);
        }
    }

    static constexpr int kBandRows = 8; // rows of the smaller picture a band widens

    // Rows [y0, y0 + rows) of a smaller picture w pixels wide, each pixel
    // widened to k x k, into band (rows of `row` pixels).
    static void WidenRows(const uint32_t* low, int w, int y0, int rows, int k, uint32_t* band, size_t row)
    {
        for (int i = 0; i < rows; ++i)
            Pixels_WidenRow(low + size_t(y0 + i) * size_t(w), w, k, band + size_t(i * k) * row, k, row);
    }

    // The smaller picture's pixels over the part r of the target (on the
    // grid), rows from the top: those blended in memory where held (newer
    // than the texture), else read from the driver (its framebuffer is then
    // left bound for reading).
    void CopyLow(const Coarse& c, const Rect& r, uint32_t* low)
    {
        const int k = c.grid, w = (r.x1 - r.x0) / k, h = (r.y1 - r.y0) / k;
        if (!c.lowHeld) {
            ReadLow(c, r.x0 / k, r.y0 / k, w, h, low);
            return;
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(low + size_t(y) * size_t(w),
                        c.lowShadow.pixels.get() + size_t(r.y0 / k + y) * size_t(c.width) + size_t(r.x0 / k),
                        size_t(w) * 4);
    }

    // The picture a present stretches into the swap chain's buffer where
    // nothing shows that buffer (headless): kept here, the smaller picture
    // and the parts of the target its own (see Coarse::own) as they are
    // now, and widened into the buffer when something reads it or draws
    // there (FillSwap). A run with no window never looks at most frames it
    // presents, and the widening writes the buffer's every pixel (some
    // 0.4 ms a frame at 1152 x 648, most of it moving memory); what is kept
    // is a read of the smaller picture and of the parts.
    void KeepPresent(const Coarse& c, const Texture& t)
    {
        const int k = c.grid, w = t.width / k, h = t.height / k;
        GLint readFbo = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        DropKeptPresent();
        if (c.lowHeld)
            CopyLow(c, Rect{0, 0, t.width, t.height}, keptPresent_.low.Take(size_t(w) * size_t(h)));
        else
            keptPresent_.lowTexture = c.low; // read when needed, see KeptLow
        keptPresent_.own = c.own;
        size_t ownPixels = 0;
        for (const Rect& o : c.own)
            ownPixels += size_t(o.x1 - o.x0) * size_t(o.y1 - o.y0);
        uint32_t* at = keptPresent_.ownPixels.Take(ownPixels);
        if (!c.held.empty()) {
            for (const Rect& o : c.own) {
                const std::vector<uint32_t>& pixels = HeldPart(c, o)->pixels;
                at = std::copy(pixels.begin(), pixels.end(), at);
            }
        } else {
            ReadParts(t, c.own, [&](size_t, size_t count) { return std::exchange(at, at + count); });
        }
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
        keptPresent_.waiting = true;
        keptPresent_.grid = k;
        keptPresent_.width = w;
        keptPresent_.height = h;
    }

    // A texture for a target's smaller picture, w x h: the spare one where
    // it is of that size, else a new one.
    GLuint TakeSpareLow(int w, int h)
    {
        GLuint id = 0;
        if (spareLow_ && spareLowWidth_ == w && spareLowHeight_ == h) {
            std::swap(id, spareLow_);
            return id;
        }
        // The target's own storage (see CreateTexture), so blending comes out the same.
        return NewTargetTexture(w, h);
    }

    // A new w x h texture stored as the render targets are (BGRA8: an
    // unsized format given BGRA pixels), with no mip levels.
    GLuint NewTargetTexture(int w, int h)
    {
        GLuint id = 0;
        gl.GenTextures(1, &id);
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, id);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        RebindUnit7();
        return id;
    }

    // The smaller picture a present keeps still in a texture (see
    // KeepPresent) read into memory, where the texture is about to change
    // or the picture is widened.
    void ReadKeptLow()
    {
        const GLuint texture = keptPresent_.lowTexture;
        if (!texture) return;
        ++presentReads_;
        const int w = keptPresent_.width, h = keptPresent_.height;
        GLint readFbo = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, keptPresent_.low.Take(size_t(w) * size_t(h)));
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
        LetKeptLowGo();
    }

    // Before the smaller picture of c changes or goes: the present's picture
    // kept in its texture is read first.
    void ReleaseKeptLow(const Coarse& c)
    {
        if (c.low && c.low == keptPresent_.lowTexture) ReadKeptLow();
    }

    // The present no longer keeps its picture in a texture: one that is its
    // own becomes the spare smaller picture (see TakeSpareLow).
    void LetKeptLowGo()
    {
        if (keptPresent_.lowTexture && keptPresent_.lowOwned) {
            if (spareLow_) gl.DeleteTextures(1, &spareLow_);
            spareLow_ = keptPresent_.lowTexture;
            spareLowWidth_ = keptPresent_.width;
            spareLowHeight_ = keptPresent_.height;
        }
        keptPresent_.lowTexture = 0;
        keptPresent_.lowOwned = false;
    }

    // Nothing waits for the last present's picture any more.
    void DropKeptPresent()
    {
        LetKeptLowGo();
        keptPresent_.waiting = false;
    }

    // The picture kept by the last present widened into the swap chain's
    // buffer, in bands of rows. Bands of the smaller picture the same as
    // at the fill before are left as that fill wrote them (where it wrote
    // them from the smaller picture alone and nothing has drawn there
    // since): a scene that stands still in parts uploads the rest only.
    void FillSwap()
    {
        MakePresent();
        if (!keptPresent_.waiting) return;
        ReadKeptLow();
        keptPresent_.waiting = false;
        ++swapFills_;
        const int k = keptPresent_.grid, w = keptPresent_.width, h = keptPresent_.height, width = w * k;
        const std::vector<Rect>& own = keptPresent_.own;
        const uint32_t* const low = keptPresent_.low.pixels.get();
        uint32_t* const bandPixels = bandPixels_.Take(size_t(width) * size_t(kBandRows * k));
        gl.ActiveTexture(GL_TEXTURE0 + 7);
        gl.BindTexture(GL_TEXTURE_2D, swapColour_);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const size_t row = size_t(width);
        const bool keeps = g_DeviceKeepsKnownPixels && presented_.kept && presented_.grid == k &&
                           presented_.width == w && presented_.height == h;
        const int bands = (h + kBandRows - 1) / kBandRows;
        presented_.plain.resize(size_t(bands));
        for (int y0 = 0; y0 < h; y0 += kBandRows) {
            const int rows = std::min(kBandRows, h - y0);
            const Rect band{0, y0 * k, width, (y0 + rows) * k};
            const bool plain =
                std::none_of(own.begin(), own.end(), [&](const Rect& o) { return !o.Within(band).Empty(); });
            const size_t at = size_t(y0) * size_t(w), count = size_t(rows) * size_t(w);
            const bool same = keeps && plain && presented_.plain[size_t(y0 / kBandRows)] &&
                              std::memcmp(low + at, presentedLow_.pixels.get() + at, count * 4) == 0;
            presented_.plain[size_t(y0 / kBandRows)] = plain;
            if (same) {
                keptPresentRows_ += uint64_t(rows * k);
                continue;
            }
            WidenRows(low, w, y0, rows, k, bandPixels, row);
            const uint32_t* part = keptPresent_.ownPixels.pixels.get();
            for (const Rect& o : own) {
                const size_t partWidth = size_t(o.x1 - o.x0);
                const Rect p = o.Within(band);
                for (int y = p.y0; y < p.y1 && !p.Empty(); ++y)
                    std::memcpy(bandPixels + size_t(y - band.y0) * row + size_t(p.x0),
                                part + size_t(y - o.y0) * partWidth + size_t(p.x0 - o.x0),
                                size_t(p.x1 - p.x0) * 4);
                part += partWidth * size_t(o.y1 - o.y0);
            }
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, band.y0, width, rows * k, GL_BGRA, GL_UNSIGNED_BYTE, bandPixels);
        }
        RebindUnit7();
        std::swap(presentedLow_, keptPresent_.low); // this picture kept for the next fill
        presented_.kept = true;
        presented_.grid = k;
        presented_.width = w;
        presented_.height = h;
    }

    // Before a draw off the grid into a target kept smaller, whose pixels it
    // may touch are known: only the parts of the target holding them (out
    // to the grid) are made its own, and the smaller picture goes on for the
    // rest. A part that meets parts made before takes them in, so that the
    // parts never overlap (a draw made small is made again over each).
    // False where the pixels are not known, the parts would come to too
    // many or one is the whole target: the whole target is then made its
    // own. (A draw of several rectangles over the parts already the
    // target's, a HUD layer trimmed to its text, adds few or none.)
    bool OwnPart(Coarse& c, const Texture& t) { return OwnParts(c, t, bounds_, false); }

    // The parts of the target holding the boxes (out to the grid) made its
    // own, as OwnPart makes them; held: their pixels made here, in memory
    // (see Coarse::held), from the smaller picture held there and the parts
    // already the target's (read back first where the driver drew them),
    // else in the texture (the parts held written there first). False where they would come to too many or one is the whole
    // target.
    bool OwnParts(Coarse& c, const Texture& t, const std::vector<Rect>& boxes, bool held)
    {
        if (boxes.empty() || !g_DevicePixelsInMemory) return false;
        const int k = c.grid;
        const Rect port{viewport_[0], viewport_[1], viewport_[0] + viewport_[2], viewport_[1] + viewport_[3]};
        const Rect whole{0, 0, t.width, t.height};
        std::vector<Rect>& parts = parts_;
        parts.clear();
        for (const Rect& b : boxes) {
            Rect r = b.Within(port).Within(whole);
            if (scissor_) r = r.Within(ScissorRect());
            if (r.Empty()) continue; // no pixel of it is touched
            r = {r.x0 / k * k, r.y0 / k * k, (r.x1 + k - 1) / k * k, (r.y1 + k - 1) / k * k};
            if (whole.Inside(r)) return false;
            parts.push_back(r);
        }
        // The parts as they would come out, counted before any is widened.
        std::vector<Rect>& after = partsAfter_;
        after = c.own;
        for (const Rect& r : parts)
            if (const Rect g = AddOwnPart(after, r, [](const Rect&) {}); whole.Inside(g)) return false;
        if (after.size() > kOwnParts) return false;
        ++partDraws_;
        if (!held) {
            WriteBackParts(c);
            for (const Rect& r : parts)
                AddOwnPart(c.own, r, [&](const Rect& g) { WidenLow(c, t, g); }); // the parts inside g keep their pixels
            return true;
        }
        if (c.held.empty()) HoldParts(c, t); // (the parts the driver drew, where there are)
        const uint32_t* low = HoldLow(c);
        for (const Rect& r : parts)
            AddOwnPart(c.own, r, [&](const Rect& g) {
                Coarse::Part part{g, TakePartRoom(size_t(g.x1 - g.x0) * size_t(g.y1 - g.y0))};
                const size_t width = size_t(g.x1 - g.x0);
                for (int y = g.y0 / k; y < g.y1 / k; ++y)
                    Pixels_WidenRow(low + size_t(y) * size_t(c.width) + size_t(g.x0 / k), g.x1 / k - g.x0 / k, k,
                                    part.pixels.data() + size_t(y * k - g.y0) * width, k, width);
                for (const Coarse::Part& o : c.held) // the parts inside g keep their pixels
                    if (o.r.Inside(g))
                        for (int y = o.r.y0; y < o.r.y1; ++y)
                            std::copy_n(o.pixels.data() + size_t(y - o.r.y0) * size_t(o.r.x1 - o.r.x0),
                                        o.r.x1 - o.r.x0,
                                        part.pixels.data() + size_t(y - g.y0) * width + size_t(o.r.x0 - g.x0));
                c.held.push_back(std::move(part));
            });
        for (size_t i = c.held.size(); i-- > 0;)
            if (HeldPartIndex(c.own, c.held[i].r) < 0) {
                GiveBackPartRoom(std::move(c.held[i].pixels));
                c.held.erase(c.held.begin() + std::ptrdiff_t(i));
            }
        return true;
    }

    // The pixels of the parts of the texture read from the driver, each
    // into out(its index, its count of pixels) (the framebuffer bound for
    // reading left another).
    template <typename Out> void ReadParts(const Texture& t, const std::vector<Rect>& parts, Out out)
    {
        if (parts.empty()) return;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id, 0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        for (size_t i = 0; i < parts.size(); ++i) {
            const Rect& o = parts[i];
            gl.ReadPixels(o.x0, o.y0, o.x1 - o.x0, o.y1 - o.y0, GL_BGRA, GL_UNSIGNED_BYTE,
                          out(i, size_t(o.x1 - o.x0) * size_t(o.y1 - o.y0)));
        }
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }

    // The parts of a target kept smaller that the driver drew (see
    // Coarse::own) held in memory: read back from the texture.
    void HoldParts(Coarse& c, const Texture& t)
    {
        GLint readFbo = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        ReadParts(t, c.own, [&](size_t i, size_t count) {
            c.held.push_back(Coarse::Part{c.own[i], TakePartRoom(count)});
            return c.held.back().pixels.data();
        });
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    }

    // Room for a part's pixels held (see Coarse::held): the rooms of parts
    // let go are used again, so that the parts a frame grows and lets go
    // take no new memory each frame.
    std::vector<uint32_t> TakePartRoom(size_t count)
    {
        for (size_t i = 0; i < spareParts_.size(); ++i)
            if (spareParts_[i].capacity() >= count) {
                std::vector<uint32_t> room = std::move(spareParts_[i]);
                spareParts_.erase(spareParts_.begin() + std::ptrdiff_t(i));
                room.resize(count);
                return room;
            }
        return std::vector<uint32_t>(count);
    }

    void GiveBackPartRoom(std::vector<uint32_t>&& room)
    {
        if (spareParts_.size() >= 2 * kOwnParts) spareParts_.erase(spareParts_.begin());
        spareParts_.push_back(std::move(room));
    }

    // The parts held of a target let go, their rooms kept for the next.
    void DropHeld(Coarse& c)
    {
        for (Coarse::Part& p : c.held)
            GiveBackPartRoom(std::move(p.pixels));
        c.held.clear();
    }

    static int HeldPartIndex(const std::vector<Rect>& own, const Rect& r)
    {
        for (size_t i = 0; i < own.size(); ++i)
            if (own[i].x0 == r.x0 && own[i].y0 == r.y0 && own[i].x1 == r.x1 && own[i].y1 == r.y1) return int(i);
        return -1;
    }

    // The part held of a target kept smaller that holds r (see
    // Coarse::held); null where none does.
    template <typename C> static decltype(&std::declval<C&>().held[0]) HeldPart(C& c, const Rect& r)
    {
        for (auto& p : c.held)
            if (r.Inside(p.r)) return &p;
        return nullptr;
    }

    // The pixels of the parts of a target kept smaller held in memory
    // written into its texture, before the driver draws there or reads it;
    // they are then no longer held.
    void WriteBackParts(Coarse& c)
    {
        const Texture* t = c.held.empty() ? nullptr : textures_.Get(c.target);
        if (t) {
            gl.ActiveTexture(GL_TEXTURE0 + 7);
            gl.BindTexture(GL_TEXTURE_2D, t->id);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            for (const Coarse::Part& p : c.held) {
                gl.PixelStorei(GL_UNPACK_ROW_LENGTH, p.r.x1 - p.r.x0);
                gl.TexSubImage2D(GL_TEXTURE_2D, 0, p.r.x0, p.r.y0, p.r.x1 - p.r.x0, p.r.y1 - p.r.y0, GL_BGRA,
                                 GL_UNSIGNED_BYTE, p.pixels.data());
            }
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            RebindUnit7();
        }
        DropHeld(c);
    }

    // The part r added to the parts own: grown over each it meets, widen()
    // called on the grown part before the parts inside it are taken out
    // (not where it lies inside one already). The grown part.
    template <typename Widen>
    static Rect AddOwnPart(std::vector<Rect>& own, Rect r, Widen widen)
    {
        for (bool grew = true; grew;) {
            grew = false;
            for (const Rect& o : own)
                if (!o.Within(r).Empty() && !o.Inside(r)) {
                    r = {std::min(r.x0, o.x0), std::min(r.y0, o.y0), std::max(r.x1, o.x1), std::max(r.y1, o.y1)};
                    grew = true;
                }
        }
        if (std::any_of(own.begin(), own.end(), [&](const Rect& o) { return r.Inside(o); })) return r;
        widen(r);
        own.erase(std::remove_if(own.begin(), own.end(), [&](const Rect& o) { return o.Inside(r); }), own.end());
        own.push_back(r);
        return r;
    }

    // A draw made at the smaller size is made again at full size over the
    // parts of the target that are its own (see Coarse::own), each through
    // a scissor of its own: on the grid, both put down the same pixels.
    void DrawOverOwnParts(const Coarse& c, GLenum mode, GLint first, GLsizei count)
    {
        BindTargets(false);
        gl.Enable(GL_SCISSOR_TEST);
        for (Rect r : c.own) {
            if (scissor_) r = r.Within(ScissorRect());
            if (r.Empty()) continue;
            gl.Scissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            gl.DrawArrays(mode, first, count);
        }
        gl.Scissor(scissorRect_[0], scissorRect_[1], scissorRect_[2], scissorRect_[3]);
        if (!scissor_) gl.Disable(GL_SCISSOR_TEST);
    }

    // An unblended, untinted copy of whole texels one to a pixel (see
    // SetCopyPlacement) between targets of the one storage, into the
    // framebuffer just bound for it (the target, or its smaller picture one
    // texel to a pixel there): a framebuffer blit of the part the draw
    // reaches (within the viewport, the scissor and the target), which the
    // software driver makes a copy of rows where the draw shades every
    // pixel. The draw writes each texel as it is, so the pixels are the
    // same. False where it does not apply: then the draw is made.
    bool CopyTexels(const Coarse* coarse)
    {
        const Texture* from = textures_.Get(bound_[0]);
        const Texture* to = wantSwap_ || want_.colour[1] || want_.colour[2] || want_.colour[3]
                                ? nullptr
                                : textures_.Get(want_.colour[0]);
        if (!from || !to || from == to || !from->bgra || !to->bgra || to->msColour) return false;
        if (coarse != nullptr && !coarse->own.empty()) return false;
        const int k = coarse != nullptr ? coarse->grid : 1;
        const int* p = copyPlaces_.data(); // x0, y0, x1, y1, s0, t0, s1, t1
        if (p[2] - p[0] != k * (p[6] - p[4]) || p[3] - p[1] != k * (p[7] - p[5])) return false;
        Rect r = Rect{p[0], p[1], p[2], p[3]}
                     .Within(Rect{viewport_[0], viewport_[1], viewport_[0] + viewport_[2], viewport_[1] + viewport_[3]})
                     .Within(Rect{0, 0, to->width, to->height});
        if (scissor_) r = r.Within(ScissorRect());
        if (r.Empty()) return true; // no pixel of it is drawn
        if (k > 1 && (r.x0 % k || r.y0 % k || r.x1 % k || r.y1 % k || (r.x0 - p[0]) % k || (r.y0 - p[1]) % k))
            return false;
        const int s0 = p[4] + (r.x0 - p[0]) / k, t0 = p[5] + (r.y0 - p[1]) / k;
        const int w = (r.x1 - r.x0) / k, h = (r.y1 - r.y0) / k;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->id, 0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.BlitFramebuffer(s0, t0, s0 + w, t0 + h, r.x0 / k, r.y0 / k, r.x0 / k + w, r.y0 / k + h, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, boundFbo_);
        return true;
    }

    using PixelBlend = void (*)(const uint32_t* from, uint32_t* to, int count);
    // A blend made in memory: of a row of source pixels, and of one pixel
    // over the whole row (a tint).
    struct BlendInMemory {
        PixelBlend copy;
        void (*tint)(uint32_t colour, uint32_t* to, int count);
    };

    // The blend on made in memory, to the bit as the driver makes it: by
    // source alpha and one less it for the colour and the alpha alike (what
    // draws a surface over another by default), or none of the source and
    // the target times the source's colour and alpha (a light map laid over
    // a picture). Null for any other.
    const BlendInMemory* CopyBlend() const
    {
        static constexpr BlendInMemory kNormal{Pixels_BlendNormal, Pixels_BlendNormalOne},
            kMultiply{Pixels_BlendMultiply, Pixels_BlendMultiplyOne};
        if (!blend_.enable) return nullptr;
        const int f[4] = {blend_.srcColour, blend_.dstColour, blend_.srcAlpha, blend_.dstAlpha};
        if (f[0] == 5 && f[1] == 6 && f[2] == 5 && f[3] == 6) return &kNormal;
        if (f[0] == 1 && f[1] == 3 && f[2] == 1 && f[3] == 5) return &kMultiply;
        return nullptr;
    }

    // Copies of whole texels each onto a block of pixels (see
    // SetCopyPlacement), tinted or not, blended by a blend made in memory
    // (see CopyBlend) into an 8-bit target where the driver draws on the
    // CPU: made here, on the target's pixels held in memory (see
    // Coarse::Shadow), to the bit as the driver tints and blends them. Point
    // sampled, a pixel's centre lies at least half a pixel inside its
    // block, so the texel it takes is certain. A chain of such copies back
    // and forth between surfaces (a post-processing stage's passes) then
    // reads each surface back once and writes it once, when something else
    // needs its pixels, where the driver shaded every pixel of every copy.
    // Onto a target kept smaller, a white copy on its grid is blended on the
    // smaller picture (see BlendOntoLow), others onto the parts of the
    // target they touch, made its own and held in memory (see
    // Coarse::held): a HUD over a picture kept small. False where it does
    // not apply: then the draw is made.
    bool BlendTexels(PixelBlend blend)
    {
        if (!g_DevicePixelsInMemory) return false;
        const GRHandle fromHandle = bound_[0], toHandle = want_.colour[0];
        const Texture* from = textures_.Get(fromHandle);
        const Texture* to = wantSwap_ || want_.colour[1] || want_.colour[2] || want_.colour[3]
                                ? nullptr
                                : textures_.Get(toHandle);
        if (!from || !to || from == to || from->format != GRTexFmt_RGBA8 || from->msColour || !to->bgra ||
            to->msColour || size_t(to->width) * size_t(to->height) > kShadowPixels)
            return false;
        // (A target whose clear waits is cleared when read below.)
        Coarse* target = FindCoarse(toHandle);
        const bool low = target && target->mode == Coarse::Low;
        if (low && copyColours_.size() == 1 && copyColours_[0] == 0xFFFFFFFFu && target->own.empty() &&
            BlendOntoLow(fromHandle, *from, toHandle, *to, blend))
            return true;
        // (Copies on the grid of a target kept smaller are drawn there, see
        // CoarseTargetFor.)
        if (low && grid_ >= 2 && grid_ % target->grid == 0) return false;
        // Elsewhere one white copy a texel to a pixel between targets (a
        // post-processing stage's passes).
        const int* p = copyPlaces_.data();
        if (!low && (copyColours_.size() != 1 || copyColours_[0] != 0xFFFFFFFFu || !from->bgra ||
                     p[2] - p[0] != p[6] - p[4] || p[3] - p[1] != p[7] - p[5]))
            return false;
        if (!PlacedTexels(fromHandle, *from, *to)) return false;
        if (placed_.empty()) return true; // no pixel of them is drawn
        if (low) {
            std::vector<Rect>& boxes = placedBoxes_;
            boxes.clear();
            for (const Placed& q : placed_) boxes.push_back(q.r);
            target = FindCoarse(toHandle); // (reading the source may move the entries)
            if (!target || target->mode != Coarse::Low || !OwnParts(*target, *to, boxes, true)) return false;
            // Each rectangle lies in a part held (both clipped alike); one
            // that did not would be drawn by the driver, over the parts
            // written back first, rather than blended nowhere.
            for (const Placed& q : placed_)
                if (HeldPart(*target, q.r) == nullptr) return false;
            for (const Placed& q : placed_) {
                Coarse::Part* part = HeldPart(*target, q.r);
                const size_t pitch = size_t(part->r.x1 - part->r.x0);
                BlendPlaced(q, part->pixels.data() + size_t(q.r.y0 - part->r.y0) * pitch + size_t(q.r.x0 - part->r.x0),
                            pitch, blend);
            }
            return true;
        }
        target = HeldTarget(toHandle, *to);
        if (target == nullptr) return false;
        for (const Placed& q : placed_) {
            BlendPlaced(q, target->shadow.pixels.get() + size_t(q.r.y0) * size_t(to->width) + size_t(q.r.x0),
                        size_t(to->width), blend);
            GrowDirty(target->dirty, q.r);
        }
        return true;
    }

    // A rectangle placed (see SetCopyPlacement) as the blends made in
    // memory take it: the pixels of it drawn (in the port, the target and
    // the scissor), its texels' blocks kx x ky pixels, the first pixel's
    // place in its block, the texels it draws (sw x sh, at `at` in
    // placedTexels_) and its tint as the target's BGRA word.
    struct Placed {
        Rect r;
        int kx, ky, phaseX, phaseY, sw, sh;
        uint32_t tint;
        size_t at;
    };

    // The rectangles placed, and the texels each draws, read into
    // placedTexels_ (see SourceTexels); false where one cannot be read or
    // is not whole blocks of whole texels inside the texture.
    bool PlacedTexels(GRHandle fromHandle, const Texture& from, const Texture& to)
    {
        placed_.clear();
        placedTexels_.clear();
        for (size_t i = 0; i < copyColours_.size(); ++i) {
            const int* p = &copyPlaces_[8 * i]; // x0, y0, x1, y1, s0, t0, s1, t1
            const int sw = p[6] - p[4], sh = p[7] - p[5];
            if (sw < 1 || sh < 1 || p[4] < 0 || p[5] < 0 || p[6] > from.width || p[7] > from.height ||
                (p[2] - p[0]) % sw || (p[3] - p[1]) % sh)
                return false;
            const int kx = (p[2] - p[0]) / sw, ky = (p[3] - p[1]) / sh;
            const Rect r = DrawnRect(Rect{p[0], p[1], p[2], p[3]}, to);
            if (r.Empty()) continue; // no pixel of it is drawn
            Placed q{r, kx, ky, (r.x0 - p[0]) % kx, (r.y0 - p[1]) % ky, 0, 0, Bgra(copyColours_[i]), placedTexels_.size()};
            const int s0 = p[4] + (r.x0 - p[0]) / kx, t0 = p[5] + (r.y0 - p[1]) / ky;
            q.sw = p[4] + (r.x1 - 1 - p[0]) / kx + 1 - s0;
            q.sh = p[5] + (r.y1 - 1 - p[1]) / ky + 1 - t0;
            size_t pitch = 0;
            const uint32_t* src = SourceTexels(fromHandle, from, s0, t0, q.sw, q.sh, &pitch);
            if (src == nullptr) return false;
            for (int y = 0; y < q.sh; ++y)
                placedTexels_.insert(placedTexels_.end(), src + size_t(y) * pitch, src + size_t(y) * pitch + q.sw);
            placed_.push_back(q);
        }
        return true;
    }

    // A word of the vertices (red in the low byte) as the target's BGRA word.
    static uint32_t Bgra(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu); }

    // A rectangle placed blended over dst (its first pixel; pitch pixels
    // between rows): each row of its texels tinted, widened to its blocks
    // and blended over as many rows as its blocks are tall.
    void BlendPlaced(const Placed& q, uint32_t* dst, size_t pitch, PixelBlend blend)
    {
        const int w = q.r.x1 - q.r.x0, h = q.r.y1 - q.r.y0;
        const bool white = q.tint == 0xFFFFFFFFu;
        uint32_t* const tinted = white ? nullptr : tintRow_.Take(size_t(q.sw));
        uint32_t* const wide = q.kx > 1 ? wideRow_.Take(size_t(q.sw) * size_t(q.kx)) : nullptr;
        for (int ty = 0, y = 0; y < h; ++ty) {
            const uint32_t* line = placedTexels_.data() + q.at + size_t(ty) * size_t(q.sw);
            if (!white) {
                Pixels_TintRow(line, q.sw, q.tint, tinted);
                line = tinted;
            }
            if (wide) {
                Pixels_WidenRow(line, q.sw, q.kx, wide);
                line = wide + q.phaseX;
            }
            for (int rows = std::min(q.ky - (ty == 0 ? q.phaseY : 0), h - y); rows > 0; --rows, ++y)
                blend(line, dst + size_t(y) * pitch, w);
        }
    }

    // The target's pixels held in memory (see Coarse::Shadow), read from
    // the driver when they are not (a clear it waits for made first); null
    // where they cannot be read.
    Coarse* HeldTarget(GRHandle h, const Texture& t)
    {
        Coarse* target = &CoarseEntry(h);
        if (target->mode == Coarse::Shadow) return target;
        TakeShadowRoom(*target);
        uint32_t* whole = target->shadow.Take(size_t(t.width) * size_t(t.height));
        if (target->kept)
            ++keptReads_;
        else if (Read(h, 0, 0, t.width, t.height, whole, uint32_t(t.width) * 4, true) < 0)
            return nullptr;
        target = FindCoarse(h);
        target->kept = false;
        target->mode = Coarse::Shadow;
        target->dirty = Rect{};
        ++waiting_;
        return target;
    }

    // The part d of a picture newer than the driver's pixels grown over r.
    static void GrowDirty(Rect& d, const Rect& r)
    {
        d = d.Empty() ? r : Rect{std::min(d.x0, r.x0), std::min(d.y0, r.y0), std::max(d.x1, r.x1), std::max(d.y1, r.y1)};
    }

    // A fill placed (see SetFillPlacement) of tinted texels all opaque
    // white, blended by a blend made in memory (see CopyBlend) into one
    // 8-bit target where the driver draws on the CPU: each rectangle's
    // pixels in the port and the scissor are blended with the tint on the
    // target's pixels held in memory, as with a copy of texels every one of
    // that colour (the draw puts down the tint as the vertices give it:
    // the texel's 1.0 leaves each channel as it is). A room's tint over the
    // view then costs a read of the target and its write-back where the
    // driver shaded and blended every pixel. False where it does not apply
    // (no blend made in memory, the material's fog or alpha test, a colour
    // mask, depth or stencil, lines, culling, a target kept smaller): then
    // the draw is made.
    bool BlendFill()
    {
        const BlendInMemory* blend = CopyBlend();
        if (!blend || !g_DevicePixelsInMemory || !PlainCopy(false) || raster_.wireframe ||
            raster_.cull == GRCull_Front || raster_.cull == GRCull_Back || wantSwap_ || want_.colour[1] ||
            want_.colour[2] || want_.colour[3])
            return false;
        const GRHandle toHandle = want_.colour[0];
        const Texture* to = textures_.Get(toHandle);
        if (!to || !to->bgra || to->msColour || size_t(to->width) * size_t(to->height) > kShadowPixels) return false;
        if (const Coarse* c = FindCoarse(toHandle); c && c->mode == Coarse::Low) return false;
        Coarse* target = nullptr;
        // The vertices' red, green, blue, alpha as the target's BGRA word.
        const uint32_t bgra = Bgra(fillColour_);
        for (const Rect& placed : fillRects_) {
            const Rect r = DrawnRect(placed, *to);
            if (r.Empty()) continue; // no pixel of it is drawn
            if (target == nullptr && (target = HeldTarget(toHandle, *to)) == nullptr) return false;
            uint32_t* dst = target->shadow.pixels.get() + size_t(r.y0) * size_t(to->width) + size_t(r.x0);
            for (int y = r.y0; y < r.y1; ++y, dst += to->width) blend->tint(bgra, dst, r.x1 - r.x0);
            GrowDirty(target->dirty, r);
        }
        return true;
    }

    // The part of the target the copy placed (see SetCopyPlacement)
    // reaches: within the viewport, the target and the scissor.
    Rect CopiedRect(const Texture& to) const
    {
        const int* p = copyPlaces_.data();
        return DrawnRect(Rect{p[0], p[1], p[2], p[3]}, to);
    }

    // The pixels of a rectangle a draw into the target reaches: those in
    // the port and the scissor.
    Rect DrawnRect(const Rect& placed, const Texture& to) const
    {
        const Rect port{viewport_[0], viewport_[1], viewport_[0] + viewport_[2], viewport_[1] + viewport_[3]};
        const Rect r = placed.Within(port).Within(Rect{0, 0, to.width, to.height});
        return scissor_ ? r.Within(ScissorRect()) : r;
    }

    // The source's w x h texels from (s0, t0) for a copy blended in memory:
    // those held here, else read (after any wait of its own); the pitch
    // between their rows in *pitch. Null where they cannot be read.
    const uint32_t* SourceTexels(GRHandle fromHandle, const Texture& from, int s0, int t0, int w, int h,
                                 size_t* pitch)
    {
        const Coarse* source = FindCoarse(fromHandle);
        if (source && (source->mode == Coarse::Shadow || source->kept)) {
            if (source->kept) ++keptReads_;
            *pitch = size_t(from.width);
            return source->shadow.pixels.get() + size_t(t0) * size_t(from.width) + size_t(s0);
        }
        *pitch = size_t(w);
        if (g_DeviceKeepsKnownPixels && from.bgra && s0 == 0 && t0 == 0 && w == from.width && h == from.height &&
            size_t(w) * size_t(h) <= kShadowPixels) {
            // A whole source is read into a room of its own and kept there as
            // its pixels: a copy back over it next (a pass drawn into a work
            // surface and back) then reads nothing.
            Coarse& held = CoarseEntry(fromHandle);
            TakeShadowRoom(held);
            uint32_t* whole = held.shadow.Take(size_t(w) * size_t(h));
            if (Read(fromHandle, 0, 0, w, h, whole, uint32_t(w) * 4, true) < 0) return nullptr;
            Coarse* read = FindCoarse(fromHandle);
            read->kept = read->mode == Coarse::Own;
            return whole;
        }
        if (!from.bgra) return KeptTexels(fromHandle, s0, t0, w, h);
        uint32_t* read = sourcePixels_.Take(size_t(w) * size_t(h));
        return Read(fromHandle, s0, t0, w, h, read, uint32_t(w) * 4, true) < 0 ? nullptr : read;
    }

    // The w x h texels from (s0, t0) of a texture that is not a render
    // target (written only by UpdateTexture), as BGRA words: read once and
    // kept until it is written or released (a HUD's sprites blended in
    // memory every frame), the oldest let go past kKeptTexels texels.
    const uint32_t* KeptTexels(GRHandle h, int s0, int t0, int w, int ht)
    {
        for (const KeptRect& k : keptTexels_)
            if (k.texture == h && k.s0 == s0 && k.t0 == t0 && k.w == w && k.h == ht) return k.texels.data();
        KeptRect k{h, s0, t0, w, ht, std::vector<uint32_t>(size_t(w) * size_t(ht))};
        if (Read(h, s0, t0, w, ht, k.texels.data(), uint32_t(w) * 4, true) < 0) return nullptr;
        keptTexelCount_ += k.texels.size();
        while (!keptTexels_.empty() && keptTexelCount_ > kKeptTexels) {
            keptTexelCount_ -= keptTexels_.front().texels.size();
            keptTexels_.erase(keptTexels_.begin());
        }
        if (k.texels.size() > kKeptTexels) {
            keptTexelCount_ -= k.texels.size();
            uint32_t* read = sourcePixels_.Take(k.texels.size());
            std::copy(k.texels.begin(), k.texels.end(), read);
            return read;
        }
        keptTexels_.push_back(std::move(k));
        return keptTexels_.back().texels.data();
    }

    void ForgetKeptTexels(GRHandle h)
    {
        for (size_t i = keptTexels_.size(); i-- > 0;)
            if (keptTexels_[i].texture == h) {
                keptTexelCount_ -= keptTexels_[i].texels.size();
                keptTexels_.erase(keptTexels_.begin() + std::ptrdiff_t(i));
            }
    }

    // A blended copy (see CopyBlend) onto a target kept smaller, a texel to each
    // block of grid x grid pixels on the grid (as CopyTexels takes it there):
    // made on the smaller picture's pixels held in memory (see
    // Coarse::lowHeld), one texel to a pixel as the driver blends them at
    // the smaller size. The pixels of the smaller picture are read once and
    // written back when the driver next draws there; the present and the
    // parts made the target's own read them here. A layer over the
    // application surface (a post-processed picture drawn over it) is
    // blended so. False where it does not apply (parts of the target its
    // own, off the grid): then the draw is made.
    bool BlendOntoLow(GRHandle fromHandle, const Texture& from, GRHandle toHandle, const Texture& to, PixelBlend blend)
    {
        const Coarse* c = FindCoarse(toHandle);
        const int k = c->grid;
        const int* p = copyPlaces_.data(); // x0, y0, x1, y1, s0, t0, s1, t1
        if (!c->own.empty() || p[2] - p[0] != k * (p[6] - p[4]) || p[3] - p[1] != k * (p[7] - p[5])) return false;
        const Rect r = CopiedRect(to);
        if (r.Empty()) return true; // no pixel of it is drawn
        if (r.x0 % k || r.y0 % k || r.x1 % k || r.y1 % k || (r.x0 - p[0]) % k || (r.y0 - p[1]) % k) return false;
        const Rect low{r.x0 / k, r.y0 / k, r.x1 / k, r.y1 / k};
        const int w = low.x1 - low.x0, h = low.y1 - low.y0;
        size_t srcPitch = 0;
        const uint32_t* src =
            SourceTexels(fromHandle, from, p[4] + (r.x0 - p[0]) / k, p[5] + (r.y0 - p[1]) / k, w, h, &srcPitch);
        Coarse* target = FindCoarse(toHandle); // (reading the source may move the entries)
        if (src == nullptr || target == nullptr || target->mode != Coarse::Low) return false;
        const size_t pitch = size_t(target->width);
        uint32_t* dst = HoldLow(*target) + size_t(low.y0) * pitch + size_t(low.x0);
        for (int y = 0; y < h; ++y)
            blend(src + size_t(y) * srcPitch, dst + size_t(y) * pitch, w);
        GrowDirty(target->lowDirty, low);
        ++coarseDraws_;
        return true;
    }

    // w x h pixels of a target's smaller picture from (x, y), read from the
    // driver (its framebuffer left bound for reading).
    void ReadLow(const Coarse& c, int x, int y, int w, int h, uint32_t* out)
    {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, c.fbo);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.ReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    }

    // The smaller picture's pixels of a target kept smaller, held in memory
    // (read from the driver when they are not).
    uint32_t* HoldLow(Coarse& c)
    {
        if (c.lowHeld) return c.lowShadow.pixels.get();
        uint32_t* pixels = c.lowShadow.Take(size_t(c.width) * size_t(c.height));
        GLint readFbo = 0;
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        ReadLow(c, 0, 0, c.width, c.height, pixels);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
        c.lowHeld = true;
        c.lowDirty = Rect{};
        return pixels;
    }

    // The smaller picture's pixels blended in memory written back into its
    // texture, before the driver draws there or reads it; with writes
    // (the driver is about to draw there) they are no longer held.
    void WriteBackLow(Coarse& c, bool writes)
    {
        if (!c.lowHeld) return;
        const Rect& d = c.lowDirty;
        if (!d.Empty()) {
            ReleaseKeptLow(c);
            gl.ActiveTexture(GL_TEXTURE0 + 7);
            gl.BindTexture(GL_TEXTURE_2D, c.low);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, c.width);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0, GL_BGRA, GL_UNSIGNED_BYTE,
                             c.lowShadow.pixels.get() + size_t(d.y0) * size_t(c.width) + size_t(d.x0));
            gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            RebindUnit7();
            c.lowDirty = Rect{};
        }
        if (writes) c.lowHeld = false;
    }

    // A room for the target's pixels in memory, one given back before where
    // it has none.
    void TakeShadowRoom(Coarse& c)
    {
        if (c.shadow.size == 0 && !shadowRooms_.empty()) {
            c.shadow = std::move(shadowRooms_.back());
            shadowRooms_.pop_back();
        }
    }

    // Whether the copy placed (see SetCopyPlacement) reaches every pixel of
    // the target: unblended, it then writes each of them, copied or drawn.
    bool CopyCoversTarget()
    {
        const Texture* t = textures_.Get(want_.colour[0]);
        if (!t || wantSwap_) return false;
        const Rect whole{0, 0, t->width, t->height};
        const Rect port{viewport_[0], viewport_[1], viewport_[0] + viewport_[2], viewport_[1] + viewport_[3]};
        return whole.Inside(Rect{copyPlaces_[0], copyPlaces_[1], copyPlaces_[2], copyPlaces_[3]}) && whole.Inside(port) &&
               (!scissor_ || whole.Inside(ScissorRect()));
    }

    static bool OnGrid(const int* rect, int k)
    {
        return rect[0] % k == 0 && rect[1] % k == 0 && rect[2] % k == 0 && rect[3] % k == 0;
    }

    // Before a draw while some target waits: the textures it samples and
    // the targets it draws into get their own pixels, except the one
    // target that the draw (plain copies of rectangles on the grid, see
    // SetAlignedGrid) may go on drawing at the smaller size, which is
    // answered, its smaller picture made and cleared as needed.
    Coarse* CoarseTargetFor(bool plainCopy, bool coversAll)
    {
        for (GRHandle h : bound_)
            OwnPixels(h);
        Coarse* c = !wantSwap_ && !want_.colour[1] && !want_.colour[2] && !want_.colour[3] ? FindCoarse(want_.colour[0])
                                                                                            : nullptr;
        const Texture* t = c ? textures_.Get(c->target) : nullptr;
        int k = 0;
        if (t && plainCopy && grid_ >= 2 && (c->mode == Coarse::Cleared || c->mode == Coarse::Low)) {
            k = c->mode == Coarse::Low ? c->grid : std::gcd(grid_, std::gcd(t->width, t->height));
            if (k < 2 || grid_ % k != 0 || !OnGrid(viewport_, k) || (scissor_ && !OnGrid(scissorRect_, k))) k = 0;
        }
        if (k == 0 && t && (c->mode == Coarse::Cleared || c->mode == Coarse::Shadow) && coversAll) {
            // Every pixel is written next: the clear is not made, nor are
            // the pixels blended in memory written back (a surface copied
            // over whole after a pass blended onto it).
            ++(c->mode == Coarse::Cleared ? coveredClears_ : coveredWriteBacks_);
            c->mode = Coarse::Own;
            c->kept = false;
            --waiting_;
            return nullptr;
        }
        if (k == 0) {
            if (t && c->mode == Coarse::Cleared) {
                // The clear is made on the framebuffer the draw binds next
                // (see ClearDrawnTarget), not through one of its own.
                c->mode = Coarse::Own;
                --waiting_;
                drawnClear_.pending = true;
                std::copy(c->colour, c->colour + 4, drawnClear_.colour);
                return nullptr;
            }
            if (!c || !t || c->mode != Coarse::Low || !OwnPart(*c, *t))
                for (GRHandle h : want_.colour)
                    OwnPixels(h);
            return nullptr;
        }
        if (c->mode == Coarse::Cleared) {
            if (c->low && (c->width != t->width / k || c->height != t->height / k)) DeleteCoarse(*c);
            c->grid = k;
            c->width = t->width / k;
            c->height = t->height / k;
            if (c->low && c->low == keptPresent_.lowTexture) {
                // The smaller picture is cleared or written over whole next:
                // the present keeps the texture holding its last picture, and
                // the target draws on in another (the one the present before
                // kept, as a rule), where that picture was read out of it.
                keptPresent_.lowOwned = true;
                c->low = TakeSpareLow(c->width, c->height);
                gl.BindFramebuffer(GL_FRAMEBUFFER, c->fbo);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c->low, 0);
                boundFbo_ = c->fbo;
            }
            if (!c->low) {
                c->low = TakeSpareLow(c->width, c->height);
                gl.GenFramebuffers(1, &c->fbo);
                gl.BindFramebuffer(GL_FRAMEBUFFER, c->fbo);
                gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c->low, 0);
                const GLenum draw0 = GL_COLOR_ATTACHMENT0;
                gl.DrawBuffers(1, &draw0);
                boundFbo_ = c->fbo;
            }
            if (boundFbo_ != c->fbo) {
                gl.BindFramebuffer(GL_FRAMEBUFFER, c->fbo);
                boundFbo_ = c->fbo;
            }
            if (coversAll) {
                ++coveredClears_; // every pixel is written next, cleared or not
            } else {
                gl.Disable(GL_SCISSOR_TEST);
                gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                gl.ClearBufferfv(GL_COLOR, 0, c->colour);
                ApplyColourMask();
                if (scissor_) gl.Enable(GL_SCISSOR_TEST);
            }
            c->mode = Coarse::Low;
        }
        return c;
    }

    // The clear a target waited for, left to the draw into it (see
    // CoarseTargetFor), made on the framebuffer just bound for that draw:
    // the software driver sets it down in the draw's own scene, where a
    // clear through a framebuffer of its own was a scene of its own, made
    // over every pixel before the draw's began.
    void ClearDrawnTarget()
    {
        if (!drawnClear_.pending) return;
        drawnClear_.pending = false;
        gl.Disable(GL_SCISSOR_TEST);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearBufferfv(GL_COLOR, 0, drawnClear_.colour);
        ApplyColourMask();
        if (scissor_) gl.Enable(GL_SCISSOR_TEST);
    }

    void DeleteTexture(Texture& t)
    {
        if (t.id) gl.DeleteTextures(1, &t.id);
        if (t.depth) gl.DeleteRenderbuffers(1, &t.depth);
        if (t.msColour) gl.DeleteRenderbuffers(1, &t.msColour);
        t.id = t.depth = t.msColour = 0;
    }

    void DeleteSwapChain()
    {
        presented_.kept = false;
        DropKeptPresent();
        presentWaiting_ = 0;
        if (swapColour_) gl.DeleteTextures(1, &swapColour_);
        if (swapDepth_) gl.DeleteRenderbuffers(1, &swapDepth_);
        swapColour_ = swapDepth_ = 0;
        swapClear_ = {};
    }

    IGLContext* context_;
    HandleTable<Buffer> buffers_;
    HandleTable<Texture> textures_;
    HandleTable<Layout> layouts_;
    HandleTable<Program> userPrograms_;
    GRHandle userProgram_ = 0;
    std::vector<uint32_t> scratch_;
    GLuint programs_[2][kVariants] = {}; // [plain material][pair or the device's variant]
    bool builtinsReady_ = false;  // between CreateBuiltinShaders and ReleaseBuiltinShaders
    bool builtinFailed_[2][kVariants] = {};
    bool plainMaterial_ = false;   // the pixel material has fog and the alpha test off
    bool whiteVertices_ = false;   // see SetWhiteVertices
    bool opaqueVertices_ = false;  // see SetOpaqueVertices
    bool whiteTexels_ = false;     // see SetWhiteTexels
    GLuint currentProgram_ = 0;
    GLuint constants_[GRConst_Count] = {};
    std::vector<uint8_t> sentConstants_[GRConst_Count]; // each block's bytes as last sent
    GLuint samplers_[8] = {};
    GLint maxAniso_ = 1;
    GRHandle bound_[8] = {};
    bool nearest_[8] = {}; // each unit's sampler points (no filtering between texels)
    bool alignedCopy_ = false; // see SetAlignedCopy
    bool copyPlaced_ = false;  // see SetCopyPlacement (copyPlaces_ its rectangles, the first one's eight first)
    std::vector<int> copyPlaces_;
    std::vector<uint32_t> copyColours_;
    std::vector<Rect> fillRects_; // see SetFillPlacement (empty: not said)
    uint32_t fillColour_ = 0;
    uint64_t filledClears_ = 0, blendedFills_ = 0;
    uint64_t copiedDraws_ = 0, coveredClears_ = 0, coveredWriteBacks_ = 0, unblendedDraws_ = 0, untexturedDraws_ = 0;
    int grid_ = 0;             // see SetAlignedGrid
    int viewport_[4] = {}, scissorRect_[4] = {}; // as last set: x, y, width, height
    std::vector<Coarse> coarse_; // targets cleared at least once (see Coarse)
    int waiting_ = 0;            // of them, those whose own pixels are not made
    int depthWaiting_ = 0;       // targets whose depth-stencil clear waits
    uint64_t coarseDraws_ = 0;
    uint64_t partDraws_ = 0;
    std::vector<Rect> bounds_; // see SetDrawBounds (empty: not known)
    std::vector<Rect> parts_, partsAfter_; // see OwnPart
    std::vector<int> partEdges_;              // see WriteRoundParts
    std::vector<Rect> partSpans_;
    GLuint stretchProgram_ = 0, stretchVao_ = 0, stretchSampler_ = 0; // see StretchLow
    GRRasterizerDesc raster_{false, 0, true}; // as last set (see StretchLow)
    PixelRoom lowPixels_, bandPixels_; // see WidenLow
    // The smaller picture last widened into the swap chain's buffer (see
    // FillSwap), while the buffer holds what it wrote: its grid and size,
    // and by band whether the band came from it alone.
    PixelRoom presentedLow_;
    struct {
        bool kept = false;
        int grid = 0, width = 0, height = 0;
        std::vector<bool> plain;
    } presented_;
    uint64_t keptPresentRows_ = 0;
    // The last present's picture while the swap chain's buffer waits for it
    // (see KeepPresent): the smaller picture, its grid and size, and the
    // parts of the target its own with their pixels, one part after another.
    // The smaller picture stays in its texture (lowTexture) until that
    // texture changes or the picture is widened: its own texture (lowOwned)
    // once the target's smaller picture has taken another.
    struct {
        bool waiting = false;
        int grid = 0, width = 0, height = 0;
        PixelRoom low, ownPixels;
        std::vector<Rect> own;
        GLuint lowTexture = 0;
        bool lowOwned = false;
    } keptPresent_;
    GLuint spareLow_ = 0; // see TakeSpareLow
    int spareLowWidth_ = 0, spareLowHeight_ = 0;
    uint64_t swapFills_ = 0; // see SwapFills
    uint64_t presentCopies_ = 0; // see PresentCopies
    GRHandle presentWaiting_ = 0; // the target a present waits to copy (see MakePresent)
    uint64_t keptReads_ = 0; // see KeptPixelReads
    uint64_t presentReads_ = 0; // see PresentReads
    PixelRoom sourcePixels_;           // see BlendTexels
    struct KeptRect {
        GRHandle texture;
        int s0, t0, w, h;
        std::vector<uint32_t> texels;
    };
    std::vector<KeptRect> keptTexels_; // see KeptTexels
    std::vector<std::vector<uint32_t>> spareParts_; // see TakePartRoom
    size_t keptTexelCount_ = 0;
    static constexpr size_t kKeptTexels = size_t(256) * 256;
    std::vector<Placed> placed_;           // see PlacedTexels
    std::vector<uint32_t> placedTexels_;   // see PlacedTexels
    std::vector<Rect> placedBoxes_;        // see BlendTexels
    PixelRoom tintRow_, wideRow_;          // see BlendPlaced
    std::vector<PixelRoom> shadowRooms_; // rooms of freed targets' pixels, for the next (see ForgetCoarse)
    // The largest target whose pixels are held in memory (see BlendTexels).
    static constexpr size_t kShadowPixels = size_t(2048) * 2048;
    uint64_t blendedCopies_ = 0;
    GRBlendDesc blend_{false, 2, 1, 2, 1, 15};
    GRDepthStencilDesc depth_{false, true, 4, false, 0xFF, 0xFF, 1, 1, 1, 8};
    bool scissor_ = true;
    GLuint readFbo_ = 0, swapFbo_ = 0, resolveFbo_ = 0;
    // A plain render target's flags: one level, no depth, not multisampled.
    static constexpr uint32_t kPlainTarget = GRTex_RenderTarget | (1u << GRTex_LevelShift);
    // Released plain render targets (see SpareTargets), at most kSpareTargets.
    static constexpr size_t kSpareTargets = 4;
    std::vector<Spare> spares_;
    uint64_t targetFbosMade_ = 0; // see TargetFramebuffersMade
    // The targets last set (live handles; none with wantSwap_: the swap
    // chain's buffer), the framebuffers of sets drawn into, most recent
    // first, and the framebuffer bound (0: not known).
    static constexpr size_t kTargetFbos = 16;
    TargetSet want_{};
    bool wantSwap_ = true;
    std::vector<TargetFbo> targetFbos_;
    GLuint boundFbo_ = 0;
    GLuint swapColour_ = 0, swapDepth_ = 0; // its depth made when a draw first tests it
    struct {
        bool pending = false; // a clear of the swap chain's depth-stencil buffer not made yet
        float depth = 1;
        uint8_t stencil = 0;
    } swapClear_;
    int swapWidth_ = 0, swapHeight_ = 0;
    GLuint standIn_ = 0; // see StandInDepth
    int standInWidth_ = 0, standInHeight_ = 0;
    uint64_t depthBuffersMade_ = 0; // see DepthBuffersMade
    struct {
        bool pending = false; // a clear waiting for the draw about to be made (see ClearDrawnTarget)
        float colour[4] = {};
    } drawnClear_;
    int interval_ = -1;
};

} // namespace

IGRDevice* GRDevice_CreateGL(IGLContext* context)
{
    if (!context) return nullptr;
    // The driver takes and gives back each draw's vertex storage through
    // malloc. With glibc's starting thresholds every such free at the top of
    // the heap returns its pages to the system and the next draw faults them
    // in again, with TLB shoot-downs to the driver's threads: on the software
    // driver that cost more than the frame's own work, and whether it
    // happened depended on what the process had allocated before. These are
    // the values glibc's own adjustment moves to once a large block is freed.
    static const bool heapKept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        return mallopt(M_TRIM_THRESHOLD, 64 << 20) != 0;
    }();
    (void)heapKept;
    return new CGLDevice(context);
}
