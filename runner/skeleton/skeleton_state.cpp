// Animations applied to skeletons, and the animation state that plays them
// on tracks. Within a track, a playing entry and the entries it is mixing
// from each pull every property they key from the track's base value (the
// setup pose on track 0, the lower tracks' result above it) by their
// weight: the newest by m = mix time / mix duration, the one before by the
// rest, and so on down the chain. A property keyed by both thus goes from
// the old animation's value to the new one's, and one keyed by only the old
// animation returns to the base.
#include "skeleton/skeleton_kit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBoneValues = 7; // x, y, rotation, scale x, scale y, shear x, shear y

// Values of the bones and slot colours, with what was keyed.
struct Pose {
    std::vector<float> bones, colours;
    std::vector<uint8_t> boneKeyed, colourKeyed;

    void Take(const CSkSkeleton& s, bool setup)
    {
        bones.resize(s.bones.size() * kBoneValues);
        colours.resize(s.slots.size() * 4);
        for (size_t i = 0; i < s.bones.size(); ++i) {
            const SkBone& b = s.bones[i];
            const SkBoneData& d = *b.data;
            const float from[kBoneValues] = {setup ? d.x : b.x,          setup ? d.y : b.y,
                                             setup ? d.rotation : b.rotation, setup ? d.scaleX : b.scaleX,
                                             setup ? d.scaleY : b.scaleY, setup ? d.shearX : b.shearX,
                                             setup ? d.shearY : b.shearY};
            std::copy(from, from + kBoneValues, bones.begin() + long(i * kBoneValues));
        }
        for (size_t i = 0; i < s.slots.size(); ++i)
            std::copy(setup ? s.slots[i].data->colour : s.slots[i].colour,
                      (setup ? s.slots[i].data->colour : s.slots[i].colour) + 4, colours.begin() + long(i * 4));
    }
    void Zero(const CSkSkeleton& s)
    {
        bones.assign(s.bones.size() * kBoneValues, 0.0f);
        colours.assign(s.slots.size() * 4, 0.0f);
        boneKeyed.assign(bones.size(), 0);
        colourKeyed.assign(colours.size(), 0);
    }
};

float Wrap180(float degrees)
{
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return degrees;
}

// The Bezier curve's value at x in [0, 1], its ends at (0, 0) and (1, 1).
float BezierAt(const float* c, float x)
{
    auto coord = [](float p1, float p2, float s) {
        const float r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    float lo = 0, hi = 1, s = x;
    for (int i = 0; i < 24; ++i) {
        s = (lo + hi) / 2;
        if (coord(c[0], c[2], s) < x)
            lo = s;
        else
            hi = s;
    }
    return coord(c[1], c[3], s);
}

// The timeline's values at the time, interpolated by the key's curve; false before its first key.
bool ValuesAt(const SkTimeline& t, float time, float* out, size_t* key)
{
    if (t.times.empty() || time < t.times[0])
        return false;
    const size_t i = size_t(std::upper_bound(t.times.begin(), t.times.end(), time) - t.times.begin()) - 1;
    *key = i;
    const size_t n = size_t(t.stride);
    if (n == 0)
        return true;
    if (i + 1 >= t.times.size() || t.curves[i] == 1) {
        std::copy(t.values.begin() + long(i * n), t.values.begin() + long(i * n + n), out);
        return true;
    }
    const float span = t.times[i + 1] - t.times[i];
    float p = span > 0 ? (time - t.times[i]) / span : 1.0f;
    if (t.curves[i] == 2)
        p = BezierAt(&t.bezier[i * 4], p);
    for (size_t k = 0; k < n; ++k) {
        const float a = t.values[i * n + k], b = t.values[(i + 1) * n + k];
        out[k] = t.type == SkTimeline_Rotate ? a + Wrap180(b - a) * p : a + (b - a) * p;
    }
    return true;
}

// Events keyed in (from, to] of the animation, across its loop's ends when looping.
void CollectEvents(const SkTimeline& t, float duration, float from, float to, bool loop,
                   std::vector<const SkEvent*>* out)
{
    if (out == nullptr || to < from)
        return;
    auto range = [&](float a, float b) {
        for (const SkEvent& e : t.events)
            if (e.time > a && e.time <= b)
                out->push_back(&e);
    };
    if (!loop || duration <= 0) {
        range(from, to);
        return;
    }
    const float firstCycle = std::floor(std::max(from, 0.0f) / duration), lastCycle = std::floor(to / duration);
    // A long jump passes each event once a cycle; more than a few cycles in one step counts as a few.
    for (float c = firstCycle; c <= lastCycle && c - firstCycle < 4; ++c)
        range(from - c * duration, to - c * duration);
}

// One animation's pull on the skeleton from the base, by weight; discrete
// keys (attachments, draw order) are set when the weight is at least half.
void Contribute(const SkAnimation& a, CSkSkeleton* s, const Pose& base, float lastTime, float time, bool loop,
                float weight, Pose* delta, std::vector<const SkEvent*>* events)
{
    const float t = loop && a.duration > 0 ? std::fmod(time, a.duration) : std::min(time, a.duration);
    for (const SkTimeline& line : a.timelines) {
        float v[4];
        size_t key = 0;
        if (line.type == SkTimeline_Event) {
            CollectEvents(line, a.duration, lastTime, time, loop, events);
            continue;
        }
        if (!ValuesAt(line, t, v, &key))
            continue;
        const size_t b = size_t(line.target) * kBoneValues;
        auto pull = [&](size_t at, float target) {
            const float d = target - base.bones[at];
            delta->bones[at] += weight * (at % kBoneValues == 2 ? Wrap180(d) : d);
            delta->boneKeyed[at] = 1;
        };
        switch (line.type) {
        case SkTimeline_Rotate:
            pull(b + 2, s->bones[size_t(line.target)].data->rotation + v[0]);
            break;
        case SkTimeline_Translate:
            pull(b, s->bones[size_t(line.target)].data->x + v[0]);
            pull(b + 1, s->bones[size_t(line.target)].data->y + v[1]);
            break;
        case SkTimeline_Scale:
            pull(b + 3, s->bones[size_t(line.target)].data->scaleX * v[0]);
            pull(b + 4, s->bones[size_t(line.target)].data->scaleY * v[1]);
            break;
        case SkTimeline_Shear:
            pull(b + 5, s->bones[size_t(line.target)].data->shearX + v[0]);
            pull(b + 6, s->bones[size_t(line.target)].data->shearY + v[1]);
            break;
        case SkTimeline_Colour:
            for (size_t k = 0; k < 4; ++k) {
                const size_t at = size_t(line.target) * 4 + k;
                delta->colours[at] += weight * (v[k] - base.colours[at]);
                delta->colourKeyed[at] = 1;
            }
            break;
        case SkTimeline_Attachment:
            if (weight >= 0.5f) {
                SkSlot& slot = s->slots[size_t(line.target)];
                slot.attachment =
                    line.names[key].empty() ? nullptr : s->GetAttachment(line.target, line.names[key]);
            }
            break;
        case SkTimeline_DrawOrder:
            if (weight >= 0.5f) {
                s->drawOrder.clear();
                for (size_t i = 0; i < s->slots.size(); ++i)
                    s->drawOrder.push_back(&s->slots[line.orders[key].empty() ? i : size_t(line.orders[key][i])]);
            }
            break;
        case SkTimeline_Event:
            break;
        }
    }
}

// Writes base + delta into every keyed property.
void Settle(CSkSkeleton* s, const Pose& base, const Pose& delta)
{
    for (size_t i = 0; i < s->bones.size(); ++i) {
        SkBone& bone = s->bones[i];
        float* fields[kBoneValues] = {&bone.x,      &bone.y,      &bone.rotation, &bone.scaleX,
                                      &bone.scaleY, &bone.shearX, &bone.shearY};
        for (int k = 0; k < kBoneValues; ++k) {
            const size_t at = i * kBoneValues + size_t(k);
            if (delta.boneKeyed[at] != 0)
                *fields[k] = base.bones[at] + delta.bones[at];
        }
    }
    for (size_t i = 0; i < s->slots.size(); ++i)
        for (size_t k = 0; k < 4; ++k)
            if (delta.colourKeyed[i * 4 + k] != 0)
                s->slots[i].colour[k] = std::clamp(base.colours[i * 4 + k] + delta.colours[i * 4 + k], 0.0f, 1.0f);
}

const SkAnimation g_Empty{"<empty>", 0, {}};

} // namespace

const SkAnimation* SkAnimation_Empty() { return &g_Empty; }

void SkAnimation_Apply(const SkAnimation& animation, CSkSkeleton* skeleton, float lastTime, float time, bool loop,
                       std::vector<const SkEvent*>* events, float alpha)
{
    Pose base, delta;
    base.Take(*skeleton, false);
    delta.Zero(*skeleton);
    Contribute(animation, skeleton, base, lastTime, time, loop, alpha, &delta, events);
    Settle(skeleton, base, delta);
}

// --- mixes ---------------------------------------------------------------------------------------

float CSkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const
{
    auto it = mixes_.find({from, to});
    return it != mixes_.end() ? it->second : defaultMix;
}

void CSkAnimationStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float duration)
{
    mixes_[{from, to}] = duration;
}

bool CSkAnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration)
{
    const SkAnimation* a = skeletonData->FindAnimation(from);
    const SkAnimation* b = skeletonData->FindAnimation(to);
    if (a == nullptr || b == nullptr)
        return false;
    SetMix(a, b, duration);
    return true;
}

// --- the state -----------------------------------------------------------------------------------

float SkTrackEntry::AnimationTime() const
{
    const float d = animation != nullptr ? animation->duration : 0.0f;
    if (loop && d > 0)
        return std::fmod(trackTime, d);
    return std::min(trackTime, d);
}

SkTrackEntry* CSkAnimationState::GetCurrent(int32_t track) const
{
    return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].get() : nullptr;
}

namespace {

std::unique_ptr<SkTrackEntry> NewEntry(int32_t track, const SkAnimation* animation, bool loop,
                                       std::unique_ptr<SkTrackEntry> from, float mix)
{
    auto e = std::make_unique<SkTrackEntry>();
    e->animation = animation;
    e->trackIndex = track;
    e->loop = loop;
    e->mixDuration = mix;
    // Without a mix the old entry is applied once more at no weight, which
    // returns what only it keyed to the setup pose, and then ends.
    e->mixingFrom = std::move(from);
    return e;
}

} // namespace

SkTrackEntry* CSkAnimationState::SetAnimation(int32_t track, const SkAnimation* animation, bool loop)
{
    if (track < 0 || animation == nullptr || track > 1000)
        return nullptr;
    if (size_t(track) >= tracks.size())
        tracks.resize(size_t(track) + 1);
    std::unique_ptr<SkTrackEntry>& slot = tracks[size_t(track)];
    const float mix = slot != nullptr ? data->GetMix(slot->animation, animation) : 0.0f;
    if (slot != nullptr && listener != nullptr)
        listener(this, SkEvent_Interrupt, slot.get(), nullptr);
    slot = NewEntry(track, animation, loop, std::move(slot), mix);
    if (listener != nullptr)
        listener(this, SkEvent_Start, slot.get(), nullptr);
    return slot.get();
}

SkTrackEntry* CSkAnimationState::SetAnimationByName(int32_t track, const std::string& name, bool loop)
{
    return SetAnimation(track, data->skeletonData->FindAnimation(name), loop);
}

SkTrackEntry* CSkAnimationState::SetEmptyAnimation(int32_t track, float mixDuration)
{
    if (track < 0 || track > 1000)
        return nullptr;
    if (size_t(track) >= tracks.size())
        tracks.resize(size_t(track) + 1);
    std::unique_ptr<SkTrackEntry>& slot = tracks[size_t(track)];
    slot = NewEntry(track, &g_Empty, false, std::move(slot), mixDuration);
    return slot.get();
}

void CSkAnimationState::ClearTrack(int32_t track)
{
    if (track >= 0 && size_t(track) < tracks.size()) {
        if (tracks[size_t(track)] != nullptr && listener != nullptr)
            listener(this, SkEvent_End, tracks[size_t(track)].get(), nullptr);
        tracks[size_t(track)].reset();
    }
}

void CSkAnimationState::ClearTracks()
{
    for (size_t t = 0; t < tracks.size(); ++t)
        ClearTrack(int32_t(t));
    tracks.clear();
}

void CSkAnimationState::Update(float delta)
{
    for (auto& slot : tracks) {
        SkTrackEntry* e = slot.get();
        if (e == nullptr)
            continue;
        const float d = e->animation->duration, before = e->trackTime;
        e->trackTime += delta * e->timeScale;
        const bool completed = d > 0 && (e->loop ? std::floor(e->trackTime / d) > std::floor(before / d)
                                                 : before < d && e->trackTime >= d);
        if (completed && listener != nullptr)
            listener(this, SkEvent_Complete, e, nullptr);
        e->mixTime += delta;
        for (SkTrackEntry* from = e->mixingFrom.get(); from != nullptr; from = from->mixingFrom.get()) {
            from->trackTime += delta * from->timeScale;
            from->mixTime += delta;
        }
    }
}

void CSkAnimationState::Apply(CSkSkeleton* skeleton)
{
    Pose base, delta;
    bool first = true;
    for (auto& slot : tracks) {
        SkTrackEntry* e = slot.get();
        if (e == nullptr)
            continue;
        base.Take(*skeleton, first);
        delta.Zero(*skeleton);
        first = false;
        std::vector<const SkEvent*> events;
        float weight = 1.0f;
        // Entries whose weight fell to 0 still mark what they key, which the
        // base then holds: a finished mix leaves the old animation's
        // properties at the base.
        for (SkTrackEntry* at = e; at != nullptr; at = at->mixingFrom.get()) {
            const float m = at->mixingFrom != nullptr && at->mixDuration > 0
                                ? std::clamp(at->mixTime / at->mixDuration, 0.0f, 1.0f)
                                : 1.0f;
            // Only the newest entry's events are heard.
            Contribute(*at->animation, skeleton, base, at->trackLast, at->trackTime, at->loop, weight * m, &delta,
                       at == e ? &events : nullptr);
            at->trackLast = at->trackTime;
            weight *= 1 - m;
        }
        Settle(skeleton, base, delta);
        if (e->mixingFrom != nullptr && e->mixTime >= e->mixDuration)
            e->mixingFrom.reset();
        if (listener != nullptr)
            for (const SkEvent* event : events)
                listener(this, SkEvent_Event, e, event);
    }
}
