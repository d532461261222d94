// Fixtures of the frame tests: a game made by the game-data writer (objects
// with events, rooms with placed instances and creation codes) whose code is
// a table of native functions that record each call, loaded as the start-up
// loads it, with the rooms and the running-room instances installed.
#pragma once

#include "load_support.h"
#include "value/value_support.h"

#include "code/code_entry.h"
#include "core/event_dispatch.h"
#include "core/event_phases.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "app/main_loop.h"
#include "core/objects.h"
#include "app/app.h"
#include "core/process.h"
#include "room/room_switch.h"
#include "core/time_source.h"
#include "core/update_phases.h"
#include "gamedata/writer.h"
#include "core/object_events.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_table.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace frame {

// The game's code: one native function per entry; the index is the code index.
enum Code : int32_t {
    A_PRE, A_CREATE, A_GAMESTART, A_ROOMSTART, A_ROOMEND, A_GAMEEND, A_BEGINSTEP, A_STEP, A_ENDSTEP,
    A_ALARM0, A_ANIMEND, A_OUTSIDE, A_BOUNDARY, A_ASYNC, INST_PRE, INST_CREATE, ROOM_CC,
    P_CREATE, P_GAMESTART, P_ROOMSTART, P_ROOMEND, P_GAMEEND, CHILD_CREATE, A_CLEANUP, A_VIEWOUT, A_VIEWEDGE,
    A_JOYSTICK, kCodeCount
};
inline const char* const kLabels[kCodeCount] = {
    "A.PreCreate", "A.Create", "A.GameStart", "A.RoomStart", "A.RoomEnd", "A.GameEnd", "A.BeginStep", "A.Step",
    "A.EndStep", "A.Alarm0", "A.AnimationEnd", "A.Outside", "A.Boundary", "A.Async", "inst.precreate",
    "inst.creation", "room.creation", "P.Create", "P.GameStart", "P.RoomStart", "P.RoomEnd", "P.GameEnd",
    "Child.Create", "A.CleanUp", "A.OutsideView0", "A.BoundaryView0", "A.Joystick1Button3",
};

// Object and room indices of the game.
enum : int32_t { O_A = 0, O_P = 1, O_CHILD = 2 };
enum : int32_t { R_FIRST = 0, R_SECOND = 1, R_PERSIST = 2 };

// One recorded call: what ran, on which self, with the event values published then.
struct CodeCall {
    std::string label;
    int32_t self;      // an instance's id, -1 for another object
    int32_t eventType;
    int32_t eventNumber;
    int32_t eventObject;
};

inline std::vector<CodeCall>& Calls()
{
    static std::vector<CodeCall> calls;
    return calls;
}
// What a code entry does after it is recorded (a test's own behaviour).
inline std::map<int32_t, std::function<void(CInstance*)>>& Actions()
{
    static std::map<int32_t, std::function<void(CInstance*)>> actions;
    return actions;
}

template <int N>
void Native(TBObjectBase* self, TBObjectBase*)
{
    CInstance* instance = Instance_From(self);
    Calls().push_back({kLabels[N], instance != nullptr ? instance->id : -1, CurrentEvent.type, CurrentEvent.subtype,
                       CurrentEvent.objectIndex});
    auto action = Actions().find(N);
    if (action != Actions().end())
        action->second(instance);
}

template <int... N>
struct Table {
    static inline FunctionSlot slots[sizeof...(N)];
    static inline const CompiledScriptEntry entries[sizeof...(N)] = {
        {kLabels[N], {.event = Native<N>}, &slots[N]}...};
};
template <int... N>
Table<N...> MakeTable(std::integer_sequence<int, N...>);
using GameTable = decltype(MakeTable(std::make_integer_sequence<int, kCodeCount>()));

inline void LinkGame()
{
    static CompiledName* none[] = {nullptr};
    static CompiledGameInfo game;
    game = CompiledGameInfo{nullptr, 0, 0, 0, kCodeCount, none, none, GameTable::entries, nullptr};
    CompiledGame_Link(&game);
    Memory_Free(g_pCompiledGameInfo);
    g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
    InitCompiledGameInfo(g_pCompiledGameInfo);
}

inline void UnlinkGame()
{
    CompiledGame_Link(nullptr);
    Memory_Free(g_pCompiledGameInfo);
    g_pCompiledGameInfo = nullptr;
}

inline gamedata::RoomInstanceEntry Placed(int32_t object, int32_t id, int32_t x = 10, int32_t y = 10)
{
    gamedata::RoomInstanceEntry e;
    e.objectIndex = object;
    e.id = id;
    e.x = x;
    e.y = y;
    return e;
}

inline gamedata::RoomLayerRecord InstanceLayer(const char* name, int32_t id, std::vector<int32_t> ids)
{
    gamedata::RoomLayerRecord l;
    l.name = name;
    l.id = id;
    l.depth = 0;
    l.instances = std::move(ids);
    return l;
}

// The game: o_a with every event the tests look at, o_p persistent, o_child
// a child of o_a with a Create of its own; r_first (an o_a with both
// creation codes, an o_p, the room's creation code), r_second (an
// o_child), r_persist (persistent, an o_a).
inline gamedata::GameProject Game()
{
    gamedata::GameProject p;
    p.header.gameName = "Frames";
    p.header.lastInstanceId = 100010;
    p.header.roomOrder = {R_FIRST, R_SECOND, R_PERSIST};
    gamedata::ObjectRecord a;
    a.name = "o_a";
    AddEvent(&a, EVENT_PRE_CREATE, 0, A_PRE);
    AddEvent(&a, EVENT_CREATE, 0, A_CREATE);
    AddEvent(&a, EVENT_ALARM, 0, A_ALARM0);
    AddEvent(&a, EVENT_STEP, STEP_NORMAL, A_STEP);
    AddEvent(&a, EVENT_STEP, STEP_BEGIN, A_BEGINSTEP);
    AddEvent(&a, EVENT_STEP, STEP_END, A_ENDSTEP);
    const std::pair<int32_t, int32_t> others[] = {
        {OTHER_OUTSIDE, A_OUTSIDE}, {OTHER_BOUNDARY, A_BOUNDARY}, {OTHER_GAME_START, A_GAMESTART},
        {OTHER_GAME_END, A_GAMEEND}, {OTHER_ROOM_START, A_ROOMSTART}, {OTHER_ROOM_END, A_ROOMEND},
        {OTHER_ANIMATION_END, A_ANIMEND}, {62, A_ASYNC}, {OTHER_OUTSIDE_VIEW0, A_VIEWOUT},
        {OTHER_BOUNDARY_VIEW0, A_VIEWEDGE}};
    for (auto [subtype, code] : others)
        AddEvent(&a, EVENT_OTHER, subtype, code);
    AddEvent(&a, EVENT_CLEANUP, 0, A_CLEANUP);
    AddEvent(&a, EVENT_MOUSE, 23, A_JOYSTICK); // joystick 1, button 3
    gamedata::ObjectRecord persistent;
    persistent.name = "o_p";
    persistent.persistent = true;
    AddEvent(&persistent, EVENT_CREATE, 0, P_CREATE);
    AddEvent(&persistent, EVENT_OTHER, OTHER_GAME_START, P_GAMESTART);
    AddEvent(&persistent, EVENT_OTHER, OTHER_ROOM_START, P_ROOMSTART);
    AddEvent(&persistent, EVENT_OTHER, OTHER_ROOM_END, P_ROOMEND);
    AddEvent(&persistent, EVENT_OTHER, OTHER_GAME_END, P_GAMEEND);
    gamedata::ObjectRecord child;
    child.name = "o_child";
    child.parent = O_A;
    AddEvent(&child, EVENT_CREATE, 0, CHILD_CREATE);
    AddEvent(&child, EVENT_COLLISION, O_P, CHILD_CREATE); // a collision pair (never dispatched here)
    p.objects = {a, persistent, child};

    p.rooms.resize(3);
    gamedata::RoomRecord& first = p.rooms[R_FIRST];
    first.name = "r_first";
    first.creationCode = ROOM_CC;
    gamedata::RoomInstanceEntry placed = Placed(O_A, 100001);
    placed.preCreateCode = INST_PRE;
    placed.creationCode = INST_CREATE;
    first.instances = {placed, Placed(O_P, 100002)};
    first.layers = {InstanceLayer("Instances", 1, {100001, 100002})};
    gamedata::RoomRecord& second = p.rooms[R_SECOND];
    second.name = "r_second";
    second.instances = {Placed(O_CHILD, 100003)};
    second.layers = {InstanceLayer("Instances", 1, {100003})};
    gamedata::RoomRecord& kept = p.rooms[R_PERSIST];
    kept.name = "r_persist";
    kept.persistent = true;
    kept.instances = {Placed(O_A, 100004)};
    kept.layers = {InstanceLayer("Things", 1, {100004})};
    return p;
}

// The labels of the given codes, in order.
inline std::vector<std::string> L(std::initializer_list<int32_t> codes)
{
    std::vector<std::string> out;
    for (int32_t c : codes)
        out.push_back(kLabels[c]);
    return out;
}

// Loads a game as the start-up does, and lets the frame run in it.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Calls().clear();
        Actions().clear();
        g_GameLoadHooks = {};
        Room_InstallLoaders();
        g_RoomHooks = {};
        g_RoomHooks.codeTableAdd = [](int32_t code) { return CodeTable_Add(code, 0); };
        g_RoomHooks.compiledCodeBuiltIn = [] { return true; };
        g_InstanceHooks.spriteShape = nullptr;
        LinkGame();
    }
    void TearDown() override
    {
        ConsoleCapture quiet;
        Actions().clear();
        g_PendingRoomCode = -1;
        Run_EndGame(); // ends the room and frees every room copy
        PersistentInstances_Free();
        Camera_Shutdown();
        Room_Shutdown();
        Objects_FreeAll();
        Object_FreeEventLists();
        TimeSources_Free();
        CodeTable_Free();
        UnlinkGame();
        LoadedGame_Reset();
        GameData_SetChunkReader(GameData_Tag("BGND"), nullptr);
        GameData_SetChunkReader(GameData_Tag("ROOM"), nullptr);
        g_GameLoadHooks = {};
        g_RoomHooks = {};
        g_Process.gameRunning = false;
        g_PendingRoomCode = -1;
        Calls().clear();
        Actions().clear();
    }

    // Loads the game and starts it (Run_StartGame), as the start-up does.
    void Start(const gamedata::GameProject& project = Game())
    {
        const LoadResult r = LoadFile(gamedata::GameData_Build(project), &keep_);
        ASSERT_TRUE(r.walk && !r.exited) << r.log;
        g_Process.gameRunning = true;
        ConsoleCapture quiet;
        Run_StartGame();
    }

    // The labels recorded since the last call, keeping only those of the given codes (all when empty).
    static std::vector<std::string> Take(std::initializer_list<int32_t> only = {})
    {
        std::vector<std::string> out;
        for (const CodeCall& c : Calls()) {
            bool keep = only.size() == 0;
            for (int32_t code : only)
                keep = keep || c.label == kLabels[code];
            if (keep)
                out.push_back(c.label);
        }
        Calls().clear();
        return out;
    }

    std::unique_ptr<uint8_t[]> keep_;
};

} // namespace frame
