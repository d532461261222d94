// The error reporter: every misuse and failure that scripts cause goes
// through Error_Report. Once the game's scripts are set up an error leaves as
// a TBOVLException that script try/catch can catch; before that, and for
// uncaught exceptions, it takes the fatal path: dialog (with a window, unless
// headless or "-noerrors"), "ERROR!!! :: " on the error console, error_occurred
// and error_last set, and the game ended.
//
// Data and script texts never become a format: pass them as "%s" arguments.
#pragma once

#include "value/callstack.h"
#include "value/rvalue.h"

void Error_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the error text and throws it (noThrow false, scripts set up) or takes the fatal path.
void Error_Raise(const char* message, bool abort, bool noThrow);
// The fatal path alone, for a finished text.
void Error_Fatal(const char* text, bool abort);
// Lays the text out for the error dialog and shows it; true when the user chose Abort.
bool Error_FormatBoxText(const char* text, bool canIgnore);
// The dialog's layout of a text: a new text from the memory manager.
char* Error_LayoutBoxText(const char* text);
// The memory manager's failure callback: reports its finished message.
void Error_ReportCallback(const char* text, int value);

// --- reporter state (main thread) -------------------------------------------------
extern bool g_ErrorSuppress;       // while set, Error_Report only sets g_ErrorSeen
extern bool g_ErrorSeen;
extern bool g_ErrorOccurred;       // the built-in variable error_occurred
extern RValue g_ErrorLast;         // the built-in variable error_last (a string)
extern bool g_ErrorAborting;       // a fatal error is ending the game: later ones do nothing
extern bool g_ShowErrorDialog;     // cleared by "-noerrors" until the game data loads
extern bool g_Headless;            // "-headless": no dialogs
extern bool g_AbortOnError;        // the game option: every fatal error ends the game
extern bool g_VariableNamesReady;  // the variable-name tables exist: errors become exceptions

// --- where the running code is -----------------------------------------------------
// Written around each piece of game code that runs (event dispatch, timeline
// moments, room creation code, the shader layer); the reporter only reads it.
struct CurrentEventState {
    int type;        // -2 room creation code, -1 shader compilation, 100000 timeline moment
    int subtype;     // the time step of a timeline moment
    int objectIndex; // the timeline index of a timeline moment
    int actionIndex; // always 0; messages show it plus 1
};
constexpr int kEventRoomCreation = -2;
constexpr int kEventShaderCompile = -1;
constexpr int kEventTimeline = 100000;
extern CurrentEventState CurrentEvent;
extern bool g_ShaderErrorFragment;  // false: vertex shader
extern const char* g_ShaderErrorName;

// The byte-code interpreter's position, while it runs.
struct InterpreterPosition {
    bool hasDebugInfo;
    int line;
    const char* scriptName; // from the debug information
    const char* frameName;  // the running frame's name
    const char* sourceLine; // the source text of the line
};

// What the reporter asks of the modules above it. Each is filled when its
// module starts; while one is missing the reporter does without it.
struct ErrorHooks {
    const char* (*currentRoomName)();                    // rooms: the current room's name
    const char* (*eventName)(int type, int subtype);     // events: Event_GetDisplayName
    const char* (*objectName)(int objectIndex);          // objects
    const char* (*timelineName)(int timelineIndex);      // timelines: TimeLine_GetName
    bool (*interpreterPosition)(InterpreterPosition* position); // false while no byte code runs
    void (*clearInput)();                                // input: IO_Clear
    void (*endGame)();                                   // room code -400 and the quit message
    int (*showDialog)(const char* text, bool canIgnore); // the "Code Error" dialog: 1 Abort; null without a window
    bool (*debuggerConnected)();                         // the debugger link
    void (*debuggerPause)(const char* text);             // hands the text over and waits for resume
};
extern ErrorHooks g_ErrorHooks;
