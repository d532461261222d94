// The machine, OS, window and pointer queries of the Tamber group: virtual
// keys, the GUI size and the mouse in GUI coordinates, the pause flag after
// a focus loss, the locale and the information map.
#include "builtins_support.h"

#include "app/app.h"
#include "builtins/os_builtins.h"
#include "builtins/pause_event.h"
#include "code/builtin_variables.h"
#include "core/window.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "input/io.h"
#include "input/virtual_keys.h"
#include "platform/events.h"
#include "platform/system.h"
#include "room/room_table.h"

#include <cstdlib>
#include <optional>

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::os_builtins_test {

namespace {

class OSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuiltinFunction_FreeTable();
        VirtualKeyFunctions_Register();
        TimerDeviceFunctions_Register();
        OSInfoFunctions_Register();
        DisplayFunctions_Register();
        MouseDeviceFunctions_Register();
        FocusFunctions_Register();
        NetworkPowerFunctions_Register();
        VirtualKeys_Create();
        g_RoomDrawState = RoomDrawState{};
        g_WindowInput = App_WindowInputCalls(); // the window's calls as the start-up installs them
    }
    void TearDown() override
    {
        VirtualKeys_Free();
        g_WindowInput = WindowInputCalls{};
        BuiltinFunction_FreeTable();
        g_RoomDrawState = RoomDrawState{};
        PlatformMachine_SetIdFile(nullptr);
        // Two updates leave the pause flag clear whatever a test left.
        PauseEvent_Update();
        PauseEvent_Update();
    }
    // A window and back buffer of this size (no window exists: the sizes stand for it).
    void Window(int width, int height)
    {
        g_Display.windowWidth = width;
        g_Display.windowHeight = height;
        Display_SetMaxSize(4096, 4096);
        Graphics_ResizeBackbuffer(width, height);
    }

    ReporterState reporter_;
};

// Sets an environment variable for the scope, restoring it after.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvScope()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST_F(OSTest, VirtualKeysByHandleWithTheirErrors)
{
    const double first = Call("virtual_key_add", {10, 20, 100, 50, 65}).Real();
    EXPECT_EQ(first, 1);
    const VirtualKey& k = g_VirtualKeys.records[0];
    EXPECT_EQ(k.x2, 110);
    EXPECT_EQ(k.key, 65);
    Call("virtual_key_show", {1});
    EXPECT_TRUE(k.flags & VIRTUAL_KEY_VISIBLE);
    Call("Tamber_HideVirtualKey", {1});
    EXPECT_FALSE(k.flags & VIRTUAL_KEY_VISIBLE);
    Call("virtual_key_delete", {1});
    EXPECT_EQ(k.flags, 0);
    for (const double handle : {0.0, -1.0, 129.0})
        EXPECT_EQ(Raised("virtual_key_show", {handle}), "Illegal virtual key handle") << handle;
    for (int i = 0; i < kVirtualKeyRecords; ++i)
        Call("virtual_key_add", {0, 0, 1, 1, 65});
    EXPECT_EQ(Call("Tamber_AddVirtualKey", {0, 0, 1, 1, 65}).Real(), -1); // the table is full
}

TEST_F(OSTest, TheGuiSizeFollowsTheDrawnAreaItsSettingsAndItsScale)
{
    Window(640, 360);
    EXPECT_EQ(Call("display_get_gui_width").Real(), 640);
    Call("display_set_gui_maximise", {2, 2});
    EXPECT_EQ(Call("display_get_gui_width").Real(), 320);
    EXPECT_EQ(Call("display_get_gui_height").Real(), 180);
    Call("display_set_gui_maximise", {3, 3});
    EXPECT_EQ(Call("display_get_gui_width").Real(), 213); // truncated
    Call("display_set_gui_maximise", {0, 0});
    EXPECT_EQ(Call("display_get_gui_width").Real(), 640); // a scale of 0 reads as 1

    Call("display_set_gui_maximise", {-1, -1}); // plain maximise
    EXPECT_TRUE(g_RoomDrawState.guiMaximise);
    EXPECT_EQ(g_RoomDrawState.guiScaleX, 1.0f);
    Call("display_set_gui_maximise", {-1, 3});
    EXPECT_EQ(g_RoomDrawState.guiScaleX, -1.0f);
    EXPECT_EQ(g_RoomDrawState.guiScaleY, 3.0f);
    Call("display_set_gui_maximize", {1, 1, 5, 6});
    EXPECT_EQ(g_RoomDrawState.guiOffsetX, 5.0f);
    EXPECT_EQ(g_RoomDrawState.guiOffsetY, 6.0f);

    EXPECT_EQ(Call("display_set_gui_size", {384, 216}).Real(), 0);
    EXPECT_FALSE(g_RoomDrawState.guiMaximise);
    EXPECT_EQ(g_RoomDrawState.guiOffsetX, kGuiOffsetUnset);
    EXPECT_EQ(Call("display_get_gui_width").Real(), 384);
    EXPECT_EQ(Call("display_get_gui_height").Real(), 216);
}

TEST_F(OSTest, TheMouseInGuiCoordinatesAndRawPerDevice)
{
    Window(768, 432);
    Call("display_set_gui_size", {384, 216});
    // The pointer moves in the window; the step takes it up.
    PlatformEvent move{PlatformEvent_MouseMove};
    move.x = 301;
    move.y = 99;
    Window_Proc(move);
    IO_UpdateInputState();
    EXPECT_EQ(Call("device_mouse_x_to_gui", {0}).Real(), 150); // floor(301 / 2)
    EXPECT_EQ(Call("device_mouse_y_to_gui", {0}).Real(), 49);
    EXPECT_EQ(Call("device_mouse_raw_x", {0}).Real(), 301);
    EXPECT_EQ(Call("Tamber_MouseYRaw", {0}).Real(), 99);
    for (const double device : {-1.0, 10.0}) {
        EXPECT_EQ(Call("device_mouse_raw_x", {device}).Real(), 0) << device;
        EXPECT_TRUE(Call("device_mouse_x_to_gui", {device}).IsUndefined()) << device;
    }
}

TEST_F(OSTest, AFocusLossPausesExactlyTheNextStep)
{
    Window_Proc(PlatformEvent{PlatformEvent_FocusLost});
    EXPECT_EQ(Call("os_is_paused").Real(), 0); // not before the step
    testing::internal::CaptureStdout();
    PauseEvent_Update();
    EXPECT_EQ(Call("os_is_paused").Real(), 1);
    PauseEvent_Update();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Call("os_is_paused").Real(), 0);
    EXPECT_EQ(said, "Pause event has been registered for this frame\nPause event has been unregistered\n");
    Window_Proc(PlatformEvent{PlatformEvent_FocusGained});
}

TEST_F(OSTest, LanguageAndRegionFollowTheLocale)
{
    const struct {
        const char *all, *lang, *language, *region;
    } cases[] = {
        {nullptr, "de_AT.UTF-8", "de", "AT"},
        {"fr_CA.UTF-8", "de_AT.UTF-8", "fr", "CA"}, // LC_ALL wins
        {nullptr, "pt_BR@euro", "pt", "BR"},
        {nullptr, "eo", "eo", ""},
        {nullptr, "C", "en", "US"},
    };
    EnvScope messages("LC_MESSAGES", nullptr);
    for (const auto& c : cases) {
        EnvScope all("LC_ALL", c.all);
        EnvScope lang("LANG", c.lang);
        EXPECT_EQ(Call("os_get_language").Text(), c.language) << c.lang;
        EXPECT_EQ(Call("os_get_region").Text(), c.region) << c.lang;
    }
}

TEST_F(OSTest, TheInformationMapAlwaysHasTheMachineEntries)
{
    PlatformMachine_SetIdFile("/nonexistent/machine-id");
    const int id = int(Call("os_get_info").Real());
    CDS_Map* map = DS_Map_Get(id);
    ASSERT_NE(map, nullptr);
    const Val udid("udid"), is64("is64bit"), description("video_adapter_description");
    ASSERT_NE(map->Find(&udid.v), nullptr);
    EXPECT_EQ(std::string(RValue_StringText(&map->Find(&udid.v)->value)), "NOT SUPPORTED");
    EXPECT_EQ(map->Find(&is64.v)->value.real, 1);
    EXPECT_NE(map->Find(&description.v), nullptr);
    DS_Map_DestroyIndex(id);
}

TEST_F(OSTest, SmallQueries)
{
    EXPECT_EQ(Raised("os_is_network_connected", {4}),
              "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
    EXPECT_EQ(Call("os_is_network_connected", {0}).Kind(), uint32_t(KIND_BOOL));
    EXPECT_EQ(Call("Tamber_GetDevice").Real(), -1);
    EXPECT_EQ(Call("code_is_compiled").Real(), 1);
    EXPECT_EQ(Call("os_set_orientation_lock", {1, 0}).Real(), 0);
    for (const char* name : {"device_get_tilt_x", "Tamber_GetTiltZ", "device_is_keypad_open"})
        EXPECT_EQ(Call(name).Real(), 0) << name;
    const double before = Call("get_timer").Real();
    EXPECT_GE(Call("Tamber_GetTimer").Real(), before);
    EXPECT_EQ(Call("os_get_config").Text(), "Default");
}

TEST_F(OSTest, TheOSVariablesReadThisPlatformsValues)
{
    OSVariables_Register();
    BuiltinVariable_InitTable();
    Window(320, 200);
    const auto read = [](const char* name) {
        Val out;
        EXPECT_TRUE(BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &out.v)) << name;
        return out.Real();
    };
    EXPECT_EQ(read("os_device"), -1);
    EXPECT_EQ(read("os_browser"), -1);
    EXPECT_EQ(read("browser_width"), 320);
    EXPECT_EQ(read("browser_height"), 200);
    EXPECT_GT(read("os_version"), 65536); // a kernel of version 1.0 or later
    BuiltinVariable_FreeTable();
}

} // namespace builtintest::os_builtins_test
