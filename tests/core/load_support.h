// Shared fixtures of the game-data tests: loads that end the process are
// caught through the end-process hook, console lines are collected quietly,
// and each load starts from a clean slate.
#pragma once

#include "code/calls.h"
#include "code/code_entry.h"
#include "code/compiled_game.h"
#include "code/script_table.h"
#include "core/game_data.h"
#include "value/code_hooks.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// What the end-process hook throws in place of ending the test binary.
struct LoadExit {
    int code;
};

// Collects every console line (start-up, debug and error consoles) while it
// lives; nothing reaches standard output.
class ConsoleCapture : public tagIConsole {
public:
    ConsoleCapture() : startup_(StartupConsole), settings_(g_ConsoleSettings)
    {
        current_ = this;
        StartupConsole = this;
        g_ConsoleSettings.quiet = true;
        g_ConsoleSettings.debuggerOutput = [](const char* text) { current_->text += text; };
    }
    ~ConsoleCapture() override
    {
        StartupConsole = startup_;
        g_ConsoleSettings = settings_;
        current_ = nullptr;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }

    std::string text;

private:
    static inline ConsoleCapture* current_ = nullptr;
    tagIConsole* startup_;
    ConsoleSettings settings_;
};

// Turns the load's end of the process into a LoadExit while it lives.
class ExitHook {
public:
    ExitHook() : saved_(g_ValueCodeHooks.endProcess)
    {
        g_ValueCodeHooks.endProcess = [](int code) { throw LoadExit{code}; };
    }
    ~ExitHook() { g_ValueCodeHooks.endProcess = saved_; }
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;

private:
    void (*saved_)(int);
};

// Frees what a load made: objects, scripts, code locals and names.
inline void LoadedGame_Reset()
{
    ConsoleCapture quiet;
    Script_Free();
    CodeLocals_Free();
    GC_Shutdown();
    GC_DestroyAll();
    Variable_FreeNameTables();
    g_ErrorAborting = false;
    g_PendingRoomCode = -1;
}

struct LoadResult {
    bool prescan = false;  // the prescan's answer
    bool walk = false;     // the walk's answer (when it ran)
    bool exited = false;   // the load ended the process
    int exitCode = 0;
    std::string log;
};

// Loads an exactly sized copy of the file (so that the sanitizers see any read
// past its end), kept in `keep` while the loaded data points into it.
inline LoadResult LoadFile(const std::vector<uint8_t>& file, std::unique_ptr<uint8_t[]>* keep, bool walk = true)
{
    LoadedGame_Reset();
    keep->reset(new uint8_t[file.size() + (file.empty() ? 1 : 0)]);
    std::memcpy(keep->get(), file.data(), file.size());
    LoadResult r;
    ConsoleCapture capture;
    ExitHook hook;
    try {
        r.prescan = GameData_Prescan(keep->get(), uint32_t(file.size()));
        if (r.prescan && walk)
            r.walk = Game_LoadChunks(keep->get(), uint32_t(file.size()));
    } catch (const LoadExit& e) {
        r.exited = true;
        r.exitCode = e.code;
    }
    r.log = capture.text;
    return r;
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// Offset of the header of the first chunk with `tag`, found by our own walk.
inline size_t ChunkAt(const std::vector<uint8_t>& f, const char* tag)
{
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + U32At(f, at + 4))
        if (std::memcmp(f.data() + at, tag, 4) == 0)
            return at;
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}
