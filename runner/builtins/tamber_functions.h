// The Tamber group's registration table ("Tamber.." of the start-up groups).
#pragma once

// Registers the group's built-ins in their fixed order, ends with the
// runtime's internal built-ins, then adds the Windows 8 and UWP names.
void TamberFunctions_Register();
