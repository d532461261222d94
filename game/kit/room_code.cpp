#include "kit/room_code.h"

#include "value/object.h"
#include "value/rvalue.h"

#include <vector>

namespace kit {

namespace {

Builtin f_NewOVLArray{"@@NewOVLArray@@"};

Value StoredValue(const Store& s, TBObjectBase* self)
{
    switch (s.kind) {
    case Store::Number: return Value(s.number);
    case Store::Int64: return Value(s.whole);
    case Store::Bool: return Value(s.number != 0);
    case Store::Text: return Value(s.text);
    case Store::Array: {
        std::vector<Value> items;
        for (int32_t i = 0; i < s.count; ++i)
            items.push_back(StoredValue(s.elements[i], self));
        // The literal's own site owns the new array, as a literal in script code does.
        void* const owner = CurrentSelf_Save();
        CurrentSelf_Restore(const_cast<Store*>(&s));
        Value out = f_NewOVLArray.Call(self, self, items.data(), int32_t(items.size()));
        CurrentSelf_Restore(owner);
        return out;
    }
    case Store::Copy: {
        RValue* cell = TBObjectBase_FindSlot(self, s.source->Id());
        if (cell == nullptr) {
            cell = TBObjectBase_GetOwnRef(self, s.source->Id());
            RValue_Set(cell, KIND_UNSET, 0);
        }
        return Value::CopyOf(cell);
    }
    }
    return Value();
}

} // namespace

void RoomCode_Run(const char* name, TBObjectBase* self, TBObjectBase* other, const Store* stores, int32_t count)
{
    (void)other; // both arguments are the instance being set up
    StackFrame frame;
    ScriptFunctionScope scope(self, name, &frame);
    for (int32_t i = 0; i < count; ++i)
        Ref(self, stores[i].variable->Id()).Set(StoredValue(stores[i], self));
}

void RoomCode_RunEntry(int32_t code, TBObjectBase* self, TBObjectBase* other)
{
    const TableEntry& e = g_GameTable[code];
    (e.event != nullptr ? e.event : e.missingEvent)(self, other);
}

} // namespace kit
