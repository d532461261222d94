// The pause event: the game window asks for it when it loses the
// activation to another program; the frame step turns it into the paused
// state of exactly the next step, which os_is_paused reads.
#pragma once

void PauseEvent_Request();
// Once per step, right after the input update.
void PauseEvent_Update();
