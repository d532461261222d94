#include "gfx/vertex_format.h"

namespace {

std::vector<VertexFormat> s_formats;

} // namespace

void VertexFormat_BuildElementDescs(VertexFormat& f)
{
    static const int32_t kFormatOfType[7] = {GRFmt_Float4, GRFmt_Float1, GRFmt_Float2, GRFmt_Float3,
                                             GRFmt_Float4, GRFmt_UNorm4, GRFmt_UInt4};
    f.inputElements.clear();
    int seen[16] = {};
    for (const VertexFormatElement& e : f.elements) {
        int usage = e.usage >= 0 && e.usage < 16 ? e.usage : 0;
        int32_t fmt = e.type >= 1 && e.type <= 6 ? kFormatOfType[e.type] : GRFmt_Float4;
        f.inputElements.push_back({e.usage, seen[usage]++, fmt, e.offset});
    }
}

void VertexFormat_FreeElementDescs(VertexFormat& f)
{
    f.inputElements.clear();
    f.inputElements.shrink_to_fit();
}

uint32_t VertexFormat_Add(VertexFormat format)
{
    format.id = uint32_t(s_formats.size());
    VertexFormat_BuildElementDescs(format);
    s_formats.push_back(std::move(format));
    return s_formats.back().id | kVertexFormatUserBit;
}

const VertexFormat* VertexFormat_Find(uint32_t value)
{
    if (!(value & kVertexFormatUserBit)) return nullptr;
    uint32_t id = value & ~kVertexFormatUserBit;
    return id < s_formats.size() ? &s_formats[id] : nullptr;
}

void VertexFormat_RemoveAll() { s_formats.clear(); }
