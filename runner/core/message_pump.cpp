#include "core/message_pump.h"

#include "core/process.h"
#include "core/window.h"
#include "platform/events.h"
#include "platform/thread.h"

#include <ctime>

namespace {

int Pump(bool askSystem)
{
    // Only the main thread pumps; before start-up marks it, no other runs.
    if (g_MainThreadSlot >= 0 && Tls_GetValue(g_MainThreadSlot) != 1)
        return 0;
    Window_ApplySizeLimits();
    int result = 0;
    PlatformEvent event;
    while (PlatformEvents_Poll(&event, askSystem)) {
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

// Milliseconds of the coarse clock (a read without a system call).
int64_t CoarseMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

int ProcessMessages() { return Pump(true); }

int ProcessMessages_Frequent()
{
    static int64_t lastAsked = -kPumpSystemMilliseconds; // the clock starts at 0: the first call asks
    const int64_t now = CoarseMilliseconds();
    const bool askSystem = now - lastAsked >= kPumpSystemMilliseconds;
    if (askSystem)
        lastAsked = now;
    return Pump(askSystem);
}
