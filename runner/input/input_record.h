// The "-record" and "-playback" file: the whole step level of the keyboard
// and mouse written as one fixed record per step, and read back in place of
// the devices. No header; every value little-endian, in this order:
// last character, the text (1,025 code units), last key, current key, the
// key held, released and pressed tables, the ten devices' last button and
// button, their held, released and pressed buttons, wheel up and down, the
// cursor's screen position and the recorded mouse position of device 0.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct IOStepState;

constexpr size_t kInputRecordSize = 5146;

// The step level as one record, and a record back into the step level. A
// record is outside input: its text is cut at the last code unit so it
// always ends, and its length is counted from it again.
void InputRecord_Encode(const IOStepState& step, uint8_t* record);
void InputRecord_Decode(const uint8_t* record, IOStepState* step);

// Opens the file for the run: playback wins over recording. A file that
// does not open leaves both off, with a line on the debug console.
void InputRecordFile_Open(const char* recordName, const char* playbackName);
// True from a playback's start to the end of the run: the devices are
// ignored for every step, even after the file has run out.
bool InputRecordFile_PlayingBack();
// The next record into the step level (nothing once the file has ended; a
// cut record ends it with a line on the debug console).
void InputRecordFile_ReadStep();
// Appends the step level and flushes the file (nothing when not recording).
void InputRecordFile_WriteStep();
// Closes the file; recording and playback stop. Safe to call again.
void InputRecordFile_Close();
