// What the files of the sequence module share among themselves.
#pragma once

#include "sequence/sequence.h"

#include "value/gc.h"

#include <algorithm>
#include <vector>

// The sequence's event members by event kind (0 create ... 6 asynchronous
// system, 7 broadcast message); each holds -1 until a method is bound.
inline constexpr const char* kSequenceEventMembers[] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};
inline constexpr int32_t kSequenceEventMemberCount = 8;

// Sprites' own sequences: read them and give the sprites their origins;
// free them; the start of a frames track; an instance's step of animation.
void SpriteSequences_Prepare();
void SpriteSequences_Free();
bool SpriteSequence_FirstFrameKey(int32_t sprite, float* head);
class CInstance;
bool SpriteSequence_Advance(CInstance* instance);
struct CLayerSpriteElement;
bool SpriteSequence_AdvanceElement(CLayerSpriteElement* element);
// layer_sprite_index on an element whose sprite plays its own frames track:
// the index wrapped into the track's keyframes and the sequence position set
// inside the keyframe it names; false (nothing done) for any other sprite.
bool SpriteSequence_SetElementIndex(CLayerSpriteElement* element, float index);
// sprite_get_info's members from a sprite's own sequence (the hook's form).
struct RValue;
bool SpriteSequence_Info(int32_t sprite, double* speed, double* type, RValue* messages, RValue* frameInfo);

// The first channel key of the keyframe covering the head (its index in
// `index` when given, -1 when none covers it); null when none does.
CTrackKey* SequenceTrack_KeyAt(CSequenceTrack* track, float head, float length, int32_t* index = nullptr);

// Rebuilds a node's local matrix from its position, scale, rotation and origin.
void SequenceNode_ComposeLocal(TrackEvalNode* node);

// Empties the sequence table (each sequence handed to the collector, or deleted).
void SequenceManager_FreeSequences();
// Destroys every sequence instance and empties their table.
void SequenceManager_FreeInstances();
// The pending sprite messages of the frame posted as "sprite event" broadcasts.
void SpriteSequence_PostBroadcastMessages();
// A "Sequence" layer with an element per listed index that names a sequence.
void SequenceManager_AddRoomSequences(CRoom* room, const int32_t* sequences, int32_t count);
// A world matrix as an angle (degrees) and scales; a mirrored matrix keeps
// the node's rotation when it can and flips a scale instead.
void SequenceMatrix_Decompose(const float* world, float rotation, float* angle, float* sx, float* sy);

// A table of objects by slot: the first empty slot is reused, the table
// doubles when full, and entries are collector roots while the collector runs.
template <class T>
struct SlotTable {
    std::vector<T*> slots;
    int32_t live = 0;

    int32_t Enter(T* item)
    {
        if (size_t(live) == slots.size())
            slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
        const size_t slot = size_t(std::find(slots.begin(), slots.end(), nullptr) - slots.begin());
        slots[slot] = item;
        ++live;
        if (SequenceObjects_Collected())
            GC_AddRootObject(item);
        return int32_t(slot);
    }
    T* Get(int32_t index) const { return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)] : nullptr; }
    // Empties the item's slot and hands it to the collector (or deletes it); false when no slot holds it.
    bool Remove(T* item)
    {
        auto it = std::find(slots.begin(), slots.end(), item);
        if (item == nullptr || it == slots.end())
            return false;
        *it = nullptr;
        --live;
        if (SequenceObjects_Collected())
            GC_RemoveRootObject(item);
        else
            delete item;
        return true;
    }
    void Clear()
    {
        for (T* item : std::vector<T*>(slots))
            Remove(item);
        slots.clear();
        live = 0;
    }
};
