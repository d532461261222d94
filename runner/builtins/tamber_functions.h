// The Tamber group's registration table ("Tamber.." of the start-up groups).
#pragma once

// Registers the group's built-ins in their fixed order and ends with the
// runtime's internal built-ins.
void TamberFunctions_Register();
