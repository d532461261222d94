// The device the graphics back end draws through: the small set of
// operations the display, the state manager, the batch and the textures ask
// of a Direct3D 11 style device (buffers, input layouts, state objects,
// samplers, textures, targets, clears, read-back, swap chain). Two devices
// implement it: the OpenGL 3.3 one (window or headless) and a recording one
// that keeps every call for tests and benchmarks.
//
// Conventions the GL device keeps so that the callers see Direct3D's rules:
// depth 0..1, pixel row 0 at the top of every target (viewport, scissor and
// read-back rectangles are top-left based), and textures sampled with v = 0
// at their top row, render targets included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using GRHandle = uint32_t; // 0 = none

// Result codes, numbered like HRESULTs: negative means failure.
enum : int32_t {
    GR_OK = 0,
    GR_S_OCCLUDED = 0x087A0001,
    GR_E_FAIL = int32_t(0x80004005),
    GR_E_INVALIDARG = int32_t(0x80070057),
    GR_E_OUTOFMEMORY = int32_t(0x8007000E),
    GR_E_INVALID_CALL = int32_t(0x887A0001),
    GR_E_DEVICE_REMOVED = int32_t(0x887A0005),
    GR_E_DEVICE_RESET = int32_t(0x887A0007),
};

// State objects, with the numbering of Direct3D 11 (blend factors 1 zero ..
// 15 inverse blend factor; compare 1 never .. 8 always; stencil operations
// 1 keep .. 8 decrement and wrap).
struct GRBlendDesc {
    bool enable;
    int32_t srcColour, dstColour, srcAlpha, dstAlpha; // operations are always add
    uint8_t writeMask;                                // bit 0 red .. bit 3 alpha
    bool operator==(const GRBlendDesc&) const = default;
};

struct GRDepthStencilDesc {
    bool depthEnable, depthWrite;
    int32_t depthFunc;
    bool stencilEnable;
    uint8_t readMask, writeMask;
    int32_t failOp, depthFailOp, passOp, stencilFunc; // both faces alike
    bool operator==(const GRDepthStencilDesc&) const = default;
};

enum GRCull : int32_t { GRCull_None = 1, GRCull_Front = 2, GRCull_Back = 3 }; // D3D11_CULL_MODE
struct GRRasterizerDesc {
    bool wireframe;
    int32_t cull;
    bool scissor; // always on; clockwise triangles face front
    bool operator==(const GRRasterizerDesc&) const = default;
};

struct GRSamplerDesc {
    bool anisotropic;                    // overrides the three below
    bool minLinear, magLinear, mipLinear;
    bool wrapU, wrapV;                   // else clamp; w always clamps
    float mipBias;
    uint32_t maxAnisotropy;
    float minLod, maxLod;
    bool operator==(const GRSamplerDesc&) const = default;
};

// Constant-buffer slots of the built-in shaders.
enum GRConstantSlot {
    GRConst_VSMatrices,  // 192 bytes: world, world-view, world-view-projection
    GRConst_VSMaterial,  // 16 bytes
    GRConst_VSLights,    // 528 bytes
    GRConst_PSMaterial,  // 32 bytes: fog on (int), fog colour (3 floats), alpha test on (int), alpha ref, 2 pads
    GRConst_Count
};

// The built-in shader pairs (1..4); 0 = none.
enum GRShaderPair {
    GRPair_None,
    GRPair_Textured36,    // position, normal, colour, texcoord
    GRPair_Lit36,         // the same, lit
    GRPair_Colour16,      // position, colour
    GRPair_Textured24,    // position, colour, texcoord
};

// Vertex input usages (the usage table of the vertex formats).
enum GRUsage {
    GRUsage_Invalid, GRUsage_Position, GRUsage_Colour, GRUsage_Normal, GRUsage_TexCoord,
    GRUsage_BlendWeight, GRUsage_BlendIndices, GRUsage_PSize, GRUsage_Tangent, GRUsage_Binormal,
    GRUsage_TessFactor, GRUsage_PositionT, GRUsage_Fog, GRUsage_Depth, GRUsage_Sample,
};

// Element formats of an input layout.
enum GRElementFormat {
    GRFmt_Float1, GRFmt_Float2, GRFmt_Float3, GRFmt_Float4,
    GRFmt_UNorm4, // four bytes read as 0..1
    GRFmt_UInt4,  // four bytes read as integers
};

struct GRInputElement {
    int32_t usage;
    int32_t semanticIndex;
    int32_t format; // GRElementFormat
    int32_t offset;
};

// Texture formats of the device (the format ids textures use).
enum : int32_t {
    GRTexFmt_RGBA8 = 6, GRTexFmt_R16F = 9, GRTexFmt_R32F = 10, GRTexFmt_RGBA4 = 11, GRTexFmt_R8 = 12,
    GRTexFmt_RG8 = 13, GRTexFmt_RGBA16F = 14, GRTexFmt_RGBA32F = 15,
};
// Bytes per pixel of a format as the CPU copies count them (1 for formats
// the device cannot fill from pixels).
int GR_FormatBytes(int32_t format);

enum : uint32_t {
    GRTex_RenderTarget = 1,
    GRTex_Depth = 2, // a depth-stencil buffer beside a render target
    // Bits 8..15: mip levels (0 = 1); bits 16..23: samples of a render
    // target drawn multisampled and resolved into the texture (0 = none).
    GRTex_LevelShift = 8,
    GRTex_SampleShift = 16,
};

// Primitive topologies, as the batch numbers its primitive kinds.
enum GRTopology {
    GRTopo_PointList = 1, GRTopo_LineList, GRTopo_LineStrip, GRTopo_TriangleList, GRTopo_TriangleStrip,
};

// Uniform type codes of a user shader's uniforms.
enum : int32_t { GRUniform_Bool = 1, GRUniform_Int = 2, GRUniform_Float = 3, GRUniform_Matrix = 5 };

// What a user shader program offers, found when it is created. Uniform
// values travel as registers: every array element and every matrix row
// starts a 16-byte register; a matrix's registers are its rows as the
// shader sees it.
struct GRProgramDesc {
    struct Uniform {
        std::string name;
        int32_t type, columns, rows, elements; // elements 0: not an array
    };
    struct Sampler {
        std::string name;
        int32_t slot;
    };
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<std::string> inputs; // vertex attribute names, by location
};

// Register bytes a uniform of the description takes.
uint32_t GRUniform_Size(const GRProgramDesc::Uniform& u);

struct IGRDevice {
    virtual ~IGRDevice() = default;

    // Vertex buffers: dynamic ones are mapped for writing, others updated.
    virtual int32_t CreateVertexBuffer(uint32_t bytes, bool dynamic, GRHandle* out) = 0;
    virtual void ReleaseBuffer(GRHandle buffer) = 0;
    // Maps bytes at offset: discard drops the old contents (WRITE_DISCARD),
    // otherwise the caller promises not to touch data a draw still reads
    // (WRITE_NO_OVERWRITE). Null on failure.
    virtual void* MapBuffer(GRHandle buffer, uint32_t offset, uint32_t bytes, bool discard) = 0;
    virtual void UnmapBuffer(GRHandle buffer) = 0;
    virtual void UpdateBuffer(GRHandle buffer, const void* data, uint32_t bytes) = 0;
    // Copies bytes at offset of an unmapped buffer out; false when it cannot.
    virtual bool ReadBuffer(GRHandle buffer, uint32_t offset, uint32_t bytes, void* out) = 0;

    // The four built-in shader pairs; input layouts against a pair's vertex
    // shader (fails when the shader wants an input the elements lack).
    virtual int32_t CreateBuiltinShaders() = 0;
    virtual void ReleaseBuiltinShaders() = 0;
    virtual int32_t CreateInputLayout(const GRInputElement* elements, int count, uint32_t stride, int pair,
                                      GRHandle* out) = 0;
    virtual void ReleaseInputLayout(GRHandle layout) = 0;

    // State objects, constants and samplers, bound as they are set.
    virtual int32_t SetBlendState(const GRBlendDesc& desc) = 0;
    virtual int32_t SetDepthStencilState(const GRDepthStencilDesc& desc, uint32_t stencilRef) = 0;
    virtual int32_t SetRasterizerState(const GRRasterizerDesc& desc) = 0;
    virtual int32_t SetSampler(int unit, const GRSamplerDesc& desc) = 0;
    virtual void SetConstants(GRConstantSlot slot, const void* data, uint32_t bytes) = 0;
    virtual void ReleaseStateObjects() = 0;

    // Whether the next draws' vertex colours are all opaque white (said by
    // the batch, which has the vertices in hand): the textured pair then
    // leaves the colour out of its pixel work, the result being the same.
    virtual void SetWhiteVertices(bool white) { (void)white; }
    // Whether the next draws' vertex colours are all at full alpha (said by
    // the batch as above): the plain colour pair then puts down its colour
    // at an alpha of 1, which the blends that take the source by its alpha
    // or by one write as it stands.
    virtual void SetOpaqueVertices(bool opaque) { (void)opaque; }
    // Whether every texel the next draws sample is opaque white (said by the
    // batch, which found them so): the textured pair's texel then leaves
    // the tint as it is, and the draw may put down the tint alone.
    virtual void SetWhiteTexels(bool white) { (void)white; }

    // Whether the next draws are rectangles whose corners fall on whole
    // pixels, whose texels each cover whole pixels and whose vertices share
    // one colour a rectangle (said by a caller that placed them so): a plain
    // copy among them, tinted or not, may take a faster way that draws the
    // same pixels.
    virtual void SetAlignedCopy(bool aligned) { (void)aligned; }

    // With SetAlignedCopy: every corner of those rectangles and every edge
    // of their texels falls on a multiple of grid pixels of the target (1 at
    // least; 0: no longer said). A device may then draw them into a target
    // grid times smaller and stretch that once, for the same pixels.
    virtual void SetAlignedGrid(int grid) { (void)grid; }
    // Draws so far made at a smaller size under SetAlignedGrid (a count for tests).
    virtual uint64_t CoarseDraws() const { return 0; }
    // Rows of the swap chain's buffer a present left as they were, the
    // smaller picture it stretches there being the same over them as at
    // the present before (a count for tests).
    virtual uint64_t KeptPresentRows() const { return 0; }
    // Times the swap chain's buffer was written from the picture a present
    // kept for it (a device with no window may write it only when something
    // reads it or draws there; a count for tests).
    virtual uint64_t SwapFills() const { return 0; }
    // Presents copied into the swap chain's buffer (with no window, the
    // copy of a whole target at the buffer's size is made only when
    // something reads the buffer, draws there or writes the target before
    // clearing it again; a count for tests).
    virtual uint64_t PresentCopies() const { return 0; }
    // Reads of a target's pixels left out, those held in memory still being
    // its own (a count for tests).
    virtual uint64_t KeptPixelReads() const { return 0; }
    // Reads of the smaller picture a present kept for the swap chain's
    // buffer (with no window it may stay in its texture, read when the
    // buffer is written from it or before the texture changes; a count for
    // tests).
    virtual uint64_t PresentReads() const { return 0; }

    // With SetAlignedCopy: the next draw is count rectangles, in order,
    // each the target's pixels [x0, x1) x [y0, y1) showing the texels
    // [s0, s1) x [t0, t1) of the texture it samples, not mirrored, each
    // texel a whole block of pixels (places: those eight numbers a
    // rectangle in that order, rows from the top; colours: each one's
    // vertices' word, red in the low byte; count 0: no longer said). Where
    // the draw writes each texel as it is (unblended, untinted), a device
    // may copy the texels there instead; where it blends them by a blend
    // the device makes in memory, it may blend them there.
    virtual void SetCopyPlacement(const int* places, int count, const uint32_t* colours)
    {
        (void)places, (void)count, (void)colours;
    }
    // The next draw, of the colour pair or of tinted texels all opaque white
    // (see SetWhiteTexels), is count rectangles of one colour, in order,
    // each covering the target's pixels [x0, x1) x [y0, y1) (rects: those
    // four numbers a rectangle, rows from the top), its depth inside the
    // clip volume (colour: the vertices' word, red in the low byte; rects
    // null: no longer said). Where the draw of one rectangle writes that
    // colour as it stands, a device may clear those pixels to it instead;
    // where it blends the colour by a blend the device makes in memory, it
    // may blend the pixels there.
    virtual void SetFillPlacement(const int* rects, int count, uint32_t colour)
    {
        (void)rects, (void)count, (void)colour;
    }
    // Draws so far made as clears under SetFillPlacement (a count for tests).
    virtual uint64_t FilledClears() const { return 0; }
    // Draws so far blended over their target in memory under
    // SetFillPlacement (a count for tests).
    virtual uint64_t BlendedFills() const { return 0; }
    // Draws so far made as copies under SetCopyPlacement, and clears left
    // out because such a draw covered the whole target after them (counts
    // for tests).
    virtual uint64_t CopiedDraws() const { return 0; }
    virtual uint64_t CoveredClears() const { return 0; }
    // Targets whose pixels, blended in memory (see BlendedCopies), were left
    // unwritten to the driver because such a copy covered the whole target
    // after them (a count for tests).
    virtual uint64_t CoveredWriteBacks() const { return 0; }
    // Draws made as copies blended over their target in memory (where the
    // driver draws on the CPU), not by the driver.
    virtual uint64_t BlendedCopies() const { return 0; }
    // Draws of shapes at full alpha made with the blend off (see
    // SetOpaqueVertices; a count for tests).
    virtual uint64_t UnblendedDraws() const { return 0; }
    // Textured draws made without reading their texels (see SetWhiteTexels;
    // a count for tests).
    virtual uint64_t UntexturedDraws() const { return 0; }

    // The pixels of the target the next draws may touch lie in count
    // rectangles, [left, right) x [top, bottom) each, four ints a rectangle
    // (said by a caller that has their vertices in hand); 0: not known. A
    // device keeping a target at a smaller size may then make only those
    // pixels its own for a draw off the grid, and go on drawing the rest of
    // the picture small.
    virtual void SetDrawBounds(const int* rects, int count) { (void)rects, (void)count; }
    // Whether the device would use those bounds for the targets set now
    // (finding them costs the caller a walk over the vertices).
    virtual bool WantsDrawBounds() const { return false; }
    // Draws so far made off the grid into part of a target kept smaller (a count for tests).
    virtual uint64_t PartDraws() const { return 0; }
    // The grid the target set now is kept at, its picture that many times
    // smaller each way for draws on that grid (1: kept at its own size).
    virtual int KeptGrid() const { return 1; }

    // One draw of count vertices from buffer at byte offset.
    virtual void Draw(GRTopology topology, int pair, GRHandle layout, GRHandle buffer, uint32_t stride,
                      uint32_t offset, uint32_t count) = 0;

    // Textures: pixels of the texture's format, rows top first, pitch =
    // width * bytes per pixel; pixels given at creation fill level 0.
    virtual int32_t CreateTexture(int width, int height, int32_t format, uint32_t flags, const void* pixels,
                                  GRHandle* out) = 0;
    virtual void UpdateTexture(GRHandle texture, int x, int y, int width, int height, const void* pixels) = 0;
    // Fills mip level (1 ..) of a texture made with levels.
    virtual void UpdateTextureLevel(GRHandle texture, int level, int width, int height, const void* pixels) = 0;
    // Copies a multisampled target's samples into its texture.
    virtual void ResolveTexture(GRHandle texture) = 0;
    virtual void ReleaseTexture(GRHandle texture) = 0;
    // Released render targets the device keeps to serve the next target of
    // their size (a surface freed and made again each frame): a target made
    // from one starts cleared, as a new one does.
    virtual int SpareTargets() const { return 0; }
    // Framebuffers the device has made for sets of targets (a kept target
    // keeps the one it was drawn through alone, for the target made from it).
    virtual uint64_t TargetFramebuffersMade() const { return 0; }
    // Depth-stencil buffers the device has made for targets and the swap
    // chain: a device may make one only when a draw first tests it.
    virtual uint64_t DepthBuffersMade() const { return 0; }
    virtual void BindTexture(int stage, GRHandle texture) = 0; // 0 binds nothing

    // Targets: colour slots 0..3 and a texture whose depth buffer is used;
    // all none = the swap chain's buffer.
    virtual void SetRenderTargets(const GRHandle colour[4], GRHandle depth) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetScissor(int left, int top, int right, int bottom) = 0;
    // Clear the bound targets whole, whatever the scissor and write masks.
    virtual void ClearColour(const float rgba[4]) = 0;
    virtual void ClearDepthStencil(float depth, uint8_t stencil) = 0;
    // Copies a rectangle of a texture (0 = the swap chain's buffer; in a
    // window the frames go past it, see BlitToSwapChain) into out (pitch
    // bytes per row, rows top first), in the texture's format.
    virtual int32_t ReadPixels(GRHandle texture, int x, int y, int width, int height, void* out,
                               uint32_t pitch) = 0;
    // The same for an RGBA8 texture with each pixel's red and blue swapped
    // (blue, green, red, alpha in memory): the order the software driver
    // keeps its targets in, which it copies out as they are, where RGBA
    // costs it a reorder of every pixel. For callers that look at the
    // alpha alone or pass the pixels on in this order.
    virtual int32_t ReadPixelsBGRA(GRHandle texture, int x, int y, int width, int height, void* out,
                                   uint32_t pitch) = 0;

    // Swap chain: created or resized; the copy of a texture's rectangle into
    // it (the application surface's least form), in a window straight into
    // the window's buffer; the present.
    virtual int32_t ResizeSwapChain(int width, int height) = 0;
    virtual void BlitToSwapChain(GRHandle texture, int srcWidth, int srcHeight) = 0;
    virtual int32_t Present(int syncInterval) = 0;
    virtual void Flush() = 0;
    // The largest multisample count of colour and depth targets.
    virtual int MaxSamples() = 0;

    // User shader programs from GLSL ES sources (compiled with the device's
    // prelude). Fails with -1 when the vertex shader does not compile, -2
    // when the fragment shader or the program does not; log gets the
    // compiler's words.
    virtual int32_t CreateProgram(const char* vertexSource, const char* pixelSource, GRProgramDesc* desc,
                                  std::string* log, GRHandle* out) = 0;
    virtual void ReleaseProgram(GRHandle program) = 0;
    // Draw uses this program in place of its pair; 0 returns to the pairs.
    virtual void SetProgram(GRHandle program) = 0;
    // Sends one uniform (index into the description) from its registers.
    virtual void SetProgramUniform(GRHandle program, int uniform, const void* registers, uint32_t bytes) = 0;
    // An input layout against a program's inputs (element i feeds input
    // input[i] of the description).
    virtual int32_t CreateProgramInputLayout(const GRInputElement* elements, const int* inputs, int count,
                                             uint32_t stride, GRHandle program, GRHandle* out) = 0;
};

// The OpenGL device over a context the display made (see display.h);
// null when the context lacks what the device needs.
struct IGLContext;
IGRDevice* GRDevice_CreateGL(IGLContext* context);

// Whether the device's driver draws on the CPU (a software rasteriser): its
// pixels lie in this process's memory, so reading them back is a copy, not
// a wait for the GPU's frame. Set when a device is made; tests set it to
// take either path.
extern bool g_DevicePixelsInMemory;
// Whether the device leaves out writing or reading again pixels it knows:
// a present that stretches a smaller picture into the swap chain's buffer
// leaves the rows it would write the same as they are (see
// IGRDevice::KeptPresentRows) and, with no window, writes them only when
// something reads the buffer or draws there (IGRDevice::SwapFills), and a
// target's pixels held in memory are read
// there while they are its own (IGRDevice::KeptPixelReads), and with no
// window a present of a whole target waits to be copied (see
// IGRDevice::PresentCopies). On; tests turn
// it off to compare the pictures.
extern bool g_DeviceKeepsKnownPixels;
