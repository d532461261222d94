#include "core/message_pump.h"

// Minimal body until the window and its event pump exist: there is no window,
// so there is nothing to pump. The window layer replaces this.
int ProcessMessages()
{
    return 0;
}
