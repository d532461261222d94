// The program's paths: the executable, the game's folder and the save area.
// Each is computed once and cached; the game's and the save folder's caches
// are cleared between runs of the process entry.
#pragma once

#include <string>

// The executable's path; computed once per process.
const std::string& GetExecutablePath();
// The game file's folder with a trailing "/": up to its last "/", else its
// last backslash; empty without a game file or a separator. Cached per run.
const std::string& GetGameDirectory();
// The save area: "$XDG_DATA_HOME" (else "$HOME/.local/share"), the game's
// name and a trailing "/". Empty while the game has no name, its name holds
// a "/" or "\" or is "." or "..", or no data folder can be named. Cached per game.
const std::string& GetSaveDirectory();

// Forgets the game folder and the save folder (a new game is about to run).
void Paths_ResetRun();
