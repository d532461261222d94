// The Physics group of the built-in table: world, fixture, body, joint and
// particle built-ins in the group's order.
#include "physics/physics_world.h"

#include "code/builtin_functions.h"
#include "core/instance.h"
#include "core/objects.h"
#include "room/room.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <algorithm>

namespace {

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

float F(RValue* args, int n) { return RValue_GetFloatArg(args, n); }
int32_t I(RValue* args, int n) { return RValue_GetInt32Arg(args, n); }
bool B(RValue* args, int n) { return RValue_GetBoolArg(args, n); }
void Result(RValue& result, double value) { RValue_FromReal(&result, value); }

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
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

// --- the table ------------------------------------------------------------------------------------------------
constexpr TRoutine kLater = Builtin_NotAvailableYet;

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
    {"physics_joint_distance_create", kLater, 7},
    {"physics_joint_rope_create", kLater, 8},
    {"physics_joint_revolute_create", kLater, 11},
    {"physics_joint_prismatic_create", kLater, 13},
    {"physics_joint_pulley_create", kLater, 12},
    {"physics_joint_wheel_create", kLater, 12},
    {"physics_joint_gear_create", kLater, 5},
    {"physics_joint_weld_create", kLater, 8},
    {"physics_joint_friction_create", kLater, 7},
    {"physics_joint_enable_motor", kLater, 2},
    {"physics_joint_get_value", kLater, 2},
    {"physics_joint_set_value", kLater, 3},
    {"physics_joint_delete", kLater, 1},
    {"physics_particle_create", kLater, 8},
    {"physics_particle_delete", kLater, 1},
    {"physics_particle_delete_region_circle", kLater, 3},
    {"physics_particle_delete_region_box", kLater, 4},
    {"physics_particle_delete_region_poly", kLater, 1},
    {"physics_particle_set_flags", kLater, 2},
    {"physics_particle_set_category_flags", kLater, 2},
    {"physics_particle_draw", kLater, 4},
    {"physics_particle_draw_ext", kLater, 9},
    {"physics_particle_count", kLater, 0},
    {"physics_particle_get_data", kLater, 2},
    {"physics_particle_get_data_particle", kLater, 3},
    {"physics_particle_get_max_count", kLater, 0},
    {"physics_particle_get_radius", kLater, 0},
    {"physics_particle_get_density", kLater, 0},
    {"physics_particle_get_damping", kLater, 0},
    {"physics_particle_get_gravity_scale", kLater, 0},
    {"physics_particle_set_max_count", kLater, 1},
    {"physics_particle_set_radius", kLater, 1},
    {"physics_particle_set_density", kLater, 1},
    {"physics_particle_set_damping", kLater, 1},
    {"physics_particle_set_gravity_scale", kLater, 1},
    {"physics_particle_group_begin", kLater, 12},
    {"physics_particle_group_circle", kLater, 2},
    {"physics_particle_group_box", kLater, 3},
    {"physics_particle_group_polygon", kLater, 1},
    {"physics_particle_group_add_point", kLater, 3},
    {"physics_particle_group_end", kLater, 0},
    {"physics_particle_group_join", kLater, 2},
    {"physics_particle_group_delete", kLater, 1},
    {"physics_particle_group_count", kLater, 1},
    {"physics_particle_group_get_data", kLater, 3},
    {"physics_particle_group_get_mass", kLater, 1},
    {"physics_particle_group_get_inertia", kLater, 1},
    {"physics_particle_group_get_centre_x", kLater, 1},
    {"physics_particle_group_get_centre_y", kLater, 1},
    {"physics_particle_group_get_vel_x", kLater, 1},
    {"physics_particle_group_get_vel_y", kLater, 1},
    {"physics_particle_group_get_ang_vel", kLater, 1},
    {"physics_particle_group_get_x", kLater, 1},
    {"physics_particle_group_get_y", kLater, 1},
    {"physics_particle_group_get_angle", kLater, 1},
    {"physics_particle_set_group_flags", kLater, 2},
    {"physics_particle_get_group_flags", kLater, 1},
};

} // namespace

void Physics_RegisterFunctions()
{
    BuiltinFunction_RegisterAll(kPhysicsFunctions);
}
