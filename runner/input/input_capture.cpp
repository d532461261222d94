#include "input/input_capture.h"

#include "code/builtin_functions.h"
#include "core/async_queue.h"
#include "core/random.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/sandbox.h"
#include "input/io.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/memory.h"

#include <cstring>
#include <type_traits>
#include <string>

namespace {

constexpr int32_t kCaptureSystemEvent = 75;
constexpr int32_t kDeviceValues = 4 + 3 * kIOMouseButtons + 2;
constexpr int32_t kKeyboardValues = 2 + 3 * kIOKeyCount + 3;

struct InputCapture {
    std::string name;
    int32_t recordBuffer = -1, playbackBuffer = -1;
    int32_t frameCount = 0, countPosition = 0, playbackSize = 0, flags = 0, framesDone = 0;
    bool playingBack = false, recording = false;
};
InputCapture g_Capture;

int32_t DevicesFor(int32_t flags) { return (flags & kCaptureAllDevices) ? kIOMouseDevices : (flags & kCaptureDevice0) ? 1 : 0; }

// Visits a frame's values in their order, as references into the step level;
// `value` is called with an int32_t& or a uint8_t&. Recording and playback
// both walk this one list.
template <class F>
void ForEachFrameValue(int32_t flags, F&& value)
{
    IOStepState& s = g_IOStep;
    for (int32_t d = 0; d < DevicesFor(flags); ++d) {
        value(s.mouseX[d]);
        value(s.mouseY[d]);
        value(s.mouseLastButton[d]);
        value(s.mouseButton[d]);
        for (int32_t b = 0; b < kIOMouseButtons; ++b) {
            const int slot = d * kIOMouseButtons + b;
            value(s.mouseHeld[slot]);
            value(s.mouseReleased[slot]);
            value(s.mousePressed[slot]);
        }
        value(s.wheelUp[d]);
        value(s.wheelDown[d]);
    }
    if (flags & kCaptureKeyboard) {
        value(s.lastKey);
        value(s.currentKey);
        for (int32_t k = 0; k < kIOKeyCount; ++k) {
            value(s.keyHeld[k]);
            value(s.keyReleased[k]);
            value(s.keyPressed[k]);
        }
        value(s.anyKeyPressed);
        value(s.anyKeyReleased);
        value(s.anyKeyHeld);
    }
}

void WriteS32(Buffer_Standard* b, int32_t v) { b->Write(&v, 4, 1); }
void WriteU32(Buffer_Standard* b, uint32_t v) { b->Write(&v, 4, 1); }

// A whole 32-bit value at the position; false (nothing read) past the end.
template <class T>
bool Read32(Buffer_Standard* b, T* v)
{
    if (b->position < 0 || b->usedSize - b->position < 4)
        return false;
    std::memcpy(v, b->data + b->position, 4);
    b->position += 4;
    return true;
}

void DropPlayback()
{
    if (g_Capture.playbackBuffer >= 0)
        Buffer_Delete(g_Capture.playbackBuffer);
    g_Capture.playbackBuffer = -1;
    g_Capture.playingBack = false;
}

// The header after the version: the random generator's state, reserved,
// frame count, flags and name. False when the data ends inside it.
bool ReadHeader(Buffer_Standard* b)
{
    RandomState random{};
    int32_t reserved = 0;
    bool whole = Read32(b, &random.seed) && Read32(b, &random.index);
    for (uint32_t& word : random.state)
        whole = whole && Read32(b, &word);
    whole = whole && Read32(b, &reserved) && Read32(b, &g_Capture.frameCount) && Read32(b, &g_Capture.flags);
    const void* end = whole ? std::memchr(b->data + b->position, 0, size_t(b->usedSize - b->position)) : nullptr;
    if (end == nullptr)
        return false;
    g_Capture.name = reinterpret_cast<const char*>(b->data + b->position);
    b->position = int32_t(static_cast<const uint8_t*>(end) - b->data) + 1;
    random.index &= 15;
    Random_RestoreState(&random);
    return true;
}

} // namespace

int32_t InputCapture_FrameBytes(int32_t flags)
{
    return 4 * (DevicesFor(flags) * kDeviceValues + ((flags & kCaptureKeyboard) ? kKeyboardValues : 0));
}

void InputRecording_Start(int32_t flags)
{
    InputCapture& c = g_Capture;
    if (c.playingBack)
        return DebugLogConsole.Output("Input already playing back, can't record\n");
    if (c.recording)
        return DebugLogConsole.Output("Input already recording, can't record\n");
    if (c.recordBuffer >= 0)
        return DebugLogConsole.Output("Record buffer already set, can't record\n");
    c.recordBuffer = Buffer_Create(1024, BUFFER_GROW, 1);
    Buffer_Standard* b = Buffer_Get(c.recordBuffer);
    if (b == nullptr)
        return;
    c.recording = true;
    c.flags = flags;
    RandomState random;
    Random_SaveState(&random);
    WriteS32(b, kInputCaptureVersion);
    WriteU32(b, random.seed);
    WriteU32(b, random.index);
    for (uint32_t word : random.state)
        WriteU32(b, word);
    WriteS32(b, 0);
    c.countPosition = b->position;
    WriteS32(b, 0);
    WriteS32(b, flags);
    b->Write(c.name.c_str(), 1, int(c.name.size() + 1));
    c.frameCount = c.framesDone = 0;
}

void InputRecording_Frame()
{
    InputCapture& c = g_Capture;
    if (!c.recording)
        return DebugLogConsole.Output("Not recording, can't record frame\n");
    Buffer_Standard* b = Buffer_Get(c.recordBuffer);
    if (b == nullptr)
        return DebugLogConsole.Output("Unable to find RecordBuffer, can't record frame\n");
    ++c.frameCount;
    ++c.framesDone;
    ForEachFrameValue(c.flags, [b](auto& v) { WriteS32(b, int32_t(v)); });
}

void InputRecording_Save(const char* name)
{
    InputCapture& c = g_Capture;
    c.recording = false;
    Buffer_Standard* b = Buffer_Get(c.recordBuffer);
    if (b == nullptr)
        return DebugLogConsole.Output("Unable to find RecordBuffer, can't save recording\n");
    std::memcpy(b->data + c.countPosition, &c.frameCount, 4);
    int length = 0;
    uint8_t* packed = b->Compress(0, b->usedSize, &length);
    if (packed == nullptr)
        return DebugLogConsole.Output("Unable to Compress buffer\n");
    LoadSave_WriteSaveFile(name, packed, length);
    Memory_Free(packed);
    Buffer_Delete(c.recordBuffer);
    c.recordBuffer = -1;
}

void InputPlayback_Load(const char* name)
{
    InputCapture& c = g_Capture;
    int size = 0;
    uint8_t* file = LoadSave_ReadBundleFile(name, &size);
    if (file == nullptr)
        file = LoadSave_ReadSaveFile(name, &size);
    if (file == nullptr)
        return DebugLogConsole.Output("Unable to load file unable to playback input %s\n", name);
    Buffer_Standard packed;
    packed.InitOverData(file, size, BUFFER_FIXED, 1, true);
    packed.usedSize = size;
    int length = 0;
    uint8_t* plain = packed.Decompress(&length);
    DropPlayback();
    if (plain == nullptr)
        return DebugLogConsole.Output("Unable to decompress input playback %s\n", name);
    c.playbackBuffer = Buffer_CreateFromData(plain, length, true, BUFFER_FIXED, 1);
    c.playbackSize = length;
    Buffer_Standard* b = Buffer_Get(c.playbackBuffer);
    int32_t version = 0;
    if (b == nullptr || !Read32(b, &version) || version != kInputCaptureVersion) {
        // A later start has nothing to play rather than a file of another layout.
        DebugLogConsole.Output("Version mismatch in input playback %d to %d \n", version, kInputCaptureVersion);
        return DropPlayback();
    }
    if (!ReadHeader(b)) {
        DebugLogConsole.Output("Input playback %s ends inside its header\n", name);
        return DropPlayback();
    }
    c.framesDone = 0;
    DebugLogConsole.Output("Found input playback of %d frames \n", c.frameCount);
}

void InputPlayback_Start()
{
    InputCapture& c = g_Capture;
    if (c.playingBack)
        return DebugLogConsole.Output("Input already playing back\n");
    if (c.recording)
        return DebugLogConsole.Output("Input already recording, can't playback\n");
    // Nothing loaded (or a load refused): no step would have a frame to play.
    if (c.playbackBuffer < 0)
        return DebugLogConsole.Output("No input playback loaded, can't playback\n");
    c.playingBack = true;
}

void InputPlayback_Frame()
{
    InputCapture& c = g_Capture;
    if (c.recording)
        return DebugLogConsole.Output("Recording, can't playback frame\n");
    Buffer_Standard* b = Buffer_Get(c.playbackBuffer);
    if (b == nullptr)
        return DebugLogConsole.Output("Unable to find PlayBuffer, can't playback frame\n");
    // Only whole frames are read: a cut or padded file ends at its last whole one.
    if (b->usedSize - b->position < InputCapture_FrameBytes(c.flags) || InputCapture_FrameBytes(c.flags) == 0) {
        DebugLogConsole.Output("Ending playback as we have reached the end of the buffer %d\n", c.playbackSize);
        c.playingBack = false;
        Async_Post(DS_Map_CreateWithPairs(1, "type", 0.0, "ReplayPlaybackStopped", nullptr), kCaptureSystemEvent);
        return;
    }
    ++c.framesDone;
    ForEachFrameValue(c.flags, [b](auto& v) {
        int32_t value = 0;
        Read32(b, &value);
        v = static_cast<std::remove_reference_t<decltype(v)>>(value);
    });
}

bool InputCapture_Playing() { return g_Capture.playingBack; }

void InputCapture_Step()
{
    if (g_Capture.recording)
        InputRecording_Frame();
    else if (g_Capture.playingBack)
        InputPlayback_Frame();
}

void InputCapture_Free()
{
    DropPlayback();
    if (g_Capture.recordBuffer >= 0)
        Buffer_Delete(g_Capture.recordBuffer);
    g_Capture = InputCapture{};
}

namespace {

void F_InputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    InputPlayback_Load(RValue_GetStringArg(args, 0));
    InputPlayback_Start();
}

void F_RecordInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    InputRecording_Start(RValue_GetInt32Arg(args, 0));
}

void F_SaveInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    InputRecording_Save(RValue_GetStringArg(args, 0));
}

} // namespace

void InputCapture_RegisterFunctions()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"qvd_input_playback", F_InputPlayback, 1},
        {"qvd_record_input_playback", F_RecordInputPlayback, 1},
        {"qvd_save_input_playback", F_SaveInputPlayback, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}
