// The joint registry: script ids for the library's joints, removed with
// their bodies and worlds.
#include "physics/physics_world.h"

#include "draw/primitives.h"

#include <map>

namespace {

struct JointEntry {
    b2Joint* joint;
    PhysicsWorld* world;
};
std::map<int32_t, JointEntry> g_Joints;

void DeleteWhere(PhysicsWorld* world, bool (*match)(const JointEntry& e, const b2Body* body), const b2Body* body)
{
    for (auto it = g_Joints.begin(); it != g_Joints.end();) {
        if (it->second.world == world && match(it->second, body)) {
            world->world->DestroyJoint(it->second.joint);
            it = g_Joints.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void PhysicsJoints_DeleteForBody(PhysicsWorld* world, b2Body* body)
{
    DeleteWhere(world, [](const JointEntry& e, const b2Body* b) {
        return e.joint->GetBodyA() == b || e.joint->GetBodyB() == b;
    }, body);
}

void PhysicsJoints_DeleteForWorld(PhysicsWorld* world)
{
    DeleteWhere(world, [](const JointEntry&, const b2Body*) { return true; }, nullptr);
}

void PhysicsJoints_Clear()
{
    g_Joints.clear();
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
