// Native-class properties reached as scripts reach them: through the
// accessor that the object's class prototype holds for the name.
#pragma once

#include "value/array.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <climits>

inline RValue* Property_Accessor(TBObjectBase* o, const char* name)
{
    RValue* cell = TBObjectBase_FindMemberInMap(o->prototype, Variable_SlotForName(o, name));
    EXPECT_NE(cell, nullptr) << name;
    return cell;
}
inline RValue Property_Get(TBObjectBase* o, const char* name, int index = INT32_MIN)
{
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    RValue_ReadIndexed(&out, Property_Accessor(o, name), o, index, false, false);
    return out;
}
inline void Property_Set(TBObjectBase* o, const char* name, RValue value, int index = INT32_MIN)
{
    Value_StoreElement(Property_Accessor(o, name), &value, o, index);
    RValue_FreeIfRef(&value);
}
