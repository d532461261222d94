// Sequences that sprites carry: read from the sprite's record once, the
// sprite taking the sequence's origin; an instance showing such a sprite
// moves a head through the sequence, takes its image from the frames track
// and broadcasts the sequence's messages as sprite events.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "draw/sprite.h"
#include "room/layers.h"
#include "value/console.h"
#include "value/gc.h"

#include <cmath>
#include <unordered_map>

namespace {

struct SpriteSequence {
    const uint8_t* record = nullptr; // the record it was read from: a replaced sprite reads anew
    CSequence* sequence = nullptr;
};
std::unordered_map<int32_t, SpriteSequence> g_SpriteSequences;

void Release(SpriteSequence& entry)
{
    if (entry.sequence == nullptr)
        return;
    if (SequenceObjects_Collected())
        GC_RemoveRootObject(entry.sequence);
    else
        delete entry.sequence;
    entry.sequence = nullptr;
}

CSequenceTrack* FramesTrack(CSequence* s)
{
    // The list holds the first record's track last.
    return s != nullptr && !s->tracks.empty() && s->tracks.back()->type == kTrackSpriteFrames ? s->tracks.back()
                                                                                              : nullptr;
}

} // namespace

CSequence* Sprite_GetSequence(int32_t sprite)
{
    const CSprite* s = Sprite_Lookup(sprite);
    if (s == nullptr || s->sequenceData == nullptr)
        return nullptr;
    SpriteSequence& entry = g_SpriteSequences[sprite];
    if (entry.record == s->sequenceData)
        return entry.sequence;
    Release(entry);
    entry.record = s->sequenceData;
    const GameDataImage& image = g_GameData.image;
    if (s->sequenceData < image.data || s->sequenceData >= image.data + image.size)
        return nullptr;
    auto* sequence = new CSequence();
    if (SequenceObjects_Collected())
        GC_AddRootObject(sequence);
    entry.sequence = sequence;
    if (!Sequence_LoadFromData(sequence, image, uint32_t(s->sequenceData - image.data))) {
        DebugLogConsole.Output("Sprite %d: its sequence is damaged and is not played\n", sprite);
        Release(entry);
    }
    return entry.sequence;
}

void SpriteSequences_Prepare()
{
    for (int32_t i = 0; i < Sprite_Count(); ++i)
        if (CSequence* s = Sprite_GetSequence(i)) {
            CSprite* sprite = Sprite_Lookup(i);
            sprite->xoffset = int32_t(s->xorigin);
            sprite->yoffset = int32_t(s->yorigin);
        }
}

void SpriteSequences_Free()
{
    for (auto& [sprite, entry] : g_SpriteSequences)
        Release(entry);
    g_SpriteSequences.clear();
}

bool SpriteSequence_FirstFrameKey(int32_t sprite, float* head)
{
    CSequenceTrack* frames = FramesTrack(Sprite_GetSequence(sprite));
    CKeyFrameStore* store = frames != nullptr ? SequenceTrack_GetLinkedKeyframeStore(frames) : nullptr;
    if (store == nullptr || store->Count() == 0)
        return false;
    *head = store->keyframes[0]->frame;
    return true;
}

namespace {

void MoveHead(CInstance* instance, CSequence* s, float to, bool resync)
{
    const float from = instance->sequenceHead;
    instance->sequenceHead = to;
    float speed = instance->image_speed * instance->sequenceSpeedScale;
    const float before = speed;
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(s, &instance->sequenceHead, &speed, &finished, &wrapped);
    if (s->loopmode == 2 && (speed > 0.0f) != (before > 0.0f) && before != 0.0f)
        instance->sequenceSpeedScale = -instance->sequenceSpeedScale; // ping-pong turned the head
    if (CSequenceTrack* frames = FramesTrack(s)) {
        const float frame = SpriteFramesTrack_FrameAt(frames, instance->sequenceHead);
        if (frame >= 0.0f)
            instance->image_index = frame;
    }
    if (!resync && s->playbackSpeed != 0.0f && s->messageEventKeyframes->Count() > 0) {
        CRoom* room = Instances_CurrentRoom();
        CLayerElementBase* element = room != nullptr ? Layer_FindInstanceElement(room, instance->id) : nullptr;
        Sequence_CollectEvents(s, element != nullptr ? element->id : -1, float(FrameTimer_GetFPS(&g_GameSpeedTimer)),
                               s->playbackSpeed, before < 0.0f ? -1.0f : 1.0f, from, instance->sequenceHead);
    }
    if (finished || wrapped)
        Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
}

} // namespace

bool SpriteSequence_Advance(CInstance* instance)
{
    CSequence* s = Sprite_GetSequence(instance->sprite_index);
    if (s == nullptr)
        return false;
    // A script that set image_index moves the head to the frame it names.
    if (CSequenceTrack* frames = FramesTrack(s)) {
        CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(frames);
        const float shown = SpriteFramesTrack_FrameAt(frames, instance->sequenceHead);
        const int32_t keys = store != nullptr ? store->Count() : 0;
        const int32_t frameCount = Sprite_Lookup(instance->sprite_index)->num_subimages;
        if (keys > 0 && frameCount > 0 && std::fabs(instance->image_index - shown) > 0.00001f) {
            float fraction = instance->image_index / float(frameCount);
            fraction -= std::floor(fraction);
            const float h = float(keys) * fraction;
            int32_t key = int32_t(h);
            float within = h - float(key);
            if (within + 0.00001f >= 1.0f) {
                ++key;
                within = 0.0f;
            }
            key = std::clamp(key, 0, keys - 1);
            const CKeyframe* k = store->keyframes[size_t(key)];
            MoveHead(instance, s, k->frame + within * k->length, true);
        }
    }
    const double fps = FrameTimer_GetFPS(&g_GameSpeedTimer);
    const double rate = s->playbackSpeedType != 0 ? double(s->playbackSpeed)
                        : fps != 0.0            ? double(s->playbackSpeed) / fps
                                                : 0.0;
    MoveHead(instance, s,
             instance->sequenceHead + float(double(instance->image_speed) * instance->sequenceSpeedScale * rate),
             false);
    return true;
}
