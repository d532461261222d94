// Building a room's layers: from the layer list of its ROOM record, and by
// copying a loaded room's layers into the running room made from it.
//
// The layer list (record version 2 and later) is a list of layer records:
//   0 name, 4 id, 8 type (1 background, 2 instances, 3 assets, 4 tilemap,
//   6 effect; other types give a layer without elements), 12 depth,
//   16 x offset, 20 y offset, 24 h speed, 28 v speed (floats), 32 visible,
//   36 effect enabled, 40 effect type name (0: no effect), 44 n effect
//   parameters, 48 n records {type, name, value} of 12 bytes, then the type's data.
// Names and tilemap cells stay in the game data; everything read is
// bounds-checked against the image.
#pragma once

#include <cstdint>

class CRoom;
class IBuffer;
struct GameDataImage;

// An effect's type and parameters as the room record gives them; the effects
// manager turns it into the layer's live effect when the room starts.
struct LayerEffectEntry {
    char* name;         // owned
    int32_t valueKind;  // 1: 32-bit floats, 4: owned texts
    int32_t valueCount;
    void* values;       // float[] or char*[]
};
struct LayerEffectDescription {
    char* type = nullptr; // owned
    int32_t entryCount = 0;
    LayerEffectEntry* entries = nullptr;
    bool affectsSingleLayerOnly = true; // false for an effect layer
};
constexpr int32_t kEffectValueFloat = 1;
constexpr int32_t kEffectValueText = 4;

void LayerEffect_Free(LayerEffectDescription* description);
LayerEffectDescription* LayerEffect_Copy(const LayerEffectDescription* description);

// Builds every layer of the list at `listOffset` with its elements into the
// room (elements unrealised). False, with the reason reported, when a layer
// record or anything it points at lies outside the image.
bool Layer_BuildFromRoomData(CRoom* room, const GameDataImage& image, uint32_t listOffset);

// The load's part of a build left for the room's first use: the walk of
// Layer_BuildFromRoomData with nothing made. It refuses what the build
// refuses (reported with the same words), raises the largest loaded layer
// id as the build does, and counts the elements, whose ids the load then
// sets aside. BuildNow: the records hold what only the build reads (effect
// parameters, converted as code converts them, which may raise), so the
// room is built at load as before.
enum class LayerCheck { Refused, Checked, BuildNow };
LayerCheck Layer_CheckRoomData(const GameDataImage& image, uint32_t listOffset, int32_t* elements);
// The build of a checked list, its elements numbered from firstElementId on
// (the ids set aside at load), the element-id counter left as it was.
bool Layer_BuildDeferred(CRoom* room, const GameDataImage& image, uint32_t listOffset, int32_t firstElementId);

// Replaces the destination's layers by copies of the source's: the same
// layer and element ids, nothing realised, the depth order kept.
void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source);

// Reads one layer of a saved game (as CRoom::WriteLayer writes it): the
// layer joins the room's depth list with its background, tilemap, sprite and
// legacy-tile elements, each with a new element id and realised when the room
// is the running room. Without a room everything read is dropped. False when
// the data ended or was damaged; a layer that had joined the room stays there.
bool Layer_ReadFromBuffer(CRoom* room, IBuffer* buffer);
