// Input tests: both levels of the input state zeroed and started as at
// start-up, input driven through the window's handlers, a step taken as the
// frame takes it, and the built-in variables read and written by name.
#pragma once

#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/main_loop.h"
#include "core/update_phases.h"
#include "core/window.h"
#include "input/io.h"
#include "input/io_events.h"
#include "input/io_window.h"
#include "input/virtual_keys.h"
#include "platform/events.h"
#include "value/convert.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "room/room_switch.h"
#include "data/saved_game.h"

#include <gtest/gtest.h>

#include <string>

namespace input {

class InputTest : public ::testing::Test {
protected:
    InputTest()
    {
        Reset();
        BuiltinVariable_InitTable();
        IO_Init();
        g_IOWindow.firstLatch = false; // the process's first latch is a test of its own
    }
    ~InputTest() override
    {
        IO_Shutdown();
        BuiltinVariable_FreeTable();
        Reset();
    }

    static void Reset()
    {
        g_IOWindow = IOWindowState{};
        g_IOStep = IOStepState{};
        g_Window.mouseX = g_Window.mouseY = 0;
        for (TouchPointer* table : {TouchPointerTable, TouchPointerPrevious})
            for (int i = 0; i < kTouchPointers; ++i)
                table[i] = {};
        for (int k = 0; k < 256; ++k)
            PlatformKeyboard_SetDown(k, false);
    }

    // One step as the frame takes it: the pointer table's step copy, then the input update.
    static void Step()
    {
        TouchPointer_SavePrevious();
        IO_Update();
    }

    static void Tap(int key)
    {
        IO_KeyDownHandler(key, 0, false);
        IO_KeyUpHandler(key, 0);
    }

    static void Type(std::u16string text)
    {
        for (char16_t c : text)
            KeyboardStringAddChar(c);
    }

    struct KeyState {
        bool held, pressed, released;
        bool operator==(const KeyState&) const = default;
    };
    static KeyState Key(int key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
    static KeyState Button(int button, int device = 0)
    {
        return {IO_MouseButtonDown(button, device), IO_MouseButtonPressed(button, device),
                IO_MouseButtonReleased(button, device)};
    }

    static RValue ReadVar(const char* name)
    {
        RValue out;
        RValue_InitUnset(&out);
        EXPECT_TRUE(BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &out)) << name;
        return out;
    }
    static double Real(const char* name)
    {
        RValue v = ReadVar(name);
        return RValue_GetReal(&v);
    }
    static std::string Text(const char* name)
    {
        RValue v = ReadVar(name);
        std::string s = RValue_Kind(&v) == KIND_STRING ? RValue_StringText(&v) : "<not a string>";
        RValue_FreeIfRef(&v);
        return s;
    }
    static void Write(const char* name, double value)
    {
        RValue v;
        RValue_FromReal(&v, value);
        BuiltinVariable_Write(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &v);
    }
    static void Write(const char* name, const std::string& text)
    {
        RValue v;
        RValue_CreateString(&v, text.c_str());
        BuiltinVariable_Write(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &v);
        RValue_FreeIfRef(&v);
    }
};

} // namespace input
