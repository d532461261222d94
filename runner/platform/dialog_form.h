// Small forms of our own (prompts, questions, login and file-name forms), as
// a layer over SDL2: each is a window of its own drawn by SDL's software
// renderer with a bitmap font the caller hands over, holding text, edit
// fields and buttons at pixel positions. Keyboard: typing goes to the focused
// edit (Backspace deletes, Ctrl+V pastes), Tab moves the focus, Return
// presses the focused or the default button, Escape and the close box the
// cancel button. Main thread only. Tests answer forms through a hook, so that
// no form ever waits for a person there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum PlatformControlKind : uint8_t {
    PlatformControl_Button,
    PlatformControl_DefaultButton, // Return presses it when no button has the focus
    PlatformControl_Edit,
    PlatformControl_Password,      // an edit that shows its characters as "*"
    PlatformControl_Text,          // left-aligned, wrapped at words
    PlatformControl_CentredText,
};

struct PlatformControl {
    int id;
    PlatformControlKind kind;
    std::string text; // UTF-8; an edit's starting text
    int x, y, width, height;
};

struct PlatformForm {
    std::string title;
    int width = 0, height = 0;
    std::vector<PlatformControl> controls;
    int cancelId = -1; // the button Escape and the close box press; -1: they do nothing
    int focusId = -1;  // the control that starts with the focus
};

// The glyphs of the characters 32 to 127 on an RGBA image (white, coverage
// as alpha); characters outside them show as 127. The image is copied.
struct PlatformFormFont {
    const uint8_t* rgba = nullptr;
    int width = 0, height = 0;
    struct Glyph {
        int16_t x, y, w, h;
    } glyphs[96] = {};
    int advance = 9, lineHeight = 19;
};

// How a form ended: the button pressed and the edits' texts by control id.
struct PlatformFormAnswer {
    int button = -1;
    std::vector<std::pair<int, std::string>> texts;
    // The text of an edit; "" when the form has none with that id.
    std::string Text(int id) const;
};

// Whole lines of `text` in `width` pixels for `advance`-pixel characters:
// each line feed ends a line and long lines wrap at blanks (a word longer
// than the width is cut). An empty text has no lines.
std::vector<std::string> PlatformForm_WrapText(const std::string& text, int width, int advance);

// The modeless form: at most one is open; opening another closes the first
// without an answer. Its window's events are taken from the event queue by
// PlatformEvents_Poll; when a button ends it the window closes and `done`
// runs with the answer (on the main thread, inside the poll). False when no
// form can be shown (no display).
using PlatformFormDone = void (*)(const PlatformFormAnswer& answer, void* user);
bool PlatformForm_Open(const PlatformForm& form, const PlatformFormFont& font, PlatformFormDone done, void* user);
// Closes the modeless form without an answer; nothing when none is open.
void PlatformForm_Close();
// The modeless form's window id (0 when none is open), for input sent to it.
uint32_t PlatformForm_WindowId();

// A modal form: waits, taking the events of its window (and of the modeless
// form's), until a button ends it; the other windows' input is dropped, and a
// quit request presses the cancel button and is queued again. False when no
// form can be shown.
bool PlatformForm_RunModal(const PlatformForm& form, const PlatformFormFont& font, PlatformFormAnswer* answer);

// Called with each form's window id once it shows (tests send input to it).
using PlatformFormShown = void (*)(uint32_t windowId, void* user);
void PlatformForm_SetShownObserver(PlatformFormShown observer, void* user);

// While set, every form goes to the hook, which fills the answer and returns
// true (or false: no form can be shown); null shows forms again.
using PlatformFormHook = bool (*)(const PlatformForm& form, PlatformFormAnswer* answer, void* user);
void PlatformForm_SetHook(PlatformFormHook hook, void* user);
bool PlatformForm_Hooked();

// For the event queue: true when the SDL event (an SDL_Event) belongs to a
// form's window and was handled by it.
bool PlatformForm_TakeEvent(const void* sdlEvent);
