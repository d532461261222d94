#include "builtins/shell_builtins.h"

#include "code/builtin_functions.h"
#include "core/window.h"
#include "data/sandbox.h"
#include "gfx/display.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <strings.h>

#include <algorithm>
#include <climits>

#define SHELL_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace {

void CollapseSlashes(std::string& url)
{
    size_t at = url.find("//");
    while (at != std::string::npos) {
        if (at == 0 || url[at - 1] != ':') {
            url.erase(at, 1);
        } else {
            ++at;
        }
        at = url.find("//", at);
    }
}

bool StartsWithNoCase(const std::string& text, const char* prefix, size_t n)
{
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

int Open(const std::string& url)
{
    if (!PlatformShell_OpenUrl(url)) {
        DebugLogConsole.Output("OpenURL: ShellExecute failed.\n");
        return 1;
    }
    return 0;
}

// A name without a scheme names a saved or included file: the save area's
// copy first, else the game's own.
void OpenFile(RValue& result, const std::string& name)
{
    const std::string path = LoadSave_LookupPath(name.c_str(), false);
    if (path.empty()) {
        Error_Report("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                     "included file.");
        return;
    }
    // An absolute path makes the "file:///..." form, which the slash
    // collapsing would break, so it is handed on as it stands.
    const std::string absolute = path[0] == '/' ? path : LoadSave_FullPath(path.c_str());
    RValue_AssignReal(&result, Open("file://" + absolute));
}

void UrlOpen(RValue& result, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0);
    if (argc != 1) {
        Error_Report("Illegal argument count");
        return;
    }
    if (RValue_Kind(&args[0]) != KIND_STRING) {
        Error_Report("Illegal argument type");
        return;
    }
    const std::string url = RValue_StringText(&args[0]);
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 1) {
        OpenFile(result, url);
        return;
    }
    if (StartsWithNoCase(url, "file:/", 6) || StartsWithNoCase(url, "javascript:", 11)) {
        Error_Report("Requested URI protocol is not supported.");
        return;
    }
    RValue_AssignReal(&result, Shell_OpenUrl(url));
}

SHELL_BUILTIN(F_UrlOpen) { UrlOpen(result, argc, args); }
// The target and options are not read; any call passes the URL alone.
SHELL_BUILTIN(F_UrlOpenForms) { UrlOpen(result, argc > 0 ? 1 : 0, args); }

SHELL_BUILTIN(F_UrlGetDomain)
{
    (void)argc, (void)args;
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, "localhost");
}

SHELL_BUILTIN(F_ClipboardHasText)
{
    (void)argc, (void)args;
    RValue_AssignReal(&result, PlatformClipboard_HasText() ? 1 : 0);
}

SHELL_BUILTIN(F_ClipboardGetText)
{
    (void)argc, (void)args;
    RValue_FreeIfRef(&result);
    RValue_CreateString(&result, PlatformClipboard_GetText().c_str());
}

SHELL_BUILTIN(F_ClipboardSetText)
{
    (void)result, (void)argc;
    PlatformClipboard_SetText(RValue_GetStringArg(args, 0));
}

void SetPointer(RValue& result, void* pointer)
{
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_PTR, 0);
    result.ptr = pointer;
}

SHELL_BUILTIN(F_WindowHandle)
{
    (void)argc, (void)args;
    SetPointer(result, Window_GetHandle());
}

SHELL_BUILTIN(F_WindowDevice)
{
    (void)argc, (void)args;
    SetPointer(result, GR_Device);
}

} // namespace

int Shell_OpenUrl(const std::string& text)
{
    std::string url = text;
    std::replace(url.begin(), url.end(), '\\', '/');
    CollapseSlashes(url);
    return Open(url);
}

void UrlFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"url_open", F_UrlOpen, 1},
        {"url_open_ext", F_UrlOpenForms, 2},
        {"url_open_full", F_UrlOpenForms, 3},
        {"Tamber_OpenURL", F_UrlOpen, 1},
        {"Tamber_OpenURL_ext", F_UrlOpenForms, 2},
        {"Tamber_OpenURL_full", F_UrlOpenForms, 3},
        {"url_get_domain", F_UrlGetDomain, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void ClipboardFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"clipboard_has_text", F_ClipboardHasText, 0},
        {"clipboard_set_text", F_ClipboardSetText, 1},
        {"clipboard_get_text", F_ClipboardGetText, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void WindowHandleFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"window_handle", F_WindowHandle, 0},
        {"window_device", F_WindowDevice, 0},
    };
    BuiltinFunction_RegisterAll(kRows);
}
