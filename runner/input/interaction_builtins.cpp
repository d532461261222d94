#include "input/interaction_builtins.h"

#include "code/builtin_functions.h"
#include "code/debugger.h"
#include "core/game_data.h"
#include "core/hiscore.h"
#include "core/message_pump.h"
#include "core/window.h"
#include "data/sandbox.h"
#include "draw/text_draw.h"
#include "gfx/window_geometry.h"
#include "input/dialog.h"
#include "input/gesture.h"
#include "input/io.h"
#include "value/builtin_shorthand.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/text.h"
#include "value/value_text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Args = RValue*;

using builtin_shorthand::Real;

// An argument as text, whatever its kind.
std::string ArgText(const Args a, int i)
{
    TextOutput out;
    RValue_ToString(&out, &a[i]);
    std::string s = out.start != nullptr ? out.start : "";
    Memory_Free(out.start);
    return s;
}

// Codes 0 and 1 ask about every key; 2..255 about one.
template <bool (*Query)(int32_t)>
bool CheckKey(int32_t key)
{
    if (key == 0 || key == 1) {
        bool any = false;
        for (int32_t k = 0; k < kIOKeyCount && !any; ++k)
            any = Query(k);
        return key == 0 ? !any : any;
    }
    return key >= 2 && key < kIOKeyCount && Query(key);
}

template <bool (*Query)(int32_t)>
void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Real(r, CheckKey<Query>(RValue_GetInt32Arg(a, 0)) ? 1 : 0);
}

void F_SetMap(RValue&, CInstance*, CInstance*, int, Args a)
{
    IO_KeySetMap(RValue_GetInt32Arg(a, 0), RValue_GetInt32Arg(a, 1));
}
void F_GetMap(RValue& r, CInstance*, CInstance*, int, Args a) { Real(r, IO_KeyGetMap(RValue_GetInt32Arg(a, 0))); }
void F_UnsetMap(RValue&, CInstance*, CInstance*, int, Args) { IO_KeyResetMap(); }

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, Args a)
{
    ProcessMessages();
    IO_ClearKey(RValue_GetInt32Arg(a, 0));
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int, Args a)
{
    ProcessMessages();
    const int32_t button = RValue_GetInt32Arg(a, 0);
    if (button != -1) {
        IO_MouseClear(button, 0);
        return;
    }
    for (int32_t b = 1; b <= kIOMouseButtons; ++b)
        IO_MouseClear(b, 0);
}

void F_IOClear(RValue&, CInstance*, CInstance*, int, Args)
{
    ProcessMessages();
    IO_Clear();
}

void F_WheelUp(RValue& r, CInstance*, CInstance*, int, Args) { Real(r, IO_MouseWheelUp(0) ? 1 : 0); }
void F_WheelDown(RValue& r, CInstance*, CInstance*, int, Args) { Real(r, IO_MouseWheelDown(0) ? 1 : 0); }

// Registered without arguments, so the flag is read only when one was given; nothing on this platform.
void F_DbClickEnable(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (argc >= 1)
        RValue_GetBoolArg(a, 0);
}

// --- dialogs -------------------------------------------------------------------------------------------
// While a modal dialog blocks the main thread a connected debugger is served
// from a thread of its own, which answers status only.
class CDialogLink {
public:
    CDialogLink() : on_(Debugger_IsConnected())
    {
        if (!on_)
            return;
        if (g_GameData.layeredMode && g_GameData.header.debugDisabled == 0)
            DebugConsole_Output(1, "Show modal dialog");
        Debugger_StartThread();
    }
    ~CDialogLink()
    {
        if (on_)
            Debugger_StopThread();
    }
    CDialogLink(const CDialogLink&) = delete;
    CDialogLink& operator=(const CDialogLink&) = delete;

private:
    bool on_;
};

void F_ShowMessage(RValue&, CInstance*, CInstance*, int, Args a)
{
    CDialogLink link;
    ShowMessageBox(ArgText(a, 0).c_str());
    IO_Clear();
}

void F_ShowQuestion(RValue& r, CInstance*, CInstance*, int, Args a)
{
    CDialogLink link;
    const bool yes = Dialog_ShowQuestion(Dialog_GetCaption(), ArgText(a, 0).c_str());
    IO_Clear();
    Real(r, yes ? 1 : 0);
}

template <int32_t (*Show)(const char*, const char*)>
void F_ShowAsync(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const int32_t id = Show(Dialog_GetCaption(), ArgText(a, 0).c_str());
    IO_Clear();
    Real(r, id);
}

// The modal prompt; false when cancelled.
bool Prompt(Args a, std::string* entered)
{
    CDialogLink link;
    char* text = nullptr;
    const bool ok = Dialog_InputQuery(Dialog_GetCaption(), ArgText(a, 0).c_str(), ArgText(a, 1).c_str(), &text);
    if (ok && text != nullptr)
        *entered = text;
    delete[] text;
    IO_Clear();
    return ok;
}

void F_GetInteger(RValue& r, CInstance*, CInstance*, int, Args a)
{
    std::string entered;
    if (!Prompt(a, &entered))
        return; // cancelled: the result stays as the call set it
    double v = 0.0;
    if (!String_ParseNumber(entered.c_str(), &v))
        v = 0.0;
    Real(r, v);
}

void F_GetString(RValue& r, CInstance*, CInstance*, int, Args a)
{
    std::string entered;
    Prompt(a, &entered);
    RValue_CreateString(&r, entered.c_str());
}

void F_GetAsync(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Real(r, Dialog_InputQueryAsync(Dialog_GetCaption(), ArgText(a, 0).c_str(), ArgText(a, 1).c_str()));
}

void F_GetLoginAsync(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Real(r, Dialog_LoginAsync(ArgText(a, 0).c_str(), ArgText(a, 1).c_str()));
}

using FileDialogRoutine = const char* (*)(const char*, const char*, const char*, const char*);

// A chosen path joins the list the file sandbox accepts for reading (open) or writing (save).
template <FileDialogRoutine Show, int List, bool Ext>
void F_FileName(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const std::string filter = ArgText(a, 0), name = ArgText(a, 1);
    const std::string folder = Ext ? ArgText(a, 2) : "", title = Ext ? ArgText(a, 3) : "";
    const char* path = Show(filter.c_str(), name.c_str(), Ext ? folder.c_str() : nullptr,
                            Ext ? title.c_str() : nullptr);
    IO_Clear();
    if (path != nullptr)
        LoadSave_AddWhitelistEntry(List, path, WHITELIST_FILE);
    RValue_CreateString(&r, path != nullptr ? path : "");
}

// The message itself is the text: nothing in it is expanded.
void F_ShowError(RValue&, CInstance*, CInstance*, int, Args a)
{
    RValue_GetBoolArg(a, 1); // the abort flag changes nothing
    Error_Report("%s", ArgText(a, 0).c_str());
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, Args)
{
    DebugLogConsole.Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& r, CInstance*, CInstance*, int, Args)
{
    DebugLogConsole.Output("load_info(str) not supported\n");
    Real(r, 0);
}

// --- high scores -----------------------------------------------------------------------------------------

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, Args) { HighScore_Clear(); }

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, Args a)
{
    HighScore_Add(ArgText(a, 0).c_str(), RValue_GetInt32Arg(a, 1));
}

void F_HighscoreName(RValue& r, CInstance*, CInstance*, int, Args a)
{
    RValue_CreateString(&r, HighScore_GetName(RValue_GetInt32Arg(a, 0)));
}

void F_HighscoreValue(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Real(r, HighScore_GetValue(RValue_GetInt32Arg(a, 0)));
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, Args a)
{
    const int32_t x1 = RValue_GetInt32Arg(a, 0), y1 = RValue_GetInt32Arg(a, 1);
    const int32_t x2 = RValue_GetInt32Arg(a, 2), y2 = RValue_GetInt32Arg(a, 3);
    const int64_t step = (int64_t(y2) - y1) / kHighScoreCount;
    int64_t y = y1;
    char value[16];
    for (int position = 1; position <= kHighScoreCount; ++position, y += step) {
        Text_Draw(float(x1), float(y), HighScore_GetName(position), -1, -1);
        std::snprintf(value, sizeof value, "%d", HighScore_GetValue(position));
        Text_Draw(float(x2) - Text_GetWidth(value), float(y), value, -1, -1);
    }
}

// The named routine of the keyboard and mouse table.
TRoutine IORoutine(const char* name)
{
    int n;
    const BuiltinFunctionDef* table = IO_BuiltinTable(&n);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return table[i].routine;
    return nullptr;
}

// The rows of the keyboard and mouse table with these names, in the
// names' order (each name's rows in the table's order).
std::vector<BuiltinFunctionDef> IORows(std::initializer_list<const char*> names)
{
    int n;
    const BuiltinFunctionDef* table = IO_BuiltinTable(&n);
    std::vector<BuiltinFunctionDef> rows;
    for (const char* name : names)
        for (int i = 0; i < n; ++i)
            if (std::strcmp(table[i].name, name) == 0)
                rows.push_back({name, table[i].routine, table[i].argumentCount});
    return rows;
}

// Registers the rows found once a process: every run's registration
// searched the table for each name.
void RegisterIO(const std::vector<BuiltinFunctionDef>& rows)
{
    BuiltinFunction_RegisterRows(rows.data(), int(rows.size()));
}

constexpr BuiltinFunctionDef kDialogsAndScores[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowAsync<Dialog_ShowMessageAsync>, 1},
    {"show_question_async", F_ShowAsync<Dialog_ShowQuestionAsync>, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_FileName<Dialog_GetOpenFileName, WHITELIST_READ, false>, 2},
    {"get_save_filename", F_FileName<Dialog_GetSaveFileName, WHITELIST_WRITE, false>, 2},
    {"get_open_filename_ext", F_FileName<Dialog_GetOpenFileName, WHITELIST_READ, true>, 4},
    {"get_save_filename_ext", F_FileName<Dialog_GetSaveFileName, WHITELIST_WRITE, true>, 4},
};

constexpr BuiltinFunctionDef kKeyMap[] = {
    {"keyboard_set_map", F_SetMap, 2},
    {"keyboard_get_map", F_GetMap, 1},
    {"keyboard_unset_map", F_UnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck<IO_KeyDown>, 1},
    {"keyboard_check_pressed", F_KeyboardCheck<IO_KeyPressed>, 1},
    {"keyboard_check_released", F_KeyboardCheck<IO_KeyReleased>, 1},
};

constexpr BuiltinFunctionDef kWheel[] = {
    {"mouse_wheel_up", F_WheelUp, 0},
    {"mouse_wheel_down", F_WheelDown, 0},
};

// The virtual keyboard does not exist on this platform: its built-ins leave their results alone.
constexpr BuiltinFunctionDef kVirtualKeyboard[] = {
    {"keyboard_virtual_show", Builtin_Empty, 4},
    {"keyboard_virtual_hide", Builtin_Empty, 0},
    {"keyboard_virtual_status", Builtin_Empty, 0},
    {"keyboard_virtual_height", Builtin_Empty, 0},
};

constexpr BuiltinFunctionDef kClears[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IOClear, 0},
    {"device_mouse_dbclick_enable", F_DbClickEnable, 0},
    {"browser_input_capture", Builtin_Empty, 1},
};

} // namespace

bool Keyboard_CheckKey(int32_t key) { return CheckKey<IO_KeyDown>(key); }

bool Keyboard_CheckDirect(int32_t key)
{
    static const TRoutine direct = IORoutine("keyboard_check_direct");
    RValue arg, result;
    RValue_FromReal(&arg, key);
    RValue_InitUnset(&result);
    direct(result, nullptr, nullptr, 1, &arg);
    const int kind = RValue_Kind(&result);
    const bool down = kind != KIND_UNDEFINED && kind != KIND_UNSET && RValue_GetBool(&result);
    RValue_FreeIfRef(&result);
    return down;
}

void InteractionFunctions_Register()
{
    Dialog_SetCaption(Window_GetCaption());
    const bool layered = g_GameData.header.major >= 2;
    BuiltinFunction_RegisterAll(kDialogsAndScores);
    static const std::vector<BuiltinFunctionDef>& keys =
        *new std::vector(IORows({"keyboard_get_numlock", "keyboard_set_numlock", "keyboard_key_press",
                                 "keyboard_key_release"}));
    static const std::vector<BuiltinFunctionDef>& checks =
        *new std::vector(IORows({"keyboard_check_direct", "mouse_check_button", "mouse_check_button_pressed",
                                 "mouse_check_button_released"}));
    RegisterIO(keys);
    BuiltinFunction_RegisterAll(kKeyMap);
    RegisterIO(checks);
    BuiltinFunction_RegisterAll(kWheel);
    if (layered)
        BuiltinFunction_RegisterAll(kVirtualKeyboard);
    BuiltinFunction_RegisterAll(kClears);
    if (layered)
        Gesture_RegisterFunctions();
}
