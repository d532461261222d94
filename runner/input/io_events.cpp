#include "input/io_events.h"

#include "core/event_dispatch.h"
#include "core/event_phases.h"
#include "core/game_data.h"
#include "gfx/window_geometry.h"
#include "input/gesture.h"
#include "input/io.h"
#include "input/io_window.h"

MouseRoomPosition g_MouseRoom;

namespace {

constexpr int32_t kMouseNoButton = 3, kMouseEnter = 10, kMouseLeave = 11, kMouseGlobalPressed = 12,
                  kMouseGlobalReleased = 13, kMouseWheelUp = 60, kMouseWheelDown = 61;
// Hover state: bits 0 and 1 the last test (1 inside, 2 outside), bits 2 and 3 what changed then.
constexpr uint16_t kHoverInside = 1, kHoverOutside = 2;

void RunEvent(int32_t type, int32_t subtype)
{
    EventList_Pass(type, subtype, [&](CInstance* i) { Event_Perform(i, i, type, subtype); });
}

bool UnderMouse(CInstance* i)
{
    return i->CollisionPoint(float(g_MouseRoom.x), float(g_MouseRoom.y), true);
}

// Buttons b = 1 to 3 held or pressed: at the pointer (b - 1) and everywhere (b + 49).
void HeldPass()
{
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b)
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            Run_MouseEventAtPointer(b - 1);
            Run_MouseEvent(b + 49);
            any = true;
        }
    if (!any)
        Run_MouseEventAtPointer(kMouseNoButton);
}

// Enter or Leave for the instances whose last test changed to `now`.
void RunHoverChange(int32_t subtype, uint16_t now)
{
    const uint16_t both = uint16_t(now | (now << 2));
    EventList_Pass(EVENT_MOUSE, subtype, [&](CInstance* i) {
        if ((i->mouseHover & both) == both)
            Event_Perform(i, i, EVENT_MOUSE, subtype);
    });
}

} // namespace

void Run_KeyboardEvent(int32_t subtype) { RunEvent(EVENT_KEYBOARD, subtype); }
void Run_KeyPressEvent(int32_t subtype) { RunEvent(EVENT_KEYPRESS, subtype); }
void Run_KeyReleaseEvent(int32_t subtype) { RunEvent(EVENT_KEYRELEASE, subtype); }
void Run_MouseEvent(int32_t subtype) { RunEvent(EVENT_MOUSE, subtype); }

void Run_MouseEventAtPointer(int32_t subtype)
{
    EventList_Pass(EVENT_MOUSE, subtype, [&](CInstance* i) {
        if (UnderMouse(i))
            Event_Perform(i, i, EVENT_MOUSE, subtype);
    });
}

void Run_MouseEnterLeave()
{
    // Each instance is tested once, also when its object has both events.
    const int64_t s = EventPass_Begin();
    const auto test = [s](CInstance* i) {
        if (i->creationStep >= s)
            return;
        i->creationStep = s;
        const uint16_t v = UnderMouse(i) ? kHoverInside : kHoverOutside;
        i->mouseHover = uint16_t((((i->mouseHover & 3) ^ v) << 2) | v);
    };
    EventList_Walk(EVENT_MOUSE, kMouseEnter, s, test);
    EventList_Walk(EVENT_MOUSE, kMouseLeave, s, test);
    RunHoverChange(kMouseEnter, kHoverInside);
    RunHoverChange(kMouseLeave, kHoverOutside);
}

void IO_DispatchKeyEvents()
{
    const IOStepState& s = g_IOStep;
    bool anyHeld = s.anyKeyHeld || s.anyKeyPressed, anyPressed = s.anyKeyPressed, anyReleased = s.anyKeyReleased;
    for (int32_t k = 8; k < kIOKeyCount; ++k) {
        if (s.keyHeld[k] || s.keyPressed[k]) {
            Run_KeyboardEvent(k);
            if (s.keyPressed[k]) {
                Run_KeyPressEvent(k);
                anyPressed = true;
            }
            anyHeld = true;
        }
        if (s.keyReleased[k]) {
            Run_KeyReleaseEvent(k);
            anyReleased = true;
        }
    }
    Run_KeyboardEvent(anyHeld ? 1 : 0);
    Run_KeyPressEvent(anyPressed ? 1 : 0);
    Run_KeyReleaseEvent(anyReleased ? 1 : 0);
}

void HandleMouse()
{
    Gesture_Update();
    MouseRoomPosition& m = g_MouseRoom;
    m.previousX = m.x;
    m.previousY = m.y;
    m.x = int32_t(Window_GetMouseRoomX(0));
    m.y = int32_t(Window_GetMouseRoomY(0));
    // Games before major version 2 see held buttons before pressed ones.
    const bool heldFirst = g_GameData.header.major < 2;
    if (heldFirst)
        HeldPass();
    for (int32_t b = 1; b <= 3; ++b)
        if (IO_MouseButtonPressed(b, 0)) {
            Run_MouseEventAtPointer(b + 3);
            Run_MouseEvent(kMouseGlobalPressed);
            Run_MouseEvent(b + 52);
        }
    if (!heldFirst)
        HeldPass();
    for (int32_t b = 1; b <= 3; ++b)
        if (IO_MouseButtonReleased(b, 0)) {
            Run_MouseEventAtPointer(b + 6);
            Run_MouseEvent(kMouseGlobalReleased);
            Run_MouseEvent(b + 55);
        }
    Run_MouseEnterLeave();
    if (IO_MouseWheelUp(0))
        Run_MouseEvent(kMouseWheelUp);
    if (IO_MouseWheelDown(0))
        Run_MouseEvent(kMouseWheelDown);
}

void Joystick_Poll()
{
    Joystick_Redetect();
}
