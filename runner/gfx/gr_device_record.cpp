#include "gfx/gr_device_record.h"

#include <cstring>

int32_t CGRRecordingDevice::TakeFailure()
{
    int32_t r = failNextCreate;
    failNextCreate = GR_OK;
    return r;
}

int32_t CGRRecordingDevice::CreateVertexBuffer(uint32_t bytes, bool dynamic, GRHandle* out)
{
    *out = 0;
    if (int32_t r = TakeFailure(); r < 0) return r;
    buffers.push_back({std::vector<uint8_t>(bytes), dynamic, true});
    *out = GRHandle(buffers.size());
    return GR_OK;
}

void CGRRecordingDevice::ReleaseBuffer(GRHandle buffer)
{
    if (buffer && buffer <= buffers.size()) {
        buffers[buffer - 1].live = false;
        buffers[buffer - 1].data = {};
    }
}

void* CGRRecordingDevice::MapBuffer(GRHandle buffer, uint32_t offset, uint32_t bytes, bool discard)
{
    if (!buffer || buffer > buffers.size() || offset + uint64_t(bytes) > buffers[buffer - 1].data.size())
        return nullptr;
    Keep(GRRecMap{buffer, offset, bytes, discard});
    return buffers[buffer - 1].data.data() + offset;
}

bool CGRRecordingDevice::ReadBuffer(GRHandle buffer, uint32_t offset, uint32_t bytes, void* out)
{
    if (!buffer || buffer > buffers.size() || offset + uint64_t(bytes) > buffers[buffer - 1].data.size())
        return false;
    std::memcpy(out, buffers[buffer - 1].data.data() + offset, bytes);
    return true;
}

void CGRRecordingDevice::UpdateBuffer(GRHandle buffer, const void* data, uint32_t bytes)
{
    if (!buffer || buffer > buffers.size()) return;
    auto& b = buffers[buffer - 1].data;
    std::memcpy(b.data(), data, bytes < b.size() ? bytes : b.size());
}

int32_t CGRRecordingDevice::CreateBuiltinShaders()
{
    if (int32_t r = TakeFailure(); r < 0) return r;
    shadersCreated = true;
    return GR_OK;
}

int32_t CGRRecordingDevice::CreateInputLayout(const GRInputElement* elements, int count, uint32_t, int pair,
                                              GRHandle* out)
{
    *out = 0;
    if (int32_t r = TakeFailure(); r < 0) return r;
    // The same rule as the GL device: every input of the pair's vertex
    // shader must be fed.
    static const int needs[5] = {0, 0x1E, 0x1E, 0x06, 0x16};
    int have = 0;
    for (int i = 0; i < count; ++i)
        if (elements[i].semanticIndex == 0) have |= 1 << elements[i].usage;
    if (pair < 1 || pair > 4 || (needs[pair] & ~have)) return GR_E_INVALIDARG;
    layouts.push_back(true);
    *out = GRHandle(layouts.size());
    return GR_OK;
}

void CGRRecordingDevice::ReleaseInputLayout(GRHandle layout)
{
    if (layout && layout <= layouts.size()) layouts[layout - 1] = false;
}

int32_t CGRRecordingDevice::SetBlendState(const GRBlendDesc& desc)
{
    Keep(GRRecBlend{desc});
    return GR_OK;
}

int32_t CGRRecordingDevice::SetDepthStencilState(const GRDepthStencilDesc& desc, uint32_t ref)
{
    Keep(GRRecDepthStencil{desc, ref});
    return GR_OK;
}

int32_t CGRRecordingDevice::SetRasterizerState(const GRRasterizerDesc& desc)
{
    Keep(GRRecRasterizer{desc});
    return GR_OK;
}

int32_t CGRRecordingDevice::SetSampler(int unit, const GRSamplerDesc& desc)
{
    Keep(GRRecSampler{unit, desc});
    return GR_OK;
}

void CGRRecordingDevice::SetConstants(GRConstantSlot slot, const void* data, uint32_t bytes)
{
    if (!keepCalls) return;
    auto p = static_cast<const uint8_t*>(data);
    calls.emplace_back(GRRecConstants{slot, std::vector<uint8_t>(p, p + bytes)});
}

void CGRRecordingDevice::Draw(GRTopology topology, int pair, GRHandle layout, GRHandle buffer, uint32_t stride,
                              uint32_t offset, uint32_t count)
{
    ++drawCount;
    verticesDrawn += count;
    if (!keepCalls) return;
    GRRecDraw d{topology, pair, layout, buffer, stride, offset, count, bound[0], {}, program};
    if (keepVertices && buffer && buffer <= buffers.size()) {
        const auto& b = buffers[buffer - 1].data;
        uint64_t end = offset + uint64_t(count) * stride;
        if (end <= b.size()) d.vertices.assign(b.begin() + offset, b.begin() + end);
    }
    calls.emplace_back(std::move(d));
}

int32_t CGRRecordingDevice::CreateTexture(int width, int height, int32_t format, uint32_t flags, const void*,
                                          GRHandle* out)
{
    *out = 0;
    if (int32_t r = TakeFailure(); r < 0) return r;
    textures.push_back({width, height, flags, true, format, {}});
    *out = GRHandle(textures.size());
    return GR_OK;
}

void CGRRecordingDevice::UpdateTextureLevel(GRHandle texture, int, int width, int height, const void* pixels)
{
    if (!texture || texture > textures.size()) return;
    auto p = static_cast<const uint8_t*>(pixels);
    textures[texture - 1].levels.emplace_back(p, p + size_t(width) * height * 4);
}

void CGRRecordingDevice::ReleaseTexture(GRHandle texture)
{
    if (texture && texture <= textures.size()) textures[texture - 1].live = false;
}

void CGRRecordingDevice::BindTexture(int stage, GRHandle texture)
{
    if (stage < 0 || stage > 7) return;
    bound[stage] = texture;
    Keep(GRRecBindTexture{stage, texture});
}

void CGRRecordingDevice::SetRenderTargets(const GRHandle colour[4], GRHandle depth)
{
    Keep(GRRecTargets{{colour[0], colour[1], colour[2], colour[3]}, depth});
}

void CGRRecordingDevice::SetViewport(int x, int y, int width, int height)
{
    Keep(GRRecViewport{x, y, width, height});
}

void CGRRecordingDevice::SetScissor(int left, int top, int right, int bottom)
{
    Keep(GRRecScissor{left, top, right, bottom});
}

void CGRRecordingDevice::ClearColour(const float rgba[4])
{
    Keep(GRRecClear{true, {rgba[0], rgba[1], rgba[2], rgba[3]}, false, 0});
}

void CGRRecordingDevice::ClearDepthStencil(float depth, uint8_t)
{
    Keep(GRRecClear{false, {}, true, depth});
}

int32_t CGRRecordingDevice::ResizeSwapChain(int width, int height)
{
    swapWidth = width;
    swapHeight = height;
    return GR_OK;
}

int32_t CGRRecordingDevice::Present(int syncInterval)
{
    Keep(GRRecPresent{syncInterval});
    return presentResult;
}

int32_t CGRRecordingDevice::CreateProgram(const char*, const char*, GRProgramDesc* desc, std::string* log,
                                          GRHandle* out)
{
    *out = 0;
    if (programFailure < 0) {
        *log = "recorded failure";
        return programFailure;
    }
    *desc = programDesc;
    programs.push_back(true);
    *out = GRHandle(programs.size());
    return GR_OK;
}

void CGRRecordingDevice::ReleaseProgram(GRHandle handle)
{
    if (handle && handle <= programs.size()) programs[handle - 1] = false;
    if (program == handle) program = 0;
}

void CGRRecordingDevice::SetProgramUniform(GRHandle handle, int uniform, const void* registers, uint32_t bytes)
{
    auto p = static_cast<const uint8_t*>(registers);
    Keep(GRRecUniform{handle, uniform, std::vector<uint8_t>(p, p + bytes)});
}

int32_t CGRRecordingDevice::CreateProgramInputLayout(const GRInputElement*, const int*, int count, uint32_t,
                                                     GRHandle handle, GRHandle* out)
{
    *out = 0;
    if (int32_t r = TakeFailure(); r < 0) return r;
    if (!handle || handle > programs.size() || !programs[handle - 1] || count < 1) return GR_E_INVALIDARG;
    layouts.push_back(true);
    *out = GRHandle(layouts.size());
    return GR_OK;
}
