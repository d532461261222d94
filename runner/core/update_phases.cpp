#include "core/update_phases.h"

#include "code/profiler.h"
#include "code/script_table.h"
#include "core/command_line.h"
#include "core/async_queue.h"
#include "core/event_dispatch.h"
#include "core/event_phases.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/time_source.h"

#include <vector>

UpdatePhaseHooks g_UpdatePhaseHooks;
bool g_MotionWalksEveryInstance = false;
bool g_ImageAdvanceAsksEverySprite = false;
bool g_BeginStepFollowsLinks = false;

namespace {

template <class... A>
void Call(void (*hook)(A...), A... args)
{
    if (hook != nullptr)
        hook(args...);
}

// The flush after a phase; true when a room change is pending and the update stops.
bool FlushAndCheck()
{
    UpdateActiveLists();
    return g_PendingRoomCode != -1;
}

// What the first phase learns for later ones.
struct StepNotes {
    bool anyPhysicsBound;
    bool anyTimeline;
};
StepNotes g_Notes;

// The frame count the image advance last asked of a sprite. No sprite
// changes while no game code runs, so a walk over many instances of one
// sprite asks it once; the walk forgets the count whenever code may have run
// (an event, a sequence or physics hook). An instance with a skeleton state
// counts its skeleton's frames, never remembered.
struct FrameCountMemo {
    int32_t sprite = -1; // -1: none remembered
    float frames = 0.0f; // as the advance compares it
};

// The sprite hooks the image advance asks in a layered game, null in
// others; taken once a walk (start-up installs them, and no event changes
// them or the game's mode).
struct LayeredAdvance {
    bool (*sequenceAdvance)(CInstance* instance);
    bool (*playback)(int32_t sprite, float* speed, bool* perGameFrame);
};
LayeredAdvance TakeLayeredAdvance()
{
    const UpdatePhaseHooks& h = g_UpdatePhaseHooks;
    return g_GameData.layeredMode ? LayeredAdvance{h.spriteSequenceAdvance, h.spritePlayback} : LayeredAdvance{};
}

[[gnu::always_inline]] inline bool AdvanceImage(CInstance* instance, FrameCountMemo* memo,
                                                const LayeredAdvance& layered);

// The active list's order as an array, taken by the step's first walk and
// read by the next ones while no room list changes: a walk of links waits
// on each instance's memory before it can ask for the next one's, a walk of
// the array asks for several at once (a room of 100,000 instances spent most
// of this walk waiting).
struct ActiveOrder {
    std::vector<CInstance*> instances;
    uint64_t changes = 0;
    bool held = false; // the array is the list's order at `changes`
};
ActiveOrder g_ActiveOrder;
// The walk asks this many instances ahead for the line of the fields it
// reads (from the flags on): a long list's instances come from memory, and
// an instance's few fields take less time than memory takes to answer (at
// eight ahead the lines of a room of 110,000 instances still came late).
constexpr size_t kAhead = 24;

void PrefetchAdvanceFields(const CInstance* i)
{
    __builtin_prefetch(&i->flags, 1);
}

// The physics hook's turn for an instance bound to a body; it may run code:
// the frame count is forgotten.
[[gnu::noinline]] void RememberBodyAngle(CInstance* i, FrameCountMemo* frames)
{
    Call(g_UpdatePhaseHooks.physicsRememberAngle, i);
    g_Notes.anyPhysicsBound = true;
    *frames = FrameCountMemo{};
}

// Previous positions, image advance, what later phases need to know (the
// flags seen gather the instances' flags for those); true when the turn
// called out, to a hook or an event, after which a room list may differ.
[[gnu::always_inline]] inline bool BeginInstance(CInstance* i, FrameCountMemo* frames, FrameCountMemo* memo,
                                                 const LayeredAdvance& layered, uint32_t* flagsSeen)
{
    i->xprevious = i->x;
    i->yprevious = i->y;
    auto advance = [&]() __attribute__((always_inline)) {
        const bool called = AdvanceImage(i, memo, layered);
        *flagsSeen |= i->flags;
        return called;
    };
    // A turn without a body calls out only when its image wraps.
    if (i->physicsBody == nullptr) [[likely]]
        return advance();
    RememberBodyAngle(i, frames);
    advance();
    return true;
}

void BeginStep()
{
    g_Notes = StepNotes{};
    FrameCountMemo frames;
    const bool remember = !g_ImageAdvanceAsksEverySprite;
    FrameCountMemo* memo = remember ? &frames : nullptr;
    const LayeredAdvance layered = TakeLayeredAdvance();
    uint32_t flagsSeen = 0;
    ActiveOrder& order = g_ActiveOrder;
    const uint64_t changes = g_RoomListChanges;
    CInstance* i = g_InstanceHooks.activeFirst();
    // Another room's list has another first instance, or none.
    const bool held = !g_BeginStepFollowsLinks && order.held && order.changes == changes &&
                      !order.instances.empty() && order.instances.front() == i;
    if (held) {
        // Only this walk writes the array: its start is read once.
        CInstance* const* list = order.instances.data();
        const size_t count = order.instances.size();
        // False when an event changed a list: the links go on from the
        // instance that followed this one before (the walk of links takes it
        // first). Only a turn that called out can have changed one.
        auto begin = [&](size_t k, FrameCountMemo* kept, const LayeredAdvance& hooks) __attribute__((always_inline)) {
            if (!BeginInstance(list[k], &frames, kept, hooks, &flagsSeen) || g_RoomListChanges == changes)
                return true;
            order.held = false;
            i = k + 1 < count ? list[k + 1] : nullptr;
            return false;
        };
        // Asking ahead up to the last kAhead, then the rest.
        auto walk = [&](FrameCountMemo* kept, const LayeredAdvance& hooks) __attribute__((always_inline)) {
            const size_t asked = count > kAhead ? count - kAhead : 0;
            size_t k = 0;
            bool whole = true;
            for (; whole && k < asked; ++k) {
                PrefetchAdvanceFields(list[k + kAhead]);
                whole = begin(k, kept, hooks);
            }
            for (; whole && k < count; ++k)
                whole = begin(k, kept, hooks);
            if (whole)
                i = nullptr;
        };
        // Most games have no layered sprites: their walk's turns ask no
        // hooks, and the memo's presence is known to them.
        if (layered.sequenceAdvance != nullptr || layered.playback != nullptr)
            walk(memo, layered);
        else if (remember)
            walk(&frames, LayeredAdvance{});
        else
            walk(nullptr, LayeredAdvance{});
    }
    // The walk of links, taking the order on its way when none was held.
    const bool take = !held && !g_BeginStepFollowsLinks;
    if (take)
        order.instances.clear();
    for (; i != nullptr;) {
        CInstance* next = i->next; // Animation End may destroy the instance
        if (take)
            order.instances.push_back(i);
        BeginInstance(i, &frames, memo, layered, &flagsSeen);
        i = next;
    }
    if (take) {
        order.changes = changes;
        order.held = g_RoomListChanges == changes;
    }
    g_Notes.anyTimeline = (flagsSeen & INSTANCE_TIMELINE_RUNNING) != 0;
}

void StepWithSequences(int32_t kind)
{
    Call(g_UpdatePhaseHooks.sequencesPerformEvent, int32_t(EVENT_STEP), kind);
    CProfileSample sample(PROFILE_MARKER, MARKER_HandleStep);
    HandleStep(kind);
}

// Friction and gravity, the path, then the speed added to the position;
// an instance made during this step's events gets no End of Path yet.
void MoveInstance(CInstance* i, void* step)
{
    i->ApplyFrictionGravity();
    if (i->AdvancePath() && i->creationStep <= *static_cast<const int64_t*>(step))
        Event_Perform(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
    i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
}

void MoveInstances()
{
    CProfileSample sample(PROFILE_MARKER, MARKER_HandleInstanceMovement);
    int64_t c = StepCounter++;
    if (!g_MotionWalksEveryInstance) {
        Instances_MoveNoted(MoveInstance, &c);
        return;
    }
    for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr;) {
        CInstance* next = i->next;
        if (!Instance_StandsStill(i))
            MoveInstance(i, &c);
        i = next;
    }
}

// The phases after the image advance, in order; each is followed by the
// flush, and a pending room change ends the update there.
const UpdatePhaseHooks& H()
{
    return g_UpdatePhaseHooks;
}
void (*const kPhases[])() = {
    [] { StepWithSequences(STEP_BEGIN); },
    [] { Call(H().networkProcess); },
    [] {
        if (g_Notes.anyTimeline)
            TimeLines_Step();
    },
    [] { TimeSources_Update(g_RunClocks.deltaTime); },
    [] {
        CProfileSample sample(PROFILE_MARKER, MARKER_HandleAlarm);
        HandleAlarm();
    },
    [] { Call(H().keyboardEvents); },
    Joystick_HandleEvents,
    [] {
        CProfileSample sample(PROFILE_MARKER, MARKER_HandleMouse);
        Call(H().mouseEvents);
    },
    [] {
        Call(H().effectsStep);
        Call(H().sequencesStep);
        StepWithSequences(STEP_NORMAL);
    },
    [] {
        Call(H().postBroadcastMessages);
        CRoom* room = Instances_CurrentRoom();
        if (room == nullptr)
            return;
        if (!H().roomHasPhysics(room)) {
            MoveInstances();
            return;
        }
        const int32_t rate = g_GameData.layeredMode ? int32_t(FrameTimer_GetFPS(&g_GameSpeedTimer)) : H().roomSpeed(room);
        CProfileSample sample(PROFILE_MARKER, MARKER_PhysicsWorldUpdate);
        Call(H().physicsWorldUpdate, room, rate, g_Notes.anyPhysicsBound);
    },
    [] {
        CProfileSample sample(PROFILE_MARKER, MARKER_HandleOther);
        HandleOther();
    },
    Async_DispatchQueue,
    [] {
        if (CRoom* room = Instances_CurrentRoom(); room != nullptr && !H().roomHasPhysics(room)) {
            CProfileSample sample(PROFILE_MARKER, MARKER_HandleCollision);
            Call(H().collisionEvents);
        }
    },
    [] { StepWithSequences(STEP_END); },
};

// The game speed as the layered image advance reads it.
double GameSpeed()
{
    return FrameTimer_GetFPS(&g_GameSpeedTimer);
}

} // namespace

namespace {

// The frame count asked of the instance's sprite, remembered when there is
// a memo and no skeleton state (whose frames are its own).
[[gnu::noinline]] float AskFrameCount(CInstance* instance, FrameCountMemo* memo)
{
    const float frames = float(instance->GetImageNumber());
    if (memo != nullptr && instance->skeleton == nullptr)
        *memo = FrameCountMemo{instance->sprite_index, frames};
    return frames;
}

// The instance's frame count, from the memo when it holds the instance's
// sprite; the usual turn, the memo's, is the straight line of the advance.
[[gnu::always_inline]] inline float FrameCount(CInstance* instance, FrameCountMemo* memo)
{
    if (__builtin_expect(memo != nullptr && memo->sprite == instance->sprite_index && instance->skeleton == nullptr, 1))
        return memo->frames;
    return AskFrameCount(instance, memo);
}

// The Animation End event as last looked up. Instances of one object follow
// each other: its event looked up once for the run of them, and nothing
// called for an object without one.
EventMemo g_AnimationEnd;

// Whether the instance's object is the one remembered to have no Animation End.
bool LacksAnimationEnd(const CInstance* instance)
{
    const EventMemo& e = g_AnimationEnd;
    return e.event == nullptr && e.objectIndex == instance->object_index && e.version == g_ObjectEventsVersion;
}

// The Animation End event of an instance whose image went past its last
// frame or before its first; out of the image advance's line.
[[gnu::noinline]] void EndAnimation(CInstance* instance, FrameCountMemo* memo)
{
    if (memo != nullptr)
        *memo = FrameCountMemo{};
    Event_PerformRemembered(instance, EVENT_OTHER, OTHER_ANIMATION_END, &g_AnimationEnd);
}

// The advance at the sprite's own playback speed; false when the sprite
// gives none. Out of the line of a game without such sprites.
[[gnu::noinline]] bool AdvanceAtPlayback(CInstance* instance, bool (*playback)(int32_t, float*, bool*))
{
    float speed = 0.0f;
    bool perGameFrame = true;
    if (!playback(instance->sprite_index, &speed, &perGameFrame))
        return false;
    if (perGameFrame) {
        instance->image_index += instance->image_speed * speed;
    } else {
        const double gameSpeed = GameSpeed();
        if (gameSpeed != 0.0)
            instance->image_index += float(speed / gameSpeed) * instance->image_speed;
    }
    return true;
}

// Inline in the step's first walk, which runs it for every instance; true
// when it called out (a layered sprite's hook or the Animation End event).
[[gnu::always_inline]] inline bool AdvanceImage(CInstance* instance, FrameCountMemo* memo,
                                                const LayeredAdvance& layered)
{
    // Sprites backed by a sequence move a sequence head instead.
    if (layered.sequenceAdvance != nullptr && instance->sprite_index >= 0 && layered.sequenceAdvance(instance)) {
        if (memo != nullptr)
            *memo = FrameCountMemo{};
        return true;
    }
    if (layered.playback == nullptr || instance->sprite_index < 0 || !AdvanceAtPlayback(instance, layered.playback))
        instance->image_index += instance->image_speed;
    // A negative index names no sprite: no frames, nothing to look up.
    const float n = instance->sprite_index >= 0 ? FrameCount(instance, memo) : 0.0f;
    if (instance->image_index >= n)
        instance->image_index -= n;
    else if (instance->image_index < 0.0f)
        instance->image_index += n;
    else
        return layered.sequenceAdvance != nullptr || layered.playback != nullptr;
    // An object without the event: nothing runs (a room without sprites
    // wraps every image every step).
    if (LacksAnimationEnd(instance))
        return layered.sequenceAdvance != nullptr || layered.playback != nullptr;
    EndAnimation(instance, memo);
    return true;
}

} // namespace

void Instance_AdvanceImage(CInstance* instance)
{
    AdvanceImage(instance, nullptr, TakeLayeredAdvance());
}

void UpdateActiveLists()
{
    CProfileSample sample(PROFILE_MARKER, MARKER_UpdateActiveLists);
    PendingInstanceLists& p = g_PendingInstances;
    if (p.activation.count > 0) {
        if (CRoom* room = Instances_CurrentRoom())
            g_UpdatePhaseHooks.roomUpdateActiveLists(room);
        p.activation.Clear();
    }
    // Each list is read afresh: committing may not add to it, but keep to its count.
    for (int32_t k = 0; k < p.objectChange.count; ++k) {
        CInstance* i = p.objectChange[k];
        i->CommitObjectChange();
        i->flags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    }
    p.objectChange.Clear();
    if (g_UpdatePhaseHooks.layerDepthChange != nullptr)
        for (int32_t k = 0; k < p.depthChange.count; ++k)
            g_UpdatePhaseHooks.layerDepthChange(p.depthChange[k]);
    p.depthChange.Clear();
    Call(g_UpdatePhaseHooks.flushParticleDepthChanges);
    Call(g_UpdatePhaseHooks.audioPollOgg);
}

void Room_FlushActivation()
{
    if (CRoom* room = Instances_CurrentRoom())
        g_UpdatePhaseHooks.roomUpdateActiveLists(room);
    g_PendingInstances.activation.Clear();
}

void Run_Update()
{
    CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        return; // no phase runs without a current room
    BeginStep();
    g_UpdatePhaseHooks.roomScrollLayers(room);
    for (void (*phase)() : kPhases) {
        phase();
        if (FlushAndCheck())
            return;
    }
    Call(H().particlesUpdate);
    if (g_CommandLine.wallpaper)
        Call(H().wallpaperProcess);
}
