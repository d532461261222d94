// The pause event: the game window asks for it when it loses the
// activation to another program; the frame step turns it into the paused
// state of the next frame. (Least form: the request only.)
#pragma once

void PauseEvent_Request();
