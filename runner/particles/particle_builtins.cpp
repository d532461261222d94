// The Particle group of built-ins (62 rows of 55 routines: the colour
// functions answer to both spellings) and the module's start-up wiring.
#include "particles/particles.h"

#include "code/builtin_functions.h"
#include "code/game_image.h"
#include "core/game_data.h"
#include "core/update_phases.h"
#include "draw/graphics_builtins.h"
#include "room/layer_builtins.h"
#include "room/layers.h"
#include "room/room_draw.h"
#include "room/room_switch.h"
#include "value/array.h"
#include "value/builtin_shorthand.h"
#include "value/convert.h"
#include "value/rvalue.h"

#include <iterator>
#include <utility>

namespace {

int32_t Int(const RValue* args, int i) { return RValue_GetInt32Arg(args, i); }
float Real(const RValue* args, int i) { return RValue_GetFloatArg(args, i); }
bool Bool(const RValue* args, int i) { return RValue_GetBoolArg(args, i); }
using builtin_shorthand::Number;
void Flag(RValue& result, bool v) { RValue_FromBool(&result, v); }

#define PARTICLE_BUILTIN(body)                                                                                 \
    []([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc,                     \
       [[maybe_unused]] RValue* args) { body; }

// A row whose routine takes an int index and then int (I), real (R) or bool
// (B) arguments, read in order.
struct I {
    static int32_t Read(const RValue* args, int i) { return Int(args, i); }
};
struct R {
    static float Read(const RValue* args, int i) { return Real(args, i); }
};
struct B {
    static bool Read(const RValue* args, int i) { return Bool(args, i); }
};
template <auto Set, class... A>
struct SetterCall {
    template <size_t... K>
    static void Run(const RValue* args, std::index_sequence<K...>)
    {
        Set(Int(args, 0), A::Read(args, int(K) + 1)...);
    }
};
template <auto Set, class... A>
void Setter(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetterCall<Set, A...>::Run(args, std::index_sequence_for<A...>{});
}

int32_t ValidAsset(int32_t asset) { return ParticleSystemAsset_Get(asset) != nullptr ? asset : -1; }

void F_PartSystemCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc == 0) {
        Number(result, ParticleSystem_Create(-1, true));
        return;
    }
    const int32_t asset = ValidAsset(Int(args, 0));
    Number(result, asset == -1 ? -1 : ParticleSystem_CreateFromAsset(asset, -1, true, nullptr));
}

void F_PartSystemCreateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Number(result, -1);
    CLayer* layer = argc >= 1 ? layer_builtins::LayerArg(Room_GetCurrentOrTarget(), args, 0) : nullptr;
    if (layer == nullptr)
        return;
    const bool persistent = argc >= 2 && Bool(args, 1);
    if (argc < 3) {
        Number(result, ParticleSystem_Create(layer->id, persistent));
        return;
    }
    const int32_t asset = ValidAsset(Int(args, 2));
    if (asset != -1)
        Number(result, ParticleSystem_CreateFromAsset(asset, layer->id, persistent, nullptr));
}

void F_PartSystemLayer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, -1); // whatever happens
    if (CLayer* layer = layer_builtins::LayerArg(Room_GetCurrentOrTarget(), args, 1))
        ParticleSystem_SetLayer(Int(args, 0), layer->id);
}

// The struct of one emitter template with its particle type's current values.
void AddEmitterInfo(TBObjectBase* info, const ParticleEmitter& e)
{
    Struct_AddString(info, "name", e.name != nullptr ? e.name : "");
    Struct_AddReal(info, "mode", e.mode);
    Struct_AddReal(info, "number", e.number);
    Struct_AddReal(info, "xmin", e.xmin);
    Struct_AddReal(info, "xmax", e.xmax);
    Struct_AddReal(info, "ymin", e.ymin);
    Struct_AddReal(info, "ymax", e.ymax);
    Struct_AddReal(info, "distribution", e.distribution);
    Struct_AddReal(info, "shape", e.shape);
    RValue typeValue;
    TBObjectBase* type = Struct_NewResult(&typeValue);
    Struct_AddReal(type, "ind", e.type);
    if (const ParticleType* t = ParticleType_Get(e.type)) {
        const struct {
            const char* name;
            double value;
        } numbers[] = {
            {"sprite", double(t->sprite)}, {"frame", double(t->frame)},
        };
        for (const auto& n : numbers)
            Struct_AddReal(type, n.name, n.value);
        Struct_AddBool(type, "animate", t->animate);
        Struct_AddBool(type, "stretch", t->stretch);
        Struct_AddBool(type, "random", t->random);
        const struct {
            const char* name;
            double value;
        } rest[] = {
            {"shape", double(t->shape)},         {"size_min", t->size.min},           {"size_max", t->size.max},
            {"size_incr", t->size.incr},          {"size_wiggle", t->size.wiggle},     {"xscale", t->xscale},
            {"yscale", t->yscale},               {"life_min", double(t->lifeMin)},   {"life_max", double(t->lifeMax)},
            {"death_type", double(t->deathType)}, {"death_number", double(t->deathNumber)},
            {"step_type", double(t->stepType)},  {"step_number", double(t->stepNumber)},
            {"speed_min", t->speed.min},          {"speed_max", t->speed.max},         {"speed_incr", t->speed.incr},
            {"speed_wiggle", t->speed.wiggle},    {"dir_min", t->dir.min},             {"dir_max", t->dir.max},
            {"dir_incr", t->dir.incr},            {"dir_wiggle", t->dir.wiggle},       {"grav_amount", t->gravAmount},
            {"grav_dir", t->gravDir},            {"ang_min", t->ang.min},             {"ang_max", t->ang.max},
            {"ang_inc", t->ang.incr},             {"ang_wiggle", t->ang.wiggle},
        };
        for (const auto& n : rest)
            Struct_AddReal(type, n.name, n.value);
        Struct_AddBool(type, "ang_relative", t->angRelative);
        for (int k = 0; k < 3; ++k) {
            static constexpr const char* kColour[3] = {"color1", "color2", "color3"};
            Struct_AddReal(type, kColour[k], double(uint32_t(t->colour[k])));
        }
        for (int k = 0; k < 3; ++k) {
            static constexpr const char* kAlpha[3] = {"alpha1", "alpha2", "alpha3"};
            Struct_AddReal(type, kAlpha[k], t->alpha[k]);
        }
        Struct_AddBool(type, "additive", t->additive);
    }
    Struct_AddTaken(info, "parttype", &typeValue);
}

void F_ParticleGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(Int(args, 0));
    if (a == nullptr)
        return;
    TBObjectBase* info = Struct_NewResult(&result);
    Struct_AddString(info, "name", a->name.c_str());
    Struct_AddReal(info, "xorigin", a->xorigin);
    Struct_AddReal(info, "yorigin", a->yorigin);
    Struct_AddBool(info, "oldtonew", a->drawOrder == 0);
    // The array is made by its first element: without emitters the member is the number 0.
    RValue emitters;
    RValue_FromReal(&emitters, 0);
    int index = 0;
    for (int32_t t : a->emitters) {
        const ParticleEmitter* e = ParticleEmitterTemplate_Get(t);
        if (e == nullptr)
            continue;
        if (index == 0)
            Array_CreateFromReals(&emitters, 0, nullptr);
        RValue one;
        AddEmitterInfo(Struct_NewResult(&one), *e);
        Array_SetOwnedValue(&emitters, &one, nullptr, index++);
        RValue_FreeIfRef(&one);
    }
    Struct_AddTaken(info, "emitters", &emitters);
}

void F_PartParticlesCreateColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    ParticleSystem_CreateParticlesColour(Int(args, 0), Real(args, 1), Real(args, 2), Int(args, 3),
                                         uint32_t(Int(args, 4)), Int(args, 5));
}

constexpr BuiltinFunctionDef kRows[] = {
    {"part_type_create", PARTICLE_BUILTIN(Number(result, ParticleType_Create())), 0},
    {"part_type_destroy", PARTICLE_BUILTIN(ParticleType_Destroy(Int(args, 0))), 1},
    {"part_type_exists", PARTICLE_BUILTIN(Flag(result, ParticleType_Exists(Int(args, 0)))), 1},
    {"part_type_clear", PARTICLE_BUILTIN(ParticleType_Reset(Int(args, 0))), 1},
    {"part_type_shape", Setter<ParticleType_SetShape, I>, 2},
    {"part_type_sprite", Setter<ParticleType_SetSprite, I, B, B, B>, 5},
    {"part_type_size", Setter<ParticleType_SetSize, R, R, R, R>, 5},
    {"part_type_scale", Setter<ParticleType_SetScale, R, R>, 3},
    {"part_type_life", Setter<ParticleType_SetLife, I, I>, 3},
    {"part_type_step", Setter<ParticleType_SetStep, I, I>, 3},
    {"part_type_death", Setter<ParticleType_SetDeath, I, I>, 3},
    {"part_type_speed", Setter<ParticleType_SetSpeed, R, R, R, R>, 5},
    {"part_type_direction", Setter<ParticleType_SetDirection, R, R, R, R>, 5},
    {"part_type_orientation", Setter<ParticleType_SetOrientation, R, R, R, R, B>, 6},
    {"part_type_gravity", Setter<ParticleType_SetGravity, R, R>, 3},
    {"part_type_color_mix", Setter<ParticleType_SetColourMix, I, I>, 3},
    {"part_type_color_rgb", Setter<ParticleType_SetColourRGB, I, I, I, I, I, I>, 7},
    {"part_type_color_hsv", Setter<ParticleType_SetColourHSV, I, I, I, I, I, I>, 7},
    {"part_type_color1", Setter<ParticleType_SetColour1, I>, 2},
    {"part_type_color2", Setter<ParticleType_SetColour2, I, I>, 3},
    {"part_type_color3", Setter<ParticleType_SetColour3, I, I, I>, 4},
    {"part_type_colour_mix", Setter<ParticleType_SetColourMix, I, I>, 3},
    {"part_type_colour_rgb", Setter<ParticleType_SetColourRGB, I, I, I, I, I, I>, 7},
    {"part_type_colour_hsv", Setter<ParticleType_SetColourHSV, I, I, I, I, I, I>, 7},
    {"part_type_colour1", Setter<ParticleType_SetColour1, I>, 2},
    {"part_type_colour2", Setter<ParticleType_SetColour2, I, I>, 3},
    {"part_type_colour3", Setter<ParticleType_SetColour3, I, I, I>, 4},
    {"part_type_alpha1", Setter<ParticleType_SetAlpha1, R>, 2},
    {"part_type_alpha2", Setter<ParticleType_SetAlpha2, R, R>, 3},
    {"part_type_alpha3", Setter<ParticleType_SetAlpha3, R, R, R>, 4},
    {"part_type_blend", Setter<ParticleType_SetBlend, B>, 2},
    {"particle_get_info", F_ParticleGetInfo, 1},
    {"part_system_create", F_PartSystemCreate, -1},
    {"part_system_destroy", PARTICLE_BUILTIN(ParticleSystem_Destroy(Int(args, 0))), 1},
    {"part_system_exists", PARTICLE_BUILTIN(Flag(result, ParticleSystem_Exists(Int(args, 0)))), 1},
    {"part_system_clear", PARTICLE_BUILTIN(ParticleSystem_Clear(Int(args, 0), true)), 1},
    {"part_system_draw_order", Setter<ParticleSystem_SetDrawOrder, B>, 2},
    {"part_system_depth", Setter<ParticleSystem_SetDepth, R>, 2},
    {"part_system_position", Setter<ParticleSystem_SetPosition, R, R>, 3},
    {"part_system_automatic_update", Setter<ParticleSystem_SetAutoUpdate, B>, 2},
    {"part_system_automatic_draw", Setter<ParticleSystem_SetAutoDraw, B>, 2},
    {"part_system_update", PARTICLE_BUILTIN(ParticleSystem_Update(Int(args, 0))), 1},
    {"part_system_drawit", PARTICLE_BUILTIN(ParticleSystem_Draw(Int(args, 0), 0xFFFFFF, 1.0f)), 1},
    {"part_system_create_layer", F_PartSystemCreateLayer, -1},
    {"part_system_get_layer", PARTICLE_BUILTIN(Number(result, ParticleSystem_GetLayer(Int(args, 0)))), 1},
    {"part_system_layer", F_PartSystemLayer, 2},
    {"part_particles_create",
     PARTICLE_BUILTIN(ParticleSystem_CreateParticles(Int(args, 0), Real(args, 1), Real(args, 2), Int(args, 3),
                                                     Int(args, 4))),
     5},
    {"part_particles_create_color", F_PartParticlesCreateColour, 6},
    {"part_particles_create_colour", F_PartParticlesCreateColour, 6},
    {"part_particles_clear", PARTICLE_BUILTIN(ParticleSystem_ClearParticles(Int(args, 0))), 1},
    {"part_particles_count", PARTICLE_BUILTIN(Number(result, ParticleSystem_CountParticles(Int(args, 0)))), 1},
    {"part_emitter_create", PARTICLE_BUILTIN(Number(result, ParticleEmitter_Create(Int(args, 0)))), 1},
    {"part_emitter_destroy", Setter<ParticleEmitter_Destroy, I>, 2},
    {"part_emitter_destroy_all", PARTICLE_BUILTIN(ParticleEmitter_DestroyAll(Int(args, 0))), 1},
    {"part_emitter_exists", PARTICLE_BUILTIN(Flag(result, ParticleEmitter_Exists(Int(args, 0), Int(args, 1)))), 2},
    {"part_emitter_clear", Setter<ParticleEmitter_Clear, I>, 2},
    {"part_emitter_region", Setter<ParticleEmitter_SetRegion, I, R, R, R, R, I, I>, 8},
    {"part_emitter_burst", Setter<ParticleEmitter_Emit, I, I, I>, 4},
    {"part_emitter_stream", Setter<ParticleEmitter_SetStream, I, I, I>, 4},
    {"effect_create_below",
     PARTICLE_BUILTIN(Effect_Create(true, Int(args, 0), Real(args, 1), Real(args, 2), Int(args, 3),
                                    uint32_t(Int(args, 4)))),
     5},
    {"effect_create_above",
     PARTICLE_BUILTIN(Effect_Create(false, Int(args, 0), Real(args, 1), Real(args, 2), Int(args, 3),
                                    uint32_t(Int(args, 4)))),
     5},
    {"effect_clear", PARTICLE_BUILTIN(Effect_ClearAll()), 0},
};

} // namespace

const BuiltinFunctionDef* ParticleBuiltins_Table(int* count)
{
    *count = int(std::size(kRows));
    return kRows;
}

void ParticleFunctions_Register() { BuiltinFunction_RegisterAll(kRows); }

void Particles_Install()
{
    static constexpr ChunkReader kEmitters = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!ParticleEmitters_LoadChunk(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the PSEM chunk was refused\n");
    };
    static constexpr ChunkReader kSystems = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!ParticleSystems_LoadChunk(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the PSYS chunk was refused\n");
    };
    GameData_SetChunkReader(GameData_Tag("PSEM"), kEmitters);
    GameData_SetChunkReader(GameData_Tag("PSYS"), kSystems);
    g_GameLoadHooks.particlesBindEmbeddedShapes = Particle_BindEmbeddedShapes;

    g_UpdatePhaseHooks.particlesUpdate = ParticleSystem_UpdateAll;
    g_UpdatePhaseHooks.flushParticleDepthChanges = ParticleSystems_FlushDepthChanges;
    g_RoomSwitchHooks.particlesDetachFromRoom = ParticleSystems_DetachFromRoom;
    g_RoomSwitchHooks.particlesAttachToRoom = ParticleSystems_AttachToRoom;
    g_RoomSwitchHooks.effectsClearAll = Effect_ClearAll;
    // A room's particle-system element that names an asset makes its system
    // (not persistent: it ends with the room).
    g_LayerHooks.particleSystemCreate = [](CLayerParticleElement* element, int32_t) {
        if (ParticleSystemAsset_Get(element->asset) != nullptr)
            ParticleSystem_CreateFromAsset(element->asset, -1, false, element);
    };
    g_LayerDrawHooks.particleSystemDrawsItself = [](int32_t system) {
        const ParticleSystem* s = ParticleSystem_Get(system);
        return s != nullptr && s->autoDraw;
    };
    g_LayerDrawHooks.particleSystemDraw = ParticleSystem_Draw;
}
