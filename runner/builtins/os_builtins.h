// The Tamber group's facts about the machine, the operating system, the
// window and the pointer devices: timer, configuration, OS and locale
// queries, DPI and the GUI size, the per-device mouse rows, focus, the pause
// flag, the network state and the virtual-key rows. Each table is registered
// at its place in the group's order.
#pragma once

#include <cstdint>

// The device's step mouse position in window client coordinates; 0 for a
// device outside 0 to 9.
int32_t MouseDevice_GetRawX(int32_t device);
int32_t MouseDevice_GetRawY(int32_t device);

// The read-only variables os_device, os_version, os_browser, browser_width
// and browser_height (bound when the variable table is made).
void OSVariables_Register();

// virtual_key_add ... Tamber_HideVirtualKey.
void VirtualKeyFunctions_Register();
// get_timer, Tamber_GetTimer, Tamber_GetDevice, Tamber_GetPlatform,
// Tamber_GetCPUDetails, os_get_config, Tamber_GetConfig.
void TimerDeviceFunctions_Register();
// os_get_info, os_get_language, os_get_region.
void OSInfoFunctions_Register();
// code_is_compiled, the DPI and GUI-size rows, application_get_position.
void DisplayFunctions_Register();
// The device_mouse_* and tilt rows with their Tamber_ aliases, and the keypad rows.
void MouseDeviceFunctions_Register();
// os_is_paused, window_has_focus.
void FocusFunctions_Register();
// os_is_network_connected, os_powersave_enable, os_lock_orientation, os_set_orientation_lock.
void NetworkPowerFunctions_Register();
