// The liquid-particle layer beside the library's world.
#include "physics/physics_world.h"

void PhysicsParticles_Destroy(PhysicsWorld* world)
{
    world->particles = nullptr;
}

void PhysicsParticles_Step(PhysicsWorld*, float) {}
