// Message boxes and the clipboard, as a small layer over SDL2. A message box
// is modal: it returns when a button is pressed. Tests answer boxes through
// a hook instead, so that no box ever waits for a person there.
#pragma once

#include <string>

struct PlatformMessageBoxButton {
    int id;
    const char* text;
};

struct PlatformMessageBox {
    const char* title;
    const char* text;
    const PlatformMessageBoxButton* buttons; // shown left to right
    int buttonCount;
    bool error; // the error icon, else the information icon
};

// The id of the button pressed; -1 when the box was closed without one;
// -2 when no box can be shown (no display).
int PlatformMessageBox_Show(const PlatformMessageBox& box);

// While set, every box goes to the hook, which answers for it; null shows
// boxes again.
using PlatformMessageBoxHook = int (*)(const PlatformMessageBox& box, void* user);
void PlatformMessageBox_SetHook(PlatformMessageBoxHook hook, void* user);

// Puts UTF-8 text on the clipboard; false when there is no clipboard (the
// video system is not running).
bool PlatformClipboard_SetText(const char* utf8);
// Whether the clipboard holds text, and that text ("" for none or no clipboard).
bool PlatformClipboard_HasText();
std::string PlatformClipboard_GetText();
