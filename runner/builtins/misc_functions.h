// The misc group's registration table ("Misc.." of the start-up groups).
#pragma once

// Registers the group's built-ins in their fixed order.
void MiscFunctions_Register();
