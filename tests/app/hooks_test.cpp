// The program's own start-up fills every hook struct: after the production
// start-up of a written game, every field of every g_*Hooks struct is set,
// except the few whose module is still to be built (the allow-list below,
// each entry naming that module). The list only shrinks: an entry whose
// field is now filled fails too, so that it is taken off.
#include "core/game_run_support.h"

#include "builtins/debug_builtins.h"
#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "code/calls.h"
#include "code/code_entry.h"
#include "code/debugger.h"
#include "code/extension.h"
#include "code/internal_builtins.h"
#include "code/vm.h"
#include "code/profiler.h"
#include "core/async_queue.h"
#include "core/collision.h"
#include "core/event_phases.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/instance_variables.h"
#include "core/main_loop.h"
#include "net/rollback.h"
#include "core/run_command.h"
#include "core/spatial_index.h"
#include "core/update_phases.h"
#include "core/variable_access.h"
#include "core/window.h"
#include "data/buffer.h"
#include "data/saved_game.h"
#include "draw/graphics_builtins.h"
#include "draw/sprite.h"
#include "draw/surface.h"
#include "gfx/frame.h"
#include "gfx/image_codec.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/window_geometry.h"
#include "input/gamepad_devices.h"
#include "room/debug_overlay.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_switch.h"
#include "value/code_hooks.h"
#include "value/error.h"
#include "value/exception.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One hook struct: its variable, and its fields in declaration order (every
// field is one pointer).
struct HookStruct {
    const char* variable;
    const void* address;
    size_t size;
    std::vector<const char*> fields;
};

#define HOOKS(var, ...) HookStruct{#var, &var, sizeof(var), {__VA_ARGS__}}

std::vector<HookStruct> HookStructs()
{
    return {
        HOOKS(g_ErrorHooks, "currentRoomName", "eventName", "objectName", "timelineName", "interpreterPosition",
              "clearInput", "endGame", "showDialog", "debuggerConnected", "debuggerPause"),
        HOOKS(g_GCHooks, "runnerRoots", "destroyPhysicsBody"),
        HOOKS(g_VariableHooks, "builtinIndex", "builtinName"),
        HOOKS(g_ObjectRuntimeHooks, "runByteCode", "codeArgumentFlags", "targetGetFirst", "valueToJSON",
              "builtinShortOfArguments"),
        HOOKS(g_ValueCodeHooks, "builtinMethod", "callMethod", "instanceId", "endProcess"),
        HOOKS(g_ObjectHooks, "gameRunning", "builtinFunctionCount", "scriptExists"),
        HOOKS(g_InternalBuiltinHooks, "scriptName", "scriptStaticStruct", "functionScriptName"),
        HOOKS(g_BuiltinVariableHooks, "messageBox"),
        HOOKS(g_ExtensionHooks, "libraryFolder", "runnerInterface", "temporaryInstance", "freeTemporaryInstance",
              "callsOff"),
        HOOKS(g_WithHooks, "roomInstances", "findInstance", "objectInstances"),
        HOOKS(g_VMVariableHooks, "read", "write", "globalRead", "globalWrite", "readForObjectIndex",
              "writeForObjectIndex", "gameString"),
        HOOKS(g_AsyncQueueHooks, "httpPoll", "dsLock", "dsUnlock", "progressMap", "mapDestroy",
              "sequencesPerformEvent"),
        HOOKS(g_RunStateHooks, "init", "free", "currentRoom"),
        HOOKS(g_VariableAccessHooks, "interpreterSelf", "interpreterStatic", "managedChecks", "managedReadOnly"),
        HOOKS(g_RollbackFrameSteps, "begin", "input", "draw", "collect", "checkRoomChange"),
        HOOKS(g_EventPhaseHooks, "timelineMomentCount", "timelineMomentTime", "timelineFirstAtOrAfter",
              "timelineLastAtOrBefore", "timelineMomentEntry", "joystickDetect", "joystickRead", "mouseEvent",
              "roomView"),
        HOOKS(g_InstanceVariableHooks, "asyncLoad", "deltaTime", "displayAA"),
        HOOKS(g_UpdatePhaseHooks, "sequencesPerformEvent", "sequencesStep", "postBroadcastMessages", "effectsStep",
              "networkProcess", "keyboardEvents", "mouseEvents", "collisionEvents", "particlesUpdate",
              "wallpaperProcess", "physicsWorldUpdate", "physicsRememberAngle", "layerDepthChange",
              "flushParticleDepthChanges", "audioPollOgg", "spritePlayback", "spriteSequenceAdvance", "roomSpeed", "roomHasPhysics",
              "roomUpdateActiveLists", "roomScrollLayers"),
        HOOKS(g_InstanceHooks, "spriteShape", "spriteScaledBox", "spriteFirstFrameKey", "pathLength",
              "pathPositionAt", "physicsWorld", "physicsBind", "physicsDestroy", "currentRoom", "roomPersistent",
              "roomSize", "roomCreateAtDepth", "roomFindLayer", "roomCreateOnLayer", "roomAddInstance",
              "activeFirst", "deactivatedFirst", "activeListsChanged", "roomRemoveInstance", "layerUsable",
              "layerExists", "layerRemoveInstance", "layerPlaceInstance", "skeletonCreate", "skeletonCopy",
              "skeletonFree", "skeletonFrames", "drawDepth", "listCheck", "listAdd"),
        HOOKS(g_SpatialHooks, "skeletonBox"),
        HOOKS(g_CollisionHooks, "rotatedRectMask", "maskInstance", "maskPoint", "maskRect", "maskLine",
              "maskEllipse", "skeletonInstance"),
        HOOKS(g_GameLoadHooks, "askForGameFile", "registerBuiltins", "spritesFreeAll", "backgroundDeleteAll", "pathFreeAll",
              "fontsInitFreeType", "timeLineInitTable", "objectsReset", "roomsFreeAll", "roomResetDefaults",
              "cameraFreeAll", "cameraCreateDefault", "roomOrderCheck", "embeddedImagesFindFallback",
              "particlesBindEmbeddedShapes",
              "fontFindSDFShader", "roomSetLastInstanceId", "roomSetLastTileId", "roomOrderLoad", "textureAddPage",
              "textureSetPage", "textureGroupsResolvePages", "textureGroupsTagPages", "backgroundInitTextures",
              "spriteInitTextures",
              "audioInit", "timeLinePrepare", "objectPrepare", "sequencesPrepare", "audioPrepareSounds",
              "pushRenderStates", "setDrawColour", "setCursor", "setTextureFilterAll", "timeLineFreeAll"),
        HOOKS(g_FrameHooks, "profilerStartFrame", "profilerEndFrame", "profilerBeginStep", "profilerEndStep",
              "profilerInit", "audioTick", "debuggerPoll", "wallpaperHidden", "gameChangeRequested",
              "applyQueuedLoad", "inputUpdate", "pauseEventUpdate", "drawVirtualKeys", "textureLoadUpdate",
              "drawRoom", "videoUpdate"),
        HOOKS(g_SavedGameHooks, "inputWrite", "inputRead"),
        HOOKS(g_CodeListHooks, "makeDeferred"),
        HOOKS(g_ProfilerHooks, "now", "savePath", "openFile", "gameFile"),
        HOOKS(g_DebugOverlayHooks, "mouseReleased", "drawAudioDebug", "dumpSyncGroups"),
        HOOKS(g_DebuggerHooks, "setRunPaused", "setFramePacing", "bringWindowToFront", "pumpMessages", "quitSeen",
              "pickInstance", "pickedInstance", "fpsReal", "fps", "layered", "readCommand", "gameDescription",
              "restart", "snippetSelf"),
        HOOKS(g_DebuggerInterpreterHooks, "setBreakpoint", "clearBreakpoints", "armBreakpoints",
              "disarmBreakpoints", "currentPosition", "pausedFrames"),
        HOOKS(g_VMRunHooks, "pumpMessages"),
        HOOKS(g_VMDebugHooks, "attached", "pausedLoop", "poll", "evaluateCondition"),
        HOOKS(g_DebugStatsHooks, "particleSystems", "particleEmitters", "particleTypes"),
        HOOKS(g_BufferGraphicsHooks, "surfaceInfo", "surfaceRead", "surfaceWrite", "vertexBuffer",
              "vertexFormatStride"),
        HOOKS(g_SurfaceViewHooks, "readActiveCamera", "applyDefaultViewArea", "restoreCameraView", "guiDrawing",
              "setFullWindowView", "roomSize"),
        HOOKS(g_SpriteInfoHooks, "sequenceInfo"),
        HOOKS(g_LayerHooks, "instanceFind", "instanceFlags", "instanceLayerId", "instanceSetLayer",
              "instanceDestroy", "scriptInstanceCreate", "scriptInstanceRelease", "sequenceInstanceCreate",
              "sequenceInstanceEvent", "sequenceInstanceFree", "particleSystemCreate", "spriteElementSequenceAdvance",
              "spriteElementSetIndex"),
        HOOKS(g_RoomHooks, "codeTableAdd", "codeTableReserve", "codeTableExpect", "codeTableSet", "compiledCodeBuiltIn",
              "physicsCreate", "physicsSetGravity", "physicsCopy", "physicsDestroy", "addRoomSequences"),
        HOOKS(g_RoomSwitchHooks, "effectsRegisterConstants", "effectsCallLayerMethod", "effectsClearAll",
              "effectsReleaseAll", "particlesDetachFromRoom", "particlesAttachToRoom", "clearPointerPresses",
              "createLayerSequences", "updateWindowSize", "extensionsInitialize", "extensionsFinalize", "gameLoad",
              "gamepadPostDiscovered", "debuggerRearm", "debuggerOutput", "setDefaultCursor", "audioStopAll",
              "drawResetState", "roomEntered"),
        HOOKS(g_WindowInput, "keyDown", "keyUp", "character", "buttonDown", "buttonUp", "wheelUp", "wheelDown",
              "clearKeyboard", "clearMouseDevice", "pointer", "pollPads", "enumDevices", "pauseRequest",
              "dialogTakes", "createPadSlots", "initPadDevices"),
        HOOKS(g_GamepadDeviceCalls, "start", "stop", "update", "count", "info", "open", "close", "readStandard",
              "counts", "readRaw", "rumble"),
        HOOKS(g_LayerDrawHooks, "spriteExists", "instanceDrawSelf", "spriteDraw", "spriteDrawPart", "spriteDrawTiled",
              "spriteNineSlice", "spriteWidth", "spriteHeight", "tilemapDraw", "tileDraw",
              "particleSystemDrawsItself", "particleSystemDraw", "sequenceDraw", "shaderSet", "shaderReset",
              "effectCallMethod", "surfaceStackDepth"),
    };
}

#undef HOOKS

// The plain function pointers other modules fill, and the pointer fields of
// the neighbour structs that mix them with values, each by name.
struct PlainHook {
    std::string name;
    const void* address;
};

std::vector<PlainHook> PlainHooks()
{
    const WindowNeighbours& n = g_WindowNeighbours;
    return {
        {"Image_SubmitJob", &Image_SubmitJob},
        {"Image_WriteSaveFile", &Image_WriteSaveFile},
        {"TextureLoad_ReadFile", &TextureLoad_ReadFile},
        {"g_GraphicsReleaseSurfaces", &g_GraphicsReleaseSurfaces},
        {"g_SpriteFirstFrameTexture", &g_SpriteFirstFrameTexture},
        {"g_DrawRoomArea", &g_DrawRoomArea},
        {"g_DrawCurrentView", &g_DrawCurrentView},
        {"g_InterpreterFindHandler", &g_InterpreterFindHandler},
        {"g_InterpreterTryHook", &g_InterpreterTryHook},
        {"g_InterpreterTryUnhook", &g_InterpreterTryUnhook},
        {"g_WindowNeighbours.cameraInvViewProj", &n.cameraInvViewProj},
        {"g_WindowNeighbours.cameraViewProj", &n.cameraViewProj},
        {"g_WindowNeighbours.mousePosition", &n.mousePosition},
        {"g_WindowNeighbours.appSurfaceReset", &n.appSurfaceReset},
    };
}

// Fields the start-up may leave empty, each with the module still to be built that fills it.
const std::map<std::string, std::string>& AllowList()
{
    static const std::map<std::string, std::string> list = {
        {"g_RoomSwitchHooks.effectsRegisterConstants", "layer effects (draw)"},
        {"g_FrameHooks.wallpaperHidden", "live-wallpaper link (net)"},
        {"g_FrameHooks.gameChangeRequested", "game_change, the request to run another game (core)"},
        // Filled while a window exists: this walk runs headless.
        {"g_ErrorHooks.showDialog", "the window (headless here)"},
        // The runner's dialogs are modal and pump their own events.
        {"g_WindowInput.dialogTakes", "a modeless runner dialog (input)"},
    };
    return list;
}

// "g_X.field" for every empty field, one a line.
std::string EmptyFields()
{
    std::string out;
    for (const HookStruct& s : HookStructs()) {
        const size_t count = s.size / sizeof(void*);
        for (size_t k = 0; k < count && k < s.fields.size(); ++k) {
            const void* word;
            std::memcpy(&word, static_cast<const char*>(s.address) + k * sizeof(void*), sizeof word);
            if (word == nullptr)
                out += std::string("empty ") + s.variable + "." + s.fields[k] + "\n";
        }
    }
    for (const PlainHook& h : PlainHooks()) {
        const void* word;
        std::memcpy(&word, h.address, sizeof word);
        if (word == nullptr)
            out += "empty " + h.name + "\n";
    }
    return out;
}

TEST(Hooks, EveryHookStructIsWalkedWithEveryField)
{
    // Every field is one pointer, so a struct's size counts its fields: a new
    // field must be named here before the walk can vouch for it.
    std::set<std::string> walked;
    for (const HookStruct& s : HookStructs()) {
        EXPECT_EQ(s.size % sizeof(void*), 0u) << s.variable;
        EXPECT_EQ(s.fields.size(), s.size / sizeof(void*)) << s.variable << " has fields the walk does not name";
        walked.insert(s.variable);
    }
    std::set<std::string> plain;
    for (const PlainHook& h : PlainHooks())
        plain.insert(h.name);
    // And every hook struct and plain function pointer the runner declares is walked.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(RUNNER_SOURCE_DIR) + "/runner")) {
        if (entry.path().extension() != ".h")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // "extern bool (*Name)(...);"
            if (const size_t star = line.find("(*"); line.rfind("extern ", 0) == 0 && star != std::string::npos) {
                const std::string name = line.substr(star + 2, line.find(')', star) - star - 2);
                EXPECT_TRUE(plain.count(name)) << name << " (" << entry.path() << ") is not walked";
                continue;
            }
            // "extern SomeHooks g_SomeHooks;"
            std::istringstream words(line);
            std::string keyword, type, name;
            words >> keyword >> type >> name;
            const auto endsWith = [&](const char* tail) {
                const size_t n = std::strlen(tail);
                return name.size() > n && name.compare(name.size() - n, n, tail) == 0;
            };
            if (keyword != "extern" || name.rfind("g_", 0) != 0 ||
                !(endsWith("Hooks;") || endsWith("Calls;") || endsWith("Neighbours;") || endsWith("Input;")))
                continue;
            if (name == "g_WindowNeighbours;")
                continue; // values and pointers: its pointers are walked one by one
            name.pop_back();
            EXPECT_TRUE(walked.count(name)) << name << " (" << entry.path() << ") is not walked";
        }
    }
}

TEST(Hooks, TheStartUpFillsEveryFieldButThoseOfModulesStillToBeBuilt)
{
    GameFrame run = Game_Run(Game_OneDrawer("Hooks", 64, 48), {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
        std::fputs(EmptyFields().c_str(), stdout);
    });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::set<std::string> empty;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("empty ", 0) == 0)
            empty.insert(line.substr(6));
    for (const std::string& field : empty)
        EXPECT_TRUE(AllowList().count(field)) << field << " is left empty by the start-up";
    for (const auto& [field, module] : AllowList())
        EXPECT_TRUE(empty.count(field)) << field << " is filled now: take it off the list (" << module << ")";
}

// The built-ins still bound to the placeholder: only MCI_command, which
// drives the Windows media control interface and has no counterpart on this
// system. A name that joins it fails here.
TEST(Hooks, OnlyMCICommandStaysOnThePlaceholder)
{
    GameFrame run = Game_Run(Game_OneDrawer("Placeholders", 64, 48),
                             {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}}}, 1, [](int) {
                                 for (int id = 0; id < BuiltinFunction_Count(); ++id) {
                                     BuiltinFunctionEntry* entry;
                                     TRoutine routine;
                                     int argc;
                                     if (BuiltinFunction_GetEntry(id, &entry, &routine, &argc) &&
                                         routine == Builtin_NotAvailableYet)
                                         std::printf("placeholder %s\n", entry->name);
                                 }
                             });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::set<std::string> names;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("placeholder ", 0) == 0)
            names.insert(line.substr(12));
    EXPECT_EQ(names, std::set<std::string>{"MCI_command"});
}

} // namespace
