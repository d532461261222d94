#include "code/profiler.h"

#include "code/builtin_functions.h"
#include "code/code_entry.h"
#include "code/reply_writer.h"
#include "code/script_table.h"
#include "value/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

ProfilerHooks g_ProfilerHooks{};
bool g_ProfilerActive = false;

namespace {

// The interpreter's call sites remember whether their call opens a sample:
// a switch of the profiler sends them to look again.
void SetActive(bool active)
{
    if (g_ProfilerActive != active) {
        g_ProfilerActive = active;
        Script_ForgetCalls();
    }
}

const char* const kMarkerNames[MARKER_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

const char* const kPlatformNames[] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP",
};
constexpr int kOsType = 0;

struct Node {
    uint32_t key = 0; // category in the top 4 bits, index in the low 28
    uint64_t calls = 0;
    uint64_t total = 0;
    int32_t firstChild = -1, nextSibling = -1;
    int32_t frameTime = 0;
};
struct Sample {
    int32_t category, index, node;
    int64_t start;
};

struct Profiler {
    uint64_t overhead = 0;
    std::vector<Sample> stack;
    std::vector<Node> nodes;
    bool initialised = false, enabled = false, paused = false, inFrame = false, streamMode = false,
         fileMode = false;
    std::string dumpFile;
    uint64_t lastDump = 0;
    std::vector<std::string> codeNames;
    bool namesBuilt = false;
    int32_t interval = 0;
    int32_t frameCount = 0;
    uint64_t frameStart = 0, frameTotal = 0, frameToFrame = 0, stepStart = 0, stepTotal = 0, lastStep = 0;
    int32_t current = 0;
    std::vector<int32_t> stream;
} s_p;

uint32_t Key(int32_t category, int32_t index) { return (uint32_t(category) << 28) | (uint32_t(index) & 0x0FFFFFFFu); }

int64_t Now() { return g_ProfilerHooks.now != nullptr ? g_ProfilerHooks.now() : 0; }

void ResetTree()
{
    s_p.stack.clear();
    s_p.nodes.clear();
    s_p.nodes.push_back(Node{});
    s_p.current = 0;
}

// The child of the current node with this key, appended when there is none.
int32_t ChildOf(int32_t parent, uint32_t key)
{
    int32_t last = -1;
    for (int32_t n = s_p.nodes[size_t(parent)].firstChild; n >= 0; n = s_p.nodes[size_t(n)].nextSibling) {
        if (s_p.nodes[size_t(n)].key == key)
            return n;
        last = n;
    }
    Node node;
    node.key = key;
    s_p.nodes.push_back(node);
    const int32_t added = int32_t(s_p.nodes.size() - 1);
    if (last < 0)
        s_p.nodes[size_t(parent)].firstChild = added;
    else
        s_p.nodes[size_t(last)].nextSibling = added;
    return added;
}

void Line(FILE* f, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, f);
    std::fputc('\n', f);
}

std::string RowName(uint32_t key)
{
    const int32_t category = int32_t(key >> 28);
    const int32_t index = int32_t(key & 0x0FFFFFFFu);
    if (category == PROFILE_MARKER) {
        const char* name = Profiler_MarkerName(index);
        return std::string("[") + (name != nullptr ? name : "<?>") + "]";
    }
    if (category == PROFILE_CODE) {
        if (index < Code_Count() && size_t(index) < s_p.codeNames.size() && !s_p.codeNames[size_t(index)].empty())
            return s_p.codeNames[size_t(index)];
        return "<?>";
    }
    if (category == PROFILE_BUILTIN) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine;
        int argc;
        if (index < BuiltinFunction_Count() && BuiltinFunction_GetEntry(index, &entry, &routine, &argc) &&
            entry != nullptr)
            return entry->name;
    }
    return "<?>";
}

void BuildCodeNames()
{
    s_p.namesBuilt = true;
    const int32_t count = Code_Count();
    s_p.codeNames.assign(size_t(std::max(count, 0)), std::string());
    for (CCode* c = CodeList_First(); c != nullptr; c = c->next)
        if (c->index >= 0 && c->index < count && c->name != nullptr)
            s_p.codeNames[size_t(c->index)] = c->name;
}

} // namespace

const char* Profiler_MarkerName(int32_t marker)
{
    return marker >= 0 && marker < MARKER_COUNT ? kMarkerNames[marker] : nullptr;
}

void Profiler_Init(const char* dumpFile, int32_t intervalSeconds, bool layered)
{
    s_p = Profiler{};
    s_p.initialised = true;
    s_p.fileMode = dumpFile != nullptr;
    s_p.streamMode = dumpFile == nullptr && !layered;
    s_p.interval = intervalSeconds;
    s_p.stack.reserve(10);
    s_p.nodes.reserve(128);
    SetActive(false);
    ResetTree();
    if (s_p.streamMode)
        s_p.stream.reserve(32768);
    if (s_p.fileMode) {
        s_p.enabled = true;
        // A bare name goes into the save area; a path is used as it stands.
        if (std::strpbrk(dumpFile, "/\\") == nullptr && g_ProfilerHooks.savePath != nullptr) {
            char path[1024];
            g_ProfilerHooks.savePath(path, sizeof path, dumpFile);
            s_p.dumpFile = path;
        } else {
            s_p.dumpFile = dumpFile;
        }
    }
}

int64_t Profiler_StartFrame()
{
    if (!s_p.enabled || s_p.paused) {
        SetActive(false);
        s_p.frameStart = 0;
        return 0;
    }
    SetActive(true);
    s_p.inFrame = true;
    const int64_t previousOverhead = int64_t(s_p.overhead);
    s_p.overhead = 0;
    s_p.stack.clear();
    s_p.current = 0;
    const uint64_t now = uint64_t(Now());
    if (s_p.frameStart != 0)
        s_p.frameToFrame += now - s_p.frameStart;
    s_p.frameStart = now;
    return previousOverhead;
}

void Profiler_Begin(int32_t category, int32_t index)
{
    const int64_t t0 = Now();
    const int32_t node = ChildOf(s_p.current, Key(category, index));
    s_p.current = node;
    s_p.stack.push_back(Sample{category, index, node, 0});
    const int64_t t1 = Now();
    s_p.overhead += uint64_t(t1 - t0);
    s_p.stack.back().start = t1 - int64_t(s_p.overhead);
}

void Profiler_End()
{
    if (s_p.stack.empty())
        return;
    const int64_t now = Now() - int64_t(s_p.overhead);
    const Sample top = s_p.stack.back();
    s_p.stack.pop_back();
    Node& node = s_p.nodes[size_t(top.node)];
    const uint32_t spent = uint32_t(now - top.start);
    node.calls += 1;
    node.total += spent;
    node.frameTime += int32_t(spent);
    s_p.current = s_p.stack.empty() ? 0 : s_p.stack.back().node;
}

void Profiler_BeginStep()
{
    s_p.stepStart = uint64_t(Now()) - s_p.overhead;
    s_p.lastStep = 0;
    Profiler_Begin(PROFILE_MARKER, MARKER_DoAStep);
}

void Profiler_EndStep()
{
    Profiler_End();
    s_p.lastStep = uint64_t(Now()) - s_p.overhead - s_p.stepStart;
    s_p.stepTotal += s_p.lastStep;
}

void Profiler_EndFrame()
{
    s_p.inFrame = false;
    if (!g_ProfilerActive)
        return;
    ++s_p.frameCount;
    const uint64_t now = uint64_t(Now());
    const uint64_t frameTime = now - s_p.overhead - s_p.frameStart;
    s_p.frameTotal += frameTime;
    if (s_p.streamMode) {
        const int32_t n = int32_t(s_p.nodes.size());
        s_p.stream.push_back(int32_t(frameTime));
        s_p.stream.push_back(int32_t(s_p.lastStep));
        s_p.stream.push_back(n);
        if (n >= 2) {
            for (Node& node : s_p.nodes) {
                const uint32_t key = node.key >> 28;
                s_p.stream.push_back(int32_t(key * 100000u + (node.key & 0x0FFFFFFFu)));
                s_p.stream.push_back(node.frameTime);
                node.frameTime = 0;
                s_p.stream.push_back(int32_t((uint32_t(uint16_t(node.nextSibling)) << 16) |
                                             uint32_t(uint16_t(node.firstChild))));
            }
        }
    }
    if (s_p.fileMode && s_p.interval > 0) {
        if (s_p.lastDump == 0) {
            s_p.lastDump = now;
        } else if (now - s_p.lastDump > uint64_t(s_p.interval) * 1000000u) {
            Profiler_Dump();
            s_p.lastDump = now;
        }
    }
}

void Profiler_SetEnabled(bool enabled)
{
    s_p.enabled = enabled;
    if (!enabled)
        SetActive(false);
}

void Profiler_SetPaused(bool paused)
{
    s_p.paused = paused;
    if (paused)
        SetActive(false);
}

int32_t Profiler_FrameCount() { return s_p.frameCount; }

void Profiler_WriteFrameData(CReplyWriter& out)
{
    if (s_p.inFrame || s_p.frameCount == 0) {
        out.S32(0);
        return;
    }
    out.S32(s_p.frameCount);
    out.F32(float(s_p.frameTotal) / 1000.0f);
    out.F32(float(s_p.stepTotal) / 1000.0f);
    out.F32(float(s_p.frameToFrame) / 1000.0f);
    const int32_t n = int32_t(s_p.nodes.size());
    out.S32(n);
    if (n >= 2) {
        for (const Node& node : s_p.nodes) {
            out.U32((node.key >> 28) * 100000u + (node.key & 0x0FFFFFFFu));
            out.U32(uint32_t(node.calls));
            out.U32(uint32_t(node.total));
            out.S32(node.firstChild);
            out.S32(node.nextSibling);
        }
    }
    if (s_p.streamMode) {
        out.U32(1);
        out.Raw(s_p.stream.data(), s_p.stream.size() * 4);
        s_p.stream.clear();
    } else {
        out.U32(0);
    }
    s_p.frameCount = 0;
    s_p.frameTotal = s_p.stepTotal = s_p.frameToFrame = 0;
    ResetTree();
}

void Profiler_Dump()
{
    FILE* f = g_ProfilerHooks.openFile != nullptr ? g_ProfilerHooks.openFile(s_p.dumpFile.c_str(), "w") : nullptr;
    DebugLogConsole.Output("Dumping profile data to %s\n", s_p.dumpFile.c_str());
    if (f == nullptr) {
        DebugLogConsole.Output("...FAILED to open file\n");
        return;
    }
    if (!s_p.namesBuilt)
        BuildCodeNames();
    // A dump before any profiled frame (an early shut-down) prints zeros, not a division by zero.
    const float frames = s_p.frameCount > 0 ? float(s_p.frameCount) : 1.0f;
    const float totalMs = float(s_p.frameTotal) / 1000.0f;
    const float averageFrame = totalMs / frames;
    const float averageStep = (float(s_p.stepTotal) / 1000.0f) / frames;

    struct Row {
        uint32_t key;
        uint64_t calls, total;
    };
    std::vector<Row> rows;
    for (size_t n = 1; n < s_p.nodes.size(); ++n) {
        const Node& node = s_p.nodes[n];
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == node.key; });
        if (it == rows.end())
            rows.push_back(Row{node.key, node.calls, node.total});
        else
            it->calls += node.calls, it->total += node.total;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });

    const char* game = g_ProfilerHooks.gameFile != nullptr ? g_ProfilerHooks.gameFile() : "";
    Line(f, "%s (%s)\n", game, kOsType < 19 ? kPlatformNames[kOsType] : "?");
    Line(f, "%-30s %d", "Frame Count:", s_p.frameCount);
    Line(f, "%-30s %d", "Frame total ms:", int(totalMs));
    Line(f, "%-30s %.2f", "Average frame time(ms):", double(averageFrame));
    Line(f, "%-30s %.2f", "Average step time(ms):", double(averageStep));
    Line(f, "");
    Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    const float milli = 0.001f;
    for (const Row& r : rows) {
        const float perFrame = float(r.total) / frames * milli;
        const float perCall = float(r.total) / float(r.calls) * milli;
        const float callsPerFrame = float(r.calls) / frames;
        Line(f, "%-50s %-12.3f %-12.3f %.3f", RowName(r.key).c_str(), double(perFrame), double(perCall),
             double(callsPerFrame));
    }
    std::fclose(f);
}

void Profiler_Finish()
{
    if (s_p.initialised && s_p.fileMode && !s_p.dumpFile.empty())
        Profiler_Dump();
}

void Profiler_Free()
{
    if (!s_p.initialised)
        return;
    s_p = Profiler{};
    SetActive(false);
}
