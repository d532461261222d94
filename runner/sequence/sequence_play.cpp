// Sequence instances: the instance table, the step that moves each head
// and applies the loop mode, the evaluation of tracks into nodes with the
// drivers of graphic, instance and sequence tracks, the instances that
// instance tracks create, and the moments and broadcast messages a step
// crosses.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "audio/audio_main.h"
#include "audio/emitter.h"
#include "audio/play_request.h"
#include "audio/voice_controls.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/instance_builtins.h"
#include "core/instance_variables.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "draw/sprite.h"
#include "particles/particles.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/running_room.h"
#include "value/code_hooks.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- paths ----------------------------------------------------------------------------------------

namespace {

// The objects the walk is inside, from the played sequence down to a key.
SequencePath g_Path;

struct PathScope {
    explicit PathScope(const void* object) { g_Path.push_back(object); }
    ~PathScope() { g_Path.pop_back(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
};

} // namespace

size_t SequencePathHash::operator()(const SequencePath& path) const
{
    uint32_t h = 0;
    for (size_t k = 0; k < path.size(); ++k) {
        const auto a = uint32_t(reinterpret_cast<uintptr_t>(path[k]));
        const uint32_t d = uint32_t(k + 7) % 32;
        h ^= d == 0 ? a : (a << (32 - d)) | (a >> d);
    }
    return h & 0x7FFFFFFF;
}

// --- nodes and instances ----------------------------------------------------------------------

TrackEvalNode::TrackEvalNode()
{
    objectKind = kObjectKindEvalNode;
    SequenceFace_Bind(this);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    for (TBObjectBase* o : {static_cast<TBObjectBase*>(track), static_cast<TBObjectBase*>(nested),
                            static_cast<TBObjectBase*>(next), static_cast<TBObjectBase*>(parentNode),
                            static_cast<TBObjectBase*>(firstChild)})
        if (o != nullptr)
            GC_MarkPush(o, false);
    return true;
}

namespace {

void ReleaseVoices(CSequenceInstance* instance, bool freeEmitters);

void DeleteNodes(TrackEvalNode* node)
{
    while (node != nullptr) {
        TrackEvalNode* next = node->next;
        DeleteNodes(node->firstChild);
        delete node;
        node = next;
    }
}

SlotTable<CSequenceInstance> g_Instances;

// The collected messages and moments of the step, and the sprites' messages of the frame.
struct PendingMessage {
    const CKeyframe* keyframe;
    int32_t id;
};
std::vector<PendingMessage> g_PendingMessages;
std::vector<std::pair<const CKeyframe*, CSequenceInstance*>> g_PendingMoments;
std::vector<PendingMessage> g_PendingSpriteMessages;

} // namespace

CSequenceInstance::CSequenceInstance()
{
    objectKind = kObjectKindSequenceInstance;
    SequenceFace_Bind(this);
}

CSequenceInstance::~CSequenceInstance()
{
    if (!SequenceObjects_Collected())
        DeleteNodes(activeTracks);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int bits)
{
    if (!TBObjectBase::Mark(bitmap, bits))
        return false;
    if (CSequence* s = SequenceManager_PeekSequence(sequence)) // a held slot has nothing to mark
        GC_MarkPush(s, false);
    if (activeTracks != nullptr)
        GC_MarkPush(activeTracks, false);
    for (const auto& [path, entry] : instances)
        if (CInstance* i = Instance_FindById(entry.instanceId))
            GC_MarkPush(i, false);
    return true;
}

void CSequenceInstance::ClearWeakRefs()
{
    ReleaseVoices(this, true);
    TBObjectBase::ClearWeakRefs();
}

CSequenceInstance* SequenceManager_CreateInstance()
{
    auto* instance = new CSequenceInstance();
    instance->id = g_Instances.Enter(instance);
    return instance;
}

CSequenceInstance* SequenceManager_GetInstance(int32_t id) { return g_Instances.Get(id); }

namespace {

CInstance* LiveInstance(int32_t id)
{
    CInstance* i = Instance_FindById(id);
    return i != nullptr && (i->flags & INSTANCE_NOT_LIVE) == 0 ? i : nullptr;
}

constexpr uint32_t kInSequence = 0x20000, kSequenceDriven = 0x800000;

// Stops every voice the audio tracks started; with `freeEmitters` the
// emitters go too and the map is emptied.
void ReleaseVoices(CSequenceInstance* instance, bool freeEmitters)
{
    for (auto& [path, voice] : instance->voices) {
        if (voice.voice != -1)
            Audio_StopSound(voice.voice);
        voice.voice = -1;
        if (freeEmitters && Audio_EmitterExists(voice.emitter))
            Audio_EmitterFree(voice.emitter);
    }
    if (freeEmitters)
        instance->voices.clear();
}

void ReleaseTrackInstances(CSequenceInstance* instance)
{
    for (auto& [path, entry] : instance->instances) {
        if (CInstance* i = LiveInstance(entry.instanceId)) {
            i->flags &= ~(kInSequence | kSequenceDriven);
            i->sequenceInstance = nullptr;
            if (entry.owned)
                Instance_Destroy(i, true);
        }
        entry.instanceId = -1;
    }
}

} // namespace

void SequenceManager_DestroyInstance(CSequenceInstance* instance)
{
    if (instance == nullptr)
        return;
    ReleaseTrackInstances(instance);
    ReleaseVoices(instance, true);
    for (const auto& [track, system] : instance->particles)
        if (system != -1)
            ParticleSystem_Destroy(system);
    instance->particles.clear();
    instance->particleKeys.clear();
    g_Instances.Remove(instance);
}

void SequenceManager_FreeInstances()
{
    for (CSequenceInstance* i : std::vector<CSequenceInstance*>(g_Instances.slots))
        SequenceManager_DestroyInstance(i);
    g_Instances.Clear();
    g_PendingMessages.clear();
    g_PendingMoments.clear();
    g_PendingSpriteMessages.clear();
}

// --- the head -------------------------------------------------------------------------------------

namespace {

float PositiveRemainder(float x, float L)
{
    if (L <= 0.0f || (x >= 0.0f && x < L))
        return x;
    const float r = std::fmod(x, L);
    return std::fmod(r + L, L);
}

double GameFps() { return FrameTimer_GetFPS(&g_GameSpeedTimer); }

} // namespace

void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped)
{
    *finished = false;
    const float L = sequence->length;
    float& h = *head;
    switch (sequence->loopmode) {
    case 0:
        if (h <= 0.0f) {
            h = 0.0f;
            if (*direction < 0.0f)
                *finished = *wrapped = true;
        } else if (h >= L) {
            h = L;
            if (*direction > 0.0f)
                *finished = *wrapped = true;
        }
        break;
    case 1:
        if (h < 0.0f || h >= L) {
            h = PositiveRemainder(h, L);
            *wrapped = true;
        }
        break;
    case 2:
        if (h < 0.0f || h >= L) {
            const float a = std::fabs(h);
            const float r = PositiveRemainder(a, L);
            const double n = L > 0.0f ? std::floor(double(a) / double(L)) : 0.0;
            if (std::fmod(n, 2.0) == 1.0) {
                h = L - r;
                *direction = -1.0f;
            } else {
                h = r;
                *direction = 1.0f;
            }
            *wrapped = true;
        }
        break;
    default:
        break;
    }
}

// --- matrices -------------------------------------------------------------------------------------

namespace {

using Matrix = float[16];

void Identity(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out = a x b (row vectors: a applies first).
void Multiply(const float* a, const float* b, float* out)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// T(-ox, -oy) x S(sx, sy) x R(angle) x T(x, y).
void Compose(float* m, float x, float y, float sx, float sy, float angle, float ox, float oy)
{
    const float a = angle * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    Identity(m);
    m[0] = sx * c;
    m[1] = -sx * s;
    m[4] = sy * s;
    m[5] = sy * c;
    m[12] = -ox * m[0] - oy * m[4] + x;
    m[13] = -ox * m[1] - oy * m[5] + y;
}

} // namespace

void SequenceNode_ComposeLocal(TrackEvalNode* n)
{
    Compose(n->matrix, n->posX, n->posY, n->scaleX, n->scaleY, n->rotation, n->originX, n->originY);
}

void SequenceMatrix_Decompose(const float* world, float rotation, float* angle, float* sx, float* sy)
{
    *angle = -std::atan2(world[1], world[0]) * 57.295776f;
    *sx = std::hypot(world[0], world[1]);
    *sy = std::hypot(world[4], world[5]);
    if (world[0] * world[5] - world[1] * world[4] < 0.0f) {
        if (std::fabs(*angle - rotation) > 0.0001f) {
            *angle -= 180.0f;
            *sx = -*sx;
        } else {
            *sy = -*sy;
        }
    }
}

// --- track instances ------------------------------------------------------------------------------

namespace {

template <class F>
void WalkKeys(CSequenceTrack* track, int32_t type, F&& f)
{
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    if (track->type != type || store == nullptr)
        return;
    for (int32_t i = 0; i < store->Count(); ++i) {
        CKeyframe* k = store->keyframes[size_t(i)];
        PathScope keyframe(k);
        for (CTrackKey* key : k->channels) {
            PathScope channel(key);
            f(i, k, key);
        }
    }
}

// Walks a track list as the set-up does: clip masks' parts, nested
// sequences, then sub-tracks; `visit` sees each track with the path at it.
template <class F>
void WalkTracks(const std::vector<CSequenceTrack*>& tracks, F&& visit, int depth = 0)
{
    if (depth > 32) // nested sequences may name each other
        return;
    for (CSequenceTrack* t : tracks) {
        PathScope scope(t);
        visit(t);
        if (t->type == kTrackClipMask)
            for (CSequenceTrack* part : {t->mask, t->subject})
                if (part != nullptr)
                    WalkTracks(std::vector<CSequenceTrack*>{part}, visit, depth + 1);
        if (t->type == kTrackSequence)
            WalkKeys(t, kTrackSequence, [&](int32_t, CKeyframe*, CTrackKey* key) {
                if (CSequence* nested = SequenceManager_GetSequence(key->index)) {
                    PathScope in(nested);
                    WalkTracks(nested->tracks, visit, depth + 1);
                }
            });
        WalkTracks(t->subTracks, visit, depth + 1);
    }
}

CInstance* CreateTrackInstance(CSequenceInstance* owner, int32_t object, int32_t layerId)
{
    CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        return nullptr;
    CLayer* layer = layerId != -1 ? Layer_Find(room, layerId) : nullptr;
    CInstance* i = layer != nullptr ? Room_CreateInstanceOnLayer(room, 0.0f, 0.0f, layer, object)
                                    : Room_CreateInstanceAtDepth(room, 0.0f, 0.0f, 0, object);
    if (i != nullptr) {
        i->flags |= 0x830000;
        i->sequenceInstance = owner;
        GC_WriteBarrier(i, owner);
    }
    return i;
}

void CreateTrackInstances(CSequenceInstance* instance, const std::vector<CSequenceTrack*>& tracks, int32_t filter,
                          int32_t replacement, int32_t layerId)
{
    WalkTracks(tracks, [&](CSequenceTrack* t) {
        WalkKeys(t, kTrackInstance, [&](int32_t, CKeyframe*, CTrackKey* key) {
            if (key->index == -1)
                return;
            auto found = instance->instances.find(g_Path);
            if (filter == -3 || filter == key->index) {
                if (found != instance->instances.end()) {
                    if (found->second.owned)
                        if (CInstance* old = LiveInstance(found->second.instanceId))
                            Instance_Destroy(old, true);
                    instance->instances.erase(found);
                }
                CSequenceInstance::TrackInstance entry;
                if (replacement > 9999)
                    entry.instanceId = replacement;
                else
                    entry = {replacement, -1, true};
                instance->instances[g_Path] = entry;
                return;
            }
            if (found != instance->instances.end()) {
                if (found->second.objectIndex != -1 && found->second.instanceId == -1)
                    if (CInstance* made = CreateTrackInstance(instance, found->second.objectIndex, layerId))
                        found->second.instanceId = made->id;
                return;
            }
            CInstance* made = CreateTrackInstance(instance, key->index, layerId);
            instance->instances[g_Path] = {-1, made != nullptr ? made->id : -1, true};
        });
    });
}

void CreateAudioEmitters(CSequenceInstance* instance, const std::vector<CSequenceTrack*>& tracks)
{
    WalkTracks(tracks, [&](CSequenceTrack* t) {
        WalkKeys(t, kTrackAudio, [&](int32_t, CKeyframe*, CTrackKey* key) {
            if (key->index == -1 || instance->voices.count(g_Path) != 0)
                return;
            const int32_t emitter = Audio_CreateEmitter();
            if (Audio_EmitterExists(emitter))
                instance->voices[g_Path] = {-1, 1, emitter};
        });
    });
}

void AttachTrackInstances(CSequenceInstance* instance, bool attach)
{
    for (auto& [path, entry] : instance->instances)
        if (CInstance* i = LiveInstance(entry.instanceId)) {
            if (attach)
                i->flags |= kInSequence;
            else
                i->flags &= ~kInSequence;
            i->sequenceInstance = attach ? instance : nullptr;
            if (attach)
                GC_WriteBarrier(i, instance);
        }
}

} // namespace

void SequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t object, int32_t replacement)
{
    CSequence* s = instance != nullptr ? SequenceManager_GetSequence(instance->sequence) : nullptr;
    if (s == nullptr)
        return;
    PathScope scope(s);
    CreateTrackInstances(instance, s->tracks, object, replacement, -1);
}

void SequenceInstance_Pause(CSequenceInstance* instance)
{
    if (instance->paused)
        return;
    instance->paused = true;
    for (const auto& [path, voice] : instance->voices)
        if (voice.voice != -1)
            Audio_PauseSound(voice.voice);
    AttachTrackInstances(instance, false);
}

void SequenceInstance_Play(CSequenceInstance* instance)
{
    if (!instance->paused)
        return;
    instance->paused = false;
    for (const auto& [path, voice] : instance->voices)
        if (voice.voice != -1)
            Audio_ResumeSound(voice.voice);
}

// --- evaluation -----------------------------------------------------------------------------------

namespace {

struct EvalContext {
    CSequenceInstance* instance;
    CLayerSequenceElement* element;
    CLayer* layer;
    float fps;
};

void EvaluateTracks(EvalContext& c, CSequence* sequence, TrackEvalNode** slot, TrackEvalNode* parent,
                    float* world, CSequenceTrack* parentTrack, const std::vector<CSequenceTrack*>& tracks,
                    float head, float previous, float direction, bool force, int depth);

void ReadColour(CSequenceTrack* t, float head, float length, uint32_t fallback, float* out)
{
    uint32_t colour = fallback;
    SequenceTrack_EvaluateColour(t, head, length, &colour);
    for (int k = 0; k < 4; ++k)
        out[k] = float((colour >> (8 * k)) & 0xFF) / 255.0f;
}

void EvaluateParameters(CSequenceTrack* track, float head, float length, TrackEvalNode* n, uint32_t allowed)
{
    constexpr uint32_t kOriginBit = 1u << 16;
    uint32_t creation = n->creationMask & allowed & ~kOriginBit;
    n->creationMask = creation;
    n->originX = n->originY = 0.0f;
    n->paramMask = 0;
    n->givenFlags = 0;
    for (CSequenceTrack* p : track->subTracks) {
        if (!p->IsParameter() || p->disabled)
            continue;
        const int32_t id = p->subType;
        if (id < 0 || id > 31)
            continue;
        const uint32_t bit = 1u << id;
        if (p->creationTrack) {
            if ((creation & bit) != 0)
                continue;
            if ((n->paramMask & bit) == 0)
                creation |= bit;
            else
                continue; // never overrides a value set earlier in this pass
        } else {
            creation &= ~bit;
        }
        const bool real = p->type == kTrackReal;
        auto channel = [&](int32_t row, float* into) { SequenceTrack_EvaluateLinked(p, row, head, length, into); };
        switch (id) {
        case 5: if (real) channel(0, &n->gain); break;
        case 6: if (real) channel(0, &n->pitch); break;
        case 7: if (real) channel(0, &n->falloff); break;
        case 8: channel(0, &n->rotation); break;
        case 9: ReadColour(p, head, length, 0u, n->add); break;
        case 10: ReadColour(p, head, length, 0xFFFFFFFFu, n->mul); break;
        case 14: channel(0, &n->posX); channel(1, &n->posY); break;
        case 15: channel(0, &n->scaleX); channel(1, &n->scaleY); break;
        case 16: channel(0, &n->originX); channel(1, &n->originY); break;
        case 17:
            if (!real)
                break;
            channel(0, &n->imageSpeed);
            n->givenFlags |= 4;
            n->imageIndexFromSpeed = -1.0f;
            if (track->type == kTrackGraphic || track->type == kTrackInstance)
                if (CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track)) {
                    const int32_t k = store->FindKeyAt(head, length);
                    float integral;
                    if (k >= 0 && ParameterTrack_Integrate(SequenceTrack_GetLinkedTrack(p) != nullptr
                                                               ? SequenceTrack_GetLinkedTrack(p)
                                                               : p,
                                                           0, store->keyframes[size_t(k)]->frame, head, &integral))
                        n->imageIndexFromSpeed = integral;
                }
            break;
        case 18:
            if (real) {
                channel(0, &n->imageIndex);
                n->givenFlags |= 8;
            }
            break;
        case 20: if (real) { channel(0, &n->frameSize[0]); channel(1, &n->frameSize[1]); } break;
        case 21: case 22: case 23: if (real) channel(0, &n->spacing[id - 21]); break;
        default: continue;
        }
        n->paramMask |= bit;
    }
    n->creationMask = creation & allowed & ~kOriginBit;
}

} // namespace

CTrackKey* SequenceTrack_KeyAt(CSequenceTrack* track, float head, float length, int32_t* index)
{
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    const int32_t k = store != nullptr ? store->FindKeyAt(head, length) : -1;
    if (index != nullptr)
        *index = k;
    return k >= 0 ? store->keyframes[size_t(k)]->First() : nullptr;
}

namespace {

void GraphicTrack_Evaluate(CSequence* sequence, TrackEvalNode* n, CSequenceTrack* track, float head,
                           bool changed)
{
    n->spriteIndex = -1;
    const CTrackKey* key = SequenceTrack_KeyAt(track, head, sequence->length);
    if (key == nullptr || !Sprite_Exists(key->index))
        return;
    n->spriteIndex = key->index;
    if (changed) {
        const CSprite* sprite = Sprite_Lookup(key->index);
        if ((n->givenFlags & 1) == 0)
            n->originX += float(sprite->xoffset);
        if ((n->givenFlags & 2) == 0)
            n->originY += float(sprite->yoffset);
    }
}

void InstanceTrack_Evaluate(EvalContext& c, CSequence* sequence, TrackEvalNode* n, CSequenceTrack* track,
                            const float* world, float head)
{
    n->instanceId = -4;
    n->shownInstances.clear();
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    if (store == nullptr)
        return;
    float angle, sx, sy;
    SequenceMatrix_Decompose(world, n->rotation, &angle, &sx, &sy);
    const int32_t active = store->FindKeyAt(head, sequence->length);
    const uint32_t elementMask = c.element != nullptr ? c.element->changedMask : 0;
    const bool layerOffset = c.layer != nullptr && (c.layer->xOffset != 0.0f || c.layer->yOffset != 0.0f);
    WalkKeys(track, kTrackInstance, [&](int32_t i, CKeyframe*, CTrackKey*) {
        auto found = c.instance->instances.find(g_Path);
        if (found == c.instance->instances.end())
            return;
        CInstance* inst = LiveInstance(found->second.instanceId);
        if (inst == nullptr)
            return;
        inst->flags |= kInSequence | kSequenceDriven;
        inst->sequenceInstance = c.instance;
        GC_WriteBarrier(inst, c.instance);
        if (i != active) {
            inst->flags &= ~INSTANCE_VISIBLE;
            return;
        }
        n->instanceId = inst->id;
        n->shownInstances.push_back(inst->id);
        inst->flags |= INSTANCE_VISIBLE;
        const uint32_t both = n->paramMask | elementMask;
        if ((both & 0x4000) != 0 || layerOffset)
            inst->SetPosition(world[12], world[13]);
        if ((both & 0x100) != 0)
            inst->image_angle = angle;
        if ((both & 0x8000) != 0) {
            inst->image_xscale = sx;
            inst->image_yscale = sy;
        }
        if ((n->paramMask & 0x400) != 0) {
            uint32_t blend = 0;
            for (int ch2 = 0; ch2 < 3; ++ch2)
                blend |= (uint32_t(int32_t(255.0f * n->mul[ch2])) & 0xFF) << (8 * ch2);
            inst->image_blend = blend;
            inst->image_alpha = n->mul[3];
        }
        if ((n->paramMask & 0x20000) != 0)
            inst->image_speed = n->imageSpeed;
        if ((n->paramMask & 0x40000) != 0)
            inst->image_index = n->imageIndex;
    });
}

void SequenceTrack_Evaluate(EvalContext& c, CSequence* sequence, TrackEvalNode* n, CSequenceTrack* track,
                            float* world, float head, float previous, float direction, bool changed, int phase,
                            int depth)
{
    if (phase == 1) {
        n->nested = nullptr;
        n->nestedId = -1;
    }
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    if (store == nullptr)
        return;
    int32_t first[2], last[2];
    const float speed = std::fabs(sequence->playbackSpeed);
    const float dir = sequence->playbackSpeed < 0.0f ? -direction : direction;
    store->FindInRange(sequence->loopmode, speed, sequence->length, previous, head, dir, first, last, false,
                       c.instance->wrapped);
    // The keys the head is inside now, whatever the travel crossed.
    const int32_t inside = store->FindKeyAt(head, sequence->length);
    std::vector<int32_t> indices;
    for (int pair = 0; pair < 2; ++pair)
        if (first[pair] >= 0)
            for (int32_t i = std::min(first[pair], last[pair]); i <= std::max(first[pair], last[pair]); ++i)
                indices.push_back(i);
    if (inside >= 0)
        indices.push_back(inside);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int32_t i : indices) {
        CKeyframe* k = store->keyframes[size_t(i)];
        CTrackKey* key = k->First();
        CSequence* nested = key != nullptr ? SequenceManager_GetSequence(key->index) : nullptr;
        if (nested == nullptr)
            continue;
        PathScope kf(k), ch(key), in(nested);
        const float start = k->frame;
        const float span = k->stretch ? (i + 1 < store->Count() ? store->keyframes[size_t(i) + 1]->frame
                                                                 : sequence->length) -
                                            start
                                      : k->length;
        const float th = std::trunc(head);
        if (!(start <= th && th < start + span))
            continue;
        if (phase == 1) {
            if (changed) {
                if ((n->givenFlags & 1) == 0)
                    n->originX += nested->xorigin;
                if ((n->givenFlags & 2) == 0)
                    n->originY += nested->yorigin;
            }
            continue;
        }
        n->nested = nested;
        n->nestedId = nested->index;
        GC_WriteBarrier(n, nested);
        float P = 1.0f;
        if (sequence->playbackSpeed != 0.0f) {
            P = nested->playbackSpeed;
            if (sequence->playbackSpeedType == 0)
                P /= sequence->playbackSpeed;
        }
        float local = (std::clamp(head, start, start + span) - start) * P;
        const float old = (std::clamp(previous, start, start + span) - start) * P;
        float localDir = head < previous ? -1.0f : 1.0f;
        bool unusedFinished = false, unusedWrapped = false;
        Sequence_WrapHeadPosition(nested, &local, &localDir, &unusedFinished, &unusedWrapped);
        EvaluateTracks(c, nested, &n->firstChild, n, world, track, nested->tracks, local, old, localDir, changed,
                       depth + 1);
    }
}

void AudioTrack_Evaluate(EvalContext& c, CSequence* sequence, TrackEvalNode* n, CSequenceTrack* track,
                         const float* world, float head, float previous, float direction)
{
    n->emitterId = n->voiceId = -1;
    CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(track);
    if (store == nullptr)
        return;
    const float gain = c.instance->volume * n->gain * sequence->volume;
    int32_t active = store->FindKeyAt(head, sequence->length);
    if (c.instance->finished || c.instance->paused || track->invisible)
        active = -1;
    WalkKeys(track, kTrackAudio, [&](int32_t i, CKeyframe* k, CTrackKey* key) {
        auto found = c.instance->voices.find(g_Path);
        if (found == c.instance->voices.end())
            return;
        CSequenceInstance::Voice& v = found->second;
        if (i != active) {
            if (v.voice != -1)
                Audio_StopSound(v.voice);
            v.voice = -1;
            return;
        }
        // A voice ends when the head stops moving the way it started or turns.
        if (v.voice != -1 && (float(v.direction) * direction <= 0.0f || (head - previous) * float(v.direction) <= 0.0f)) {
            Audio_StopSound(v.voice);
            v.voice = -1;
        }
        if (v.voice == -1) {
            v.direction = direction < 0.0f ? -1 : 1;
            SoundPlayRequest request;
            SoundPlayRequest_Init(&request, v.emitter, key->index, key->playbackMode == 0, 1.0f);
            v.voice = Audio_PlayVoice(request);
            if (v.voice != -1) {
                const float r = sequence->playbackSpeed * c.instance->speedScale;
                const float offset = v.direction > 0 ? head - k->frame
                                                     : std::max(0.0f, store->KeyLength(i, sequence->length) - 1.0f +
                                                                          k->frame - head);
                Audio_SetTrackPosition(v.voice, r > 0.0f ? offset / r : offset);
            }
        }
        if (Audio_EmitterExists(v.emitter)) {
            Audio_EmitterSetGain(v.emitter, gain);
            Audio_EmitterSetPitch(v.emitter, n->pitch);
            Audio_EmitterSetPosition(v.emitter, world[12], world[13], 0.0f);
        }
        n->emitterId = v.emitter;
        n->voiceId = v.voice;
    });
}

// The particle system of the key covering the head: made from its asset
// (replaced when the key changes), never updated by itself, stepped here
// once a step and re-burst when the head wraps.
void ParticleTrack_Evaluate(EvalContext& c, CSequence* sequence, CSequenceTrack* track, const float* world,
                            float head)
{
    const CTrackKey* key = SequenceTrack_KeyAt(track, head, sequence->length);
    if (key == nullptr)
        return;
    int32_t& system = c.instance->particles.try_emplace(track->trackId, -1).first->second;
    const CTrackKey*& shown = c.instance->particleKeys[track->trackId];
    if (shown != key) {
        if (system != -1)
            ParticleSystem_Destroy(system);
        system = ParticleSystemAsset_Get(key->index) != nullptr
                     ? ParticleSystem_CreateFromAsset(key->index, c.layer != nullptr ? c.layer->id : -1, false, nullptr)
                     : -1;
        shown = key;
        if (ParticleSystem* s = ParticleSystem_Get(system)) {
            s->autoUpdate = false;
            s->autoDraw = false; // the element draws it
        }
    }
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    s->x = world[12];
    s->y = world[13];
    if (c.instance->wrapped)
        for (size_t e = 0; e < s->emitters.size(); ++e) {
            const ParticleEmitter& emitter = *s->emitters[e];
            if (emitter.alive && emitter.mode == 1 && emitter.number != 0)
                ParticleEmitter_Emit(system, int32_t(e), emitter.type, emitter.number);
        }
    ParticleSystem_Update(system);
}

void Inherit(TrackEvalNode* n, const TrackEvalNode* parent)
{
    const uint32_t own = n->paramMask, from = parent->paramMask;
    const uint32_t only = from & ~own;
    n->paramMask = from | own;
    for (int k = 0; k < 4; ++k) {
        if ((only & 0x400) != 0)
            n->mul[k] = parent->mul[k];
        else if ((from & 0x400) != 0)
            n->mul[k] *= parent->mul[k];
        if ((only & 0x200) != 0)
            n->add[k] = parent->add[k];
        else if ((from & 0x200) != 0)
            n->add[k] += parent->add[k];
    }
    const struct {
        uint32_t bit;
        float TrackEvalNode::*field;
        bool add;
    } kScalars[] = {{0x20, &TrackEvalNode::gain, false},
                    {0x40, &TrackEvalNode::pitch, false},
                    {0x80, &TrackEvalNode::falloff, false},
                    {0x20000, &TrackEvalNode::imageSpeed, false},
                    {0x40000, &TrackEvalNode::imageIndex, true}};
    for (const auto& s : kScalars) {
        if ((only & s.bit) != 0)
            n->*s.field = parent->*s.field;
        else if ((from & s.bit) != 0)
            n->*s.field = s.add ? n->*s.field + parent->*s.field : n->*s.field * parent->*s.field;
    }
}

void EvaluateTracks(EvalContext& c, CSequence* sequence, TrackEvalNode** slot, TrackEvalNode* parent,
                    float* world, CSequenceTrack* parentTrack, const std::vector<CSequenceTrack*>& tracks,
                    float head, float previous, float direction, bool force, int depth)
{
    if (depth > 32)
        return;
    for (CSequenceTrack* track : tracks) {
        if (track->IsParameter() || track->disabled)
            continue;
        PathScope scope(track);
        TrackEvalNode* n = *slot;
        if (n == nullptr) {
            n = new TrackEvalNode();
            *slot = n;
            n->parentNode = parent;
            if (parent != nullptr)
                GC_WriteBarrier(n, parent);
            GC_WriteBarrier(c.instance, n); // the collector reaches every node through the instance's first
        }
        n->track = track;
        GC_WriteBarrier(n, track);
        const bool changed = force || n->lastHead != head;
        if (changed) {
            const uint32_t allowed = parent == nullptr ? ~0u : (~parent->paramMask | parent->creationMask);
            EvaluateParameters(track, head, sequence->length, n, allowed);
            n->lastHead = head;
        }
        if (track->type == kTrackGraphic)
            GraphicTrack_Evaluate(sequence, n, track, head, changed);
        if (track->type == kTrackSequence)
            SequenceTrack_Evaluate(c, sequence, n, track, world, head, previous, direction, changed, 1, depth);
        if (changed) {
            Compose(n->matrix, n->posX, n->posY, n->scaleX, n->scaleY, n->rotation, n->originX, n->originY);
            if (parent != nullptr && parentTrack != nullptr && (parentTrack->traits & 1) == 0) {
                float t[16];
                Identity(t);
                t[12] = parent->originX;
                t[13] = parent->originY;
                Multiply(n->matrix, t, n->matrix);
            }
            if (parent != nullptr)
                Inherit(n, parent);
        }
        float saved[16];
        std::memcpy(saved, world, sizeof saved);
        Multiply(n->matrix, world, world);
        std::memcpy(n->world, world, sizeof n->world);
        switch (track->type) {
        case kTrackSequence:
            SequenceTrack_Evaluate(c, sequence, n, track, world, head, previous, direction, changed, 2, depth);
            break;
        case kTrackInstance:
            InstanceTrack_Evaluate(c, sequence, n, track, world, head);
            break;
        case kTrackAudio:
            AudioTrack_Evaluate(c, sequence, n, track, world, head, previous, direction);
            break;
        case kTrackParticle:
            ParticleTrack_Evaluate(c, sequence, track, world, head);
            break;
        default:
            break;
        }
        if (!track->subTracks.empty())
            EvaluateTracks(c, sequence, &n->firstChild, n, world, track, track->subTracks, head, previous,
                           direction, changed, depth + 1);
        std::memcpy(world, saved, sizeof saved);
        slot = &n->next;
    }
}

// --- crossed keys ---------------------------------------------------------------------------------

template <class F>
void CollectCrossed(const CKeyFrameStore* store, const CSequence* s, float speedScale, float direction,
                    float fps, float from, float to, bool wrapped, F&& add)
{
    if (store == nullptr || store->Count() == 0)
        return;
    float v = s->playbackSpeed;
    if (s->playbackSpeedType == 0)
        v = fps != 0.0f ? v / fps : 0.0f;
    if (speedScale != 0.0f)
        v *= speedScale;
    const float dir = v < 0.0f ? -direction : direction;
    int32_t first[2], last[2];
    const float rate = v != 0.0f ? 1.0f / std::fabs(v) : 0.0f;
    if (!store->FindInRange(s->loopmode, rate, s->length, from, to, dir, first, last, true, wrapped))
        return;
    for (int pair = 0; pair < 2; ++pair) {
        if (first[pair] < 0)
            continue;
        const int32_t step = first[pair] <= last[pair] ? 1 : -1;
        for (int32_t i = first[pair];; i += step) {
            add(store->keyframes[size_t(i)]);
            if (i == last[pair])
                break;
        }
    }
}

} // namespace

void Sequence_CollectEvents(CSequence* sequence, int32_t id, float fps, float multiplier, float direction,
                            float from, float to)
{
    if (sequence == nullptr)
        return;
    CollectCrossed(sequence->messageEventKeyframes, sequence, multiplier, direction, fps, from, to, false,
                   [&](const CKeyframe* k) { g_PendingSpriteMessages.push_back({k, id}); });
}

// --- the step ---------------------------------------------------------------------------------------

void SequenceInstance_Step(CLayerSequenceElement* element, bool fromDraw)
{
    CSequenceInstance* instance = SequenceManager_GetInstance(element->instanceId);
    if (instance == nullptr)
        return;
    if (element->changedMask == 0 && (fromDraw || instance->finished || (instance->paused && instance->started)))
        return;
    const float fps = float(GameFps());
    instance->wrapped = false;
    CSequence* sequence = SequenceManager_GetSequence(instance->sequence);
    CRoom* room = Instances_CurrentRoom();
    CLayer* layer = nullptr;
    if (room != nullptr)
        Layer_FindElementWithLayer(room, element->id, &layer);
    if (!instance->started) {
        if (sequence != nullptr) {
            PathScope scope(sequence);
            CreateTrackInstances(instance, sequence->tracks, -1, -1, layer != nullptr ? layer->id : -1);
            CreateAudioEmitters(instance, sequence->tracks);
        }
        instance->started = true;
    }
    if (sequence == nullptr)
        return;
    PathScope scope(sequence);
    instance->lastHeadPosition = instance->headPosition;
    const bool moving = !fromDraw && !instance->paused && !instance->finished;
    if (moving) {
        const double v = sequence->playbackSpeedType != 0 ? double(sequence->playbackSpeed)
                         : fps != 0.0f                   ? double(sequence->playbackSpeed) / double(fps)
                                                         : 0.0;
        instance->headPosition += float(double(instance->speedScale) * instance->headDirection * v);
    }
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(sequence, &instance->headPosition, &instance->headDirection, &finished, &wrapped);
    instance->wrapped = wrapped;
    float world[16];
    const float lx = layer != nullptr ? layer->xOffset : 0.0f, ly = layer != nullptr ? layer->yOffset : 0.0f;
    Compose(world, element->x + lx, element->y + ly, element->xscale, element->yscale, element->angle,
            sequence->xorigin, sequence->yorigin);
    EvalContext c{instance, element, layer, fps};
    EvaluateTracks(c, sequence, &instance->activeTracks, nullptr, world, nullptr, sequence->tracks,
                   instance->headPosition, instance->lastHeadPosition, instance->headDirection, false, 0);
    if (moving) {
        CollectCrossed(sequence->messageEventKeyframes, sequence, instance->speedScale, instance->headDirection,
                       fps, instance->lastHeadPosition, instance->headPosition, instance->wrapped,
                       [&](const CKeyframe* k) { g_PendingMessages.push_back({k, element->id}); });
        CollectCrossed(sequence->momentKeyframes, sequence, instance->speedScale, instance->headDirection, fps,
                       instance->lastHeadPosition, instance->headPosition, instance->wrapped,
                       [&](const CKeyframe* k) { g_PendingMoments.emplace_back(k, instance); });
    }
    if (finished) {
        AttachTrackInstances(instance, false);
        ReleaseVoices(instance, false);
    }
    instance->finished = finished;
    element->changedMask = 0;
}

// --- events and broadcasts ------------------------------------------------------------------------

namespace {

// Calls the member `name` of the holder (a sequence or a moment key) with
// the sequence instance as self, when it holds a method.
void CallMember(TBObjectBase* holder, const char* name, CSequenceInstance* instance)
{
    if (holder == nullptr || !TBObjectBase_HasMember(holder, name) || g_ValueCodeHooks.callMethod == nullptr)
        return;
    RValue member;
    RValue_Set(&member, KIND_UNDEFINED, 0);
    JS_GetPropertyByName(holder, &member, name);
    if (RValue_Kind(&member) == KIND_OBJECT && member.obj != nullptr && RValue_IsCallable(&member)) {
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        g_ValueCodeHooks.callMethod(&member, instance, instance, &result, 0, nullptr);
        RValue_FreeIfRef(&result);
    }
    RValue_FreeIfRef(&member);
}

const char* MethodName(int32_t type, int32_t subtype, bool instanceEvents)
{
    if (type == 3 && subtype >= 0 && subtype <= 2)
        return kSequenceEventMembers[subtype == 0 ? 3 : subtype == 1 ? 4 : 5];
    if (instanceEvents)
        return type == 0 ? kSequenceEventMembers[0] : type == 1 ? kSequenceEventMembers[1]
                                              : type == 12     ? kSequenceEventMembers[2]
                                                               : nullptr;
    if (type == 7 && subtype == 75)
        return kSequenceEventMembers[6];
    if (type == 7 && subtype == 76)
        return kSequenceEventMembers[7];
    return nullptr;
}

void Broadcast(const std::vector<PendingMessage>& pending, const char* eventType)
{
    for (size_t e = 0; e < pending.size(); ++e) {
        const CTrackKey* key = pending[e].keyframe != nullptr ? pending[e].keyframe->First() : nullptr;
        if (key == nullptr)
            continue;
        for (size_t m = 0; m < key->events.size(); ++m) {
            const std::string message = key->events[m]; // the key may go while the events run
            g_EventDataMap = DS_Map_CreateWithPairs(3, "event_type", 0.0, eventType, "element_id",
                                                    double(pending[e].id), nullptr, "message", 0.0,
                                                    message.c_str());
            SequenceManager_PerformEvent(Instances_CurrentRoom(), 7, 76);
            const int64_t pass = EventPass_Begin();
            EventList_Walk(EVENT_OTHER, 76, pass,
                           [](CInstance* i) { Event_Perform(i, i, EVENT_OTHER, 76); });
            DS_Map_DestroyIndex(g_EventDataMap);
            g_EventDataMap = -1;
        }
    }
}

} // namespace

int32_t Sequence_EventDataMap() { return g_EventDataMap; }

void SequenceManager_PerformInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    if (instance == nullptr)
        return;
    if (const char* name = MethodName(type, subtype, true))
        CallMember(SequenceManager_GetSequence(instance->sequence), name, instance);
}

void SequenceManager_PerformEvent(CRoom* room, int32_t type, int32_t subtype)
{
    const char* name = MethodName(type, subtype, false);
    if (room == nullptr || name == nullptr)
        return;
    for (int32_t i = 0; i < room->sequenceElementIds.count; ++i) {
        auto* element = static_cast<CLayerSequenceElement*>(
            Layer_FindElementWithLayer(room, room->sequenceElementIds.items[i], nullptr));
        if (element == nullptr || element->kind != kLayerElementSequence)
            continue;
        CSequenceInstance* instance = SequenceManager_GetInstance(element->instanceId);
        if (instance == nullptr || instance->paused || instance->finished)
            continue;
        CallMember(SequenceManager_GetSequence(instance->sequence), name, instance);
    }
}

void SequenceManager_Step(CRoom* room)
{
    g_PendingMessages.clear();
    g_PendingMoments.clear();
    if (room == nullptr)
        return;
    for (int32_t i = 0; i < room->sequenceElementIds.count; ++i) {
        CLayerElementBase* e = Layer_FindElementWithLayer(room, room->sequenceElementIds.items[i], nullptr);
        if (e != nullptr && e->kind == kLayerElementSequence)
            SequenceInstance_Step(static_cast<CLayerSequenceElement*>(e), false);
    }
    const std::vector<PendingMessage> messages = std::move(g_PendingMessages);
    Broadcast(messages, "sequence event");
    const auto moments = std::move(g_PendingMoments);
    g_PendingMoments.clear();
    for (const auto& [keyframe, instance] : moments) {
        CTrackKey* key = keyframe != nullptr ? keyframe->First() : nullptr;
        if (key != nullptr && SequenceManager_GetInstance(instance->id) == instance)
            CallMember(key, "event", instance);
    }
}

void SpriteSequence_PostBroadcastMessages()
{
    const std::vector<PendingMessage> messages = std::move(g_PendingSpriteMessages);
    g_PendingSpriteMessages.clear();
    Broadcast(messages, "sprite event");
}

void SequenceManager_AddRoomSequences(CRoom* room, const int32_t* sequences, int32_t count)
{
    if (room == nullptr || count <= 0)
        return;
    CLayer* layer = Layer_Create(room, 0, "Sequence");
    if (layer == nullptr)
        return;
    Layer_RaiseLoadedId(layer->id);
    for (int32_t i = 0; i < count; ++i) {
        if (!Sequence_Exists(sequences[i]))
            continue;
        CLayerSequenceElement* e = LayerManager_NewSequenceElement();
        e->sequence = sequences[i];
        e->instanceId = -1;
        Layer_AddElement(room, layer, e, false);
    }
}
