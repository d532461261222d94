// The nine-slice settings as scripts see them: a collector object whose six
// members are properties of one shared prototype, and the proxy through
// which a sprite keeps its settings reachable.
#include "draw/sprite.h"

#include "core/instance.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/object.h"

#include <iterator>

namespace {

TBObjectBase* g_NineSlicePrototype = nullptr;

// The index a property access carries, INT32_MIN for none.
int32_t IndexArg(int argc, RValue** args, int which)
{
    return argc > which && args != nullptr && args[which] != nullptr ? RValue_GetInt32(args[which]) : INT32_MIN;
}

bool RefuseIndex(int32_t index)
{
    if (index == INT32_MIN)
        return false;
    Error_Report("trying to index a property which is not an array");
    return true;
}

bool RefuseModeIndex(int32_t index)
{
    if (index >= 0 && index < 5)
        return false;
    Error_Report("trying to access index %d from an array with %d elements", index, 5);
    return true;
}

CNineSliceData* Self(TBObjectBase* self)
{
    return static_cast<CNineSliceData*>(self);
}

#define PROPERTY(name) RValue* name(TBObjectBase* self, TBObjectBase*, RValue* result, int argc, RValue** args)

template <int32_t CNineSliceData::*Border>
PROPERTY(GetBorder)
{
    if (!RefuseIndex(IndexArg(argc, args, 0)))
        RValue_FromReal(result, Self(self)->*Border);
    return result;
}
template <int32_t CNineSliceData::*Border>
PROPERTY(SetBorder)
{
    if (RefuseIndex(IndexArg(argc, args, 1)))
        return result;
    Self(self)->*Border = RValue_GetInt32(args[0]);
    Self(self)->cacheDirty = true;
    return result;
}
PROPERTY(GetEnabled)
{
    if (!RefuseIndex(IndexArg(argc, args, 0)))
        RValue_FromReal(result, Self(self)->enabled ? 1.0 : 0.0);
    return result;
}
// The cached geometry does not depend on the switch; a sprite's shape does
// (the settings are reached without the sprite table).
PROPERTY(SetEnabled)
{
    if (!RefuseIndex(IndexArg(argc, args, 1))) {
        Self(self)->enabled = RValue_GetBool(args[0]);
        ++g_QueryStateChanges;
    }
    return result;
}
PROPERTY(GetTileMode)
{
    const int32_t index = IndexArg(argc, args, 0);
    const int32_t* modes = Self(self)->tilemode;
    if (index != INT32_MIN) {
        if (!RefuseModeIndex(index))
            RValue_FromReal(result, modes[index]);
        return result;
    }
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * 5, MEM_HERE, true));
    array->length = 5;
    for (int i = 0; i < 5; ++i)
        RValue_FromReal(&array->items[i], modes[i]);
    RValue_Set(result, KIND_ARRAY, 0);
    result->arr = array;
    return result;
}
PROPERTY(SetTileMode)
{
    CNineSliceData* n = Self(self);
    const int32_t index = IndexArg(argc, args, 1);
    if (index != INT32_MIN) {
        // One mode is taken as given.
        if (!RefuseModeIndex(index)) {
            n->tilemode[index] = RValue_GetInt32(args[0]);
            n->cacheDirty = true;
        }
        return result;
    }
    const RValue* value = args[0];
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr)
        return result;
    const RefDynamicArrayOfRValue* array = value->arr;
    if (array->length > 0 && array->items == nullptr) {
        Error_Report("Invalid array passed to tilemode property");
        return result;
    }
    if (array->length < 5) {
        Error_Report("Array passed to tilemode property is too small - should have %d elements", 5);
        return result;
    }
    for (int i = 0; i < 5; ++i) {
        int32_t mode = RValue_GetInt32(&array->items[i]);
        if (mode < 0 || mode > 4) {
            DebugLogConsole.Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to "
                                   "stretch mode\n",
                                   mode);
            mode = 0;
        }
        n->tilemode[i] = mode;
    }
    n->cacheDirty = true;
    return result;
}

#undef PROPERTY

constexpr NativeProperty kProperties[] = {
    {"left", GetBorder<&CNineSliceData::left>, SetBorder<&CNineSliceData::left>},
    {"top", GetBorder<&CNineSliceData::top>, SetBorder<&CNineSliceData::top>},
    {"right", GetBorder<&CNineSliceData::right>, SetBorder<&CNineSliceData::right>},
    {"bottom", GetBorder<&CNineSliceData::bottom>, SetBorder<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

} // namespace

CNineSliceData::CNineSliceData() : TBObjectBase(0, kMemberKindUnset)
{
    GC_EnterObject(this);
    objectKind = kObjectKindNineSlice;
    TBObjectBase_InitNativeClass(this, &g_NineSlicePrototype, "NineSlice", "NineSlicePrototype", kProperties,
                                 int(std::size(kProperties)));
}

void NineSlice_ToValue(CNineSliceData* data, RValue* value)
{
    if (data != nullptr)
        RValue_FromCachedObject(value, data);
    else
        RValue_Set(value, KIND_UNDEFINED, 0);
}

void NineSlice_ForgetClass()
{
    g_NineSlicePrototype = nullptr;
}

// A root of the collector for as long as its sprite holds nine-slice
// settings: marking it marks them.
struct SpriteGCProxy : TBObjectBase {
    explicit SpriteGCProxy(CSprite* owner) : TBObjectBase(0, kMemberKindUnset), sprite(owner)
    {
        GC_EnterObject(this);
        objectKind = kObjectKindContainer;
    }
    bool Mark(uint32_t* bitmap, int bits) override
    {
        if (!TBObjectBase::Mark(bitmap, bits))
            return false;
        if (sprite != nullptr && sprite->nineslice != nullptr)
            GC_MarkPush(sprite->nineslice, false);
        return true;
    }
    CSprite* sprite;
};

void CSprite::SetNineSliceData(CNineSliceData* data)
{
    // The object belongs to the collector: scripts may hold it too.
    nineslice = data;
    if (data != nullptr) {
        if (proxy == nullptr) {
            proxy = new SpriteGCProxy(this);
            GC_AddRootObject(proxy);
        }
        GC_WriteBarrier(proxy, data);
    } else if (proxy != nullptr) {
        proxy->sprite = nullptr;
        GC_RemoveRootObject(proxy);
        proxy = nullptr;
    }
}
