// The misc group's registration table ("Misc.." of the start-up groups).
#pragma once

// Registers the group's built-ins in their fixed order (the GIF and
// collector rows only for game data of major version 2 or later; the
// external-library rows not with "-steam" or a game that forbids them).
void MiscFunctions_Register();
