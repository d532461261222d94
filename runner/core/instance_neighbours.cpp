// The least bodies of what instances use from parts of the core that are
// still to come: the spatial index of instances. Each body says what it
// lacks; the part that builds the real one takes its definition out of this
// file.
#include "core/instance.h"

// Lacks the spatial index: no check against all objects sets it yet.
bool CollideAllMode = false;

// Lacks the spatial index: the candidate and moved lists are not kept yet,
// so an instance has nothing to refresh.
void CInstance::RefreshCollisionList() {}

// Lacks the spatial index: only the flag that says the instance is in it is cleared.
void CInstance::RemoveFromSpatialIndex()
{
    flags &= ~INSTANCE_IN_SPATIAL_INDEX;
}

// Lacks the spatial index: there is no entry to move.
void CInstance::UpdateSpatialEntry(const float[4]) {}
