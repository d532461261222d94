// Console objects: the runner's log lines go through these.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Ready() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// A string builder: appends every formatted text to its own buffer.
struct TErrStreamConsole : tagIConsole {
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return text != nullptr ? text : ""; }

    uint32_t capacity;
    char* text;
};

// Routes text to standard output, the debugger, the debug-string output and
// the file named by "-output" (file selector false) or "-debugoutput" (true).
struct TConsole : tagIConsole {
    explicit TConsole(bool fileSelector) : fileSelector(fileSelector) {}
    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool fileSelector;
};

// Swallows everything.
struct DummyConsole : tagIConsole {
    bool Ready() override { return true; }
    void Output(const char*, ...) override {}
};

// Where TConsole output goes; the command line and the game-data reader fill it.
struct ConsoleSettings {
    bool quiet = false;                           // standard output switched off
    int gameDataMajor = 0;                        // the game data's major version (header)
    bool debugString = false;                     // "-outputdebugstring": also to standard error
    const char* outputFile = nullptr;             // "-output": copy of the error console
    const char* debugOutputFile = nullptr;        // "-debugoutput": copy of the debug and start-up consoles
    void (*debuggerOutput)(const char* text) = nullptr; // set while the debugger link asks for output
};
extern ConsoleSettings g_ConsoleSettings;

extern TConsole DebugLogConsole;   // the general log
extern TConsole ErrorConsole;      // errors, warnings and the main-loop banners
extern tagIConsole* StartupConsole; // start-up and loading log: dropped unless "-debugoutput"

// "-debugoutput": the start-up log goes where the debug console's goes.
void Console_EnableStartupOutput();

void File_Print(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
