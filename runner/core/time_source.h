// Time sources: trees of sources under three built-in roots that call a
// method after a period, once, a number of times or endlessly, counted in
// seconds or in steps. Root 0 follows real time, root 1 game time (each
// step's delta_time; it can be paused), root 2 real time and holds the
// call_later sources. The update phase advances every tree and fires what
// expired; the time built-ins reach sources by id.
#pragma once

#include "value/rvalue.h"

#include <cstdint>
#include <vector>

class CConfigurableTimeSource;
struct TSCallback_GCProxy;

enum TimeSourceKind : int32_t {
    TSKIND_ROOT = 0,             // CTimeSource
    TSKIND_STATEFUL = 1,         // CStatefulTimeSource
    TSKIND_CONFIGURABLE = 2,     // CConfigurableTimeSource
    TSKIND_SELF_DESTRUCTING = 3, // CSelfDestructingTimeSource
};

enum TimeSourceState : int32_t {
    TSSTATE_INITIAL = 0,
    TSSTATE_ACTIVE = 1,
    TSSTATE_PAUSED = 2,
    TSSTATE_STOPPED = 3,
};

enum TimeSourceUnits : int32_t { TSUNITS_SECONDS = 0, TSUNITS_FRAMES = 1 };

// The parent-less node: the roots 0 and 2 are of this class.
class CTimeSource {
public:
    explicit CTimeSource(int32_t kind);
    virtual ~CTimeSource(); // deletes the subtree
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Given itself, deletes every child; else deletes that child.
    virtual void RemoveChild(CTimeSource* child);
    virtual CTimeSource* GetParent() { return this; }
    // A root collects the delta until the update hands it on.
    virtual void Advance(int64_t delta) { this->delta += delta; }
    // The source of the subtree whose callback is running, or null.
    virtual CTimeSource* FindFiring();
    virtual void MarkForDestruction(bool recursive);
    virtual void Start() {}
    virtual void Fire() {}

    CTimeSource* FindById(int32_t id);
    void DeleteChild(CTimeSource* child); // keeps the order of the others
    void PropagateDelta();                // a root: advances its children by the pending delta
    int32_t CountNodes() const;           // itself and every descendant
    void SetStateRecursive(int32_t state); // the descendants' states (and its own when stateful)
    int32_t GetChildCount() const { return int32_t(children.size()); }
    const std::vector<CConfigurableTimeSource*>& GetChildren() const { return children; }

    // Fires the expired children and deletes the marked ones, depth first.
    static void ExpireChildren(CTimeSource* node);

    int64_t delta = 0;
    std::vector<CConfigurableTimeSource*> children; // owned, in creation order
    int32_t kind;
    int32_t id;
};

// A node with a state: root 1.
class CStatefulTimeSource : public CTimeSource {
public:
    explicit CStatefulTimeSource(int32_t kind) : CTimeSource(kind) {}
    void Start() override { SetStateRecursive(TSSTATE_ACTIVE); }
    // Active becomes paused (resume: paused becomes active), for the source
    // and each descendant on its own.
    void Pause();
    void Resume();

    int32_t state = TSSTATE_INITIAL;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    // Does not configure: CreateConfigurableTimeSource does, and links it.
    explicit CConfigurableTimeSource(CTimeSource* parent, int32_t kind = TSKIND_CONFIGURABLE);
    ~CConfigurableTimeSource() override; // the callback keeper, the argument copy, the subtree

    void RemoveChild(CTimeSource* child) override { DeleteChild(child); }
    CTimeSource* GetParent() override { return parent; }
    void Advance(int64_t delta) override;
    CTimeSource* FindFiring() override;
    void MarkForDestruction(bool recursive) override;
    void Start() override;
    void Fire() override;

    // Checks the values (script errors and console warnings) and stores
    // them; false when an error was reported while errors are suppressed.
    // `arguments` may be null (none given).
    bool Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                   int32_t expiryType);
    void Stop();
    void Reset();

    double GetPeriod() const;        // seconds, or steps
    double GetTimeRemaining() const; // at least 0, seconds or steps
    int64_t GetRepsCompleted() const { return repsCompleted; }
    int64_t GetRepsRemaining() const { return repsRemaining; }
    int32_t GetUnits() const { return units; }
    bool IsFiring() const { return firing; }
    bool IsMarkedForDestruction() const { return marked; }

    int64_t elapsed = 0; // µs or steps; below 0 after an early firing
    int64_t period = 1;  // µs or steps
    bool marked = false;
    CTimeSource* parent;
    TSCallback_GCProxy* callbackKeeper = nullptr;
    RValue callback;
    RefDynamicArrayOfRValue* arguments = nullptr; // a private copy held as a collector root
    int32_t argumentCount = 0;
    int32_t units = TSUNITS_SECONDS;
    int64_t repetitions = 1;
    int64_t repsRemaining = 1;
    int64_t repsCompleted = 0;
    int32_t expiryType = 1; // 0 the nearest step, 1 the first step at or after the expiry
    bool firing = false;

private:
    void ReleaseCallback();
    void ReleaseArguments();
};

// A call_later source: starts at once and destroys itself after its last repetition.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    explicit CSelfDestructingTimeSource(CTimeSource* parent)
        : CConfigurableTimeSource(parent, TSKIND_SELF_DESTRUCTING)
    {
    }
};

// --- the roots -----------------------------------------------------------------------------
struct TimeSourceRoots {
    CTimeSource* real;          // id 0
    CStatefulTimeSource* game;  // id 1
    CTimeSource* callLater;     // id 2
};
// Made on first use.
TimeSourceRoots& TimeSource_Roots();
// Deletes every user source (shut-down; also between tests). The roots stay.
void TimeSources_Free();

// The main loop's tick: real time since its previous pass, onto roots 0 and 2.
void TimeSources_AdvanceRealTime(int64_t microseconds);
// The update phase: hands the pending deltas on (root 1 gets delta_time) and fires what expired.
void TimeSources_Update(int64_t deltaTime);

CConfigurableTimeSource* CreateConfigurableTimeSource(CTimeSource* parent, double period, int32_t units,
                                                      const RValue* callback, const RValue* arguments,
                                                      int64_t repetitions, int32_t expiryType);
CConfigurableTimeSource* CreateSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units,
                                                         const RValue* callback, bool loop);

// --- the operations behind the built-ins (bad ids and kinds print on the debug console) --------
CTimeSource* TimeSource_Find(int32_t id); // roots 0 and 1's trees; marked sources count as absent
bool TimeSource_Exists(int32_t id);
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType);
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType);
// The getters answer -1 for a bad id or kind.
int32_t TimeSource_GetState(int32_t id);
double TimeSource_GetPeriod(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
// The children, or null when the id is not found.
const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id);
int32_t CallLater_Create(double period, int32_t units, const RValue* callback, bool loop);
void CallLater_Cancel(int32_t id);
int32_t TimeSource_CountUser();

// 60 / x for x above 0, else positive infinity (both directions of the beat conversion).
double Time_BpmSecondsConvert(double x);

// Enters the time built-ins in the built-in function table, in their order.
void RegisterTimeFunctions();
