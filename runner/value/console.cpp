#include "value/console.h"

#include "value/memory.h"

#include <cstring>

ConsoleSettings g_ConsoleSettings;
TConsole DebugLogConsole(true);
TConsole ErrorConsole(false);

namespace {
DummyConsole g_StartupDummy;
TConsole g_StartupReal(true);
} // namespace

tagIConsole* StartupConsole = &g_StartupDummy;

void Console_EnableStartupOutput()
{
    StartupConsole = &g_StartupReal;
}

// --- TErrStreamConsole --------------------------------------------------------------
TErrStreamConsole::TErrStreamConsole() : capacity(102400)
{
    text = static_cast<char*>(Memory_Alloc(capacity, MEM_HERE, false));
    if (text != nullptr)
        text[0] = '\0';
    else
        capacity = 0;
}

TErrStreamConsole::~TErrStreamConsole()
{
    Memory_Free(text);
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (format == nullptr)
        return;
    char scratch[16384];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (written < 0)
        return;
    size_t added = std::strlen(scratch);
    size_t used = text != nullptr ? std::strlen(text) : 0;
    if (used + added + 2 >= capacity) {
        uint32_t grown = capacity + static_cast<uint32_t>(added) + 1024;
        char* bigger = static_cast<char*>(Memory_Realloc(text, grown, MEM_HERE));
        if (bigger == nullptr)
            return;
        if (text == nullptr)
            bigger[0] = '\0';
        text = bigger;
        capacity = grown;
    }
    std::memcpy(text + used, scratch, added + 1);
}

// --- TConsole ---------------------------------------------------------------------
namespace {

// Standard output of newer game data: "\r\n" and "\n\r" pairs become one "\n".
void WriteUnixLines(const char* text)
{
    char out[4096];
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
            out[n++] = '\n';
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    std::fwrite(out, 1, n, stdout);
}

void AppendToFile(const char* path, const char* text)
{
    FILE* file = std::fopen(path, "a+");
    if (file == nullptr)
        return;
    std::fwrite(text, 1, std::strlen(text), file);
    std::fclose(file);
}

} // namespace

void TConsole::Output(const char* format, ...)
{
    if (format == nullptr)
        return;
    const ConsoleSettings& settings = g_ConsoleSettings;
    va_list args;
    va_start(args, format);
    if (!settings.quiet && settings.gameDataMajor < 2) {
        va_list straight;
        va_copy(straight, args);
        std::vfprintf(stdout, format, straight);
        va_end(straight);
    }
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (settings.debuggerOutput != nullptr)
        settings.debuggerOutput(text);
    if (settings.debugString)
        std::fputs(text, stderr);
    const char* file = fileSelector ? settings.debugOutputFile : settings.outputFile;
    if (file != nullptr)
        AppendToFile(file, text);
    if (!settings.quiet && settings.gameDataMajor >= 2)
        WriteUnixLines(text);
    std::fflush(stdout);
}

void File_Print(FILE* file, const char* format, ...)
{
    if (file == nullptr || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
