// The one place where every module's hooks are installed.
//
// Convention: each module offers one routine that fills the hook-struct
// fields it answers, hands the loader its chunk readers and adds its
// built-in tables (named Xxx_InstallHooks, or Xxx_Install where the module
// also reads chunks). A new module adds one line here; no module installs
// another module's hooks, and nothing outside app/ and a module's own tests
// calls these routines. Wiring that joins two modules (one module's routine
// in another's hook) is written below, in the block of the hook's owner.
// Every routine may run again (each run's start calls App_InstallHooks).
#include "app/app.h"

#include "anim/anim_curve.h"
#include "anim/timeline.h"
#include "audio/sound.h"
#include "builtins/method_builtins.h"
#include "builtins/pause_event.h"
#include "code/calls.h"
#include "code/script_table.h"
#include "core/collision_phase.h"
#include "core/event_names.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/update_phases.h"
#include "core/window.h"
#include "data/ds_registry.h"
#include "data/saved_game.h"
#include "draw/font.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "gfx/texture.h"
#include "input/io_window.h"
#include "motion/mp_builtins.h"
#include "room/room_table.h"
#include "value/error.h"

WindowInputCalls App_WindowInputCalls()
{
    return {IO_KeyDownHandler,      IO_KeyUpHandler,       KeyboardStringAddChar, IO_MouseButtonDownHandler,
            IO_MouseButtonUpHandler, IO_MouseWheelUpHandler, IO_MouseWheelDownHandler, IO_ClearKeyboard,
            IO_ClearMouseDevice,    IO_SetPointerDevice,   [] {
                Joystick_Poll();
                XInput_PollPads();
            },
            DirectInput_EnumDevices, PauseEvent_Request, nullptr, Gamepad_CreateSlots, DirectInput_Init};
}

void App_InstallHooks()
{
    // value, code, core
    g_ErrorHooks.eventName = EventName_Describe;
    g_ErrorHooks.objectName = Object_GetName;
    g_GameLoadHooks.registerBuiltins = InitOVLFunctions;
    g_GameLoadHooks.objectsReset = Objects_Init;
    g_GameLoadHooks.objectPrepare = Object_Prepare;
    Calls_InitHooks();
    Instances_InstallHooks();
    g_UpdatePhaseHooks.collisionEvents = HandleCollision;
    Frame_InstallHooks();
    g_FrameHooks.pauseEventUpdate = PauseEvent_Update;
    g_WindowInput = App_WindowInputCalls();

    // feature modules
    Textures_InstallHooks();
    g_GameLoadHooks.setDrawColour = Draw_SetColour;
    Method_InstallHooks();
    DS_InstallHooks();
    Room_InstallLoaders();
    Sprite_Install();
    Font_Install();
    MotionPlanning_Install();
    TimeLines_Install();
    AnimCurves_Install();
    SavedGame_Install();
    Audio_Install();
}
