// The module's own records: the world with its contact stack and collision
// categories, bodies, fixture definitions and the joint registry. Seen only
// by the files of this folder.
#pragma once

#include "physics/physics.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <vector>

class CInstance;
class CRoom;

constexpr float kPhysicsPi = 3.1415927f;

// --- contacts --------------------------------------------------------------------------------------
struct PhysicsContactEntry {
    int32_t manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[8];
    struct {
        float normalX, normalY, x0, y0, x1, y1;
    } world[8];
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(PhysicsWorld* world) : world_(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    PhysicsWorld* world_;
};

// Collision by the 32-bit category and mask words kept in each fixture's
// user data (the library's own filter words are 16 bits), with the group
// index of the library's filter.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(PhysicsWorld* world) : world_(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

private:
    PhysicsWorld* world_;
};

struct PhysicsCategory {
    int32_t object = -1; // -1: free
    uint32_t bit = 0;
    uint32_t mask = 0;
};

struct PhysicsParticleSystem; // the liquid layer (particles.cpp)

struct PhysicsWorld {
    PhysicsWorld(float scale, int32_t updateSpeed);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void SetGravity(float gx, float gy);
    void DestroyAll();
    void RecordContact(b2Contact* contact);
    void ForgetFixtureContacts(const b2Fixture* fixture);
    int32_t AssignCollisionCategory(int32_t object);
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;
    void DrawDebug(uint32_t flags);

    std::vector<PhysicsContactEntry> contacts; // the stack, bottom first
    PhysicsContactEntry current;
    bool hasCurrent = false;
    b2World* world = nullptr;
    CRunnerContactListener* listener = nullptr;
    CRunnerContactFilter filter;
    CPhysicsDebugRender* renderer = nullptr;
    PhysicsParticleSystem* particles = nullptr;
    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;
    PhysicsCategory categories[32];
};

struct PhysicsBody {
    b2Body* body = nullptr;
    float offsetX = 0, offsetY = 0;   // pixels
    float previousX = 0, previousY = 0; // metres
    float previousAngle = 0;          // radians, at the start of the step
    int32_t category = -1;
    int32_t nextFixtureId = 0;
    std::map<int32_t, b2Fixture*> fixtures;

    int32_t AddFixture(b2Fixture* fixture);
    b2Fixture* Fixture(int32_t id) const;
    bool RemoveFixture(int32_t id);
    void Destroy();
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degrees);
    void SetPosition(float x, float y);
    void SetAngle(float degrees);
};

// --- fixture definitions ---------------------------------------------------------------------------
struct PhysicsFixture {
    float linearDamping = 0, angularDamping = 0;
    bool awake = true;
    bool kinematic = false;
    bool chainLoop = false;
    bool hasPoints = false;     // polygon or chain shapes collect points
    std::vector<b2Vec2> points; // capacity tracked by `capacity`
    int32_t capacity = 0;
    int32_t id = 0;
    int32_t shapeKind = -1;     // b2Shape::Type, -1 none
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2FixtureDef def;

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    bool AddPoint(float x, float y);
    b2Shape* Shape();
};

PhysicsFixture* PhysicsFixture_Create();
PhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
void PhysicsFixtures_Clear();
// The bound fixture id within the instance's body, or -1.
int32_t PhysicsWorld_BindFixture(PhysicsWorld* world, PhysicsFixture* fixture, CInstance* instance, float ox,
                                 float oy, bool placeAtOffset);
void PhysicsShape_Translate(b2Shape* shape, b2Vec2 v);

// --- the room, instances and the world ---------------------------------------------------------------
// The current room's world, or null (also without a room).
PhysicsWorld* Physics_CurrentWorld();
// The world holding the body (whichever room is current), or null.
PhysicsWorld* Physics_WorldOf(b2Body* body);
// The room (or game) speed that a new world steps at.
int32_t Physics_RoomUpdateSpeed(const CRoom* room);
CInstance* Physics_BodyInstance(b2Body* body);
// One frame of the world.
void PhysicsWorld_Update(PhysicsWorld* world, int32_t speed, bool pathsMoving);
// The check that stands in for the library's assertions: false when the
// condition fails (reported when the handler is installed).
bool Physics_Check(bool holds, const wchar_t* condition);
void Physics_ResetAssertHandler(); // each run starts without it

// --- joints ----------------------------------------------------------------------------------------
// The kinds by the library's type codes (the rope is ours: Box2D 2.4 has none).
constexpr int32_t kJointRevolute = 1, kJointPrismatic = 2, kJointDistance = 3, kJointPulley = 4, kJointGear = 6,
                  kJointWheel = 7, kJointWeld = 8, kJointFriction = 9, kJointRope = 10;

struct PhysicsJoint {
    PhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    // The spring as scripts give it (the library keeps stiffness and damping).
    float frequency = 0.0f, dampingRatio = 0.0f;
    b2Joint* source1 = nullptr; // a gear's two joints
    b2Joint* source2 = nullptr;

    // The joint as its own kind (only for that kind).
    template <class T>
    T* As() const
    {
        return static_cast<T*>(joint);
    }
    void EnableMotor(bool on);
    float GetValue(int32_t code) const;
    void SetValue(int32_t code, float value);
};

PhysicsJoint* PhysicsJoint_Register(PhysicsWorld* world, const b2JointDef& def, int32_t kind);
PhysicsJoint* PhysicsJoint_Find(int32_t id);
PhysicsJoint* PhysicsJoint_FindByB2Joint(const b2Joint* joint);
bool PhysicsJoint_Destroy(PhysicsWorld* world, int32_t id);
// Anchors in pixels (room coordinates); the new id, or -1.
int32_t PhysicsJoint_CreateDistance(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                    bool collide);
int32_t PhysicsJoint_CreateRope(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                float maxLength, bool collide);
int32_t PhysicsJoint_CreateRevolute(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, float lower, float upper,
                                    bool limit, float maxTorque, float speed, bool motor, bool collide);
int32_t PhysicsJoint_CreatePrismatic(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                                     float upper, bool limit, float maxForce, float speed, bool motor, bool collide);
int32_t PhysicsJoint_CreatePulley(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                                  b2Vec2 localA, b2Vec2 localB, float ratio, bool collide);
int32_t PhysicsJoint_CreateGear(PhysicsWorld* w, b2Body* a, b2Body* b, PhysicsJoint* j1, PhysicsJoint* j2,
                                float ratio);
int32_t PhysicsJoint_CreateWheel(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                                 float maxTorque, float speed, float frequency, float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateWeld(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, float referenceAngle,
                                float frequency, float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateFriction(PhysicsWorld* w, b2Body* a, b2Body* b, b2Vec2 anchor, float maxForce,
                                    float maxTorque, bool collide);
// Every registered joint on the body leaves the registry and the world.
void PhysicsJoints_DeleteForBody(PhysicsWorld* world, b2Body* body);
// Every registered joint of the world leaves the registry and the world.
void PhysicsJoints_DeleteForWorld(PhysicsWorld* world);
void PhysicsJoints_Clear();
void PhysicsBody_DrawJoints(const PhysicsBody* body, float inverseScale);
void PhysicsBody_DrawDebug(const PhysicsBody* body, float inverseScale);

// --- particles ---------------------------------------------------------------------------------------
class Buffer_Standard;
class CSprite;

// The group being described between group begin and group end.
struct PhysicsParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    float strength = 1.0f;
    int32_t category = 0;
    int32_t shapeKind = -1; // b2Shape::Type, -1 none
    b2CircleShape circle;
    b2PolygonShape box;
    bool usesPoints = false; // a polygon of the points below, not the box
    std::vector<b2Vec2> points;
};
enum class PhysicsGroupValue { Count, Mass, Inertia, CentreX, CentreY, VelocityX, VelocityY, AngularVelocity, X, Y, Angle };
// The particle system's settings, read and written in place.
struct PhysicsParticleSettings {
    float *radius, *density, *damping, *gravityScale;
    int32_t* maxCount;
};
// One colour, alpha, scale and angle (radians) for every particle drawn.
struct PhysicsParticleLook {
    float xscale, yscale, angle;
    uint32_t colour;
    float alpha;
};

void PhysicsParticles_Destroy(PhysicsWorld* world);
void PhysicsParticles_Step(PhysicsWorld* world, float dt);
int32_t PhysicsParticles_Create(PhysicsWorld* w, uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                float alpha, int32_t category);
int32_t PhysicsParticles_Count(PhysicsWorld* w);
void PhysicsParticles_SetFlags(PhysicsWorld* w, int32_t index, uint32_t flags, bool orIn);
void PhysicsParticles_SetCategoryFlags(PhysicsWorld* w, int32_t category, uint32_t flags);
int32_t PhysicsParticles_DeleteInShape(PhysicsWorld* w, const b2Shape& shape, const b2Transform& xf);
PhysicsParticleGroupDef& PhysicsParticles_Builder(PhysicsWorld* w);
int32_t PhysicsParticles_EndGroup(PhysicsWorld* w);
void PhysicsParticles_JoinGroups(PhysicsWorld* w, int32_t keep, int32_t merge);
void PhysicsParticles_DeleteGroup(PhysicsWorld* w, int32_t slot);
bool PhysicsParticles_GroupRange(PhysicsWorld* w, int32_t slot, int32_t* first, int32_t* count);
uint32_t* PhysicsParticles_GroupFlags(PhysicsWorld* w, int32_t slot); // null for an empty slot
float PhysicsParticles_GroupValue(PhysicsWorld* w, int32_t slot, PhysicsGroupValue which);
PhysicsParticleSettings PhysicsParticles_Settings(PhysicsWorld* w);
void PhysicsParticles_WriteData(PhysicsWorld* w, Buffer_Standard* buffer, uint32_t mask, int32_t first, int32_t end);
// The matching particles drawn with the sprite frame, in their own colours without a look.
void PhysicsParticles_Draw(PhysicsWorld* w, uint32_t mask, int32_t category, const CSprite* sprite, int32_t subimage,
                           const PhysicsParticleLook* look);

// --- the phy_* variables ----------------------------------------------------------------------------
void PhysicsVariables_Bind();
