// Sequences that sprites carry: read from the sprite's record once, the
// sprite taking the sequence's origin; an instance showing such a sprite
// moves a head through the sequence, takes its image from the frames track
// and broadcasts the sequence's messages as sprite events.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "draw/graphics_builtins.h"
#include "draw/sprite.h"
#include "room/layers.h"
#include "value/console.h"
#include "value/gc.h"

#include <algorithm>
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
        if (CSequence* s = Sprite_MayHaveSequence(i) ? Sprite_GetSequence(i) : nullptr) {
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

// Moves a sprite's sequence head to `to` and wraps it by the loop mode; a
// ping-pong end turns `direction` (the sign the head moves with). Without
// `resync` the message keys crossed are collected under `id`. The frame
// shown is written to `frame` when the frames track gives one (-1 when its
// keys leave the head uncovered); true when the move finished or wrapped.
bool MoveHead(CSequence* s, float* head, float* direction, float imageSpeed, float to, int32_t id, bool resync,
              float* frame)
{
    const float from = *head;
    *head = to;
    float speed = imageSpeed * *direction;
    const float before = speed;
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(s, head, &speed, &finished, &wrapped);
    if (s->loopmode == 2 && (speed > 0.0f) != (before > 0.0f) && before != 0.0f)
        *direction = -*direction; // ping-pong turned the head
    if (CSequenceTrack* frames = FramesTrack(s))
        *frame = SpriteFramesTrack_FrameAt(frames, *head);
    if (!resync && s->playbackSpeed != 0.0f && s->messageEventKeyframes->Count() > 0)
        Sequence_CollectEvents(s, id, float(FrameTimer_GetFPS(&g_GameSpeedTimer)), s->playbackSpeed,
                               before < 0.0f ? -1.0f : 1.0f, from, *head);
    return finished || wrapped;
}

void MoveHead(CInstance* instance, CSequence* s, float to, bool resync)
{
    int32_t id = -1;
    if (!resync) {
        CRoom* room = Instances_CurrentRoom();
        CLayerElementBase* element = room != nullptr ? Layer_FindInstanceElement(room, instance->id) : nullptr;
        id = element != nullptr ? element->id : -1;
    }
    float frame = -1.0f;
    const bool ended = MoveHead(s, &instance->sequenceHead, &instance->sequenceSpeedScale, instance->image_speed, to,
                                id, resync, &frame);
    if (frame >= 0.0f)
        instance->image_index = frame;
    if (ended)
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

bool SpriteSequence_AdvanceElement(CLayerSpriteElement* element)
{
    CSequence* s = Sprite_GetSequence(element->sprite);
    if (s == nullptr)
        return false;
    const CSprite* sprite = Sprite_Lookup(element->sprite);
    const float fps = float(FrameTimer_GetFPS(&g_GameSpeedTimer));
    const float g = sprite->playbackSpeedType == 1 ? 1.0f : fps;
    const float step = g != 0.0f ? sprite->playbackSpeed / g * element->imageSpeed * element->sequenceDirection : 0.0f;
    float frame = element->imageIndex;
    MoveHead(s, &element->sequencePosition, &element->sequenceDirection, element->imageSpeed,
             element->sequencePosition + step, element->id, false, &frame);
    element->imageIndex = frame;
    return true;
}

bool SpriteSequence_SetElementIndex(CLayerSpriteElement* element, float index)
{
    CSequenceTrack* frames = FramesTrack(Sprite_GetSequence(element->sprite));
    CKeyFrameStore* store = frames != nullptr ? SequenceTrack_GetLinkedKeyframeStore(frames) : nullptr;
    if (store == nullptr || store->Count() == 0)
        return false;
    const float count = float(store->Count());
    float wrapped = std::fmod(index, count);
    if (wrapped < 0.0f)
        wrapped += count;
    const float whole = std::floor(wrapped);
    const CKeyframe* k = store->keyframes[std::min(size_t(whole), store->keyframes.size() - 1)];
    element->sequencePosition = k->frame + (wrapped - whole) * k->length;
    element->imageIndex = wrapped;
    return true;
}

bool SpriteSequence_Info(int32_t sprite, double* speed, double* type, RValue* messages, RValue* frameInfo)
{
    CSequence* s = Sprite_GetSequence(sprite);
    if (s == nullptr)
        return false;
    *speed = s->playbackSpeed;
    *type = s->playbackSpeedType;
    // One struct per item, appended to the array.
    auto add = [](RValue* list, auto fill) {
        RValue item;
        RValue_Set(&item, KIND_UNDEFINED, 0);
        fill(Struct_NewResult(&item));
        Array_Append(list, &item);
        RValue_FreeIfRef(&item);
    };
    if (s->messageEventKeyframes->Count() > 0)
        Array_CreateFromReals(messages, 0, nullptr);
    for (const CKeyframe* k : s->messageEventKeyframes->keyframes)
        for (const CTrackKey* key : k->channels)
            for (const std::string& message : key->events)
                add(messages, [&](TBObjectBase* m) {
                    Struct_AddReal(m, "frame", k->frame);
                    Struct_AddString(m, "message", message.c_str());
                });
    if (CSequenceTrack* frames = FramesTrack(s))
        if (CKeyFrameStore* store = SequenceTrack_GetLinkedKeyframeStore(frames)) {
            Array_CreateFromReals(frameInfo, 0, nullptr);
            for (const CKeyframe* k : store->keyframes)
                add(frameInfo, [&](TBObjectBase* f) {
                    Struct_AddReal(f, "frame", k->frame);
                    Struct_AddReal(f, "duration", k->length);
                    Struct_AddReal(f, "image_index", k->First() != nullptr ? k->First()->index : -1);
                });
        }
    return true;
}
