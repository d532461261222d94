// Particles: types (how a particle looks, moves, changes and ends), systems
// (room layer elements that own emitters, each emitter owning the particles
// made through it), their per-step simulation and drawing, the particle-system
// assets of the game data (PSEM, PSYS), the built-in effects and the
// Particle group of built-ins.
//
// Types and systems live in index tables: the lowest free slot is reused,
// else the table grows by one. Every operation checks its indices first and
// does nothing (or returns false, -1 or 0) for an index that names nothing.
// Randomness comes only from the game's generator, drawn in a fixed order
// per particle, so a seeded game repeats its effects. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CLayerParticleElement;
struct BuiltinFunctionDef;
struct GameDataSpan;
struct GameDataImage;

// --- records ---------------------------------------------------------------------------------
// A quantity's range at birth, its change per step and the amplitude of its wiggle.
struct ParticleRange {
    float min, max, incr, wiggle;
};

struct ParticleType {
    int32_t sprite;
    int32_t frame;
    bool animate, stretch, random;
    int32_t shape;
    ParticleRange size;
    float xscale, yscale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    ParticleRange speed, dir;
    float gravAmount, gravDir;
    ParticleRange ang;
    bool angRelative;
    int32_t colourMode; // 0 one, 1 two, 2 three, 3 RGB ranges, 4 HSV ranges, 5 mix
    int32_t colour[6];
    float alpha[3]; // at birth, at half the life, at the end
    bool additive;
};

struct Particle {
    uint8_t alive;
    int32_t type;
    int32_t age, life;
    float x, y;
    float xprev, yprev;
    float speed, direction, orientation;
    uint32_t colour;
    float alpha;
    float size;
    int32_t frame;
    int32_t seed; // 0 to 99999: the phase of the wiggles
};

struct ParticleEmitter {
    std::vector<Particle> particles; // 0 to count-1 in use, oldest first
    int32_t count = 0;
    uint8_t alive = 0;
    const char* name = nullptr; // the asset template's, shared; none for scripts' emitters
    int32_t mode = -1;          // 0 stream, 1 burst (asset emitters); -1 scripts' emitters
    int32_t number = 0;         // per step; -n streams one with chance 1/n
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0; // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape = 0;        // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type = 0;
};

struct ParticleSystem {
    std::vector<std::unique_ptr<ParticleEmitter>> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool autoUpdate = true;
    bool autoDraw = true;
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

// --- types -----------------------------------------------------------------------------------
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
void ParticleType_Reset(int32_t type);
ParticleType* ParticleType_Get(int32_t type); // null for a free or outside index
// Used slots; the highest used index (-1 when none) and the table's length.
int32_t ParticleType_CountLive(int32_t* highest, int32_t* length);
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t type, float xscale, float yscale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_SetColour1(int32_t type, int32_t c1);
void ParticleType_SetColour2(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t type, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourMix(int32_t type, int32_t c1, int32_t c2);
void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetAlpha1(int32_t type, float a);
void ParticleType_SetAlpha2(int32_t type, float a1, float a2);
void ParticleType_SetAlpha3(int32_t type, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t type, bool additive);
void ParticleTypes_DestroyAll();

// --- systems ---------------------------------------------------------------------------------
// On a layer of the room the layer functions act on (-1: a depth-0 layer of
// the running room); -1 when the game has no layers or the layer is missing.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
// Bound to an element the caller has placed already (or none).
int32_t ParticleSystem_CreateWithElement(int32_t layerId, bool persistent, CLayerParticleElement* element);
void ParticleSystem_Destroy(int32_t system);
bool ParticleSystem_Exists(int32_t system);
ParticleSystem* ParticleSystem_Get(int32_t system);
void ParticleSystem_Clear(int32_t system, bool reattach);
void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetAutoUpdate(int32_t system, bool on);
void ParticleSystem_SetAutoDraw(int32_t system, bool on);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
// Stores the depth; the system moves to a layer of that depth at the next
// pending-work pass (ParticleSystems_FlushDepthChanges).
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystems_FlushDepthChanges();
void ParticleSystem_AttachToDepthLayer(int32_t system);
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t system);
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_CountParticles(int32_t system);
void ParticleSystem_FreeEmitters(int32_t system);
int32_t ParticleSystem_CountLive(int32_t* highest, int32_t* length);
void ParticleSystems_DestroyAll();
// Room end: systems leave the room (non-persistent ones are destroyed);
// room start: persistent systems return to the layer of the same name, else
// to their depth.
void ParticleSystems_DetachFromRoom();
void ParticleSystems_AttachToRoom();
// Start of the game (types then systems) and its end (shape textures too).
void Particles_Reset();
void Particles_FreeAll();
// The live-emitter counter (debug statistics).
int32_t ParticleEmitter_LiveCount();

// --- emitters --------------------------------------------------------------------------------
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);

// --- simulation ------------------------------------------------------------------------------
void ParticleSystem_UpdateAll();
void ParticleSystem_Update(int32_t system);
void Particle_Init(float x, float y, int32_t type, Particle* p);
void Particle_UpdateColour(Particle* p);
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t count);
void ParticleEmitter_Emit(int32_t system, int32_t emitter, int32_t type, int32_t number);
float Particle_RandomInRange(float min, float max, int32_t distribution);
// tri(p) for a phase in [0, 4): a triangle wave from -1 through 0, 1, 0.
float Particle_Tri(float phase);

// --- drawing ---------------------------------------------------------------------------------
// Every emitter's particles in the system's draw order, coloured by the
// given colour (0xBBGGRR) and alpha, offset by the system's position.
void ParticleSystem_Draw(int32_t system, uint32_t colour, float alpha);
// The shapes' embedded images ("pt_shape_pixel" ... "pt_shape_snow") once
// the game data's embedded images are read.
void Particle_BindEmbeddedShapes();
void Particle_FreeShapeTextures();
constexpr int32_t kParticleShapeCount = 14;

// --- assets ----------------------------------------------------------------------------------
struct ParticleSystemAsset {
    std::string name; // empty for none
    bool named = false;
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0; // 0 old to new
    int32_t id = 0;
    std::vector<int32_t> emitters; // template indices
};
// The PSEM and PSYS chunk bodies; false (nothing half-read kept) for a
// damaged chunk.
bool ParticleEmitters_LoadChunk(const GameDataSpan& body, const GameDataImage& image);
bool ParticleSystems_LoadChunk(const GameDataSpan& body, const GameDataImage& image);
void ParticleAssets_FreeAll();
int32_t ParticleSystemAsset_Count();
const ParticleSystemAsset* ParticleSystemAsset_Get(int32_t asset);
int32_t ParticleSystemAsset_FindByName(const char* name);
const ParticleEmitter* ParticleEmitterTemplate_Get(int32_t index);
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent,
                                       CLayerParticleElement* element);

// --- built-in effects ------------------------------------------------------------------------
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_ClearAll();
float Effect_TimeFactor();
// The two systems' indices (-1 before the first effect).
int32_t Effect_System(bool below);
// Forgets that the effect types were made (the type table was emptied).
void Effect_ForgetTypes();

// --- built-ins and start-up ------------------------------------------------------------------
// The Particle group's 62 rows in registration order.
const BuiltinFunctionDef* ParticleBuiltins_Table(int* count);
void ParticleFunctions_Register();
// Chunk readers, the frame's, room switch's, layer's and layer drawing's hooks.
void Particles_Install();
