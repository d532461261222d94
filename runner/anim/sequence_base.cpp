#include "anim/sequence_base.h"

#include "value/gc.h"
#include "value/object.h"

int32_t SequenceChangeCounter = 1;

CSequenceBaseClass::CSequenceBaseClass() : TBObjectBase(0, kMemberKindUnset)
{
    GC_EnterObject(this);
    checkedStamp = changeStamp = SequenceChangeCounter++;
}

bool CSequenceBaseClass::ChangedSince(int32_t stamp)
{
    if (checkedStamp < SequenceChangeCounter) {
        RefreshChangeStamp();
        checkedStamp = SequenceChangeCounter;
    }
    return stamp < changeStamp;
}

bool SequenceObjects_Collected() { return g_pGCRootContainer != nullptr || GC_FreeingObjects(); }
