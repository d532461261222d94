#include "net/rollback_instances.h"

#include "core/instance.h"
#include "core/instance_builtins.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "data/buffer.h"
#include "net/rollback_state.h"
#include "room/layer_depth.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/gc.h"

#include <algorithm>
#include <utility>

namespace {

bool Saved(const CInstance* i)
{
    return (i->flags & INSTANCE_MANAGED) != 0 && (i->flags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING)) == 0;
}

// A new instance of the internal object in the running room, for a record
// whose instance the room lacks: it takes a new id.
CInstance* NewRoomInstance()
{
    return CRoom_CreateInstance(g_RunRoom, 0.0f, 0.0f, Object_InternalIndex());
}

// A matched instance whose element sits on another layer than its layer id
// says goes back onto that layer (while the room still has it).
void RepairLayer(CInstance* i)
{
    if (i->layer == -1)
        return;
    CLayer* layer = Layer_Find(g_RunRoom, i->layer);
    const int32_t holder = Layer_FindInstanceLayerId(g_RunRoom, i->id);
    if (layer == nullptr || holder == i->layer)
        return;
    i->layer = holder;
    Layer_PlaceInstance(g_RunRoom, layer, i);
}

} // namespace

std::vector<CInstance*> RollbackState_SavedInstances()
{
    std::vector<CInstance*> saved;
    if (g_RunRoom != nullptr)
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
            if (Saved(i))
                saved.push_back(i);
    return saved;
}

bool RollbackState_SaveInstances(IBuffer* buffer, RollbackIdList* ids)
{
    const std::vector<CInstance*> saved = RollbackState_SavedInstances();
    ids->assign(1, int32_t(saved.size()));
    for (const CInstance* i : saved)
        ids->push_back(i->id);
    StateWriter writer(saved);
    RollbackState_Write(buffer, BUFFER_S32, double(saved.size()));
    for (CInstance* i : saved)
        if (!SerialiseInstance(writer, buffer, i))
            return false;
    return true;
}

bool RollbackState_LoadInstances(IBuffer* buffer, const RollbackIdList* ids)
{
    // The listed ids (the count first, then the ids; a shorter list is taken as it is).
    std::vector<int32_t> listed;
    if (ids != nullptr && !ids->empty())
        listed.assign(ids->begin() + 1, ids->begin() + std::min<size_t>(ids->size(), size_t(ids->front()) + 1));
    // Matched through the ids sorted beside their list positions (no map
    // nodes to make per load); an id listed twice takes its first position.
    std::vector<std::pair<int32_t, size_t>> byId(listed.size());
    for (size_t k = 0; k < listed.size(); ++k)
        byId[k] = {listed[k], k};
    std::sort(byId.begin(), byId.end());
    std::vector<CInstance*> live(listed.size(), nullptr);
    const auto firstAt = [&](int32_t id) {
        const auto at = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, size_t(0)));
        return at != byId.end() && at->first == id ? at->second : listed.size();
    };
    // The active list mostly meets the ids in their listed order: the next
    // listed id is tried before the search.
    size_t next = 0;
    const auto listedAt = [&](int32_t id) -> CInstance** {
        if (next < listed.size() && listed[next] == id)
            return &live[next++];
        const size_t at = firstAt(id);
        return at < listed.size() ? &live[at] : nullptr;
    };
    std::vector<CInstance*> surplus;
    if (g_RunRoom != nullptr)
        for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next) {
            if ((i->flags & INSTANCE_MANAGED) == 0)
                continue;
            if (CInstance** at = listedAt(i->id))
                *at = i;
            else if ((i->flags & INSTANCE_DESTROYED) == 0 &&
                     ((i->flags & INSTANCE_DESTROY_PENDING) == 0 || i->destroyRequestFrame > Run_GetSimFrame()))
                surplus.push_back(i);
        }
    // Ended after the walk: their Clean Up events may change the list.
    for (CInstance* i : surplus)
        Instance_DestroyTarget(i, i, i->id, false, true);

    StateReader reader(listed);
    int32_t count;
    if (!RollbackState_ReadS32(buffer, &count))
        return false;
    if (ids != nullptr || count == 0) {
        for (size_t k = 0; k < listed.size(); ++k) {
            CInstance* i = live[k] != nullptr ? live[k] : live[firstAt(listed[k])]; // an id listed twice: its first
            if (i != nullptr) {
                if (!DeserialiseInstance(reader, buffer, i, false))
                    return false;
                RepairLayer(i);
            }
            else if (g_RunRoom == nullptr || !DeserialiseInstance(reader, buffer, NewRoomInstance(), true))
                return false;
        }
    }
    else
        for (int32_t n = 0; n < count; ++n)
            if (g_RunRoom == nullptr || !DeserialiseInstance(reader, buffer, NewRoomInstance(), true))
                return false;
    return reader.ResolvePendingInstances();
}

bool RollbackState_ReadInstances(IBuffer* buffer, std::vector<CInstance*>* copies)
{
    int32_t count;
    if (!RollbackState_ReadS32(buffer, &count))
        return false;
    StateReader reader({});
    for (int32_t n = 0; n < count; ++n) {
        auto* copy = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        GC_AddRootObject(copy);
        copies->push_back(copy);
        const bool read = DeserialiseInstance(reader, buffer, copy, true);
        // A copy stands apart from the game: it leaves the object lists the
        // record's object entered it into, so no iteration meets it.
        if (copy->objectNodes != nullptr)
            ObjectLists_Leave(copy);
        if (!read)
            return false;
    }
    return true;
}

void RollbackState_FreeDetached(std::vector<CInstance*>* copies)
{
    for (CInstance* copy : *copies)
        GC_RemoveRootObject(copy);
    copies->clear();
}
