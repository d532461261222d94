// The phy_* instance variables: an instance's body in room units, degrees
// and steps, and the points of the collision being handled.
#include "physics/physics_world.h"

#include "code/builtin_variables.h"
#include "core/clock.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/objects.h"
#include "room/room.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"

#include <cmath>

namespace {

bool Number(RValue* out, float value)
{
    RValue_FromReal(out, double(value));
    return true;
}

bool Undefined(RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    return true;
}

float Value(const RValue* v)
{
    return float(RValue_ToReal(v));
}

b2Body* BodyOf(const CInstance* self)
{
    return self != nullptr && self->physicsBody != nullptr ? self->physicsBody->body : nullptr;
}

bool ReportNoBody(const CInstance* self)
{
    Error_Report("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                 "object.",
                 self != nullptr ? Object_GetName(self->object_index) : "<undefined>");
    return false;
}

// --- B: the body alone -------------------------------------------------------------------------------
using BodyRead = float (*)(const b2Body* body);
using BodyWrite = void (*)(PhysicsBody* record, float value);

template <BodyRead Read>
bool GetBody(CInstance* self, int32_t, RValue* out)
{
    const b2Body* b = BodyOf(self);
    return b != nullptr ? Number(out, Read(b)) : Undefined(out);
}

template <BodyWrite Write>
bool SetBody(CInstance* self, int32_t, const RValue* value)
{
    if (BodyOf(self) == nullptr)
        return ReportNoBody(self);
    Write(self->physicsBody, Value(value));
    return true;
}

float Flag(bool on)
{
    return on ? 1.0f : 0.0f;
}

// --- W: the body in the room's world ----------------------------------------------------------------
struct WorldView {
    const PhysicsWorld* world;
    PhysicsBody* record;
    float scale;
    float rate; // steps per second
};
using WorldRead = float (*)(const WorldView& v);
using WorldWrite = void (*)(const WorldView& v, float value);

float FrameRate(const CRoom* room)
{
    return g_GameData.layeredMode ? float(FrameTimer_GetFPS(&g_GameSpeedTimer)) : float(room->speed);
}

template <WorldRead Read>
bool GetWorld(CInstance* self, int32_t, RValue* out)
{
    const CRoom* room = Instances_CurrentRoom();
    const PhysicsWorld* w = Physics_RoomWorld(room);
    if (room == nullptr || BodyOf(self) == nullptr || w == nullptr)
        return Undefined(out);
    return Number(out, Read({w, self->physicsBody, w->scale, FrameRate(room)}));
}

template <WorldWrite Write>
bool SetWorld(CInstance* self, int32_t, const RValue* value)
{
    const CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        return true;
    const PhysicsWorld* w = Physics_RoomWorld(room);
    if (w == nullptr) {
        Error_Report("Can not set any physics properties as physics has not been in this room.");
        return false;
    }
    if (BodyOf(self) == nullptr)
        return ReportNoBody(self);
    Write({w, self->physicsBody, w->scale, FrameRate(room)}, Value(value));
    return true;
}

// --- C: the collision being handled ------------------------------------------------------------------
using ContactRead = bool (PhysicsWorld::*)(const CInstance*, int32_t, float*, float*) const;

template <ContactRead Read, bool kY>
bool GetContact(CInstance* self, int32_t index, RValue* out, const char* name)
{
    const CRoom* room = Instances_CurrentRoom();
    if (room == nullptr)
        return Undefined(out);
    if (index < 0) {
        Error_Report("Invalid index passed to %s %d", name, index);
        return false;
    }
    const PhysicsWorld* w = Physics_RoomWorld(room);
    if (w == nullptr)
        return Undefined(out);
    float x, y;
    if ((w->*Read)(self, index, &x, &y))
        return Number(out, kY ? y : x);
    return true; // left as the read preset it
}

#define CONTACT_GETTER(var, read, y)                                                                         \
    [](CInstance* self, int32_t index, RValue* out) {                                                        \
        return GetContact<&PhysicsWorld::read, y>(self, index, out, var);                                   \
    }

bool GetPointCount(CInstance* self, int32_t, RValue* out)
{
    const PhysicsWorld* w = Physics_CurrentWorld();
    return w != nullptr ? Number(out, float(w->GetCollisionPointCount(self))) : Undefined(out);
}

const BuiltinVariableRoutines kVariables[] = {
    {"phy_active", GetBody<[](const b2Body* b) { return Flag(b->IsEnabled()); }>,
     SetBody<[](PhysicsBody* r, float v) {
         if (Physics_Check(!r->body->GetWorld()->IsLocked(), L"m_world->IsLocked() == false"))
             r->body->SetEnabled(v > 0.5f);
     }>},
    {"phy_rotation", GetBody<[](const b2Body* b) { return b->GetAngle() * 180.0f / kPhysicsPi; }>,
     SetBody<[](PhysicsBody* r, float v) { r->SetAngle(v); }>},
    {"phy_angular_velocity", GetBody<[](const b2Body* b) { return b->GetAngularVelocity() * 180.0f / kPhysicsPi; }>,
     SetBody<[](PhysicsBody* r, float v) { r->SetAngularVelocity(v); }>},
    {"phy_angular_damping", GetBody<[](const b2Body* b) { return b->GetAngularDamping(); }>,
     SetBody<[](PhysicsBody* r, float v) { r->body->SetAngularDamping(v); }>},
    {"phy_linear_damping", GetBody<[](const b2Body* b) { return b->GetLinearDamping(); }>,
     SetBody<[](PhysicsBody* r, float v) { r->body->SetLinearDamping(v); }>},
    {"phy_bullet", GetBody<[](const b2Body* b) { return Flag(b->IsBullet()); }>,
     SetBody<[](PhysicsBody* r, float v) { r->body->SetBullet(v > 0.5f); }>},
    {"phy_fixed_rotation", GetBody<[](const b2Body* b) { return Flag(b->IsFixedRotation()); }>,
     SetBody<[](PhysicsBody* r, float v) { r->body->SetFixedRotation(v > 0.5f); }>},
    {"phy_sleeping", GetBody<[](const b2Body* b) { return Flag(!b->IsAwake()); }>, nullptr},
    {"phy_dynamic", GetBody<[](const b2Body* b) { return Flag(b->GetType() == b2_dynamicBody); }>, nullptr},
    {"phy_kinematic", GetBody<[](const b2Body* b) { return Flag(b->GetType() == b2_kinematicBody); }>, nullptr},
    {"phy_mass", GetBody<[](const b2Body* b) { return b->GetMass(); }>, nullptr},
    {"phy_inertia", GetBody<[](const b2Body* b) { return b->GetInertia(); }>, nullptr},
    {"phy_position_x", GetWorld<[](const WorldView& v) { return v.record->body->GetPosition().x / v.scale; }>,
     SetWorld<[](const WorldView& v, float x) {
         v.record->SetPosition(x * v.scale, v.record->body->GetPosition().y);
     }>},
    {"phy_position_y", GetWorld<[](const WorldView& v) { return v.record->body->GetPosition().y / v.scale; }>,
     SetWorld<[](const WorldView& v, float y) {
         v.record->SetPosition(v.record->body->GetPosition().x, y * v.scale);
     }>},
    {"phy_position_xprevious", GetWorld<[](const WorldView& v) { return v.record->previousX / v.scale; }>, nullptr},
    {"phy_position_yprevious", GetWorld<[](const WorldView& v) { return v.record->previousY / v.scale; }>, nullptr},
    {"phy_com_x", GetWorld<[](const WorldView& v) { return v.record->body->GetWorldCenter().x / v.scale; }>, nullptr},
    {"phy_com_y", GetWorld<[](const WorldView& v) { return v.record->body->GetWorldCenter().y / v.scale; }>, nullptr},
    {"phy_linear_velocity_x",
     GetWorld<[](const WorldView& v) { return v.record->body->GetLinearVelocity().x / v.scale; }>,
     SetWorld<[](const WorldView& v, float x) {
         v.record->SetLinearVelocity(x * v.scale, v.record->body->GetLinearVelocity().y);
     }>},
    {"phy_linear_velocity_y",
     GetWorld<[](const WorldView& v) { return v.record->body->GetLinearVelocity().y / v.scale; }>,
     SetWorld<[](const WorldView& v, float y) {
         v.record->SetLinearVelocity(v.record->body->GetLinearVelocity().x, y * v.scale);
     }>},
    {"phy_speed_x",
     GetWorld<[](const WorldView& v) { return v.record->body->GetLinearVelocity().x / v.scale / v.rate; }>,
     SetWorld<[](const WorldView& v, float x) {
         v.record->SetLinearVelocity(x * v.scale * v.rate, v.record->body->GetLinearVelocity().y);
     }>},
    {"phy_speed_y",
     GetWorld<[](const WorldView& v) { return v.record->body->GetLinearVelocity().y / v.scale / v.rate; }>,
     SetWorld<[](const WorldView& v, float y) {
         v.record->SetLinearVelocity(v.record->body->GetLinearVelocity().x, y * v.scale * v.rate);
     }>},
    {"phy_speed", GetWorld<[](const WorldView& v) {
         const b2Vec2 l = v.record->body->GetLinearVelocity();
         const float x = l.x / v.scale / v.rate, y = l.y / v.scale / v.rate;
         return std::sqrt(x * x + y * y);
     }>,
     nullptr},
    {"phy_collision_points", GetPointCount, nullptr},
    {"phy_collision_x", CONTACT_GETTER("phy_collision_x", GetCollisionPoint, false), nullptr},
    {"phy_collision_y", CONTACT_GETTER("phy_collision_y", GetCollisionPoint, true), nullptr},
    {"phy_col_normal_x", CONTACT_GETTER("phy_col_normal_x", GetCollisionNormal, false), nullptr},
    {"phy_col_normal_y", CONTACT_GETTER("phy_col_normal_y", GetCollisionNormal, true), nullptr},
};

} // namespace

void PhysicsVariables_Bind()
{
    BuiltinVariable_BindAll(kVariables);
}
