// The liquid-particle layer beside the library's world (Box2D 2.4 has no
// particles): single particles and groups kept contiguous in one array, a
// step with gravity, pressure, viscosity and damping between neighbours,
// springs and elastic triangles, powder and repulsion, surface tension,
// static pressure, reactive links, barriers, colour mixing, contacts with
// the world's fixtures, region deletion, read-back into buffers and drawing
// with a sprite frame.
#include "physics/physics_world.h"

#include "data/buffer.h"
#include "draw/sprite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace {

// The library's particle flags this layer acts on.
constexpr uint32_t kZombie = 1u << 1, kWall = 1u << 2, kSpring = 1u << 3, kElastic = 1u << 4, kViscous = 1u << 5,
                   kPowder = 1u << 6, kTensile = 1u << 7, kColourMixing = 1u << 8, kBarrier = 1u << 10,
                   kStaticPressure = 1u << 11, kReactive = 1u << 12, kRepulsive = 1u << 13;
// Flags that link a pair: springs pull it to its made distance, barriers
// keep other groups' particles from passing between it.
constexpr uint32_t kPairFlags = kSpring | kBarrier;
constexpr uint32_t kGroupRigid = 1u << 1;

struct Particle {
    uint32_t flags;
    b2Vec2 p, v;
    uint8_t r, g, b, a;
    int32_t category;
    int32_t group;   // slot, -1 none
    uint32_t serial; // stays with the particle while indices shift
};

// Two linked particles (of one group, or met by a reactive particle),
// held at the distance they were linked at when springs.
struct SpringPair {
    uint32_t a, b; // serials
    float rest, strength;
    uint32_t flags; // kPairFlags bits
};

// Three neighbours of an elastic group that keep the triangle they were
// made in (free to turn and move together).
struct ElasticTriad {
    uint32_t a, b, c;   // serials
    b2Vec2 pa, pb, pc; // as made, about the triangle's centre
    float strength;
};

} // namespace

struct PhysicsParticleSystem {
    std::vector<Particle> particles;
    std::vector<int32_t> slotFirst, slotCount; // per slot; count -1: empty slot
    std::vector<uint32_t> slotFlags;
    std::vector<b2Vec2> slotPosition; // the group's frame: where it was made, moved with a rigid group
    std::vector<float> slotAngle;
    float radius = 1.0f, density = 1.0f, gravityScale = 1.0f, damping = 1.0f;
    float pressureStrength = 0.05f, viscousStrength = 0.25f, springStrength = 0.25f, powderStrength = 0.5f,
          repulsiveStrength = 1.0f, colourMixingStrength = 0.5f, tensionStrength = 0.02f,
          staticPressureStrength = 0.2f, staticPressureRelaxation = 0.2f;
    int32_t maxCount = 0;
    uint32_t nextSerial = 0;
    std::vector<SpringPair> springs;
    std::vector<ElasticTriad> triads;
    float elasticStrength = 0.25f;
    // The group builder.
    PhysicsParticleGroupDef builder;
};

namespace {

PhysicsParticleSystem& System(PhysicsWorld* w)
{
    if (w->particles == nullptr)
        w->particles = new PhysicsParticleSystem;
    return *w->particles;
}

void ColourBytes(Particle* q, int32_t colour, float alpha)
{
    q->r = uint8_t(colour & 0xFF);
    q->g = uint8_t((colour >> 8) & 0xFF);
    q->b = uint8_t((colour >> 16) & 0xFF);
    q->a = uint8_t(int32_t(alpha * 255.0f) & 0xFF);
}

// Group ranges from the particles' slots (each group's particles lie together).
void RebuildRanges(PhysicsParticleSystem& s)
{
    for (size_t k = 0; k < s.slotCount.size(); ++k)
        if (s.slotCount[k] >= 0)
            s.slotCount[k] = 0, s.slotFirst[k] = 0;
    for (size_t i = 0; i < s.particles.size(); ++i) {
        const int32_t g = s.particles[i].group;
        if (g < 0)
            continue;
        if (s.slotCount[size_t(g)] == 0)
            s.slotFirst[size_t(g)] = int32_t(i);
        ++s.slotCount[size_t(g)];
    }
}

// Each particle's index by its serial.
std::unordered_map<uint32_t, int32_t> IndexBySerial(const PhysicsParticleSystem& s)
{
    std::unordered_map<uint32_t, int32_t> at;
    at.reserve(s.particles.size());
    for (size_t i = 0; i < s.particles.size(); ++i)
        at.emplace(s.particles[i].serial, int32_t(i));
    return at;
}

int32_t RemoveWhere(PhysicsParticleSystem& s, const std::function<bool(const Particle&)>& gone)
{
    const size_t before = s.particles.size();
    s.particles.erase(std::remove_if(s.particles.begin(), s.particles.end(), gone), s.particles.end());
    RebuildRanges(s);
    if ((!s.springs.empty() || !s.triads.empty()) && s.particles.size() != before) {
        const auto at = IndexBySerial(s);
        std::erase_if(s.springs, [&](const SpringPair& q) { return !at.count(q.a) || !at.count(q.b); });
        std::erase_if(s.triads,
                      [&](const ElasticTriad& t) { return !at.count(t.a) || !at.count(t.b) || !at.count(t.c); });
    }
    return int32_t(before - s.particles.size());
}

bool SlotFilled(const PhysicsParticleSystem& s, int32_t slot)
{
    return slot >= 0 && size_t(slot) < s.slotCount.size() && s.slotCount[size_t(slot)] >= 0;
}

// How far the particle reaches into an edge from the side it came from
// (a particle may cross a thin edge within one step).
bool EdgePenetration(b2Vec2 v1, b2Vec2 v2, b2Vec2 p, b2Vec2 previous, float radius, float* depth, b2Vec2* normal)
{
    const b2Vec2 e = v2 - v1;
    const float length2 = b2Dot(e, e);
    if (length2 <= b2_epsilon)
        return false;
    const float t = b2Dot(p - v1, e) / length2;
    if (t < 0.0f || t > 1.0f)
        return false; // beyond the ends: the corner test below
    b2Vec2 n = b2Cross(e, 1.0f);
    n.Normalize();
    if (b2Dot(n, previous - v1) < 0.0f)
        n = -n;
    const float distance = b2Dot(n, p - v1); // negative once crossed
    if (distance >= radius)
        return false;
    *depth = radius - distance;
    *normal = n;
    return true;
}

// The particle's reach into a fixture's shape with the outward normal; false when clear.
bool Penetration(const b2Fixture* f, b2Vec2 p, b2Vec2 previous, float radius, float* depth, b2Vec2* normal)
{
    const b2Shape* shape = f->GetShape();
    const b2Transform& xf = f->GetBody()->GetTransform();
    b2CircleShape point;
    point.m_radius = 0.0f;
    for (int32 child = 0; child < shape->GetChildCount(); ++child) {
        if (shape->m_type == b2Shape::e_chain || shape->m_type == b2Shape::e_edge) {
            b2EdgeShape edge;
            if (shape->m_type == b2Shape::e_chain)
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            else
                edge = *static_cast<const b2EdgeShape*>(shape);
            if (EdgePenetration(b2Mul(xf, edge.m_vertex1), b2Mul(xf, edge.m_vertex2), p, previous, radius, depth,
                                normal))
                return true;
        }
        b2DistanceInput in;
        in.proxyA.Set(&point, 0);
        in.proxyB.Set(shape, child);
        in.transformA = b2Transform(p, b2Rot(0.0f));
        in.transformB = xf;
        in.useRadii = true;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        if (out.distance >= radius)
            continue;
        b2Vec2 n = out.pointA - out.pointB;
        if (out.distance <= b2_epsilon || n.Normalize() < b2_epsilon) {
            // Inside: out through the nearest face of a polygon, else back
            // the way the particle came.
            if (shape->m_type == b2Shape::e_polygon) {
                const auto* poly = static_cast<const b2PolygonShape*>(shape);
                const b2Vec2 local = b2MulT(xf, p);
                float best = -b2_maxFloat;
                int32 face = 0;
                for (int32 i = 0; i < poly->m_count; ++i) {
                    const float sep = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
                    if (sep > best)
                        best = sep, face = i;
                }
                *depth = radius - best;
                *normal = b2Mul(xf.q, poly->m_normals[face]);
                return true;
            }
            n = previous - p;
            if (n.Normalize() < b2_epsilon)
                n.Set(0.0f, -1.0f);
        }
        *depth = radius - out.distance;
        *normal = n;
        return true;
    }
    return false;
}

void CollideWithFixtures(PhysicsWorld* w, PhysicsParticleSystem& s, float dt)
{
    const float r = s.radius;
    const float mass = s.density * (2.0f * r) * (2.0f * r);
    for (Particle& q : s.particles) {
        if ((q.flags & kWall) != 0)
            continue;
        struct Query : b2QueryCallback {
            std::vector<b2Fixture*> found;
            bool ReportFixture(b2Fixture* f) override
            {
                if (!f->IsSensor())
                    found.push_back(f);
                return true;
            }
        } query;
        b2AABB box;
        box.lowerBound = q.p - b2Vec2(r, r);
        box.upperBound = q.p + b2Vec2(r, r);
        w->world->QueryAABB(&query, box);
        for (b2Fixture* f : query.found) {
            float depth;
            b2Vec2 n;
            if (!Penetration(f, q.p, q.p - dt * q.v, r, &depth, &n))
                continue;
            q.p += depth * n;
            b2Body* body = f->GetBody();
            const b2Vec2 relative = q.v - body->GetLinearVelocityFromWorldPoint(q.p);
            const float vn = b2Dot(relative, n);
            if (vn < 0.0f) {
                // The approach stops and the slide along the surface is damped.
                const b2Vec2 tangent = relative - vn * n;
                const b2Vec2 change = -vn * n - std::min(1.0f, s.damping * depth / (2.0f * r)) * tangent;
                q.v += change;
                if (body->GetType() == b2_dynamicBody)
                    body->ApplyLinearImpulse(-mass * change, q.p, true);
            }
        }
    }
}

struct Neighbour {
    int32_t a, b;
    float weight;
    b2Vec2 normal; // from a to b
};

// The particles from `first` on sorted into square cells a diameter wide.
struct CellGrid {
    float size;
    std::unordered_map<int64_t, std::vector<int32_t>> cells;

    CellGrid(const PhysicsParticleSystem& s, size_t first) : size(2.0f * s.radius)
    {
        for (size_t i = first; i < s.particles.size(); ++i)
            cells[Key(Cell(s.particles[i].p.x), Cell(s.particles[i].p.y))].push_back(int32_t(i));
    }
    static int64_t Key(int32_t cx, int32_t cy) { return int64_t(cx) << 32 | uint32_t(cy); }
    // Held well inside int32 so that neighbouring cells' numbers exist for
    // particles however far out (or not a number) a script put them.
    int32_t Cell(float v) const
    {
        constexpr float kFarthest = float(1 << 30);
        const float c = std::floor(v / size);
        return c >= -kFarthest && c <= kFarthest ? int32_t(c) : int32_t(kFarthest);
    }
    // The particles in the cells from (x0, y0) to (x1, y1), cell by cell.
    template <typename Visit> void Each(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) const
    {
        for (int32_t cx = x0; cx <= x1; ++cx)
            for (int32_t cy = y0; cy <= y1; ++cy)
                if (const auto it = cells.find(Key(cx, cy)); it != cells.end())
                    for (int32_t i : it->second)
                        visit(i);
    }
};

// Pairs closer than a diameter among the particles from `first` on.
std::vector<Neighbour> FindNeighbours(const PhysicsParticleSystem& s, size_t first = 0)
{
    const float diameter = 2.0f * s.radius;
    const CellGrid grid(s, first);
    std::vector<Neighbour> out;
    for (size_t i = first; i < s.particles.size(); ++i) {
        const b2Vec2 p = s.particles[i].p;
        const int32_t cx = grid.Cell(p.x), cy = grid.Cell(p.y);
        grid.Each(cx - 1, cy - 1, cx + 1, cy + 1, [&](int32_t j) {
            if (j <= int32_t(i))
                return;
            b2Vec2 d = s.particles[size_t(j)].p - p;
            const float distance = d.Length();
            if (!(distance < diameter)) // also when not a number
                return;
            if (distance > b2_epsilon)
                d *= 1.0f / distance;
            else
                d.Set(0.0f, 1.0f);
            out.push_back({int32_t(i), j, 1.0f - distance / diameter, d});
        });
    }
    return out;
}

// Touching mixing particles trade a share (strength / 256) of their
// colour difference, so the pair's sum stays as it was.
void MixColours(Particle* a, Particle* b, int32_t strength)
{
    auto mix = [strength](uint8_t& x, uint8_t& y) {
        const int32_t d = strength * (int32_t(y) - int32_t(x)) / 256;
        x = uint8_t(int32_t(x) + d);
        y = uint8_t(int32_t(y) - d);
    };
    mix(a->r, b->r);
    mix(a->g, b->g);
    mix(a->b, b->b);
    mix(a->a, b->a);
}

// Springs pull or push each pair back toward its rest distance, looking a
// step ahead so that stiff springs do not overshoot.
void SolveSprings(PhysicsParticleSystem& s, float dt)
{
    if (s.springs.empty())
        return;
    const auto at = IndexBySerial(s);
    const float strength = s.springStrength / dt;
    for (const SpringPair& q : s.springs) {
        if ((q.flags & kSpring) == 0)
            continue;
        Particle& a = s.particles[size_t(at.at(q.a))];
        Particle& b = s.particles[size_t(at.at(q.b))];
        const b2Vec2 d = b.p - a.p + dt * (b.v - a.v);
        const float length = d.Length();
        if (length <= b2_epsilon)
            continue;
        const b2Vec2 f = strength * q.strength * (q.rest - length) / length * d;
        if ((a.flags & kWall) == 0)
            a.v -= f;
        if ((b.flags & kWall) == 0)
            b.v += f;
    }
}

// Each triad is pulled toward its made shape turned as the triangle now
// lies (the best-fitting turn), looking a step ahead.
void SolveElastic(PhysicsParticleSystem& s, float dt)
{
    if (s.triads.empty())
        return;
    const auto at = IndexBySerial(s);
    const float strength = s.elasticStrength / dt;
    for (const ElasticTriad& t : s.triads) {
        Particle* q[3] = {&s.particles[size_t(at.at(t.a))], &s.particles[size_t(at.at(t.b))],
                          &s.particles[size_t(at.at(t.c))]};
        const b2Vec2 rest[3] = {t.pa, t.pb, t.pc};
        b2Vec2 o[3];
        for (int k = 0; k < 3; ++k)
            o[k] = q[k]->p + dt * q[k]->v;
        const b2Vec2 centre = (1.0f / 3.0f) * (o[0] + o[1] + o[2]);
        float sine = 0.0f, cosine = 0.0f;
        for (int k = 0; k < 3; ++k) {
            o[k] -= centre;
            sine += b2Cross(rest[k], o[k]);
            cosine += b2Dot(rest[k], o[k]);
        }
        const float length = std::sqrt(sine * sine + cosine * cosine);
        if (length <= b2_epsilon)
            continue;
        b2Rot r;
        r.s = sine / length;
        r.c = cosine / length;
        for (int k = 0; k < 3; ++k)
            if ((q[k]->flags & kWall) == 0)
                q[k]->v += strength * t.strength * (b2Mul(r, rest[k]) - o[k]);
    }
}

// Extra pressure of static-pressure particles (in neighbour weights): each
// takes on its neighbours' share and its own crowding, relaxed over a few
// passes so that the pressure of a resting stack reaches its bottom and
// holds it up like a stiffer liquid.
std::vector<float> StaticPressures(const PhysicsParticleSystem& s, const std::vector<Neighbour>& pairs,
                                   const std::vector<float>& crowding, float most)
{
    std::vector<float> held(s.particles.size(), 0.0f);
    const bool any = std::any_of(s.particles.begin(), s.particles.end(),
                                 [](const Particle& q) { return (q.flags & kStaticPressure) != 0; });
    if (!any)
        return held;
    std::vector<float> sum(held.size());
    auto holds = [&](int32_t i) { return (s.particles[size_t(i)].flags & kStaticPressure) != 0; };
    for (int pass = 0; pass < 8; ++pass) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Neighbour& n : pairs)
            if (holds(n.a) && holds(n.b)) {
                sum[size_t(n.a)] += n.weight * held[size_t(n.b)];
                sum[size_t(n.b)] += n.weight * held[size_t(n.a)];
            }
        for (size_t i = 0; i < held.size(); ++i)
            held[i] = holds(int32_t(i)) ? std::clamp((sum[i] + s.staticPressureStrength * (crowding[i] - 1.0f)) /
                                                         (crowding[i] + s.staticPressureRelaxation),
                                                     0.0f, most)
                                        : 0.0f;
    }
    return held;
}

// Pressure pushes crowded particles apart; viscous particles share
// velocity; powder and repulsive particles push apart; mixing particles
// trade colour; approaching pairs are damped.
void SolveNeighbours(PhysicsParticleSystem& s, float dt)
{
    const std::vector<Neighbour> pairs = FindNeighbours(s);
    std::vector<float> weight(s.particles.size(), 0.0f);
    for (const Neighbour& n : pairs) {
        weight[size_t(n.a)] += n.weight;
        weight[size_t(n.b)] += n.weight;
    }
    const float diameter = 2.0f * s.radius;
    const float criticalVelocity = diameter / dt;
    const float criticalPressure = s.density * criticalVelocity * criticalVelocity;
    const float perWeight = s.pressureStrength * criticalPressure, maxPressure = 0.25f * criticalPressure;
    const std::vector<float> crowding = weight;
    const std::vector<float> held = StaticPressures(s, pairs, crowding, maxPressure / perWeight);
    for (size_t i = 0; i < weight.size(); ++i)
        weight[i] = std::min(maxPressure, perWeight * std::max(0.0f, weight[i] + held[i] - 1.0f));
    const float velocityPerPressure = dt / (s.density * diameter);
    auto movable = [&](int32_t i) { return (s.particles[size_t(i)].flags & kWall) == 0; };
    for (const Neighbour& n : pairs) {
        Particle& a = s.particles[size_t(n.a)];
        Particle& b = s.particles[size_t(n.b)];
        const b2Vec2 f = velocityPerPressure * n.weight * (weight[size_t(n.a)] + weight[size_t(n.b)]) * n.normal;
        if (movable(n.a))
            a.v -= f;
        if (movable(n.b))
            b.v += f;
        const b2Vec2 relative = b.v - a.v;
        const uint32_t either = a.flags | b.flags;
        if ((a.flags & kViscous) != 0 && (b.flags & kViscous) != 0) {
            const b2Vec2 v = s.viscousStrength * n.weight * relative;
            if (movable(n.a))
                a.v += v;
            if (movable(n.b))
                b.v -= v;
        }
        // Powder keeps grains apart once they overlap past the lattice spacing.
        constexpr float kMinPowderWeight = 1.0f - 0.75f;
        if ((either & kPowder) != 0 && n.weight > kMinPowderWeight) {
            const b2Vec2 push = s.powderStrength * criticalVelocity * (n.weight - kMinPowderWeight) * n.normal;
            if (movable(n.a))
                a.v -= push;
            if (movable(n.b))
                b.v += push;
        }
        // Repulsive particles push away those of other groups.
        if ((either & kRepulsive) != 0 && a.group != b.group) {
            const b2Vec2 push = s.repulsiveStrength * criticalVelocity * n.weight * n.normal;
            if (movable(n.a))
                a.v -= push;
            if (movable(n.b))
                b.v += push;
        }
        // Tensile pairs draw together (most at half reach) and lose their
        // relative speed along the pair, so that particles at a free
        // surface, pulled only from inside, hold the group round and close
        // while pressure keeps the inside apart.
        if ((either & kTensile) != 0) {
            const b2Vec2 pull = s.tensionStrength * criticalVelocity * n.weight * (1.0f - n.weight) * n.normal +
                                s.viscousStrength * n.weight * b2Dot(relative, n.normal) * n.normal;
            if (movable(n.a))
                a.v += pull;
            if (movable(n.b))
                b.v -= pull;
        }
        if ((a.flags & b.flags & kColourMixing) != 0)
            MixColours(&a, &b, int32_t(s.colourMixingStrength * 256.0f));
        const float vn = b2Dot(relative, n.normal);
        if (vn < 0.0f) {
            const float damping = std::max(s.damping * n.weight, std::min(-vn / criticalVelocity, 0.5f));
            const b2Vec2 d = damping * vn * n.normal;
            if (movable(n.a))
                a.v += d;
            if (movable(n.b))
                b.v -= d;
        }
    }
    // No particle moves more than its diameter in a step.
    for (Particle& q : s.particles)
        if (const float v2 = b2Dot(q.v, q.v); v2 > criticalVelocity * criticalVelocity)
            q.v *= criticalVelocity / std::sqrt(v2);
}

// Rigid groups move as one: each particle takes the group's mean motion.
void SolveRigidGroups(PhysicsParticleSystem& s, float dt)
{
    for (size_t k = 0; k < s.slotCount.size(); ++k) {
        if (s.slotCount[k] <= 0 || (s.slotFlags[k] & kGroupRigid) == 0)
            continue;
        const int32_t first = s.slotFirst[k], count = s.slotCount[k];
        b2Vec2 centre(0, 0), velocity(0, 0);
        for (int32_t i = first; i < first + count; ++i) {
            centre += s.particles[size_t(i)].p;
            velocity += s.particles[size_t(i)].v;
        }
        centre *= 1.0f / float(count);
        velocity *= 1.0f / float(count);
        float angular = 0.0f, inertia = 0.0f;
        for (int32_t i = first; i < first + count; ++i) {
            const b2Vec2 r = s.particles[size_t(i)].p - centre;
            angular += b2Cross(r, s.particles[size_t(i)].v - velocity);
            inertia += b2Dot(r, r);
        }
        angular = inertia > 0.0f ? angular / inertia : 0.0f;
        for (int32_t i = first; i < first + count; ++i)
            s.particles[size_t(i)].v = velocity + b2Cross(angular, s.particles[size_t(i)].p - centre);
        s.slotPosition[k] += dt * (velocity + b2Cross(angular, s.slotPosition[k] - centre));
        s.slotAngle[k] += dt * angular;
    }
}

// Triangles of a particle and two of its neighbours that lie near each
// other (within 1.5 diameters), each once.
void AddTriads(PhysicsParticleSystem& s, const std::vector<Neighbour>& made, float strength)
{
    std::unordered_map<int32_t, std::vector<int32_t>> around;
    for (const Neighbour& n : made) {
        around[n.a].push_back(n.b);
        around[n.b].push_back(n.a);
    }
    const float reach = 1.5f * 2.0f * s.radius;
    std::vector<std::array<int32_t, 3>> seen;
    // Triangles already held (a reactive particle meets its triangles' corners again).
    std::vector<std::array<uint32_t, 3>> held;
    for (const ElasticTriad& t : s.triads) {
        std::array<uint32_t, 3> k{t.a, t.b, t.c};
        std::sort(k.begin(), k.end());
        held.push_back(k);
    }
    std::sort(held.begin(), held.end());
    for (const auto& [a, others] : around)
        for (size_t i = 0; i < others.size(); ++i)
            for (size_t j = i + 1; j < others.size(); ++j) {
                std::array<int32_t, 3> t{a, others[i], others[j]};
                if ((s.particles[size_t(t[1])].p - s.particles[size_t(t[2])].p).Length() >= reach)
                    continue;
                std::sort(t.begin(), t.end());
                seen.push_back(t);
            }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (const auto& t : seen) {
        std::array<uint32_t, 3> k{s.particles[size_t(t[0])].serial, s.particles[size_t(t[1])].serial,
                                  s.particles[size_t(t[2])].serial};
        std::sort(k.begin(), k.end());
        if (std::binary_search(held.begin(), held.end(), k))
            continue;
        const b2Vec2 p[3] = {s.particles[size_t(t[0])].p, s.particles[size_t(t[1])].p, s.particles[size_t(t[2])].p};
        const b2Vec2 centre = (1.0f / 3.0f) * (p[0] + p[1] + p[2]);
        s.triads.push_back({s.particles[size_t(t[0])].serial, s.particles[size_t(t[1])].serial,
                            s.particles[size_t(t[2])].serial, p[0] - centre, p[1] - centre, p[2] - centre, strength});
    }
}

// Touching pairs with a reactive particle are linked as they lie, with the
// pair flags either one carries; elastic ones also form triangles.
void LinkReactive(PhysicsParticleSystem& s)
{
    const bool any = std::any_of(s.particles.begin(), s.particles.end(),
                                 [](const Particle& q) { return (q.flags & kReactive) != 0; });
    if (!any)
        return;
    std::vector<uint64_t> linked;
    for (const SpringPair& q : s.springs)
        linked.push_back(uint64_t(std::min(q.a, q.b)) << 32 | std::max(q.a, q.b));
    std::sort(linked.begin(), linked.end());
    std::vector<Neighbour> elastic;
    for (const Neighbour& n : FindNeighbours(s)) {
        const Particle& a = s.particles[size_t(n.a)];
        const Particle& b = s.particles[size_t(n.b)];
        const uint32_t either = a.flags | b.flags;
        if ((either & kReactive) == 0)
            continue;
        if ((either & kElastic) != 0)
            elastic.push_back(n);
        const uint64_t key = uint64_t(std::min(a.serial, b.serial)) << 32 | std::max(a.serial, b.serial);
        if ((either & kPairFlags) != 0 && !std::binary_search(linked.begin(), linked.end(), key))
            s.springs.push_back({a.serial, b.serial, (b.p - a.p).Length(), 1.0f, either & kPairFlags});
    }
    if (!elastic.empty())
        AddTriads(s, elastic, 1.0f);
}

// Where two paths cross: the parameter along p0..p1, or -1.
float Crossing(b2Vec2 p0, b2Vec2 p1, b2Vec2 q0, b2Vec2 q1, float* along)
{
    const b2Vec2 r = p1 - p0, e = q1 - q0, w = q0 - p0;
    const float denominator = b2Cross(r, e);
    if (std::fabs(denominator) <= b2_epsilon)
        return -1.0f;
    const float t = b2Cross(w, e) / denominator, u = b2Cross(w, r) / denominator;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
        return -1.0f;
    *along = u;
    return t;
}

// A particle of another group whose step would take it across a barrier
// pair (as the pair lies now or after the step) moves with the barrier at
// that point instead, so it stays on its side.
void SolveBarriers(PhysicsParticleSystem& s, float dt)
{
    if (std::none_of(s.springs.begin(), s.springs.end(), [](const SpringPair& q) { return (q.flags & kBarrier) != 0; }))
        return;
    const CellGrid grid(s, 0);
    const auto at = IndexBySerial(s);
    for (const SpringPair& q : s.springs) {
        if ((q.flags & kBarrier) == 0)
            continue;
        const Particle& a = s.particles[size_t(at.at(q.a))];
        const Particle& b = s.particles[size_t(at.at(q.b))];
        const b2Vec2 a1 = a.p + dt * a.v, b1 = b.p + dt * b.v;
        // Particles move at most a diameter a step: those within two cells of the pair's ends.
        grid.Each(grid.Cell(std::min(a.p.x, b.p.x)) - 2, grid.Cell(std::min(a.p.y, b.p.y)) - 2,
                  grid.Cell(std::max(a.p.x, b.p.x)) + 2, grid.Cell(std::max(a.p.y, b.p.y)) + 2, [&](int32_t i) {
                      Particle& c = s.particles[size_t(i)];
                      if ((a.group >= 0 && c.group == a.group) || c.serial == q.a || c.serial == q.b ||
                          (c.flags & kWall) != 0)
                          return;
                      const b2Vec2 c1 = c.p + dt * c.v;
                      float along = 0.0f;
                      if (Crossing(c.p, c1, a.p, b.p, &along) < 0.0f && Crossing(c.p, c1, a1, b1, &along) < 0.0f)
                          return;
                      c.v = a.v + along * (b.v - a.v);
                  });
    }
}

b2Vec2 Scaled(float x, float y, float k)
{
    return b2Vec2(x * k, y * k);
}

} // namespace

// --- the world's side ------------------------------------------------------------------------------------

void PhysicsParticles_Destroy(PhysicsWorld* world)
{
    delete world->particles;
    world->particles = nullptr;
}

void PhysicsParticles_Step(PhysicsWorld* w, float dt)
{
    if (w->particles == nullptr || dt <= 0.0f)
        return;
    PhysicsParticleSystem& s = *w->particles;
    RemoveWhere(s, [](const Particle& q) { return (q.flags & kZombie) != 0; });
    LinkReactive(s);
    const b2Vec2 g = dt * s.gravityScale * w->world->GetGravity();
    for (Particle& q : s.particles)
        if ((q.flags & kWall) == 0)
            q.v += g;
    SolveNeighbours(s, dt);
    SolveSprings(s, dt);
    SolveElastic(s, dt);
    SolveRigidGroups(s, dt);
    SolveBarriers(s, dt);
    for (Particle& q : s.particles)
        if ((q.flags & kWall) == 0)
            q.p += dt * q.v;
    CollideWithFixtures(w, s, dt);
}

int32_t PhysicsParticles_Create(PhysicsWorld* w, uint32_t flags, float x, float y, float vx, float vy, int32_t colour,
                                float alpha, int32_t category)
{
    PhysicsParticleSystem& s = System(w);
    if (s.maxCount > 0 && int32_t(s.particles.size()) >= s.maxCount)
        return -1;
    Particle q{flags, Scaled(x, y, w->scale), Scaled(vx, vy, w->scale), 0, 0, 0, 0, category, -1, s.nextSerial++};
    ColourBytes(&q, colour, alpha);
    s.particles.push_back(q);
    return int32_t(s.particles.size()) - 1;
}

int32_t PhysicsParticles_Count(PhysicsWorld* w)
{
    return w->particles != nullptr ? int32_t(w->particles->particles.size()) : 0;
}

void PhysicsParticles_SetFlags(PhysicsWorld* w, int32_t index, uint32_t flags, bool orIn)
{
    if (index < 0 || index >= PhysicsParticles_Count(w))
        return;
    uint32_t& f = w->particles->particles[size_t(index)].flags;
    f = orIn ? f | flags : flags;
}

void PhysicsParticles_SetCategoryFlags(PhysicsWorld* w, int32_t category, uint32_t flags)
{
    if (w->particles == nullptr)
        return;
    for (Particle& q : w->particles->particles)
        if (category == 0 || q.category == category)
            q.flags = flags;
}

int32_t PhysicsParticles_DeleteInShape(PhysicsWorld* w, const b2Shape& shape, const b2Transform& xf)
{
    if (w->particles == nullptr)
        return 0;
    return RemoveWhere(*w->particles, [&](const Particle& q) { return shape.TestPoint(xf, q.p); });
}

// --- groups ------------------------------------------------------------------------------------------------

PhysicsParticleGroupDef& PhysicsParticles_Builder(PhysicsWorld* w)
{
    return System(w).builder;
}

int32_t PhysicsParticles_EndGroup(PhysicsWorld* w)
{
    PhysicsParticleSystem& s = System(w);
    PhysicsParticleGroupDef& d = s.builder;
    const b2Shape* shape = nullptr;
    b2PolygonShape polygon;
    if (d.shapeKind == b2Shape::e_circle) {
        shape = &d.circle;
    } else if (d.shapeKind == b2Shape::e_polygon) {
        if (d.usesPoints) {
            if (!Physics_Check(d.points.size() >= 3, L"count >= 3"))
                return -1;
            polygon.Set(d.points.data(), int32(d.points.size()));
        } else {
            polygon = d.box;
        }
        shape = &polygon;
    }
    if (shape == nullptr)
        return -1;
    // The shape is filled on a lattice of particle spacing, in the group's frame.
    int32_t slot = -1;
    for (size_t k = 0; k < s.slotCount.size() && slot < 0; ++k)
        if (s.slotCount[k] < 0)
            slot = int32_t(k);
    if (slot < 0) {
        const size_t length = s.slotCount.size();
        const size_t grown = (length * 3 + 3) / 2;
        s.slotCount.resize(grown, -1);
        s.slotFirst.resize(grown, 0);
        s.slotFlags.resize(grown, 0);
        s.slotPosition.resize(grown, b2Vec2(0.0f, 0.0f));
        s.slotAngle.resize(grown, 0.0f);
        slot = int32_t(length);
    }
    s.slotCount[size_t(slot)] = 0;
    s.slotFirst[size_t(slot)] = int32_t(s.particles.size());
    s.slotFlags[size_t(slot)] = d.groupFlags;
    s.slotPosition[size_t(slot)] = d.position;
    s.slotAngle[size_t(slot)] = d.angle;
    const b2Transform xf(d.position, b2Rot(d.angle));
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    b2AABB box;
    shape->ComputeAABB(&box, identity, 0);
    const float stride = 2.0f * s.radius * 0.75f;
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride)
        for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
            const b2Vec2 local(x, y);
            if (!shape->TestPoint(identity, local))
                continue;
            if (s.maxCount > 0 && int32_t(s.particles.size()) >= s.maxCount)
                break;
            const b2Vec2 p = b2Mul(xf, local);
            const b2Vec2 v = d.linearVelocity + b2Cross(d.angularVelocity, p - d.position);
            Particle q{d.flags, p, v, d.r, d.g, d.b, d.a, d.category, slot, s.nextSerial++};
            s.particles.push_back(q);
        }
    // A spring group is held together by its neighbours as they were made;
    // an elastic one by the triangles two neighbours of a particle make.
    const std::vector<Neighbour> made = (d.flags & (kPairFlags | kElastic)) != 0
                                            ? FindNeighbours(s, size_t(s.slotFirst[size_t(slot)]))
                                            : std::vector<Neighbour>{};
    auto serial = [&](int32_t i) { return s.particles[size_t(i)].serial; };
    auto at = [&](int32_t i) { return s.particles[size_t(i)].p; };
    if ((d.flags & kPairFlags) != 0)
        for (const Neighbour& n : made)
            s.springs.push_back(
                {serial(n.a), serial(n.b), (at(n.b) - at(n.a)).Length(), d.strength, d.flags & kPairFlags});
    if ((d.flags & kElastic) != 0)
        AddTriads(s, made, d.strength);
    RebuildRanges(s);
    return slot;
}

void PhysicsParticles_JoinGroups(PhysicsWorld* w, int32_t keep, int32_t merge)
{
    if (w->particles == nullptr || keep == merge)
        return;
    PhysicsParticleSystem& s = *w->particles;
    if (!SlotFilled(s, keep) || !SlotFilled(s, merge))
        return;
    // The merged particles move to just after the kept group's.
    std::vector<Particle> order;
    order.reserve(s.particles.size());
    std::vector<Particle> moved;
    for (const Particle& q : s.particles)
        if (q.group == merge)
            moved.push_back(q);
    bool placed = false;
    for (size_t i = 0; i < s.particles.size(); ++i) {
        const Particle& q = s.particles[i];
        if (q.group == merge)
            continue;
        order.push_back(q);
        const bool lastOfKept = q.group == keep && (i + 1 == s.particles.size() || s.particles[i + 1].group != keep);
        if (lastOfKept) {
            for (Particle m : moved) {
                m.group = keep;
                order.push_back(m);
            }
            placed = true;
        }
    }
    if (!placed) // the kept group had no particles
        for (Particle m : moved) {
            m.group = keep;
            order.push_back(m);
        }
    s.particles = std::move(order);
    s.slotCount[size_t(merge)] = -1;
    RebuildRanges(s);
}

void PhysicsParticles_DeleteGroup(PhysicsWorld* w, int32_t slot)
{
    if (w->particles == nullptr || !SlotFilled(*w->particles, slot))
        return;
    RemoveWhere(*w->particles, [slot](const Particle& q) { return q.group == slot; });
    w->particles->slotCount[size_t(slot)] = -1;
}

bool PhysicsParticles_GroupRange(PhysicsWorld* w, int32_t slot, int32_t* first, int32_t* count)
{
    if (w->particles == nullptr || !SlotFilled(*w->particles, slot))
        return false;
    *first = w->particles->slotFirst[size_t(slot)];
    *count = w->particles->slotCount[size_t(slot)];
    return true;
}

uint32_t* PhysicsParticles_GroupFlags(PhysicsWorld* w, int32_t slot)
{
    if (w->particles == nullptr || !SlotFilled(*w->particles, slot))
        return nullptr;
    return &w->particles->slotFlags[size_t(slot)];
}

float PhysicsParticles_GroupValue(PhysicsWorld* w, int32_t slot, PhysicsGroupValue which)
{
    int32_t first, count;
    if (!PhysicsParticles_GroupRange(w, slot, &first, &count))
        return 0.0f;
    const PhysicsParticleSystem& s = *w->particles;
    if (which == PhysicsGroupValue::Count)
        return float(count);
    const float k = w->scale;
    const float mass = s.density * (2.0f * s.radius * 0.75f) * (2.0f * s.radius * 0.75f);
    b2Vec2 centre(0, 0), velocity(0, 0);
    for (int32_t i = first; i < first + count; ++i) {
        centre += s.particles[size_t(i)].p;
        velocity += s.particles[size_t(i)].v;
    }
    if (count > 0) {
        centre *= 1.0f / float(count);
        velocity *= 1.0f / float(count);
    }
    float inertia = 0.0f, angular = 0.0f;
    for (int32_t i = first; i < first + count; ++i) {
        const b2Vec2 r = s.particles[size_t(i)].p - centre;
        inertia += mass * b2Dot(r, r);
        angular += mass * b2Cross(r, s.particles[size_t(i)].v - velocity);
    }
    switch (which) {
    case PhysicsGroupValue::Mass: return mass * float(count);
    case PhysicsGroupValue::Inertia: return inertia;
    case PhysicsGroupValue::CentreX: return centre.x / k;
    case PhysicsGroupValue::CentreY: return centre.y / k;
    case PhysicsGroupValue::X: return s.slotPosition[size_t(slot)].x / k;
    case PhysicsGroupValue::Y: return s.slotPosition[size_t(slot)].y / k;
    case PhysicsGroupValue::Angle: {
        const b2Rot q(s.slotAngle[size_t(slot)]);
        return std::atan2(q.s, q.c) * 180.0f / kPhysicsPi;
    }
    case PhysicsGroupValue::VelocityX: return velocity.x / k;
    case PhysicsGroupValue::VelocityY: return velocity.y / k;
    case PhysicsGroupValue::AngularVelocity:
        return (inertia > 0.0f ? angular / inertia : 0.0f) * 180.0f / kPhysicsPi;
    default: return 0.0f;
    }
}

// --- settings, read-back and drawing ------------------------------------------------------------------------

PhysicsParticleSettings PhysicsParticles_Settings(PhysicsWorld* w)
{
    PhysicsParticleSystem& s = System(w);
    return {&s.radius, &s.density, &s.damping, &s.gravityScale, &s.maxCount};
}

void PhysicsParticles_WriteData(PhysicsWorld* w, Buffer_Standard* buffer, uint32_t mask, int32_t first, int32_t end)
{
    const int32_t count = PhysicsParticles_Count(w);
    if (first < 0 || first >= count || first > end || end > count)
        return;
    const int32_t remembered = buffer->position;
    auto write = [buffer](int type, double value) {
        RValue v;
        RValue_FromReal(&v, value);
        buffer->WriteTyped(type, &v);
    };
    const float k = w->scale;
    for (int32_t i = first; i < end; ++i) {
        const Particle& q = w->particles->particles[size_t(i)];
        if ((mask & 1) != 0)
            write(5, q.flags);
        if ((mask & 2) != 0) {
            write(8, q.p.x / k);
            write(8, q.p.y / k);
        }
        if ((mask & 4) != 0) {
            write(8, q.v.x / k);
            write(8, q.v.y / k);
        }
        if ((mask & 8) != 0)
            write(5, uint32_t(q.a) << 24 | uint32_t(q.r) << 16 | uint32_t(q.g) << 8 | q.b);
        if ((mask & 16) != 0)
            write(6, q.category);
    }
    buffer->Seek(0, remembered);
}

void PhysicsParticles_Draw(PhysicsWorld* w, uint32_t mask, int32_t category, const CSprite* sprite, int32_t subimage,
                           const PhysicsParticleLook* look)
{
    if (w->particles == nullptr)
        return;
    const float k = w->scale;
    for (const Particle& q : w->particles->particles) {
        if (!(q.flags == 0 || (q.flags & mask) != 0) || !(category == 0 || q.category == category))
            continue;
        if (look == nullptr)
            sprite->Draw(float(subimage), q.p.x / k, q.p.y / k, 1.0f, 1.0f, 0.0f,
                         uint32_t(q.r) | uint32_t(q.g) << 8 | uint32_t(q.b) << 16, float(q.a) / 255.0f);
        else
            sprite->Draw(float(subimage), q.p.x / k, q.p.y / k, look->xscale, look->yscale,
                         look->angle * 180.0f / kPhysicsPi, look->colour & 0xFFFFFF, look->alpha);
    }
}
