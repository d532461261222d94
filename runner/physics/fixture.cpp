// Fixture definitions, their process-wide table, the shape setters and point
// rules, the collision categories, and binding a definition to an instance.
#include "physics/physics_world.h"

#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/objects.h"
#include "value/error.h"

#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<int32_t, std::unique_ptr<PhysicsFixture>> g_Fixtures;
int32_t g_NextFixtureId = 1;

void ClearPoints(PhysicsFixture* f, bool collects, int32_t capacity)
{
    f->points.clear();
    f->points.shrink_to_fit();
    f->hasPoints = collects;
    f->capacity = capacity;
    if (capacity > 0)
        f->points.reserve(size_t(capacity));
}

// The 32-bit category and mask words ride in the fixture's user data.
uintptr_t FilterWords(uint32_t category, uint32_t mask)
{
    return uintptr_t(category) | uintptr_t(mask) << 32;
}

void Rotate(float* x, float* y, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    const float rx = *x * c - *y * s, ry = *y * c + *x * s;
    *x = rx;
    *y = ry;
}

// Builds a polygon or chain from the collected points; false ends the bind.
bool Finalise(PhysicsFixture* f, CInstance* instance)
{
    if (!f->hasPoints)
        return true;
    const int32_t n = int32_t(f->points.size());
    if (f->shapeKind == b2Shape::e_polygon) {
        if (n <= 2) {
            Error_Report("Too few vertices in polygon shape fixture for %s", Object_GetName(instance->object_index));
            return false;
        }
        f->polygon.Set(f->points.data(), n);
        return true;
    }
    if (f->shapeKind == b2Shape::e_chain) {
        bool apart = n >= (f->chainLoop ? 3 : 2);
        for (int32_t i = 1; i < n && apart; ++i)
            apart = b2DistanceSquared(f->points[size_t(i - 1)], f->points[size_t(i)]) > b2_linearSlop * b2_linearSlop;
        f->chain.Clear();
        if (!Physics_Check(apart, L"count >= 2 && b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop"))
            return true; // left empty: the bind reports no shape
        if (f->chainLoop)
            f->chain.CreateLoop(f->points.data(), n);
        else
            f->chain.CreateChain(f->points.data(), n, 2.0f * f->points[0] - f->points[1],
                                 2.0f * f->points[size_t(n - 1)] - f->points[size_t(n - 2)]);
    }
    return true;
}

} // namespace

PhysicsFixture* PhysicsFixture_Create()
{
    auto f = std::make_unique<PhysicsFixture>();
    f->id = g_NextFixtureId++;
    f->def.friction = 0.2f;
    f->def.restitution = 0.0f;
    f->def.density = 0.0f;
    f->def.filter.categoryBits = 1;
    f->def.filter.maskBits = 0xFFFF;
    f->def.filter.groupIndex = 0;
    PhysicsFixture* raw = f.get();
    g_Fixtures[raw->id] = std::move(f);
    return raw;
}

PhysicsFixture* PhysicsFixture_Find(int32_t id)
{
    const auto it = g_Fixtures.find(id);
    return it != g_Fixtures.end() ? it->second.get() : nullptr;
}

bool PhysicsFixture_Delete(int32_t id)
{
    return g_Fixtures.erase(id) != 0;
}

void PhysicsFixtures_Clear()
{
    g_Fixtures.clear();
}

b2Shape* PhysicsFixture::Shape()
{
    switch (shapeKind) {
    case b2Shape::e_circle: return &circle;
    case b2Shape::e_edge: return &edge;
    case b2Shape::e_polygon: return &polygon;
    case b2Shape::e_chain: return chain.m_count > 0 ? &chain : nullptr;
    default: return nullptr;
    }
}

void PhysicsFixture::SetCircleShape(float radius)
{
    circle.m_p.SetZero();
    circle.m_radius = radius;
    shapeKind = b2Shape::e_circle;
    ClearPoints(this, false, 0);
}

void PhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    polygon.SetAsBox(halfWidth, halfHeight);
    shapeKind = b2Shape::e_polygon;
    ClearPoints(this, false, 0);
}

void PhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    edge.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    shapeKind = b2Shape::e_edge;
    ClearPoints(this, false, 2);
    points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void PhysicsFixture::SetPolygonShape()
{
    polygon.m_count = 0;
    polygon.m_centroid.SetZero();
    shapeKind = b2Shape::e_polygon;
    ClearPoints(this, true, 8);
}

void PhysicsFixture::SetChainShape(bool loop)
{
    chain.Clear();
    chainLoop = loop;
    shapeKind = b2Shape::e_chain;
    ClearPoints(this, true, 8);
}

bool PhysicsFixture::AddPoint(float x, float y)
{
    if (shapeKind < 0) {
        Error_Report("physics_fixture_add_point called without shape having been set");
        return false;
    }
    if (shapeKind == b2Shape::e_chain) {
        if (int32_t(points.size()) >= capacity)
            capacity = int32_t(points.size()) * 3 / 2;
        points.emplace_back(x, y);
        return true;
    }
    if (shapeKind != b2Shape::e_polygon || !hasPoints || points.size() >= 8)
        return false;
    points.emplace_back(x, y);
    const size_t n = points.size();
    if (n < 3)
        return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 p = points[i], e = points[(i + 1) % n];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n)
                continue;
            const float c = (points[j].y - p.y) * (e.x - p.x) - (points[j].x - p.x) * (e.y - p.y);
            if (c <= -0.00001f) {
                Error_Report("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
        }
    }
    return true;
}

void PhysicsShape_Translate(b2Shape* shape, b2Vec2 v)
{
    switch (shape->m_type) {
    case b2Shape::e_circle: static_cast<b2CircleShape*>(shape)->m_p += v; break;
    case b2Shape::e_edge: {
        auto* e = static_cast<b2EdgeShape*>(shape);
        e->m_vertex0 += v;
        e->m_vertex1 += v;
        e->m_vertex2 += v;
        e->m_vertex3 += v;
        break;
    }
    case b2Shape::e_polygon: {
        auto* p = static_cast<b2PolygonShape*>(shape);
        for (int32 i = 0; i < p->m_count; ++i)
            p->m_vertices[i] += v;
        p->m_centroid += v;
        break;
    }
    case b2Shape::e_chain: {
        auto* c = static_cast<b2ChainShape*>(shape);
        for (int32 i = 0; i < c->m_count; ++i)
            c->m_vertices[i] += v;
        c->m_prevVertex += v;
        c->m_nextVertex += v;
        break;
    }
    default: break;
    }
}

// --- collision categories ----------------------------------------------------------------------------

namespace {

// The objects that have a collision event with the object (itself included when it has one).
std::vector<int32_t> PairsNaming(int32_t object)
{
    std::vector<int32_t> partners;
    const int32_t count = Object_Count();
    for (int32_t j = 0; j < count; ++j)
        if (CollisionPair_Exists(object, j))
            partners.push_back(j);
    return partners;
}

} // namespace

int32_t PhysicsWorld::AssignCollisionCategory(int32_t object)
{
    const std::vector<int32_t> partners = PairsNaming(object);
    if (partners.empty())
        return -1;
    int32_t currentObject = object;
    for (;;) {
        const CObject* o = Object_Lookup(currentObject);
        if (o == nullptr || o->parentIndex < 0 || Object_Lookup(o->parentIndex) == nullptr)
            break;
        if (PairsNaming(o->parentIndex).size() != partners.size())
            break;
        currentObject = o->parentIndex;
    }
    int32_t k = -1;
    for (int32_t e = 0; e < 32 && k < 0; ++e)
        if (categories[e].object == currentObject)
            k = e;
    for (int32_t e = 0; e < 32 && k < 0; ++e)
        if (categories[e].object == -1) {
            k = e;
            categories[e] = {currentObject, 1u << e, 0};
        }
    if (k < 0) {
        Error_Report("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                     "collision overheads where possible.",
                     Object_GetName(currentObject));
        return -1;
    }
    for (int32_t partner : partners)
        for (PhysicsCategory& c : categories)
            if (c.object == partner && c.object >= 0) {
                categories[k].mask |= c.bit;
                c.mask |= categories[k].bit;
            }
    return k;
}

// --- binding -----------------------------------------------------------------------------------------

int32_t PhysicsWorld_BindFixture(PhysicsWorld* w, PhysicsFixture* f, CInstance* instance, float ox, float oy,
                                 bool placeAtOffset)
{
    if (!Finalise(f, instance))
        return -1;
    b2Shape* shape = f->Shape();
    if (shape == nullptr) {
        Error_Report("No fixture shape data present for %s\n", Object_GetName(instance->object_index));
        return -1;
    }
    const int32_t k = w->AssignCollisionCategory(instance->object_index);
    const uint32_t category = k >= 0 ? w->categories[k].bit : 0, mask = k >= 0 ? w->categories[k].mask : 0;
    b2FixtureDef def = f->def;
    def.shape = shape;
    def.userData.pointer = FilterWords(category, mask);
    const b2BodyType type = f->def.density > 0.0f ? b2_dynamicBody : f->kinematic ? b2_kinematicBody : b2_staticBody;
    const float a = -instance->image_angle * kPhysicsPi / 180.0f;
    if (!Physics_Check(!w->world->IsLocked(), L"IsLocked() == false"))
        return -1;

    if (PhysicsBody* record = instance->physicsBody) {
        if (record->body->GetFixtureList() == nullptr)
            record->body->SetType(type);
        float sx = ox * w->scale, sy = oy * w->scale;
        if (sx != 0.0f || sy != 0.0f)
            Rotate(&sx, &sy, a);
        PhysicsShape_Translate(shape, b2Vec2(sx, sy));
        b2Fixture* made = record->body->CreateFixture(&def);
        PhysicsShape_Translate(shape, b2Vec2(-sx, -sy));
        return record->AddFixture(made);
    }

    b2BodyDef bd;
    bd.type = type;
    bd.angle = a;
    bd.linearDamping = f->linearDamping;
    bd.angularDamping = f->angularDamping;
    bd.allowSleep = true;
    bd.awake = f->awake;
    bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    float rx = ox, ry = oy;
    if (placeAtOffset) {
        if (ox != 0.0f || oy != 0.0f)
            Rotate(&rx, &ry, a);
        bd.position.Set((instance->x - rx) * w->scale, (instance->y - ry) * w->scale);
    } else {
        bd.position.Set(instance->x * w->scale, instance->y * w->scale);
    }
    if (!Physics_Check(bd.position.IsValid() && std::isfinite(a), L"bd->position.IsValid()"))
        return -1;
    b2Body* body = w->world->CreateBody(&bd);
    b2Vec2 moved(0.0f, 0.0f);
    if (!placeAtOffset) {
        float sx = ox * w->scale, sy = oy * w->scale;
        if (sx != 0.0f || sy != 0.0f)
            Rotate(&sx, &sy, a);
        moved.Set(sx, sy);
        PhysicsShape_Translate(shape, moved);
    }
    b2Fixture* made = body->CreateFixture(&def);
    auto* record = new PhysicsBody;
    record->body = body;
    record->offsetX = placeAtOffset ? ox : 0.0f;
    record->offsetY = placeAtOffset ? oy : 0.0f;
    record->previousX = body->GetPosition().x;
    record->previousY = body->GetPosition().y;
    record->previousAngle = body->GetAngle();
    record->category = k;
    instance->physicsBody = record;
    const int32_t id = record->AddFixture(made);
    if (!placeAtOffset)
        PhysicsShape_Translate(shape, -moved);

    // Masks that grew above reach the bodies bound before.
    for (b2Body* b = w->world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        const CInstance* i = Physics_BodyInstance(b);
        if (i == nullptr || i->physicsBody == nullptr || i->physicsBody->category < 0)
            continue;
        const PhysicsCategory& c = w->categories[i->physicsBody->category];
        for (b2Fixture* fx = b->GetFixtureList(); fx != nullptr; fx = fx->GetNext()) {
            fx->GetUserData().pointer = FilterWords(c.bit, c.mask);
            fx->Refilter();
        }
    }
    return id;
}
