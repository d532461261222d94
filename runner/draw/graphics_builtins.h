// The graphics group of built-in functions: its registration in the fixed
// order that gives the built-ins their ids, the routines several built-ins
// share (array builders, the pixel decoder), the entry points the game's
// native code calls directly, and the draw switches the group keeps.
#pragma once

#include <cstdint>

struct RValue;
struct RefDynamicArrayOfRValue;

// Registers the group's 270 names in order. A name no family table hands a
// routine for keeps its place bound to one routine that leaves the result
// undefined and says once per name on the error console that the built-in
// is not available.
void GraphicsFunctions_Register();
// Modules above the draw module hand over their routines' tables (draw_path)
// at start-up; the group takes its routines from them.
struct BuiltinFunctionDef;
void GraphicsBuiltins_AddTable(const BuiltinFunctionDef* (*table)(int* count));

// --- shared routines ----------------------------------------------------------------------------
// Grows the array held by value by one copy of item; nothing when value holds no array.
void Array_Append(RValue* value, const RValue* item);
void Array_PushBack(RefDynamicArrayOfRValue* array, const RValue* item);
// The length of the array value holds, else -1.
int32_t Array_Length(const RValue* value);
// result becomes a new array of n numbers.
void Array_CreateFromReals(RValue* result, int n, const double* reals);
// An element that is a string when text is given, else the number.
struct ArrayItem {
    double real;
    const char* text;
};
void Array_CreateFromValues(RValue* result, int n, const ArrayItem* items);

// Structs the query built-ins answer with: a new plain struct in result,
// members added in order (the value added is released by the adder).
struct TBObjectBase;
TBObjectBase* Struct_NewResult(RValue* result);
void Struct_AddReal(TBObjectBase* object, const char* name, double value);
void Struct_AddBool(TBObjectBase* object, const char* name, bool value);
void Struct_AddString(TBObjectBase* object, const char* name, const char* text);
void Struct_AddTaken(TBObjectBase* object, const char* name, RValue* value);

// What sprite_get_info asks of the sequence module about a sprite's own
// sequence: its playback speed and type, its message keys (an array of
// {frame, message}) and its frames track's keys (an array of {frame,
// duration, image_index}), each array left undefined when the sequence has
// none; false when the sprite carries no sequence.
struct RValue;
struct SpriteInfoHooks {
    bool (*sequenceInfo)(int32_t sprite, double* speed, double* type, RValue* messages, RValue* frameInfo);
};
extern SpriteInfoHooks g_SpriteInfoHooks;

// Surface formats the read-back decodes.
enum : int32_t {
    SurfaceFormat_RGBA8 = 6, SurfaceFormat_R16F = 9, SurfaceFormat_R32F = 10, SurfaceFormat_RGBA4 = 11,
    SurfaceFormat_R8 = 12, SurfaceFormat_RG8 = 13, SurfaceFormat_RGBA16F = 14, SurfaceFormat_RGBA32F = 15,
};
// result is 0 first; 1 when a value was decoded, 0 without pixel memory,
// -1 for a format it does not decode.
int SurfaceFormat_DecodePixel(RValue* result, const void* pixel, int32_t format);

// --- direct-call entry points -------------------------------------------------------------------
uint32_t Colour_GetRed(uint32_t colour);
uint32_t Colour_GetGreen(uint32_t colour);
uint32_t Colour_GetBlue(uint32_t colour);
// red + green x 256 + blue x 65536: no clamping, no masking.
int32_t Colour_Make(int32_t red, int32_t green, int32_t blue);
void Window_SetCaptionString(const char* text);
// The sprite draws of the game's own code. A negative frame stands for
// self's image index truncated; a missing sprite reports "Unable to render sprite %d\n".
class CInstance;
void Instance_DrawSelf(CInstance* instance);
void Sprite_DrawSimple(CInstance* self, int32_t sprite, float frame, float x, float y);
void Sprite_DrawExt(CInstance* self, int32_t sprite, float frame, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
void Sprite_DrawPart(CInstance* self, int32_t sprite, int32_t frame, float left, float top, float width,
                     float height, float x, float y);

// --- draw switches ------------------------------------------------------------------------------
struct DrawSwitches {
    bool drawEvent = true;       // off: the room draw is skipped and the frame not presented
    bool vectorAA = false;       // vector-sprite anti-aliasing
    float vectorAALevel = 1.0f;  // 0..1
    bool skeletonBlendModes = false;
};
extern DrawSwitches g_DrawSwitches;
