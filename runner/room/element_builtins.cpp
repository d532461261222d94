// The background and sprite element built-ins.
#include "room/layer_builtins.h"

#include "code/builtin_functions.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"

#include <cmath>

using namespace layer_builtins;

namespace {

#define ELEMENT_BUILTIN(fn) void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

#define BG(field) FieldAt<&CLayerBackground::field>
#define SP(field) FieldAt<&CLayerSpriteElement::field>

constexpr ElementField kBackgroundSetters[] = {
    {"layer_background_visible", FieldType::Bool, BG(visible), 0, false},
    {"layer_background_htiled", FieldType::Bool, BG(htiled), 0, false},
    {"layer_background_vtiled", FieldType::Bool, BG(vtiled), 0, false},
    {"layer_background_xscale", FieldType::Float, BG(xscale), 0, false},
    {"layer_background_yscale", FieldType::Float, BG(yscale), 0, false},
    {"layer_background_stretch", FieldType::Bool, BG(stretch), 0, false},
    {"layer_background_blend", FieldType::UInt, BG(blend), 0, false},
    {"layer_background_alpha", FieldType::Float, BG(alpha), 0, false},
    {"layer_background_speed", FieldType::Float, BG(imageSpeed), 0, false},
    {"layer_background_sprite", FieldType::Int, BG(sprite), 0, false},
    {"layer_background_change", FieldType::Int, BG(sprite), 0, false},
};
constexpr ElementField kBackgroundGetters[] = {
    {"layer_background_get_visible", FieldType::Bool, BG(visible), 1, false},
    {"layer_background_get_sprite", FieldType::Int, BG(sprite), -1, false},
    {"layer_background_get_htiled", FieldType::Bool, BG(htiled), 0, false},
    {"layer_background_get_vtiled", FieldType::Bool, BG(vtiled), 0, false},
    {"layer_background_get_xscale", FieldType::Float, BG(xscale), 1, false},
    {"layer_background_get_yscale", FieldType::Float, BG(yscale), 1, false},
    {"layer_background_get_stretch", FieldType::Bool, BG(stretch), 0, false},
    {"layer_background_get_blend", FieldType::UInt, BG(blend), 0, false},
    {"layer_background_get_alpha", FieldType::Float, BG(alpha), 0, false},
    {"layer_background_get_index", FieldType::Float, BG(imageIndex), -1, false},
    {"layer_background_get_speed", FieldType::Float, BG(imageSpeed), 0, false},
};
constexpr ElementField kSpriteSetters[] = {
    {"layer_sprite_change", FieldType::Int, SP(sprite), 0, false},
    {"layer_sprite_speed", FieldType::Float, SP(imageSpeed), 0, false},
    {"layer_sprite_xscale", FieldType::Float, SP(xscale), 0, false},
    {"layer_sprite_yscale", FieldType::Float, SP(yscale), 0, false},
    {"layer_sprite_angle", FieldType::Float, SP(angle), 0, false},
    {"layer_sprite_blend", FieldType::UInt, SP(blend), 0, false},
    {"layer_sprite_alpha", FieldType::Float, SP(alpha), 0, false},
    {"layer_sprite_x", FieldType::Float, SP(x), 0, false},
    {"layer_sprite_y", FieldType::Float, SP(y), 0, false},
};
constexpr ElementField kSpriteGetters[] = {
    {"layer_sprite_get_sprite", FieldType::Int, SP(sprite), -1, false},
    {"layer_sprite_get_index", FieldType::Float, SP(imageIndex), -1, false},
    {"layer_sprite_get_speed", FieldType::Float, SP(imageSpeed), 0, false},
    {"layer_sprite_get_xscale", FieldType::Float, SP(xscale), 1, false},
    {"layer_sprite_get_yscale", FieldType::Float, SP(yscale), 1, false},
    {"layer_sprite_get_angle", FieldType::Float, SP(angle), 0, false},
    {"layer_sprite_get_blend", FieldType::UInt, SP(blend), 0, false},
    {"layer_sprite_get_alpha", FieldType::Float, SP(alpha), 0, false},
    {"layer_sprite_get_x", FieldType::Float, SP(x), 0, false},
    {"layer_sprite_get_y", FieldType::Float, SP(y), 0, false},
};

template <int I>
constexpr auto BgSet = FieldSetter<kBackgroundSetters, I, kLayerElementBackground>;
template <int I>
constexpr auto BgGet = FieldGetter<kBackgroundGetters, I, kLayerElementBackground>;
template <int I>
constexpr auto SpSet = FieldSetter<kSpriteSetters, I, kLayerElementSprite>;
template <int I>
constexpr auto SpGet = FieldGetter<kSpriteGetters, I, kLayerElementSprite>;

// The value kept in [0, count) unless it already is there or count is not positive.
float Mod_Wrap(float value, float count)
{
    if (count <= 0.0f || (value >= 0.0f && value < count))
        return value;
    return std::fmod(std::fmod(value, count) + count, count);
}

// --- backgrounds -------------------------------------------------------------------------------

ELEMENT_BUILTIN(Builtin_BackgroundGetId)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 1, "layer_background_get_id"))
        return;
    if (const CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0))
        SetReal(result, ElementIdByName(layer, layer->name, kLayerElementBackground));
}

// layer_background_exists, layer_sprite_exists and their like: (layer, element).
template <int32_t Kind>
ELEMENT_BUILTIN(Builtin_ElementExists)
{
    static const char* const kNames[] = {"", "layer_background_exists", "", "", "layer_sprite_exists"};
    SetReal(result, 0.0);
    if (!CheckCount(argc, 2, kNames[Kind]))
        return;
    const CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0);
    if (layer != nullptr && LayerHoldsElement(layer, RValue_GetInt32Arg(args, 1), Kind))
        SetReal(result, 1.0);
}

ELEMENT_BUILTIN(Builtin_BackgroundCreate)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_background_create"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    if (layer == nullptr) {
        Error_Report("layer_background_create() - could not find specified layer in current room");
        return;
    }
    auto* element = static_cast<CLayerBackgroundElement*>(LayerManager_NewElement(kLayerElementBackground));
    auto* background = static_cast<CLayerBackground*>(Memory_Alloc(sizeof(CLayerBackground), MEM_HERE, true));
    *background = CLayerBackground{};
    background->visible = true;
    background->sprite = RValue_GetInt32Arg(args, 1);
    background->blend = 0xFFFFFFFF;
    background->alpha = 1.0f;
    background->imageSpeed = 1.0f;
    element->background = background;
    SetReal(result, AddElement(room, layer, element));
}

ELEMENT_BUILTIN(Builtin_BackgroundDestroy) { DeleteAnyElement(result, argc, args, "layer_background_destroy"); }

ELEMENT_BUILTIN(Builtin_BackgroundIndex)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_background_index"))
        return;
    auto* background =
        static_cast<CLayerBackground*>(ElementRecord(Room_GetCurrentOrTarget(), args, kLayerElementBackground));
    if (background == nullptr)
        return;
    const float index = RValue_GetFloatArg(args, 1);
    background->imageIndex = Mod_Wrap(index, float(Sprite_GetFrameCount(background->sprite)));
}

// --- sprites -----------------------------------------------------------------------------------

ELEMENT_BUILTIN(Builtin_SpriteGetId)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 2, "layer_sprite_get_id"))
        return;
    const CLayer* layer = LayerArg(Room_GetCurrentOrTarget(), args, 0);
    if (layer != nullptr)
        SetReal(result, ElementIdByName(layer, RValue_GetStringArg(args, 1), kLayerElementSprite));
}

ELEMENT_BUILTIN(Builtin_SpriteCreate)
{
    SetReal(result, -1.0);
    if (!CheckCount(argc, 4, "layer_sprite_create"))
        return;
    CRoom* room = Room_GetCurrentOrTarget();
    CLayer* layer = room != nullptr ? LayerArg(room, args, 0) : nullptr;
    if (layer == nullptr) {
        Error_Report("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    auto* element = static_cast<CLayerSpriteElement*>(LayerManager_NewElement(kLayerElementSprite));
    element->x = RValue_GetFloatArg(args, 1);
    element->y = RValue_GetFloatArg(args, 2);
    element->sprite = RValue_GetInt32Arg(args, 3);
    SetReal(result, AddElement(room, layer, element));
}

ELEMENT_BUILTIN(Builtin_SpriteDestroy) { DeleteAnyElement(result, argc, args, "layer_sprite_destroy"); }

ELEMENT_BUILTIN(Builtin_SpriteIndex)
{
    SetReal(result, 0.0);
    if (!CheckCount(argc, 2, "layer_sprite_index"))
        return;
    auto* sprite =
        ElementArgOf<CLayerSpriteElement>(Room_GetCurrentOrTarget(), args, 0, kLayerElementSprite);
    if (sprite == nullptr)
        return;
    // A sprite whose frames come from its own sequence wraps the index into
    // that sequence's keyframes and moves the sequence position; any other
    // keeps the index as given.
    const float index = RValue_GetFloatArg(args, 1);
    if (g_LayerHooks.spriteElementSetIndex == nullptr || !g_LayerHooks.spriteElementSetIndex(sprite, index))
        sprite->imageIndex = index;
}

const BuiltinFunctionDef kElementBuiltins[] = {
    {"layer_background_get_id", Builtin_BackgroundGetId, 1},
    {"layer_background_exists", Builtin_ElementExists<kLayerElementBackground>, 2},
    {"layer_background_create", Builtin_BackgroundCreate, 2},
    {"layer_background_destroy", Builtin_BackgroundDestroy, 1},
    {"layer_background_visible", BgSet<0>, 2},
    {"layer_background_htiled", BgSet<1>, 2},
    {"layer_background_vtiled", BgSet<2>, 2},
    {"layer_background_xscale", BgSet<3>, 2},
    {"layer_background_yscale", BgSet<4>, 2},
    {"layer_background_stretch", BgSet<5>, 2},
    {"layer_background_blend", BgSet<6>, 2},
    {"layer_background_alpha", BgSet<7>, 2},
    {"layer_background_index", Builtin_BackgroundIndex, 2},
    {"layer_background_speed", BgSet<8>, 2},
    {"layer_background_sprite", BgSet<9>, 2},
    {"layer_background_change", BgSet<10>, 2},
    {"layer_background_get_visible", BgGet<0>, 1},
    {"layer_background_get_sprite", BgGet<1>, 1},
    {"layer_background_get_htiled", BgGet<2>, 1},
    {"layer_background_get_vtiled", BgGet<3>, 1},
    {"layer_background_get_xscale", BgGet<4>, 1},
    {"layer_background_get_yscale", BgGet<5>, 1},
    {"layer_background_get_stretch", BgGet<6>, 1},
    {"layer_background_get_blend", BgGet<7>, 1},
    {"layer_background_get_alpha", BgGet<8>, 1},
    {"layer_background_get_index", BgGet<9>, 1},
    {"layer_background_get_speed", BgGet<10>, 1},
    {"layer_sprite_get_id", Builtin_SpriteGetId, 2},
    {"layer_sprite_exists", Builtin_ElementExists<kLayerElementSprite>, 2},
    {"layer_sprite_create", Builtin_SpriteCreate, 4},
    {"layer_sprite_destroy", Builtin_SpriteDestroy, 1},
    {"layer_sprite_change", SpSet<0>, 2},
    {"layer_sprite_index", Builtin_SpriteIndex, 2},
    {"layer_sprite_speed", SpSet<1>, 2},
    {"layer_sprite_xscale", SpSet<2>, 2},
    {"layer_sprite_yscale", SpSet<3>, 2},
    {"layer_sprite_angle", SpSet<4>, 2},
    {"layer_sprite_blend", SpSet<5>, 2},
    {"layer_sprite_alpha", SpSet<6>, 2},
    {"layer_sprite_x", SpSet<7>, 2},
    {"layer_sprite_y", SpSet<8>, 2},
    {"layer_sprite_get_sprite", SpGet<0>, 1},
    {"layer_sprite_get_index", SpGet<1>, 1},
    {"layer_sprite_get_speed", SpGet<2>, 1},
    {"layer_sprite_get_xscale", SpGet<3>, 1},
    {"layer_sprite_get_yscale", SpGet<4>, 1},
    {"layer_sprite_get_angle", SpGet<5>, 1},
    {"layer_sprite_get_blend", SpGet<6>, 1},
    {"layer_sprite_get_alpha", SpGet<7>, 1},
    {"layer_sprite_get_x", SpGet<8>, 1},
    {"layer_sprite_get_y", SpGet<9>, 1},
};

} // namespace

void ElementBuiltins_Register() { BuiltinFunction_RegisterAll(kElementBuiltins); }
