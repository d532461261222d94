// What the files of the sequence module share among themselves.
#pragma once

#include "sequence/sequence.h"

#include "value/gc.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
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
// doubles when full, and entries are collector roots while the collector
// runs. A slot may be held for an item made later (on its first use): it
// counts as taken, and reads as empty until the item is put in.
template <class T>
struct SlotTable {
    std::vector<T*> slots;
    std::vector<bool> held;
    int32_t live = 0;

    bool Held(int32_t index) const { return index >= 0 && size_t(index) < held.size() && held[size_t(index)]; }
    int32_t Enter(T* item)
    {
        const int32_t slot = Take();
        slots[size_t(slot)] = item;
        if (SequenceObjects_Collected())
            GC_AddRootObject(item);
        return slot;
    }
    // Holds the slot Enter would give; answers it.
    int32_t Hold()
    {
        const int32_t slot = Take();
        if (held.size() < slots.size())
            held.resize(slots.size(), false);
        held[size_t(slot)] = true;
        return slot;
    }
    // Puts the item into the slot held for it.
    void Fill(int32_t index, T* item)
    {
        held[size_t(index)] = false;
        slots[size_t(index)] = item;
        if (SequenceObjects_Collected())
            GC_AddRootObject(item);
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
        held.clear();
        live = 0;
    }

private:
    int32_t Take()
    {
        if (size_t(live) == slots.size())
            slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
        size_t slot = 0;
        while (slots[slot] != nullptr || Held(int32_t(slot)))
            ++slot;
        ++live;
        return int32_t(slot);
    }
};

// What the load's check of a sequence record keeps for building it on its
// first use as the load would have built it: where it is, its name, the
// track ids kept for it (its tracks take them in the order the load gives),
// and its event functions as the load found them.
struct SequencePlan {
    const uint8_t* data = nullptr; // the image the record lies in
    uint32_t size = 0;
    uint32_t at = 0;
    std::optional<std::string> name;
    int32_t firstTrackId = 0, trackCount = 0;
    // Built at load after all: a link to a track outside the record's own,
    // or a curve of a track's (it takes a place in the curve table).
    bool buildAtLoad = false;
    int32_t eventFunctionCount = 0;
    std::vector<std::pair<int32_t, int32_t>> eventFunctions; // kind, function id, in record order
};

// Checks the record at `at` as Sequence_LoadFromData would read it, making
// nothing; the plan's track ids count from `firstTrackId`. False (the same
// words logged) where that read would refuse it.
bool Sequence_CheckRecord(const GameDataImage& image, uint32_t at, int32_t firstTrackId, SequencePlan* plan);
// Builds the sequence of a held slot from its plan; null for a slot not held.
CSequence* Sequence_BuildHeld(int32_t index);
// Holds a table slot for a checked record; answers the slot.
int32_t SequenceManager_HoldSequence(SequencePlan plan);
// The held slot's plan (null for another slot) and the built sequence put in its place.
const SequencePlan* SequenceManager_HeldPlan(int32_t index);
CSequence* SequenceManager_FillHeld(int32_t index);
// The slot's sequence as it is: null for a held slot (nothing is built).
CSequence* SequenceManager_PeekSequence(int32_t index);
// Track ids: the next the counter gives, and `count` of them kept from it (the first answered).
int32_t SequenceTrack_NextId();
int32_t SequenceTrack_ReserveIds(int32_t count);
// Whether the SEQN chunk's records wait for their first use (the load checks them).
bool Sequence_BuildOnFirstUse();
// The per-sequence part of Sequences_Prepare, for a sequence built after it ran.
void Sequence_Prepare(CSequence* sequence);
bool Sequences_Prepared();
