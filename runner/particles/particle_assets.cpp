// Particle-system assets: PSEM emitter records (each becomes a particle type
// and an emitter template) and PSYS system records (each names templates),
// and building a live system from an asset.
#include "particles/particles.h"

#include "code/game_image.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kEmitterRecordSize = 188;

// A template with the name it owns.
struct TemplateSlot {
    std::string name;
    ParticleEmitter emitter;
};
std::vector<std::unique_ptr<TemplateSlot>> g_Templates;
std::vector<ParticleSystemAsset> g_Assets;

// Whole steps from a file's float: toward zero, held to the int32 range (NaN is 0).
int32_t TruncToInt32(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

// The chunk's frame: {u32 (unread), u32 count, count u32 record offsets}.
bool RecordOffsets(const GameDataSpan& body, uint32_t* count, GameDataSpan* offsets)
{
    if (!body.Read(4, count))
        return false;
    if (*count > (body.size - 8) / 4)
        return false;
    return body.Sub(8, *count * 4, offsets);
}

struct RecordReader {
    GameDataSpan record;
    int32_t I32(uint32_t at) const
    {
        int32_t v = 0;
        record.Read(at, &v);
        return v;
    }
    uint32_t U32(uint32_t at) const { return uint32_t(I32(at)); }
    float F32(uint32_t at) const
    {
        float v = 0;
        record.Read(at, &v);
        return v;
    }
    bool Flag(uint32_t at) const { return I32(at) != 0; }
};

void FillType(ParticleType* t, const RecordReader& r)
{
    t->sprite = r.I32(40);
    t->shape = r.I32(44);
    t->frame = TruncToInt32(r.F32(48));
    t->animate = r.Flag(52);
    t->stretch = r.Flag(56);
    t->random = r.Flag(60);
    for (int k = 0; k < 3; ++k) {
        const uint32_t word = r.U32(64 + 4 * uint32_t(k));
        t->colour[k] = int32_t(word);
        t->alpha[k] = float(word >> 24) / 255.0f;
    }
    t->colourMode = 2;
    t->additive = r.Flag(76);
    t->lifeMin = TruncToInt32(r.F32(80));
    t->lifeMax = TruncToInt32(r.F32(84));
    float* const floats[] = {&t->xscale,     &t->yscale,    &t->size.min,   &t->size.max,     &t->size.incr,
                             &t->size.wiggle, &t->speed.min,  &t->speed.max,  &t->speed.incr,   &t->speed.wiggle,
                             &t->gravAmount, &t->gravDir,   &t->dir.min,    &t->dir.max,      &t->dir.incr,
                             &t->dir.wiggle,  &t->ang.min,    &t->ang.max,    &t->ang.incr,     &t->ang.wiggle};
    for (uint32_t k = 0; k < std::size(floats); ++k)
        *floats[k] = r.F32(88 + 4 * k);
    t->angRelative = r.Flag(168);
    t->deathType = r.I32(172);
    t->deathNumber = r.I32(176);
    t->stepType = r.I32(180);
    t->stepNumber = r.I32(184);
}

} // namespace

bool ParticleEmitters_LoadChunk(const GameDataSpan& body, const GameDataImage& image)
{
    uint32_t count = 0;
    GameDataSpan offsets;
    if (!RecordOffsets(body, &count, &offsets))
        return false;
    std::vector<std::unique_ptr<TemplateSlot>> templates;
    for (uint32_t i = 0; i < count; ++i) {
        RecordReader r;
        const char* name = nullptr;
        if (!image.Sub(offsets.Word(i), kEmitterRecordSize, &r.record) || !image.Text(r.U32(0), &name))
            return false;
        auto slot = std::make_unique<TemplateSlot>();
        slot->name = name != nullptr ? name : "";
        ParticleEmitter& e = slot->emitter;
        e.name = slot->name.c_str();
        // Any non-zero mode is a burst: only 1 keeps an emitter from streaming.
        e.mode = r.I32(4) != 0 ? 1 : 0;
        e.number = r.I32(8);
        e.distribution = r.I32(12);
        e.shape = r.I32(16);
        const float cx = r.F32(20), cy = r.F32(24), w = r.F32(28), h = r.F32(32);
        e.xmin = cx - w * 0.5f;
        e.xmax = cx + w * 0.5f;
        e.ymin = cy - h * 0.5f;
        e.ymax = cy + h * 0.5f;
        templates.push_back(std::move(slot));
    }
    // Read whole before any type is made: a damaged chunk leaves the type table as it was.
    for (uint32_t i = 0; i < count; ++i) {
        RecordReader r;
        image.Sub(offsets.Word(i), kEmitterRecordSize, &r.record);
        const int32_t type = ParticleType_Create();
        FillType(ParticleType_Get(type), r);
        templates[i]->emitter.type = type;
    }
    g_Templates = std::move(templates);
    return true;
}

bool ParticleSystems_LoadChunk(const GameDataSpan& body, const GameDataImage& image)
{
    uint32_t count = 0;
    GameDataSpan offsets;
    if (!RecordOffsets(body, &count, &offsets))
        return false;
    std::vector<ParticleSystemAsset> assets;
    // Records may share their bytes: the indices of all of them together must
    // fit the chunk, so no list is sized by a claimed count alone.
    uint64_t indices = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        RecordReader r;
        uint32_t n = 0;
        const char* name = nullptr;
        if (!image.Sub(at, 20, &r.record) || !image.Text(r.U32(0), &name) || !image.Read(at + 16, &n) ||
            n > (image.size - at - 20) / 4 || !image.Sub(at, 20 + n * 4, &r.record))
            return false;
        indices += n;
        if (indices > body.size / 4)
            return false;
        ParticleSystemAsset a;
        a.named = name != nullptr;
        a.name = name != nullptr ? name : "";
        a.xorigin = r.I32(4);
        a.yorigin = r.I32(8);
        a.drawOrder = r.I32(12);
        a.id = int32_t(i);
        a.emitters.reserve(n);
        for (uint32_t k = 0; k < n; ++k)
            a.emitters.push_back(r.I32(20 + 4 * k));
        assets.push_back(std::move(a));
    }
    g_Assets = std::move(assets);
    return true;
}

void ParticleAssets_FreeAll()
{
    g_Templates.clear();
    g_Assets.clear();
}

int32_t ParticleSystemAsset_Count() { return int32_t(g_Assets.size()); }

const ParticleSystemAsset* ParticleSystemAsset_Get(int32_t asset)
{
    return asset >= 0 && size_t(asset) < g_Assets.size() ? &g_Assets[size_t(asset)] : nullptr;
}

int32_t ParticleSystemAsset_FindByName(const char* name)
{
    for (const ParticleSystemAsset& a : g_Assets)
        if (a.named && a.name == name)
            return a.id;
    return -1;
}

const ParticleEmitter* ParticleEmitterTemplate_Get(int32_t index)
{
    return index >= 0 && size_t(index) < g_Templates.size() ? &g_Templates[size_t(index)]->emitter : nullptr;
}

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent,
                                       CLayerParticleElement* element)
{
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    if (a == nullptr)
        return -1;
    const int32_t system = element != nullptr ? ParticleSystem_CreateWithElement(-1, persistent, element)
                                              : ParticleSystem_Create(layerId, persistent);
    if (system == -1)
        return -1;
    // From the last template to the first: emitter 0 comes from the last one,
    // and the first is drawn last, on top.
    for (size_t k = a->emitters.size(); k-- > 0;) {
        const ParticleEmitter* t = ParticleEmitterTemplate_Get(a->emitters[k]);
        if (t == nullptr)
            continue; // a template index outside the PSEM chunk names nothing
        const int32_t e = ParticleEmitter_Create(system);
        ParticleEmitter* made = ParticleSystem_Get(system)->emitters[size_t(e)].get();
        made->name = t->name;
        made->mode = t->mode;
        made->number = t->number;
        made->xmin = t->xmin;
        made->xmax = t->xmax;
        made->ymin = t->ymin;
        made->ymax = t->ymax;
        made->distribution = t->distribution;
        made->shape = t->shape;
        made->type = t->type;
        if (t->mode != 0)
            ParticleEmitter_Emit(system, e, t->type, t->number);
        else
            ParticleEmitter_SetStream(system, e, t->type, t->number);
    }
    return system;
}
