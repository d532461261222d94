// The script kit: what the game's code is written in.
//
//   // o_Platform: Step
//   GAME_EVENT(o_Platform, Step_0)
//   {
//       if (self[v_wait] > 0) { self[v_wait] -= 1; return; }
//       const double dx = self[v_spd] * self[v_dir];
//       for (Self rider : With(obj::parent_Player))
//           if (f_place_meeting(rider, rider[v_x], rider[v_y] + 1, self).Bool())
//               rider[v_x] += dx;
//       self[v_x] += dx;
//       script::sfx_play(self, other, snd::snd_platform);
//   }
//
// - Value: a script value that releases itself; numbers, strings, arrays,
//   structs and methods as the runner passes them.
// - Var, BuiltinVar, Builtin: handles by name, resolved once when the game
//   data loads. A built-in function or built-in variable the runner lacks is
//   a load error that lists every such name. The game declares each of its
//   handles once, in the generated game_names.h (f_<name>, v_<name>), and
//   defines them once, in game_names.cpp.
// - Name(v_x): the name itself, where a built-in or script takes a member's
//   name (variable_struct_get, game_get_settings...).
// - self[v], other[v], global[v]: variables of an instance, struct or the
//   global struct, also as arrays (self[v_alarm][0]) and member paths
//   (global[v_Settings][v_GAME][v_sfx_vol]).
// - list[i] = v, self[v_list][i] = v: the one way to write an array element.
// - With(target): a with-block over an object, an instance or all.
// - script::name(self, other, args...) (generated): a direct call of one of
//   the game's scripts through the table, with its frame and argument block.
// - KIT_EVENT, KIT_SCRIPT, KIT_ROOM_CODE define functions of a table the
//   kit does not check (the demo's, tests' own objects); the game's code
//   uses game.h's GAME_EVENT, GAME_SCRIPT..., which a manifest entry must back.
#pragma once

#include "kit/table.h"

#include "code/calls.h"
#include "code/compiled_game.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace kit {

constexpr int32_t kExtensionIdBase = 500000; // extension functions' ids start here

class Value;
class Ref;
class ElementRef;
class Self;

// --- handles --------------------------------------------------------------------------------

// A variable by name: instance, struct or global member. Any name resolves.
class Var {
public:
    explicit Var(const char* name);
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    int32_t Id() const { return name_.id; }
    const char* Name() const { return name_.name; }

protected:
    Var(const char* name, bool builtin);
    CompiledName name_;
};

// A built-in variable ("room", "x", "room_speed"): a name the runner lacks is a load error.
class BuiltinVar : public Var {
public:
    explicit BuiltinVar(const char* name) : Var(name, true) {}
};

// A built-in function, a script the runner knows by name, or an extension
// function the game data names; a name the runner lacks is a load error.
class Builtin {
public:
    explicit Builtin(const char* name);
    Builtin(const Builtin&) = delete;
    Builtin& operator=(const Builtin&) = delete;
    int32_t Id() const { return name_.id; }
    const char* Name() const { return name_.name; }

    template <class... A>
    Value operator()(TBObjectBase* self, A&&... args) const;
    // With an other of its own (inside with-blocks).
    Value Call(TBObjectBase* self, TBObjectBase* other, const Value* args, int32_t count) const;

private:
    CompiledName name_;
};

// --- values ---------------------------------------------------------------------------------

class Value {
public:
    Value() { RValue_Set(&v_, KIND_UNDEFINED, 0); }
    Value(double d) { RValue_FromReal(&v_, d); }
    Value(int i) { RValue_FromReal(&v_, i); }
    Value(int64_t i) { RValue_FromInt64(&v_, i); }
    Value(bool b) { RValue_FromBool(&v_, b); }
    // A handle is not a value: its name is Name(v_x), its value Get(self, v_x);
    // without this a handle's address would quietly become `true`.
    template <class T>
        requires std::is_base_of_v<Var, T>
    Value(const T*) = delete;
    Value(const char* text);
    Value(const std::string& text) : Value(text.c_str()) {}
    Value(TBObjectBase* object); // an instance or struct; null is undefined
    Value(const Ref& ref);
    Value(const Self& object);
    Value(const Value& other) { RValue_CopyInit(&v_, &other.v_); }
    Value(Value&& other) noexcept : v_(other.v_) { RValue_Set(&other.v_, KIND_UNDEFINED, 0); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { RValue_FreeIfRef(&v_); }

    // Takes over a value the caller owned (no copy, no release).
    static Value Adopt(const RValue& raw);
    // A copy of a value the caller keeps.
    static Value CopyOf(const RValue* raw);
    static Value NewArray(int32_t length = 0);
    static Value NewStruct();

    RValue* Raw() { return &v_; }
    const RValue* Raw() const { return &v_; }
    uint32_t Kind() const { return RValue_Kind(&v_); }
    bool IsUndefined() const { return Kind() == KIND_UNDEFINED || Kind() == KIND_UNSET; }
    bool IsString() const { return Kind() == KIND_STRING; }
    bool IsArray() const { return Kind() == KIND_ARRAY; }
    bool IsStruct() const { return Kind() == KIND_OBJECT; }
    // JSON's null as json_parse reads it: a null pointer.
    bool IsNull() const { return Kind() == KIND_PTR && v_.i64 == 0; }

    double Real() const;
    int32_t Int() const { return int32_t(Real()); }
    int64_t Int64() const;
    bool Bool() const;
    std::string Text() const; // strings as they are, other values as the runner prints them
    bool IsInstanceRef() const { return Kind() == KIND_REF; }
    TBObjectBase* Object() const { return IsStruct() ? v_.obj : nullptr; }
    // The struct or instance it holds or names (an instance reference or id); null for none.
    TBObjectBase* Target() const;
    operator double() const { return Real(); }

    // Arrays: element i (reported as the runner reports a bad index), the
    // length, and element i to write (list[i] = v grows the array, new
    // elements 0, as the runner grows it).
    Value At(int32_t i) const;
    int32_t Length() const;
    ElementRef operator[](int32_t i);
    // Structs and instances: a member (undefined when absent) and its write.
    Value Get(const Var& member) const;
    void Set(const Var& member, const Value& value);
    Ref operator[](const Var& member) const;

private:
    RValue v_;
};

// Element i of an array value, written as list[i] = v.
class ElementRef {
public:
    ElementRef(Value* array, int32_t i) : array_(array), i_(i) {}
    const ElementRef& operator=(const Value& value) const;
    const ElementRef& operator=(const ElementRef& other) const { return *this = Value(other); }
    operator Value() const { return array_->At(i_); }

private:
    Value* array_;
    int32_t i_;
};

// A variable of a target (instance, struct, the global struct), read and
// written through the runner's variable access each time it is used.
class Ref {
public:
    Ref(TBObjectBase* target, int32_t id, int32_t index = kNoArrayIndex) : target_(target), id_(id), index_(index) {}
    Value Get() const;
    void Set(const Value& value) const;
    // (A Ref becomes a Value through Value's own constructor.)
    operator double() const { return Get().Real(); }
    double Real() const { return Get().Real(); }
    int32_t Int() const { return Get().Int(); }
    bool Bool() const { return Get().Bool(); }
    std::string Text() const { return Get().Text(); }
    const Ref& operator=(const Value& value) const { Set(value); return *this; }
    const Ref& operator=(const Ref& other) const { Set(other.Get()); return *this; }
    const Ref& operator+=(double d) const { Set(Get().Real() + d); return *this; }
    const Ref& operator-=(double d) const { Set(Get().Real() - d); return *this; }
    const Ref& operator*=(double d) const { Set(Get().Real() * d); return *this; }
    // ElementRef i of a built-in array variable (alarm, view_xview...) or of an array it holds.
    Ref operator[](int32_t i) const { return Ref(target_, id_, i); }
    // A member of the struct it holds.
    Ref operator[](const Var& member) const { return Get()[member]; }

private:
    static constexpr int32_t kNoArrayIndex = INT32_MIN;
    TBObjectBase* target_;
    int32_t id_;
    int32_t index_;
    friend class Value;
};

// An instance or struct as the game's code holds it.
class Self {
public:
    Self(TBObjectBase* object = nullptr) : object_(object) {}
    Ref operator[](const Var& v) const { return Ref(object_, v.Id()); }
    operator TBObjectBase*() const { return object_; }
    TBObjectBase* Object() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    TBObjectBase* object_;
};
using Other = Self;

// The global struct's variables: global[v_Settings].
struct GlobalAccess {
    Ref operator[](const Var& v) const;
};
extern const GlobalAccess global;

// A declared name as the string a built-in or script takes for a member's
// name: f_variable_struct_get(self, record, Name(v_TEXT)). The game's code
// writes member names only this way, so a mistyped one does not compile.
inline Value Name(const Var& v) { return Value(v.Name()); }

// --- with-blocks ----------------------------------------------------------------------------

// The instances a target names (an object index and its descendants, an
// instance id, kTargetAll...), in the runner's with-statement order; the
// loop variable is self for the body. Leaving the loop early is safe.
class With {
public:
    explicit With(const Value& target);
    ~With();
    With(const With&) = delete;
    With& operator=(const With&) = delete;

    class Iterator {
    public:
        Self operator*() const { return Self(with_->self_); }
        Iterator& operator++();
        bool operator!=(const Iterator&) const { return with_ != nullptr; }

    private:
        friend class With;
        explicit Iterator(With* with) : with_(with) {}
        With* with_;
    };
    Iterator begin() { return Iterator(count_ > 0 ? this : nullptr); }
    Iterator end() { return Iterator(nullptr); }

private:
    WithBlock block_;
    TBObjectBase* self_ = nullptr;
    TBObjectBase* other_ = nullptr;
    int32_t count_ = 0;
    bool done_ = false;
};

// --- calls ----------------------------------------------------------------------------------

// One of the game's scripts by code index, with copies of the arguments.
Value CallScript(int32_t codeIndex, TBObjectBase* self, TBObjectBase* other, const Value* args, int32_t count);

template <class... A>
Value Call(int32_t codeIndex, TBObjectBase* self, TBObjectBase* other, A&&... args)
{
    const Value values[] = {Value(std::forward<A>(args))..., Value()};
    return CallScript(codeIndex, self, other, values, int32_t(sizeof...(A)));
}

template <class... A>
Value Builtin::operator()(TBObjectBase* self, A&&... args) const
{
    const Value values[] = {Value(std::forward<A>(args))..., Value()};
    return Call(self, self, values, int32_t(sizeof...(A)));
}

// A built-in of the runner itself where one of the game's scripts has taken
// its name (names resolve to scripts first): found among the built-ins alone;
// reported when the runner has no such built-in.
Value Runner_Builtin(const char* name, TBObjectBase* self, const std::vector<Value>& args);

// A script function's arguments: argument i, undefined past the passed ones.
class Args {
public:
    explicit Args(const ScriptArgs* block) : block_(block) {}
    Value operator[](int32_t i) const { return Value::CopyOf(ScriptArgs_Get(block_, i)); }
    int32_t Count() const { return block_->count; }

private:
    const ScriptArgs* block_;
};

// target.member as script code reads it: a struct's or instance's own
// variable; a number or reference, the instance it names (reported when none
// is live); self and other for -1 and -2. Any other value reads nothing and
// gives an unset value, which a comparison reports.
Value ReadThrough(const Value& target, const Var& member, Self self, Other other);

// --- comparing and computing as script code does ------------------------------------------------

// The runner's value comparison with the current epsilon: -1 less, 0 equal,
// 1 greater, -2 incomparable (a number against undefined, ...).
int Compare(const Value& a, const Value& b);
inline bool Less(const Value& a, const Value& b) { return Compare(a, b) == -1; }
inline bool LessEq(const Value& a, const Value& b) { const int c = Compare(a, b); return c == -1 || c == 0; }
inline bool Greater(const Value& a, const Value& b) { return Compare(a, b) == 1; }
inline bool GreaterEq(const Value& a, const Value& b) { const int c = Compare(a, b); return c == 0 || c == 1; }
// Script equality (==): numbers within the epsilon, strings byte for byte, references by identity.
bool Equal(const Value& a, const Value& b);
// The script operators on copies: every numeric kind behaves as in script code.
Value operator+(const Value& a, const Value& b);
Value operator-(const Value& a, const Value& b);
Value operator*(const Value& a, const Value& b);
Value operator/(const Value& a, const Value& b);
// An argument that is undefined (left out or passed so) takes its default.
inline Value Or(const Value& v, const Value& fallback) { return v.IsUndefined() ? fallback : v; }

// Calls a function value (a method, or a number naming a built-in or a
// script) as script code calls one; a method bound to a target runs with it.
Value CallValue(const Value& callee, TBObjectBase* self, TBObjectBase* other, const std::vector<Value>& args);

// A method over a function that an object's event defines (KIT_FUNCTION),
// bound to `bound`: the value script code makes with function () {} there.
Value Method_Of(ScriptFunction function, TBObjectBase* bound);

// --- a script file's top level ---------------------------------------------------------------

// Binds each script function of the table, by code index in order, to the
// global variable of its name as a method bound to the global struct
// (gamegen writes each script file's list: globals::<file>).
void Globals_Bind(std::span<const int32_t> codeIndices);
// A script function's static struct (made on first use); its members keep
// what the function sets up once.
Self Statics(ScriptFunction function);

// --- the frames the wrappers set up ----------------------------------------------------------

void Event_Run(const char* name, TBObjectBase* self, TBObjectBase* other, void (*body)(Self, Other));
RValue* Script_Run(const char* name, TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args,
                   Value (*body)(Self, Other, const Args&));

// --- the linked game ------------------------------------------------------------------------

// The compiled-game record of a table (the generated one, or a small game's
// own) with the handles of every file of the game's code; `extra` entries
// (tests' own objects) follow the table's. The record lives until the next call.
const CompiledGameInfo* Game_Info(const TableEntry* table, int32_t count, const std::vector<TableEntry>& extra = {});
// Checks every handle after the names are bound: null when all resolved,
// else the load error listing every name the runner lacks.
const char* Game_CheckNames();

} // namespace kit

// Defines an object event: KIT_EVENT(o_Block, Create_0) { ... self, other ... }
// The _LINKED forms take the entry point's linkage: the game's forms give it C
// linkage, so that its symbol (which the generated table names) stays the
// same inside the namespace of the file that defines it.
#define KIT_EVENT(object, event) KIT_EVENT_LINKED(, object, event)
#define KIT_EVENT_LINKED(linkage, object, event)                                                        \
    static void object##_##event##_Body(kit::Self self, kit::Other other);                               \
    linkage void ovl_Object_##object##_##event(TBObjectBase* self, TBObjectBase* other)                  \
    {                                                                                                    \
        kit::Event_Run("ovl_Object_" #object "_" #event, self, other, object##_##event##_Body);          \
    }                                                                                                    \
    static void object##_##event##_Body([[maybe_unused]] kit::Self self, [[maybe_unused]] kit::Other other)

// Defines a script function: KIT_SCRIPT(clamp01) { return ...args[0]...; }
#define KIT_SCRIPT(function) KIT_SCRIPT_LINKED(, function)
#define KIT_SCRIPT_LINKED(linkage, function)                                                            \
    static kit::Value function##_Body(kit::Self self, kit::Other other, const kit::Args& args);          \
    linkage RValue* ovl_Script_##function(TBObjectBase* self, TBObjectBase* other, RValue* result,       \
                                          int argc, RValue** args)                                       \
    {                                                                                                    \
        return kit::Script_Run("ovl_Script_" #function, self, other, result, argc, args, function##_Body); \
    }                                                                                                    \
    static kit::Value function##_Body([[maybe_unused]] kit::Self self, [[maybe_unused]] kit::Other other, \
                                      [[maybe_unused]] const kit::Args& args)

// Defines a function that an object's event makes a method of (Method_Of),
// named as the game names it: KIT_FUNCTION(SpawnPlayer, "__spawn_player") { ... }
#define KIT_FUNCTION(routine, name)                                                                     \
    static kit::Value routine##_Body(kit::Self self, kit::Other other, const kit::Args& args);           \
    static RValue* routine(TBObjectBase* self, TBObjectBase* other, RValue* result, int argc, RValue** args) \
    {                                                                                                    \
        return kit::Script_Run(name, self, other, result, argc, args, routine##_Body);                   \
    }                                                                                                    \
    static kit::Value routine##_Body([[maybe_unused]] kit::Self self, [[maybe_unused]] kit::Other other, \
                                     [[maybe_unused]] const kit::Args& args)

// Defines a room's creation routine n: KIT_ROOM_CODE(r_Intro_00, 0, PreCreate) { ... }
#define KIT_ROOM_CODE(room, n, kind) KIT_ROOM_CODE_LINKED(, room, n, kind)
#define KIT_ROOM_CODE_LINKED(linkage, room, n, kind)                                                    \
    static void room##_##n##_##kind##_Body(kit::Self self, kit::Other other);                            \
    linkage void ovl_RoomCC_##room##_##n##_##kind(TBObjectBase* self, TBObjectBase* other)               \
    {                                                                                                    \
        kit::Event_Run("ovl_RoomCC_" #room "_" #n "_" #kind, self, other, room##_##n##_##kind##_Body);   \
    }                                                                                                    \
    static void room##_##n##_##kind##_Body([[maybe_unused]] kit::Self self, [[maybe_unused]] kit::Other other)
