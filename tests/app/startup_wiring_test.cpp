// What the program's own start-up wires for a game, seen through writer-made
// games run headless as the program runs them: the mouse mapped into the
// running room, texture pages read where the file rules find them, the
// image decoders on the job workers, and the run state's start values.
#include "core/game_run_support.h"

#include "audio/sound.h"
#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "code/code_entry.h"
#include "code/extension.h"
#include "code/runner_interface.h"
#include "core/command_line.h"
#include "core/game_loading.h"
#include "core/async_queue.h"
#include "core/event_dispatch.h"
#include "core/window.h"
#include "data/sandbox.h"
#include "draw/font.h"
#include "draw/font_cache.h"
#include "draw/shader.h"
#include "draw/sprite.h"
#include "gfx/image_codec.h"
#include "gfx/texture_group.h"
#include "gfx/window_geometry.h"
#include "platform/dialog_form.h"
#include "platform/thread.h"
#include "value/exception.h"
#include "value/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The mouse at window pixel (10, 10) read as mouse_x, mouse_y: through the
// room's size without views, through the view's position with one.
TEST(StartupWiring, TheMouseIsMappedIntoTheRunningRoom)
{
    const struct {
        const char* name;
        bool view;
        const char* expected;
    } cases[] = {
        {"a 128 x 96 room in a 64 x 48 window", false, "mouse 20 20\n"},
        {"a view at (100, 30) of the room", true, "mouse 110 40\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::GameProject p = Game_OneDrawer("Mouse", 64, 48);
        p.rooms[0].width = 128 * (c.view ? 2 : 1);
        p.rooms[0].height = 96;
        if (c.view) {
            p.rooms[0].flags |= 1; // views enabled
            gamedata::RoomViewEntry view;
            view.visible = true;
            view.viewX = 100;
            view.viewY = 30;
            view.viewWidth = view.portWidth = 64;
            view.viewHeight = view.portHeight = 48;
            p.rooms[0].views = {view};
        }
        const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 2, [](int frame) {
            if (frame == 1) {
                g_Window.mouseX = 10;
                g_Window.mouseY = 10;
                return;
            }
            std::printf("mouse %g %g\n", Global("mouse_x"), Global("mouse_y"));
        });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
}

// A dynamic group's page is read where the file rules find it: the game's
// folder when the game runs from another working directory, and the save
// area's copy before the game folder's.
TEST(StartupWiring, TexturePagesAreReadWhereTheFileRulesFindThem)
{
    const struct {
        const char* name;
        bool saveAreaCopy;
    } cases[] = {{"the game folder, run from elsewhere", false}, {"the save area's copy first", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::GameProject p = Game_OneDrawer("Pages", 64, 48);
        p.code.texturePages = {{0, 0, 16, 16, 0, std::nullopt, 0}};
        gamedata::TextureGroupsRecord groups;
        groups.groups = {{"grp", std::string("textures"), std::string(".tex"), 1, {0}, {}, {}, {}}};
        p.code.textureGroups = groups;
        static bool saveAreaCopy;
        saveAreaCopy = c.saveAreaCopy;
        const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
            const std::vector<uint8_t> good = RawPage(16, 16, std::vector<uint32_t>(16 * 16, 0xFF0000FFu));
            const std::vector<uint8_t> junk(64, 0x42);
            const std::vector<uint8_t>& inGameFolder = saveAreaCopy ? junk : good;
            std::filesystem::create_directories("textures");
            WriteBytes("textures/grp_0.tex", inGameFolder);
            if (saveAreaCopy)
                LoadSave_WriteSaveFile("textures/grp_0.tex", good.data(), int(good.size()));
            if (chdir("/") != 0)
                return;
            Builtin("texturegroup_load", {S("grp")});
            double status = 0;
            for (int wait = 0; wait < 5000 && (status = Num(Builtin("texturegroup_get_status", {S("grp")}))) < 2;
                 ++wait) {
                g_TextureLoadManager.Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::printf("group status %g\n", status);
        });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("group status 0\n"), std::string::npos) << run.output;
        EXPECT_TRUE(run.output.find("group status 2\n") != std::string::npos ||
                    run.output.find("group status 3\n") != std::string::npos)
            << run.output;
    }
}

// The asynchronous image decoders queue their work on the job workers.
std::atomic<int> g_DecodeThread{0};

TEST(StartupWiring, ImageDecodersRunOnTheJobWorkers)
{
    const GameFrame run = Game_Run(Game_OneDrawer("Decode", 64, 48),
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
                                       static const std::vector<uint8_t> junk(50, 0x42);
                                       const bool queued = ReadQOI_Async(
                                           junk.data(), junk.size(),
                                           [](uint8_t* pixels, int, int, void*, int) {
                                               Image_Free(pixels);
                                               g_DecodeThread = Tls_GetValue(g_MainThreadSlot) == 1 ? 1 : 2;
                                           },
                                           nullptr, -1, 0);
                                       for (int wait = 0; wait < 5000 && queued && g_DecodeThread == 0; ++wait)
                                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                       std::printf("queued %d on %s\n", int(queued),
                                                   g_DecodeThread == 2 ? "a worker" : "no worker");
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("queued 1 on a worker\n"), std::string::npos) << run.output;
}

// The run state's start values, the start-up's steps a game does not see
// directly, and the built-in names as registered.
TEST(StartupWiring, StartValuesAndStartUpSteps)
{
    const GameFrame run = Game_Run(Game_OneDrawer("Values", 64, 48),
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
                                       RValue caption;
                                       RValue_Set(&caption, KIND_UNDEFINED, 0);
                                       BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("caption_health"),
                                                            kNoArrayIndex, &caption);
                                       std::printf("show_score %g caption_health [%s]\n", Global("show_score"),
                                                   RValue_Kind(&caption) == KIND_STRING ? RValue_StringText(&caption)
                                                                                        : "-");
                                       RValue_FreeIfRef(&caption);
                                       const char* longest =
                                           "switch_irsensor_moment_config_set_preprocess_intensity_threshold";
                                       int id = -1;
                                       BuiltinFunctionEntry* entry = nullptr;
                                       TRoutine routine;
                                       int argc;
                                       if (FunctionId_FindByName(longest, &id) &&
                                           BuiltinFunction_GetEntry(id, &entry, &routine, &argc))
                                           std::printf("registered %s\n", entry->name);
                                   },
                                   {}, "runner -game data.win -headless -noaudio -debugoutput debug.log");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("show_score 1 caption_health [Health: ]\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("registered switch_irsensor_moment_config_set_preprocess_intensity_threshold\n"),
              std::string::npos)
        << run.output;
    // The backgrounds' textures are prepared with the sprites' once the device is up.
    const size_t backgrounds = run.output.find("Background_InitTextures()\n");
    ASSERT_NE(backgrounds, std::string::npos) << run.output;
    EXPECT_LT(backgrounds, run.output.find("Sprite_InitTextures()\n"));
}

// A relaunch's start-up forgets the view slots the last game's views left,
// and a run's end frees the rooms' creation-code table (the next load fills
// it afresh: it neither grows from run to run nor keeps the last run's entries).
TEST(StartupWiring, ARelaunchStartsWithoutTheLastGamesViewSlots)
{
    const GameFrame run = Game_Run(Game_OneDrawer("Slots", 64, 48),
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
                                       Window_SetViewSlot(20, 0, 0, 64, 48, 0, 0, 64, 48, 0, -1, -1);
                                       const int32_t codes = CodeTable_Count();
                                       App_EndRun();
                                       const int32_t ended = CodeTable_Count();
                                       const bool started = App_BeginRun();
                                       std::printf("started %d slots %d codes %d ended %d again %d\n", int(started),
                                                   g_WindowGeometry.slotCount, int(codes > 0), ended,
                                                   int(CodeTable_Count() == codes));
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("started 1 slots 0 codes 1 ended 0 again 1\n"), std::string::npos) << run.output;
}

// A run ends with what its load read, so that the next load does not free
// it: the sound records of a run without an audio device ("-noaudio", as a
// run with one does), the extension packages and the shaders.
TEST(StartupWiring, ARunEndsWithWhatItsLoadRead)
{
    gamedata::GameProject p = Game_OneDrawer("Quiet", 64, 48);
    gamedata::SoundRecord sound;
    sound.name = "snd_quiet";
    p.sounds = {sound};
    gamedata::ExtensionPackageRecord package;
    package.name = "pkg_quiet";
    p.extensions = {package};
    p.shaders = {Game_Shader("sh_quiet", "varying vec2 v_vTexcoord;\nvarying vec4 v_vColour;\n"
                                         "void main() { gl_FragColor = v_vColour; }\n")};
    const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
        const auto held = [] {
            const char* sound = Audio_GetSoundName(0);
            return std::string(sound != nullptr ? sound : "none") + " " + std::to_string(Extension_PackageCount()) +
                   " " + std::to_string(Shader_Count());
        };
        const std::string during = held();
        App_EndRun();
        const std::string ended = held();
        const bool started = App_BeginRun();
        std::printf("run %s, ended %s, started %d %s\n", during.c_str(), ended.c_str(), int(started), held().c_str());
    });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("run snd_quiet 1 1, ended none 0 0, started 1 snd_quiet 1 1\n"), std::string::npos)
        << run.output;
}

// FreeType starts once a process: a relaunch's load finds the library the
// first run started, and its SDF spread back at the module's own after a run
// that set another on it.
TEST(StartupWiring, FreeTypeStaysForTheProcessWithItsOwnSpread)
{
    const GameFrame run = Game_Run(Game_OneDrawer("Glyphs", 64, 48),
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
                                       auto* library = static_cast<FT_Library>(Fonts_FreeTypeLibrary());
                                       const int32_t spread = Fonts_DefaultSDFSpread();
                                       FT_Int other = spread + 5;
                                       FT_Property_Set(library, "bsdf", "spread", &other);
                                       App_EndRun();
                                       const bool started = App_BeginRun();
                                       FT_Int now = 0;
                                       FT_Property_Get(library, "bsdf", "spread", &now);
                                       std::printf("started %d same %d spread %d module %d\n", int(started),
                                                   int(Fonts_FreeTypeLibrary() == library),
                                                   int(Fonts_DefaultSDFSpread() == spread), int(now == spread));
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("started 1 same 1 spread 1 module 1\n"), std::string::npos) << run.output;
}

// What a run's start made of the tables the load fills once a process:
// every built-in function (name, routine, arguments, what a name resolves
// to), every built-in variable (name, settable, routines) and every code
// entry of the rooms' creation codes with its compiled shape.
std::string StartedTables()
{
    std::string functions = std::to_string(BuiltinFunction_Count());
    for (int32_t id = 0; id < BuiltinFunction_Count(); ++id) {
        BuiltinFunctionEntry* e = nullptr;
        TRoutine routine = nullptr;
        int arguments = 0, found = -1;
        BuiltinFunction_GetEntry(id, &e, &routine, &arguments);
        FunctionId_FindByName(e->name, &found);
        char row[200];
        std::snprintf(row, sizeof row, "\n%s %p %d %d %d", e->name, reinterpret_cast<void*>(routine), arguments,
                      BuiltinFunction_FewestArguments(id), found);
        functions += row;
    }
    std::string t = functions + "\n" + std::to_string(BuiltinVariable_Count()) + " " +
                    std::to_string(BuiltinVariable_FirstGlobalId());
    for (int32_t id = 0; id < BuiltinVariable_Count(); ++id) {
        const BuiltinVariableEntry* e = BuiltinVariable_Entry(id);
        char row[160];
        std::snprintf(row, sizeof row, "\n%s %d %d %p %p", e->name, int(e->settable),
                      BuiltinVariable_Lookup(e->name), reinterpret_cast<void*>(e->getter),
                      reinterpret_cast<void*>(e->setter));
        t += row;
    }
    for (int32_t i = 0; i < CodeTable_Count(); ++i)
        if (const CCode* c = CodeEntry_Get(i))
            t += "\ncode " + std::to_string(c->index) + " " + (c->name != nullptr ? c->name : "-") + " " +
                 std::to_string(c->scriptStyle);
    return t;
}

// A relaunch's load reads as the first: the tables made once a process and
// copied into each run hold for the second run what they held for the first,
// the built-ins' routines those registered even where the first run swapped
// some (release mode binds the unchecked grid and vertex routines).
TEST(StartupWiring, ASecondRunInTheProcessStartsWithTheTablesOfTheFirst)
{
    gamedata::GameProject p = Game_OneDrawer("Twice", 64, 48);
    p.rooms[0].instances[0].creationCode = 1; // an entry of the code table, script-shaped
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_Script_room_start", nullptr,
                                     [](TBObjectBase*, TBObjectBase*, RValue* r, int, RValue**) { return r; }}},
                                   1, [](int) {
                                       const std::string first = StartedTables();
                                       Builtin("ovl_release_mode", {N(1)});
                                       App_EndRun();
                                       const bool started = App_BeginRun();
                                       const std::string second = StartedTables();
                                       std::printf("started %d variables %d same %d\n", int(started),
                                                   BuiltinVariable_Count(), int(first == second));
                                       if (first != second)
                                           std::printf("first:\n%s\nsecond:\n%s\n", first.c_str(), second.c_str());
                                   });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("started 1 variables 222 same 1\n"), std::string::npos) << run.output;
}

// A script exception that escapes the start-up (here a Create event of the
// first room) goes to the game's own handler, whose result is the exit code.
TEST(StartupWiring, AnExceptionEscapingTheStartUpGoesToTheGamesHandler)
{
    gamedata::GameProject p = Game_OneDrawer("Escape", 64, 48);
    p.objects[0].events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 2});
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{gamedata::ScriptRecord{"ovl_Script_Handler", 0x80000001u}};
    const ScriptRoutine handler = [](TBObjectBase*, TBObjectBase*, RValue* result, int, RValue**) {
        std::printf("handler ran\n");
        std::fflush(stdout);
        RValue_FromReal(result, 7);
        return result;
    };
    const EventRoutine create = [](TBObjectBase* self, TBObjectBase*) {
        RValue undefined;
        RValue_Set(&undefined, KIND_UNDEFINED, 0);
        const RValue method = Builtin("method", {undefined, N(100000)}, self);
        Builtin("exception_unhandled_handler", {method}, self);
        Builtin("@@throw@@", {S("boom")}, self);
    };
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                    {"ovl_Script_Handler", nullptr, handler},
                                    {"ovl_o_draw_Create_0", create}},
                                   1, {});
    EXPECT_EQ(run.exitCode, 7) << run.output;
    EXPECT_NE(run.output.find("handler ran\n"), std::string::npos) << run.output;
}

// Skeleton sprites the game data could not make are counted and reported at
// the end of the start-up as one fatal error naming the last.
TEST(StartupWiring, SkeletonLoadErrorsAreReportedAtTheEndOfTheStartUp)
{
    gamedata::GameProject p = Game_OneDrawer("Spine", 64, 48);
    gamedata::SpriteRecord& sprite = Game_AddSquareSprite(&p, 0xFFFFFFFFu);
    sprite.kind = 2;
    const int32_t words[] = {99, 0, 0, 0, 0, 0};
    sprite.payload.resize(sizeof words);
    std::memcpy(sprite.payload.data(), words, sizeof words);
    const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t report = run.output.find("ERROR!!! :: Spine Errors Detected: 1 errors found - last error:\n"
                                          "Spine Error Detected: spr_square - ");
    ASSERT_NE(report, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n see console output for further errors", report), std::string::npos) << run.output;
}

// The graphics group's texture queries on a sprite frame that covers the
// left half of its 16 x 16 page.
TEST(StartupWiring, TextureQueriesAnswerForASpritesFrame)
{
    gamedata::GameProject p = Game_OneDrawer("Textures", 64, 48);
    Game_AddSquareSprite(&p, 0xFFFFFFFFu);
    p.code.texturePageEntries->at(0).fields = {0, 0, 8, 16, 0, 0, 8, 16, 8, 16};
    const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
        const RValue texture = Builtin("sprite_get_texture", {N(0), N(0)});
        Builtin("texture_preload", {texture});
        Builtin("texture_set_priority", {texture, N(3)});
        const RValue uvs = Builtin("texture_get_uvs", {texture});
        std::printf("width %g height %g uvs", Num(Builtin("texture_get_width", {texture})),
                    Num(Builtin("texture_get_height", {texture})));
        for (int i = 0; i < 8; ++i)
            std::printf(" %g", Num(Builtin("array_get", {uvs, N(i)})));
        std::printf("\n");
        for (const double scale : {2.0, 3.0}) {
            try {
                Builtin("texture_global_scale", {N(scale)});
                std::printf("scale %g kept: %d\n", scale, g_TextureScale.load());
            } catch (const TBOVLException& e) {
                std::printf("scale %g refused: %s\n", scale, e.message.c_str());
            }
        }
    });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("width 0.5 height 1 uvs 0 0 0.5 1 0 0 1 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scale 2 kept: 2\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scale 3 refused: texture global scale needs to be a positive power of 2 integer"),
              std::string::npos)
        << run.output;
}

// A sprite rebuilt as a circle in the drawing colour (64 x 64, radius 32),
// drawn at the room's corner; and a native library's download slot, named
// in the name map.
TEST(StartupWiring, CircleSpritesAndDownloadSlots)
{
    gamedata::GameProject p = Game_OneDrawer("Circle", 64, 64);
    Game_AddSquareSprite(&p, 0xFFFFFFFFu);
    const EventRoutine draw = [](TBObjectBase* self, TBObjectBase*) {
        static bool made = false;
        if (!made) {
            made = true;
            Builtin("draw_set_colour", {N(255)});
            const int32_t circle = Sprite_CreateCircleSprite(0);
            std::printf("circle %d width %g\n", circle, Num(Builtin("sprite_get_width", {N(0)})));
            Builtin("draw_set_colour", {N(0xFFFFFF)});
            // As a native library asks through the services table.
            const TBRunnerInterface& services = *g_ExtensionHooks.runnerInterface();
            int32_t index = -1;
            void* record = services.SpriteAddDownloadSlot(&index, 1, 2, 3, 0);
            HTTP_REQ_CONTEXT request;
            request.userData = record;
            services.ASYNCFunc_SpriteCleanup(&request);
            std::printf("download slot %s %d\n", Sprite_GetName(index),
                        int(Sprite_FindByName(Sprite_GetName(index)) == index));
        }
        Builtin("draw_sprite", {N(0), N(0), N(0), N(0)}, self);
    };
    const GameFrame run = Game_Run(p, {{"ovl_o_draw_Draw_0", draw}}, 2, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("circle 0 width 64\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("download slot __newsprite1 1\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.At(32, 32), 0xFF0000FFu) << std::hex << run.At(32, 32);
    EXPECT_EQ(run.At(32, 2), 0xFF0000FFu) << std::hex << run.At(32, 2);
    EXPECT_EQ(run.At(2, 2) & 0xFFFFFFu, 0u) << std::hex << run.At(2, 2);
}

// With audio: debug_event("ResourceCounts") counts the audio emitters, and
// audio_sync_group_debug makes the overlay draw the sync-group view.
TEST(StartupWiring, AudioEmittersAreCountedAndTheSyncGroupViewDraws)
{
    static bool debug;
    for (const bool on : {false, true}) {
        debug = on;
        SCOPED_TRACE(on ? "with the sync-group view" : "without it");
        const GameFrame run = Game_Run(
            Game_OneDrawer("Emitters", 200, 160), {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 2,
            [](int frame) {
                if (frame != 1)
                    return;
                Builtin("audio_emitter_create", {});
                Builtin("audio_emitter_create", {});
                Builtin("debug_event", {S("ResourceCounts")});
                if (debug) {
                    const RValue group = Builtin("audio_create_sync_group", {N(0)});
                    Builtin("audio_sync_group_debug", {group});
                }
            },
            {}, "runner -game data.win -headless");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Audio Emitters: 2\n"), std::string::npos) << run.output;
        // The view's first line from (10, 100), white on a black shadow.
        int lit = 0;
        for (int y = 100; y < 116; ++y)
            for (int x = 10; x < 150; ++x)
                lit += (run.At(x, y) & 0xFFFFFFu) == 0xFFFFFFu ? 1 : 0;
        if (on)
            EXPECT_GT(lit, 20);
        else
            EXPECT_EQ(lit, 0);
    }
}

// No game file given and a window to ask in: the open-file form asks, with
// every file shown, and the run reads the file chosen. Cancelled, or with
// no window (headless), the run ends with code 1 before reading anything.
TEST(StartupWiring, WithoutAGameFileTheOpenFormAsksForOne)
{
    const std::string dir = testing::TempDir() + "ask_game_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    WriteBytes(dir + "/chosen.win", {'F', 'O', 'R', 'M', 0, 0, 0, 0});
    static const char* s_answer;
    struct Case {
        const char* answer;
        bool headless;
        int code;
        const char* output;
    };
    for (const Case& c : {Case{"chosen.win", false, 0, "asked [All Files (*.*)] []\nread " },
                          Case{nullptr, false, 1, "asked [All Files (*.*)] []\n"},
                          Case{"chosen.win", true, 1, ""}}) {
        s_answer = c.answer;
        const ChildRun run = RunInChild([&] {
            if (chdir(dir.c_str()) != 0)
                return 98;
            App_InstallHooks();
            PlatformForm_SetHook(
                [](const PlatformForm& form, PlatformFormAnswer* a, void*) {
                    auto text = [&](int id) {
                        for (const PlatformControl& control : form.controls)
                            if (control.id == id)
                                return control.text;
                        return std::string("-");
                    };
                    std::printf("asked [%s] [%s]\n", text(1153).c_str(), text(1152).c_str());
                    a->button = s_answer != nullptr ? 1 : 2;
                    a->texts = {{1152, s_answer != nullptr ? s_answer : ""}};
                    return true;
                },
                nullptr);
            g_CommandLine.gameFile.reset();
            g_CommandLine.headless = c.headless;
            RunnerLoadGame();
            std::printf("read %s\n", GameFile_Path().c_str());
            return 0;
        });
        const std::string label = c.answer != nullptr ? c.answer : "cancelled";
        EXPECT_EQ(run.ExitCode(), c.code) << label << run.output;
        EXPECT_EQ(run.output.substr(0, std::strlen(c.output)), c.output) << label;
        if (c.code == 0)
            EXPECT_EQ(run.output, std::string(c.output) + dir + "/chosen.win\n");
        else
            EXPECT_EQ(run.output.find("read "), std::string::npos) << label << run.output;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
