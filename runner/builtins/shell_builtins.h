// Built-ins that reach the desktop: opening URLs in the user's programs, the
// clipboard's text, and the game window's and device's handles as pointer
// values for extensions.
#pragma once

#include <string>

// Opens the URL after turning backslashes into slashes and collapsing runs
// of slashes (two stay after the scheme's colon): 0 when it was handed on, 1
// when it was refused or the opener failed (said on the debug console).
int Shell_OpenUrl(const std::string& url);

// url_open, url_open_ext, url_open_full, Tamber_OpenURL, Tamber_OpenURL_ext,
// Tamber_OpenURL_full, url_get_domain (the Tamber group's URL rows).
void UrlFunctions_Register();
// clipboard_has_text, clipboard_set_text, clipboard_get_text (misc group).
void ClipboardFunctions_Register();
// window_handle, window_device (misc group).
void WindowHandleFunctions_Register();
