// The room's world: construction, copy, teardown, gravity, the per-frame
// step with its copy-back into the instances, the contact stack and the
// collision events it runs, and the checks that stand in for the library's
// assertions.
#include "physics/physics_world.h"

#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "room/room.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool g_AssertHandlerInstalled = false;
std::vector<PhysicsWorld*> g_Worlds; // every live world, so a body finds its own

} // namespace

// --- checks ---------------------------------------------------------------------------------------

void PhysicsWorld_InstallAssertHandler()
{
    g_AssertHandlerInstalled = true;
}

void PhysicsWorld_AssertHandler(bool holds, const wchar_t* condition)
{
    if (!holds)
        Error_Report("%ls %s", condition, "");
}

void Physics_ResetAssertHandler()
{
    g_AssertHandlerInstalled = false;
}

bool Physics_Check(bool holds, const wchar_t* condition)
{
    // The library is built without its assertions: a call that would break
    // one is never made, and the reporter hears of it under "-debug".
    if (!holds && g_AssertHandlerInstalled)
        PhysicsWorld_AssertHandler(false, condition);
    return holds;
}

// --- the world --------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(float scale_, int32_t updateSpeed_) : updateSpeed(updateSpeed_), scale(scale_)
{
    contacts.reserve(10);
    world = new b2World(b2Vec2(0.0f, 10.0f));
    listener = new CRunnerContactListener(this);
    renderer = new CPhysicsDebugRender(this);
    world->SetContactListener(listener);
    world->SetContactFilter(&filter);
    world->SetDebugDraw(renderer);
    g_Worlds.push_back(this);
}

PhysicsWorld::~PhysicsWorld()
{
    DestroyAll();
    g_Worlds.erase(std::find(g_Worlds.begin(), g_Worlds.end(), this));
}

PhysicsWorld* Physics_WorldOf(b2Body* body)
{
    for (PhysicsWorld* w : g_Worlds)
        if (w->world != nullptr && w->world == body->GetWorld())
            return w;
    return nullptr;
}

void PhysicsWorld::SetGravity(float gx, float gy)
{
    world->SetGravity(b2Vec2(gx, gy));
    if (gx != 0.0f || gy != 0.0f || std::isnan(gx) || std::isnan(gy))
        for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
            if (b->GetType() == b2_dynamicBody && !b->IsAwake())
                b->SetAwake(true);
}

void PhysicsWorld::DestroyAll()
{
    if (world == nullptr)
        return;
    PhysicsParticles_Destroy(this);
    world->SetContactListener(nullptr);
    delete listener;
    listener = nullptr;
    // Every instance still holding a body of this world loses it, whichever
    // list it is on, so that no record outlives the library world.
    for (b2Body* b = world->GetBodyList(); b != nullptr;) {
        b2Body* next = b->GetNext();
        if (CInstance* i = Physics_BodyInstance(b); i != nullptr && i->physicsBody != nullptr &&
                                                      i->physicsBody->body == b) {
            PhysicsBody* record = i->physicsBody;
            record->fixtures.clear();
            delete record;
            i->physicsBody = nullptr;
        }
        b = next;
    }
    PhysicsJoints_DeleteForWorld(this);
    delete world;
    world = nullptr;
    delete renderer;
    renderer = nullptr;
    contacts.clear();
    hasCurrent = false;
}

PhysicsWorldInfo PhysicsWorld_Info(const PhysicsWorld* w)
{
    const b2Vec2 g = w->world->GetGravity();
    return {w->scale, w->updateSpeed, w->iterations, g.x, g.y, w->paused, w->world->GetBodyCount()};
}

PhysicsWorld* Physics_RoomWorld(const CRoom* room)
{
    return room != nullptr ? room->physicsWorld : nullptr;
}

PhysicsWorld* Physics_CurrentWorld()
{
    return Physics_RoomWorld(Instances_CurrentRoom());
}

int32_t Physics_RoomUpdateSpeed(const CRoom* room)
{
    const GameHeader& h = g_GameData.header;
    return g_GameData.layeredMode && h.hasGameSpeed ? Double_ToInt32Trunc(h.gameSpeed) : room->speed;
}

CInstance* Physics_BodyInstance(b2Body* body)
{
    return reinterpret_cast<CInstance*>(body->GetUserData().pointer);
}

// --- contacts ---------------------------------------------------------------------------------------

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        world_->RecordContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    world_->RecordContact(contact);
}

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b)
{
    const int16 ga = a->GetFilterData().groupIndex;
    if (ga == b->GetFilterData().groupIndex && ga != 0)
        return ga > 0;
    const uint64_t wa = a->GetUserData().pointer, wb = b->GetUserData().pointer;
    const uint32_t categoryA = uint32_t(wa), maskA = uint32_t(wa >> 32);
    const uint32_t categoryB = uint32_t(wb), maskB = uint32_t(wb >> 32);
    return (categoryA & maskB) != 0 && (maskA & categoryB) != 0;
}

void PhysicsWorld::RecordContact(b2Contact* contact)
{
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    PhysicsContactEntry* entry = nullptr;
    for (PhysicsContactEntry& e : contacts)
        if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) {
            entry = &e;
            break;
        }
    if (entry == nullptr) {
        contacts.emplace_back();
        entry = &contacts.back();
        entry->fixtureA = a;
        entry->fixtureB = b;
    } else if (entry->manifoldCount == 8) {
        DebugLogConsole.Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    const int32_t k = entry->manifoldCount++;
    entry->manifolds[k] = *contact->GetManifold();
    entry->world[k] = {wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y, wm.points[1].x, wm.points[1].y};
}

void PhysicsWorld::ForgetFixtureContacts(const b2Fixture* fixture)
{
    auto forget = [fixture](PhysicsContactEntry& e) {
        if (e.fixtureA == fixture)
            e.fixtureA = nullptr;
        if (e.fixtureB == fixture)
            e.fixtureB = nullptr;
    };
    for (PhysicsContactEntry& e : contacts)
        forget(e);
    if (hasCurrent)
        forget(current);
}

namespace {

// Whether the instance is one of the current contact's two.
bool InCurrent(const PhysicsWorld& w, const CInstance* instance)
{
    if (!w.hasCurrent || instance == nullptr || w.current.fixtureA == nullptr || w.current.fixtureB == nullptr)
        return false;
    return Physics_BodyInstance(w.current.fixtureA->GetBody()) == instance ||
           Physics_BodyInstance(w.current.fixtureB->GetBody()) == instance;
}

// The manifold holding point n and the point's place in it; false past the end.
bool FindPoint(const PhysicsContactEntry& e, int32_t n, int32_t* manifold, int32_t* point)
{
    int32_t s = 0;
    for (int32_t i = 0; i < e.manifoldCount; ++i) {
        const int32_t count = e.manifolds[i].pointCount;
        if (n >= s && n < s + count) {
            *manifold = i;
            *point = n - s;
            return true;
        }
        s += count;
    }
    return false;
}

} // namespace

int32_t PhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    if (!InCurrent(*this, instance))
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < current.manifoldCount; ++i)
        count += current.manifolds[i].pointCount;
    return count;
}

bool PhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const
{
    int32_t m, p;
    if (!InCurrent(*this, instance) || n < 0 || !FindPoint(current, n, &m, &p))
        return false;
    *x = (p == 0 ? current.world[m].x0 : current.world[m].x1) / scale;
    *y = (p == 0 ? current.world[m].y0 : current.world[m].y1) / scale;
    return true;
}

bool PhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const
{
    int32_t m, p;
    if (!InCurrent(*this, instance) || n < 0 || !FindPoint(current, n, &m, &p))
        return false;
    *x = current.world[m].normalX;
    *y = current.world[m].normalY;
    return true;
}

// --- the step ---------------------------------------------------------------------------------------

namespace {

void RunCollisionEvents(PhysicsWorld* w)
{
    while (!w->contacts.empty()) {
        w->current = w->contacts.back();
        w->contacts.pop_back();
        if (w->current.fixtureA == nullptr || w->current.fixtureB == nullptr)
            continue;
        w->hasCurrent = true;
        CInstance* a = Physics_BodyInstance(w->current.fixtureA->GetBody());
        CInstance* b = Physics_BodyInstance(w->current.fixtureB->GetBody());
        if (a != nullptr && b != nullptr && !a->IsGone() && !b->IsGone()) {
            Event_Perform(a, b, EVENT_COLLISION, b->object_index);
            Event_Perform(b, a, EVENT_COLLISION, a->object_index);
        }
        w->hasCurrent = false;
    }
}

} // namespace

void PhysicsWorld_Update(PhysicsWorld* w, int32_t speed, bool pathsMoving)
{
    if (speed <= 0 || w == nullptr || w->world == nullptr)
        return;
    b2World* world = w->world;
    if (pathsMoving)
        for (CInstance* i = g_InstanceHooks.activeFirst(); i != nullptr;) {
            CInstance* next = i->next;
            if (i->pathState != nullptr) {
                if (i->AdvancePath())
                    Event_Perform(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
                if (i->physicsBody != nullptr && i->physicsBody->body->GetType() != b2_dynamicBody)
                    i->physicsBody->SetPosition(i->x * w->scale, i->y * w->scale);
            }
            i = next;
        }
    if (w->paused)
        return;

    for (b2Body* b = world->GetBodyList(); b != nullptr;) {
        b2Body* next = b->GetNext();
        if (CInstance* i = Physics_BodyInstance(b); i != nullptr && i->physicsBody != nullptr) {
            if ((i->flags & INSTANCE_DESTROYED) != 0) {
                i->physicsBody->Destroy();
                delete i->physicsBody;
                i->physicsBody = nullptr;
            } else {
                i->physicsBody->previousX = b->GetPosition().x;
                i->physicsBody->previousY = b->GetPosition().y;
            }
        }
        b = next;
    }

    const float perStep = 1.0f / float(w->updateSpeed);
    for (float ratio = float(w->updateSpeed) / float(speed); ratio > 0.0f; ratio -= 1.0f) {
        const float dt = ratio > 1.0f ? perStep : ratio / float(w->updateSpeed);
        world->Step(dt, w->iterations, w->iterations);
        PhysicsParticles_Step(w, dt);
    }
    world->ClearForces();

    for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        CInstance* i = Physics_BodyInstance(b);
        if (i == nullptr || i->physicsBody == nullptr)
            continue;
        const float a = b->GetAngle();
        float ox = i->physicsBody->offsetX, oy = i->physicsBody->offsetY;
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            const float rx = ox * c - oy * s, ry = oy * c + ox * s;
            ox = rx;
            oy = ry;
        }
        i->x = b->GetPosition().x / w->scale + ox;
        i->y = b->GetPosition().y / w->scale + oy;
        i->SetImageAngle(-a * 180.0f / kPhysicsPi);
        i->flags |= INSTANCE_BBOX_DIRTY;
        i->RefreshCollisionList();
    }
    RunCollisionEvents(w);
}
