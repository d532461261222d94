// A device that draws nothing: it keeps each state change and draw call in
// order (with the vertices drawn, unless told not to), so that tests can
// check exact sequences and benchmarks can measure the CPU side alone.
#pragma once

#include "gfx/gr_device.h"

#include <variant>
#include <vector>

struct GRRecBlend { GRBlendDesc desc; };
struct GRRecDepthStencil { GRDepthStencilDesc desc; uint32_t ref; };
struct GRRecRasterizer { GRRasterizerDesc desc; };
struct GRRecSampler { int unit; GRSamplerDesc desc; };
struct GRRecConstants { GRConstantSlot slot; std::vector<uint8_t> bytes; };
struct GRRecDraw {
    GRTopology topology;
    int pair;
    GRHandle layout, buffer;
    uint32_t stride, offset, count;
    GRHandle texture0;           // texture bound at stage 0 when drawn
    std::vector<uint8_t> vertices; // count * stride bytes, when kept
    GRHandle program = 0;        // the user program drawn with, 0 for the pair
};
struct GRRecUniform { GRHandle program; int uniform; std::vector<uint8_t> registers; };
struct GRRecMap { GRHandle buffer; uint32_t offset, bytes; bool discard; };
struct GRRecBindTexture { int stage; GRHandle texture; };
struct GRRecTargets { GRHandle colour[4]; GRHandle depth; };
struct GRRecViewport { int x, y, width, height; };
struct GRRecScissor { int left, top, right, bottom; };
struct GRRecClear { bool colour; float rgba[4]; bool depth; float depthValue; };
struct GRRecPresent { int interval; };

using GRRecord = std::variant<GRRecBlend, GRRecDepthStencil, GRRecRasterizer, GRRecSampler, GRRecConstants,
                              GRRecDraw, GRRecMap, GRRecBindTexture, GRRecTargets, GRRecViewport, GRRecScissor,
                              GRRecClear, GRRecPresent, GRRecUniform>;

struct CGRRecordingDevice final : IGRDevice {
    std::vector<GRRecord> calls;
    bool keepVertices = true;  // copy drawn vertices into the draw records
    bool keepCalls = true;     // false: count only (benchmarks)
    uint64_t drawCount = 0, verticesDrawn = 0;
    int32_t failNextCreate = GR_OK; // a failure code the next creation answers with

    // Every record of one kind, in order.
    template <class T> std::vector<const T*> All() const
    {
        std::vector<const T*> out;
        for (const GRRecord& r : calls)
            if (const T* p = std::get_if<T>(&r)) out.push_back(p);
        return out;
    }

    struct Buffer { std::vector<uint8_t> data; bool dynamic; bool live; };
    struct Texture {
        int width, height;
        uint32_t flags;
        bool live;
        int32_t format = 0;
        std::vector<std::vector<uint8_t>> levels; // mip levels 1.. as uploaded (RGBA8)
    };
    std::vector<Buffer> buffers;  // handle - 1
    std::vector<Texture> textures;
    std::vector<bool> layouts;
    GRHandle bound[8] = {};
    bool shadersCreated = false;
    int swapWidth = 0, swapHeight = 0;

    int32_t CreateVertexBuffer(uint32_t bytes, bool dynamic, GRHandle* out) override;
    void ReleaseBuffer(GRHandle buffer) override;
    void* MapBuffer(GRHandle buffer, uint32_t offset, uint32_t bytes, bool discard) override;
    void UnmapBuffer(GRHandle) override {}
    bool ReadBuffer(GRHandle buffer, uint32_t offset, uint32_t bytes, void* out) override;
    void UpdateBuffer(GRHandle buffer, const void* data, uint32_t bytes) override;
    int32_t CreateBuiltinShaders() override;
    void ReleaseBuiltinShaders() override { shadersCreated = false; }
    int32_t CreateInputLayout(const GRInputElement* elements, int count, uint32_t stride, int pair,
                              GRHandle* out) override;
    void ReleaseInputLayout(GRHandle layout) override;
    int32_t SetBlendState(const GRBlendDesc& desc) override;
    int32_t SetDepthStencilState(const GRDepthStencilDesc& desc, uint32_t ref) override;
    int32_t SetRasterizerState(const GRRasterizerDesc& desc) override;
    int32_t SetSampler(int unit, const GRSamplerDesc& desc) override;
    void SetConstants(GRConstantSlot slot, const void* data, uint32_t bytes) override;
    void ReleaseStateObjects() override {}
    void Draw(GRTopology topology, int pair, GRHandle layout, GRHandle buffer, uint32_t stride, uint32_t offset,
              uint32_t count) override;
    int32_t CreateTexture(int width, int height, int32_t format, uint32_t flags, const void* pixels,
                          GRHandle* out) override;
    void UpdateTexture(GRHandle, int, int, int, int, const void*) override {}
    void UpdateTextureLevel(GRHandle texture, int level, int width, int height, const void* pixels) override;
    void ResolveTexture(GRHandle) override { ++resolveCount; }
    int resolveCount = 0;
    void ReleaseTexture(GRHandle texture) override;
    void BindTexture(int stage, GRHandle texture) override;
    void SetRenderTargets(const GRHandle colour[4], GRHandle depth) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int left, int top, int right, int bottom) override;
    void ClearColour(const float rgba[4]) override;
    void ClearDepthStencil(float depth, uint8_t stencil) override;
    int32_t ReadPixels(GRHandle, int, int, int, int, void*, uint32_t) override { return GR_E_FAIL; }
    int32_t ReadPixelsBGRA(GRHandle, int, int, int, int, void*, uint32_t) override { return GR_E_FAIL; }
    int32_t ResizeSwapChain(int width, int height) override;
    void BlitToSwapChain(GRHandle, int, int) override {}
    int32_t Present(int syncInterval) override;
    void Flush() override {}
    int MaxSamples() override { return maxSamples; }
    int maxSamples = 8;

    // User programs: each created one answers with programDesc (tests set
    // it) unless programFailure (-1 vertex, -2 pixel) is set.
    GRProgramDesc programDesc;
    int32_t programFailure = 0;
    std::vector<bool> programs; // handle - 1: live
    GRHandle program = 0;
    int32_t CreateProgram(const char* vertexSource, const char* pixelSource, GRProgramDesc* desc, std::string* log,
                          GRHandle* out) override;
    void ReleaseProgram(GRHandle handle) override;
    void SetProgram(GRHandle handle) override { program = handle; }
    void SetProgramUniform(GRHandle handle, int uniform, const void* registers, uint32_t bytes) override;
    int32_t CreateProgramInputLayout(const GRInputElement* elements, const int* inputs, int count, uint32_t stride,
                                     GRHandle handle, GRHandle* out) override;
    int32_t presentResult = GR_OK; // what Present answers

private:
    template <class T> void Keep(T&& record)
    {
        if (keepCalls) calls.emplace_back(std::forward<T>(record));
    }
    int32_t TakeFailure();
};
