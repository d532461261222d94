#include "value/error.h"

#include "value/console.h"

#include <cstdarg>
#include <cstdio>

void Error_Report(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ErrorConsole.Output("ERROR!!! :: %s\n", buffer);
}
