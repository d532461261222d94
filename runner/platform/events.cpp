#include "platform/events.h"

#include "platform/dialog_form.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

struct KeyEntry {
    SDL_Keycode sdl;
    uint8_t vk;
    bool extended;
};

// Keys that are not letters, digits or function keys. Both Shift keys are
// the one Shift key (16); Ctrl and Alt tell left from right by the
// extended mark, as the input state expects.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, 8, false},   {SDLK_TAB, 9, false},         {SDLK_CLEAR, 12, false},
    {SDLK_RETURN, 13, false},     {SDLK_KP_ENTER, 13, true},    {SDLK_LSHIFT, 16, false},
    {SDLK_RSHIFT, 16, false},     {SDLK_LCTRL, 17, false},      {SDLK_RCTRL, 17, true},
    {SDLK_LALT, 18, false},       {SDLK_RALT, 18, true},        {SDLK_MODE, 18, true},
    {SDLK_PAUSE, 19, false},      {SDLK_CAPSLOCK, 20, false},   {SDLK_ESCAPE, 27, false},
    {SDLK_SPACE, 32, false},      {SDLK_PAGEUP, 33, true},      {SDLK_PAGEDOWN, 34, true},
    {SDLK_END, 35, true},         {SDLK_HOME, 36, true},        {SDLK_LEFT, 37, true},
    {SDLK_UP, 38, true},          {SDLK_RIGHT, 39, true},       {SDLK_DOWN, 40, true},
    {SDLK_SELECT, 41, false},     {SDLK_EXECUTE, 43, false},    {SDLK_PRINTSCREEN, 44, true},
    {SDLK_INSERT, 45, true},      {SDLK_DELETE, 46, true},      {SDLK_HELP, 47, false},
    {SDLK_LGUI, 91, true},        {SDLK_RGUI, 92, true},        {SDLK_APPLICATION, 93, true},
    {SDLK_SLEEP, 95, false},      {SDLK_KP_0, 96, false},       {SDLK_KP_1, 97, false},
    {SDLK_KP_2, 98, false},       {SDLK_KP_3, 99, false},       {SDLK_KP_4, 100, false},
    {SDLK_KP_5, 101, false},      {SDLK_KP_6, 102, false},      {SDLK_KP_7, 103, false},
    {SDLK_KP_8, 104, false},      {SDLK_KP_9, 105, false},      {SDLK_KP_MULTIPLY, 106, false},
    {SDLK_KP_PLUS, 107, false},   {SDLK_KP_MINUS, 109, false},  {SDLK_KP_PERIOD, 110, false},
    {SDLK_KP_DIVIDE, 111, true},  {SDLK_NUMLOCKCLEAR, 144, true}, {SDLK_SCROLLLOCK, 145, false},
    {SDLK_AC_BACK, 166, true},    {SDLK_AC_FORWARD, 167, true}, {SDLK_AC_REFRESH, 168, true},
    {SDLK_AC_STOP, 169, true},    {SDLK_AC_SEARCH, 170, true},  {SDLK_AC_BOOKMARKS, 171, true},
    {SDLK_AC_HOME, 172, true},    {SDLK_MUTE, 173, true},       {SDLK_VOLUMEDOWN, 174, true},
    {SDLK_VOLUMEUP, 175, true},   {SDLK_AUDIONEXT, 176, true},  {SDLK_AUDIOPREV, 177, true},
    {SDLK_AUDIOSTOP, 178, true},  {SDLK_AUDIOPLAY, 179, true},  {SDLK_SEMICOLON, 186, false},
    {SDLK_EQUALS, 187, false},    {SDLK_COMMA, 188, false},     {SDLK_MINUS, 189, false},
    {SDLK_PERIOD, 190, false},    {SDLK_SLASH, 191, false},     {SDLK_BACKQUOTE, 192, false},
    {SDLK_LEFTBRACKET, 219, false}, {SDLK_BACKSLASH, 220, false}, {SDLK_RIGHTBRACKET, 221, false},
    {SDLK_QUOTE, 222, false},     {SDLK_LESS, 226, false},
};

// SDL's button numbers (1 left, 2 middle, 3 right, 4, 5) in the runner's.
constexpr int kButtons[6] = {0, 1, 3, 2, 4, 5};

// The left and right forms of Shift, Ctrl and Alt, which the queue keeps
// apart from the key events' one code for both.
constexpr struct {
    SDL_Keycode sdl;
    uint8_t vk;
} kSidedKeys[] = {{SDLK_LSHIFT, 160}, {SDLK_RSHIFT, 161}, {SDLK_LCTRL, 162},
                  {SDLK_RCTRL, 163}, {SDLK_LALT, 164},   {SDLK_RALT, 165}};

bool g_KeyDown[256];

void NoteKey(SDL_Keycode sdl, int vk, bool down)
{
    for (const auto& s : kSidedKeys)
        if (s.sdl == sdl) {
            // The shared code stays down while either form is.
            const int pair = s.vk & ~1;
            PlatformKeyboard_SetDown(s.vk, down);
            down = g_KeyDown[pair] || g_KeyDown[pair + 1];
        }
    PlatformKeyboard_SetDown(vk, down);
}

// The SDL key code of a virtual key; 0 for none.
SDL_Keycode FromVirtual(int vk)
{
    if (vk >= 'A' && vk <= 'Z') return SDLK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return SDLK_0 + (vk - '0');
    if (vk >= 112 && vk <= 123) return SDLK_F1 + (vk - 112);
    if (vk >= 124 && vk <= 135) return SDLK_F13 + (vk - 124);
    for (const auto& s : kSidedKeys)
        if (s.vk == vk) return s.sdl;
    for (const KeyEntry& k : kKeys)
        if (k.vk == vk) return k.sdl;
    return 0;
}

int Modifiers(Uint16 mod)
{
    return ((mod & KMOD_SHIFT) ? PlatformMod_Shift : 0) | ((mod & KMOD_ALT) ? PlatformMod_Alt : 0) |
           ((mod & KMOD_CTRL) ? PlatformMod_Ctrl : 0);
}

bool TranslateWindowEvent(const SDL_WindowEvent& w, PlatformEvent* e)
{
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: e->type = PlatformEvent_Close; return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED: e->type = PlatformEvent_FocusGained; return true;
    case SDL_WINDOWEVENT_FOCUS_LOST: e->type = PlatformEvent_FocusLost; return true;
    case SDL_WINDOWEVENT_MINIMIZED: e->type = PlatformEvent_Minimized; return true;
    case SDL_WINDOWEVENT_ENTER: e->type = PlatformEvent_MouseEnter; return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        e->type = PlatformEvent_Resized;
        e->x = w.data1;
        e->y = w.data2;
        SDL_Window* window = SDL_GetWindowFromID(w.windowID);
        e->maximized = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED);
        return true;
    }
    default: return false;
    }
}

bool TranslateFinger(const SDL_TouchFingerEvent& f, PlatformEvent* e)
{
    e->type = f.type == SDL_FINGERDOWN ? PlatformEvent_PointerDown
              : f.type == SDL_FINGERUP ? PlatformEvent_PointerUp
                                       : PlatformEvent_PointerMove;
    e->pointer = uint32_t(f.fingerId) & 0xFFFF;
    // Direct touch gives positions from 0 to 1 across the window.
    int w = 0, h = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(f.windowID)) SDL_GetWindowSize(window, &w, &h);
    e->x = int(f.x * float(w));
    e->y = int(f.y * float(h));
    return true;
}

bool Translate(const SDL_Event& s, PlatformEvent* e)
{
    *e = PlatformEvent{};
    switch (s.type) {
    case SDL_QUIT: e->type = PlatformEvent_Quit; return true;
    case SDL_WINDOWEVENT: return TranslateWindowEvent(s.window, e);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        e->type = s.type == SDL_KEYDOWN ? PlatformEvent_KeyDown : PlatformEvent_KeyUp;
        e->key = PlatformKey_ToVirtual(s.key.keysym.sym, s.key.keysym.scancode, &e->extended);
        e->repeat = s.key.repeat != 0;
        e->modifiers = Modifiers(s.key.keysym.mod);
        if (e->key != 0)
            NoteKey(s.key.keysym.sym, e->key, s.type == SDL_KEYDOWN);
        return e->key != 0;
    case SDL_TEXTINPUT:
        e->type = PlatformEvent_Text;
        static_assert(sizeof e->text == sizeof s.text.text);
        std::memcpy(e->text, s.text.text, sizeof e->text);
        e->text[sizeof e->text - 1] = '\0';
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (s.button.button < 1 || s.button.button > 5) return false;
        e->type = s.type == SDL_MOUSEBUTTONDOWN ? PlatformEvent_ButtonDown : PlatformEvent_ButtonUp;
        e->button = kButtons[s.button.button];
        e->x = s.button.x;
        e->y = s.button.y;
        return true;
    case SDL_MOUSEMOTION:
        e->type = PlatformEvent_MouseMove;
        e->x = s.motion.x;
        e->y = s.motion.y;
        return true;
    case SDL_MOUSEWHEEL: {
        const int y = s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -s.wheel.y : s.wheel.y;
        if (y == 0) return false;
        e->type = PlatformEvent_Wheel;
        e->wheel = y;
        const Uint32 buttons = SDL_GetMouseState(&e->x, &e->y);
        e->modifiers = Modifiers(Uint16(SDL_GetModState())) |
                       ((buttons & SDL_BUTTON_LMASK) ? PlatformMod_Left : 0) |
                       ((buttons & SDL_BUTTON_RMASK) ? PlatformMod_Right : 0) |
                       ((buttons & SDL_BUTTON_MMASK) ? PlatformMod_Middle : 0);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: return TranslateFinger(s.tfinger, e);
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: e->type = PlatformEvent_DeviceChange; return true;
    default: return false;
    }
}

} // namespace

int PlatformKey_ToVirtual(int32_t sdlKeycode, int sdlScancode, bool* extended)
{
    *extended = false;
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return '0' + (sdlKeycode - SDLK_0);
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return 112 + (sdlKeycode - SDLK_F1);
    if (sdlKeycode >= SDLK_F13 && sdlKeycode <= SDLK_F24) return 124 + (sdlKeycode - SDLK_F13);
    for (const KeyEntry& k : kKeys)
        if (k.sdl == sdlKeycode) {
            *extended = k.extended;
            return k.vk;
        }
    // Layouts whose letter keys type other letters: the key's place names it.
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z) return 'A' + (sdlScancode - SDL_SCANCODE_A);
    if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9) return '1' + (sdlScancode - SDL_SCANCODE_1);
    if (sdlScancode == SDL_SCANCODE_0) return '0';
    return 0;
}

bool PlatformEvents_Poll(PlatformEvent* event, bool askSystem)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_Event s;
    while (askSystem ? SDL_PollEvent(&s) == 1 : SDL_PeepEvents(&s, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (!PlatformForm_TakeEvent(&s) && Translate(s, event)) return true;
    return false;
}

bool PlatformEvents_PostQuit()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_Event s{};
    s.type = SDL_QUIT;
    return SDL_PushEvent(&s) == 1;
}

bool PlatformKeyboard_IsDown(int key)
{
    return key >= 0 && key < 256 && g_KeyDown[key];
}

void PlatformKeyboard_SetDown(int key, bool down)
{
    if (key >= 0 && key < 256)
        g_KeyDown[key] = down;
}

bool PlatformKeyboard_NumLock()
{
    return SDL_WasInit(SDL_INIT_EVENTS) && (SDL_GetModState() & KMOD_NUM) != 0;
}

bool PlatformKeyboard_Send(int key, bool down)
{
    const SDL_Keycode sdl = FromVirtual(key);
    if (!SDL_WasInit(SDL_INIT_EVENTS) || sdl == 0) return false;
    SDL_Event s{};
    s.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    s.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    s.key.keysym.sym = sdl;
    s.key.keysym.scancode = SDL_GetScancodeFromKey(sdl);
    if (SDL_Window* focus = SDL_GetKeyboardFocus()) s.key.windowID = SDL_GetWindowID(focus);
    return SDL_PushEvent(&s) == 1;
}
