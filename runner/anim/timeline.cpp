#include "anim/timeline.h"

#include "builtins/resource_builtins.h"
#include "code/code_entry.h"
#include "code/game_image.h"
#include "core/event_phases.h"
#include "core/game_data.h"
#include "core/objects.h"
#include "value/error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// --- the timeline -------------------------------------------------------------------------------

namespace {

constexpr uint32_t kActionCodeIndexAt = 32;

// An event record: its action list {count, offsets}; the code index lies at
// byte 32 of the first action. False when the list or the action leaves the image.
bool ReadEvent(const GameDataImage& image, uint32_t at, CEvent** event)
{
    uint32_t count;
    GameDataSpan actions;
    if (!image.List(at, &count, &actions))
        return false;
    CCode* code = nullptr;
    if (count > 0) {
        const uint32_t action = actions.Word(0);
        int32_t index;
        if (action > UINT32_MAX - kActionCodeIndexAt || !image.Read(action + kActionCodeIndexAt, &index))
            return false;
        code = EventCode_Create(index);
    }
    *event = new CEvent{code, -1};
    return true;
}

} // namespace

void CTimeLine::Release(MomentCode code)
{
    // Script slots are not objects.
    if (code == 0 || (code & 1) != 0)
        return;
    auto* event = reinterpret_cast<CEvent*>(code);
    delete event->code;
    delete event;
}

void CTimeLine::Clear()
{
    for (const Moment& m : moments)
        Release(m.code);
    std::vector<Moment>().swap(moments);
}

bool CTimeLine::LoadFromData(const GameDataImage& image, uint32_t record)
{
    Clear();
    uint32_t n;
    if (record > UINT32_MAX - 8 || !image.Read(record + 4, &n) || n > (image.size - record - 8) / 8)
        return false;
    moments.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t step;
        uint32_t at;
        CEvent* event;
        image.Read(record + 8 + 8 * i, &step);
        image.Read(record + 12 + 8 * i, &at);
        if (!ReadEvent(image, at, &event)) {
            Clear();
            return false;
        }
        moments.push_back({step, reinterpret_cast<MomentCode>(event)});
    }
    return true;
}

void CTimeLine::AddMomentScript(int32_t step, int32_t script)
{
    int32_t at = LastMomentAtOrBefore(step);
    if (at >= 0 && moments[size_t(at)].step == step)
        return;
    moments.insert(moments.begin() + (at + 1), Moment{step, ScriptCode(script)});
}

// The moment's code is replaced: adding a script at a step means that
// script runs there.
void CTimeLine::SetMomentScript(int32_t step, int32_t script)
{
    const int32_t n = FindMoment(step);
    if (n < 0)
        return;
    Release(moments[size_t(n)].code);
    moments[size_t(n)].code = ScriptCode(script);
}

void CTimeLine::DeleteMoment(int32_t step)
{
    if (moments.empty())
        return;
    const int32_t n = std::min(FirstMomentAtOrAfter(step), MomentCount() - 1);
    if (moments[size_t(n)].step != step)
        return;
    Release(moments[size_t(n)].code);
    for (size_t i = size_t(n); i + 1 < moments.size(); ++i)
        moments[i] = moments[i + 1];
    moments.back().code = 0; // its step stays: the list stays in order
}

int32_t CTimeLine::FindMoment(int32_t step) const
{
    for (size_t i = 0; i < moments.size(); ++i)
        if (moments[i].step == step)
            return int32_t(i);
    return -1;
}

int32_t CTimeLine::FirstMomentAtOrAfter(double x) const
{
    const auto it = std::partition_point(moments.begin(), moments.end(),
                                         [x](const Moment& m) { return double(m.step) < x; });
    return int32_t(it - moments.begin());
}

int32_t CTimeLine::LastMomentAtOrBefore(double x) const
{
    const auto it = std::partition_point(moments.begin(), moments.end(),
                                         [x](const Moment& m) { return double(m.step) <= x; });
    return int32_t(it - moments.begin()) - 1;
}

CTimeLine::MomentCode CTimeLine::GetMomentEvent(int32_t n) const
{
    return n >= 0 && n < MomentCount() ? moments[size_t(n)].code : 0;
}

int32_t CTimeLine::GetMomentTime(int32_t n) const
{
    return n >= 0 && n < MomentCount() ? moments[size_t(n)].step : 0;
}

// Moment code is native or prepared with the code table: nothing can fail.
bool CTimeLine::PrepareMoments() const { return true; }

// --- the table ----------------------------------------------------------------------------------

namespace {

struct TimeLineSlot {
    std::unique_ptr<CTimeLine> timeline;
    std::string name;
};

std::vector<TimeLineSlot>& Table()
{
    static std::vector<TimeLineSlot> table;
    return table;
}

std::string NewTimeLineName(size_t index)
{
    char text[32];
    std::snprintf(text, sizeof text, "__newtimeline%zu", index);
    return text;
}

} // namespace

void TimeLine_InitTable() { TimeLine_FreeAll(); }

void TimeLine_FreeAll() { std::vector<TimeLineSlot>().swap(Table()); }

bool TimeLines_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return false;
    std::vector<TimeLineSlot>& table = Table();
    table.clear();
    table.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offsets.Word(i);
        if (at == 0)
            continue;
        uint32_t nameAt;
        const char* name = nullptr;
        auto timeline = std::make_unique<CTimeLine>();
        if (!image.Read(at, &nameAt) || !image.Text(nameAt, &name) || !timeline->LoadFromData(image, at)) {
            table.clear(); // nothing half-read stays
            return false;
        }
        table[i].timeline = std::move(timeline);
        // A record without a name text is named like a new timeline.
        table[i].name = name != nullptr ? name : NewTimeLineName(i);
    }
    return true;
}

int32_t TimeLine_Add()
{
    std::vector<TimeLineSlot>& table = Table();
    const size_t index = table.size();
    table.push_back({std::make_unique<CTimeLine>(), NewTimeLineName(index)});
    return int32_t(index);
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index))
        return false;
    std::vector<TimeLineSlot>& table = Table();
    table.erase(table.begin() + index);
    table.emplace_back(); // the table keeps its length
    return true;
}

CTimeLine* TimeLine_Data(int32_t index)
{
    const std::vector<TimeLineSlot>& table = Table();
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].timeline.get() : nullptr;
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Data(index) != nullptr; }

const char* TimeLine_GetName(int32_t index)
{
    return TimeLine_Exists(index) ? Table()[size_t(index)].name.c_str() : "<undefined>";
}

int32_t TimeLine_FindByName(const char* name)
{
    const std::vector<TimeLineSlot>& table = Table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].timeline && table[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t TimeLine_GetCount() { return int32_t(Table().size()); }

int32_t TimeLine_Count()
{
    return int32_t(std::count_if(Table().begin(), Table().end(), [](const TimeLineSlot& s) { return bool(s.timeline); }));
}

bool TimeLine_Prepare()
{
    const std::vector<TimeLineSlot>& table = Table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].timeline && !table[i].timeline->PrepareMoments())
            return false;
    return true;
}

// --- start-up -----------------------------------------------------------------------------------

void TimeLines_Install()
{
    static constexpr ChunkReader kReader = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!TimeLines_Load(chunk, image))
            GameData_Fatal("Error attempting to load wad file: the TMLN chunk was refused\n");
    };
    GameData_SetChunkReader(GameData_Tag("TMLN"), kReader);
    g_GameLoadHooks.timeLineInitTable = TimeLine_InitTable;
    g_GameLoadHooks.timeLinePrepare = TimeLine_Prepare;
    g_GameLoadHooks.timeLineFreeAll = TimeLine_FreeAll;
    g_ErrorHooks.timelineName = TimeLine_GetName;

    EventPhaseHooks& h = g_EventPhaseHooks;
    h.timelineMomentCount = [](int32_t t) {
        const CTimeLine* line = TimeLine_Data(t);
        return line != nullptr ? line->MomentCount() : -1;
    };
    h.timelineMomentTime = [](int32_t t, int32_t m) {
        const CTimeLine* line = TimeLine_Data(t);
        return line != nullptr ? float(line->GetMomentTime(m)) : 0.0f;
    };
    h.timelineFirstAtOrAfter = [](int32_t t, float x) {
        const CTimeLine* line = TimeLine_Data(t);
        return line != nullptr ? line->FirstMomentAtOrAfter(x) : 0;
    };
    h.timelineLastAtOrBefore = [](int32_t t, float x) {
        const CTimeLine* line = TimeLine_Data(t);
        return line != nullptr ? line->LastMomentAtOrBefore(x) : -1;
    };
    h.timelineMomentEntry = [](int32_t t, int32_t m) -> uintptr_t {
        const CTimeLine* line = TimeLine_Data(t);
        return line != nullptr ? line->GetMomentEvent(m) : 0;
    };
    ResourceBuiltins_AddTable(TimeLineBuiltins_Table);
}
