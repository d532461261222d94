// What the program's own start-up wires between the modules, seen through
// writer-made games run headless as the program runs them: sprites at their
// own playback speed, an aborting error that ends the game, scripts used as
// constructors, layers that destroy their instances, the collector and the
// job workers following the run.
#include "core/game_run_support.h"

#include "code/script_table.h"
#include "core/event_dispatch.h"
#include "core/game_loading.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc_thread.h"
#include "value/job_manager.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

RValue Self(TBObjectBase* self)
{
    RValue v;
    RValue_FromCachedObject(&v, self);
    return v;
}

TEST(Production, SpritesAndSpriteElementsAdvanceAtTheSpritesOwnSpeed)
{
    gamedata::GameProject p = Game_OneDrawer("Playback", 64, 48);
    p.header.gameSpeed = 60;
    gamedata::SpriteRecord& sprite = Game_AddSquareSprite(&p, 0xFFFFFFFFu, 4);
    sprite.playbackSpeed = 15.0f; // frames a second (type 0)
    sprite.playbackSpeedType = 0;
    p.objects[0].sprite = 0;
    gamedata::RoomLayerRecord assets;
    assets.name = "Assets";
    assets.id = 3;
    assets.type = gamedata::RoomLayerRecord::Assets;
    assets.depth = 100;
    gamedata::LayerSpriteEntry element;
    element.name = "slow";
    element.sprite = 0;
    assets.sprites = {element};
    p.rooms[0].layers.push_back(assets);

    const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 3, [](int frame) {
        float instance = -1, sprite = -1;
        if (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->active.first : nullptr)
            instance = i->image_index;
        for (CLayer* l = g_RunRoom->layerFirst; l != nullptr; l = l->next)
            for (CLayerElementBase* e = l->first; e != nullptr; e = e->next)
                if (e->kind == kLayerElementSprite)
                    sprite = static_cast<CLayerSpriteElement*>(e)->imageIndex;
        std::printf("frame %d instance %g element %g\n", frame, double(instance), double(sprite));
    });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // 15 frames a second in a 60-step game: a quarter of a frame a step, for both.
    EXPECT_NE(run.output.find("frame 1 instance 0.25 element 0.25\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame 3 instance 0.75 element 0.75\n"), std::string::npos) << run.output;
}

TEST(Production, AnAbortingErrorEndsTheGameAndErrorsNameTheRoom)
{
    gamedata::GameProject p = Game_OneDrawer("Abort", 64, 48);
    p.rooms[0].creationCode = 1;
    const EventRoutine roomCode = [](TBObjectBase*, TBObjectBase*) {
        try {
            Error_Report("a room code fault");
        } catch (const TBOVLException& e) {
            std::printf("caught [%s]\n", e.longMessage.c_str());
        }
    };
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_r_game_Create", roomCode}},
                                   5, [](int frame) {
                                       std::printf("frame %d\n", frame);
                                       if (frame == 1) {
                                           Error_Fatal("the player pressed Abort", true);
                                           std::printf("pending %d running %d\n", g_PendingRoomCode,
                                                       int(g_Process.gameRunning));
                                       }
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("FATAL ERROR in Room Creation Code for room r_game"), std::string::npos) << run.output;
    // The game's end is asked for and the quit stops the frames: none after the one that aborted.
    EXPECT_NE(run.output.find("pending -400 running 0\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frame 2\n"), std::string::npos) << run.output;
}

// A game whose code is built into the program alone (no CODE chunk) still
// runs its room's and placed instances' creation code.
TEST(Production, CreationCodeRunsFromTheProgramsOwnCode)
{
    gamedata::GameProject p = Game_OneDrawer("Creation", 64, 48);
    p.rooms[0].creationCode = 1;
    p.rooms[0].instances[0].creationCode = 2;
    const GameFrame run = Game_Run(
        p,
        {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
         {"ovl_RoomCC_r_game_Create", [](TBObjectBase*, TBObjectBase*) { std::printf("room code ran\n"); }},
         {"ovl_RoomCC_r_game_0_Create",
          [](TBObjectBase* self, TBObjectBase*) {
              std::printf("instance code ran for %d\n", static_cast<CInstance*>(self)->id);
          }}},
        1, {}, {}, "runner -game data.win -headless -noaudio", false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("room code ran\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("instance code ran for 100001\n"), std::string::npos) << run.output;
}

// A script used with `new` through its index: made a method under the
// script's short global name on first use, then constructed with that.
TEST(Production, AScriptConstructsThroughItsGlobal)
{
    gamedata::GameProject p = Game_OneDrawer("Construct", 64, 48);
    p.objects[0].events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 2});
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{gamedata::ScriptRecord{"ovl_Script_Point", 0x80000001u}};
    const ScriptRoutine point = [](TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue**) {
        Builtin("variable_struct_set", {Self(self), S("x"), N(5)});
        return result;
    };
    const EventRoutine create = [](TBObjectBase* self, TBObjectBase*) {
        for (int round = 1; round <= 2; ++round) {
            const RValue made = Builtin("@@NewOVLObject@@", {N(100000)}, self);
            const bool isStruct = RValue_Kind(&made) == KIND_OBJECT && made.obj != nullptr;
            std::printf("round %d class %s x %g global %g\n", round,
                        isStruct && made.obj->className != nullptr ? made.obj->className : "-",
                        isStruct ? Num(Builtin("variable_struct_get", {made, S("x")})) : -1.0,
                        Num(Builtin("variable_global_exists", {S("Point")})));
        }
    };
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_Script_Point", nullptr, point},
                                    {"ovl_o_draw_Create_0", create}},
                                   1, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("round 1 class ovl_Script_Point x 5 global 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("round 2 class ovl_Script_Point x 5 global 1\n"), std::string::npos) << run.output;
}

TEST(Production, DestroyingALayerDestroysItsInstances)
{
    gamedata::GameProject p = Game_OneDrawer("Layers", 64, 48);
    p.objects[0].events[EVENT_DESTROY].push_back(gamedata::ObjectEventEntry{0, 1});
    const EventRoutine destroyed = [](TBObjectBase* self, TBObjectBase*) {
        std::printf("destroy event of %d\n", static_cast<CInstance*>(self)->id);
    };
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_o_draw_Destroy_0", destroyed}},
                                   2, [](int frame) {
                                       if (frame == 1)
                                           Builtin("layer_destroy", {S("Instances")});
                                       std::printf("frame %d exists %g\n", frame,
                                                   Num(Builtin("instance_exists", {N(100001)})));
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("destroy event of 100001\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame 1 exists 0\n"), std::string::npos) << run.output;
}

// A run that ends while its room still runs (a headless run, a relaunch)
// ends the game first: Game End and Clean Up run while the modules they
// call are still there, and the shut-down deletes no running room.
TEST(Production, EndingTheRunWhileTheRoomRunsEndsTheGameFirst)
{
    gamedata::GameProject p = Game_OneDrawer("EndRun", 64, 48);
    p.objects[0].events.resize(EVENT_CLEANUP + 1);
    p.objects[0].events[EVENT_OTHER].push_back(gamedata::ObjectEventEntry{OTHER_GAME_END, 1});
    p.objects[0].events[EVENT_CLEANUP].push_back(gamedata::ObjectEventEntry{0, 2});
    const EventRoutine said = [](TBObjectBase*, TBObjectBase*) {
        std::printf("%s, %g instances\n", g_RunRoom != nullptr ? "game end" : "no room",
                    Num(Builtin("instance_number", {N(0)})));
    };
    const EventRoutine cleaned = [](TBObjectBase* self, TBObjectBase*) {
        std::printf("clean up of %d, %g built-ins\n", static_cast<CInstance*>(self)->id,
                    Num(Builtin("string_length", {S("ab")})));
    };
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_o_draw_Other_3", said},
                                    {"ovl_o_draw_CleanUp_0", cleaned}},
                                   1, [](int) {
                                       Variable_SlotForName(nullptr, "a_name_of_the_run");
                                       App_EndRun();
                                       // The variable names go with the run: the next load starts from empty tables.
                                       std::printf("ended, %d rooms, %d member names, name id %d\n", Room_Count(),
                                                   Variable_MemberNameCount(), Variable_LookupName("a_name_of_the_run"));
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t end = run.output.find("game end, 1 instances\n");
    const size_t cleanUp = run.output.find("clean up of 100001, 2 built-ins\n");
    ASSERT_NE(end, std::string::npos) << run.output;
    ASSERT_NE(cleanUp, std::string::npos) << run.output;
    EXPECT_LT(end, cleanUp);
    EXPECT_EQ(run.output.find("clean up of", cleanUp + 1), std::string::npos) << run.output; // once
    EXPECT_NE(run.output.find("ended, 0 rooms, 0 member names, name id -1\n"), std::string::npos) << run.output;
}

std::atomic<int> g_JobsRun{0};

TEST(Production, TheCollectorFollowsTheGameSpeedAndTheJobWorkersRun)
{
    const GameFrame run = Game_Run(Game_OneDrawer("Speed", 64, 48),
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 2, [](int frame) {
                                       if (frame == 1) {
                                           Builtin("game_set_speed", {N(30), N(0)});
                                           JobManager_Submit([](void*) { ++g_JobsRun; }, 0, nullptr, -1, nullptr, 0);
                                           return;
                                       }
                                       for (int wait = 0; wait < 1000 && g_JobsRun == 0; ++wait)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                       std::printf("collector speed %g workers %d jobs %d\n", GC_GameSpeed(),
                                                   g_pJobManager != nullptr ? g_pJobManager->workerCount : 0,
                                                   g_JobsRun.load());
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("collector speed 30 workers"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" jobs 1\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("workers 0 "), std::string::npos) << run.output;
}

// A game restart puts the drawing colour, alpha and the cursor back.
TEST(Production, AGameRestartResetsTheDrawingStateAndTheCursor)
{
    const GameFrame run = Game_Run(Game_OneDrawer("Restart", 64, 48),
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 2, [](int frame) {
                                       if (frame == 1) {
                                           Builtin("draw_set_colour", {N(255)});
                                           Builtin("draw_set_alpha", {N(0)});
                                           Builtin("window_set_cursor", {N(-3)});
                                           Builtin("game_restart", {});
                                       }
                                       std::printf("frame %d colour %g alpha %g cursor %g\n", frame,
                                                   Num(Builtin("draw_get_colour", {})),
                                                   Num(Builtin("draw_get_alpha", {})),
                                                   Num(Builtin("window_get_cursor", {})));
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("frame 1 colour 255 alpha 0 cursor -3\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("frame 2 colour 0 alpha 1 cursor 0\n"), std::string::npos) << run.output;
}

// The start-up's settings from the game file: options without the cursor
// shown hide it, the header's interpolation flag filters textures, and "-noerrors"
// holds once the room defaults are set for the game data.
TEST(Production, TheStartUpAppliesTheCursorTextureFilterAndRoomDefaults)
{
    gamedata::GameProject p = Game_OneDrawer("Settings", 64, 48);
    p.header.flags |= 0x8; // interpolate
    gamedata::OptionsRecord options;
    options.flags = 1u << 9; // Alt+Enter alone: no cursor
    p.options = options;
    const GameFrame run = Game_Run(
        p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1,
        [](int) {
            std::printf("cursor %g filter %g error dialog %d\n", Num(Builtin("window_get_cursor", {})),
                        Num(Builtin("gpu_get_texfilter", {})), int(g_ShowErrorDialog));
        },
        {}, "runner -game data.win -headless -noaudio -noerrors");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("cursor -1 filter 1 error dialog 0\n"), std::string::npos) << run.output;
}

// @@CopyStatic@@ in a constructor that inherits: the constructor's static
// struct gets the parent script's static struct as its prototype.
TEST(Production, CopyStaticLinksTheParentsStaticStruct)
{
    gamedata::GameProject p = Game_OneDrawer("Statics", 64, 48);
    p.objects[0].events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 3});
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{
        gamedata::ScriptRecord{"ovl_Script_Child", 0x80000001u}, gamedata::ScriptRecord{"ovl_Script_Parent", 0x80000002u}};
    const ScriptRoutine constructor = [](TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**) { return result; };
    const EventRoutine create = [](TBObjectBase* self, TBObjectBase*) {
        const RValue made = Builtin("@@NewOVLObject@@", {N(100000)}, self);
        if (RValue_Kind(&made) != KIND_OBJECT || made.obj == nullptr)
            return;
        Builtin("@@CopyStatic@@", {N(100001)}, made.obj);
        const TBObjectBase* child = Script_GetStaticStruct(100000);
        const TBObjectBase* parent = Script_GetStaticStruct(100001);
        std::printf("statics %s, linked %d\n", child != nullptr && parent != nullptr ? "made" : "none",
                    int(parent != nullptr && made.obj->prototype == child && child->prototype == parent));
    };
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_Script_Child", nullptr, constructor},
                                    {"ovl_Script_Parent", nullptr, constructor},
                                    {"ovl_o_draw_Create_0", create}},
                                   1, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("statics made, linked 1\n"), std::string::npos) << run.output;
}

} // namespace
