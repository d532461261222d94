// The runner's dialogs: the caption they show, the modal question and text
// prompt, the asynchronous requests answered by Dialog events (63) and the
// file-name dialogs. The forms are drawn in small windows of our own
// (platform/dialog_form.h); headless runs answer every dialog as cancelled.
// Main thread only; the request records are the request list's, under
// "HttpMutex".
#pragma once

#include "core/async_queue.h"

#include <cstdint>
#include <string>

constexpr int32_t kDialogEventSubtype = 63;
constexpr size_t kDialogTextSize = 8194; // bytes of a dialog's text with its terminator
constexpr size_t kDialogPathSize = 260;  // bytes of a file-name dialog's initial name with its terminator

void Dialog_SetCaption(const char* caption);
const char* Dialog_GetCaption();

// Modal: true for Yes. Only Yes and No close it; without a display it answers No.
bool Dialog_ShowQuestion(const char* caption, const char* text);
// Modal text prompt: on OK the result text (a new[] block) is replaced by the
// entry and the answer is true; on Cancel (or without a display) false and
// the result is left alone.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, char** result);

enum DialogKind : int32_t { DIALOG_PROMPT, DIALOG_QUESTION, DIALOG_MESSAGE, DIALOG_LOGIN };

// An asynchronous dialog: a request record of its own kind, queued until
// its form has been shown and answered. For the login form the default
// text is the prefilled password and the prompt the prefilled user name.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(DialogKind kind, Completion completion);
    // Leaves the dialog queue (closing its form when it is the one shown).
    ~DIALOG_REQ_CONTEXT() override;

    DialogKind kind;
    std::string caption, prompt, defaultText;
    bool shown = false;
    // The answer, set when the request finishes.
    int32_t status = 0;
    std::string result;   // prompts and questions; the login's user name
    std::string password; // the login's
};

// Each queues a request and answers its id; the oldest queued request's form
// shows, the next one once the previous answer has been delivered.
int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text);
int32_t Dialog_LoginAsync(const char* userName, const char* password);
// Opens the form of the oldest queued request when none is shown.
void Dialog_ShowNext();
// Finishes a request (state 7) with its status and text; for the login, n is
// the user name's length in the joined "name#password" text and the status
// becomes n + 1 when n is not 0. An id not in the request list changes nothing.
void Dialog_Complete(int32_t id, int32_t status, const std::string& text);
void Dialog_CompleteLogin(int32_t id, int32_t n, const std::string& text);

// Lines a dialog's text takes in its control: each line feed ends one, the
// last part counts its wrapped lines and one more; an empty text none.
int Dialog_TextLines(const std::string& text, int width);

// The game file to run, asked with the open-file form ("All Files (*.*)"):
// an existing file's path, or null when cancelled.
const char* Dialog_OpenGameFile();
// The chosen path, or null when cancelled; valid until the next dialog.
const char* Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title);
const char* Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title);
// The save dialog's default extension from a filter ("Text|*.txt|All|*.*"
// gives "txt"): after the first "|", from the first "." to the next "|" or
// ";"; "" when there is none.
std::string Dialog_DefaultExtension(const char* filter);

// Closes the form shown and forgets the queue (the records stay the request list's).
void Dialog_Shutdown();
