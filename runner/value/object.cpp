// Minimal bodies until the object base exists. No object can be made yet, so
// no value holds a callable or an accessor and no array is part of the
// collector's graph: the object base replaces each of these with the real one.
#include "value/object.h"

#include "value/array.h"
#include "value/memory.h"

TBObjectBase* g_pGlobalObject = nullptr; // made while the game data loads

// Lacks: the object's kind field.
int TBObjectBase_GetKind(const TBObjectBase*)
{
    return -1;
}

// Lacks: the accessor's slots.
bool Accessor_GetParts(TBObjectBase*, AccessorParts* parts)
{
    *parts = {nullptr, nullptr, nullptr};
    return false;
}

// Lacks: arrays deriving from the object base.
TBObjectBase* RefArray_Object(RefDynamicArrayOfRValue*)
{
    return nullptr;
}

// Lacks: the object base's free list of returned cells.
int64_t ValueCell_FreeBytes()
{
    return g_ValueCellPool.FreeBytes();
}
