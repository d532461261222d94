#include "builtins/debug_builtins.h"

#include "anim/timeline.h"
#include "audio/emitter.h"
#include "builtins/string_builtins.h"
#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/vm.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/window.h"
#include "data/buffer_registry.h"
#include "data/ds_registry.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "draw/surface.h"
#include "core/time_source.h"
#include "motion/mp_grid.h"
#include "motion/path.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/array.h"
#include "value/callstack.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/gc_thread.h"
#include "value/memory.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/value_text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#define DEBUG_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

DebugStatsHooks g_DebugStatsHooks{};

namespace {

constexpr size_t kWholeLine = 1024; // longer texts go out in pieces
constexpr size_t kPiece = 1023;

std::string DebugValueText(const RValue* value)
{
    if (RValue_Kind(value) == KIND_STRING)
        return RValue_StringText(value);
    TextOutput out;
    RValue_ToString(&out, value);
    std::string text = out.start != nullptr ? out.start : "";
    Memory_Free(out.start);
    return text;
}

// --- debug messages -----------------------------------------------------------------------------

DEBUG_BUILTIN(F_ShowDebugMessage)
{
    (void)result;
    if (argc < 1)
        return;
    if (RValue_Kind(&args[0]) != KIND_STRING || argc == 1) {
        DebugMessage_Print(&args[0]);
        return;
    }
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i)
        texts.emplace_back(RValue_GetStringArg(args, i));
    DebugMessage_PrintText(String_FormatPlaceholders(RValue_StringText(&args[0]), texts));
}

DEBUG_BUILTIN(F_ShowDebugMessageExt)
{
    (void)result;
    if (argc < 1 || RValue_Kind(&args[0]) != KIND_STRING) {
        Error_Report("string_build_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || RValue_Kind(&args[1]) != KIND_ARRAY || args[1].arr == nullptr) {
        Error_Report("string_build_ext :: argument 1 is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].arr;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < array->length; ++i)
        texts.emplace_back(RValue_GetStringArg(array->items, i));
    DebugMessage_PrintText(String_FormatPlaceholders(RValue_StringText(&args[0]), texts));
}

constexpr uint32_t kOverlayBit = 2;

DEBUG_BUILTIN(F_ShowDebugOverlay)
{
    (void)result;
    if (argc > 0 && RValue_GetBoolArg(args, 0))
        g_CommandLine.debugOverlay |= kOverlayBit;
    else
        g_CommandLine.debugOverlay &= ~kOverlayBit;
}

// --- debug events -------------------------------------------------------------------------------

void SetMember(TBObjectBase* object, const char* name, int64_t value)
{
    RValue* cell = TBObjectBase_GetMemberByName(object, name);
    if (cell != nullptr) {
        RValue_FreeIfRef(cell);
        RValue_FromInt64(cell, value);
    }
}

void AddStat(void* user, const char* name, int64_t value)
{
    SetMember(static_cast<TBObjectBase*>(user), name, value);
}

// Tables whose modules are not part of the runner yet hold nothing: no
// emitter can exist, so their counts are truly empty.
int32_t NoTable(int32_t* highest, int32_t* size)
{
    *highest = -1;
    *size = 0;
    return 0;
}

int32_t Buffers(int32_t* highest, int32_t* size) { return Buffer_CountUsed(highest, size); }

template <int32_t (*F)()> int32_t Only(int32_t* highest, int32_t* size)
{
    *highest = -1;
    *size = 0;
    return F();
}
int32_t Surfaces() { return Surface_Count(); }
// Without the particle module (a library alone) no particle table exists.
int32_t ParticleSystems(int32_t* highest, int32_t* size)
{
    return g_DebugStatsHooks.particleSystems != nullptr ? g_DebugStatsHooks.particleSystems(highest, size)
                                                        : NoTable(highest, size);
}
int32_t ParticleEmitters()
{
    return g_DebugStatsHooks.particleEmitters != nullptr ? g_DebugStatsHooks.particleEmitters() : 0;
}
int32_t ParticleTypes(int32_t* highest, int32_t* size)
{
    return g_DebugStatsHooks.particleTypes != nullptr ? g_DebugStatsHooks.particleTypes(highest, size)
                                                      : NoTable(highest, size);
}

struct ResourceRow {
    const char* prefix;
    const char* line;
    int32_t (*count)(int32_t* highest, int32_t* size);
    bool full; // MaxIndex and ArrayAllocatedSize too
};

constexpr ResourceRow kResourceRows[] = {
    {"list", "DS Lists: %d\n", DS_List_CountUsed, true},
    {"map", "DS Maps: %d\n", DS_Map_CountUsed, true},
    {"queue", "DS Queues: %d\n", DS_Queue_CountUsed, true},
    {"grid", "DS Grids: %d\n", DS_Grid_CountUsed, true},
    {"priority", "DS Priority: %d\n", DS_Priority_CountUsed, true},
    {"stack", "DS Stacks: %d\n", DS_Stack_CountUsed, true},
    {"mpGrid", "MP Grids: %d\n", Grid_CountLive, true},
    {"buffer", "Buffers: %d\n", Buffers, true},
    {"surface", "Surfaces: %d\n", Only<Surfaces>, false},
    {"audioEmitter", "Audio Emitters: %d\n", Audio_CountEmitters, true},
    {"partSystem", "Particle Systems: %d\n", ParticleSystems, true},
    {"partEmitter", "Particle Emitters: %d\n", Only<ParticleEmitters>, false},
    {"partType", "Particle Types: %d\n", ParticleTypes, true},
    {"timeSource", "Time Sources: %d\n", Only<TimeSource_CountUser>, false},
    {"sprite", "Sprites: %d\n", Only<Sprite_CountUsed>, false},
    {"path", "Paths: %d\n", Only<Path_Count>, false},
    {"font", "Fonts: %d\n", Only<Font_Count>, false},
    {"room", "Rooms: %d\n", Only<Room_CountUsed>, false},
    {"timeline", "Timelines: %d\n", Only<TimeLine_Count>, false},
};

void ResourceCounts(TBObjectBase* object, bool quiet)
{
    if (!quiet)
        DebugLogConsole.Output("Resource Counts\n");
    for (const ResourceRow& row : kResourceRows) {
        int32_t highest = -1, size = 0;
        const int32_t count = row.count(&highest, &size);
        const std::string prefix = row.prefix;
        SetMember(object, (prefix + "Count").c_str(), count);
        if (row.full) {
            SetMember(object, (prefix + "MaxIndex").c_str(), highest);
            SetMember(object, (prefix + "ArrayAllocatedSize").c_str(), size);
        }
        if (!quiet)
            DebugLogConsole.Output(row.line, count);
    }
    if (g_RunRoom != nullptr) {
        SetMember(object, "instanceCount", g_RunRoom->active.count);
        if (!quiet)
            DebugLogConsole.Output("Instances: %d\n", g_RunRoom->active.count);
    }
}

// The process's own anonymous resident bytes (what no file backs); -1 when
// the kernel does not tell.
int64_t PrivateBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) {
            long long kb = 0;
            if (std::sscanf(line.c_str() + 8, "%lld", &kb) == 1)
                return int64_t(kb) * 1024;
        }
    return -1;
}

struct DebugCommand {
    const char* name;
    size_t compared; // 0: the whole name
    void (*act)(TBObjectBase* result, bool quiet);
};

// Matched by prefix in this order; the first match acts.
const DebugCommand kDebugCommands[] = {
    {"DumpMemory", 6, [](TBObjectBase* r, bool quiet) { Memory_DumpStats(AddStat, r, quiet); }},
    // Left out on purpose: "CrashNow" would end the process for any script.
    {"gg_callback", 0, [](TBObjectBase*, bool) {}},
    // The interpreter reads its own switch (the start-up copies the option into it).
    {"VMTraceOn", 0, [](TBObjectBase*, bool) { g_CommandLine.vmTrace = g_VMDisassembleOnRun = true; }},
    {"VMTraceOff", 0, [](TBObjectBase*, bool) { g_CommandLine.vmTrace = g_VMDisassembleOnRun = false; }},
    {"VMBadRefsIgnore", 0, [](TBObjectBase*, bool) { g_CommandLine.badRefsIgnore = true; }},
    {"VMBadRefsCrash", 0, [](TBObjectBase*, bool) { g_CommandLine.badRefsIgnore = false; }},
    {"MultithreadGCOn", 0, [](TBObjectBase*, bool) { g_GCThreadOption = true; }},
    {"MultithreadGCOff", 15, [](TBObjectBase*, bool) { g_GCThreadOption = false; }},
    {"OutputDebugOn", 0, [](TBObjectBase*, bool) { g_ConsoleSettings.debugString = true; }},
    {"OutputDebugOff", 0, [](TBObjectBase*, bool) { g_ConsoleSettings.debugString = false; }},
    {"BreakOnError", 0, [](TBObjectBase*, bool) { g_ErrorBreakOnError = true; }},
    {"ResourceCounts", 0, ResourceCounts},
    {"GetUsedMem", 0, [](TBObjectBase* r, bool) { SetMember(r, "usedMem", PrivateBytes()); }},
};

DEBUG_BUILTIN(F_DebugEvent)
{
    RValue_FreeIfRef(&result);
    RValue_NewStruct(&result);
    if (argc < 1)
        return;
    const std::string command = RValue_GetStringArg(args, 0);
    Memory_LogEvent("%s", command.c_str());
    const bool quiet = argc == 2 && RValue_GetBoolArg(args, 1);
    for (const DebugCommand& c : kDebugCommands) {
        const size_t n = c.compared != 0 ? c.compared : std::strlen(c.name);
        if (command.compare(0, n, c.name, n) == 0) {
            c.act(result.obj, quiet);
            break;
        }
    }
}

RefDynamicArrayOfRValue* NewArray(int32_t n)
{
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * size_t(n), MEM_HERE, true));
    array->length = n;
    return array;
}

// --- the call stack -----------------------------------------------------------------------------

DEBUG_BUILTIN(F_DebugGetCallstack)
{
    const int32_t maximum = argc > 0 ? RValue_GetInt32Arg(args, 0) : 100;
    std::vector<std::string> frames;
    for (const StackFrame* f = g_pCallStack; f != nullptr && int32_t(frames.size()) < maximum; f = f->previous) {
        const char* name = f->name != nullptr ? f->name : "";
        frames.push_back(f->line < 0 ? std::string(name) : std::string(name) + ":" + std::to_string(f->line + 1));
    }
    const int32_t n = int32_t(frames.size()) + 1;
    RefDynamicArrayOfRValue* array = NewArray(n);
    for (size_t i = 0; i < frames.size(); ++i)
        RValue_CreateString(&array->items[i], frames[i].c_str());
    RValue_FromReal(&array->items[n - 1], 0);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
}

// --- the collector ------------------------------------------------------------------------------

DEBUG_BUILTIN(F_GCCollect)
{
    (void)result, (void)argc, (void)args;
    GC_RequestCollect();
}

DEBUG_BUILTIN(F_GCEnable)
{
    (void)result, (void)argc;
    g_GCSettings.automatic = RValue_GetBoolArg(args, 0);
}

DEBUG_BUILTIN(F_GCIsEnabled)
{
    (void)argc, (void)args;
    RValue_AssignReal(&result, g_GCSettings.automatic ? 1 : 0);
}

DEBUG_BUILTIN(F_GCTargetFrameTime)
{
    (void)result, (void)argc;
    GC_SetTimeBudget(RValue_GetInt64Arg(args, 0));
}

DEBUG_BUILTIN(F_GCGetTargetFrameTime)
{
    (void)argc, (void)args;
    RValue_AssignInt64(&result, g_GCSettings.timeBudget);
}

DEBUG_BUILTIN(F_GCGetStats)
{
    (void)argc, (void)args;
    GCStats stats{};
    GC_GetStats(&stats);
    RValue_FreeIfRef(&result);
    RValue_NewStruct(&result);
    TBObjectBase* s = result.obj;
    const bool known = stats.valid && stats.generationCollected >= 0 && stats.generationCollected < kGenerationCount;
    const struct {
        const char* name;
        double value;
    } members[] = {
        {"objects_touched", known ? double(stats.objectsTouched) : 0},
        {"objects_collected", known ? double(stats.objectsCollected) : 0},
        {"traversal_time", known ? double(stats.traversalTime) : 0},
        {"collection_time", double(stats.collectionTime)},
        {"gc_frame", double(stats.frame)},
        {"generation_collected", double(stats.generationCollected)},
        {"num_generations", double(kGenerationCount)},
    };
    for (const auto& m : members)
        if (RValue* cell = TBObjectBase_GetMemberByName(s, m.name)) {
            RValue_FreeIfRef(cell);
            RValue_FromReal(cell, m.value);
        }
    RefDynamicArrayOfRValue* counts = NewArray(kGenerationCount);
    for (int g = 0; g < kGenerationCount; ++g)
        RValue_FromReal(&counts->items[g], stats.objectsPerGeneration[g]);
    RValue array;
    RValue_Set(&array, KIND_ARRAY, 0);
    array.arr = counts;
    if (RValue* cell = TBObjectBase_GetMemberByName(s, "num_objects_in_generation")) {
        RValue_Assign(cell, &array);
        GC_WriteBarrier(s, counts);
    }
    RValue_FreeIfRef(&array);
}

// --- the game speed -----------------------------------------------------------------------------

constexpr double kMicroseconds = 1000000.0;

DEBUG_BUILTIN(F_GameGetSpeed)
{
    const double rate = g_GameSpeedTimer.rate;
    if (rate <= 0) {
        RValue_AssignReal(&result, 0);
        return;
    }
    const double fps = FrameTimer_GetFPS(&g_GameSpeedTimer);
    const int32_t type = argc > 0 ? RValue_GetInt32Arg(args, 0) : 0;
    RValue_AssignReal(&result, type == 0 ? fps : kMicroseconds / fps);
}

DEBUG_BUILTIN(F_GameSetSpeed)
{
    (void)result, (void)argc;
    const double value = RValue_GetDoubleArg(args, 0);
    const int32_t type = RValue_GetInt32Arg(args, 1);
    if (value < 0) {
        Error_Report("game_set_speed() - game time can't run backwards");
        return;
    }
    double rate;
    if (value == 0)
        rate = 0;
    else if (type == 0)
        rate = value;
    else if (type == 1)
        rate = kMicroseconds / value;
    else
        return;
    FrameTimer_SetFPS(&g_GameSpeedTimer, rate);
}

} // namespace

void DebugMessage_PrintText(const std::string& text)
{
    if (text.size() <= kWholeLine) {
        DebugLogConsole.Output("%s\n", text.c_str());
        return;
    }
    const size_t pieces = (text.size() - 1) / kPiece;
    for (size_t i = 0; i < pieces; ++i)
        DebugLogConsole.Output("%s", text.substr(i * kPiece, kPiece).c_str());
    DebugLogConsole.Output("%s\n", text.substr(pieces * kPiece).c_str());
}

void DebugMessage_Print(const RValue* value)
{
    DebugMessage_PrintText(DebugValueText(value));
}

void DebugFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"show_debug_message", F_ShowDebugMessage, -1},
        {"show_debug_message_ext", F_ShowDebugMessageExt, 2},
        {"show_debug_overlay", F_ShowDebugOverlay, 1},
        {"debug_event", F_DebugEvent, -1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void CallstackFunctions_Register()
{
    BuiltinFunction_RegisterFixed("debug_get_callstack", F_DebugGetCallstack, 0);
}

void CollectorFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"gc_collect", F_GCCollect, 0},
        {"gc_enable", F_GCEnable, 1},
        {"gc_is_enabled", F_GCIsEnabled, 0},
        {"gc_get_stats", F_GCGetStats, 0},
        {"gc_target_frame_time", F_GCTargetFrameTime, 1},
        {"gc_get_target_frame_time", F_GCGetTargetFrameTime, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void GameSpeedFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"game_set_speed", F_GameSetSpeed, 2},
        {"game_get_speed", F_GameGetSpeed, 2},
    };
    BuiltinFunction_RegisterAll(kRows);
}
