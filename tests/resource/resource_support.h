// The resource tests' game: made by the game-data writer with an asset of
// every kind the writer knows, tags and a language table, and native code
// for its events and scripts. It runs headless in a child process through
// the runner's own start-up; the test's body then calls built-ins by name
// and says what did not hold, one "FAIL" line each.
#pragma once

#include "core/child_process.h"
#include "core/headless_start.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "code/builtin_functions.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/process.h"
#include "core/object_events.h"
#include "gamedata/writer.h"
#include "room/room_table.h"
#include "value/convert.h"
#include "value/exception.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace resource {

// Object, room and code indices of the game.
enum : int32_t { O_PLAYER = 0, O_SPAWNED = 1, O_CHILD = 2 };
enum : int32_t { R_START = 0, R_OTHER = 1 };
enum : int32_t { C_ROOM_CC, C_SUM, C_SPAWNED_CREATE, C_PLAYER_USER0, C_CHILD_USER0, C_PLAYER_STEP, kCodeCount };
constexpr int32_t kUserEvent0 = 10; // the Other event of user event 0

// What the game's code saw, in order.
inline std::vector<std::string>& Seen()
{
    static std::vector<std::string> seen;
    return seen;
}

inline void RoomCreation(TBObjectBase*, TBObjectBase*) { Seen().push_back("room creation code"); }
inline void SpawnedCreate(TBObjectBase* self, TBObjectBase*)
{
    const CInstance* i = Instance_From(self);
    Seen().push_back("spawned " + std::to_string(int(i->x)) + "," + std::to_string(int(i->y)));
}
inline void PlayerUser0(TBObjectBase*, TBObjectBase*) { Seen().push_back("player user 0"); }
inline void ChildUser0(TBObjectBase*, TBObjectBase*) { Seen().push_back("child user 0"); }
inline void PlayerStep(TBObjectBase*, TBObjectBase*) { Seen().push_back("player step"); }

// scr_sum: records argument_count and its arguments, returns their sum.
inline RValue* Sum(TBObjectBase*, TBObjectBase*, RValue* result, int argc, RValue** args)
{
    double sum = 0;
    std::string seen = "scr_sum argument_count=" + std::to_string(g_CodeArguments->argc) + ":";
    for (int i = 0; i < argc; ++i) {
        sum += RValue_GetReal(args[i]);
        seen += " " + std::to_string(int(RValue_GetReal(args[i])));
    }
    Seen().push_back(seen);
    RValue_FromReal(result, sum);
    return result;
}

inline const CompiledGameInfo* Game_Info()
{
    static FunctionSlot slots[kCodeCount];
    static const CompiledScriptEntry entries[kCodeCount] = {
        {"gml_RoomCC_r_start", {.event = RoomCreation}, &slots[0]},
        {"ovl_Script_scr_sum", {.script = Sum}, &slots[1]},
        {"gml_Object_o_spawned_Create_0", {.event = SpawnedCreate}, &slots[2]},
        {"gml_Object_o_player_Other_10", {.event = PlayerUser0}, &slots[3]},
        {"gml_Object_o_child_Other_10", {.event = ChildUser0}, &slots[4]},
        {"gml_Object_o_player_Step_0", {.event = PlayerStep}, &slots[5]},
    };
    static CompiledName* none[] = {nullptr};
    static CompiledGameInfo game;
    game = CompiledGameInfo{nullptr, 0, 0, 0, kCodeCount, none, none, entries, nullptr};
    return &game;
}

// o_player (user event 0, in r_start), o_spawned (a Create event), o_child
// (a child of o_player with a user event 0 of its own); r_start with a
// creation code and r_other; one asset of each other kind; the tags
// "weapon" and "melee" on spr_sword, "prop" on o_player.
inline gamedata::GameProject Game()
{
    gamedata::GameProject p;
    p.header.gameName = "Resources";
    p.header.lastInstanceId = 100010;
    p.header.roomOrder = {R_START, R_OTHER};
    gamedata::ObjectRecord player;
    player.name = "o_player";
    AddEvent(&player, EVENT_OTHER, kUserEvent0, C_PLAYER_USER0);
    AddEvent(&player, EVENT_STEP, STEP_NORMAL, C_PLAYER_STEP);
    gamedata::ObjectRecord spawned;
    spawned.name = "o_spawned";
    AddEvent(&spawned, EVENT_CREATE, 0, C_SPAWNED_CREATE);
    gamedata::ObjectRecord child;
    child.name = "o_child";
    child.parent = O_PLAYER;
    AddEvent(&child, EVENT_OTHER, kUserEvent0, C_CHILD_USER0);
    p.objects = {player, spawned, child};

    p.rooms.resize(2);
    gamedata::RoomRecord& start = p.rooms[R_START];
    start.name = "r_start";
    start.creationCode = C_ROOM_CC;
    gamedata::RoomInstanceEntry placed;
    placed.objectIndex = O_PLAYER;
    placed.id = 100001;
    start.instances = {placed};
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {100001};
    start.layers = {layer};
    p.rooms[R_OTHER].name = "r_other";

    gamedata::SpriteRecord sprite;
    sprite.name = "spr_sword";
    p.sprites = {sprite};
    gamedata::SoundRecord sound;
    sound.name = "snd_swing";
    p.sounds = {sound};
    gamedata::BackgroundRecord background;
    background.name = "bg_forest";
    p.backgrounds = {background};
    gamedata::PathRecord path;
    path.name = "pth_patrol";
    p.paths = {path};
    gamedata::FontRecord font;
    font.name = "fnt_main";
    p.fonts = {font};
    gamedata::TimelineRecord timeline;
    timeline.name = "tl_intro";
    p.timelines = {timeline};
    gamedata::AnimCurveRecord curve;
    curve.name = "ac_ease";
    p.curves = {curve};
    gamedata::SequenceRecord sequence;
    sequence.name = "seq_intro";
    p.sequences = {sequence};
    gamedata::ShaderResourceRecord shader;
    shader.name = "sh_glow";
    p.shaders = {shader};
    p.code.scripts = {{{"ovl_Script_scr_sum", C_SUM}}};

    gamedata::TagsRecord tags;
    tags.tags = {"weapon", "melee", "prop"};
    tags.assets = {{gamedata::AssetKey(1, 0), {"weapon", "melee"}}, {gamedata::AssetKey(0, O_PLAYER), {"prop"}}};
    p.tags = tags;
    return p;
}

// --- the child's side -------------------------------------------------------------------------

inline int& Failures()
{
    static int failures = 0;
    return failures;
}

inline void Check(bool ok, const std::string& what)
{
    if (!ok) {
        ++Failures();
        std::printf("FAIL: %s\n", what.c_str());
    }
}

inline RValue Str(const char* text)
{
    RValue v;
    RValue_CreateString(&v, text);
    return v;
}

inline RValue Num(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

// The built-in's result; a reported error's message in *error (empty when none).
inline RValue Call(const char* name, std::vector<RValue> args, std::string* error = nullptr, CInstance* self = nullptr)
{
    int id = -1;
    RValue result;
    RValue_InitUnset(&result);
    BuiltinFunctionEntry* entry;
    TRoutine routine;
    int count;
    if (!FunctionId_FindByName(name, &id) || !BuiltinFunction_GetEntry(id, &entry, &routine, &count)) {
        Check(false, std::string("no built-in ") + name);
        return result;
    }
    if (error != nullptr)
        error->clear();
    g_CurrentBuiltinName = name; // as the runner's call of a built-in sets it
    try {
        routine(result, self, self, int(args.size()), args.data());
    } catch (const TBOVLException& e) {
        Check(error != nullptr, std::string(name) + " reported " + e.message);
        if (error != nullptr)
            *error = e.message;
    }
    for (RValue& a : args)
        RValue_FreeIfRef(&a);
    return result;
}

inline double Real(const char* name, std::vector<RValue> args)
{
    RValue r = Call(name, std::move(args));
    const double d = RValue_Kind(&r) == KIND_NUMBER ? r.real : -9999;
    RValue_FreeIfRef(&r);
    return d;
}

inline std::string Text(const char* name, std::vector<RValue> args)
{
    RValue r = Call(name, std::move(args));
    const std::string s = RValue_Kind(&r) == KIND_STRING ? RValue_GetStringArg(&r, 0) : "<not a string>";
    RValue_FreeIfRef(&r);
    return s;
}

// The elements of an array result as numbers or texts.
inline std::vector<std::string> Items(RValue r)
{
    std::vector<std::string> out;
    if (RValue_Kind(&r) != KIND_ARRAY || r.arr == nullptr)
        return {"<not an array>"};
    for (int32_t i = 0; i < r.arr->length; ++i) {
        const RValue* v = &r.arr->items[i];
        out.push_back(RValue_Kind(v) == KIND_STRING ? std::string(RValue_GetStringArg(v, 0))
                                                    : std::to_string(int(RValue_GetReal(v))));
    }
    RValue_FreeIfRef(&r);
    return out;
}

inline std::string Joined(const std::vector<std::string>& items)
{
    std::string s;
    for (const std::string& i : items)
        s += (s.empty() ? "" : " ") + i;
    return s;
}

// Starts the game as the runner's entry does (headless, its first room
// entered), then runs body(); the child's output is the parent's to read.
inline ChildRun RunGame(const gamedata::GameProject& project, const std::function<void()>& body)
{
    namespace fs = std::filesystem;
    const std::string dir = testing::TempDir() + "resource_" + std::to_string(getpid()) + "/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteBytes(dir + "data.win", gamedata::GameData_Build(project));
    ChildRun run = RunInChild([&] {
        if (const int failed = Game_StartHeadlessHere(dir, Game_Info(), "data"))
            return failed;
        body();
        for (const std::string& s : Seen())
            std::printf("seen: %s\n", s.c_str());
        std::fflush(stdout);
        return Failures() == 0 ? 0 : 1;
    });
    fs::remove_all(dir);
    return run;
}

// The "seen:" lines of a run, in order.
inline std::vector<std::string> SeenLines(const ChildRun& run)
{
    std::vector<std::string> lines;
    for (size_t at = run.output.find("seen: "); at != std::string::npos; at = run.output.find("seen: ", at + 1))
        lines.push_back(run.output.substr(at + 6, run.output.find('\n', at) - at - 6));
    return lines;
}

} // namespace resource
