#include "builtins/os_builtins.h"

#include "builtins/pause_event.h"
#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/clock.h"
#include "core/game_data.h"
#include "core/window.h"
#include "data/ds_map.h"
#include "data/ds_value.h"
#include "draw/surface.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/window_geometry.h"
#include "input/io.h"
#include "input/virtual_keys.h"
#include "platform/system.h"
#include "platform/window.h"
#include "room/room_draw.h"
#include "room/room_table.h"
#include "value/array.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <cmath>
#include <utility>

#define OS_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace {

using builtin_shorthand::Number;

void Text(RValue& result, const std::string& text)
{
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, text.c_str());
}

bool DeviceInRange(int32_t device) { return device >= 0 && device < kIOMouseDevices; }

// --- the pause flag -----------------------------------------------------------------------------

struct PauseState {
    bool requested = false;
    bool paused = false; // this frame
};
PauseState g_Pause;

// --- virtual keys -------------------------------------------------------------------------------

bool CheckHandle(int32_t handle)
{
    const int32_t i = handle - 1;
    if (!g_VirtualKeys.exists || i < 0 || i >= g_VirtualKeys.count) {
        Error_Report("Illegal virtual key handle");
        return false;
    }
    return true;
}

OS_BUILTIN(F_VirtualKeyAdd)
{
    (void)argc;
    Number(result, VirtualKey_Add(RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1),
                                  RValue_GetInt32Arg(args, 2), RValue_GetInt32Arg(args, 3),
                                  RValue_GetInt32Arg(args, 4)));
}

template <void (*Act)(int32_t)> OS_BUILTIN(F_VirtualKeyAct)
{
    (void)result, (void)argc;
    const int32_t handle = RValue_GetInt32Arg(args, 0);
    if (CheckHandle(handle))
        Act(handle);
}

// --- timer, device, configuration ---------------------------------------------------------------

OS_BUILTIN(F_GetTimer)
{
    (void)argc, (void)args;
    Number(result, double(Timing_Time()));
}

OS_BUILTIN(F_GetConfig)
{
    (void)argc, (void)args;
    Text(result, g_GameData.configName.empty() ? "Default" : g_GameData.configName);
}

// --- OS and locale ------------------------------------------------------------------------------

OS_BUILTIN(F_OSGetInfo)
{
    (void)argc, (void)args;
    const int id = DS_Map_CreateWithPairs(0);
    {
        // The adapter entries: the OpenGL device keeps no adapter record, so
        // the description is empty and the numbers are 0.
        DsMutexGuard lock;
        if (CDS_Map* map = DS_Map_Get(id)) {
            map->AddKeyValue("video_adapter_description", 0, "");
            for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                                    "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                                    "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
                map->AddKeyValue(key, 0, nullptr);
            // The device's handles as pointer values; this device has no
            // separate context object or swap chain to hand out.
            const std::pair<const char*, void*> handles[] = {
                {"video_d3d11_device", GR_Device}, {"video_d3d11_context", nullptr}, {"video_d3d11_swapchain", nullptr}};
            for (const auto& [name, pointer] : handles) {
                RValue key, value;
                RValue_CreateString(&key, name);
                RValue_Set(&value, KIND_PTR, 0);
                value.ptr = pointer;
                map->Add(&key, &value);
                RValue_FreeIfRef(&key);
            }
        }
    }
    {
        DsMutexGuard lock;
        if (CDS_Map* map = DS_Map_Get(id)) {
            map->AddKeyValue("udid", 0, OS_GetMachineGuid().substr(0, 2047).c_str());
            map->AddKeyValue("is64bit", 1, nullptr);
        }
    }
    Number(result, id);
}

OS_BUILTIN(F_OSGetLanguage)
{
    (void)argc, (void)args;
    Text(result, PlatformLocale_GetLanguage());
}

OS_BUILTIN(F_OSGetRegion)
{
    (void)argc, (void)args;
    Text(result, PlatformLocale_GetRegion());
}

// --- DPI and the GUI size -----------------------------------------------------------------------

OS_BUILTIN(F_One)
{
    (void)argc, (void)args;
    Number(result, 1);
}

OS_BUILTIN(F_DpiX)
{
    (void)argc, (void)args;
    Number(result, Display_GetDPIX());
}

OS_BUILTIN(F_DpiY)
{
    (void)argc, (void)args;
    Number(result, Display_GetDPIY());
}

// The GUI's extent along one axis: its set size, else the drawn area's.
int32_t GuiExtent(int32_t set, float scale, bool horizontal)
{
    double w = set;
    if (set < 0) {
        int width = 0, height = 0;
        Graphics_GetDisplaySize(&width, &height);
        const int32_t surface = g_ApplicationSurface.id;
        if (!g_RoomDrawState.guiMaximise && surface != kSurfaceNone)
            w = horizontal ? Surface_GetWidth(surface) : Surface_GetHeight(surface);
        else
            w = horizontal ? width : height;
    }
    const double s = scale == 0.0f ? 1.0 : double(scale);
    return int32_t(w / s);
}

OS_BUILTIN(F_GuiWidth)
{
    (void)argc, (void)args;
    Number(result, GuiExtent(g_RoomDrawState.guiWidth, g_RoomDrawState.guiScaleX, true));
}

OS_BUILTIN(F_GuiHeight)
{
    (void)argc, (void)args;
    Number(result, GuiExtent(g_RoomDrawState.guiHeight, g_RoomDrawState.guiScaleY, false));
}

void ResetGuiSettings()
{
    RoomDrawState& s = g_RoomDrawState;
    s.guiWidth = s.guiHeight = -1;
    s.guiOffsetX = s.guiOffsetY = kGuiOffsetUnset;
    s.guiScaleX = s.guiScaleY = 1.0f;
    s.guiMaximise = false;
}

// Inside the Draw GUI events the mapping applies at once; otherwise the next GUI phase takes it up.
void ApplyGuiNowIfDrawing()
{
    if (g_RoomDrawState.drawingGui)
        View_ComputeVisibleWorldRect();
}

OS_BUILTIN(F_SetGuiSize)
{
    (void)argc;
    const int32_t width = RValue_GetInt32Arg(args, 0), height = RValue_GetInt32Arg(args, 1);
    ResetGuiSettings();
    g_RoomDrawState.guiWidth = width;
    g_RoomDrawState.guiHeight = height;
    ApplyGuiNowIfDrawing();
    Number(result, 0);
}

OS_BUILTIN(F_SetGuiMaximise)
{
    (void)result;
    ResetGuiSettings();
    RoomDrawState& s = g_RoomDrawState;
    s.guiMaximise = true;
    if (argc == 2 && RValue_GetFloatArg(args, 0) == -1.0f && RValue_GetFloatArg(args, 1) == -1.0f) {
        ApplyGuiNowIfDrawing();
        return;
    }
    float* const fields[] = {&s.guiScaleX, &s.guiScaleY, &s.guiOffsetX, &s.guiOffsetY};
    for (int i = 0; i < argc && i < 4; ++i)
        *fields[i] = RValue_GetFloatArg(args, i);
    ApplyGuiNowIfDrawing();
}

OS_BUILTIN(F_ApplicationGetPosition)
{
    (void)argc, (void)args;
    float edges[4];
    Window_GetViewportRect(&edges[0], &edges[1], &edges[2], &edges[3]);
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * 4, MEM_HERE, true));
    array->length = 4;
    for (int i = 0; i < 4; ++i)
        RValue_FromReal(&array->items[i], edges[i]);
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
}

// --- mouse and device ---------------------------------------------------------------------------

template <double (*Check)(int32_t button, int32_t device)> OS_BUILTIN(F_MouseCheck)
{
    (void)argc;
    const int32_t device = RValue_GetInt32Arg(args, 0);
    Number(result, Check(RValue_GetInt32Arg(args, 1), device));
}

template <float (*Room)(int device)> OS_BUILTIN(F_MouseRoom)
{
    (void)argc;
    Number(result, Room(RValue_GetInt32Arg(args, 0)));
}

template <int32_t (*Raw)(int32_t device)> OS_BUILTIN(F_MouseRaw)
{
    (void)argc;
    Number(result, Raw(RValue_GetInt32Arg(args, 0)));
}

template <bool Horizontal> OS_BUILTIN(F_MouseToGui)
{
    (void)argc;
    const int32_t device = RValue_GetInt32Arg(args, 0);
    if (!DeviceInRange(device))
        return;
    float gx, gy;
    Display_TransformPoint(float(g_IOStep.mouseX[device]), float(g_IOStep.mouseY[device]), &gx, &gy);
    Number(result, std::floor(Horizontal ? gx : gy));
}

// This platform has no tilt sensor and no on-screen keypad.
const double g_Tilt[3] = {0, 0, 0};
template <int Axis> OS_BUILTIN(F_Tilt)
{
    (void)argc, (void)args;
    Number(result, g_Tilt[Axis]);
}

// --- focus, pause, network, power ---------------------------------------------------------------

OS_BUILTIN(F_OSIsPaused)
{
    (void)argc, (void)args;
    Number(result, g_Pause.paused ? 1 : 0);
}

OS_BUILTIN(F_WindowHasFocus)
{
    (void)argc, (void)args;
    Number(result, PlatformWindow_HasFocus(Window_GetHandle()) ? 1 : 0);
}

OS_BUILTIN(F_OSIsNetworkConnected)
{
    const int32_t attempt = argc > 0 ? RValue_GetInt32Arg(args, 0) : 1;
    RValue_FreeIfRef(&result);
    RValue_FromBool(&result, false);
    if (attempt < 0 || attempt > 3) {
        Error_Report("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        return;
    }
    RValue_FromBool(&result, PlatformNetwork_IsConnected());
}

OS_BUILTIN(F_OSPowersaveEnable)
{
    (void)result, (void)argc;
    (void)RValue_GetBoolArg(args, 0);
}

OS_BUILTIN(F_OSSetOrientationLock)
{
    (void)argc;
    (void)RValue_GetBoolArg(args, 0);
    (void)RValue_GetBoolArg(args, 1);
    Number(result, 0);
}

// --- the OS variables ---------------------------------------------------------------------------

bool SetNumber(RValue* out, double value)
{
    RValue_FreeIfRef(out);
    RValue_FromReal(out, value);
    return true;
}
bool GetOSDevice(CInstance*, int32_t, RValue* out) { return SetNumber(out, -1); }
bool GetOSVersion(CInstance*, int32_t, RValue* out) { return SetNumber(out, double(PlatformOS_GetVersion())); }
bool GetOSBrowser(CInstance*, int32_t, RValue* out) { return SetNumber(out, -1); } // not a browser
// The drawing area: the back buffer's size.
template <bool Width> bool GetBrowserSize(CInstance*, int32_t, RValue* out)
{
    int width = 0, height = 0;
    Graphics_GetDisplaySize(&width, &height);
    return SetNumber(out, Width ? width : height);
}

// (os_type is the game variables' own.)
constexpr BuiltinVariableRoutines kOSVariables[] = {
    {"os_device", GetOSDevice, nullptr},
    {"os_version", GetOSVersion, nullptr},
    {"os_browser", GetOSBrowser, nullptr},
    {"browser_width", GetBrowserSize<true>, nullptr},
    {"browser_height", GetBrowserSize<false>, nullptr},
};

} // namespace

void OSVariables_Register()
{
    BuiltinVariable_BindAll(kOSVariables);
}

int32_t MouseDevice_GetRawX(int32_t device) { return DeviceInRange(device) ? g_IOStep.mouseX[device] : 0; }
int32_t MouseDevice_GetRawY(int32_t device) { return DeviceInRange(device) ? g_IOStep.mouseY[device] : 0; }


void PauseEvent_Request() { g_Pause.requested = true; }

void PauseEvent_Update()
{
    if (g_Pause.requested) {
        DebugLogConsole.Output("Pause event has been registered for this frame\n");
        g_Pause.paused = true;
        g_Pause.requested = false;
    } else if (g_Pause.paused) {
        DebugLogConsole.Output("Pause event has been unregistered\n");
        g_Pause.paused = false;
    }
}

void VirtualKeyFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"virtual_key_add", F_VirtualKeyAdd, 5},
        {"virtual_key_delete", F_VirtualKeyAct<VirtualKey_Delete>, 1},
        {"virtual_key_show", F_VirtualKeyAct<VirtualKey_Show>, 1},
        {"virtual_key_hide", F_VirtualKeyAct<VirtualKey_Hide>, 1},
        {"Tamber_AddVirtualKey", F_VirtualKeyAdd, 5},
        {"Tamber_DeleteVirtualKey", F_VirtualKeyAct<VirtualKey_Delete>, 1},
        {"Tamber_ShowVirtualKey", F_VirtualKeyAct<VirtualKey_Show>, 1},
        {"Tamber_HideVirtualKey", F_VirtualKeyAct<VirtualKey_Hide>, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void TimerDeviceFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"get_timer", F_GetTimer, 0},
        {"Tamber_GetTimer", F_GetTimer, 0},
        {"Tamber_GetDevice", Builtin_StubMinusOne, 0},
        {"Tamber_GetPlatform", Builtin_StubZero, 0},
        {"Tamber_GetCPUDetails", Builtin_StubZero, 0}, // display_get_orientation's routine: 0
        {"os_get_config", F_GetConfig, 0},
        {"Tamber_GetConfig", F_GetConfig, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void OSInfoFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"os_get_info", F_OSGetInfo, 0},
        {"os_get_language", F_OSGetLanguage, 0},
        {"os_get_region", F_OSGetRegion, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void DisplayFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"code_is_compiled", F_One, 0},
        {"display_get_dpi_x", F_DpiX, 0},
        {"display_get_dpi_y", F_DpiY, 0},
        {"display_set_gui_size", F_SetGuiSize, 2},
        {"display_get_gui_width", F_GuiWidth, 0},
        {"display_get_gui_height", F_GuiHeight, 0},
        {"display_set_gui_maximise", F_SetGuiMaximise, 2},
        {"display_set_gui_maximize", F_SetGuiMaximise, 2},
        {"application_get_position", F_ApplicationGetPosition, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void MouseDeviceFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"device_mouse_check_button", F_MouseCheck<Mouse_CheckButton>, 2},
        {"device_mouse_check_button_pressed", F_MouseCheck<Mouse_CheckButtonPressed>, 2},
        {"device_mouse_check_button_released", F_MouseCheck<Mouse_CheckButtonReleased>, 2},
        {"device_mouse_x", F_MouseRoom<Window_GetMouseRoomX>, 1},
        {"device_mouse_y", F_MouseRoom<Window_GetMouseRoomY>, 1},
        {"device_mouse_raw_x", F_MouseRaw<MouseDevice_GetRawX>, 1},
        {"device_mouse_raw_y", F_MouseRaw<MouseDevice_GetRawY>, 1},
        {"device_mouse_x_to_gui", F_MouseToGui<true>, 1},
        {"device_mouse_y_to_gui", F_MouseToGui<false>, 1},
        {"device_get_tilt_x", F_Tilt<0>, 0},
        {"device_get_tilt_y", F_Tilt<1>, 0},
        {"device_get_tilt_z", F_Tilt<2>, 0},
        {"Tamber_MouseCheckButton", F_MouseCheck<Mouse_CheckButton>, 2},
        {"Tamber_MouseCheckButtonPressed", F_MouseCheck<Mouse_CheckButtonPressed>, 2},
        {"Tamber_MouseCheckButtonReleased", F_MouseCheck<Mouse_CheckButtonReleased>, 2},
        {"Tamber_MouseX", F_MouseRoom<Window_GetMouseRoomX>, 1},
        {"Tamber_MouseY", F_MouseRoom<Window_GetMouseRoomY>, 1},
        {"Tamber_MouseXRaw", F_MouseRaw<MouseDevice_GetRawX>, 1},
        {"Tamber_MouseYRaw", F_MouseRaw<MouseDevice_GetRawY>, 1},
        {"Tamber_GetTiltX", F_Tilt<0>, 0},
        {"Tamber_GetTiltY", F_Tilt<1>, 0},
        {"Tamber_GetTiltZ", F_Tilt<2>, 0},
        {"device_is_keypad_open", Builtin_StubZero, 0},
        {"Tamber_IsKeypadOpen", Builtin_StubZero, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void FocusFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"os_is_paused", F_OSIsPaused, 0},
        {"window_has_focus", F_WindowHasFocus, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void NetworkPowerFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"os_is_network_connected", F_OSIsNetworkConnected, 0},
        {"os_powersave_enable", F_OSPowersaveEnable, 1},
        {"os_lock_orientation", Builtin_StubZero, 1},
        {"os_set_orientation_lock", F_OSSetOrientationLock, 2},
    };
    BuiltinFunction_RegisterAll(kRows);
}
