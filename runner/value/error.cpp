#include "value/error.h"

#include "value/console.h"
#include "value/exception.h"
#include "value/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool g_ErrorSuppress = false;
bool g_ErrorSeen = false;
bool g_ErrorOccurred = false;
RValue g_ErrorLast = {{0.0}, 0, KIND_STRING}; // a string without a record reads as ""
bool g_ErrorAborting = false;
bool g_ShowErrorDialog = true;
bool g_Headless = false;
bool g_AbortOnError = false;
bool g_VariableNamesReady = false;

CurrentEventState CurrentEvent = {0, 0, -1, 0};
bool g_ShaderErrorFragment = false;
const char* g_ShaderErrorName = nullptr;

StackFrame* g_pCallStack = nullptr;

ErrorHooks g_ErrorHooks = {};

namespace {

const char* NameOr(const char* name) { return name != nullptr ? name : "<undefined>"; }

const char* EventName(int type, int subtype)
{
    return NameOr(g_ErrorHooks.eventName != nullptr ? g_ErrorHooks.eventName(type, subtype) : nullptr);
}

const char* ObjectName(int index)
{
    return NameOr(g_ErrorHooks.objectName != nullptr ? g_ErrorHooks.objectName(index) : nullptr);
}

const char* TimelineName(int index)
{
    return NameOr(g_ErrorHooks.timelineName != nullptr ? g_ErrorHooks.timelineName(index) : nullptr);
}

const char* RoomName()
{
    return NameOr(g_ErrorHooks.currentRoomName != nullptr ? g_ErrorHooks.currentRoomName() : nullptr);
}

// The number formed by the digits after the name's last non-digit.
int TrailingNumber(const char* name)
{
    const char* end = name + std::strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    return std::atoi(digits);
}

char* FormatNew(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* FormatNew(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char* text = length >= 0 ? static_cast<char*>(Memory_Alloc(length + 1, MEM_HERE, false)) : nullptr;
    if (text != nullptr)
        std::vsnprintf(text, length + 1, format, again);
    va_end(again);
    return text;
}

// One text per call-stack frame, innermost first; returns the count.
int BuildStackTrace(char*** texts)
{
    int count = 0;
    for (const StackFrame* f = g_pCallStack; f != nullptr; f = f->previous)
        ++count;
    *texts = nullptr;
    if (count == 0)
        return 0;
    *texts = static_cast<char**>(Memory_Alloc(sizeof(char*) * count, MEM_HERE, true));
    if (*texts == nullptr)
        return 0;
    int i = 0;
    for (const StackFrame* f = g_pCallStack; f != nullptr; f = f->previous) {
        const char* name = f->name != nullptr ? f->name : "";
        (*texts)[i++] = f->line >= 0 ? FormatNew("%s (line %d)", name, f->line) : FormatNew("%s", name);
    }
    return count;
}

void FreeTexts(char** texts, int count)
{
    for (int i = 0; i < count; ++i)
        Memory_Free(texts[i]);
    Memory_Free(texts);
}

} // namespace

void Error_Report(const char* format, ...)
{
    if (g_ErrorSuppress) {
        g_ErrorSeen = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
    va_end(args);
    if (!g_ErrorSuppress)
        Error_Raise(message, true, false);
}

void Error_ReportCallback(const char* text, int)
{
    Error_Report("%s", text);
}

void Error_Raise(const char* message, bool abort, bool noThrow)
{
    if (message == nullptr)
        message = "";
    int line = 0;
    int action = CurrentEvent.actionIndex + 1;

    InterpreterPosition where = {};
    bool interpreting = g_ErrorHooks.interpreterPosition != nullptr && g_ErrorHooks.interpreterPosition(&where);
    if (interpreting && where.hasDebugInfo) {
        line = where.line;
        if (where.scriptName != nullptr && std::strncmp(where.scriptName, "ovl_Object", 10) == 0)
            action = TrailingNumber(where.scriptName);
    }
    const char* script = g_pCallStack != nullptr ? g_pCallStack->name : nullptr;
    char** trace;
    int traceCount = BuildStackTrace(&trace);

    char header[32768];
    switch (CurrentEvent.type) {
    case kEventRoomCreation:
        std::snprintf(header, sizeof header, "FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", RoomName(), message);
        break;
    case kEventShaderCompile:
        std::snprintf(header, sizeof header, "FATAL ERROR in %s Shader compilation\n\nShaderName: %s\n\n\n%s\n",
                      g_ShaderErrorFragment ? "Fragment" : "Vertex", NameOr(g_ShaderErrorName), message);
        break;
    case kEventTimeline:
        std::snprintf(header, sizeof header, "ERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      action, CurrentEvent.subtype, TimelineName(CurrentEvent.objectIndex), message);
        break;
    default:
        std::snprintf(header, sizeof header, "ERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", action,
                      EventName(CurrentEvent.type, CurrentEvent.subtype), ObjectName(CurrentEvent.objectIndex), message);
        break;
    }

    TErrStreamConsole longText;
    longText.Output("%s\n", header);
    const char* frameName = where.frameName != nullptr ? where.frameName : "";
    if (interpreting) {
        if (where.hasDebugInfo)
            longText.Output(" at %s (line %d) - %s\n", script != nullptr ? script : frameName, line,
                            where.sourceLine != nullptr ? where.sourceLine : "");
        else
            longText.Output("at %s\n", frameName);
    }

    if (!noThrow && g_VariableNamesReady) {
        const char* name = script != nullptr ? script : (interpreting && where.frameName != nullptr ? where.frameName : "unknown");
        TBOVLException exception;
        TBOVLException_Throw(&exception, message, longText.Text(), name, line, trace, traceCount);
        Memory_Free(trace);
        throw exception;
    }
    Error_Fatal(longText.Text(), abort);
    FreeTexts(trace, traceCount);
}

void Error_Fatal(const char* text, bool abort)
{
    if (g_ErrorAborting)
        return;
    if (text == nullptr)
        text = "";
    if (g_AbortOnError)
        abort = true;
    if (!g_Headless && g_ShowErrorDialog) {
        if (abort)
            Error_FormatBoxText(text, false);
        else
            abort = Error_FormatBoxText(text, true);
    }
    if (g_ErrorHooks.clearInput != nullptr)
        g_ErrorHooks.clearInput();
    RValue_SetString(&g_ErrorLast, text);
    if (!g_ErrorSuppress)
        ErrorConsole.Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (abort) {
        g_ErrorAborting = true;
        if (g_ErrorHooks.endGame != nullptr)
            g_ErrorHooks.endGame();
    }
}

char* Error_LayoutBoxText(const char* text)
{
    if (text == nullptr)
        text = "";
    size_t size = 2 * std::strlen(text) + 256;
    char* out = static_cast<char*>(Memory_Alloc(size, MEM_HERE, false));
    char* line = static_cast<char*>(Memory_Alloc(size, MEM_HERE, false));
    if (out == nullptr || line == nullptr) {
        Memory_Free(out);
        Memory_Free(line);
        return nullptr;
    }
    // Every append is cut to the buffer, as an snprintf would.
    auto append = [size](char* buffer, size_t& used, const char* piece, size_t n) {
        size_t room = size - 1 - used;
        n = n < room ? n : room;
        std::memcpy(buffer + used, piece, n);
        used += n;
        buffer[used] = '\0';
    };
    size_t outUsed = 0;
    size_t lineUsed = 0;
    out[0] = line[0] = '\0';
    static const char kRow[] = "\r\n___________________________________________\r\n";
    append(out, outUsed, kRow, sizeof kRow - 1);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\t') {
            append(line, lineUsed, "       ", 7);
        } else if (*p == '\r' || *p == '\n') {
            append(out, outUsed, line, lineUsed);
            append(out, outUsed, "\r\n", 2);
            lineUsed = 0;
            line[0] = '\0';
            if (p[1] == '\r' || p[1] == '\n')
                ++p; // a pair of line ends, in either order, is one break
        } else {
            append(line, lineUsed, p, 1);
        }
    }
    append(out, outUsed, line, lineUsed);
    Memory_Free(line);
    return out;
}

bool Error_FormatBoxText(const char* text, bool canIgnore)
{
    char* layout = Error_LayoutBoxText(text);
    const char* shown = layout != nullptr ? layout : text;
    bool abort;
    if (g_ErrorHooks.debuggerConnected != nullptr && g_ErrorHooks.debuggerConnected()) {
        if (g_ErrorHooks.debuggerPause != nullptr)
            g_ErrorHooks.debuggerPause(shown);
        abort = false;
    } else if (g_ErrorHooks.showDialog != nullptr) {
        abort = g_ErrorHooks.showDialog(shown, canIgnore) == 1;
    } else {
        abort = true; // no window to ask in: the game ends
    }
    Memory_Free(layout);
    return abort;
}
