// An instance's body: its fixture ids, the setters behind the phy_*
// variables and its destruction.
#include "physics/physics_world.h"

#include "core/instance.h"

#include <cmath>

int32_t PhysicsBody::AddFixture(b2Fixture* fixture)
{
    const int32_t id = nextFixtureId++;
    for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        if (f == fixture) {
            fixtures[id] = fixture;
            break;
        }
    return id;
}

b2Fixture* PhysicsBody::Fixture(int32_t id) const
{
    const auto it = fixtures.find(id);
    return it != fixtures.end() ? it->second : nullptr;
}

bool PhysicsBody::RemoveFixture(int32_t id)
{
    b2Fixture* f = Fixture(id);
    if (f == nullptr)
        return false;
    if (PhysicsWorld* w = Physics_WorldOf(body))
        w->ForgetFixtureContacts(f);
    body->DestroyFixture(f);
    fixtures.erase(id);
    return true;
}

void PhysicsBody::Destroy()
{
    // The body leaves its own world even when another room is current (an
    // instance kept in a room left behind), so none outlives its instance.
    if (PhysicsWorld* w = body != nullptr ? Physics_WorldOf(body) : nullptr) {
        PhysicsJoints_DeleteForBody(w, body);
        // Pairs still waiting for their events lose the body's fixtures, so
        // that no event reaches a fixture the library has freed.
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
            w->ForgetFixtureContacts(f);
        w->world->DestroyBody(body);
        body = nullptr;
    }
    fixtures.clear();
}

namespace {

void Wake(b2Body* body)
{
    body->SetAwake(true);
}

} // namespace

void PhysicsBody::SetLinearVelocity(float vx, float vy)
{
    const bool moving = vx * vx + vy * vy > 0.0f;
    if (!Physics_Check(std::isfinite(vx) && std::isfinite(vy), L"v.IsValid()"))
        return;
    if (moving && body->GetType() == b2_staticBody)
        body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) {
        if (moving)
            Wake(body);
        body->SetLinearVelocity(b2Vec2(vx, vy));
    }
    Wake(body);
}

void PhysicsBody::SetAngularVelocity(float degrees)
{
    if (body->GetType() != b2_staticBody) {
        const float w = degrees * kPhysicsPi / 180.0f;
        if (w * w > 0.0f)
            Wake(body);
        body->SetAngularVelocity(w);
    }
    Wake(body);
}

void PhysicsBody::SetPosition(float x, float y)
{
    if (!Physics_Check(std::isfinite(x) && std::isfinite(y), L"position.IsValid()") ||
        !Physics_Check(!body->GetWorld()->IsLocked(), L"m_world->IsLocked() == false"))
        return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake(body);
}

void PhysicsBody::SetAngle(float degrees)
{
    const float a = degrees * kPhysicsPi / 180.0f;
    if (!Physics_Check(std::isfinite(a), L"b2IsValid(angle)") ||
        !Physics_Check(!body->GetWorld()->IsLocked(), L"m_world->IsLocked() == false"))
        return;
    body->SetTransform(body->GetPosition(), a);
    Wake(body);
}
