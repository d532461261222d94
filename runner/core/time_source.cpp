#include "core/time_source.h"

#include "value/code_hooks.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"

#include <cinttypes>
#include <cmath>
#include <utility>

// Keeps a method callback alive as long as its time source: a collector root
// whose mark also marks the method.
struct TSCallback_GCProxy final : TBObjectBase {
    explicit TSCallback_GCProxy(const RValue* method) : TBObjectBase(0, kMemberKindUnset)
    {
        GC_EnterObject(this);
        objectKind = kObjectKindContainer;
        RValue_CopyInit(&this->method, method);
        GC_AddRootObject(this);
    }
    bool Mark(uint32_t* bitmap, int bits) override
    {
        if (!TBObjectBase::Mark(bitmap, bits))
            return false;
        GC_MarkValue(&method);
        return true;
    }

    RValue method;
};

namespace {

constexpr int32_t kFirstUserId = 3; // ids 0 to 2 are the roots
constexpr int64_t kMaxPeriod = 0x7FFFFFFFFFFFFC00; // the largest double below 2^63

int32_t g_NextId = kFirstUserId;
TimeSourceRoots g_Roots = {};

void Console(const char* text)
{
    DebugLogConsole.Output("%s", text);
}

bool IsConfigurable(const CTimeSource* s)
{
    return s->kind >= TSKIND_CONFIGURABLE;
}

CConfigurableTimeSource* AsConfigurable(CTimeSource* s)
{
    return IsConfigurable(s) ? static_cast<CConfigurableTimeSource*>(s) : nullptr;
}

bool IsAbsent(CTimeSource* s)
{
    CConfigurableTimeSource* c = s != nullptr ? AsConfigurable(s) : nullptr;
    return s == nullptr || (c != nullptr && c->marked);
}

// Changes `from` into `to` for the node (when stateful) and each descendant on its own.
void TransitionState(CTimeSource* node, int32_t from, int32_t to)
{
    if (node->kind >= TSKIND_STATEFUL) {
        auto* s = static_cast<CStatefulTimeSource*>(node);
        if (s->state == from)
            s->state = to;
    }
    for (CConfigurableTimeSource* child : node->children)
        TransitionState(child, from, to);
}

void StopRecursive(CConfigurableTimeSource* s)
{
    if (s->state != TSSTATE_INITIAL && s->repsRemaining != 0) {
        s->state = TSSTATE_STOPPED;
        s->elapsed = 0;
    }
    for (CConfigurableTimeSource* child : s->children)
        StopRecursive(child);
}

// The kinds an operation accepts, as a mask of 1 << kind.
enum : uint32_t {
    kAnyKind = 0xF,
    kStatefulKinds = 1u << TSKIND_STATEFUL | 1u << TSKIND_CONFIGURABLE,
    kUserKinds = 1u << TSKIND_CONFIGURABLE | 1u << TSKIND_SELF_DESTRUCTING,
};

// The source of an id, or null with the console line that says why.
CTimeSource* FindReported(int32_t id, uint32_t kinds, const char* refusal)
{
    CTimeSource* s = TimeSource_Find(id);
    if (s == nullptr) {
        DebugLogConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
        return nullptr;
    }
    if ((kinds >> s->kind & 1) == 0) {
        if (refusal != nullptr)
            Console(refusal);
        return nullptr;
    }
    return s;
}

CConfigurableTimeSource* FindUser(int32_t id, const char* refusal)
{
    return static_cast<CConfigurableTimeSource*>(FindReported(id, kUserKinds, refusal));
}

// Deletes a source, or only marks it while its callback runs.
void DestroySource(CConfigurableTimeSource* s)
{
    if (s->IsFiring())
        s->marked = true;
    else
        s->GetParent()->RemoveChild(s);
}

} // namespace

// --- CTimeSource -----------------------------------------------------------------------------

CTimeSource::CTimeSource(int32_t kind) : kind(kind), id(g_NextId++) {}

CTimeSource::~CTimeSource()
{
    for (CConfigurableTimeSource* child : children)
        delete child;
}

void CTimeSource::RemoveChild(CTimeSource* child)
{
    if (child != this) {
        DeleteChild(child);
        return;
    }
    std::vector<CConfigurableTimeSource*> gone;
    gone.swap(children);
    for (CConfigurableTimeSource* c : gone)
        delete c;
}

CTimeSource* CTimeSource::FindFiring()
{
    for (CConfigurableTimeSource* child : children)
        if (CTimeSource* f = child->FindFiring())
            return f;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    if (recursive)
        for (CConfigurableTimeSource* child : children)
            child->MarkForDestruction(true);
}

CTimeSource* CTimeSource::FindById(int32_t wanted)
{
    if (id == wanted)
        return this;
    for (CConfigurableTimeSource* child : children)
        if (CTimeSource* f = child->FindById(wanted))
            return f;
    return nullptr;
}

void CTimeSource::DeleteChild(CTimeSource* child)
{
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] == child) {
            children.erase(children.begin() + ptrdiff_t(i));
            delete child;
            return;
        }
    }
}

void CTimeSource::PropagateDelta()
{
    const int64_t d = delta;
    for (CConfigurableTimeSource* child : children)
        child->Advance(d);
    delta = 0;
}

int32_t CTimeSource::CountNodes() const
{
    int32_t n = 1;
    for (const CConfigurableTimeSource* child : children)
        n += child->CountNodes();
    return n;
}

void CTimeSource::SetStateRecursive(int32_t state)
{
    if (kind >= TSKIND_STATEFUL)
        static_cast<CStatefulTimeSource*>(this)->state = state;
    for (CConfigurableTimeSource* child : children)
        child->SetStateRecursive(state);
}

void CTimeSource::ExpireChildren(CTimeSource* node)
{
    // Callbacks may delete siblings or add children: walk a copy, and take
    // only what is still a child (ids are never reused).
    std::vector<std::pair<CConfigurableTimeSource*, int32_t>> walk;
    walk.reserve(node->children.size());
    for (CConfigurableTimeSource* child : node->children)
        walk.emplace_back(child, child->id);
    auto stillChild = [node](CConfigurableTimeSource* c, int32_t id) {
        for (CConfigurableTimeSource* x : node->children)
            if (x == c)
                return x->id == id;
        return false;
    };
    for (auto [child, id] : walk) {
        if (!stillChild(child, id))
            continue;
        if (child->marked) {
            node->DeleteChild(child);
            continue;
        }
        if (child->state == TSSTATE_ACTIVE) {
            const int64_t remaining = child->period - child->elapsed;
            const int64_t d = child->delta;
            const bool nearest = child->expiryType == 0 && child->units == TSUNITS_SECONDS && remaining <= d &&
                                 remaining < d - remaining;
            if (child->elapsed >= child->period || nearest)
                child->Fire();
        }
        ExpireChildren(child);
        if (child->marked)
            node->DeleteChild(child);
    }
}

// --- CStatefulTimeSource ------------------------------------------------------------------------

void CStatefulTimeSource::Pause()
{
    TransitionState(this, TSSTATE_ACTIVE, TSSTATE_PAUSED);
}

void CStatefulTimeSource::Resume()
{
    TransitionState(this, TSSTATE_PAUSED, TSSTATE_ACTIVE);
}

// --- CConfigurableTimeSource ------------------------------------------------------------------------

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, int32_t kind)
    : CStatefulTimeSource(kind), parent(parent)
{
    RValue_Set(&callback, KIND_UNDEFINED, 0);
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    ReleaseCallback();
    ReleaseArguments();
}

void CConfigurableTimeSource::ReleaseCallback()
{
    if (callbackKeeper != nullptr) {
        GC_RemoveRootObject(callbackKeeper); // the collector frees it
        callbackKeeper = nullptr;
    }
    RValue_Reset(&callback);
}

void CConfigurableTimeSource::ReleaseArguments()
{
    if (arguments != nullptr) {
        GC_RemoveRootObject(RefArray_Object(arguments));
        RefArray_Release(arguments);
        arguments = nullptr;
    }
    argumentCount = 0;
}

void CConfigurableTimeSource::Advance(int64_t d)
{
    delta = d;
    if (state == TSSTATE_ACTIVE)
        elapsed += units == TSUNITS_SECONDS ? d : 1;
    for (CConfigurableTimeSource* child : children)
        child->Advance(d);
}

CTimeSource* CConfigurableTimeSource::FindFiring()
{
    return firing ? this : CTimeSource::FindFiring();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    marked = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    if (repsRemaining == 0) {
        repsRemaining = repetitions;
        elapsed = 0;
    }
    SetStateRecursive(TSSTATE_ACTIVE);
}

void CConfigurableTimeSource::Stop()
{
    StopRecursive(this);
}

void CConfigurableTimeSource::Reset()
{
    SetStateRecursive(TSSTATE_INITIAL);
    repsRemaining = repetitions;
    elapsed = 0;
    repsCompleted = 0;
}

void CConfigurableTimeSource::Fire()
{
    ++repsCompleted;
    if (repsRemaining > 0)
        --repsRemaining;
    if (repsRemaining == 0) {
        if (kind == TSKIND_SELF_DESTRUCTING)
            marked = true;
        else
            state = TSSTATE_STOPPED;
        elapsed = period;
    } else if (elapsed < period) {
        elapsed -= period; // an early firing is paid back in the next period
    } else {
        elapsed %= period;
    }
    if (g_ValueCodeHooks.callMethod == nullptr)
        return;
    // The callback may reconfigure this source: call a copy of it.
    RValue method = callback;
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    struct Firing {
        CConfigurableTimeSource* s;
        RValue* result;
        ~Firing()
        {
            s->firing = false;
            RValue_FreeIfRef(result);
        }
    } scope{this, &result};
    firing = true;
    g_ValueCodeHooks.callMethod(&method, g_pGlobalObject, g_pGlobalObject, &result, argumentCount,
                                arguments != nullptr ? arguments->items : nullptr);
}

bool CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback,
                                        const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    // Each script error leaves here; the return only happens while errors are suppressed.
    if (units != TSUNITS_SECONDS && units != TSUNITS_FRAMES) {
        Error_Report("Illegal time source unit type: %d", units);
        Console("Error: Time source units were invalid and so the period could not be validated.\n");
        Error_Report("Illegal time source unit type: %d", units);
        return false;
    }
    // NaN counts as below the minimum.
    if (units == TSUNITS_FRAMES) {
        if (!(period >= 1.0))
            Console("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (period != std::trunc(period))
            Console("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else if (!(period >= 0.000001)) {
        Console("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
    if (!RValue_IsCallable(callback)) {
        Error_Report("Time source callback must be a method or function");
        return false;
    }
    if (arguments != nullptr &&
        (RValue_Kind(arguments) != KIND_ARRAY || arguments->arr == nullptr ||
         (arguments->arr->items == nullptr && arguments->arr->length > 0))) {
        Error_Report("Time source callback arguments must be an array");
        return false;
    }
    if (repetitions == 0 || repetitions < -1) {
        Error_Report("Illegal time source repetition value: %" PRId64, repetitions);
        return false;
    }
    if (expiryType != 0 && expiryType != 1) {
        Error_Report("Illegal time source expiry type: %d", expiryType);
        return false;
    }

    const double scaled = units == TSUNITS_SECONDS ? (period >= 0.000001 ? period : 0.000001) * 1000000.0
                                                   : (period >= 1.0 ? period : 1.0);
    this->period = scaled >= double(kMaxPeriod) ? kMaxPeriod : int64_t(scaled);
    if (this->period < 1) // rounding of the smallest seconds period
        this->period = 1;
    this->units = units;
    this->repetitions = repetitions;
    this->expiryType = expiryType;

    ReleaseCallback();
    if (RValue_Kind(callback) == KIND_OBJECT) {
        callbackKeeper = new TSCallback_GCProxy(callback);
        RValue_FromCachedObject(&this->callback, callback->obj);
    } else {
        RValue_CopyInit(&this->callback, callback);
    }

    ReleaseArguments();
    if (arguments != nullptr) {
        RefArray_AddRef(arguments->arr); // the copy takes this reference from the source
        this->arguments = RefArray_CopyForOwner(arguments->arr, this, 0, INT32_MAX);
        GC_AddRootObject(RefArray_Object(this->arguments));
        argumentCount = this->arguments->length;
    }

    SetStateRecursive(TSSTATE_INITIAL);
    elapsed = 0;
    repsRemaining = repetitions;
    repsCompleted = 0;
    return true;
}

double CConfigurableTimeSource::GetPeriod() const
{
    return units == TSUNITS_SECONDS ? double(period) / 1000000.0 : double(period);
}

double CConfigurableTimeSource::GetTimeRemaining() const
{
    const int64_t left = period - elapsed > 0 ? period - elapsed : 0;
    return units == TSUNITS_SECONDS ? double(left) / 1000000.0 : double(left);
}

// --- roots and the update ---------------------------------------------------------------------

TimeSourceRoots& TimeSource_Roots()
{
    if (g_Roots.real == nullptr) {
        const int32_t next = g_NextId;
        g_NextId = 0;
        g_Roots.real = new CTimeSource(TSKIND_ROOT);
        g_Roots.game = new CStatefulTimeSource(TSKIND_STATEFUL);
        g_Roots.callLater = new CTimeSource(TSKIND_ROOT);
        g_NextId = next;
    }
    return g_Roots;
}

void TimeSources_Free()
{
    TimeSourceRoots& r = TimeSource_Roots();
    for (CTimeSource* root : {r.real, static_cast<CTimeSource*>(r.game), r.callLater}) {
        root->RemoveChild(root);
        root->delta = 0;
    }
    r.game->state = TSSTATE_INITIAL;
}

void TimeSources_AdvanceRealTime(int64_t microseconds)
{
    TimeSourceRoots& r = TimeSource_Roots();
    r.real->Advance(microseconds);
    r.callLater->Advance(microseconds);
}

void TimeSources_Update(int64_t deltaTime)
{
    TimeSourceRoots& r = TimeSource_Roots();
    r.real->PropagateDelta();
    r.callLater->PropagateDelta();
    r.game->Advance(deltaTime);
    r.game->PropagateDelta();
    CTimeSource::ExpireChildren(r.real);
    CTimeSource::ExpireChildren(r.callLater);
    CTimeSource::ExpireChildren(r.game);
}

CConfigurableTimeSource* CreateConfigurableTimeSource(CTimeSource* parent, double period, int32_t units,
                                                      const RValue* callback, const RValue* arguments,
                                                      int64_t repetitions, int32_t expiryType)
{
    auto* s = new CConfigurableTimeSource(parent);
    struct Guard {
        CConfigurableTimeSource* s;
        ~Guard() { delete s; } // a refused configuration (also by a script error)
    } guard{s};
    if (!s->Configure(period, units, callback, arguments, repetitions, expiryType))
        return nullptr;
    guard.s = nullptr;
    parent->children.push_back(s);
    return s;
}

CConfigurableTimeSource* CreateSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units,
                                                         const RValue* callback, bool loop)
{
    auto* s = new CSelfDestructingTimeSource(parent);
    struct Guard {
        CConfigurableTimeSource* s;
        ~Guard() { delete s; }
    } guard{s};
    if (!s->Configure(period, units, callback, nullptr, loop ? -1 : 1, 1))
        return nullptr;
    guard.s = nullptr;
    s->state = TSSTATE_ACTIVE; // a call_later source runs at once
    parent->children.push_back(s);
    return s;
}

// --- the operations behind the built-ins ---------------------------------------------------------

CTimeSource* TimeSource_Find(int32_t id)
{
    TimeSourceRoots& r = TimeSource_Roots();
    CTimeSource* s = r.real->FindById(id);
    if (s == nullptr)
        s = r.game->FindById(id);
    return IsAbsent(s) ? nullptr : s;
}

bool TimeSource_Exists(int32_t id)
{
    return TimeSource_Find(id) != nullptr;
}

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    CTimeSource* parent = FindReported(parentId, kAnyKind, nullptr);
    if (parent == nullptr)
        return -1;
    CConfigurableTimeSource* s =
        CreateConfigurableTimeSource(parent, period, units, callback, arguments, repetitions, expiryType);
    if (s == nullptr) {
        Console("Error: Failed to create the time source\n");
        return -1;
    }
    return s->id;
}

void TimeSource_Destroy(int32_t id)
{
    CConfigurableTimeSource* s = FindUser(id, "Error: Cannot destroy a built-in time source\n");
    if (s == nullptr)
        return;
    if (!s->children.empty()) {
        DebugLogConsole.Output(
            "Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        return;
    }
    DestroySource(s);
}

void TimeSource_DestroyTree(int32_t id)
{
    CTimeSource* s = FindReported(id, kAnyKind, nullptr);
    if (s == nullptr)
        return;
    if (s->FindFiring() != nullptr)
        s->MarkForDestruction(true);
    else
        s->GetParent()->RemoveChild(s);
}

namespace {
constexpr const char* kStatelessRefusal = "Error: Cannot change the state of a stateless built-in time source\n";
constexpr const char* kResetRefusal = "Error: Cannot reset a built-in time source\n";

CStatefulTimeSource* FindStateful(int32_t id)
{
    return static_cast<CStatefulTimeSource*>(FindReported(id, kStatefulKinds, kStatelessRefusal));
}
} // namespace

void TimeSource_Start(int32_t id)
{
    if (CStatefulTimeSource* s = FindStateful(id))
        s->Start();
}

void TimeSource_Stop(int32_t id)
{
    if (CConfigurableTimeSource* s = FindUser(id, "Error: Cannot stop a built-in time source\n"))
        s->Stop();
}

void TimeSource_Pause(int32_t id)
{
    if (CStatefulTimeSource* s = FindStateful(id))
        s->Pause();
}

void TimeSource_Resume(int32_t id)
{
    if (CStatefulTimeSource* s = FindStateful(id))
        s->Resume();
}

void TimeSource_Reset(int32_t id)
{
    if (CConfigurableTimeSource* s = FindUser(id, kResetRefusal))
        s->Reset();
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiryType)
{
    if (CConfigurableTimeSource* s = FindUser(id, kResetRefusal))
        s->Configure(period, units, callback, arguments, repetitions, expiryType);
}

int32_t TimeSource_GetState(int32_t id)
{
    CStatefulTimeSource* s = static_cast<CStatefulTimeSource*>(FindReported(id, kStatefulKinds, nullptr));
    return s != nullptr ? s->state : -1;
}

namespace {
// A user source's value, or -1 for a bad id or kind.
template <class T>
T UserValue(int32_t id, T (CConfigurableTimeSource::*get)() const)
{
    const CConfigurableTimeSource* s = FindUser(id, nullptr);
    return s != nullptr ? (s->*get)() : T(-1);
}
} // namespace

double TimeSource_GetPeriod(int32_t id)
{
    return UserValue(id, &CConfigurableTimeSource::GetPeriod);
}

double TimeSource_GetTimeRemaining(int32_t id)
{
    return UserValue(id, &CConfigurableTimeSource::GetTimeRemaining);
}

int64_t TimeSource_GetRepsCompleted(int32_t id)
{
    return UserValue(id, &CConfigurableTimeSource::GetRepsCompleted);
}

int64_t TimeSource_GetRepsRemaining(int32_t id)
{
    return UserValue(id, &CConfigurableTimeSource::GetRepsRemaining);
}

int32_t TimeSource_GetUnits(int32_t id)
{
    return UserValue(id, &CConfigurableTimeSource::GetUnits);
}

int32_t TimeSource_GetParent(int32_t id)
{
    CConfigurableTimeSource* s = FindUser(id, nullptr);
    return s != nullptr ? s->GetParent()->id : -1;
}

const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id)
{
    CTimeSource* s = FindReported(id, kAnyKind, nullptr);
    return s != nullptr ? &s->GetChildren() : nullptr;
}

int32_t CallLater_Create(double period, int32_t units, const RValue* callback, bool loop)
{
    CConfigurableTimeSource* s =
        CreateSelfDestructingTimeSource(TimeSource_Roots().callLater, period, units, callback, loop);
    if (s == nullptr) {
        Console("Error: Failed to create the time source\n");
        return -1;
    }
    return s->id;
}

void CallLater_Cancel(int32_t id)
{
    CTimeSource* s = TimeSource_Roots().callLater->FindById(id);
    if (IsAbsent(s)) {
        DebugLogConsole.Output("Error: Index %d does not correspond to an existing time source\n", id);
        return;
    }
    if (!IsConfigurable(s)) {
        Console("Error: Cannot destroy a built-in time source\n");
        return;
    }
    DestroySource(static_cast<CConfigurableTimeSource*>(s));
}

int32_t TimeSource_CountUser()
{
    TimeSourceRoots& r = TimeSource_Roots();
    return r.real->CountNodes() + r.game->CountNodes() + r.callLater->CountNodes() - 3;
}

double Time_BpmSecondsConvert(double x)
{
    return x > 0.0 ? 60.0 / x : INFINITY;
}
