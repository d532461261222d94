// The update phases of one game step, in their fixed order, each followed by
// the flush of the pending instance lists and ended early by a pending room
// change; the per-instance image advance with its Animation End event.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

// The update phases of one step.
void Run_Update();
// Applies the pending instance lists: activation changes, object changes,
// depth changes, particle-system depth changes; then the Ogg streams' poll.
void UpdateActiveLists();
// Lets the running room apply the activation list and empties it (room end).
void Room_FlushActivation();
// The motion phase walks the whole active list instead of the instances
// noted as able to move (the plain walk the tests hold the noted one to).
extern bool g_MotionWalksEveryInstance;
// Advances the instance's image index by its speed, wrapping with Animation End.
void Instance_AdvanceImage(CInstance* instance);
// The step's image advance asks every instance's sprite for its frame count
// instead of remembering the last sprite's (the plain walk the tests hold the
// remembering one to).
extern bool g_ImageAdvanceAsksEverySprite;
// The step's first walk follows each instance's link instead of the copy of
// the active list's order that it keeps while no room list changes (the
// plain walk the tests hold the copy to).
extern bool g_BeginStepFollowsLinks;

// What the phases ask of modules that are not part of the runner yet; a
// missing hook leaves its phase without that work.
struct UpdatePhaseHooks {
    void (*sequencesPerformEvent)(int32_t type, int32_t subtype); // SequenceManager_PerformEvent
    void (*sequencesStep)();                                  // SequenceManager_Step
    void (*postBroadcastMessages)();                          // sprite sequences' messages, then clearing the collected events
    void (*effectsStep)();                                    // FX_StepAll
    void (*networkProcess)();                                 // Network_Process
    void (*keyboardEvents)();                                 // IO_DispatchKeyEvents
    void (*mouseEvents)();                                    // HandleMouse
    void (*collisionEvents)();                                // HandleCollision
    void (*particlesUpdate)();                                // ParticleSystem_UpdateAll
    void (*wallpaperProcess)();                               // the live-wallpaper link's messages
    // Physics: the room's world step (rate, whether any instance is bound to
    // a body) and an instance's body angle kept as its previous one.
    void (*physicsWorldUpdate)(CRoom* room, int32_t rate, bool anyBound);
    void (*physicsRememberAngle)(CInstance* instance);
    // Pending lists kept by other modules: depth changes of instances on
    // layers made on demand (Layer_OnInstanceDepthChange), the particle
    // systems' depth changes, and the Ogg streams' poll (Audio_PollOgg).
    void (*layerDepthChange)(CInstance* instance);
    void (*flushParticleDepthChanges)();
    void (*audioPollOgg)();
    // A layered game's sprite: its playback speed and whether it counts per
    // game frame (false: per second). False when unknown.
    bool (*spritePlayback)(int32_t sprite, float* speed, bool* perGameFrame);
    // A layered game's instance whose sprite carries its own sequence: moves
    // its sequence head a step and takes its image from the sequence; false
    // (nothing done) for a sprite without one.
    bool (*spriteSequenceAdvance)(CInstance* instance);
    // The running room's side (the room module fills these with the
    // instance hooks' current room): its speed, whether it has a physics
    // world, the activation changes applied to its lists, the once-a-step
    // advance of its layers.
    int32_t (*roomSpeed)(const CRoom* room);
    bool (*roomHasPhysics)(const CRoom* room);
    void (*roomUpdateActiveLists)(CRoom* room);
    void (*roomScrollLayers)(CRoom* room);
};
extern UpdatePhaseHooks g_UpdatePhaseHooks;
