// The module's start-up: the hooks of rooms, instances, the update phases
// and the collector, and an object's own physics properties made into a body.
#include "physics/physics_world.h"

#include "core/instance.h"
#include "core/update_phases.h"
#include "room/room.h"
#include "value/gc.h"

namespace {

// An object's shape made into a definition, bound with the body placed at
// the offset, then dropped.
PhysicsBody* BindObjectShape(PhysicsWorld* world, CInstance* instance, const PhysicsFixtureDef& d)
{
    PhysicsFixture* f = PhysicsFixture_Create();
    const int32_t id = f->id;
    struct Dropper {
        int32_t id;
        ~Dropper() { PhysicsFixture_Delete(id); } // also when a report leaves early
    } dropper{id};
    if (d.shape == 0) {
        f->SetCircleShape(d.radius);
    } else {
        f->SetPolygonShape();
        for (int32_t i = 0; i < d.vertexCount; ++i)
            f->AddPoint(d.vertices[2 * i], d.vertices[2 * i + 1]);
    }
    f->linearDamping = d.linearDamping;
    f->angularDamping = d.angularDamping;
    f->def.isSensor = d.sensor;
    f->def.filter.groupIndex = d.collisionGroup;
    f->def.density = d.density;
    f->def.restitution = d.restitution;
    f->def.friction = d.friction < 0.0f ? 0.0f : d.friction;
    f->awake = d.awake;
    f->kinematic = d.kinematic;
    PhysicsWorld_BindFixture(world, f, instance, d.offsetX, d.offsetY, true);
    return instance->physicsBody;
}

void DestroyBody(CInstance* instance, PhysicsBody* body)
{
    if (body == nullptr)
        return;
    body->Destroy();
    delete body;
    if (instance->physicsBody == body)
        instance->physicsBody = nullptr;
}

} // namespace

void Physics_Install()
{
    Physics_ResetAssertHandler();
    g_RoomHooks.physicsCreate = [](float scale, int32_t updateSpeed) { return new PhysicsWorld(scale, updateSpeed); };
    g_RoomHooks.physicsSetGravity = [](PhysicsWorld* w, float x, float y) { w->SetGravity(x, y); };
    g_RoomHooks.physicsCopy = [](const PhysicsWorld* source) {
        auto* w = new PhysicsWorld(source->scale, source->updateSpeed);
        w->iterations = source->iterations;
        w->world->SetGravity(source->world->GetGravity());
        return w;
    };
    g_RoomHooks.physicsDestroy = [](PhysicsWorld* w) { delete w; };
    g_InstanceHooks.physicsWorld = [](CRoom* room, float* scale) {
        PhysicsWorld* w = Physics_RoomWorld(room);
        if (w != nullptr)
            *scale = w->scale;
        return w;
    };
    g_InstanceHooks.physicsBind = BindObjectShape;
    g_InstanceHooks.physicsDestroy = DestroyBody;
    g_UpdatePhaseHooks.physicsWorldUpdate = [](CRoom* room, int32_t rate, bool) {
        // Paths move when some active instance follows one.
        bool pathsMoving = false;
        for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr && !pathsMoving; i = i->next)
            pathsMoving = i->pathState != nullptr && i->pathState->path_index >= 0;
        PhysicsWorld_Update(Physics_RoomWorld(room), rate, pathsMoving);
    };
    g_UpdatePhaseHooks.physicsRememberAngle = [](CInstance* i) {
        if (i->physicsBody != nullptr && i->physicsBody->body != nullptr)
            i->physicsBody->previousAngle = i->physicsBody->body->GetAngle();
    };
    g_GCHooks.destroyPhysicsBody = [](TBObjectBase* object) {
        if (CInstance* i = Instance_From(object); i != nullptr && i->physicsBody != nullptr)
            DestroyBody(i, i->physicsBody);
    };
    PhysicsVariables_Bind();
}

void Physics_FreeAll()
{
    PhysicsFixtures_Clear();
    PhysicsJoints_Clear();
}
