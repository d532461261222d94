#include "core/update_phases.h"

#include "code/script_table.h"
#include "core/command_line.h"
#include "core/async_queue.h"
#include "core/event_dispatch.h"
#include "core/event_phases.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/time_source.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"

UpdatePhaseHooks g_UpdatePhaseHooks;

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

// Step 2 of the update: previous positions, image advance, what later phases need to know.
void BeginStep(CRoom* room, bool* anyPhysicsBound, bool* anyTimeline)
{
    for (CInstance* i = room->active.first; i != nullptr;) {
        CInstance* next = i->next; // Animation End may destroy the instance
        i->xprevious = i->x;
        i->yprevious = i->y;
        if (i->physicsBody != nullptr) {
            Call(g_UpdatePhaseHooks.physicsRememberAngle, i);
            *anyPhysicsBound = true;
        }
        Instance_AdvanceImage(i);
        if ((i->flags & INSTANCE_TIMELINE_RUNNING) != 0)
            *anyTimeline = true;
        i = next;
    }
}

void MoveInstances(CRoom* room)
{
    const int64_t c = StepCounter++;
    for (CInstance* i = room->active.first; i != nullptr;) {
        CInstance* next = i->next;
        i->ApplyFrictionGravity();
        if (i->AdvancePath() && i->creationStep <= c)
            Event_Perform(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
        i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
        i = next;
    }
}

// The game speed as the layered image advance reads it.
double GameSpeed()
{
    return FrameTimer_GetFPS(&g_GameSpeedTimer);
}

} // namespace

void Instance_AdvanceImage(CInstance* instance)
{
    // Sprites backed by a sequence move a sequence head instead; they come
    // with the sequences (until then they advance as plain sprites).
    float speed = 0.0f;
    bool perGameFrame = true;
    if (g_GameData.layeredMode && instance->sprite_index >= 0 && g_UpdatePhaseHooks.spritePlayback != nullptr &&
        g_UpdatePhaseHooks.spritePlayback(instance->sprite_index, &speed, &perGameFrame)) {
        if (perGameFrame) {
            instance->image_index += instance->image_speed * speed;
        } else {
            const double gameSpeed = GameSpeed();
            if (gameSpeed != 0.0)
                instance->image_index += float(speed / gameSpeed) * instance->image_speed;
        }
    } else {
        instance->image_index += instance->image_speed;
    }
    const float n = float(instance->GetImageNumber());
    if (instance->image_index >= n)
        instance->image_index -= n;
    else if (instance->image_index < 0.0f)
        instance->image_index += n;
    else
        return;
    Event_Perform(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
}

void UpdateActiveLists()
{
    PendingInstanceLists& p = g_PendingInstances;
    if (p.activation.count > 0) {
        if (g_RunRoom != nullptr)
            CRoom_UpdateActiveLists(g_RunRoom);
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
    if (g_RunRoom != nullptr)
        CRoom_UpdateActiveLists(g_RunRoom);
    g_PendingInstances.activation.Clear();
}

void Run_Update()
{
    CRoom* room = g_RunRoom;
    if (room == nullptr)
        return; // no phase runs without a current room
    const UpdatePhaseHooks& h = g_UpdatePhaseHooks;
    bool anyPhysicsBound = false, anyTimeline = false;
    BeginStep(room, &anyPhysicsBound, &anyTimeline);
    CRoom_ScrollLayers(room);

    Call(h.sequencesPerformEvent, int32_t(EVENT_STEP), int32_t(STEP_BEGIN));
    HandleStep(STEP_BEGIN);
    if (FlushAndCheck())
        return;
    Call(h.networkProcess);
    if (FlushAndCheck())
        return;
    if (anyTimeline)
        TimeLines_Step();
    if (FlushAndCheck())
        return;
    TimeSources_Update(g_RunClocks.deltaTime);
    if (FlushAndCheck())
        return;
    HandleAlarm();
    if (FlushAndCheck())
        return;
    Call(h.keyboardEvents);
    if (FlushAndCheck())
        return;
    Joystick_HandleEvents();
    if (FlushAndCheck())
        return;
    Call(h.mouseEvents);
    if (FlushAndCheck())
        return;
    Call(h.effectsStep);
    Call(h.sequencesStep);
    Call(h.sequencesPerformEvent, int32_t(EVENT_STEP), int32_t(STEP_NORMAL));
    HandleStep(STEP_NORMAL);
    if (FlushAndCheck())
        return;
    Call(h.postBroadcastMessages);

    // Events may have ended the room: read it again.
    room = g_RunRoom;
    if (room == nullptr)
        return;
    if (room->physicsWorld != nullptr) {
        const int32_t rate = g_GameData.layeredMode ? int32_t(FrameTimer_GetFPS(&g_GameSpeedTimer)) : room->speed;
        Call(h.physicsWorldUpdate, room, rate, anyPhysicsBound);
    } else {
        MoveInstances(room);
    }
    if (FlushAndCheck())
        return;
    HandleOther();
    if (FlushAndCheck())
        return;
    Async_DispatchQueue();
    if (FlushAndCheck())
        return;
    if (g_RunRoom != nullptr && g_RunRoom->physicsWorld == nullptr) {
        Call(h.collisionEvents);
        if (FlushAndCheck())
            return;
    }
    Call(h.sequencesPerformEvent, int32_t(EVENT_STEP), int32_t(STEP_END));
    HandleStep(STEP_END);
    if (FlushAndCheck())
        return;
    Call(h.particlesUpdate);
    if (g_CommandLine.wallpaper)
        Call(h.wallpaperProcess);
}
