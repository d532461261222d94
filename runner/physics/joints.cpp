// The joint registry: script ids for the library's joints, removed with
// their bodies and worlds.
#include "physics/physics_world.h"

#include "draw/primitives.h"

#include <map>
#include <vector>

namespace {

std::map<int32_t, PhysicsJoint> g_Joints;
int32_t g_NextJointId = 1;

// Removes the entry and the library joint, gears built on it first (the
// library's gear keeps pointers to its two joints).
void DestroyEntry(int32_t id)
{
    const auto it = g_Joints.find(id);
    if (it == g_Joints.end())
        return;
    const b2Joint* joint = it->second.joint;
    std::vector<int32_t> gears;
    for (const auto& [gid, g] : g_Joints)
        if (g.kind == kJointGear && (g.source1 == joint || g.source2 == joint))
            gears.push_back(gid);
    for (int32_t gid : gears)
        DestroyEntry(gid);
    const auto again = g_Joints.find(id);
    again->second.world->world->DestroyJoint(again->second.joint);
    g_Joints.erase(again);
}

template <class Match>
void DestroyWhere(Match&& match)
{
    std::vector<int32_t> ids;
    for (const auto& [id, j] : g_Joints)
        if (match(j))
            ids.push_back(id);
    for (int32_t id : ids)
        DestroyEntry(id);
}

void Wake(b2Body* a, b2Body* b)
{
    a->SetAwake(true);
    b->SetAwake(true);
}

// The distance joint's spring: rigid at its length without a frequency.
void ApplyDistanceSpring(PhysicsJoint& j)
{
    auto* d = static_cast<b2DistanceJoint*>(j.joint);
    const float length = d->GetLength();
    if (j.frequency > 0.0f) {
        float stiffness, damping;
        b2LinearStiffness(stiffness, damping, j.frequency, j.dampingRatio, d->GetBodyA(), d->GetBodyB());
        d->SetMinLength(0.0f);
        d->SetMaxLength(b2_maxFloat);
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
    } else {
        d->SetStiffness(0.0f);
        d->SetDamping(0.0f);
        d->SetMinLength(0.0f);
        d->SetMaxLength(length);
        d->SetMinLength(length);
    }
}

void ApplySpring(PhysicsJoint& j)
{
    float stiffness, damping;
    if (j.kind == kJointDistance) {
        ApplyDistanceSpring(j);
    } else if (j.kind == kJointWheel) {
        auto* w = static_cast<b2WheelJoint*>(j.joint);
        b2LinearStiffness(stiffness, damping, j.frequency, j.dampingRatio, w->GetBodyA(), w->GetBodyB());
        w->SetStiffness(stiffness);
        w->SetDamping(damping);
    } else if (j.kind == kJointWeld) {
        auto* w = static_cast<b2WeldJoint*>(j.joint);
        b2AngularStiffness(stiffness, damping, j.frequency, j.dampingRatio, w->GetBodyA(), w->GetBodyB());
        w->SetStiffness(stiffness);
        w->SetDamping(damping);
    }
}

} // namespace

namespace {

// A joint with a spring given as frequency and damping ratio; its id or -1.
int32_t RegisterSprung(PhysicsWorld* w, const b2JointDef& d, int32_t kind, float frequency, float dampingRatio)
{
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kind);
    if (j == nullptr)
        return -1;
    j->frequency = frequency;
    j->dampingRatio = dampingRatio;
    ApplySpring(*j);
    return j->id;
}

} // namespace

PhysicsJoint* PhysicsJoint_Register(PhysicsWorld* world, const b2JointDef& def, int32_t kind)
{
    if (!Physics_Check(!world->world->IsLocked(), L"IsLocked() == false"))
        return nullptr;
    PhysicsJoint& j = g_Joints[g_NextJointId];
    j.id = g_NextJointId++;
    j.world = world;
    j.kind = kind;
    j.joint = world->world->CreateJoint(&def);
    return &j;
}

PhysicsJoint* PhysicsJoint_Find(int32_t id)
{
    const auto it = g_Joints.find(id);
    return it != g_Joints.end() ? &it->second : nullptr;
}

PhysicsJoint* PhysicsJoint_FindByB2Joint(const b2Joint* joint)
{
    for (auto& [id, j] : g_Joints)
        if (j.joint == joint)
            return &j;
    return nullptr;
}

bool PhysicsJoint_Destroy(PhysicsWorld* world, int32_t id)
{
    const auto it = g_Joints.find(id);
    if (it == g_Joints.end() || it->second.world != world)
        return false;
    DestroyEntry(id);
    return true;
}

void PhysicsJoints_DeleteForBody(PhysicsWorld* world, b2Body* body)
{
    DestroyWhere([&](const PhysicsJoint& j) {
        return j.world == world && (j.joint->GetBodyA() == body || j.joint->GetBodyB() == body);
    });
}

void PhysicsJoints_DeleteForWorld(PhysicsWorld* world)
{
    DestroyWhere([&](const PhysicsJoint& j) { return j.world == world; });
}

void PhysicsJoints_Clear()
{
    g_Joints.clear();
}

// --- creation -----------------------------------------------------------------------------------------

int32_t PhysicsJoint_CreateDistance(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                    bool collide)
{
    Wake(a, b);
    b2DistanceJointDef d;
    d.Initialize(a, b, w->scale * anchorA, w->scale * anchorB);
    d.collideConnected = collide;
    return RegisterSprung(w, d, kJointDistance, 0.0f, 0.0f);
}

int32_t PhysicsJoint_CreateRope(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                float maxLength, bool collide)
{
    Wake(a, b);
    // A distance joint free below its maximum length stands for the rope.
    b2DistanceJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    d.localAnchorA = a->GetLocalPoint(w->scale * anchorA);
    d.localAnchorB = b->GetLocalPoint(w->scale * anchorB);
    d.maxLength = d.length = maxLength * w->scale;
    d.minLength = 0.0f;
    d.collideConnected = collide;
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kJointRope);
    return j != nullptr ? j->id : -1;
}

int32_t PhysicsJoint_CreateRevolute(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, float lower, float upper,
                                    bool limit, float maxTorque, float speed, bool motor, bool collide)
{
    Wake(a, b);
    b2RevoluteJointDef d;
    d.Initialize(a, b, w->scale * anchor);
    d.lowerAngle = lower * kPhysicsPi / 180.0f;
    d.upperAngle = upper * kPhysicsPi / 180.0f;
    d.enableLimit = limit;
    d.maxMotorTorque = maxTorque;
    d.motorSpeed = speed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kJointRevolute);
    return j != nullptr ? j->id : -1;
}

int32_t PhysicsJoint_CreatePrismatic(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                                     float upper, bool limit, float maxForce, float speed, bool motor, bool collide)
{
    Wake(a, b);
    b2PrismaticJointDef d;
    d.Initialize(a, b, w->scale * anchor, axis);
    d.lowerTranslation = lower * w->scale;
    d.upperTranslation = upper * w->scale;
    d.enableLimit = limit;
    d.maxMotorForce = maxForce;
    d.motorSpeed = speed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kJointPrismatic);
    return j != nullptr ? j->id : -1;
}

int32_t PhysicsJoint_CreatePulley(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                                  b2Vec2 localA, b2Vec2 localB, float ratio, bool collide)
{
    Wake(a, b);
    if (!Physics_Check(ratio > b2_epsilon, L"ratio > b2_epsilon"))
        return -1;
    b2PulleyJointDef d;
    d.Initialize(a, b, w->scale * groundA, w->scale * groundB, b2Mul(a->GetTransform(), localA),
                 b2Mul(b->GetTransform(), localB), ratio);
    d.collideConnected = collide;
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kJointPulley);
    return j != nullptr ? j->id : -1;
}

int32_t PhysicsJoint_CreateGear(PhysicsWorld* w, b2Body* a, b2Body* b, PhysicsJoint* j1, PhysicsJoint* j2,
                                float ratio)
{
    auto turns = [](const PhysicsJoint* j) { return j->kind == kJointRevolute || j->kind == kJointPrismatic; };
    if (!turns(j1) || !turns(j2))
        return -1;
    Wake(a, b);
    b2GearJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    d.joint1 = j1->joint;
    d.joint2 = j2->joint;
    d.ratio = ratio;
    d.collideConnected = false;
    b2Joint* source1 = j1->joint;
    b2Joint* source2 = j2->joint;
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kJointGear);
    if (j == nullptr)
        return -1;
    j->source1 = source1;
    j->source2 = source2;
    return j->id;
}

int32_t PhysicsJoint_CreateWheel(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                                 float maxTorque, float speed, float frequency, float dampingRatio, bool collide)
{
    Wake(a, b);
    b2WheelJointDef d;
    d.Initialize(a, b, w->scale * anchor, axis);
    d.enableMotor = motor;
    d.maxMotorTorque = maxTorque;
    d.motorSpeed = speed;
    d.collideConnected = collide;
    return RegisterSprung(w, d, kJointWheel, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateWeld(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, float referenceAngle,
                                float frequency, float dampingRatio, bool collide)
{
    Wake(a, b);
    b2WeldJointDef d;
    d.Initialize(a, b, w->scale * anchor);
    d.referenceAngle = -referenceAngle * kPhysicsPi / 180.0f;
    d.collideConnected = collide;
    return RegisterSprung(w, d, kJointWeld, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateFriction(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, float maxForce,
                                    float maxTorque, bool collide)
{
    Wake(a, b);
    b2FrictionJointDef d;
    d.Initialize(a, b, w->scale * anchor);
    d.maxForce = maxForce;
    d.maxTorque = maxTorque;
    d.collideConnected = collide;
    PhysicsJoint* j = PhysicsJoint_Register(w, d, kJointFriction);
    return j != nullptr ? j->id : -1;
}

// --- values ---------------------------------------------------------------------------------------------

void PhysicsJoint::EnableMotor(bool on)
{
    if (kind != kJointRevolute && kind != kJointPrismatic && kind != kJointWheel)
        return;
    Wake(joint->GetBodyA(), joint->GetBodyB());
    if (kind == kJointRevolute)
        As<b2RevoluteJoint>()->EnableMotor(on);
    else if (kind == kJointPrismatic)
        As<b2PrismaticJoint>()->EnableMotor(on);
    else
        As<b2WheelJoint>()->EnableMotor(on);
}

float PhysicsJoint::GetValue(int32_t code) const
{
    const float k = world->scale;
    const float invDt = 1.0f / float(world->updateSpeed);
    const bool rev = kind == kJointRevolute, pri = kind == kJointPrismatic, whe = kind == kJointWheel;
    const bool spring = kind == kJointDistance || kind == kJointWheel || kind == kJointWeld;
    switch (code) {
    case 0: return joint->GetAnchorA().x / k;
    case 1: return joint->GetAnchorA().y / k;
    case 2: return joint->GetAnchorB().x / k;
    case 3: return joint->GetAnchorB().y / k;
    case 4: return joint->GetReactionForce(invDt).x;
    case 5: return joint->GetReactionForce(invDt).y;
    case 6: return joint->GetReactionTorque(invDt);
    case 7:
        return rev   ? As<b2RevoluteJoint>()->GetMotorSpeed()
               : pri ? As<b2PrismaticJoint>()->GetMotorSpeed()
               : whe ? As<b2WheelJoint>()->GetMotorSpeed()
                     : 0.0f;
    case 8:
        return rev                  ? As<b2RevoluteJoint>()->GetJointAngle()
               : kind == kJointWeld ? As<b2WeldJoint>()->GetReferenceAngle()
                                    : 0.0f;
    case 9:
        return rev   ? As<b2RevoluteJoint>()->GetMotorTorque(invDt)
               : whe ? As<b2WheelJoint>()->GetMotorTorque(invDt)
                     : 0.0f;
    case 10:
        return rev   ? As<b2RevoluteJoint>()->GetMaxMotorTorque()
               : whe ? As<b2WheelJoint>()->GetMaxMotorTorque()
                     : 0.0f;
    case 11:
        return pri   ? As<b2PrismaticJoint>()->GetJointTranslation() / k
               : whe ? As<b2WheelJoint>()->GetJointTranslation() / k
                     : 0.0f;
    case 12:
        return pri   ? As<b2PrismaticJoint>()->GetJointSpeed()
               : whe ? As<b2WheelJoint>()->GetJointLinearSpeed()
                     : 0.0f;
    case 13: return pri ? As<b2PrismaticJoint>()->GetMotorForce(invDt) : 0.0f;
    case 14: return pri ? As<b2PrismaticJoint>()->GetMaxMotorForce() : 0.0f;
    case 15:
        return kind == kJointDistance ? As<b2DistanceJoint>()->GetLength() / k
               : kind == kJointPulley ? As<b2PulleyJoint>()->GetLengthA() / k
                                      : 0.0f;
    case 16: return kind == kJointPulley ? As<b2PulleyJoint>()->GetLengthB() / k : 0.0f;
    case 17: return spring ? dampingRatio : 0.0f;
    case 18: return spring ? frequency : 0.0f;
    case 19: return rev ? As<b2RevoluteJoint>()->GetLowerLimit() * 180.0f / kPhysicsPi : 0.0f;
    case 20: return rev ? As<b2RevoluteJoint>()->GetUpperLimit() * 180.0f / kPhysicsPi : 0.0f;
    case 21: return rev && As<b2RevoluteJoint>()->IsLimitEnabled() ? 1.0f : 0.0f;
    case 22: return kind == kJointRope ? As<b2DistanceJoint>()->GetMaxLength() / k : 0.0f;
    case 23: return kind == kJointFriction ? As<b2FrictionJoint>()->GetMaxTorque() : 0.0f;
    case 24: return kind == kJointFriction ? As<b2FrictionJoint>()->GetMaxForce() : 0.0f;
    default: return 0.0f;
    }
}

void PhysicsJoint::SetValue(int32_t code, float v)
{
    auto rev = [this] { return As<b2RevoluteJoint>(); };
    auto dis = [this] { return As<b2DistanceJoint>(); };
    auto fri = [this] { return As<b2FrictionJoint>(); };
    const bool spring = kind == kJointDistance || kind == kJointWheel || kind == kJointWeld;
    switch (code) {
    case 7:
        if (kind == kJointRevolute || kind == kJointPrismatic || kind == kJointWheel)
            Wake(joint->GetBodyA(), joint->GetBodyB());
        if (kind == kJointRevolute)
            rev()->SetMotorSpeed(v);
        else if (kind == kJointPrismatic)
            static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(v);
        else if (kind == kJointWheel)
            static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(v);
        break;
    case 10:
        if (kind == kJointRevolute)
            rev()->SetMaxMotorTorque(v);
        else if (kind == kJointWheel)
            static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(v);
        break;
    case 14:
        if (kind == kJointPrismatic)
            static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(v);
        break;
    case 15:
        if (kind == kJointDistance) {
            dis()->SetMaxLength(b2_maxFloat);
            dis()->SetLength(v);
            ApplyDistanceSpring(*this);
        }
        break;
    case 17:
        if (spring) {
            dampingRatio = v;
            ApplySpring(*this);
        }
        break;
    case 18:
        if (spring) {
            frequency = v;
            ApplySpring(*this);
        }
        break;
    case 19:
        if (kind == kJointRevolute)
            rev()->SetLimits(v * kPhysicsPi / 180.0f, rev()->GetUpperLimit());
        break;
    case 20:
        if (kind == kJointRevolute)
            rev()->SetLimits(rev()->GetLowerLimit(), v * kPhysicsPi / 180.0f);
        break;
    case 21:
        if (kind == kJointRevolute)
            rev()->EnableLimit(v > 0.5f);
        break;
    case 22:
        if (kind == kJointRope) {
            dis()->SetMaxLength(v);
            dis()->SetLength(v);
        }
        break;
    case 23:
        if (kind == kJointFriction)
            fri()->SetMaxTorque(v);
        break;
    case 24:
        if (kind == kJointFriction)
            fri()->SetMaxForce(v);
        break;
    default: break;
    }
}

void PhysicsBody_DrawJoints(const PhysicsBody* record, float k)
{
    const b2Body* body = record->body;
    for (const b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
        b2Joint* j = e->joint;
        const b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB(), p = body->GetPosition();
        switch (j->GetType()) {
        case e_revoluteJoint: {
            const float x = a.x * k, y = a.y * k;
            Draw_Line(x - 2, y - 2, x + 2, y + 2);
            Draw_Line(x - 2, y + 2, x + 2, y - 2);
            break;
        }
        case e_prismaticJoint: Draw_Line(a.x * k, a.y * k, p.x * k, p.y * k); break;
        case e_distanceJoint: Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k); break;
        case e_pulleyJoint: {
            auto* pj = static_cast<b2PulleyJoint*>(j);
            const bool isA = pj->GetBodyA() == body;
            const b2Vec2 own = isA ? a : b, ground = isA ? pj->GetGroundAnchorA() : pj->GetGroundAnchorB();
            Draw_Line(own.x * k, own.y * k, ground.x * k, ground.y * k);
            const b2Vec2 ga = pj->GetGroundAnchorA(), gb = pj->GetGroundAnchorB();
            Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
            break;
        }
        default: break;
        }
    }
}
