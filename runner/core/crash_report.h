// Crash reports. With crash capture on ("-minidump", "-fullminidump",
// "-headless") a fault ends the process through a signal handler that runs
// on its own stack and writes a text report "<folder>/<uuid>.dmp": the
// signal, the faulting address, the script call stack as it stood, then the
// native stack. The folder is made when missing; when the report cannot be
// made there it goes to the temporary folder ($TMPDIR, else /tmp). The
// handler does only what is safe inside a signal handler: no allocation, no
// script or error-reporter code; it ends the process with exit code 1, at
// once when it faults itself.
#pragma once

#include <string>

// Installs the handlers and the alternate stack (for this thread) and
// prepares the report's path.
void CrashReport_Install();
// Names the report again: "-minidumpdir", else the save area, else the
// working directory, and a new UUID. Called again once the game's name (and
// with it the save area) is known.
void CrashReport_Prepare();
// The file a crash would write now; empty before CrashReport_Prepare.
std::string CrashReport_Path();

// A failed runtime check of the runner's own code: prints "Error type %d at
// %s line %d in %s" and ends the process with exit code 1.
[[noreturn]] void RuntimeCheck_ErrorHandler(int type, const char* file, int line, const char* module);
