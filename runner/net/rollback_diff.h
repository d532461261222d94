// Two diagnostic tools of the rollback session, printing on the debug
// console. The reference check warns about reference values that point at
// instances a saved state will not contain (they would read back as
// undefined). The state diff compares two states of one frame, the one first
// saved and the one made again after a rollback, and names every instance
// field, member and nested value that differs. Neither changes the game.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class CInstance;
struct TBObjectBase;
struct RValue;

class ReferenceCheck {
public:
    // The instances whose ids count as present.
    explicit ReferenceCheck(const std::vector<CInstance*>& present);
    // Checks the members of the instance (arrays and structs walked once per check).
    void CheckInstance(CInstance* instance);

private:
    void CheckValue(const RValue* value, int32_t variable);
    void CheckMembers(TBObjectBase* object);
    std::unordered_set<int32_t> present_;
    std::unordered_set<const void*> walked_;
};

// The values already compared in one diff.
struct StateDiff {
    std::unordered_set<const void*> seen;
};

// Prints where the two states differ: the first one given is the state first
// saved ("base", "orig"), the second the replayed one ("rollback").
void RollbackState_Diff(StateDiff* diff, const uint8_t* first, int32_t firstSize, const uint8_t* second,
                        int32_t secondSize);
