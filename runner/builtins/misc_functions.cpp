#include "builtins/misc_functions.h"

#include "builtins/date_builtins.h"
#include "builtins/event_builtins.h"
#include "builtins/variable_builtins.h"

// Lacks, at their places in the order, the external-library rows
// (external_define, external_call, external_free), window_handle and
// window_device, the debug-message and debug_event rows,
// debug_get_callstack, the GIF rows, the collector rows, the clipboard rows,
// game_set_speed and game_get_speed and the extension queries: their
// built-ins are not written yet.
void MiscFunctions_Register()
{
    EventFunctions_Register();
    AlarmFunctions_Register();
    VariableFunctions_Register();
    DateFunctions_Register();
}
