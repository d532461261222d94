// The rollback game state's value codec: script values, arrays and structs
// with shared references, and references to instances, written into and
// read from a binary buffer (packed little-endian, alignment 1). Objects and
// arrays are written once per state and referred to by id afterwards, so
// sharing and cycles come back as they were; instance references travel as
// positions in the list of saved instances when the mapping is on. Every
// fault is reported through the error reporter and stops the save or load
// there (each call then answers false). Main thread only.
#pragma once

#include "value/ibuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CInstance;
struct TBObjectBase;
struct RefDynamicArrayOfRValue;

// Reference kinds before an array or object.
enum RollbackReferenceKind : uint8_t {
    ROLLBACK_REF_NEW = 0,
    ROLLBACK_REF_SEEN = 1,
    ROLLBACK_REF_SELF = 2,
    ROLLBACK_REF_NO_ARRAY = 3,
};

// The writer's context for one state.
class StateWriter {
public:
    // The instances to be saved, in order: each id maps to its position.
    explicit StateWriter(const std::vector<CInstance*>& instances);
    bool Mapping() const { return !positions_.empty(); }
    // The position of a saved instance's id (its first when listed twice), or -1.
    int32_t PositionOf(int32_t id) const;

    std::vector<std::pair<int32_t, int32_t>> positions_; // (instance id, position), by id
    std::unordered_map<const void*, int32_t> refIds_;    // object -> reference id
    int32_t nextRefId_ = 0;
    // The members of the maps being written, a nested map's after its holder's.
    std::vector<std::pair<int, const RValue*>> members_;
    // The name of the member written at this position of a map (zero-terminated):
    // the records of one object name their members alike.
    std::string_view NameOf(size_t position, int id);
    std::vector<std::pair<int, std::string_view>> names_;
};

// The reader's context for one state.
class StateReader {
public:
    explicit StateReader(std::vector<int32_t> instanceIds);
    bool Mapping() const { return !ids_.empty(); }
    // Stores each instance reference that named no live instance when read;
    // reports those still missing. False when one is missing.
    bool ResolvePendingInstances();

    // Where a value read ends up, for an instance reference to be filled later.
    struct Place {
        TBObjectBase* container = nullptr; // with a member's variable id
        int member = -1;
        RefDynamicArrayOfRValue* array = nullptr; // with an index
        int32_t index = 0;
    };
    struct Pending {
        int32_t id, objectIndex;
        Place place;
    };

    std::vector<int32_t> ids_;
    std::unordered_map<int32_t, TBObjectBase*> objects_; // reference id -> object
    std::vector<Pending> pending_;
    // The member names met at each position of a map, with their variable
    // ids: the records of one object name their members alike, so a state
    // looks each name up once rather than once per record.
    struct Name {
        std::string text;
        int id;
    };
    std::vector<Name> names_;
    std::vector<int> kept_; // the ids an instance record held, for dropping the others
};

// Appends one instance record: its fields, then its set members with the
// instance as self. The id is not in the record.
bool SerialiseInstance(StateWriter& writer, IBuffer* buffer, CInstance* instance);
// Reads one instance record into the instance; with setObject it takes the
// recorded object too (else it keeps its own). The runner's bookkeeping
// flags (on a layer, in the spatial index, on the deactivated list) stay
// the live instance's.
bool DeserialiseInstance(StateReader& reader, IBuffer* buffer, CInstance* instance, bool setObject);

// Appends one value on behalf of `self` (null for a single value).
bool SerialiseRValue(StateWriter& writer, IBuffer* buffer, TBObjectBase* self, const RValue* value);
// Reads one value into `out` (fresh storage); `container` is the object
// that will hold it (new objects are made known to the collector against it).
bool DeserialiseRValue(StateReader& reader, IBuffer* buffer, TBObjectBase* self, TBObjectBase* container,
                       RValue* out);

// The typed fields around the codec's records (the game state's header and
// tail): writes, and reads that report a state ending early.
void RollbackState_Write(IBuffer* buffer, int type, double value);
void RollbackState_WriteU64(IBuffer* buffer, uint64_t value);
bool RollbackState_Read(IBuffer* buffer, int type, double* value);
bool RollbackState_ReadS32(IBuffer* buffer, int32_t* value);
bool RollbackState_ReadU64(IBuffer* buffer, uint64_t* value);
