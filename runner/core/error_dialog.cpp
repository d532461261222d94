// The fatal-error dialog "Code Error". It is a message box with the text and
// the buttons Abort, Ignore (only when the error can be ignored), Copy and
// Clear: a message box has no edit box, so Copy (the clipboard) and Clear
// show the box again, as the dialog stays open after them.
#include "core/message_pump.h"
#include "core/window.h"
#include "platform/message_box.h"
#include "platform/thread.h"

#include <csignal>
#include <fstream>
#include <string>

ErrorFormRecord ErrorForm;
bool g_ErrorBreakOnError = false;

namespace {

enum : int { kAbort = 3, kIgnore = 4, kCopy = 1063, kClear = 1064 };

// A box taller than the screen would hide its buttons: the box shows this
// many lines, Copy takes them all.
constexpr int kShownLines = 40;

bool DebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    return false;
}

// The text as the box draws it: line ends as "\n", the first lines only.
std::string ShownText()
{
    if (!ErrorForm.hasText)
        return " ";
    std::string shown;
    int lines = 1;
    for (const char c : ErrorForm.text) {
        if (c == '\r')
            continue;
        if (c == '\n' && ++lines > kShownLines) {
            shown += "\n...";
            break;
        }
        shown += c;
    }
    return shown;
}

} // namespace

int ErrorDialog_Show()
{
    // Without a debugger the trap would end the process.
    if (g_ErrorBreakOnError && DebuggerAttached())
        std::raise(SIGTRAP);
    for (int i = 0; i < 2; ++i) {
        Thread_Sleep(100);
        ProcessMessages();
    }
    for (;;) {
        const std::string shown = ShownText();
        static constexpr PlatformMessageBoxButton kButtons[] = {
            {kAbort, "Abort"}, {kIgnore, "Ignore"}, {kCopy, "Copy"}, {kClear, "Clear"}};
        PlatformMessageBoxButton buttons[4];
        int count = 0;
        for (const PlatformMessageBoxButton& b : kButtons)
            if (b.id != kIgnore || ErrorForm.canIgnore)
                buttons[count++] = b;
        const PlatformMessageBox box{"Code Error", shown.c_str(), buttons, count, true};
        switch (PlatformMessageBox_Show(box)) {
        case kAbort: return 1;
        case kIgnore: return 0;
        case kCopy:
            if (ErrorForm.hasText)
                PlatformClipboard_SetText(ErrorForm.text.c_str());
            break;
        case kClear:
            ErrorForm.text.clear();
            ErrorForm.hasText = false;
            break;
        case -2: return 1; // no box to ask in: the game ends, as without a window
        default: break;    // closed without a button: the dialog stays
        }
    }
}
