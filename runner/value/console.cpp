#include "value/console.h"

#include <cstdarg>
#include <cstdio>

TConsole DebugLogConsole(true);
TConsole ErrorConsole(false);

void TConsole::Output(const char* format, ...)
{
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}
