// The Physics group of the built-in table: world, fixture, body, joint and
// particle built-ins in the group's order.
#include "physics/physics_world.h"

#include "code/builtin_functions.h"
#include "core/instance.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_registry.h"
#include "draw/sprite.h"
#include "core/objects.h"
#include "room/room.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/builtin_shorthand.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

using builtin_shorthand::F;
using builtin_shorthand::I;
using builtin_shorthand::B;
void Result(RValue& result, double value) { RValue_FromReal(&result, value); }

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoJoint = "A joint does not exist";
constexpr const char* kNoRoom = "No room is available to create a physics world for";

// The current room's world, or null after reporting W.
PhysicsWorld* WorldOrReport()
{
    PhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr)
        Error_Report("%s", kNoWorld);
    return w;
}

// The current room, or null after reporting N.
CRoom* RoomOrReport()
{
    CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        Error_Report("%s", kNoRoom);
    return room;
}

PhysicsFixture* FixtureOrReport(RValue* args)
{
    PhysicsFixture* f = PhysicsFixture_Find(I(args, 0));
    if (f == nullptr)
        Error_Report("%s", kNoFixture);
    return f;
}

// Self's body, or null after reporting B.
PhysicsBody* BodyOrReport(CInstance* self)
{
    if (self == nullptr || self->physicsBody == nullptr) {
        Error_Report("%s", kNoBody);
        return nullptr;
    }
    return self->physicsBody;
}

// Each live instance of a target, in the iterator's order.
template <class Fn>
void ForEachTargetInstance(int32_t target, CInstance* self, CInstance* other, Fn&& fn)
{
    TargetIterator it;
    TargetIterator_Init(&it, target, self, other, false);
    for (TBObjectBase* o; (o = TargetIterator_Next(&it)) != nullptr; TargetIterator_Advance(&it))
        if (CInstance* i = Instance_From(o); i != nullptr && i->IsLive())
            fn(i);
}

// --- world ----------------------------------------------------------------------------------------------
void F_WorldCreate(ARGS)
{
    CRoom* room = RoomOrReport();
    if (room == nullptr)
        return;
    const float scale = F(args, 0);
    const int32_t speed = Physics_RoomUpdateSpeed(room);
    if (room->physicsWorld != nullptr) {
        room->physicsWorld->scale = scale;
        room->physicsWorld->updateSpeed = speed;
    } else {
        room->physicsWorld = new PhysicsWorld(scale, speed);
    }
}

// The room's world after the N and W checks.
PhysicsWorld* RoomWorldOrReport()
{
    CRoom* room = RoomOrReport();
    if (room == nullptr)
        return nullptr;
    if (room->physicsWorld == nullptr)
        Error_Report("%s", kNoWorld);
    return room->physicsWorld;
}

void F_WorldGravity(ARGS)
{
    if (PhysicsWorld* w = RoomWorldOrReport())
        w->SetGravity(F(args, 0), F(args, 1));
}
void F_WorldUpdateSpeed(ARGS)
{
    if (PhysicsWorld* w = RoomWorldOrReport())
        w->updateSpeed = I(args, 0);
}
void F_WorldUpdateIterations(ARGS)
{
    if (PhysicsWorld* w = RoomWorldOrReport())
        w->iterations = I(args, 0);
}
void F_WorldDrawDebug(ARGS)
{
    if (PhysicsWorld* w = WorldOrReport())
        w->DrawDebug(RValue_GetUInt32Arg(args, 0));
}
void F_PauseEnable(ARGS)
{
    PhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error_Report("physics_pause_enable() %s", kNoWorld);
        return;
    }
    w->paused = B(args, 0);
}

// --- fixtures ---------------------------------------------------------------------------------------------
void F_FixtureCreate(ARGS) { Result(result, PhysicsFixture_Create()->id); }

// A setter of one fixture field from the second argument.
template <void (*Set)(PhysicsFixture* f, RValue* args)>
void F_FixtureSet(ARGS)
{
    if (PhysicsFixture* f = FixtureOrReport(args))
        Set(f, args);
}

// A shape setter: W checked after the fixture.
template <void (*Set)(PhysicsFixture* f, RValue* args, float scale)>
void F_FixtureShape(ARGS)
{
    PhysicsFixture* f = FixtureOrReport(args);
    if (f == nullptr)
        return;
    if (PhysicsWorld* w = WorldOrReport())
        Set(f, args, w->scale);
}

void F_FixtureAddPoint(ARGS)
{
    PhysicsFixture* f = FixtureOrReport(args);
    if (f == nullptr)
        return;
    PhysicsWorld* w = WorldOrReport();
    if (w != nullptr && !f->AddPoint(F(args, 1) * w->scale, F(args, 2) * w->scale))
        Error_Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

void BindToTarget(RValue& result, CInstance* self, CInstance* other, RValue* args, float ox, float oy)
{
    Result(result, -1);
    PhysicsFixture* f = FixtureOrReport(args);
    if (f == nullptr)
        return;
    PhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr) {
        Error_Report("Cannot bind a fixture if no physics world exists for the current room");
        return;
    }
    int32_t last = -1;
    ForEachTargetInstance(I(args, 1), self, other,
                          [&](CInstance* i) { last = PhysicsWorld_BindFixture(w, f, i, ox, oy, false); });
    Result(result, last);
}
void F_FixtureBind(ARGS) { BindToTarget(result, self, other, args, 0.0f, 0.0f); }
void F_FixtureBindExt(ARGS) { BindToTarget(result, self, other, args, F(args, 2), F(args, 3)); }
void F_FixtureDelete(ARGS) { PhysicsFixture_Delete(I(args, 0)); }

// --- bodies -------------------------------------------------------------------------------------------------
// Self's body in the room's world (B, then W), or null.
PhysicsBody* BodyInWorld(CInstance* self, PhysicsWorld** world)
{
    PhysicsBody* body = BodyOrReport(self);
    if (body == nullptr)
        return nullptr;
    *world = WorldOrReport();
    return *world != nullptr ? body : nullptr;
}

void F_ApplyForce(ARGS)
{
    PhysicsWorld* w;
    if (PhysicsBody* r = BodyInWorld(self, &w))
        r->body->ApplyForce(b2Vec2(F(args, 2), F(args, 3)), b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), true);
}
void F_ApplyImpulse(ARGS)
{
    PhysicsWorld* w;
    if (PhysicsBody* r = BodyInWorld(self, &w))
        r->body->ApplyLinearImpulse(b2Vec2(F(args, 2), F(args, 3)),
                                    b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), true);
}
void F_ApplyLocalForce(ARGS)
{
    PhysicsWorld* w;
    if (PhysicsBody* r = BodyInWorld(self, &w))
        r->body->ApplyForce(r->body->GetWorldVector(b2Vec2(F(args, 2), F(args, 3))),
                            r->body->GetWorldPoint(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale)), true);
}
void F_ApplyLocalImpulse(ARGS)
{
    PhysicsWorld* w;
    if (PhysicsBody* r = BodyInWorld(self, &w))
        r->body->ApplyLinearImpulse(r->body->GetWorldVector(b2Vec2(F(args, 2), F(args, 3))),
                                    r->body->GetWorldPoint(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale)),
                                    true);
}
void F_ApplyAngularImpulse(ARGS)
{
    PhysicsWorld* w;
    if (PhysicsBody* r = BodyInWorld(self, &w))
        r->body->ApplyAngularImpulse(F(args, 0), true);
}
void F_ApplyTorque(ARGS)
{
    if (PhysicsBody* r = BodyOrReport(self))
        r->body->ApplyTorque(F(args, 0), true);
}
void F_MassProperties(ARGS)
{
    PhysicsWorld* w;
    if (PhysicsBody* r = BodyInWorld(self, &w)) {
        b2MassData m;
        m.mass = F(args, 0);
        m.center.Set(F(args, 1) * w->scale, F(args, 2) * w->scale);
        m.I = F(args, 3);
        r->body->SetMassData(&m);
    }
}

void F_DrawDebug(ARGS)
{
    PhysicsWorld* w = WorldOrReport();
    if (w != nullptr && self != nullptr && self->physicsBody != nullptr)
        PhysicsBody_DrawDebug(self->physicsBody, 1.0f / w->scale);
}

bool TestOverlap(const CInstance* a, const CInstance* b, float x, float y, float angle)
{
    if (a->physicsBody == nullptr || b->physicsBody == nullptr)
        return false;
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    const b2Body* bodyB = b->physicsBody->body;
    for (const b2Fixture* fa = a->physicsBody->body->GetFixtureList(); fa != nullptr; fa = fa->GetNext())
        for (const b2Fixture* fb = bodyB->GetFixtureList(); fb != nullptr; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, bodyB->GetTransform()))
                return true;
    return false;
}
void F_TestOverlap(ARGS)
{
    Result(result, 0);
    if (BodyOrReport(self) == nullptr)
        return;
    int32_t target = I(args, 3);
    if (target == -1)
        target = self->id;
    PhysicsWorld* w = WorldOrReport();
    if (w == nullptr)
        return;
    const float x = F(args, 0) * w->scale, y = F(args, 1) * w->scale, a = F(args, 2) * kPhysicsPi / 180.0f;
    bool found = false;
    ForEachTargetInstance(target, self, other, [&](CInstance* i) {
        if (!found && TestOverlap(self, i, x, y, a))
            found = true;
    });
    if (found)
        Result(result, 1);
}
void F_RemoveFixture(ARGS)
{
    Result(result, -1);
    if (Physics_CurrentWorld() == nullptr) {
        Error_Report("Cannot bind a fixture if no physics world exists for the current room");
        return;
    }
    const int32_t id = I(args, 1);
    ForEachTargetInstance(I(args, 0), self, other, [&](CInstance* i) {
        if (i->physicsBody != nullptr)
            Result(result, i->physicsBody->RemoveFixture(id) ? 1 : 0);
    });
}

// A fixture's material read from self's body: 0 for an id not on it.
template <float (b2Fixture::*Get)() const>
void F_BodyGet(ARGS)
{
    Result(result, -1);
    if (PhysicsBody* r = BodyOrReport(self)) {
        const b2Fixture* f = r->Fixture(I(args, 0));
        Result(result, f != nullptr ? double((f->*Get)()) : 0.0);
    }
}
template <void (*Set)(PhysicsBody* r, b2Fixture* f, float value)>
void F_BodySet(ARGS)
{
    Result(result, 0);
    if (PhysicsBody* r = BodyOrReport(self))
        if (b2Fixture* f = r->Fixture(I(args, 0)))
            Set(r, f, F(args, 1));
}


// --- joints -------------------------------------------------------------------------------------------------
// -1 self, -2 other, below 100000 the object's first instance, else an instance id.
CInstance* ResolveInstance(int32_t value, CInstance* self, CInstance* other)
{
    if (value == -1)
        return self;
    if (value == -2)
        return other;
    if (value >= kInstanceIdBase)
        return Instance_FindById(value);
    if (value < 0 || !Object_Exists(value))
        return nullptr;
    CInstance* first = nullptr;
    ForEachTargetInstance(value, self, other, [&](CInstance* i) {
        if (first == nullptr)
            first = i;
    });
    return first;
}

// The two instances' bodies in the room's world, or false after the report.
bool JointBodies(CInstance* self, CInstance* other, RValue* args, const char* name, PhysicsWorld** world,
                 b2Body** a, b2Body** b)
{
    const int32_t first = I(args, 0), second = I(args, 1);
    CInstance* ia = ResolveInstance(first, self, other);
    CInstance* ib = ia != nullptr ? ResolveInstance(second, self, other) : nullptr;
    if (ia == nullptr || ib == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "Unable to find instance: %d", ia == nullptr ? first : second);
        Error_Report("%s", text);
        return false;
    }
    *world = Physics_CurrentWorld();
    if (ia->physicsBody == nullptr || ib->physicsBody == nullptr) {
        if (*world == nullptr)
            Error_Report("%s", kNoWorld);
        else
            Error_Report("%s: %s", name, "An instance does not have an associated physics representation");
        return false;
    }
    if (*world == nullptr) {
        Error_Report("%s", kNoWorld);
        return false;
    }
    *a = ia->physicsBody->body;
    *b = ib->physicsBody->body;
    return true;
}

b2Vec2 V(RValue* args, int n) { return b2Vec2(F(args, n), F(args, n + 1)); }

// A creator: -1 first, the bodies checked, then the kind's own call.
#define JOINT_CREATOR(fn, name, call)                                                                       \
    void fn(ARGS)                                                                                            \
    {                                                                                                        \
        Result(result, -1);                                                                                  \
        PhysicsWorld* w;                                                                                     \
        b2Body *a, *b;                                                                                       \
        if (JointBodies(self, other, args, name, &w, &a, &b))                                                \
            Result(result, call);                                                                            \
    }

JOINT_CREATOR(F_JointDistance, "physics_joint_distance_create",
              PhysicsJoint_CreateDistance(w, a, b, V(args, 2), V(args, 4), B(args, 6)))
JOINT_CREATOR(F_JointRope, "physics_rope_distance_create",
              PhysicsJoint_CreateRope(w, a, b, V(args, 2), V(args, 4), F(args, 6), B(args, 7)))
JOINT_CREATOR(F_JointRevolute, "physics_joint_revolute_create",
              PhysicsJoint_CreateRevolute(w, a, b, V(args, 2), F(args, 4), F(args, 5), B(args, 6), F(args, 7),
                                          F(args, 8), B(args, 9), B(args, 10)))
JOINT_CREATOR(F_JointPrismatic, "physics_joint_prismatic_create",
              PhysicsJoint_CreatePrismatic(w, a, b, V(args, 2), V(args, 4), F(args, 6), F(args, 7), B(args, 8),
                                           F(args, 9), F(args, 10), B(args, 11), B(args, 12)))
JOINT_CREATOR(F_JointPulley, "physics_joint_pulley_create",
              PhysicsJoint_CreatePulley(w, a, b, V(args, 2), V(args, 4), V(args, 6), V(args, 8), F(args, 10),
                                        B(args, 11)))
JOINT_CREATOR(F_JointWheel, "physics_joint_wheel_create",
              PhysicsJoint_CreateWheel(w, a, b, V(args, 2), V(args, 4), B(args, 6), F(args, 7), F(args, 8), F(args, 9),
                                       F(args, 10), B(args, 11)))
JOINT_CREATOR(F_JointWeld, "physics_joint_weld_create",
              PhysicsJoint_CreateWeld(w, a, b, V(args, 2), F(args, 4), F(args, 5), F(args, 6), B(args, 7)))
JOINT_CREATOR(F_JointFriction, "physics_joint_friction_create",
              PhysicsJoint_CreateFriction(w, a, b, V(args, 2), F(args, 4), F(args, 5), B(args, 6)))

void F_JointGear(ARGS)
{
    Result(result, -1);
    PhysicsWorld* w;
    b2Body *a, *b;
    if (!JointBodies(self, other, args, "physics_joint_gear_create", &w, &a, &b))
        return;
    PhysicsJoint* j1 = PhysicsJoint_Find(I(args, 2));
    PhysicsJoint* j2 = PhysicsJoint_Find(I(args, 3));
    if (j1 == nullptr || j2 == nullptr) {
        Error_Report("%s", kNoJoint);
        return;
    }
    Result(result, PhysicsJoint_CreateGear(w, a, b, j1, j2, F(args, 4)));
}

PhysicsJoint* JointOrReport(RValue* args)
{
    PhysicsJoint* j = PhysicsJoint_Find(I(args, 0));
    if (j == nullptr)
        Error_Report("%s", kNoJoint);
    return j;
}
void F_JointEnableMotor(ARGS)
{
    if (PhysicsJoint* j = JointOrReport(args))
        j->EnableMotor(B(args, 1));
}
void F_JointGetValue(ARGS)
{
    if (PhysicsJoint* j = JointOrReport(args))
        Result(result, j->GetValue(I(args, 1)));
}
void F_JointSetValue(ARGS)
{
    if (PhysicsJoint* j = JointOrReport(args))
        j->SetValue(I(args, 1), F(args, 2));
}
void F_JointDelete(ARGS)
{
    if (PhysicsWorld* w = WorldOrReport())
        PhysicsJoint_Destroy(w, I(args, 0));
}


// --- particles --------------------------------------------------------------------------------------------------
// The world, or null after "<name>() The current room does not have a physics world representation".
PhysicsWorld* ParticleWorld(const char* name)
{
    PhysicsWorld* w = Physics_CurrentWorld();
    if (w == nullptr)
        Error_Report("%s() %s", name, kNoWorld);
    return w;
}

// A built-in that needs the world: result -1 first when asked, then the body.
#define PARTICLE_BUILTIN(fn, name, minusOne, ...)                                                           \
    void fn(ARGS)                                                                                            \
    {                                                                                                        \
        if (minusOne)                                                                                        \
            Result(result, -1);                                                                              \
        PhysicsWorld* w = ParticleWorld(name);                                                               \
        if (w == nullptr)                                                                                    \
            return;                                                                                          \
        __VA_ARGS__;                                                                                         \
    }

uint32_t U(RValue* args, int n) { return RValue_GetUInt32Arg(args, n); }

PARTICLE_BUILTIN(F_ParticleCreate, "physics_particle_create", true,
                 Result(result, PhysicsParticles_Create(w, U(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                        I(args, 5), F(args, 6), I(args, 7))))
PARTICLE_BUILTIN(F_ParticleDelete, "physics_particle_delete", false,
                 PhysicsParticles_SetFlags(w, I(args, 0), 2u, true))
PARTICLE_BUILTIN(F_ParticleDeleteCircle, "physics_particle_delete_region_circle", false, {
    b2CircleShape c;
    c.m_p.SetZero();
    c.m_radius = F(args, 2) * w->scale;
    Result(result, PhysicsParticles_DeleteInShape(w, c, b2Transform(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale),
                                                                    b2Rot(0.0f))));
})
PARTICLE_BUILTIN(F_ParticleDeleteBox, "physics_particle_delete_region_box", false, {
    b2PolygonShape box;
    box.SetAsBox(F(args, 2) * w->scale, F(args, 3) * w->scale);
    Result(result, PhysicsParticles_DeleteInShape(
                       w, box, b2Transform(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), b2Rot(0.0f))));
})
PARTICLE_BUILTIN(F_ParticleDeletePoly, "physics_particle_delete_region_poly", false, {
    CDS_List* list = DS_List_GetChecked(I(args, 0));
    if (list == nullptr || list->Empty())
        return;
    std::vector<b2Vec2> points;
    for (int32_t i = 0; i + 1 < list->Size() && points.size() < 8; i += 2)
        points.emplace_back(float(RValue_GetReal(list->GetItem(i))) * w->scale,
                            float(RValue_GetReal(list->GetItem(i + 1))) * w->scale);
    if (!Physics_Check(points.size() >= 3, L"count >= 3"))
        return;
    b2PolygonShape poly;
    poly.Set(points.data(), int32(points.size()));
    Result(result, PhysicsParticles_DeleteInShape(w, poly, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f))));
})
PARTICLE_BUILTIN(F_ParticleSetFlags, "physics_particle_set_flags", false,
                 PhysicsParticles_SetFlags(w, I(args, 0), U(args, 1), false))
PARTICLE_BUILTIN(F_ParticleSetCategoryFlags, "physics_particle_set_category_flags", false,
                 PhysicsParticles_SetCategoryFlags(w, I(args, 0), U(args, 1)))

void DrawParticles(RValue* args, bool ext)
{
    PhysicsWorld* w = ParticleWorld("physics_particles_draw");
    if (w == nullptr)
        return;
    const CSprite* sprite = Sprite_Lookup(I(args, 2));
    if (sprite == nullptr)
        return;
    PhysicsParticleLook look{};
    if (ext)
        look = {F(args, 4), F(args, 5), F(args, 6) * kPhysicsPi / 180.0f, U(args, 7), F(args, 8)};
    PhysicsParticles_Draw(w, U(args, 0), I(args, 1), sprite, I(args, 3), ext ? &look : nullptr);
}
void F_ParticleDraw(ARGS) { DrawParticles(args, false); }
void F_ParticleDrawExt(ARGS) { DrawParticles(args, true); }

PARTICLE_BUILTIN(F_ParticleCount, "physics_particle_count", true, Result(result, PhysicsParticles_Count(w)))

// particle data into a buffer: "Illegal Buffer Index" for a missing one; the result stays -1.
void WriteData(RValue& result, const char* name, int32_t buffer, uint32_t mask, bool (*range)(PhysicsWorld*, RValue*, int32_t*, int32_t*), RValue* args)
{
    Result(result, -1);
    PhysicsWorld* w = ParticleWorld(name);
    if (w == nullptr)
        return;
    Buffer_Standard* b = Buffer_Get(buffer);
    if (b == nullptr) {
        Error_Report("Illegal Buffer Index");
        return;
    }
    int32_t first = 0, end = 0;
    if (range(w, args, &first, &end))
        PhysicsParticles_WriteData(w, b, mask, first, end);
}
void F_ParticleGetData(ARGS)
{
    WriteData(result, "physics_particle_data", I(args, 0), U(args, 1),
              [](PhysicsWorld* w, RValue*, int32_t* first, int32_t* end) {
                  *first = 0;
                  *end = PhysicsParticles_Count(w);
                  return true;
              },
              args);
}
void F_ParticleGetDataParticle(ARGS)
{
    WriteData(result, "physics_particle_get_data_particle", I(args, 1), U(args, 2),
              [](PhysicsWorld*, RValue* a, int32_t* first, int32_t* end) {
                  *first = I(a, 0);
                  *end = *first + 1;
                  return true;
              },
              args);
}
void F_GroupGetData(ARGS)
{
    WriteData(result, "physics_particle_group_get_data", I(args, 1), U(args, 2),
              [](PhysicsWorld* w, RValue* a, int32_t* first, int32_t* end) {
                  int32_t count = 0;
                  if (!PhysicsParticles_GroupRange(w, I(a, 0), first, &count))
                      return false;
                  *end = *first + count;
                  return true;
              },
              args);
}

// A setting read (scaled back for the radius) or written.
template <float* PhysicsParticleSettings::*Field, bool kScaled>
void F_SettingGet(ARGS)
{
    Result(result, -1);
    static const char* const names[] = {"physics_particle_radius", "physics_particle_density",
                                        "physics_particle_damping", "physics_particle_gravity_scale"};
    const char* name = Field == &PhysicsParticleSettings::radius    ? names[0]
                       : Field == &PhysicsParticleSettings::density ? names[1]
                       : Field == &PhysicsParticleSettings::damping ? names[2]
                                                                     : names[3];
    if (PhysicsWorld* w = ParticleWorld(name))
        Result(result, *(PhysicsParticles_Settings(w).*Field) / (kScaled ? w->scale : 1.0f));
}
template <float* PhysicsParticleSettings::*Field, bool kScaled>
void F_SettingSet(ARGS)
{
    const char* name = Field == &PhysicsParticleSettings::radius    ? "physics_particle_set_radius"
                       : Field == &PhysicsParticleSettings::density ? "physics_particle_set_density"
                       : Field == &PhysicsParticleSettings::damping ? "physics_particle_set_damping"
                                                                     : "physics_particle_set_gravity_scale";
    if (PhysicsWorld* w = ParticleWorld(name))
        *(PhysicsParticles_Settings(w).*Field) = F(args, 0) * (kScaled ? w->scale : 1.0f);
}
PARTICLE_BUILTIN(F_ParticleGetMaxCount, "physics_particle_max_count", true,
                 Result(result, *PhysicsParticles_Settings(w).maxCount))
PARTICLE_BUILTIN(F_ParticleSetMaxCount, "physics_particle_set_max_count", false,
                 *PhysicsParticles_Settings(w).maxCount = I(args, 0))

// --- particle groups ---
PARTICLE_BUILTIN(F_GroupBegin, "physics_particle_group_begin", false, {
    PhysicsParticleGroupDef& d = PhysicsParticles_Builder(w);
    const float k = w->scale;
    d.flags = U(args, 0);
    d.groupFlags = U(args, 1);
    d.position.Set(F(args, 2) * k, F(args, 3) * k);
    d.angle = -F(args, 4) * kPhysicsPi / 180.0f;
    d.linearVelocity.Set(F(args, 5) * k, F(args, 6) * k);
    d.angularVelocity = F(args, 7) * kPhysicsPi / 180.0f;
    const int32_t colour = I(args, 8);
    d.r = uint8_t(colour & 0xFF);
    d.g = uint8_t((colour >> 8) & 0xFF);
    d.b = uint8_t((colour >> 16) & 0xFF);
    d.a = uint8_t(int32_t(F(args, 9) * 255.0f) & 0xFF);
    d.strength = F(args, 10);
    d.category = I(args, 11);
})
PARTICLE_BUILTIN(F_GroupCircle, "physics_particle_group_circle", false, {
    PhysicsParticleGroupDef& d = PhysicsParticles_Builder(w);
    d.shapeKind = b2Shape::e_circle;
    d.circle.m_p.SetZero(); // at the group's position
    d.circle.m_radius = std::fabs(F(args, 0) * w->scale);
})
PARTICLE_BUILTIN(F_GroupBox, "physics_particle_group_box", false, {
    PhysicsParticleGroupDef& d = PhysicsParticles_Builder(w);
    float hw = F(args, 0), hh = F(args, 1);
    hw = hw == 0.0f ? 1.0f : hw;
    hh = hh == 0.0f ? 1.0f : hh;
    d.shapeKind = b2Shape::e_polygon;
    d.usesPoints = false;
    d.box.SetAsBox(std::fabs(hw) * w->scale, std::fabs(hh) * w->scale);
})
PARTICLE_BUILTIN(F_GroupPolygon, "physics_particle_group_polygon", false, {
    PhysicsParticleGroupDef& d = PhysicsParticles_Builder(w);
    d.shapeKind = b2Shape::e_polygon;
    d.usesPoints = true;
    d.points.clear();
})
PARTICLE_BUILTIN(F_GroupAddPoint, "physics_particle_group_add_point", false, {
    PhysicsParticleGroupDef& d = PhysicsParticles_Builder(w);
    if (d.shapeKind == b2Shape::e_polygon && d.usesPoints && d.points.size() < 8)
        d.points.emplace_back(F(args, 0) * w->scale, F(args, 1) * w->scale);
})
PARTICLE_BUILTIN(F_GroupEnd, "physics_particle_group_end", true, Result(result, PhysicsParticles_EndGroup(w)))
PARTICLE_BUILTIN(F_GroupJoin, "physics_particle_group_join", false,
                 PhysicsParticles_JoinGroups(w, I(args, 0), I(args, 1)))
PARTICLE_BUILTIN(F_GroupDelete, "physics_particle_group_delete", false, PhysicsParticles_DeleteGroup(w, I(args, 0)))
PARTICLE_BUILTIN(F_SetGroupFlags, "physics_particle_set_group_flags", false, {
    if (uint32_t* flags = PhysicsParticles_GroupFlags(w, I(args, 0)))
        *flags = U(args, 1);
})
PARTICLE_BUILTIN(F_GetGroupFlags, "physics_particle_get_group_flags", true, {
    const uint32_t* flags = PhysicsParticles_GroupFlags(w, I(args, 0));
    Result(result, flags != nullptr ? double(*flags) : 0.0);
})

// A group getter: -1 first, then the value (0 for an empty slot).
template <PhysicsGroupValue kWhich>
void F_GroupGet(ARGS)
{
    static constexpr const char* kNames[] = {
        "physics_particle_group_count",      "physics_particle_group_get_mass",
        "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x",
        "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x",
        "physics_particle_group_get_vel_y",  "physics_particle_group_get_ang_vel",
        "physics_particle_group_get_x",      "physics_particle_group_get_y",
        "physics_particle_group_get_angle"};
    Result(result, -1);
    if (PhysicsWorld* w = ParticleWorld(kNames[int(kWhich)]))
        Result(result, PhysicsParticles_GroupValue(w, I(args, 0), kWhich));
}

// --- the table ------------------------------------------------------------------------------------------------
const BuiltinFunctionDef kPhysicsFunctions[] = {
    {"physics_world_create", F_WorldCreate, 1},
    {"physics_world_gravity", F_WorldGravity, 2},
    {"physics_world_update_speed", F_WorldUpdateSpeed, 1},
    {"physics_world_update_iterations", F_WorldUpdateIterations, 1},
    {"physics_world_draw_debug", F_WorldDrawDebug, 1},
    {"physics_pause_enable", F_PauseEnable, 1},
    {"physics_fixture_create", F_FixtureCreate, 0},
    {"physics_fixture_set_kinematic", F_FixtureSet<[](PhysicsFixture* f, RValue*) { f->kinematic = true; }>, 1},
    {"physics_fixture_set_awake", F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->awake = B(a, 1); }>, 2},
    {"physics_fixture_set_density", F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->def.density = F(a, 1); }>,
     2},
    {"physics_fixture_set_restitution",
     F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->def.restitution = F(a, 1); }>, 2},
    {"physics_fixture_set_friction",
     F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->def.friction = std::max(0.0f, F(a, 1)); }>, 2},
    {"physics_fixture_set_collision_group",
     F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->def.filter.groupIndex = int16(I(a, 1)); }>, 2},
    {"physics_fixture_set_sensor", F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->def.isSensor = B(a, 1); }>,
     2},
    {"physics_fixture_set_linear_damping",
     F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->linearDamping = F(a, 1); }>, 2},
    {"physics_fixture_set_angular_damping",
     F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->angularDamping = F(a, 1); }>, 2},
    {"physics_fixture_set_circle_shape",
     F_FixtureShape<[](PhysicsFixture* f, RValue* a, float s) { f->SetCircleShape(F(a, 1) * s); }>, 2},
    {"physics_fixture_set_box_shape",
     F_FixtureShape<[](PhysicsFixture* f, RValue* a, float s) { f->SetBoxShape(F(a, 1) * s, F(a, 2) * s); }>, 3},
    {"physics_fixture_set_edge_shape", F_FixtureShape<[](PhysicsFixture* f, RValue* a, float s) {
         f->SetEdgeShape(F(a, 1) * s, F(a, 2) * s, F(a, 3) * s, F(a, 4) * s);
     }>,
     5},
    {"physics_fixture_set_polygon_shape", F_FixtureSet<[](PhysicsFixture* f, RValue*) { f->SetPolygonShape(); }>, 1},
    {"physics_fixture_set_chain_shape", F_FixtureSet<[](PhysicsFixture* f, RValue* a) { f->SetChainShape(B(a, 1)); }>,
     2},
    {"physics_fixture_add_point", F_FixtureAddPoint, 3},
    {"physics_fixture_bind", F_FixtureBind, 2},
    {"physics_fixture_bind_ext", F_FixtureBindExt, 4},
    {"physics_fixture_delete", F_FixtureDelete, 1},
    {"physics_apply_force", F_ApplyForce, 4},
    {"physics_apply_impulse", F_ApplyImpulse, 4},
    {"physics_apply_local_force", F_ApplyLocalForce, 4},
    {"physics_apply_local_impulse", F_ApplyLocalImpulse, 4},
    {"physics_apply_angular_impulse", F_ApplyAngularImpulse, 1},
    {"physics_apply_torque", F_ApplyTorque, 1},
    {"physics_mass_properties", F_MassProperties, 4},
    {"physics_draw_debug", F_DrawDebug, 0},
    {"physics_test_overlap", F_TestOverlap, 4},
    {"physics_remove_fixture", F_RemoveFixture, 2},
    {"physics_get_density", F_BodyGet<&b2Fixture::GetDensity>, 1},
    {"physics_get_friction", F_BodyGet<&b2Fixture::GetFriction>, 1},
    {"physics_get_restitution", F_BodyGet<&b2Fixture::GetRestitution>, 1},
    {"physics_set_density", F_BodySet<[](PhysicsBody* r, b2Fixture* f, float v) {
         f->SetDensity(v);
         r->body->ResetMassData();
     }>,
     2},
    {"physics_set_friction",
     F_BodySet<[](PhysicsBody*, b2Fixture* f, float v) { f->SetFriction(std::max(0.0f, v)); }>, 2},
    {"physics_set_restitution", F_BodySet<[](PhysicsBody*, b2Fixture* f, float v) { f->SetRestitution(v); }>, 2},
    {"physics_joint_distance_create", F_JointDistance, 7},
    {"physics_joint_rope_create", F_JointRope, 8},
    {"physics_joint_revolute_create", F_JointRevolute, 11},
    {"physics_joint_prismatic_create", F_JointPrismatic, 13},
    {"physics_joint_pulley_create", F_JointPulley, 12},
    {"physics_joint_wheel_create", F_JointWheel, 12},
    {"physics_joint_gear_create", F_JointGear, 5},
    {"physics_joint_weld_create", F_JointWeld, 8},
    {"physics_joint_friction_create", F_JointFriction, 7},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2},
    {"physics_joint_get_value", F_JointGetValue, 2},
    {"physics_joint_set_value", F_JointSetValue, 3},
    {"physics_joint_delete", F_JointDelete, 1},
    {"physics_particle_create", F_ParticleCreate, 8},
    {"physics_particle_delete", F_ParticleDelete, 1},
    {"physics_particle_delete_region_circle", F_ParticleDeleteCircle, 3},
    {"physics_particle_delete_region_box", F_ParticleDeleteBox, 4},
    {"physics_particle_delete_region_poly", F_ParticleDeletePoly, 1},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2},
    {"physics_particle_draw", F_ParticleDraw, 4},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9},
    {"physics_particle_count", F_ParticleCount, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3},
    {"physics_particle_get_max_count", F_ParticleGetMaxCount, 0},
    {"physics_particle_get_radius", F_SettingGet<&PhysicsParticleSettings::radius, true>, 0},
    {"physics_particle_get_density", F_SettingGet<&PhysicsParticleSettings::density, false>, 0},
    {"physics_particle_get_damping", F_SettingGet<&PhysicsParticleSettings::damping, false>, 0},
    {"physics_particle_get_gravity_scale", F_SettingGet<&PhysicsParticleSettings::gravityScale, false>, 0},
    {"physics_particle_set_max_count", F_ParticleSetMaxCount, 1},
    {"physics_particle_set_radius", F_SettingSet<&PhysicsParticleSettings::radius, true>, 1},
    {"physics_particle_set_density", F_SettingSet<&PhysicsParticleSettings::density, false>, 1},
    {"physics_particle_set_damping", F_SettingSet<&PhysicsParticleSettings::damping, false>, 1},
    {"physics_particle_set_gravity_scale", F_SettingSet<&PhysicsParticleSettings::gravityScale, false>, 1},
    {"physics_particle_group_begin", F_GroupBegin, 12},
    {"physics_particle_group_circle", F_GroupCircle, 2},
    {"physics_particle_group_box", F_GroupBox, 3},
    {"physics_particle_group_polygon", F_GroupPolygon, 1},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3},
    {"physics_particle_group_end", F_GroupEnd, 0},
    {"physics_particle_group_join", F_GroupJoin, 2},
    {"physics_particle_group_delete", F_GroupDelete, 1},
    {"physics_particle_group_count", F_GroupGet<PhysicsGroupValue::Count>, 1},
    {"physics_particle_group_get_data", F_GroupGetData, 3},
    {"physics_particle_group_get_mass", F_GroupGet<PhysicsGroupValue::Mass>, 1},
    {"physics_particle_group_get_inertia", F_GroupGet<PhysicsGroupValue::Inertia>, 1},
    {"physics_particle_group_get_centre_x", F_GroupGet<PhysicsGroupValue::CentreX>, 1},
    {"physics_particle_group_get_centre_y", F_GroupGet<PhysicsGroupValue::CentreY>, 1},
    {"physics_particle_group_get_vel_x", F_GroupGet<PhysicsGroupValue::VelocityX>, 1},
    {"physics_particle_group_get_vel_y", F_GroupGet<PhysicsGroupValue::VelocityY>, 1},
    {"physics_particle_group_get_ang_vel", F_GroupGet<PhysicsGroupValue::AngularVelocity>, 1},
    {"physics_particle_group_get_x", F_GroupGet<PhysicsGroupValue::X>, 1},
    {"physics_particle_group_get_y", F_GroupGet<PhysicsGroupValue::Y>, 1},
    {"physics_particle_group_get_angle", F_GroupGet<PhysicsGroupValue::Angle>, 1},
    {"physics_particle_set_group_flags", F_SetGroupFlags, 2},
    {"physics_particle_get_group_flags", F_GetGroupFlags, 1},
};

} // namespace

void Physics_RegisterFunctions()
{
    BuiltinFunction_RegisterAll(kPhysicsFunctions);
}
