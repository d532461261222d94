#include "net/rollback_state.h"

#include "builtins/variable_builtins.h"
#include "core/instance.h"
#include "core/objects.h"
#include "data/buffer.h"
#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/variables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace {

constexpr uint64_t kRefTag = 0x7FF8000000000000ull;

// --- typed writes and reads ----------------------------------------------------------------------

void WriteNumber(IBuffer* b, int type, double v)
{
    RValue r;
    RValue_FromReal(&r, v);
    b->WriteTyped(type, &r);
}
void WriteU64(IBuffer* b, uint64_t v)
{
    RValue r;
    RValue_FromInt64(&r, int64_t(v));
    b->WriteTyped(BUFFER_U64, &r);
}

// One typed value into `r` (which the caller frees); false (reported) when
// the state ends early.
bool ReadTyped(IBuffer* b, int type, RValue* r)
{
    RValue_InitUnset(r);
    const bool ok = b->ReadTyped(type, r) == 0;
    if (!ok)
        Error_Report("Invalid RValue in deserialisation.");
    return ok;
}
bool ReadNumber(IBuffer* b, int type, double* v)
{
    RValue r;
    const bool ok = ReadTyped(b, type, &r);
    *v = ok ? RValue_GetReal(&r) : 0;
    RValue_FreeIfRef(&r);
    return ok;
}
bool ReadU64(IBuffer* b, uint64_t* v)
{
    RValue r;
    const bool ok = ReadTyped(b, BUFFER_U64, &r);
    *v = ok ? uint64_t(RValue_Kind(&r) == KIND_INT64 ? r.i64 : int64_t(RValue_GetReal(&r))) : 0;
    RValue_FreeIfRef(&r);
    return ok;
}

// --- the state's bytes -----------------------------------------------------------------------------

// A state goes through one buffer. A plain block (growing or fixed,
// alignment 1, not wrapping) is written and read in place: a state holds a
// hundred thousand fields, and the typed access costs a value conversion
// and its checks per field. The bytes are the same either way (every field
// passes the typed conversions unchanged); any other buffer, and a write that
// needs the block to grow, go through the typed access.
struct StateBytes {
    explicit StateBytes(IBuffer* b) : buffer(b)
    {
        auto* s = dynamic_cast<Buffer_Standard*>(b);
        if (s != nullptr && typeid(*s) == typeid(Buffer_Standard) && s->alignment == 1 && s->type != BUFFER_WRAP)
            plain = s;
    }
    // Where n bytes go or come from at the position, or null.
    uint8_t* At(size_t n) const
    {
        return plain != nullptr && plain->position >= 0 && int64_t(plain->position) + int64_t(n) <= plain->size
                   ? plain->data + plain->position
                   : nullptr;
    }
    void Wrote(size_t n)
    {
        plain->position += int32_t(n);
        plain->usedSize = std::max(plain->usedSize, plain->position);
    }

    IBuffer* buffer;
    Buffer_Standard* plain = nullptr;
};

// The typed access for what the block cannot take in place (kept apart so
// that the moves in place stay small enough to inline).
template <typename T>
[[gnu::noinline]] void PutTyped(StateBytes& s, int type, T v)
{
    if constexpr (std::is_same_v<T, uint64_t>)
        WriteU64(s.buffer, v);
    else
        WriteNumber(s.buffer, type, double(v));
}
template <typename T>
[[gnu::noinline]] bool GetTyped(StateBytes& s, int type, T* v)
{
    if constexpr (std::is_same_v<T, uint64_t>) {
        return ReadU64(s.buffer, v);
    } else {
        double d;
        if (!ReadNumber(s.buffer, type, &d))
            return false;
        *v = T(d);
        return true;
    }
}

// One field of a fixed width: the type is the buffer data type of its width.
template <typename T>
inline void Put(StateBytes& s, int type, T v)
{
    if (uint8_t* at = s.At(sizeof v)) [[likely]] {
        std::memcpy(at, &v, sizeof v);
        s.Wrote(sizeof v);
        return;
    }
    PutTyped(s, type, v);
}
void PutText(StateBytes& s, std::string_view text) // zero-terminated
{
    const size_t n = text.size() + 1;
    if (uint8_t* at = s.At(n)) {
        std::memcpy(at, text.data(), n);
        s.Wrote(n);
    } else {
        s.buffer->WriteString(text.data());
    }
}

// False (reported) when the state ends early.
template <typename T>
inline bool Get(StateBytes& s, int type, T* v)
{
    if (const uint8_t* at = s.At(sizeof *v)) [[likely]] {
        std::memcpy(v, at, sizeof *v);
        s.plain->position += int32_t(sizeof *v);
        return true;
    }
    return GetTyped(s, type, v);
}

// A run of fixed-width fields moved through a local cursor, the block's
// position set once for the run: a position kept in the buffer is stored
// and loaded again around every field, and that chain costs more than the
// moves. Writes go into a local record (the caller makes room and moves it
// in once); reads check each field against the end.
struct FieldsOut {
    uint8_t* at;
};
template <typename T>
inline void Put(FieldsOut& s, int, T v)
{
    std::memcpy(s.at, &v, sizeof v);
    s.at += sizeof v;
}
struct FieldsIn {
    const uint8_t* at;
    const uint8_t* end;
};
template <typename T>
inline bool Get(FieldsIn& s, int, T* v)
{
    if (size_t(s.end - s.at) < sizeof *v) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    std::memcpy(v, s.at, sizeof *v);
    s.at += sizeof *v;
    return true;
}

template <class In>
bool GetS32(In& s, int32_t* v)
{
    return Get(s, BUFFER_S32, v);
}
template <class In>
bool GetFloat(In& s, float* v)
{
    return Get(s, BUFFER_F32, v);
}
// A text of the state: zero-terminated, valid until the next read.
bool GetText(StateBytes& s, const char** text, size_t* length)
{
    if (Buffer_Standard* plain = s.plain) {
        const int32_t end = plain->size;
        const auto* start = plain->data + plain->position;
        const void* zero =
            plain->position >= 0 && plain->position < end ? std::memchr(start, 0, size_t(end - plain->position)) : nullptr;
        if (zero == nullptr) {
            Error_Report("Invalid RValue in deserialisation.");
            return false;
        }
        *text = reinterpret_cast<const char*>(start);
        *length = size_t(static_cast<const uint8_t*>(zero) - start);
        plain->position += int32_t(*length) + 1;
        return true;
    }
    const char* t = s.buffer->ReadString();
    if (t == nullptr) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    *text = t;
    *length = std::strlen(t);
    return true;
}

// --- writing ---------------------------------------------------------------------------------------

bool WriteValue(StateWriter& w, StateBytes& b, TBObjectBase* self, const RValue* v);

// Writes the reference kind (and id); true when the object is new, so its content follows.
bool SerialiseObjectRef(StateWriter& w, StateBytes& b, TBObjectBase* self, const void* object)
{
    if (object == self) {
        Put<uint8_t>(b, BUFFER_U8, ROLLBACK_REF_SELF);
        return false;
    }
    const auto seen = w.refIds_.find(object);
    if (seen != w.refIds_.end()) {
        Put<uint8_t>(b, BUFFER_U8, ROLLBACK_REF_SEEN);
        Put<int32_t>(b, BUFFER_S32, seen->second);
        return false;
    }
    const int32_t id = w.nextRefId_++;
    w.refIds_.emplace(object, id);
    Put<uint8_t>(b, BUFFER_U8, ROLLBACK_REF_NEW);
    Put<int32_t>(b, BUFFER_S32, id);
    return true;
}

// A member holding a number, bool, integer, pointer, undefined or null
// written in one move: its name, kind word and payload (the bytes WriteValue
// writes). False for other kinds and when the block has no room in place.
bool PutScalarMember(StateBytes& b, std::string_view name, const RValue* v)
{
    const uint32_t kind = RValue_Kind(v);
    constexpr uint32_t kScalars = (1u << KIND_NUMBER) | (1u << KIND_BOOL) | (1u << KIND_INT32) | (1u << KIND_PTR) |
                                  (1u << KIND_INT64) | (1u << KIND_UNDEFINED) | (1u << KIND_NULL);
    uint8_t* at = kind < 32 && (kScalars >> kind & 1) != 0 ? b.At(name.size() + 1 + 4 + 8) : nullptr;
    if (at == nullptr)
        return false;
    FieldsOut out{at};
    std::memcpy(out.at, name.data(), name.size() + 1);
    out.at += name.size() + 1;
    Put<uint32_t>(out, BUFFER_U32, v->kind);
    if (kind == KIND_NUMBER || kind == KIND_BOOL)
        Put<double>(out, BUFFER_F64, v->real);
    else if (kind == KIND_INT32)
        Put<int32_t>(out, BUFFER_S32, v->i32);
    else if (kind == KIND_PTR || kind == KIND_INT64)
        Put<uint64_t>(out, BUFFER_U64, uint64_t(v->i64));
    b.Wrote(size_t(out.at - at));
    return true;
}

// The set members in ascending variable id: count, then name and value each.
bool SerialiseMembers(StateWriter& w, StateBytes& b, TBObjectBase* self, TBObjectBase* object)
{
    // Collected after the members of the maps that hold this one (a member
    // map's keys are distinct, so a plain sort is stable).
    auto& set = w.members_;
    const size_t first = set.size();
    if (TBObjectBase_HasMembers(object))
        TBObjectBase_ForEachMember(object, [&](const auto& e) {
            if (e.value != nullptr && RValue_Kind(e.value) != KIND_UNSET)
                set.emplace_back(e.key, e.value);
        });
    std::sort(set.begin() + std::ptrdiff_t(first), set.end(),
              [](const auto& a, const auto& c) { return a.first < c.first; });
    const size_t last = set.size();
    Put<int32_t>(b, BUFFER_S32, int32_t(last - first));
    bool ok = true;
    // By index: a nested map's members are added behind these while they are written.
    for (size_t k = first; ok && k < last; ++k) {
        const auto [id, value] = set[k];
        const std::string_view name = w.NameOf(k - first, id);
        if (PutScalarMember(b, name, value))
            continue;
        PutText(b, name);
        ok = WriteValue(w, b, self, value);
    }
    set.resize(first);
    return ok;
}

bool SerialiseObject(StateWriter& w, StateBytes& b, TBObjectBase* self, TBObjectBase* object)
{
    Put<int32_t>(b, BUFFER_S32, object == nullptr ? 1 : 0);
    if (object == nullptr)
        return true;
    const int32_t kind = object->objectKind;
    Put<int32_t>(b, BUFFER_S32, kind);
    if (kind == kObjectKindInstance) {
        const auto* instance = static_cast<const CInstance*>(object);
        Put<int32_t>(b, BUFFER_S32, object == self ? -1 : instance->id);
        Put<int32_t>(b, BUFFER_S32, instance->object_index);
        return true;
    }
    if (kind != kObjectKindStruct) {
        // Methods and animation curves have no encoding here yet.
        Error_Report("Can't serialize RValue with kind=%d (%s).", KIND_OBJECT,
                     kind == kObjectKindCallable ? "method" : "object");
        return false;
    }
    if (!SerialiseObjectRef(w, b, self, object))
        return true;
    return SerialiseMembers(w, b, self, object);
}

bool WriteValue(StateWriter& w, StateBytes& b, TBObjectBase* self, const RValue* v)
{
    const uint32_t kind = RValue_Kind(v);
    if (kind == KIND_REF) {
        const int32_t id = int32_t(uint32_t(uint64_t(v->i64)));
        if (w.Mapping()) {
            const int32_t position = w.PositionOf(id);
            if (position < 0) {
                Put<int32_t>(b, BUFFER_S32, KIND_UNDEFINED); // not saved: reads back undefined
                return true;
            }
            Put<uint32_t>(b, BUFFER_U32, v->kind);
            Put<int32_t>(b, BUFFER_S32, position);
            return true;
        }
        Put<uint32_t>(b, BUFFER_U32, v->kind);
        Put<int32_t>(b, BUFFER_S32, id);
        return true;
    }
    Put<uint32_t>(b, BUFFER_U32, v->kind);
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL: Put<double>(b, BUFFER_F64, v->real); return true;
    case KIND_STRING: {
        const char* text = v->str != nullptr ? TextRecord_Text(v->str) : nullptr;
        PutText(b, text != nullptr ? text : "\x04");
        return true;
    }
    case KIND_PTR:
    case KIND_INT64: Put<uint64_t>(b, BUFFER_U64, uint64_t(v->i64)); return true;
    case KIND_INT32: Put<int32_t>(b, BUFFER_S32, v->i32); return true;
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_ARRAY: {
        if (v->arr == nullptr) {
            Put<uint8_t>(b, BUFFER_U8, ROLLBACK_REF_NO_ARRAY);
            Put<int32_t>(b, BUFFER_S32, 0);
            return true;
        }
        if (!SerialiseObjectRef(w, b, self, RefArray_Object(v->arr)))
            return true;
        const int32_t length = RefArray_Length(v->arr);
        Put<int32_t>(b, BUFFER_S32, length);
        for (int32_t i = 0; i < length; ++i)
            if (!WriteValue(w, b, self, RefArray_Item(v->arr, i)))
                return false;
        return true;
    }
    case KIND_OBJECT: return SerialiseObject(w, b, self, v->obj);
    default:
        Error_Report("Can't serialize RValue with kind=%d (%s).", int(v->kind), RValue_KindName(v));
        return false;
    }
}

// --- reading ---------------------------------------------------------------------------------------

using Place = StateReader::Place;

void Record(TBObjectBase* container, TBObjectBase* object)
{
    if (container != nullptr && object != nullptr)
        GC_WriteBarrier(container, object);
}

TBObjectBase* NewStruct()
{
    RValue v;
    Struct_CreateObject(&v);
    v.obj->className = "___struct___";
    return v.obj;
}

// Stores a value read into the object's member of that variable id, flags
// 0, taking over the value's reference; an object that takes no new
// members drops it.
void StoreMember(TBObjectBase* object, int id, RValue* value)
{
    RValue* cell = object->IsExtensible() && id >= 0 ? TBObjectBase_GetOwnRef(object, id) : nullptr;
    if (cell == nullptr) {
        RValue_FreeIfRef(value);
        return;
    }
    if (RValue_Kind(value) == KIND_OBJECT)
        Record(object, value->obj);
    RValue_FreeIfRef(cell);
    *cell = *value;
    cell->flags = 0;
}

// The variable id of a member name read at this position of a map.
// The variable id of the member name at the position (-1 for a name no id
// can be made for); false (reported) when the state ends early. The name met
// at this position of a map before is tried first: when the block holds it,
// zero byte and all, neither the end of the text nor the id is looked for.
bool ReadMemberName(StateReader& r, StateBytes& b, size_t position, int* id)
{
    if (position >= r.names_.size())
        r.names_.resize(position + 1, StateReader::Name{{}, -1});
    StateReader::Name& known = r.names_[position];
    const size_t withZero = known.text.size() + 1;
    const uint8_t* at = known.id >= 0 ? b.At(withZero) : nullptr;
    if (at != nullptr && std::memcmp(at, known.text.c_str(), withZero) == 0) {
        b.plain->position += int32_t(withZero);
        *id = known.id;
        return true;
    }
    const char* text;
    size_t length;
    if (!GetText(b, &text, &length))
        return false;
    known.text.assign(text, length);
    known.id = *id = Variable_SlotForName(nullptr, known.text.c_str());
    return true;
}

// A member that holds the very string the record brings keeps its text
// record (flags 0): restoring an unchanged string makes and frees none.
bool KeepSameString(StateBytes& b, TBObjectBase* object, int id)
{
    const uint8_t* at = b.At(5); // the kind word and a zero byte at least
    if (at == nullptr || id < 0 || !object->IsExtensible())
        return false;
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    if ((word & KIND_MASK) != KIND_STRING)
        return false;
    RValue* cell = TBObjectBase_FindSlot(object, id);
    if (cell == nullptr || cell->kind != word || cell->str == nullptr || cell->str->text == nullptr)
        return false;
    const auto* text = reinterpret_cast<const char*>(at + 4);
    const size_t room = size_t(b.plain->size - b.plain->position) - 4;
    const void* zero = std::memchr(text, 0, room);
    const size_t length = zero != nullptr ? size_t(static_cast<const char*>(zero) - text) : room;
    if (zero == nullptr || std::strcmp(cell->str->text, text) != 0)
        return false; // unterminated (the value's own read reports it) or another text
    b.plain->position += int32_t(4 + length + 1);
    cell->flags = 0;
    return true;
}

bool DeserialiseValue(StateReader& r, StateBytes& b, TBObjectBase* self, TBObjectBase* container, RValue* out,
                      const Place& place);

// The members into the object: name, value, stored with flags 0.
// With `prune`, members the record does not hold are removed afterwards: an
// instance read back in place drops what it gained after the state was saved.
bool DeserialiseMembers(StateReader& r, StateBytes& b, TBObjectBase* self, TBObjectBase* object, bool prune = false)
{
    int32_t count;
    if (!GetS32(b, &count))
        return false;
    if (prune)
        r.kept_.clear();
    for (int32_t i = 0; i < count; ++i) {
        Place place;
        place.container = object;
        if (!ReadMemberName(r, b, size_t(i), &place.member))
            return false;
        if (prune)
            r.kept_.push_back(place.member);
        if (KeepSameString(b, object, place.member))
            continue;
        RValue value;
        RValue_InitUnset(&value);
        if (!DeserialiseValue(r, b, self, object, &value, place)) {
            RValue_FreeIfRef(&value);
            return false;
        }
        StoreMember(object, place.member, &value);
    }
    // Only a map holding more members than the record needs the ids compared.
    int32_t held = 0;
    if (prune && TBObjectBase_HasMembers(object))
        TBObjectBase_ForEachMember(object, [&](const auto&) { ++held; });
    if (held > int32_t(r.kept_.size())) {
        std::sort(r.kept_.begin(), r.kept_.end());
        std::vector<std::string> gone;
        TBObjectBase_ForEachMember(object, [&](const auto& e) {
            const char* name = Variable_GetName(e.key);
            if (name != nullptr && !std::binary_search(r.kept_.begin(), r.kept_.end(), e.key))
                gone.emplace_back(name);
        });
        for (const std::string& name : gone)
            Struct_RemoveMember(object, name.c_str());
    }
    return true;
}

// The reference kind before an array or struct: the object (new, seen or the
// self) and whether its content follows.
bool DeserialiseObjectRef(StateReader& r, StateBytes& b, TBObjectBase* self, TBObjectBase* container, bool array,
                          TBObjectBase** object, bool* content)
{
    uint8_t kind;
    if (!Get(b, BUFFER_U8, &kind))
        return false;
    *object = nullptr;
    *content = false;
    switch (kind) {
    case ROLLBACK_REF_NEW:
    case ROLLBACK_REF_NO_ARRAY: {
        int32_t id = 0;
        if (kind == ROLLBACK_REF_NEW && !GetS32(b, &id))
            return false;
        *object = array ? RefArray_Object(RefArray_Create()) : NewStruct();
        Record(container, *object);
        if (kind == ROLLBACK_REF_NEW)
            r.objects_[id] = *object;
        *content = true;
        return true;
    }
    case ROLLBACK_REF_SEEN: {
        int32_t id;
        if (!GetS32(b, &id))
            return false;
        const auto found = r.objects_.find(id);
        if (found == r.objects_.end()) {
            Error_Report("RefID %d has no object (malformed input?).", id);
            return false;
        }
        *object = found->second;
        return true;
    }
    case ROLLBACK_REF_SELF: *object = self; return true;
    default: Error_Report("Invalid ReferenceKind %d (malformed input?).", int(kind)); return false;
    }
}

bool DeserialiseArray(StateReader& r, StateBytes& b, TBObjectBase* self, TBObjectBase* container, RValue* out)
{
    TBObjectBase* object;
    bool content;
    if (!DeserialiseObjectRef(r, b, self, container, true, &object, &content))
        return false;
    if (object != nullptr && object->objectKind != kObjectKindArray) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
    out->arr = array;
    if (array == nullptr)
        return true;
    if (!content) {
        RefArray_AddRef(array); // one more value holds it
        return true;
    }
    int32_t length;
    if (!GetS32(b, &length))
        return false;
    // Each element takes four bytes at least: a length past the state's end is malformed.
    const auto* standard = dynamic_cast<const Buffer_Standard*>(b.buffer);
    const int64_t room = standard != nullptr ? int64_t(standard->size) - standard->position : int64_t(1) << 20;
    if (length < 0 || int64_t(length) * 4 > room) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    if (!array->Resize(length))
        return false;
    for (int32_t i = 0; i < length; ++i) {
        Place place;
        place.array = array;
        place.index = i;
        RValue item;
        RValue_InitUnset(&item);
        const bool ok = DeserialiseValue(r, b, self, array, &item, place);
        if (ok) {
            RValue* slot = RefArray_Item(array, i);
            RValue_FreeIfRef(slot);
            RValue_CopyInit(slot, &item);
        }
        RValue_FreeIfRef(&item);
        if (!ok)
            return false;
    }
    return true;
}

bool DeserialiseObject(StateReader& r, StateBytes& b, TBObjectBase* self, TBObjectBase* container, RValue* out,
                       const Place& place)
{
    int32_t none, kind;
    if (!GetS32(b, &none))
        return false;
    if (none != 0)
        return true;
    if (!GetS32(b, &kind))
        return false;
    if (kind == kObjectKindInstance) {
        int32_t id, objectIndex;
        if (!GetS32(b, &id) || !GetS32(b, &objectIndex))
            return false;
        TBObjectBase* instance = id == -1 ? self : Instance_FindById(id);
        if (instance == nullptr)
            r.pending_.push_back({id, objectIndex, place});
        out->obj = instance;
        return true;
    }
    if (kind != kObjectKindStruct) {
        Error_Report("No idea how to create OBJECT_KIND=%d.", kind);
        return false;
    }
    TBObjectBase* object;
    bool content;
    if (!DeserialiseObjectRef(r, b, self, container, false, &object, &content))
        return false;
    if (object != nullptr && object->objectKind == kObjectKindArray) {
        Error_Report("Invalid RValue in deserialisation.");
        return false;
    }
    out->obj = object;
    return !content || DeserialiseMembers(r, b, self, object);
}

bool DeserialiseValue(StateReader& r, StateBytes& b, TBObjectBase* self, TBObjectBase* container, RValue* out,
                      const Place& place)
{
    int32_t signedWord;
    if (!GetS32(b, &signedWord))
        return false;
    const auto word = uint32_t(signedWord);
    RValue_Set(out, word, 0);
    switch (word & KIND_MASK) {
    case KIND_NUMBER:
    case KIND_BOOL: return Get(b, BUFFER_F64, &out->real);
    case KIND_PTR:
    case KIND_INT64: {
        uint64_t v;
        if (!Get(b, BUFFER_U64, &v))
            return false;
        out->i64 = int64_t(v);
        return true;
    }
    case KIND_INT32: {
        int32_t v;
        if (!GetS32(b, &v))
            return false;
        out->i32 = v;
        return true;
    }
    case KIND_STRING: {
        const char* text;
        size_t length;
        if (!GetText(b, &text, &length))
            return false;
        RValue_InitUnset(out);
        RValue_SetString(out, text);
        return true;
    }
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_REF: {
        int32_t v;
        if (!GetS32(b, &v))
            return false;
        int32_t id = v;
        if (r.Mapping()) {
            if (v < 0 || size_t(v) >= r.ids_.size()) {
                Error_Report("Instance mapping is enabled but we tried to deserialise an out of range index. %d is "
                             "not in [0, %d].",
                             v, int(r.ids_.size()));
                return false;
            }
            id = r.ids_[size_t(v)];
        }
        out->i64 = int64_t(uint64_t(int64_t(id)) | kRefTag);
        return true;
    }
    case KIND_ARRAY: return DeserialiseArray(r, b, self, container, out);
    case KIND_OBJECT: return DeserialiseObject(r, b, self, container, out, place);
    default: RValue_Set(out, KIND_UNDEFINED, 0); Error_Report("Invalid RValue in deserialisation."); return false;
    }
}

// --- instance records ------------------------------------------------------------------------------

using InstanceFloat = float CInstance::*;
// Fields 7 to 12 of the record.
constexpr InstanceFloat kImageFields[] = {&CInstance::image_index,  &CInstance::image_speed,
                                          &CInstance::image_xscale, &CInstance::image_yscale,
                                          &CInstance::image_angle,  &CInstance::image_alpha};
// Fields 16 to 32: motion, then the box with right before top.
constexpr InstanceFloat kMotionFields[] = {
    &CInstance::x,         &CInstance::y,        &CInstance::xstart,   &CInstance::ystart,
    &CInstance::xprevious, &CInstance::yprevious, &CInstance::direction, &CInstance::speed,
    &CInstance::friction,  &CInstance::gravity_direction, &CInstance::gravity, &CInstance::hspeed,
    &CInstance::vspeed,    &CInstance::bbox_left, &CInstance::bbox_right, &CInstance::bbox_top,
    &CInstance::bbox_bottom};
using PathFloat = float PathTimelineState::*;
constexpr PathFloat kPathMotion[] = {&PathTimelineState::path_speed, &PathTimelineState::path_scale,
                                     &PathTimelineState::path_orientation};
constexpr PathFloat kTimelineFields[] = {&PathTimelineState::timelinePrevious, &PathTimelineState::timeline_position,
                                         &PathTimelineState::timeline_speed};

// Bookkeeping of the runner's own lists: always the live instance's.
constexpr uint32_t kKeptFlags = INSTANCE_ON_LAYER | INSTANCE_IN_SPATIAL_INDEX | INSTANCE_ON_DEACTIVATED_LIST;
constexpr uint32_t kUnsavedFlags = INSTANCE_ON_LAYER | INSTANCE_IN_SPATIAL_INDEX;

// Fields 1 to 61 of an instance record.
template <class Out>
void WriteFields(Out& b, CInstance* inst)
{
    Put<uint32_t>(b, BUFFER_U32, inst->flags & ~kUnsavedFlags);
    Put<int32_t>(b, BUFFER_S32, inst->object_index);
    Put<int32_t>(b, BUFFER_S32, inst->sprite_index);
    // The sequence head, its previous value (the runner keeps none apart) and its direction.
    Put<float>(b, BUFFER_F32, inst->sequenceHead);
    Put<float>(b, BUFFER_F32, inst->sequenceHead);
    Put<float>(b, BUFFER_F32, inst->sequenceSpeedScale);
    for (InstanceFloat f : kImageFields)
        Put<float>(b, BUFFER_F32, inst->*f);
    Put<uint32_t>(b, BUFFER_U32, inst->image_blend);
    Put<int32_t>(b, BUFFER_S32, inst->mask_index);
    Put<float>(b, BUFFER_F32, inst->depth);
    for (InstanceFloat f : kMotionFields)
        Put<float>(b, BUFFER_F32, inst->*f);
    Put<int32_t>(b, BUFFER_S32, (inst->flags & INSTANCE_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : inst->alarm)
        Put<int32_t>(b, BUFFER_S32, alarm);
    const PathTimelineState* p = inst->pathState;
    Put<int32_t>(b, BUFFER_S32, p != nullptr ? 1 : 0);
    if (p != nullptr) {
        Put<int32_t>(b, BUFFER_S32, p->path_index);
        Put<float>(b, BUFFER_F32, p->path_position);
        Put<float>(b, BUFFER_F32, p->path_positionprevious);
        for (PathFloat f : kPathMotion)
            Put<float>(b, BUFFER_F32, p->*f);
        Put<int32_t>(b, BUFFER_S32, p->path_endaction);
        Put<float>(b, BUFFER_F32, p->pathOriginX);
        Put<float>(b, BUFFER_F32, p->pathOriginY);
        Put<int32_t>(b, BUFFER_S32, p->timeline_index);
        for (PathFloat f : kTimelineFields)
            Put<float>(b, BUFFER_F32, p->*f);
    }
    Put<int16_t>(b, BUFFER_S16, int16_t(inst->mouseHover));
    Put<float>(b, BUFFER_F32, inst->lastFrameCount);
}
// Room for what WriteFields writes (242 bytes with the path fields).
constexpr size_t kMostFieldBytes = 256;

template <class In>
bool ReadFields(In& b, CInstance* inst, bool setObject)
{
    uint32_t read;
    int32_t objectIndex, persistent, pathPresent;
    if (!Get(b, BUFFER_U32, &read) || !GetS32(b, &objectIndex))
        return false;
    if (setObject)
        inst->SetObject(objectIndex, (read & INSTANCE_DEACTIVATED) == 0);
    inst->flags = (read & ~kKeptFlags) | (inst->flags & kKeptFlags);
    float unused;
    if (!GetS32(b, &inst->sprite_index) || !GetFloat(b, &inst->sequenceHead) || !GetFloat(b, &unused) ||
        !GetFloat(b, &inst->sequenceSpeedScale))
        return false;
    for (InstanceFloat f : kImageFields)
        if (!GetFloat(b, &(inst->*f)))
            return false;
    if (!Get(b, BUFFER_U32, &inst->image_blend) || !GetS32(b, &inst->mask_index) || !GetFloat(b, &inst->depth))
        return false;
    for (InstanceFloat f : kMotionFields)
        if (!GetFloat(b, &(inst->*f)))
            return false;
    Instance_NoteMotion(inst);
    if (!GetS32(b, &persistent))
        return false;
    inst->flags = persistent != 0 ? inst->flags | INSTANCE_PERSISTENT : inst->flags & ~INSTANCE_PERSISTENT;
    for (int32_t& alarm : inst->alarm)
        if (!GetS32(b, &alarm))
            return false;
    if (!GetS32(b, &pathPresent))
        return false;
    if (pathPresent != 0) {
        PathTimelineState* p = inst->PathState();
        float position, previous;
        if (!GetS32(b, &p->path_index) || !GetFloat(b, &position) || !GetFloat(b, &previous))
            return false;
        inst->SetPathPosition(position);
        inst->SetPathPositionPrevious(previous);
        for (PathFloat f : kPathMotion)
            if (!GetFloat(b, &(p->*f)))
                return false;
        if (!GetS32(b, &p->path_endaction) || !GetFloat(b, &p->pathOriginX) || !GetFloat(b, &p->pathOriginY) ||
            !GetS32(b, &p->timeline_index))
            return false;
        for (PathFloat f : kTimelineFields)
            if (!GetFloat(b, &(p->*f)))
                return false;
    }
    int16_t hover;
    if (!Get(b, BUFFER_S16, &hover) || !GetFloat(b, &inst->lastFrameCount))
        return false;
    inst->mouseHover = uint16_t(hover);
    return true;
}

} // namespace

bool SerialiseInstance(StateWriter& w, IBuffer* buffer, CInstance* inst)
{
    StateBytes b(buffer);
    if (inst->flags & INSTANCE_BBOX_DIRTY)
        inst->Compute_BoundingBox(true);
    if (b.plain != nullptr) {
        uint8_t record[kMostFieldBytes];
        FieldsOut out{record};
        WriteFields(out, inst);
        const size_t length = size_t(out.at - record);
        if (uint8_t* at = b.At(length)) {
            std::memcpy(at, record, length);
            b.Wrote(length);
        } else {
            WriteFields(b, inst); // field by field: the block grows, or takes what fits, as for typed writes
        }
    } else {
        WriteFields(b, inst);
    }
    return SerialiseMembers(w, b, inst, inst);
}

bool DeserialiseInstance(StateReader& r, IBuffer* buffer, CInstance* inst, bool setObject)
{
    StateBytes b(buffer);
    bool read;
    if (Buffer_Standard* plain = b.plain; plain != nullptr && plain->position >= 0 && plain->position <= plain->size) {
        FieldsIn in{plain->data + plain->position, plain->data + plain->size};
        read = ReadFields(in, inst, setObject);
        plain->position = int32_t(in.at - plain->data);
    } else {
        read = ReadFields(b, inst, setObject);
    }
    if (!read)
        return false;
    // The spatial index follows the box the record brought.
    inst->flags |= INSTANCE_BBOX_DIRTY;
    return DeserialiseMembers(r, b, inst, inst, true);
}

StateWriter::StateWriter(const std::vector<CInstance*>& instances)
{
    positions_.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
        positions_.emplace_back(instances[i]->id, int32_t(i));
    std::sort(positions_.begin(), positions_.end()); // by id, then position: an id listed twice maps to its first
}

int32_t StateWriter::PositionOf(int32_t id) const
{
    const auto at = std::lower_bound(positions_.begin(), positions_.end(), std::make_pair(id, INT32_MIN));
    return at != positions_.end() && at->first == id ? at->second : -1;
}

std::string_view StateWriter::NameOf(size_t position, int id)
{
    if (position >= names_.size())
        names_.resize(position + 1, {-1, {}});
    auto& [known, name] = names_[position];
    if (known != id || id < 0) {
        const char* text = Variable_GetName(id);
        known = id;
        name = text != nullptr ? text : "";
    }
    return name;
}

StateReader::StateReader(std::vector<int32_t> instanceIds) : ids_(std::move(instanceIds)) {}

bool StateReader::ResolvePendingInstances()
{
    bool all = true;
    for (const Pending& p : pending_) {
        CInstance* instance = Instance_FindById(p.id);
        if (instance == nullptr) {
            const CObject* object = Object_Lookup(p.objectIndex);
            Error_Report("Couldn't find instance %d of object %d (%s) referenced in rollback data.", p.id,
                         p.objectIndex, object != nullptr && object->name != nullptr ? object->name : "<undefined>");
            all = false;
            continue;
        }
        if (p.place.array != nullptr) {
            if (p.place.index < RefArray_Length(p.place.array)) {
                RValue* slot = RefArray_Item(p.place.array, p.place.index);
                RValue_FreeIfRef(slot);
                RValue_FromCachedObject(slot, instance);
                Record(p.place.array, instance);
            }
        } else if (p.place.container != nullptr) {
            RValue value;
            RValue_FromCachedObject(&value, instance);
            StoreMember(p.place.container, p.place.member, &value);
        }
    }
    pending_.clear();
    return all;
}

bool SerialiseRValue(StateWriter& w, IBuffer* buffer, TBObjectBase* self, const RValue* value)
{
    StateBytes b(buffer);
    return WriteValue(w, b, self, value);
}

bool DeserialiseRValue(StateReader& reader, IBuffer* buffer, TBObjectBase* self, TBObjectBase* container,
                       RValue* out)
{
    StateBytes b(buffer);
    return DeserialiseValue(reader, b, self, container, out, Place{});
}

void RollbackState_Write(IBuffer* buffer, int type, double value)
{
    WriteNumber(buffer, type, value);
}
void RollbackState_WriteU64(IBuffer* buffer, uint64_t value)
{
    WriteU64(buffer, value);
}
bool RollbackState_Read(IBuffer* buffer, int type, double* value)
{
    return ReadNumber(buffer, type, value);
}
bool RollbackState_ReadS32(IBuffer* buffer, int32_t* value)
{
    StateBytes b(buffer);
    return GetS32(b, value);
}
bool RollbackState_ReadU64(IBuffer* buffer, uint64_t* value)
{
    return ReadU64(buffer, value);
}
