#include "anim/anim_curve.h"

#include "anim/record_reader.h"
#include "anim/script_face.h"

#include "builtins/resource_builtins.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// --- script properties --------------------------------------------------------------------------

namespace {

using namespace script_face;

template <class T>
T* Self(TBObjectBase* self)
{
    return static_cast<T*>(self);
}

#define PROPERTY(name) RValue* name(TBObjectBase* self, TBObjectBase*, RValue* result, int argc, RValue** args)

PROPERTY(CurveGetName)
{
    if (!RefuseIndex(IndexArg(argc, args, 0)))
        TextOrUndefined(result, Self<CAnimCurve>(self)->name);
    return result;
}
PROPERTY(CurveSetName)
{
    if (RefuseIndex(IndexArg(argc, args, 1)))
        return result;
    CAnimCurve* curve = Self<CAnimCurve>(self);
    StoreText(&curve->name, args[0]);
    curve->ChangedSince(curve->changeStamp);
    curve->MarkChanged();
    return result;
}
PROPERTY(CurveGetChannels) { return ReadList(result, Self<CAnimCurve>(self)->channels, IndexArg(argc, args, 0)); }
PROPERTY(CurveSetChannels)
{
    CAnimCurve* curve = Self<CAnimCurve>(self);
    if (WriteList(curve, &curve->channels, args[0], IndexArg(argc, args, 1), kObjectKindAnimCurveChannel, "channels",
                  "Entry %d in array passed to channels property is not an animation curve channel")) {
        curve->ChangedSince(curve->changeStamp);
        curve->MarkChanged();
    }
    return result;
}

PROPERTY(ChannelGetName)
{
    if (!RefuseIndex(IndexArg(argc, args, 0)))
        TextOrUndefined(result, Self<CAnimCurveChannel>(self)->name);
    return result;
}
PROPERTY(ChannelSetName)
{
    if (RefuseIndex(IndexArg(argc, args, 1)))
        return result;
    CAnimCurveChannel* channel = Self<CAnimCurveChannel>(self);
    StoreText(&channel->name, args[0]);
    if (channel->NeedsTessellation())
        channel->Tessellate();
    channel->MarkChanged();
    return result;
}
template <int32_t CAnimCurveChannel::*Field>
PROPERTY(ChannelGetInt)
{
    if (!RefuseIndex(IndexArg(argc, args, 0)))
        RValue_FromReal(result, Self<CAnimCurveChannel>(self)->*Field);
    return result;
}
// Type and iterations: the samples are dropped, rebuilt at the next evaluation.
template <int32_t CAnimCurveChannel::*Field>
PROPERTY(ChannelSetInt)
{
    if (RefuseIndex(IndexArg(argc, args, 1)))
        return result;
    CAnimCurveChannel* channel = Self<CAnimCurveChannel>(self);
    channel->*Field = RValue_GetInt32(args[0]);
    channel->DropSamples();
    channel->MarkChanged();
    return result;
}
PROPERTY(ChannelGetPoints) { return ReadList(result, Self<CAnimCurveChannel>(self)->points, IndexArg(argc, args, 0)); }
PROPERTY(ChannelSetPoints)
{
    CAnimCurveChannel* channel = Self<CAnimCurveChannel>(self);
    if (WriteList(channel, &channel->points, args[0], IndexArg(argc, args, 1), kObjectKindCurvePoint, "points",
                  "Entry %d in array passed to points property is not a point")) {
        channel->DropSamples();
        channel->MarkChanged();
    }
    return result;
}

template <float CCurvePoint::*Field>
PROPERTY(PointGet)
{
    if (!RefuseIndex(IndexArg(argc, args, 0)))
        RValue_FromReal(result, Self<CCurvePoint>(self)->*Field);
    return result;
}
template <float CCurvePoint::*Field>
PROPERTY(PointSet)
{
    if (RefuseIndex(IndexArg(argc, args, 1)))
        return result;
    CCurvePoint* point = Self<CCurvePoint>(self);
    point->*Field = float(RValue_GetReal(args[0]));
    point->MarkChanged();
    return result;
}

#undef PROPERTY

constexpr NativeProperty kCurveProperties[] = {
    {"name", CurveGetName, CurveSetName},
    {"channels", CurveGetChannels, CurveSetChannels},
};
constexpr NativeProperty kChannelProperties[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetInt<&CAnimCurveChannel::type>, ChannelSetInt<&CAnimCurveChannel::type>},
    {"iterations", ChannelGetInt<&CAnimCurveChannel::iterations>, ChannelSetInt<&CAnimCurveChannel::iterations>},
    {"points", ChannelGetPoints, ChannelSetPoints},
};
constexpr NativeProperty kPointProperties[] = {
    {"posx", PointGet<&CCurvePoint::posx>, PointSet<&CCurvePoint::posx>},
    {"value", PointGet<&CCurvePoint::value>, PointSet<&CCurvePoint::value>},
};

TBObjectBase* g_CurvePrototype = nullptr;
TBObjectBase* g_ChannelPrototype = nullptr;
TBObjectBase* g_PointPrototype = nullptr;

template <class T>
bool MarkList(const std::vector<T*>& list)
{
    for (T* item : list)
        GC_MarkPush(item, false);
    return true;
}

} // namespace

// --- the classes --------------------------------------------------------------------------------

void AnimCurves_ForgetClasses()
{
    g_CurvePrototype = g_ChannelPrototype = g_PointPrototype = nullptr;
}

CCurvePoint::CCurvePoint()
{
    objectKind = kObjectKindCurvePoint;
    TBObjectBase_InitNativeClass(this, &g_PointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties,
                                 int(std::size(kPointProperties)));
}

CAnimCurveChannel::CAnimCurveChannel()
{
    objectKind = kObjectKindAnimCurveChannel;
    TBObjectBase_InitNativeClass(this, &g_ChannelPrototype, "AnimationCurveChannel",
                                 "AnimationCurveChannelPrototype", kChannelProperties,
                                 int(std::size(kChannelProperties)));
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int bits)
{
    return TBObjectBase::Mark(bitmap, bits) && MarkList(points);
}

void CAnimCurveChannel::RefreshChangeStamp()
{
    const int32_t stamp = changeStamp;
    for (CCurvePoint* p : points)
        if (p->ChangedSince(stamp)) {
            Tessellate();
            return;
        }
}

bool CAnimCurveChannel::NeedsTessellation()
{
    if (samples.empty())
        return true;
    if (checkedStamp >= SequenceChangeCounter)
        return false;
    checkedStamp = SequenceChangeCounter;
    return std::any_of(points.begin(), points.end(), [this](CCurvePoint* p) { return p->ChangedSince(changeStamp); });
}

void CAnimCurveChannel::Tessellate()
{
    samples.clear();
    if (type == CatmullRom)
        TessellateCatmullRom();
    else if (type == Bezier)
        TessellateBezier();
    else
        for (const CCurvePoint* p : points)
            AddSample(p->posx, p->value);
    for (const CCurvePoint* p : points)
        changeStamp = std::max(changeStamp, p->changeStamp);
}

void CAnimCurveChannel::TessellateCatmullRom()
{
    const size_t n = points.size();
    if (n < 2) {
        DebugLogConsole.Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
        return;
    }
    // Values are normalised while the spline is built.
    float max = 1.1754944e-38f, min = 3.4028235e38f;
    for (const CCurvePoint* p : points) {
        max = std::max(max, p->value);
        min = std::min(min, p->value);
    }
    float range = max - min;
    if (!(range > 1.0f))
        range = 1.0f;
    struct Vec {
        float x, y;
    };
    static std::vector<Vec> work; // shared, grows to the largest list seen
    if (work.size() < n + 2)
        work.resize(n + 2);
    for (size_t k = 0; k < n; ++k)
        work[k + 1] = {points[k]->posx, (points[k]->value - min) * (1.0f / range)};
    work[0] = work[1];
    work[n + 1] = work[n];

    const auto knot = [](const Vec& a, const Vec& b) {
        double squared = double(b.x - a.x) * double(b.x - a.x) + double(b.y - a.y) * double(b.y - a.y);
        if (squared == 0.0)
            squared = 0.0001;
        return std::sqrt(std::sqrt(squared));
    };
    // (wa·A + wb·B) / d, stored as floats.
    const auto blend = [](double wa, const Vec& a, double wb, const Vec& b, double d) {
        return Vec{float((wa * a.x + wb * b.x) / d), float((wa * a.y + wb * b.y) / d)};
    };
    for (size_t s = 0; s + 1 < n; ++s) {
        const Vec &p0 = work[s], &p1 = work[s + 1], &p2 = work[s + 2], &p3 = work[s + 3];
        const double t0 = 0.0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        float m = p1.x;
        for (int32_t j = 0; j < iterations; ++j) {
            const double t = t1 + j * (t2 - t1) / iterations;
            const Vec a1 = blend(t1 - t, p0, t - t0, p1, t1 - t0);
            const Vec a2 = blend(t2 - t, p1, t - t1, p2, t2 - t1);
            const Vec a3 = blend(t3 - t, p2, t - t2, p3, t3 - t2);
            const Vec b1 = blend(t2 - t, a1, t - t0, a2, t2 - t0);
            const Vec b2 = blend(t3 - t, a2, t - t1, a3, t3 - t1);
            const Vec c = blend(t2 - t, b1, t - t1, b2, t2 - t1);
            // Positions stay monotone within the segment where the spline overshoots.
            const float x = std::min(std::max(c.x, m), p2.x);
            m = x;
            AddSample(x, c.y * range + min);
        }
    }
    AddSample(points.back()->posx, points.back()->value);
}

void CAnimCurveChannel::TessellateBezier()
{
    if (points.size() < 2) {
        DebugLogConsole.Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
        return;
    }
    const int32_t steps = 2 * iterations;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CCurvePoint& p = *points[i];
        const CCurvePoint& q = *points[i + 1];
        const float c1x = p.posx + p.outX, c1y = p.value + p.outY;
        const float c2x = q.posx + q.inX, c2y = q.value + q.inY;
        for (int32_t j = 0; j < steps; ++j) {
            const float t = float(j) / float(steps), u = 1.0f - t;
            const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            AddSample(w0 * p.posx + w1 * c1x + w2 * c2x + w3 * q.posx, w0 * p.value + w1 * c1y + w2 * c2y + w3 * q.value);
        }
    }
    AddSample(points.back()->posx, points.back()->value);
}

float CAnimCurveChannel::Evaluate(float x)
{
    if (NeedsTessellation()) {
        Tessellate();
        // Up to date as of now: a change recorded from here on carries a
        // stamp above this one (the counter itself would hide the next change).
        changeStamp = SequenceChangeCounter - 1;
    }
    const float p = std::clamp(x, 0.0f, 1.0f);
    const size_t count = samples.size();
    // Fewer than two samples cannot be interpolated: the only one's value, or 0.
    if (count < 2)
        return count == 1 ? samples[0].value : 0.0f;
    size_t lo = 0, hi = count - 1, mid = hi / 2;
    while (lo != mid) {
        if (p < samples[mid].position)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    const CurveSample& a = samples[mid];
    const CurveSample& b = samples[mid + 1];
    if (a.position == b.position)
        return a.value;
    return a.value + (p - a.position) / (b.position - a.position) * (b.value - a.value);
}

CAnimCurve::CAnimCurve()
{
    objectKind = kObjectKindAnimCurve;
    TBObjectBase_InitNativeClass(this, &g_CurvePrototype, "AnimationCurve", "AnimationCurvePrototype",
                                 kCurveProperties, int(std::size(kCurveProperties)));
}

bool CAnimCurve::Mark(uint32_t* bitmap, int bits)
{
    return TBObjectBase::Mark(bitmap, bits) && MarkList(channels);
}

void CAnimCurve::RefreshChangeStamp()
{
    const int32_t stamp = changeStamp;
    for (CAnimCurveChannel* c : channels)
        if (c->ChangedSince(stamp))
            changeStamp = std::max(changeStamp, c->changeStamp);
}

// --- the curve table ----------------------------------------------------------------------------

namespace {

struct CurveTable {
    std::vector<CAnimCurve*> slots;
    int32_t live = 0;
};

CurveTable g_Curves;

// Empties the curve's slot when it holds the curve; true when it did.
bool LeaveTable(CAnimCurve* curve)
{
    const int32_t i = curve->index;
    if (i < 0 || size_t(i) >= g_Curves.slots.size() || g_Curves.slots[size_t(i)] != curve)
        return false;
    g_Curves.slots[size_t(i)] = nullptr;
    --g_Curves.live;
    return true;
}

// Enters the curve at the slot: a root while the collector runs.
void EnterTable(CAnimCurve* curve, size_t slot)
{
    g_Curves.slots[slot] = curve;
    curve->index = int32_t(slot);
    ++g_Curves.live;
    if (SequenceObjects_Collected())
        GC_AddRootObject(curve);
}

} // namespace

CAnimCurve::~CAnimCurve() { LeaveTable(this); }

void CAnimCurve::Teardown(bool keepMap)
{
    LeaveTable(this);
    TBObjectBase::Teardown(keepMap);
}

void CAnimCurve::ClearWeakRefs()
{
    LeaveTable(this);
    TBObjectBase::ClearWeakRefs();
}

CAnimCurve* AnimCurveManager_CreateCurve()
{
    std::vector<CAnimCurve*>& slots = g_Curves.slots;
    if (size_t(g_Curves.live) == slots.size())
        slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
    const size_t slot = size_t(std::find(slots.begin(), slots.end(), nullptr) - slots.begin());
    auto* curve = new CAnimCurve();
    EnterTable(curve, slot);
    return curve;
}

CAnimCurve* AnimCurveManager_GetCurve(int32_t index)
{
    return index >= 0 && size_t(index) < g_Curves.slots.size() ? g_Curves.slots[size_t(index)] : nullptr;
}

void AnimCurveManager_RemoveCurve(CAnimCurve* curve)
{
    if (curve == nullptr || !LeaveTable(curve))
        return;
    if (SequenceObjects_Collected())
        GC_RemoveRootObject(curve);
    else
        delete curve;
}

bool AnimCurveManager_Contains(const TBObjectBase* object)
{
    return object != nullptr &&
           std::find(g_Curves.slots.begin(), g_Curves.slots.end(), object) != g_Curves.slots.end();
}

void AnimCurveManager_FreeAll()
{
    for (CAnimCurve* curve : std::vector<CAnimCurve*>(g_Curves.slots))
        AnimCurveManager_RemoveCurve(curve);
    g_Curves = CurveTable{};
}

int32_t AnimCurveManager_Capacity() { return int32_t(g_Curves.slots.size()); }

bool AnimCurve_Exists(int32_t index) { return AnimCurveManager_GetCurve(index) != nullptr; }

const char* AnimCurve_GetName(int32_t index)
{
    const CAnimCurve* curve = AnimCurveManager_GetCurve(index);
    return curve != nullptr && curve->name ? curve->name->c_str() : nullptr;
}

int32_t AnimCurve_FindByName(const char* name)
{
    for (const CAnimCurve* curve : g_Curves.slots)
        if (curve != nullptr && curve->name && *curve->name == name)
            return curve->index;
    return -1;
}

// --- the ACRV chunk -----------------------------------------------------------------------------

namespace {

using RecordReader = GameRecordReader;

// A channel record into the curve; with no curve the record is only
// checked (the same reads and refusals, nothing made).
bool LoadChannel(RecordReader& r, CAnimCurve* curve)
{
    CAnimCurveChannel* channel = nullptr;
    if (curve != nullptr) {
        channel = new CAnimCurveChannel();
        curve->channels.push_back(channel);
        GC_WriteBarrier(curve, channel);
        channel->name = r.Name();
    } else {
        r.Text();
    }
    const int32_t type = r.Next<int32_t>();
    const int32_t iterations = r.Next<int32_t>();
    const uint32_t count = r.Next<uint32_t>();
    if (!r.Fits(count, 24))
        return false;
    if (channel == nullptr) {
        r.at += 24 * count; // the points lie in the image: Fits saw to it
        return r.ok;
    }
    channel->type = type;
    channel->iterations = iterations;
    channel->points.reserve(count);
    channel->MarkChanged();
    for (uint32_t k = 0; k < count; ++k) {
        auto* point = new CCurvePoint();
        for (float* f : {&point->posx, &point->value, &point->inX, &point->inY, &point->outX, &point->outY})
            *f = r.Next<float>();
        point->MarkChanged();
        channel->points.push_back(point);
        GC_WriteBarrier(channel, point);
    }
    return r.ok;
}

// A curve record after its name (an embedded curve has none): its channels
// into the curve, or only checked without one.
bool ReadEmbedded(RecordReader& r, CAnimCurve* curve)
{
    r.Next<uint32_t>();
    const uint32_t count = r.Next<uint32_t>();
    if (!r.Fits(count, 16))
        return false;
    if (curve != nullptr) {
        curve->channels.reserve(count);
        curve->MarkChanged();
    }
    for (uint32_t c = 0; c < count; ++c)
        if (!LoadChannel(r, curve))
            return false;
    return true;
}

bool LoadCurve(const GameDataImage& image, uint32_t at, size_t slot)
{
    auto* curve = new CAnimCurve();
    EnterTable(curve, slot);
    curve->fromGameData = true;
    RecordReader r{image, at};
    curve->name = r.Name();
    return ReadEmbedded(r, curve); // the rest is an embedded curve's record
}

} // namespace

CAnimCurve* AnimCurve_LoadEmbedded(const GameDataImage& image, uint32_t* at, bool enterInTable)
{
    CAnimCurve* curve = enterInTable ? AnimCurveManager_CreateCurve() : new CAnimCurve();
    RecordReader r{image, *at};
    if (!ReadEmbedded(r, curve)) {
        if (enterInTable)
            AnimCurveManager_RemoveCurve(curve);
        else if (!SequenceObjects_Collected())
            delete curve;
        return nullptr;
    }
    *at = r.at;
    return curve;
}

bool AnimCurve_CheckEmbedded(const GameDataImage& image, uint32_t* at)
{
    RecordReader r{image, *at};
    if (!ReadEmbedded(r, nullptr))
        return false;
    *at = r.at;
    return true;
}

bool AnimCurves_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    AnimCurveManager_FreeAll();
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(4, &count, &offsets))
        return false;
    g_Curves.slots.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at != 0 && !LoadCurve(image, at, i)) {
            AnimCurveManager_FreeAll(); // no curve of a refused chunk stays
            return false;
        }
    }
    return true;
}

void AnimCurves_Install()
{
    static constexpr ChunkReader kReader = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!AnimCurves_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the ACRV chunk was refused\n");
    };
    GameData_SetChunkReader(GameData_Tag("ACRV"), kReader);
    ResourceBuiltins_AddTable(AnimCurveBuiltins_Table);
}
