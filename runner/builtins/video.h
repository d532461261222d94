// Video playback: one video at a time, read from the file sandbox and
// decoded by the platform's media layer on the player's own thread. Frames
// are converted to RGBA there and handed to the main thread under
// "VIDEOMutex"; `video_draw` copies the newest due frame into a surface.
// The audio track plays through the runner's mixing library. The frame
// step calls Video_Update once per frame; start and end of playback reach
// the scripts as asynchronous events of subtype 70.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kAsyncVideo = 70;

// The player's states (video_get_status maps 1, 2 and 5 to 1, 2, 3).
enum VideoState : int32_t {
    VIDEO_CREATED = 0,
    VIDEO_OPENING = 1,
    VIDEO_PLAYING = 2,
    VIDEO_STOPPED = 4,
    VIDEO_PAUSED = 5,
    VIDEO_CLOSE_REQUESTED = 6,
    VIDEO_CLOSING = 7,
    VIDEO_SESSION_CLOSED = 8,
    VIDEO_CLOSED = 9,
};

// Registers the fourteen video_* built-ins.
void Video_RegisterFunctions();
// Volume, audio hand-over, closing and releasing; main thread, once a frame.
void Video_Update();
// Ends a playing video at once and frees the player and the draw state.
void Video_Shutdown();
// Fills the frame step's hook.
void Video_InstallHooks();

// Copies min(width x height x 4, frame bytes) of the newest due frame; false
// without a player or while none is open.
bool Video_CopyFrame(uint8_t* destination, int32_t width, int32_t height);

// YUY2 rows (stride bytes apart, of `bytes` in all) to RGBA with the BT.601
// integer conversion; pixel pairs past the sample's end keep their content.
void Video_ConvertYUY2(const uint8_t* sample, size_t bytes, int32_t width, int32_t height, int32_t stride,
                       uint8_t* rgba);
