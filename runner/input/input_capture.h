// The input capture: a chosen part of each step's keyboard and mouse state
// kept as 32-bit values in a grow buffer behind a header that also holds the
// random generator's state, saved zlib-compressed in the save area, and fed
// back step by step by a later run (the qvd_* built-ins of the Tamber group).
// Every misuse is logged on the debug console and ignored. A loaded file is
// outside input: its frames are read only while a whole frame remains.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kInputCaptureVersion = 20817;
// Flags: bit 0 device 0, bit 1 all ten devices (wins over bit 0), bit 2 the keyboard.
constexpr int32_t kCaptureDevice0 = 1, kCaptureAllDevices = 2, kCaptureKeyboard = 4;

void InputRecording_Start(int32_t flags);
void InputRecording_Frame();
void InputRecording_Save(const char* name);
void InputPlayback_Load(const char* name);
void InputPlayback_Start();
void InputPlayback_Frame();

// True while a buffer playback runs.
bool InputCapture_Playing();

// IO_Update's step: a frame recorded or played back, whichever runs.
void InputCapture_Step();
// Drops both buffers and stops (at the end of the run).
void InputCapture_Free();

// Bytes of one frame for the flags.
int32_t InputCapture_FrameBytes(int32_t flags);

// Registers qvd_input_playback, qvd_record_input_playback and
// qvd_save_input_playback, in that order (the Tamber group's rows).
void InputCapture_RegisterFunctions();
