// The runner's dialogs: the caption they show, the modal question and text
// prompt, the asynchronous requests and the file-name dialogs. Main thread only.
#pragma once

#include <cstdint>

void Dialog_SetCaption(const char* caption);
const char* Dialog_GetCaption();

// Modal: true for Yes. Only Yes and No close it; without a display it answers No.
bool Dialog_ShowQuestion(const char* caption, const char* text);
// Modal text prompt: on OK the result text (a new[] block) is replaced by the entry.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, char** result);

// Asynchronous requests: the request id, or -1 when none was queued.
int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text);
int32_t Dialog_LoginAsync(const char* userName, const char* password);

// The chosen path, or null when cancelled; valid until the next dialog.
const char* Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title);
const char* Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title);
