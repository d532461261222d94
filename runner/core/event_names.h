// Readable names of events and keys, as error texts show them. The texts
// may live in a shared buffer that the next call of the same function
// overwrites (main thread only).
#pragma once

// "Create Event", "Alarm Event for alarm 3", "Keyboard Event for A-key Key", ...
const char* EventName_Describe(int type, int subtype);
// "<Enter>", "A-key", "Keypad-5", "F12", "<unknown>", ...
const char* KeyName_Describe(int code);
const char* MouseEventName(int subtype);
const char* OtherEventName(int subtype);
const char* AsyncEventName(int subtype);
