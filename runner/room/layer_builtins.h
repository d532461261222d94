// The layer-family built-ins: layers, background, sprite, tilemap and
// legacy-tile elements, tile-cell words and the immediate tile drawing.
//
// Every one of them except the target-room, forced-depth, global-mask and
// tile-cell functions acts on Room_GetCurrentOrTarget(): the target room's
// template when one is set, else the running room. A layer argument holding
// a string is a layer name (ignoring case), anything else a layer id; an
// element argument is an element id, and a built-in of one element kind
// takes no other kind. Misuse raises script errors, a missing layer or
// element writes a debug-console line or is silent, as each built-in says;
// in every case the result keeps its default. Main thread only.
#pragma once

#include "room/layers.h"
#include "value/rvalue.h"

#include <cstdint>
#include <type_traits>

// Registers the family's 184 entries in their fixed order (at the end of
// the "Tamber.." group).
void Layer_RegisterFunctions();
// The sequence-element rows' routines, by name (the sequence module's table).
struct BuiltinFunctionDef;
void LayerBuiltins_SetSequenceTable(const BuiltinFunctionDef* (*table)(int* count));

// --- shared by the family's routines ---------------------------------------------------------
namespace layer_builtins {

void SetReal(RValue& result, double value);
void SetBool(RValue& result, bool value);
// Raises "<name>() - wrong number of arguments" when argc differs; false then.
bool CheckCount(int argc, int expected, const char* name);
// Raises the given text when argc differs; false then.
bool CheckCountText(int argc, int expected, const char* text);
// A layer argument of the room: a string is a name, anything else an id.
CLayer* LayerArg(CRoom* room, const RValue* args, int index);
// The layer argument 0 of the room, else null with `missing` written to the debug console.
CLayer* LayerArgReported(CRoom* room, const RValue* args, const char* missing);
// The current room and its layer argument 0 (as LayerArgReported); no room: neither, silently.
struct RoomLayer {
    CRoom* room;
    CLayer* layer;
};
RoomLayer RoomLayerArg(const RValue* args, const char* missing);
// An element argument of the room; with kind > 0 only an element of that kind.
CLayerElementBase* ElementArg(CRoom* room, const RValue* args, int index, int32_t kind);
// The current room and its element argument 0 of any kind; the element is null,
// with "<name>() - room is invalid" or "... - can't find specified element" written.
struct RoomElement {
    CRoom* room;
    CLayerElementBase* element;
};
RoomElement RoomElementArg(const RValue* args, const char* name);
template <class T>
T* ElementArgOf(CRoom* room, const RValue* args, int index, int32_t kind)
{
    return static_cast<T*>(ElementArg(room, args, index, kind));
}
// Adds a new element to the layer, realised when the room is the running room; its id.
int32_t AddElement(CRoom* room, CLayer* layer, CLayerElementBase* element);
// The first element of the layer's list whose name equals the text
// (ignoring case); its id when it has the kind, else -1.
int32_t ElementIdByName(const CLayer* layer, const char* name, int32_t kind);
// 1 when the layer's list holds an element with the id and the kind.
bool LayerHoldsElement(const CLayer* layer, int32_t id, int32_t kind);
// A field of an element's record that a plain setter and getter reach.
enum class FieldType : uint8_t {
    Float,
    Bool,      // read as a bool, stored as 1 or 0
    Int,       // a 32-bit integer
    UInt,      // set as a 32-bit integer, stored as given, read back unsigned
    FloatFlag, // set from a float: 1 unless it is 0 (NaN counts as not 0)
};
struct ElementField {
    const char* name;
    FieldType type;
    void* (*at)(void* record); // the field's address in the record
    float getterDefault;     // what a getter returns when nothing is found
    bool quotedCountError;   // the wrong-count text quotes the name
};
// The address of member M in a record (an element, or a background record).
template <class C, class T>
C ClassOf(T C::*);
template <auto M>
void* FieldAt(void* record)
{
    using C = decltype(ClassOf(M));
    if constexpr (std::is_base_of_v<CLayerElementBase, C>)
        return &(static_cast<C*>(static_cast<CLayerElementBase*>(record))->*M);
    else
        return &(static_cast<C*>(record)->*M);
}

// The record the fields live in: the background record of a background
// element (none when it lacks one), else the element itself.
void* ElementRecord(CRoom* room, const RValue* args, int32_t kind);
// A setter (result -1) and a getter of one field, element argument first.
void Field_Set(RValue& result, int argc, const RValue* args, int32_t kind, const ElementField& field);
void Field_Get(RValue& result, int argc, const RValue* args, int32_t kind, const ElementField& field);
// The two as the built-ins of row I of a field table, for elements of the kind.
template <const ElementField* Table, int I, int32_t Kind>
void FieldSetter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Field_Set(result, argc, args, Kind, Table[I]);
}
template <const ElementField* Table, int I, int32_t Kind>
void FieldGetter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Field_Get(result, argc, args, Kind, Table[I]);
}
// The wrong-count check of a field's built-in.
bool CheckFieldCount(int argc, int expected, const ElementField& field);
// Deletes the element with the id whatever its kind, and an on-demand layer it empties.
void DeleteAnyElement(RValue& result, int argc, const RValue* args, const char* name);

// A new array of reals; room for `count` of them, `length` of them set.
RValue* NewArrayResult(RValue& result, int32_t count);

} // namespace layer_builtins

// The routines the other files of the family register (in table order).
void ElementBuiltins_Register();  // the background and sprite element built-ins
void TilemapBuiltins_Register();  // tilemaps, tileset queries, tile cells, legacy tiles
