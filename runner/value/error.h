// The error reporter: every misuse and failure that scripts cause goes
// through Error_Report. (First cut: formats and writes to the error console;
// raising script exceptions and the fatal path come with the reporter proper.)
#pragma once

void Error_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
