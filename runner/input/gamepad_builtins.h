// The gamepad built-ins: the pads of the slot table by slot index, with the
// scripts' button and axis constants, thresholds, dead zones, vibration,
// descriptions and GUIDs.
#pragma once

// Registers the group, then starts the standard pads' side (the Gamepad row
// of the built-in groups).
void RegisterGamepadFunctions();
