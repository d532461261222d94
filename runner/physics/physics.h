// Rigid-body physics for rooms that have it: the room's world (Box2D) with
// its step, fixture definitions bound to instances as bodies, joints,
// contacts turned into collision events, debug drawing, a liquid-particle
// layer beside the library, the physics built-ins and the phy_* variables.
//
// The core and the rooms reach this module only through the hooks that
// Physics_Install fills; this header is what the start-up and the tests see.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
struct PhysicsWorld;
struct PhysicsBody;

// Fills the room, instance, update-phase and collector hooks and binds the
// phy_* variables.
void Physics_Install();
// The Physics group of the built-in table, in its order.
void Physics_RegisterFunctions();
// Routes the world's failed checks to the error reporter ("-debug").
void PhysicsWorld_InstallAssertHandler();
// A failed check (holds false) reported as "%ls %s" when the handler is installed.
void PhysicsWorld_AssertHandler(bool holds, const wchar_t* condition);
// Empties the fixture table and the joint registry (the process end).
void Physics_FreeAll();

// What the tests read of a world and a body.
struct PhysicsWorldInfo {
    float scale;
    int32_t updateSpeed, iterations;
    float gravityX, gravityY;
    bool paused;
    int32_t bodies;
};
PhysicsWorldInfo PhysicsWorld_Info(const PhysicsWorld* world);
PhysicsWorld* Physics_RoomWorld(const CRoom* room);
