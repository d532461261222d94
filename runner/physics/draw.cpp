// Debug drawing: the library's world drawn with the runner's primitives,
// and one body's fixtures and joints.
#include "physics/physics_world.h"

#include "draw/primitives.h"

namespace {

void SetColour(const b2Color& c)
{
    // Channels scale by 256 and keep their low 8 bits.
    auto channel = [](float v) { return uint32_t(int32_t(v * 256.0f)) & 0xFF; };
    Draw_SetColour(Colour_MakeRGB(channel(c.r), channel(c.g), channel(c.b)));
}

} // namespace

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& colour)
{
    SetColour(colour);
    const float k = world_->scale;
    for (int32 i = 0; i < n; ++i) {
        const b2Vec2& a = v[i];
        const b2Vec2& b = v[(i + 1) % n];
        Draw_Line(a.x / k, a.y / k, b.x / k, b.y / k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& colour)
{
    SetColour(colour);
    if (n < 3)
        return;
    const float k = world_->scale;
    for (int32 i = 1; i + 1 < n; ++i)
        Draw_Triangle(v[0].x / k, v[0].y / k, v[i].x / k, v[i].y / k, v[i + 1].x / k, v[i + 1].y / k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour)
{
    SetColour(colour);
    const float k = world_->scale;
    Draw_Ellipse((c.x - r) / k, (c.y - r) / k, (c.x + r) / k, (c.y + r) / k, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour)
{
    SetColour(colour);
    const float k = world_->scale;
    Draw_Ellipse((c.x - r) / k, (c.y - r) / k, (c.x + r) / k, (c.y + r) / k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour)
{
    SetColour(colour);
    const float k = world_->scale;
    Draw_Line(p1.x / k, p1.y / k, p2.x / k, p2.y / k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = world_->scale;
    const b2Vec2 p = xf.p;
    const float c = xf.q.c, s = xf.q.s;
    Draw_SetColour(0x0000FF);
    Draw_Line(p.x / k, p.y / k, (p.x + 0.4f * c) / k, (p.y + 0.4f * s) / k);
    Draw_SetColour(0xFF0000);
    Draw_Line(p.x / k, p.y / k, (p.x - 0.4f * s) / k, (p.y + 0.4f * c) / k);
}

// The library's point drawing has no counterpart in the runner's world drawing.
void CPhysicsDebugRender::DrawPoint(const b2Vec2&, float, const b2Color&) {}

void PhysicsWorld::DrawDebug(uint32_t flags)
{
    static constexpr struct {
        uint32_t runner, library;
    } kFlags[] = {{1, b2Draw::e_shapeBit},
                  {2, b2Draw::e_jointBit},
                  {8, b2Draw::e_aabbBit},
                  {64, b2Draw::e_pairBit},
                  {4, b2Draw::e_centerOfMassBit}};
    uint32 library = 0;
    for (const auto& f : kFlags)
        if ((flags & f.runner) != 0)
            library |= f.library;
    renderer->SetFlags(library);
    world->DebugDraw();
    renderer->SetFlags(0);
}

void PhysicsBody_DrawDebug(const PhysicsBody* record, float inverseScale)
{
    const b2Body* body = record->body;
    const b2Transform& xf = body->GetTransform();
    const float k = inverseScale;
    for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->m_type == b2Shape::e_circle) {
            const float r = shape->m_radius;
            Draw_Ellipse((xf.p.x - r) * k, (xf.p.y - r) * k, (xf.p.x + r) * k, (xf.p.y + r) * k, true);
        } else if (shape->m_type == b2Shape::e_polygon) {
            const auto* p = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < p->m_count; ++i) {
                const b2Vec2 a = b2Mul(xf, p->m_vertices[i]), b = b2Mul(xf, p->m_vertices[(i + 1) % p->m_count]);
                Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            }
        }
    }
    PhysicsBody_DrawJoints(record, inverseScale);
}
