#include "builtins/tamber_functions.h"

#include "builtins/digest_builtins.h"
#include "code/internal_builtins.h"

// Lacks, at their places in the order, the rows before base64 (virtual keys,
// push-notification and achievement stubs, cloud, URLs, clickables, timer,
// device, configuration, OS, permissions, code_is_compiled, DPI and GUI
// size, mouse and device rows, os_is_paused, window_has_focus) and those
// after the digests (network, power and orientation, analytics, phone
// tiles, ovl_release_mode, application surface, extension stubs, console
// stubs, movie recording, input playback, video, Switch stubs): their
// built-ins are not written yet.
void TamberFunctions_Register()
{
    DigestFunctions_Register();
    JS_RegisterInternalFunctions();
}
