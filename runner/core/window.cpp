#include "core/window.h"

#include "core/process.h"
#include "value/console.h"

// Lacks the window: the SDL window at the header's size, fitted to the
// screen, with its styles, cursor and caption.
void Window_Create(int, int) {}

// Lacks the window to destroy.
void Window_Destroy() {}

void Window_PostQuit()
{
    // With a window this posts the quit message and the pump does this.
    g_Process.gameRunning = false;
    g_Process.quitReceived = true;
}

// Lacks the window to focus.
void Window_SetFocus() {}

// Lacks the touch-pointer table, which the window's pointer messages fill.
void TouchPointer_SavePrevious() {}

// Lacks the window and the device to draw the splash on.
bool Splash_Available()
{
    return false;
}

void Splash_Show() {}

int ShowMessageBox(const char* text)
{
    // Lacks the SDL message box: the text goes where a headless run shows it.
    ErrorConsole.Output("%s\n", text != nullptr ? text : "");
    return 1;
}
