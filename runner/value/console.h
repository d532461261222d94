// Console objects: the runner's log lines go through these.
#pragma once

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Ready() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Routes text to standard output and, when configured, to a log file.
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

extern TConsole DebugLogConsole; // the general log
extern TConsole ErrorConsole;    // errors and warnings
