// The particle step (ageing, death and step spawns, motion with gravity and
// wiggle, growth, colour and alpha over the life, the emitters' streams) and
// the making of particles at a point or over an emitter's region.
#include "particles/particles.h"
#include "code/profiler.h"

#include "core/random.h"
#include "gfx/colour.h"
#include "value/console.h"
#include "value/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kToRadians = kPi / 180.0f;

float Random1() { return float(Random_Real(1.0)); }

// a when b - a <= 0 (nothing drawn), else a point between them.
float Uniform(double a, double b)
{
    if (b - a <= 0)
        return float(a);
    return float(a + Random_Real(1.0) * (b - a));
}

float Gauss()
{
    for (;;) {
        const double v = (Random_Real(1.0) - 0.5) * 6.0;
        const double p = std::exp(-0.5 * v * v);
        if (p > Random_Real(1.0))
            return float(v);
    }
}

// The count of a spawn: n, or for a negative n one particle with chance 1 in -n.
int32_t SpawnCount(int32_t n)
{
    if (n >= 0)
        return n;
    return int32_t(Random1() * float(-n)) == 0 ? 1 : 0;
}

ParticleEmitter* EmitterOf(int32_t system, int32_t emitter)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || emitter < 0 || size_t(emitter) >= s->emitters.size())
        return nullptr;
    return s->emitters[size_t(emitter)].get();
}

// Room for `more` particles: the array grows by 100 slots at a time.
void Reserve(ParticleEmitter* e, size_t more)
{
    if (e->particles.size() + more > e->particles.capacity())
        e->particles.reserve(e->particles.size() + std::max<size_t>(more, 100));
}

Particle* Append(ParticleEmitter* e)
{
    Reserve(e, 1);
    e->particles.emplace_back();
    Particle* p = &e->particles.back();
    std::memset(p, 0, sizeof *p);
    e->count = int32_t(e->particles.size());
    return p;
}

void AddParticles(ParticleEmitter* e, float x, float y, int32_t type, int32_t count, bool colourGiven,
                  uint32_t colour)
{
    for (int32_t i = 0; i < count; ++i) {
        Particle* p = Append(e);
        Particle_Init(x, y, type, p);
        if (colourGiven)
            p->colour = colour;
    }
}

void CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count, bool colourGiven,
                     uint32_t colour)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        DebugLogConsole.Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        DebugLogConsole.Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    if (s->emitters.empty() && ParticleEmitter_Create(system) == -1)
        return;
    AddParticles(s->emitters[0].get(), x, y, type, count, colourGiven, colour);
}

void AgeAndSpawn(int32_t system, ParticleEmitter* e)
{
    // The count is read again every time: particles that this pass spawns
    // into this same emitter are aged (and may spawn) in it too.
    bool anyDead = false;
    for (size_t i = 0; i < e->particles.size(); ++i) {
        Particle& p = e->particles[i];
        if (!p.alive) {
            anyDead = true;
            continue; // left by a pass that an error report ended early
        }
        ++p.age;
        const int32_t type = p.type;
        const float x = p.x, y = p.y;
        const ParticleType* t = ParticleType_Get(type);
        bool alive = true;
        if (p.age >= p.life) {
            p.alive = 0;
            alive = false;
            anyDead = true;
            if (t != nullptr) {
                const int32_t deathType = t->deathType;
                if (const int32_t n = SpawnCount(t->deathNumber); n > 0)
                    ParticleSystem_CreateParticles(system, x, y, deathType, n);
            }
        }
        t = ParticleType_Get(type);
        if (alive && t != nullptr) {
            const int32_t stepType = t->stepType;
            if (const int32_t n = SpawnCount(t->stepNumber); n > 0) {
                if (stepType == type)
                    Error_Report("Error: a particle cannot spawn another of the same type");
                else
                    ParticleSystem_CreateParticles(system, x, y, stepType, n);
            }
        }
    }
    if (!anyDead)
        return;
    // The living packed to the front in their order.
    auto end = std::remove_if(e->particles.begin(), e->particles.end(), [](const Particle& p) { return !p.alive; });
    e->particles.erase(end, e->particles.end());
    e->count = int32_t(e->particles.size());
}

void Move(ParticleEmitter* e)
{
    for (Particle& p : e->particles) {
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr)
            continue;
        p.xprev = p.x;
        p.yprev = p.y;
        p.speed += t->speed.incr;
        if (p.speed < 0)
            p.speed = 0;
        p.direction += t->dir.incr;
        p.orientation += t->ang.incr;
        if (t->gravAmount != 0) {
            const float g = t->gravAmount;
            const float vx = std::cos(p.direction * kToRadians) * p.speed + std::cos(t->gravDir * kToRadians) * g;
            const float vy = -(std::sin(p.direction * kToRadians) * p.speed) - std::sin(t->gravDir * kToRadians) * g;
            if (vx != 0) {
                const float d = std::atan2(vy, vx) * 180.0f / kPi;
                p.direction = d <= 0 ? -d : 360.0f - d;
            } else if (vy > 0) {
                p.direction = 270;
            } else if (vy < 0) {
                p.direction = 90;
            } // motion cancelled exactly: the direction stays
            p.direction -= 360.0f * std::floor(p.direction / 360.0f);
            p.speed = std::sqrt(vx * vx + vy * vy);
        }
        // The wiggles bend only this step's motion.
        const float d = p.direction + Particle_Tri(float((p.age + 3 * p.seed) % 24) / 6.0f) * t->dir.wiggle;
        const float s = p.speed + Particle_Tri(float((p.age + 4 * p.seed) % 20) / 5.0f) * t->speed.wiggle;
        p.x += std::cos(d * kToRadians) * s;
        p.y -= std::sin(d * kToRadians) * s;
    }
}

void GrowAndFade(ParticleEmitter* e)
{
    for (Particle& p : e->particles) {
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr)
            continue;
        p.size += t->size.incr;
        if (p.size < 0)
            p.size = 0;
        Particle_UpdateColour(&p);
        const float c = p.life <= 0 ? 1.0f : 2.0f * float(p.age) / float(p.life);
        p.alpha = c < 1 ? (1 - c) * t->alpha[0] + c * t->alpha[1] : (c - 1) * t->alpha[2] + (2 - c) * t->alpha[1];
    }
}

} // namespace

float Particle_Tri(float phase) { return (phase > 2 ? 4 - phase : phase) - 1; }

void Particle_UpdateColour(Particle* p)
{
    const ParticleType* t = ParticleType_Get(p->type);
    if (t == nullptr)
        return;
    const uint32_t* slot = reinterpret_cast<const uint32_t*>(t->colour);
    if (p->age > 0 && p->life > 0) {
        if (t->colourMode == 1) {
            p->colour = Colour_Merge(slot[0], slot[1], std::min(1.0, double(p->age) / double(p->life)));
        } else if (t->colourMode == 2) {
            const double c = std::min(2.0, 2.0 * double(p->age) / double(p->life));
            p->colour = c < 1 ? Colour_Merge(slot[0], slot[1], c) : Colour_Merge(slot[1], slot[2], c - 1);
        }
        return;
    }
    switch (t->colourMode) {
    case 0:
    case 1:
    case 2:
        p->colour = slot[0];
        break;
    case 3: {
        const uint32_t r = uint32_t(int32_t(Uniform(t->colour[0], t->colour[1]))) & 0xFF;
        const uint32_t g = uint32_t(int32_t(Uniform(t->colour[2], t->colour[3]))) & 0xFF;
        const uint32_t b = uint32_t(int32_t(Uniform(t->colour[4], t->colour[5]))) & 0xFF;
        p->colour = r + g * 256 + b * 65536;
        break;
    }
    case 4: {
        float hsv[3];
        for (int k = 0; k < 3; ++k)
            hsv[k] = float(std::clamp(int32_t(Uniform(t->colour[2 * k], t->colour[2 * k + 1])), 0, 255));
        p->colour = Colour_HSVToRGB(ColourHSV{hsv[0], hsv[1], hsv[2]});
        break;
    }
    case 5:
        p->colour = Colour_Merge(slot[0], slot[1], Random_Real(1.0));
        break;
    default:
        break;
    }
}

void Particle_Init(float x, float y, int32_t type, Particle* p)
{
    const ParticleType* t = ParticleType_Get(type);
    if (t == nullptr)
        return;
    // The order of the random draws is part of the behaviour.
    p->x = p->xprev = x;
    p->y = p->yprev = y;
    p->alive = 1;
    p->type = type;
    p->speed = Uniform(t->speed.min, t->speed.max);
    p->direction = Uniform(t->dir.min, t->dir.max);
    p->orientation = Uniform(t->ang.min, t->ang.max);
    p->life = int32_t(Uniform(t->lifeMin, t->lifeMax));
    p->age = 0;
    Particle_UpdateColour(p);
    p->alpha = t->alpha[0];
    p->size = Uniform(t->size.min, t->size.max);
    p->frame = t->random ? int32_t(Random_IRandom(10000)) : t->frame;
    p->seed = int32_t(Random_IRandom(100000));
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count)
{
    CreateParticles(system, x, y, type, count, false, 0);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t count)
{
    CreateParticles(system, x, y, type, count, true, colour);
}

float Particle_RandomInRange(float min, float max, int32_t distribution)
{
    const float r = max - min;
    if (r <= 0)
        return min;
    if (distribution == 1)
        return (Gauss() + 3) * 0.16666667f * r + min;
    if (distribution == 2) {
        float g = Gauss();
        if (g < 0)
            g += 6;
        return g * 0.16666667f * r + min;
    }
    return Random1() * r + min;
}

void ParticleEmitter_Emit(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    ParticleEmitter* e = EmitterOf(system, emitter);
    // A type that names nothing makes nothing (no dead records to sweep).
    if (e == nullptr || !e->alive || !ParticleType_Exists(type))
        return;
    if (number < 0) {
        if (Random_IRandom(number) != 0)
            return;
        number = 1;
    }
    if (number <= 0)
        return;
    e->particles.reserve(e->particles.size() + size_t(number));
    for (int32_t i = 0; i < number; ++i) {
        float c, d;
        for (;;) {
            c = Particle_RandomInRange(0, 1, e->distribution);
            d = Particle_RandomInRange(0, 1, e->distribution);
            if (e->distribution == 2 && e->shape != 3) {
                if (Random1() < 0.5f)
                    c = Random1();
                else
                    d = Random1();
            }
            if (e->shape == 1 && (c - 0.5f) * (c - 0.5f) + (d - 0.5f) * (d - 0.5f) > 0.25f)
                continue;
            if (e->shape == 2 && std::fabs(c - 0.5f) + std::fabs(d - 0.5f) > 0.5f)
                continue;
            break;
        }
        const float x = e->xmin + (e->xmax - e->xmin) * c;
        const float y = e->ymin + (e->ymax - e->ymin) * (e->shape == 3 ? c : d);
        AddParticles(e, x, y, type, 1, false, 0);
    }
}

void ParticleSystem_Update(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        ParticleEmitter* e = s->emitters[i].get();
        AgeAndSpawn(system, e);
        Move(e);
        GrowAndFade(e);
        // Streamed particles are drawn once before they first age or move.
        if (e->alive && e->mode != 1 && e->number != 0)
            ParticleEmitter_Emit(system, int32_t(i), e->type, e->number);
    }
}

void ParticleSystem_UpdateAll()
{
    CProfileSample sample(PROFILE_MARKER, MARKER_ParticleSystem_UpdateAll);
    // Re-read the length: systems made during the pass are stepped when their index lies ahead.
    int32_t length = 0;
    for (int32_t i = 0; ParticleSystem_CountLive(nullptr, &length), i < length; ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->autoUpdate)
            ParticleSystem_Update(i);
    }
}
