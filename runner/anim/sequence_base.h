// The base of the sequence family's script objects (animation curves, their
// channels and points so far): collected objects with change stamps through
// which cached results (tessellated curves) find out cheaply whether anything
// beneath them changed.
//
// Every recorded change takes the counter's value as its stamp and advances
// the counter, so an object whose checkedStamp equals the counter knows that
// nothing at all changed since its last refresh.
#pragma once

#include "value/object_base.h"

#include <cstdint>

extern int32_t SequenceChangeCounter; // starts at 1, only grows

// Object kinds of the family that other code tests values against.
constexpr int kObjectKindAnimCurve = 11;
constexpr int kObjectKindAnimCurveChannel = 12;
constexpr int kObjectKindCurvePoint = 13;

struct CSequenceBaseClass : TBObjectBase {
    // Enters the collector's table and stamps the object.
    CSequenceBaseClass();

    // Raises changeStamp to that of changed children; nothing for objects without any.
    virtual void RefreshChangeStamp() {}
    // Whether the object or anything beneath it changed after the stamp; the
    // refresh runs at most once per counter value.
    bool ChangedSince(int32_t stamp);
    void MarkChanged() { changeStamp = SequenceChangeCounter++; }

    int32_t changeStamp = 0;
    int32_t checkedStamp = 0;
};

// The collector is running for the game (it has its root container): tables
// keep their objects as roots and the collector frees what they drop.
bool SequenceObjects_Collected();
