// The sequence module's place in the runner: the SEQN reader, the hooks of
// the layers, rooms, update phases, asynchronous events, event data and
// preparation, and its built-in tables.
#include "sequence/sequence.h"
#include "sequence/sequence_parts.h"

#include "builtins/resource_builtins.h"
#include "code/game_image.h"
#include "core/async_queue.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/instance_variables.h"
#include "core/update_phases.h"
#include "draw/graphics_builtins.h"
#include "room/layer_builtins.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_draw.h"

namespace {

int32_t CreateElementInstance(const CLayerSequenceElement* element)
{
    CSequenceInstance* instance = SequenceManager_CreateInstance();
    if (instance == nullptr)
        return -1;
    instance->sequence = element->sequence;
    instance->headPosition = instance->lastHeadPosition = element->headPosition;
    if (Sequence_Exists(element->sequence))
        instance->speedScale = element->speedScale;
    return instance->id;
}

void PerformInRoom(int32_t type, int32_t subtype)
{
    SequenceManager_PerformEvent(Instances_CurrentRoom(), type, subtype);
}

} // namespace

void Sequences_InstallHooks()
{
    static constexpr ChunkReader kReader = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Sequences_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the SEQN chunk was refused\n");
    };
    GameData_SetChunkReader(GameData_Tag("SEQN"), kReader);
    g_GameLoadHooks.sequencesPrepare = Sequences_Prepare;
    g_LayerHooks.sequenceInstanceCreate = CreateElementInstance;
    g_LayerHooks.sequenceInstanceEvent = [](int32_t id, int event) {
        SequenceManager_PerformInstanceEvent(SequenceManager_GetInstance(id), event, 0);
    };
    g_LayerHooks.sequenceInstanceFree = [](int32_t id) {
        SequenceManager_DestroyInstance(SequenceManager_GetInstance(id));
    };
    g_RoomHooks.addRoomSequences = SequenceManager_AddRoomSequences;
    g_UpdatePhaseHooks.sequencesPerformEvent = PerformInRoom;
    g_UpdatePhaseHooks.sequencesStep = [] { SequenceManager_Step(Instances_CurrentRoom()); };
    g_UpdatePhaseHooks.postBroadcastMessages = SpriteSequence_PostBroadcastMessages;
    g_AsyncQueueHooks.sequencesPerformEvent = PerformInRoom;
    g_InstanceHooks.spriteFirstFrameKey = SpriteSequence_FirstFrameKey;
    g_UpdatePhaseHooks.spriteSequenceAdvance = SpriteSequence_Advance;
    g_LayerHooks.spriteElementSequenceAdvance = SpriteSequence_AdvanceElement;
    g_LayerHooks.spriteElementSetIndex = SpriteSequence_SetElementIndex;
    g_SpriteInfoHooks.sequenceInfo = SpriteSequence_Info;
    g_LayerDrawHooks.sequenceDraw = Sequence_DrawElement;
    ResourceBuiltins_AddTable(SequenceBuiltins_Table);
    LayerBuiltins_SetSequenceTable(LayerSequenceBuiltins_Table);
}
