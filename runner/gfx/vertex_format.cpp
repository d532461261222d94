#include "gfx/vertex_format.h"

#include "gfx/batch.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kBuckets = 128;

std::vector<std::unique_ptr<VertexFormat>> s_buckets[kBuckets];
const VertexFormat* s_cache = nullptr;
std::unique_ptr<VertexFormat> s_building;
uint32_t s_nextBit = 0;
uint32_t s_counter = 0;

std::vector<std::unique_ptr<VertexFormat>>& BucketOf(uint32_t id) { return s_buckets[id & (kBuckets - 1)]; }

} // namespace

uint32_t VertexFormat_TypeSize(int32_t type)
{
    static const uint32_t kSizes[7] = {0, 4, 8, 12, 16, 4, 4};
    return type >= 1 && type <= 6 ? kSizes[type] : 0;
}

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

bool VertexFormat_Begin()
{
    if (s_building) return false;
    s_building = std::make_unique<VertexFormat>();
    s_nextBit = 1;
    return true;
}

VertexFormat* VertexFormat_Building() { return s_building.get(); }

uint32_t VertexFormat_NextBit() { return s_nextBit; }

void VertexFormat_AddElement(int32_t type, int32_t usage)
{
    VertexFormat* f = s_building.get();
    if (!f) return;
    uint32_t bit = s_nextBit;
    int32_t offset = int32_t(f->stride); // the sum of the earlier elements' sizes
    f->elements.push_back({offset, type, usage, bit});
    f->allBits |= bit;
    f->stride = uint32_t(offset) + VertexFormat_TypeSize(type);
    if (usage >= 0 && usage < 32) f->usageMask |= 1u << usage;
    s_nextBit = bit << 1;
}

int32_t VertexFormat_End()
{
    if (!s_building) return -1;
    s_building->id = s_counter++ | kVertexFormatUserBit;
    VertexFormat_BuildElementDescs(*s_building);
    uint32_t id = s_building->id;
    BucketOf(id).push_back(std::move(s_building));
    s_nextBit = 0;
    return int32_t(id);
}

const VertexFormat* VertexFormat_Find(uint32_t id)
{
    if (s_cache && s_cache->id == id) return s_cache;
    s_cache = nullptr;
    for (const auto& f : BucketOf(id))
        if (f->id == id) return s_cache = f.get();
    return nullptr;
}

void VertexFormat_Delete(uint32_t id)
{
    GR_Batch_Flush();
    auto& bucket = BucketOf(id);
    auto it = std::find_if(bucket.begin(), bucket.end(), [id](const auto& f) { return f->id == id; });
    if (it == bucket.end()) return;
    if (s_cache == it->get()) s_cache = nullptr;
    bucket.erase(it);
}

void VertexFormats_FreeAll()
{
    GR_Batch_Flush();
    for (auto& bucket : s_buckets) bucket.clear();
    s_cache = nullptr;
    s_building.reset();
    s_nextBit = 0;
}
