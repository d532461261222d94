#include "input/io_window.h"

#include "core/window.h"
#include "input/io.h"

namespace {

bool WindowButtonInRange(int button) { return button >= 1 && button <= kIOMouseButtons; }

// The left button also stands for pointer 0, so that it presses virtual keys.
void PointerZero(int x, int y, bool down)
{
    TouchPointerTable[0] = {down ? kTouchPressed : 0, x, y, 0};
}

} // namespace

void IO_KeyDownHandler(int key, int, bool repeat)
{
    const int32_t k = IO_KeyGetMap(key);
    if (k < 0 || k >= kIOKeyCount)
        return;
    IOWindowState& w = g_IOWindow;
    w.previousKey = w.currentKey;
    w.currentKey = w.lastKey = k;
    // An auto-repeated key-down only keeps the key held.
    if (w.keyHeld[k] != 1 && !repeat)
        w.keyPressed[k] = 1;
    w.keyHeld[k] = 1;
}

void IO_KeyUpHandler(int key, int)
{
    const int32_t k = IO_KeyGetMap(key);
    if (k < 0 || k >= kIOKeyCount)
        return;
    IOWindowState& w = g_IOWindow;
    if (k == w.currentKey) {
        // Back to the key held before it, when that one is still down.
        const int32_t p = w.previousKey;
        w.currentKey = p >= 0 && p < kIOKeyCount && w.keyHeld[p] == 1 && p != k ? p : 0;
    }
    w.keyHeld[k] = 0;
    w.keyReleased[k] = 1;
}

void KeyboardStringAddChar(uint32_t code)
{
    IOWindowState& w = g_IOWindow;
    int32_t& length = g_IOStep.textLength;
    w.lastChar = code;
    if (length >= kIOTextMax - 1) {
        // A full text starts again from its last unit.
        w.text[0] = w.text[length - 1];
        length = 1;
    }
    if (code == 8) {
        if (length > 0)
            --length;
    } else if (code >= 32) {
        w.text[length++] = code;
    }
    w.text[length] = 0;
}

void IO_MouseButtonDownHandler(int button, int x, int y)
{
    if (!WindowButtonInRange(button))
        return;
    IOWindowState& w = g_IOWindow;
    w.mouseLastButton = w.mouseButton = button;
    if (w.mouseHeld[button - 1] == 0)
        w.mousePressed[button - 1] = 1;
    w.mouseHeld[button - 1] = 1;
    if (button == 1)
        PointerZero(x, y, true);
}

void IO_MouseButtonUpHandler(int button, int x, int y)
{
    if (!WindowButtonInRange(button))
        return;
    IOWindowState& w = g_IOWindow;
    w.mouseButton = 0;
    // A press no latch has seen yet is lost with the release.
    w.mouseHeld[button - 1] = w.mousePressed[button - 1] = 0;
    w.mouseReleased[button - 1] = 1;
    if (button == 1)
        PointerZero(x, y, false);
}

void IO_MouseWheelUpHandler(int, int, int, bool* handled)
{
    g_IOWindow.wheelUp = 1;
    *handled = true;
}

void IO_MouseWheelDownHandler(int, int, int, bool* handled)
{
    g_IOWindow.wheelDown = 1;
    *handled = true;
}

void IO_SetPointerDevice(int device, int x, int y, bool down)
{
    if (device < 0 || device >= kIOMouseDevices)
        return;
    g_IOStep.mouseX[device] = x;
    g_IOStep.mouseY[device] = y;
    int32_t& flags = g_IOWindow.pointerFlags[device];
    flags = down ? flags | 1 : flags & ~1;
}
