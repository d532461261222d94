// Timelines: lists of moments, each a step number and the code to run when
// an instance's timeline position passes it, with the table of timelines by
// index and name. Moments come from the game data (an event with its code
// entry) or from scripts (a script id). The main loop's timeline phase runs
// them through the lookups below.
#pragma once

#include <cstdint>
#include <vector>

struct CEvent;
struct GameDataImage;
struct GameDataSpan;

class CTimeLine {
public:
    CTimeLine() = default;
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;
    ~CTimeLine() { Clear(); }

    // A moment's code: a CEvent of the game data, or a script id stored as
    // (id << 1) | 1; 0 for an emptied slot.
    using MomentCode = uintptr_t;
    static MomentCode ScriptCode(int32_t script) { return (uintptr_t(intptr_t(script)) << 1) | 1u; }

    // Reads a record {name, n, n x {step, event offset}}; false when any part
    // of it leaves the image (the timeline is then empty).
    bool LoadFromData(const GameDataImage& image, uint32_t record);
    void Clear();
    // A new moment in step order running the script; nothing when the step has one.
    void AddMomentScript(int32_t step, int32_t script);
    // The moment at that step runs the script from now on.
    void SetMomentScript(int32_t step, int32_t script);
    // Removes the moment at exactly that step: later moments move down, and the
    // last slot stays, empty, with the step it had.
    void DeleteMoment(int32_t step);

    int32_t FindMoment(int32_t step) const;            // -1 when none
    int32_t FirstMomentAtOrAfter(double x) const;      // the count when every step is below x
    int32_t LastMomentAtOrBefore(double x) const;      // -1 when x is below the first step
    MomentCode GetMomentEvent(int32_t n) const;        // 0 outside the list
    int32_t GetMomentTime(int32_t n) const;            // 0 outside the list
    int32_t MomentCount() const { return int32_t(moments.size()); }
    bool PrepareMoments() const;

private:
    struct Moment {
        int32_t step;
        MomentCode code;
    };
    static void Release(MomentCode code);

    std::vector<Moment> moments; // ascending steps
};

// --- the timeline table ---
void TimeLine_InitTable();
// Reads the TMLN chunk {count, count record offsets (0: empty slot)}; false
// for a chunk or record that leaves the image (the table is then empty).
bool TimeLines_Load(const GameDataSpan& chunk, const GameDataImage& image);
int32_t TimeLine_Add();                   // a new empty timeline named "__newtimeline<index>"
bool TimeLine_Delete(int32_t index);      // later timelines move down one index
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Data(int32_t index);  // null for no timeline
const char* TimeLine_GetName(int32_t index); // "<undefined>" for no timeline
int32_t TimeLine_FindByName(const char* name);
int32_t TimeLine_GetCount();              // slots, empty ones included
int32_t TimeLine_Count();                 // timelines
bool TimeLine_Prepare();
void TimeLine_FreeAll();

// The timeline built-ins, in the resource group's order.
struct BuiltinFunctionDef;
const BuiltinFunctionDef* TimeLineBuiltins_Table(int* count);

// Hands the core the TMLN reader, the load and shut-down steps and the
// timeline phase's lookups, and the resource group the timeline built-ins.
void TimeLines_Install();
