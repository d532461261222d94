#include "core/collision_phase.h"

#include "core/collision.h"
#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/objects.h"
#include "core/rollback.h"
#include "core/spatial_index.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

int32_t s_collisionPass = 0;

struct CollisionPair {
    CInstance* a;
    CInstance* b;
};

bool ObjectsMeet(const CInstance* c, const CInstance* t)
{
    return c->object->FindEvent(EVENT_COLLISION, t->object_index) != nullptr ||
           (t->object != nullptr && t->object->FindEvent(EVENT_COLLISION, c->object_index) != nullptr);
}

// A precise instance whose collision sprite animates stays a candidate: its mask may change.
bool StaysCandidate(const CInstance* c)
{
    if ((c->flags & INSTANCE_PRECISE) == 0 || g_InstanceHooks.spriteShape == nullptr)
        return false;
    SpriteShape s;
    const int32_t sprite = c->mask_index >= 0 ? c->mask_index : c->sprite_index;
    return g_InstanceHooks.spriteShape(sprite, &s) && s.frameCount > 1;
}

void ReturnToPrevious(CInstance* i)
{
    i->SetPosition(i->xprevious, i->yprevious);
    if (i->pathState != nullptr)
        i->SetPathPosition(i->pathState->path_positionprevious);
}

struct SearchContext {
    CInstance* c;
    std::vector<CollisionPair>* pairs;
};

bool AddPair(CInstance* t, void* context)
{
    auto* s = static_cast<SearchContext*>(context);
    if (t != s->c && t->collisionPassStamp != s_collisionPass && ObjectsMeet(s->c, t))
        s->pairs->push_back({s->c, t});
    return true;
}

// A pair that met: solid pairs go back, both Collision events run, and
// solid pairs (read again after the events) move on once and go back again
// when they still meet.
void Meet(CInstance* a, CInstance* b)
{
    auto solid = [a, b] { return ((a->flags | b->flags) & INSTANCE_SOLID) != 0; };
    if (solid()) {
        ReturnToPrevious(a);
        ReturnToPrevious(b);
    }
    Event_Perform(a, b, EVENT_COLLISION, b->object_index);
    Event_Perform(b, a, EVENT_COLLISION, a->object_index);
    if (solid()) {
        for (CInstance* i : {a, b}) {
            i->AdvancePath();
            i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
        }
        if (Collision_Instance(a, b, false)) {
            ReturnToPrevious(a);
            ReturnToPrevious(b);
        }
    }
}

// The live instances an object holds itself (not its descendants').
void OwnLiveInstances(int32_t index, std::vector<CInstance*>* out)
{
    out->clear();
    if (const CObject* o = Object_Lookup(index))
        for (const SLinkedListNode* n = o->instances.head; n != nullptr; n = n->next)
            if (n->item->IsLive())
                out->push_back(n->item);
}

// Managed instances stay out of the index while a rollback session runs:
// the session's object pairs are tested instance against instance.
void HandleManagedPairs()
{
    const RollbackSession& session = *g_RollbackSession;
    std::vector<CInstance*> first, second;
    for (int32_t k = 0; k < session.managedPairCount; ++k) {
        OwnLiveInstances(session.managedPairs[k][0], &first);
        OwnLiveInstances(session.managedPairs[k][1], &second);
        for (CInstance* d : first)
            for (CInstance* f : second)
                if (Collision_Instance(d, f, true))
                    Meet(d, f);
    }
}

} // namespace

void HandleCollision()
{
    static std::vector<CollisionPair> pairs;
    pairs.clear();
    InstanceListLink* head = SpatialIndex_CandidateList();
    if (g_SpatialTree != nullptr) {
        SpatialIndex_ProcessMoved();
        std::vector<CInstance*> again;
        while (CInstance* c = InstanceList_Next(head, head)) {
            InstanceList_Unlink(&c->candidateLink);
            if ((c->flags & INSTANCE_NOT_LIVE) != 0 || c->object == nullptr)
                continue;
            const float min[2] = {std::min(c->bbox_left, c->bbox_right), std::min(c->bbox_top, c->bbox_bottom)};
            const float max[2] = {std::max(c->bbox_left, c->bbox_right), std::max(c->bbox_top, c->bbox_bottom)};
            SearchContext context{c, &pairs};
            g_SpatialTree->Search(min, max, AddPair, &context);
            if (StaysCandidate(c))
                again.push_back(c);
            c->collisionPassStamp = s_collisionPass;
        }
        ++s_collisionPass;
        for (CInstance* c : again)
            InstanceList_PushFront(head, &c->candidateLink, c);
    }

    // Events may destroy instances or move them: later pairs see that as they come.
    for (size_t k = 0; k < pairs.size(); ++k) {
        CInstance* a = pairs[k].a;
        CInstance* b = pairs[k].b;
        if (((a->flags | b->flags) & INSTANCE_DEACTIVATED) != 0 || !Collision_Instance(a, b, false))
            continue;
        if (b->object != nullptr && (b->object->flags & OBJECT_COLLISION_EVENTS) != 0)
            InstanceList_PushFront(head, &b->candidateLink, b);
        Meet(a, b);
    }
    if (Rollback_Running())
        HandleManagedPairs();
}
