#include "builtins/pause_event.h"

// Lacks the pause state and its per-step update, which read the request.
void PauseEvent_Request() {}
