// The instances the motion phase walks: those noted as able to move, kept
// in the order of the room list they joined, so that a room of instances
// standing still costs the motion phase nothing.
#include "core/instance.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace {

int64_t s_lastPlace = 0;
// The noted instances; a forgotten one leaves a null until the next ordering.
std::vector<CInstance*> s_noted;
bool s_unordered = false;      // noted since the last ordering
size_t s_gaps = 0;             // nulls left by forgotten instances
const void* s_list = nullptr;  // the active list the noted instances were taken from

void Forget(CInstance* i)
{
    s_noted[size_t(i->motionSlot)] = nullptr;
    i->motionSlot = -1;
    ++s_gaps;
}

// The noted instances in list order, the nulls dropped.
void Order()
{
    s_noted.erase(std::remove(s_noted.begin(), s_noted.end(), nullptr), s_noted.end());
    s_gaps = 0;
    if (s_unordered)
        std::sort(s_noted.begin(), s_noted.end(),
                  [](const CInstance* a, const CInstance* b) { return a->listOrder < b->listOrder; });
    for (size_t k = 0; k < s_noted.size(); ++k)
        s_noted[k]->motionSlot = int32_t(k);
    s_unordered = false;
}

// Another active list than last time (a room entered, or its list emptied
// and filled again): its instances that do not stand still, placed afresh in
// its order.
void TakeList(CInstance* first, const void* list)
{
    for (CInstance* i : s_noted)
        if (i != nullptr)
            i->motionSlot = -1;
    s_noted.clear();
    s_gaps = 0;
    for (CInstance* i = first; i != nullptr; i = i->next) {
        i->listOrder = ++s_lastPlace;
        if (!Instance_StandsStill(i))
            Instance_NoteMotion(i);
    }
    s_list = list;
}

#ifndef NDEBUG
// Every instance of the list that moves is noted: a setter that forgot to
// note it would leave it standing.
bool AllMoversNoted(CInstance* first)
{
    for (CInstance* i = first; i != nullptr; i = i->next)
        if (!Instance_StandsStill(i) && i->motionSlot < 0)
            return false;
    return true;
}
#endif

} // namespace

uint64_t g_RoomListChanges = 0;

void Instance_NoteMotion(CInstance* instance)
{
    if (instance->motionSlot >= 0)
        return;
    instance->motionSlot = int32_t(s_noted.size());
    s_noted.push_back(instance);
    s_unordered = true;
}

void Instance_JoinList(CInstance* instance, const void* list)
{
    instance->list = list;
    instance->listOrder = ++s_lastPlace;
    ++g_RoomListChanges;
    Instance_NoteMotion(instance);
}

void Instance_LeaveList(CInstance* instance)
{
    instance->list = nullptr;
    ++g_RoomListChanges;
    if (instance->motionSlot >= 0)
        Forget(instance);
}

int32_t Instances_NotedCount()
{
    return int32_t(std::count_if(s_noted.begin(), s_noted.end(), [](const CInstance* i) { return i != nullptr; }));
}

void Instances_MoveNoted(void (*move)(CInstance* instance, void* context), void* context)
{
    CInstance* first = g_InstanceHooks.activeFirst != nullptr ? g_InstanceHooks.activeFirst() : nullptr;
    const void* list = first != nullptr ? first->list : nullptr;
    if (list != s_list)
        TakeList(first, list);
    assert(AllMoversNoted(first));
    if (s_unordered || s_gaps > 0)
        Order();
    int64_t passed = INT64_MIN; // the place of the last instance moved
    for (size_t k = 0; k < s_noted.size(); ++k) {
        if (s_unordered) {
            // Noted while walking: those whose place is ahead are met in turn.
            Order();
            k = size_t(std::upper_bound(s_noted.begin(), s_noted.end(), passed,
                                        [](int64_t place, const CInstance* i) { return place < i->listOrder; }) -
                       s_noted.begin());
            if (k == s_noted.size())
                break;
        }
        CInstance* i = s_noted[k];
        if (i == nullptr)
            continue;
        if (i->list != list || Instance_StandsStill(i)) {
            Forget(i);
            continue;
        }
        passed = i->listOrder;
        // The whole walk reads the next instance before it moves this one:
        // instances joining behind the last one are not met in this step.
        const bool last = i->next == nullptr;
        move(i, context);
        if (last)
            break;
    }
}
