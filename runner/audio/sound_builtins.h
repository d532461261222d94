// The Sound group of built-ins: every audio built-in registered in the
// group's order, and the start-up's word to scripts that audio is available.
#pragma once

void SoundFunctions_Register();
// Posts the System event (75) {"event_type": "audio_system_status", "status": "available"}.
void PostAudioSystemStatus();
