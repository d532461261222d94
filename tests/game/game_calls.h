// The calls the game's tests make most: the game's globals and an instance's
// variables read and written by name, and the key codes the tests press.
#pragma once

#include "builtin_handles.h"
#include "game_cases.h"
#include "game_index.h"
#include "harness.h"
#include "kit/kit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game_calls {

using kit::Value;

inline Value G(const char* name) { return f_variable_global_get(nullptr, name); }
inline void SetG(const char* name, const Value& v) { f_variable_global_set(nullptr, name, v); }
// Element i of a global array.
inline void SetAt(const char* name, int32_t i, const Value& v)
{
    Value a = G(name);
    a[i] = v;
    SetG(name, a);
}
inline Value Of_On(const Value& inst, const char* name) { return f_variable_instance_get(nullptr, inst, name); }
inline void Set_On(const Value& inst, const char* name, const Value& v) { f_variable_instance_set(nullptr, inst, name, v); }
// An instance's variable shown as text.
inline std::string V(const Value& inst, const char* name) { return cases::Show(Of_On(inst, name)); }

// The first instance of an object, and the main controller's.
inline Value First(int32_t object) { return f_instance_find(nullptr, object, 0); }
inline TBObjectBase* MainSelf() { return First(obj::o_Controller_main).Target(); }
// A variable of the main controller.
inline Value Main(const char* name) { return f_variable_instance_get(nullptr, MainSelf(), name); }
// A script called as the main controller (or as self) calls it.
inline Value M(int32_t code, std::vector<Value> args = {}, TBObjectBase* self = nullptr)
{
    if (self == nullptr)
        self = MainSelf();
    return kit::CallScript(code, self, self, args.data(), int32_t(args.size()));
}
// How many instances of an object there are, as a number and as text.
inline int32_t Count(int32_t object) { return harness::InstanceCount(object); }
inline std::string CountText(int32_t object) { return std::to_string(Count(object)); }

} // namespace game_calls

// The boot leaves its first room after five steps.
inline constexpr int kBoot = 5;

// The runner's key codes (kVk: the same codes under the names of the game's virtual keys).
inline constexpr int32_t kKeyEnter = 13, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40, kKeyA = 65,
                         kKeyC = 67, kKeyD = 68, kKeyM = 77, kKeyS = 83, kKeyX = 88, kKeyZ = 90, kKeyF2 = 113;
inline constexpr int32_t kVkEnter = kKeyEnter, kVkLeft = kKeyLeft, kVkUp = kKeyUp, kVkRight = kKeyRight,
                         kVkDown = kKeyDown;
