#include "core/message_pump.h"

#include "core/process.h"
#include "core/window.h"
#include "platform/events.h"
#include "platform/thread.h"

int ProcessMessages()
{
    // Only the main thread pumps; before start-up marks it, no other runs.
    if (g_MainThreadSlot >= 0 && Tls_GetValue(g_MainThreadSlot) != 1)
        return 0;
    Window_ApplySizeLimits();
    int result = 0;
    PlatformEvent event;
    while (PlatformEvents_Poll(&event)) {
        if (g_WindowInput.dialogTakes != nullptr && g_WindowInput.dialogTakes(event))
            continue;
        if (event.type == PlatformEvent_Quit) {
            g_Process.gameRunning = false;
            g_Process.quitReceived = true;
            break;
        }
        result = Window_Proc(event);
    }
    return result;
}
