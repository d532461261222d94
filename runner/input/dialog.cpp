#include "input/dialog.h"

#include "core/command_line.h"
#include "platform/message_box.h"
#include "value/console.h"

#include <string>

namespace {
std::string g_Caption;
}

void Dialog_SetCaption(const char* caption) { g_Caption = caption != nullptr ? caption : ""; }
const char* Dialog_GetCaption() { return g_Caption.c_str(); }

bool Dialog_ShowQuestion(const char* caption, const char* text)
{
    static constexpr PlatformMessageBoxButton kButtons[] = {{1, "Yes"}, {0, "No"}};
    const PlatformMessageBox box{caption != nullptr ? caption : "", text != nullptr ? text : "", kButtons, 2, false};
    for (;;) {
        const int answer = g_CommandLine.headless ? -2 : PlatformMessageBox_Show(box);
        if (answer == -1)
            continue; // closed without a button: only Yes and No end the question
        const bool yes = answer == 1;
        DebugLogConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        return yes;
    }
}

// Lacks the text prompt window (SDL offers none): every prompt reads as cancelled.
bool Dialog_InputQuery(const char*, const char*, const char*, char**) { return false; }

// Lack the queue of asynchronous dialogs and their Dialog events: nothing is queued.
int32_t Dialog_InputQueryAsync(const char*, const char*, const char*) { return -1; }
int32_t Dialog_ShowQuestionAsync(const char*, const char*) { return -1; }
int32_t Dialog_ShowMessageAsync(const char*, const char*) { return -1; }
int32_t Dialog_LoginAsync(const char*, const char*) { return -1; }

// Lack the file-name dialogs: every one reads as cancelled.
const char* Dialog_GetOpenFileName(const char*, const char*, const char*, const char*) { return nullptr; }
const char* Dialog_GetSaveFileName(const char*, const char*, const char*, const char*) { return nullptr; }
