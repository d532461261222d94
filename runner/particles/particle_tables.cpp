// The type and system tables, emitters, and how systems follow the room's
// layers through depth, layer and room changes.
#include "particles/particles.h"

#include "core/game_data.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/console.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::vector<std::unique_ptr<ParticleType>> g_Types;
std::vector<std::unique_ptr<ParticleSystem>> g_Systems;
std::vector<int32_t> g_PendingDepth;
// Per system index, between a room's end and the next start: the name of
// the layer the system sat on, or empty for none.
std::vector<std::string> g_RememberedLayers;
std::vector<bool> g_HasRememberedLayer;
int32_t g_LiveEmitters = 0;

// The lowest free slot of a table, else a new last slot.
template <class T>
int32_t TakeSlot(std::vector<std::unique_ptr<T>>& table)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr)
            return int32_t(i);
    table.emplace_back();
    return int32_t(table.size() - 1);
}

template <class T>
T* Slot(const std::vector<std::unique_ptr<T>>& table, int32_t index)
{
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].get() : nullptr;
}

template <class T>
int32_t CountLive(const std::vector<std::unique_ptr<T>>& table, int32_t* highest, int32_t* length)
{
    int32_t used = 0, top = -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] != nullptr) {
            ++used;
            top = int32_t(i);
        }
    if (highest != nullptr)
        *highest = top;
    if (length != nullptr)
        *length = int32_t(table.size());
    return used;
}

ParticleEmitter* AliveEmitter(int32_t system, int32_t emitter)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || emitter < 0 || size_t(emitter) >= s->emitters.size())
        return nullptr;
    ParticleEmitter* e = s->emitters[size_t(emitter)].get();
    return e != nullptr && e->alive ? e : nullptr;
}

// A new particle-system element carrying the index.
CLayerParticleElement* NewElement(int32_t system)
{
    auto* e = static_cast<CLayerParticleElement*>(LayerManager_NewElement(kLayerElementParticleSystem));
    if (e != nullptr)
        e->systemId = system;
    return e;
}

// Adds the element at the depth of the running room, on a layer made on demand for it.
int32_t AddAtDepth(CLayerParticleElement* element, float depth)
{
    const int32_t id = Layer_AddElementAtDepth(g_RunRoom, int32_t(depth), element, true, true);
    if (id == -1)
        LayerManager_FreeElementRecord(element);
    return id;
}

void RemoveElement(ParticleSystem* s)
{
    if (s->elementId != -1 && g_RunRoom != nullptr)
        Layer_DeleteElement(g_RunRoom, s->elementId, false, false);
    s->elementId = -1;
}

// Places a new element for the system as creation does; -1 for none.
// `placed` receives the element (null when the layer is missing).
bool PlaceNewElement(int32_t layerId, CLayerParticleElement** placed)
{
    *placed = nullptr;
    if (layerId == -1) {
        CLayerParticleElement* e = NewElement(-1);
        if (AddAtDepth(e, 0) == -1)
            return false;
        *placed = e;
        return true;
    }
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = Layer_Find(room, layerId);
    if (layer == nullptr)
        return false;
    CLayerParticleElement* e = NewElement(-1);
    if (room != g_RunRoom) {
        if (AddAtDepth(e, 0) == -1)
            return false;
    } else if (Layer_AddElement(room, layer, e, true) == -1) {
        LayerManager_FreeElementRecord(e);
        return false;
    }
    *placed = e;
    return true;
}

void ResetSystemFields(ParticleSystem* s)
{
    s->oldToNew = true;
    s->depth = 0;
    s->x = s->y = 0;
    s->autoUpdate = true;
    s->autoDraw = true;
}

void FreeParticlesAndEmitters(int32_t system)
{
    ParticleSystem_ClearParticles(system);
    ParticleSystem_FreeEmitters(system);
}

} // namespace

// --- types -----------------------------------------------------------------------------------

int32_t ParticleType_Create()
{
    const int32_t index = TakeSlot(g_Types);
    g_Types[size_t(index)] = std::make_unique<ParticleType>();
    std::memset(g_Types[size_t(index)].get(), 0, sizeof(ParticleType));
    ParticleType_Reset(index);
    return index;
}

void ParticleType_Destroy(int32_t type)
{
    if (ParticleType_Get(type) == nullptr)
        return;
    ParticleType_Reset(type);
    g_Types[size_t(type)].reset();
}

bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }
ParticleType* ParticleType_Get(int32_t type) { return Slot(g_Types, type); }
int32_t ParticleType_CountLive(int32_t* highest, int32_t* length) { return CountLive(g_Types, highest, length); }

void ParticleType_Reset(int32_t type)
{
    ParticleType* t = ParticleType_Get(type);
    if (t == nullptr)
        return;
    // The additive flag and colour slots 4 to 6 keep their values.
    const bool additive = t->additive;
    int32_t upper[3];
    std::memcpy(upper, t->colour + 3, sizeof upper);
    std::memset(t, 0, sizeof *t);
    t->sprite = -1;
    t->animate = true;
    t->size.min = t->size.max = 1;
    t->xscale = t->yscale = 1;
    t->lifeMin = t->lifeMax = 100;
    t->gravDir = 270;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    std::memcpy(t->colour + 3, upper, sizeof upper);
    t->alpha[0] = t->alpha[1] = t->alpha[2] = 1;
    t->additive = additive;
}

void SetRange(ParticleRange* range, float min, float max, float incr, float wiggle)
{
    *range = ParticleRange{min, max, incr, wiggle};
}

// The setters write only their fields and check nothing but the index.
#define PT_SETTER(Name, Params, ...)                                                                            \
    void ParticleType_##Name Params                                                                            \
    {                                                                                                          \
        if (ParticleType* t = ParticleType_Get(type))                                                          \
            __VA_ARGS__                                                                                        \
    }

PT_SETTER(SetShape, (int32_t type, int32_t shape), {
    t->shape = shape;
    t->sprite = -1;
})
PT_SETTER(SetSprite, (int32_t type, int32_t sprite, bool animate, bool stretch, bool random), {
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->random = random;
})
PT_SETTER(SetSize, (int32_t type, float min, float max, float incr, float wiggle),
          { SetRange(&t->size, min, max, incr, wiggle); })
PT_SETTER(SetScale, (int32_t type, float xscale, float yscale), {
    t->xscale = xscale;
    t->yscale = yscale;
})
PT_SETTER(SetLife, (int32_t type, int32_t min, int32_t max), {
    t->lifeMin = min;
    t->lifeMax = max;
})
PT_SETTER(SetStep, (int32_t type, int32_t number, int32_t stepType), {
    t->stepNumber = number;
    t->stepType = stepType;
})
PT_SETTER(SetDeath, (int32_t type, int32_t number, int32_t deathType), {
    t->deathNumber = number;
    t->deathType = deathType;
})
PT_SETTER(SetSpeed, (int32_t type, float min, float max, float incr, float wiggle),
          { SetRange(&t->speed, min, max, incr, wiggle); })
PT_SETTER(SetDirection, (int32_t type, float min, float max, float incr, float wiggle),
          { SetRange(&t->dir, min, max, incr, wiggle); })
PT_SETTER(SetOrientation, (int32_t type, float min, float max, float incr, float wiggle, bool relative), {
    SetRange(&t->ang, min, max, incr, wiggle);
    t->angRelative = relative;
})
PT_SETTER(SetGravity, (int32_t type, float amount, float direction), {
    t->gravAmount = amount;
    t->gravDir = direction;
})
PT_SETTER(SetColour1, (int32_t type, int32_t c1), {
    t->colourMode = 0;
    t->colour[0] = c1;
})
PT_SETTER(SetColour2, (int32_t type, int32_t c1, int32_t c2), {
    t->colourMode = 1;
    t->colour[0] = c1;
    t->colour[1] = c2;
})
PT_SETTER(SetColour3, (int32_t type, int32_t c1, int32_t c2, int32_t c3), {
    t->colourMode = 2;
    t->colour[0] = c1;
    t->colour[1] = c2;
    t->colour[2] = c3;
})
PT_SETTER(SetColourMix, (int32_t type, int32_t c1, int32_t c2), {
    t->colourMode = 5;
    t->colour[0] = c1;
    t->colour[1] = c2;
})
PT_SETTER(SetColourRGB, (int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f), {
    t->colourMode = 3;
    const int32_t v[6] = {a, b, c, d, e, f};
    std::memcpy(t->colour, v, sizeof v);
})
PT_SETTER(SetColourHSV, (int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f), {
    t->colourMode = 4;
    const int32_t v[6] = {a, b, c, d, e, f};
    std::memcpy(t->colour, v, sizeof v);
})
PT_SETTER(SetAlpha1, (int32_t type, float a), { t->alpha[0] = t->alpha[1] = t->alpha[2] = a; })
PT_SETTER(SetAlpha2, (int32_t type, float a1, float a2), {
    t->alpha[0] = a1;
    t->alpha[1] = (a1 + a2) / 2;
    t->alpha[2] = a2;
})
PT_SETTER(SetAlpha3, (int32_t type, float a1, float a2, float a3), {
    t->alpha[0] = a1;
    t->alpha[1] = a2;
    t->alpha[2] = a3;
})
PT_SETTER(SetBlend, (int32_t type, bool additive), { t->additive = additive; })
#undef PT_SETTER

void ParticleTypes_DestroyAll()
{
    g_Types.clear();
    g_Types.shrink_to_fit();
    Effect_ForgetTypes();
}

// --- systems ---------------------------------------------------------------------------------

ParticleSystem* ParticleSystem_Get(int32_t system) { return Slot(g_Systems, system); }
bool ParticleSystem_Exists(int32_t system) { return ParticleSystem_Get(system) != nullptr; }
int32_t ParticleSystem_CountLive(int32_t* highest, int32_t* length) { return CountLive(g_Systems, highest, length); }

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    if (!g_GameData.layeredMode)
        return -1;
    CLayerParticleElement* element;
    if (!PlaceNewElement(layerId, &element))
        return -1;
    return ParticleSystem_CreateWithElement(layerId, persistent, element);
}

int32_t ParticleSystem_CreateWithElement(int32_t layerId, bool persistent, CLayerParticleElement* element)
{
    const int32_t index = TakeSlot(g_Systems);
    g_Systems[size_t(index)] = std::make_unique<ParticleSystem>();
    ParticleSystem* s = g_Systems[size_t(index)].get();
    ResetSystemFields(s);
    if (g_GameData.layeredMode) {
        if (element != nullptr) {
            element->systemId = index;
            s->elementId = element->id;
        }
        s->destroyAtRoomEnd = !persistent;
        if (layerId != -1)
            if (CLayer* layer = Layer_Find(Room_GetCurrentOrTarget(), layerId))
                s->depth = float(layer->depth);
    }
    return index;
}

void ParticleSystem_Destroy(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    FreeParticlesAndEmitters(system);
    ResetSystemFields(s);
    if (g_GameData.layeredMode)
        RemoveElement(s);
    g_Systems[size_t(system)].reset();
}

void ParticleSystem_Clear(int32_t system, bool reattach)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    FreeParticlesAndEmitters(system);
    ResetSystemFields(s);
    if (!reattach || !g_GameData.layeredMode)
        return;
    CLayer* layer = nullptr;
    Layer_FindElementWithLayer(g_RunRoom, s->elementId, &layer);
    if (layer != nullptr && layer->depth == 0)
        return;
    RemoveElement(s);
    if (g_RunRoom != nullptr)
        s->elementId = AddAtDepth(NewElement(system), 0);
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew)
{
    if (ParticleSystem* s = ParticleSystem_Get(system))
        s->oldToNew = oldToNew;
}
void ParticleSystem_SetAutoUpdate(int32_t system, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(system))
        s->autoUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t system, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(system))
        s->autoDraw = on;
}
void ParticleSystem_SetPosition(int32_t system, float x, float y)
{
    if (ParticleSystem* s = ParticleSystem_Get(system)) {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_SetDepth(int32_t system, float depth)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    s->depth = depth;
    if (std::find(g_PendingDepth.begin(), g_PendingDepth.end(), system) == g_PendingDepth.end())
        g_PendingDepth.push_back(system);
}

void ParticleSystems_FlushDepthChanges()
{
    // A move can queue nothing new, but take the list first all the same.
    std::vector<int32_t> pending;
    pending.swap(g_PendingDepth);
    for (int32_t system : pending)
        ParticleSystem_AttachToDepthLayer(system);
}

void ParticleSystem_AttachToDepthLayer(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !g_GameData.layeredMode)
        return;
    RemoveElement(s);
    if (g_RunRoom != nullptr)
        s->elementId = AddAtDepth(NewElement(system), s->depth);
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !g_GameData.layeredMode)
        return;
    RemoveElement(s);
    CLayerParticleElement* e = NewElement(system);
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = Layer_Find(room, layerId);
    if (layer != nullptr && room == g_RunRoom) {
        s->elementId = Layer_AddElement(room, layer, e, true);
        s->depth = float(layer->depth);
    }
    if (s->elementId == -1) {
        if (g_RunRoom != nullptr)
            s->elementId = AddAtDepth(e, s->depth);
        else
            LayerManager_FreeElementRecord(e);
    }
}

int32_t ParticleSystem_GetLayer(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || s->elementId == -1)
        return -1;
    CLayer* layer = nullptr;
    Layer_FindElementWithLayer(g_RunRoom, s->elementId, &layer);
    return layer != nullptr ? layer->id : -1;
}

void ParticleSystem_ClearParticles(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (auto& e : s->emitters)
        if (e != nullptr) {
            e->particles.clear();
            e->particles.shrink_to_fit();
            e->count = 0;
        }
}

int32_t ParticleSystem_CountParticles(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    int32_t n = 0;
    if (s != nullptr)
        for (auto& e : s->emitters)
            n += e != nullptr ? e->count : 0;
    return n;
}

void ParticleSystem_FreeEmitters(int32_t system)
{
    if (ParticleSystem* s = ParticleSystem_Get(system))
        s->emitters.clear();
}

void ParticleSystems_DestroyAll()
{
    for (size_t i = 0; i < g_Systems.size(); ++i)
        ParticleSystem_Destroy(int32_t(i));
    g_Systems.clear();
    g_Systems.shrink_to_fit();
    g_PendingDepth.clear();
}

void ParticleSystems_DetachFromRoom()
{
    if (!g_GameData.layeredMode)
        return;
    g_RememberedLayers.assign(g_Systems.size(), std::string());
    g_HasRememberedLayer.assign(g_Systems.size(), false);
    for (size_t i = 0; i < g_Systems.size(); ++i) {
        ParticleSystem* s = g_Systems[i].get();
        if (s == nullptr)
            continue;
        CLayer* layer = nullptr;
        if (s->elementId != -1) {
            Layer_FindElementWithLayer(g_RunRoom, s->elementId, &layer);
            // Remembered before the element goes: removing it may take the layer along.
            if (layer != nullptr && !layer->createdOnDemand && layer->name != nullptr) {
                g_RememberedLayers[i] = layer->name;
                g_HasRememberedLayer[i] = true;
            }
            RemoveElement(s);
        }
        if (s->destroyAtRoomEnd) {
            ParticleSystem_Destroy(int32_t(i));
            g_HasRememberedLayer[i] = false;
        }
    }
}

void ParticleSystems_AttachToRoom()
{
    if (!g_GameData.layeredMode)
        return;
    g_RememberedLayers.resize(g_Systems.size());
    g_HasRememberedLayer.resize(g_Systems.size(), false);
    for (size_t i = 0; i < g_Systems.size(); ++i) {
        ParticleSystem* s = g_Systems[i].get();
        if (s == nullptr || s->elementId != -1 || g_RunRoom == nullptr)
            continue;
        CLayerParticleElement* e = NewElement(int32_t(i));
        if (g_HasRememberedLayer[i]) {
            const char* name = g_RememberedLayers[i].c_str();
            CLayer* layer = Layer_FindByName(g_RunRoom, name);
            if (layer == nullptr)
                layer = Layer_Create(g_RunRoom, int32_t(s->depth), name);
            if (layer != nullptr)
                s->elementId = Layer_AddElement(g_RunRoom, layer, e, true);
        }
        if (s->elementId == -1)
            s->elementId = AddAtDepth(e, s->depth);
    }
    g_RememberedLayers.clear();
    g_HasRememberedLayer.clear();
}

void Particles_Reset()
{
    ParticleTypes_DestroyAll();
    ParticleSystems_DestroyAll();
}

void Particles_FreeAll()
{
    // The game is ending: the rooms and their layers may be gone already.
    for (size_t i = 0; i < g_Systems.size(); ++i) {
        FreeParticlesAndEmitters(int32_t(i));
        if (g_Systems[i] != nullptr)
            g_Systems[i]->elementId = -1;
    }
    ParticleTypes_DestroyAll();
    ParticleSystems_DestroyAll();
    ParticleAssets_FreeAll();
    Particle_FreeShapeTextures();
    g_LiveEmitters = 0;
}

int32_t ParticleEmitter_LiveCount() { return g_LiveEmitters; }

// --- emitters --------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return -1;
    size_t slot = 0;
    while (slot < s->emitters.size() && s->emitters[slot] != nullptr && s->emitters[slot]->alive)
        ++slot;
    if (slot == s->emitters.size())
        s->emitters.emplace_back();
    // The slot gets a brand-new record; a dead one there goes with its particles.
    s->emitters[slot] = std::make_unique<ParticleEmitter>();
    s->emitters[slot]->alive = 1;
    ParticleEmitter_Clear(system, int32_t(slot));
    ++g_LiveEmitters;
    return int32_t(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    // The record and its particles stay until the slot is taken again.
    if (ParticleEmitter* e = AliveEmitter(system, emitter)) {
        e->alive = 0;
        --g_LiveEmitters;
    }
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    for (auto& e : s->emitters)
        if (e != nullptr && e->alive)
            --g_LiveEmitters;
    s->emitters.clear();
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return AliveEmitter(system, emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    ParticleEmitter* e = AliveEmitter(system, emitter);
    if (e == nullptr)
        return;
    e->name = nullptr;
    e->number = 0;
    e->type = 0;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->shape = 0;
    e->distribution = 0;
    e->mode = -1;
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution)
{
    ParticleEmitter* e = AliveEmitter(system, emitter);
    if (e == nullptr)
        return;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        DebugLogConsole.Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    if (emitter < 0 || size_t(emitter) >= s->emitters.size() || s->emitters[size_t(emitter)] == nullptr) {
        DebugLogConsole.Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Alive or not, and the type unchecked.
    ParticleEmitter* e = s->emitters[size_t(emitter)].get();
    e->number = number;
    e->type = type;
}
