// Brings a display up on a chosen device for one test and down after it.
#pragma once

#include "gfx/batch.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gr_device_record.h"
#include "gfx/render_state.h"

#include <gtest/gtest.h>

#include <string>

class DeviceTest : public testing::Test {
protected:
    // False (the test should skip) when the driver cannot be had.
    bool Start(GRDriver driver, int width = 64, int height = 48, uint32_t flags = 0)
    {
        g_Display = GRDisplay{};
        Display_SetDriver(driver);
        Display_SetMaxSize(width, height);
        Graphics_InitDisplay(nullptr, width, height, flags);
        g_RenderStateManager.depth = 0;
        return GR_Device != nullptr;
    }

    void TearDown() override
    {
        Graphics_Shutdown();
        Display_SetDriver(GRDriver_Default);
        Display_SetPacingHooks(Display_DefaultPacingHooks());
        g_Display = GRDisplay{};
    }

    CGRRecordingDevice* Rec() { return dynamic_cast<CGRRecordingDevice*>(GR_Device); }

    // What the debug console printed while f ran.
    template <class F> std::string Printed(F&& f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
};
