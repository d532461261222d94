// The sequence model: keys, keyframes and their stores with the position
// queries, tracks with their tags, links and parameter samples, sequences,
// and the sequence table.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "anim/anim_curve.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/gc.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

bool Collected() { return SequenceObjects_Collected(); }

// Owners free what they own only while the collector is off; with it on the
// collector frees every object on its own.
template <class T>
void DeleteOwned(std::vector<T*>& list)
{
    if (!Collected())
        for (T* item : list)
            delete item;
    list.clear();
}

template <class T>
void MarkAll(const std::vector<T*>& list)
{
    for (T* item : list)
        if (item != nullptr)
            GC_MarkPush(item, false);
}

void MarkOne(TBObjectBase* object)
{
    if (object != nullptr)
        GC_MarkPush(object, false);
}

int32_t g_TrackIdCounter = 0;
std::unordered_map<int32_t, CSequenceTrack*> g_TrackIds;

} // namespace

bool SequenceKind_IsKeyed(int32_t kind)
{
    return (kind >= kTrackGraphic && kind <= kTrackSequence) || kind == kTrackSpriteFrames ||
           kind == kTrackInstance || kind == kTrackText || kind == kTrackParticle || kind == kKeyMessage ||
           kind == kKeyMoment;
}

// --- keys and keyframes -------------------------------------------------------------------------

CTrackKey::CTrackKey(int32_t k) : kind(k)
{
    objectKind = kObjectKindTrackKey;
    if (kind == kTrackSpriteFrames)
        index = 0;
    SequenceFace_Bind(this);
}

CTrackKey::~CTrackKey()
{
    if (embeddedCurve && curve != nullptr && !Collected())
        delete curve;
}

bool CTrackKey::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    MarkOne(curve);
    if (!embeddedCurve)
        MarkOne(AnimCurveManager_GetCurve(curveIndex));
    if (kind == kTrackSequence)
        MarkOne(SequenceManager_PeekSequence(index)); // a held slot has nothing to mark
    return true;
}

CKeyframe::CKeyframe(int32_t k) : kind(k)
{
    objectKind = kObjectKindKeyframe;
    SequenceFace_Bind(this);
}

CKeyframe::~CKeyframe() { DeleteOwned(channels); }

bool CKeyframe::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    MarkAll(channels);
    return true;
}

void CKeyframe::RefreshChangeStamp()
{
    const int32_t stamp = changeStamp;
    for (CTrackKey* key : channels) {
        if (key->ChangedSince(stamp))
            changeStamp = std::max(changeStamp, key->changeStamp);
        // A real or colour key that names a table curve changes with it.
        CAnimCurve* curve = key->embeddedCurve ? key->curve : AnimCurveManager_GetCurve(key->curveIndex);
        if (curve != nullptr && curve->ChangedSince(stamp))
            changeStamp = std::max(changeStamp, curve->changeStamp);
    }
}

CTrackKey* CKeyframe::Channel(int32_t channel) const
{
    for (CTrackKey* key : channels)
        if (key->channel == channel)
            return key;
    return nullptr;
}

void CKeyframe::SetChannel(CTrackKey* key)
{
    for (CTrackKey*& held : channels)
        if (held->channel == key->channel) {
            if (!Collected())
                delete held;
            held = key;
            GC_WriteBarrier(this, key);
            return;
        }
    channels.push_back(key);
    GC_WriteBarrier(this, key);
}

// --- keyframe stores ----------------------------------------------------------------------------

CKeyFrameStore::CKeyFrameStore(int32_t k) : kind(k)
{
    objectKind = kObjectKindKeyframeStore;
    SequenceFace_Bind(this);
}

CKeyFrameStore::~CKeyFrameStore() { DeleteOwned(keyframes); }

bool CKeyFrameStore::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    MarkAll(keyframes);
    return true;
}

void CKeyFrameStore::RefreshChangeStamp()
{
    const int32_t stamp = changeStamp;
    for (CKeyframe* k : keyframes)
        if (k->ChangedSince(stamp))
            changeStamp = std::max(changeStamp, k->changeStamp);
}

bool CKeyFrameStore::Add(CKeyframe* keyframe)
{
    auto at = std::lower_bound(keyframes.begin(), keyframes.end(), keyframe->frame,
                               [](const CKeyframe* k, float frame) { return k->frame < frame; });
    if (at != keyframes.end() && (*at)->frame == keyframe->frame)
        return false;
    keyframes.insert(at, keyframe);
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

float CKeyFrameStore::KeyLength(int32_t i, float endFrame) const
{
    if (i < 0 || i >= Count())
        return 0.0f;
    const CKeyframe* k = keyframes[size_t(i)];
    if (!k->stretch)
        return k->length;
    const float next = i + 1 < Count() ? keyframes[size_t(i) + 1]->frame : endFrame;
    return next - k->frame - 1.0f;
}

int32_t CKeyFrameStore::FindKeyAt(float p, float endFrame) const
{
    const int32_t n = Count();
    if (n == 0)
        return -1;
    auto extent = [&](int32_t i) {
        const CKeyframe* k = keyframes[size_t(i)];
        if (!k->stretch)
            return k->length;
        return i + 1 < n ? keyframes[size_t(i) + 1]->frame - k->frame : FLT_MAX;
    };
    auto covers = [&](int32_t i) {
        const float f = keyframes[size_t(i)]->frame;
        return f <= p && p < f + extent(i);
    };
    int32_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (covers(mid))
            return mid;
        if (keyframes[size_t(mid)]->frame <= p)
            lo = mid;
        else
            hi = mid;
        mid = (lo + hi) / 2;
    }
    if (covers(mid))
        return mid;
    if (mid == n - 1 && p == endFrame && keyframes[size_t(mid)]->frame + extent(mid) == endFrame)
        return mid;
    return -1;
}

bool CKeyFrameStore::FindInInterval(float from, float to, int32_t* first, int32_t* last, float direction,
                                    bool inclusiveAtEnds, float endFrame) const
{
    const int32_t n = Count();
    if (n == 0)
        return false;
    const float lo = std::min(from, to), hi = std::max(from, to);
    const bool loIn = direction > 0.0f || (inclusiveAtEnds && lo == 0.0f);
    const bool hiIn = direction <= 0.0f || (inclusiveAtEnds && hi == endFrame);
    const float firstFrame = keyframes.front()->frame;
    if (hi < firstFrame || (!hiIn && hi == firstFrame))
        return false;
    const CKeyframe* back = keyframes.back();
    auto endsBefore = [&](const CKeyframe* k) {
        const float end = k->frame + k->length;
        return end < lo || (!loIn && end == lo);
    };
    if (!back->stretch && endsBefore(back))
        return false;
    auto lastAtOrBefore = [&](float x, bool inclusive) {
        int32_t found = -1;
        for (int32_t lo2 = 0, hi2 = n; lo2 < hi2;) {
            const int32_t mid = (lo2 + hi2) / 2;
            const float f = keyframes[size_t(mid)]->frame;
            if (f < x || (inclusive && f == x)) {
                found = mid;
                lo2 = mid + 1;
            } else {
                hi2 = mid;
            }
        }
        return found;
    };
    int32_t a = std::max(0, lastAtOrBefore(lo, true));
    if (endsBefore(keyframes[size_t(a)]))
        ++a;
    const int32_t b = lastAtOrBefore(hi, hiIn);
    if (a > b)
        return false;
    *first = from <= to ? a : b;
    *last = from <= to ? b : a;
    return true;
}

bool CKeyFrameStore::FindInRange(int32_t loopMode, float stepRate, float length, float from, float to,
                                 float direction, int32_t first[2], int32_t last[2], bool inclusiveAtEnds,
                                 bool wrapped) const
{
    first[0] = first[1] = last[0] = last[1] = -1;
    bool any = false;
    auto run = [&](int pair, float a, float b, float dir, bool inclusive, float end) {
        if (FindInInterval(a, b, &first[pair], &last[pair], dir, inclusive, end))
            any = true;
        else
            first[pair] = last[pair] = -1;
    };
    const float L = length;
    switch (loopMode) {
    case 0:
        run(0, from, to, direction, inclusiveAtEnds, L);
        break;
    case 1:
        if (direction > 0.0f) {
            if (!wrapped && from <= to) {
                run(0, from, to, direction, inclusiveAtEnds, L);
            } else {
                if (!(inclusiveAtEnds && from == L))
                    run(0, from, L, direction, inclusiveAtEnds, L);
                run(1, 0.0f, to, direction, inclusiveAtEnds, L);
            }
        } else {
            if (!wrapped && to <= from) {
                run(0, from, to, direction, inclusiveAtEnds, L);
            } else {
                if (!(inclusiveAtEnds && from == 0.0f))
                    run(0, from, 0.0f, direction, inclusiveAtEnds, L);
                run(1, L, to, direction, inclusiveAtEnds, L);
            }
        }
        break;
    case 2: {
        const float minStep = stepRate > 0.0f ? 0.99f / stepRate : 0.0f;
        if (direction > 0.0f) {
            if (!wrapped && from <= to && to - from >= minStep) {
                run(0, from, to, direction, false, -1.0f);
            } else {
                if (!(inclusiveAtEnds && from <= 0.0f))
                    run(0, from, 0.0f, -direction, false, -1.0f);
                run(1, 0.0f, to, direction, inclusiveAtEnds, L);
            }
        } else {
            if (!wrapped && to <= from && from - to >= minStep) {
                run(0, from, to, direction, false, -1.0f);
            } else {
                if (!(inclusiveAtEnds && from >= L))
                    run(0, from, L, -direction, false, -1.0f);
                run(1, L, to, direction, inclusiveAtEnds, L);
            }
        }
        break;
    }
    default:
        return false;
    }
    return any;
}

// --- tracks -------------------------------------------------------------------------------------

CSequenceTrack::CSequenceTrack(int32_t t) : CSequenceTrack(t, g_TrackIdCounter++) {}

CSequenceTrack::CSequenceTrack(int32_t t, int32_t id) : trackId(id), type(t)
{
    objectKind = kObjectKindTrack;
    g_TrackIds[trackId] = this;
    if (SequenceKind_IsKeyed(type) && type != kKeyMessage && type != kKeyMoment) {
        keyframeStore = new CKeyFrameStore(type);
        GC_WriteBarrier(this, keyframeStore);
    }
    SequenceFace_Bind(this);
}

namespace {

// Curves embedded in a track sit in the curve table; they leave it with their track.
void ReleaseOwnedCurves(CSequenceTrack* track)
{
    for (CAnimCurve* curve : track->ownedCurves)
        if (AnimCurveManager_GetCurve(curve->index) == curve)
            AnimCurveManager_RemoveCurve(curve);
    track->ownedCurves.clear();
}

void LeaveTrackIds(CSequenceTrack* track)
{
    auto it = g_TrackIds.find(track->trackId);
    if (it != g_TrackIds.end() && it->second == track)
        g_TrackIds.erase(it);
}

} // namespace

CSequenceTrack::~CSequenceTrack()
{
    LeaveTrackIds(this);
    if (!Collected()) {
        ReleaseOwnedCurves(this);
        DeleteOwned(subTracks);
        delete keyframeStore;
    }
}

void CSequenceTrack::Teardown(bool keepMap)
{
    ReleaseOwnedCurves(this);
    LeaveTrackIds(this);
    TBObjectBase::Teardown(keepMap);
}

void CSequenceTrack::ClearWeakRefs()
{
    ReleaseOwnedCurves(this);
    LeaveTrackIds(this);
    TBObjectBase::ClearWeakRefs();
}

bool CSequenceTrack::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    MarkAll(ownedCurves);
    MarkOne(parent);
    MarkAll(subTracks);
    MarkOne(keyframeStore);
    MarkOne(linkedTrack);
    MarkOne(mask);
    MarkOne(subject);
    return true;
}

namespace {

// Parameter ids by track name, compared ignoring case; the first match wins.
constexpr struct {
    const char* name;
    int32_t id;
} kParameterNames[] = {
    {"gain", 5},          {"pitch", 6},
    {"falloff", 7},       {"rotation", 8},
    {"image_angle", 8},   {"blend_add", 9},
    {"blend_multiply", 10}, {"image_blend", 10},
    {"mask", 12},         {"subject", 13},
    {"position", 14},     {"scale", 15},
    {"origin", 16},       {"image_speed", 17},
    {"image_index", 18},  {"frameSize", 20},
    {"frame_size", 20},   {"characterSpacing", 21},
    {"character_spacing", 21}, {"lineSpacing", 22},
    {"line_spacing", 22}, {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
};

} // namespace

void CSequenceTrack::DeriveSubType()
{
    subType = 0;
    if (!name)
        return;
    for (const auto& p : kParameterNames)
        if (strcasecmp(p.name, name->c_str()) == 0) {
            subType = p.id;
            return;
        }
}

int32_t SequenceTrack_NextId() { return g_TrackIdCounter; }

int32_t SequenceTrack_ReserveIds(int32_t count)
{
    const int32_t first = g_TrackIdCounter;
    g_TrackIdCounter += count;
    return first;
}

CSequenceTrack* SequenceTrack_Find(int32_t trackId)
{
    auto it = g_TrackIds.find(trackId);
    if (it != g_TrackIds.end())
        return it->second;
    // An id kept for a sequence that waits for its first use: it is built now.
    for (int32_t i = 0; i < Sequence_Capacity(); ++i)
        if (const SequencePlan* plan = SequenceManager_HeldPlan(i);
            plan != nullptr && trackId >= plan->firstTrackId && trackId - plan->firstTrackId < plan->trackCount) {
            Sequence_BuildHeld(i);
            it = g_TrackIds.find(trackId);
            return it != g_TrackIds.end() ? it->second : nullptr;
        }
    return nullptr;
}

CSequenceTrack* SequenceTrack_GetLinkedTrack(CSequenceTrack* track)
{
    if (track == nullptr || !track->linked)
        return nullptr;
    if (track->linkedTrack == nullptr) {
        track->linkedTrack = SequenceTrack_Find(track->linkedTrackId);
        if (track->linkedTrack != nullptr)
            GC_WriteBarrier(track, track->linkedTrack);
    }
    return track->linkedTrack;
}

namespace {

// The last track along the link chain; a chain that comes back to a track
// already on it stops there (links are free data from the records).
CSequenceTrack* ChainEnd(CSequenceTrack* track)
{
    CSequenceTrack* at = track;
    for (int steps = 0; at != nullptr && steps < 64; ++steps) {
        CSequenceTrack* next = SequenceTrack_GetLinkedTrack(at);
        if (next == nullptr || next == track)
            return at;
        at = next;
    }
    return at;
}

} // namespace

CKeyFrameStore* SequenceTrack_GetLinkedKeyframeStore(CSequenceTrack* track)
{
    CSequenceTrack* end = ChainEnd(track);
    return end != nullptr ? end->keyframeStore : nullptr;
}

int32_t SequenceTrack_GetKeyframeCount(CSequenceTrack* track)
{
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    return store != nullptr ? store->Count() : 0;
}

// --- parameter samples --------------------------------------------------------------------------

namespace {

using Samples = std::vector<std::pair<float, float>>;

// The colour byte of a row: 0 alpha, 1 red, 2 green, 3 blue.
float ColourRow(uint32_t colour, int32_t row)
{
    static constexpr int kShift[4] = {24, 0, 8, 16};
    return float((colour >> kShift[row & 3]) & 0xFF) / 255.0f;
}

void RebuildRow(CSequenceTrack* track, int32_t row, float sequenceLength)
{
    Samples& out = track->rows[size_t(row)].samples;
    out.clear();
    track->rows[size_t(row)].built = true;
    CKeyFrameStore* store = track->keyframeStore;
    if (store == nullptr)
        return;
    const bool colour = track->type == kTrackColour;
    const float x = sequenceLength + 1.0f;
    const int32_t n = store->Count();
    for (int32_t i = 0; i < n; ++i) {
        const CKeyframe* k = store->keyframes[size_t(i)];
        const float s = k->frame;
        const bool last = i + 1 == n;
        const float nextStart = last ? 0.0f : store->keyframes[size_t(i) + 1]->frame;
        CTrackKey* key = k->Channel(row);
        if (key == nullptr) {
            CTrackKey* firstKey = k->First();
            if (firstKey != nullptr && (colour || firstKey->curveIndex != -1 || firstKey->curve != nullptr))
                key = firstKey;
        }
        if (key == nullptr)
            continue;
        if (key->curveIndex != -1 || key->curve != nullptr) {
            CAnimCurve* curve = key->embeddedCurve ? key->curve : AnimCurveManager_GetCurve(key->curveIndex);
            if (curve == nullptr) {
                DebugLogConsole.Output("Could not find anim curve.\n");
                continue;
            }
            float span = std::trunc(k->length);
            if (k->stretch) {
                if (!last) {
                    if (nextStart > s)
                        span = std::trunc(nextStart - s);
                } else {
                    if (x <= 0.0f)
                        continue;
                    span = std::trunc(x - s);
                }
            }
            if (curve->channels.empty())
                continue;
            CAnimCurveChannel* channel = curve->channels[std::min(size_t(row), curve->channels.size() - 1)];
            if (channel->NeedsTessellation())
                channel->Tessellate();
            for (const CurveSample& p : channel->Samples())
                out.emplace_back(s + span * p.position, colour ? p.value / 255.0f : p.value);
            continue;
        }
        const float v = colour ? ColourRow(key->colour, row) : key->value;
        out.emplace_back(s, v);
        const float lengthEnd = colour ? s + k->length - 1.0f : s + k->length;
        if (!k->stretch && k->length > 1.0f)
            out.emplace_back(lengthEnd, v);
        else if (k->stretch && !last && nextStart > s + 1.0f)
            out.emplace_back(colour ? nextStart - 1.0f : nextStart, v);
        else if (k->stretch && last && x - s > 1.0f)
            out.emplace_back(x, v);
    }
}

// The sampled row, rebuilt when the keys (or their curves) changed since it was built.
const Samples* Row(CSequenceTrack* track, int32_t row, float sequenceLength)
{
    if (row < 0 || track->keyframeStore == nullptr)
        return nullptr;
    bool rebuild = size_t(row) >= track->rows.size() || !track->rows[size_t(row)].built;
    if (!rebuild && track->checkedStamp < SequenceChangeCounter) {
        rebuild = track->keyframeStore->ChangedSince(track->rowsStamp);
        track->checkedStamp = SequenceChangeCounter;
    }
    if (rebuild) {
        if (size_t(row) >= track->rows.size())
            track->rows.resize(size_t(row) + 1);
        for (size_t r = 0; r < track->rows.size(); ++r)
            if (int32_t(r) == row || track->rows[r].built)
                RebuildRow(track, int32_t(r), sequenceLength);
        track->rowsStamp = std::max(track->rowsStamp, track->keyframeStore->changeStamp);
    }
    return &track->rows[size_t(row)].samples;
}

bool LookupSample(CSequenceTrack* track, int32_t row, float p, float sequenceLength, float* out)
{
    const Samples* s = Row(track, row, sequenceLength);
    if (s == nullptr || s->empty())
        return false;
    if (p < s->front().first) {
        *out = s->front().second;
        return true;
    }
    if (p > s->back().first) {
        *out = s->back().second;
        return true;
    }
    size_t lo = 0, hi = s->size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if ((*s)[mid].first <= p)
            lo = mid;
        else
            hi = mid;
    }
    const auto& s0 = (*s)[lo];
    if (track->interpolation != 0 && lo + 1 < s->size()) {
        const auto& s1 = (*s)[lo + 1];
        const float d = s1.first - s0.first;
        const float t = d > 0.0f ? (p - s0.first) / d : 0.0f;
        *out = (1.0f - t) * s0.second + t * s1.second;
    } else {
        *out = s0.second;
    }
    return true;
}

bool Evaluable(CSequenceTrack* track)
{
    return track != nullptr && !track->disabled && track->keyframeStore != nullptr &&
           track->keyframeStore->Count() > 0;
}

} // namespace

bool SequenceTrack_EvaluateLinked(CSequenceTrack* track, int32_t row, float position, float sequenceLength,
                                  float* value)
{
    CSequenceTrack* end = ChainEnd(track);
    if (!Evaluable(end) || end->type != kTrackReal)
        return false;
    return LookupSample(end, row, position, sequenceLength, value);
}

bool SequenceTrack_EvaluateColour(CSequenceTrack* track, float position, float sequenceLength, uint32_t* colour)
{
    CSequenceTrack* end = ChainEnd(track);
    if (!Evaluable(end) || end->type != kTrackColour)
        return false;
    uint32_t c[4];
    for (int32_t row = 0; row < 4; ++row) {
        float v = 1.0f;
        if (!LookupSample(end, row, position, sequenceLength, &v))
            return false;
        c[row] = uint32_t(std::clamp(int64_t(std::isnan(v) ? 0.0f : std::clamp(v * 255.0f, -1.0f, 256.0f)),
                                     int64_t(0), int64_t(255)));
    }
    *colour = c[0] << 24 | c[3] << 16 | c[2] << 8 | c[1];
    return true;
}

bool ParameterTrack_Integrate(CSequenceTrack* track, int32_t row, float a, float b, float* out)
{
    if (out == nullptr || !Evaluable(track) || row < 0 || size_t(row) >= track->rows.size())
        return false;
    const Samples& s = track->rows[size_t(row)].samples;
    if (s.empty())
        return false;
    if (b - a <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    if (s.size() == 1) {
        *out = std::max(0.0f, (b - a) * s[0].second);
        return true;
    }
    double sum = 0.0;
    const float before = std::min(s.front().first, b) - a;
    if (before > 0.0f)
        sum += double(before) * s.front().second;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const float t0 = s[i].first, t1 = s[i + 1].first, y0 = s[i].second, y1 = s[i + 1].second;
        const float lo = std::max(a, t0), hi = std::min(b, t1);
        if (hi <= lo)
            continue;
        if (track->interpolation == 0 || t1 <= t0) {
            sum += double(hi - lo) * y0;
        } else {
            const double slope = double(y1 - y0) / double(t1 - t0);
            const double ylo = y0 + slope * (lo - t0), yhi = y0 + slope * (hi - t0);
            sum += (ylo + yhi) * 0.5 * double(hi - lo);
        }
    }
    const float after = b - s.back().first;
    if (after > 0.0f)
        sum += double(after) * s.back().second;
    *out = float(std::max(0.0, sum));
    return true;
}

float SpriteFramesTrack_FrameAt(CSequenceTrack* track, float x)
{
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    if (store == nullptr)
        return -1.0f;
    const int32_t k = store->FindKeyAt(x, FLT_MAX);
    if (k < 0)
        return -1.0f;
    const CKeyframe* key = store->keyframes[size_t(k)];
    const CKeyframe* next = k + 1 < store->Count() ? store->keyframes[size_t(k) + 1] : nullptr;
    const CTrackKey* f = key->First();
    const CTrackKey* fn = next != nullptr ? next->First() : nullptr;
    if (f != nullptr && fn != nullptr)
        return float(f->index) + (x - key->frame) / (next->frame - key->frame) * float(fn->index - f->index);
    if (f != nullptr)
        return float(f->index) + (x - key->frame) / (key->length != 0.0f ? key->length : 1.0f);
    if (fn != nullptr)
        return float(fn->index);
    return -1.0f;
}

// --- sequences and their table ------------------------------------------------------------------

namespace {

SlotTable<CSequence> g_Sequences;
// The plans of held slots, by slot.
std::vector<SequencePlan> g_Plans;

} // namespace

CSequence::CSequence()
    : messageEventKeyframes(new CKeyFrameStore(kKeyMessage)), momentKeyframes(new CKeyFrameStore(kKeyMoment))
{
    objectKind = kObjectKindSequence;
    GC_WriteBarrier(this, messageEventKeyframes);
    GC_WriteBarrier(this, momentKeyframes);
    SequenceFace_Bind(this);
    for (const char* member : kSequenceEventMembers)
        AddReal(member, -1.0, 0);
}

CSequence::~CSequence()
{
    if (!Collected()) {
        delete messageEventKeyframes;
        delete momentKeyframes;
        DeleteOwned(tracks);
    }
}

bool CSequence::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    MarkOne(messageEventKeyframes);
    MarkOne(momentKeyframes);
    MarkAll(tracks);
    return true;
}

CSequence* SequenceManager_CreateSequence()
{
    auto* sequence = new CSequence();
    sequence->index = g_Sequences.Enter(sequence);
    return sequence;
}

CSequence* SequenceManager_GetSequence(int32_t index)
{
    return g_Sequences.Held(index) ? Sequence_BuildHeld(index) : g_Sequences.Get(index);
}

CSequence* SequenceManager_PeekSequence(int32_t index) { return g_Sequences.Get(index); }

int32_t SequenceManager_HoldSequence(SequencePlan plan)
{
    const int32_t slot = g_Sequences.Hold();
    if (g_Plans.size() <= size_t(slot))
        g_Plans.resize(g_Sequences.slots.size());
    g_Plans[size_t(slot)] = std::move(plan);
    return slot;
}

const SequencePlan* SequenceManager_HeldPlan(int32_t index)
{
    return g_Sequences.Held(index) ? &g_Plans[size_t(index)] : nullptr;
}

CSequence* SequenceManager_FillHeld(int32_t index)
{
    auto* sequence = new CSequence();
    g_Sequences.Fill(index, sequence);
    sequence->index = index;
    return sequence;
}

namespace {

// The name a slot's sequence has, built or held; null for none.
const std::optional<std::string>* SlotName(int32_t index)
{
    if (const SequencePlan* plan = SequenceManager_HeldPlan(index))
        return &plan->name;
    const CSequence* s = g_Sequences.Get(index);
    return s != nullptr ? &s->name : nullptr;
}

} // namespace

int32_t Sequence_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < Sequence_Capacity(); ++i)
        if (const std::optional<std::string>* n = SlotName(i); n != nullptr && *n && **n == name)
            return i;
    return -1;
}

CSequence* SequenceManager_FindByName(const char* name)
{
    return SequenceManager_GetSequence(Sequence_FindByName(name));
}

bool Sequence_Exists(int32_t index) { return g_Sequences.Get(index) != nullptr || g_Sequences.Held(index); }

const char* Sequence_GetName(int32_t index)
{
    const std::optional<std::string>* n = SlotName(index);
    return n != nullptr && *n ? (*n)->c_str() : nullptr;
}

int32_t Sequence_Capacity() { return int32_t(g_Sequences.slots.size()); }

bool SequenceManager_ContainsSequence(const TBObjectBase* object)
{
    return object != nullptr &&
           std::find(g_Sequences.slots.begin(), g_Sequences.slots.end(), object) != g_Sequences.slots.end();
}

void SequenceManager_RemoveSequence(CSequence* sequence) { g_Sequences.Remove(sequence); }

void SequenceManager_FreeSequences()
{
    g_Sequences.Clear();
    g_Plans.clear();
}

CSequence* Sequence_FromValue(const RValue* value)
{
    switch (RValue_Kind(value)) {
    case KIND_OBJECT:
        return value->obj != nullptr && value->obj->objectKind == kObjectKindSequence
                   ? static_cast<CSequence*>(value->obj)
                   : nullptr;
    case KIND_STRING:
        return SequenceManager_FindByName(RValue_GetStringArg(value, 0));
    default:
        return SequenceManager_GetSequence(RValue_GetInt32Arg(value, 0));
    }
}

namespace {

void CollectObjects(const std::vector<CSequenceTrack*>& tracks, std::vector<int32_t>* out, int depth)
{
    if (depth > 32) // sequences can name each other in their keys
        return;
    for (CSequenceTrack* t : tracks) {
        if (CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(t)) {
            for (CKeyframe* k : store->keyframes)
                for (CTrackKey* key : k->channels) {
                    if (t->type == kTrackInstance && key->index != -1 &&
                        std::find(out->begin(), out->end(), key->index) == out->end())
                        out->push_back(key->index);
                    if (t->type == kTrackSequence)
                        if (CSequence* nested = SequenceManager_GetSequence(key->index))
                            CollectObjects(nested->tracks, out, depth + 1);
                }
        }
        if (t->type == kTrackClipMask)
            for (CSequenceTrack* part : {t->mask, t->subject})
                if (part != nullptr)
                    CollectObjects({part}, out, depth + 1);
        CollectObjects(t->subTracks, out, depth + 1);
    }
}

} // namespace

std::vector<int32_t> Sequence_GetObjects(CSequence* sequence)
{
    std::vector<int32_t> out;
    if (sequence != nullptr)
        CollectObjects(sequence->tracks, &out, 0);
    return out;
}

void Sequences_FreeAll()
{
    SequenceManager_FreeSequences();
    SequenceManager_FreeInstances();
    SpriteSequences_Free();
    AnimCurveManager_FreeAll();
    SequenceFaces_Forget();
}
