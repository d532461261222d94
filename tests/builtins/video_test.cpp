// Video playback through the program's own start-up: a writer-made game
// plays a clip that FFmpeg's encoders made (eight frames of one colour each
// at 4 frames a second and a tone), draws it into a surface, pauses, seeks,
// loops, reaches its end and hands its tone to the mixer of the null device.
#include "builtins/video_support.h"
#include "core/game_run_support.h"

#include "audio/al.h"
#include "audio/device.h"
#include "audio/mixer.h"
#include "builtins/video.h"
#include "core/async_queue.h"
#include "core/event_dispatch.h"
#include "value/array.h"

#include <chrono>
#include <thread>

// The file's helpers and tests keep to a namespace of their own, so a unity
// batch's other files see none of them.
namespace video_test {

const std::vector<uint32_t> kColours = {0xE02828, 0x28C83C, 0x283CDC, 0xE0E028,
                                        0x28E0E0, 0xE028E0, 0x808080, 0xF0A050};

std::string g_Events; // the asynchronous video events seen, in order

// The "video_end" events in a list of events.
int Ends(const std::string& events)
{
    int ends = 0;
    for (size_t i = events.find("video_end"); i != std::string::npos; i = events.find("video_end", i + 1))
        ++ends;
    return ends;
}

void Tick()
{
    MainLoop_Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

// Limits are generous: a loaded machine starves the player's thread; only
// "closed at once" has to come before the clip's end.
template <class Done> bool TickUntil(Done done, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        Tick();
        if (done())
            return true;
    }
    return false;
}

void TickFor(int milliseconds)
{
    TickUntil([] { return false; }, milliseconds);
}

double CallNumber(const char* name, std::initializer_list<CallArg> args = {}) { return Num(Builtin(name, args)); }
double Status() { return CallNumber("video_get_status"); }
double Position() { return CallNumber("video_get_position"); }

// video_draw's three numbers.
std::vector<double> Draw()
{
    RValue r = Builtin("video_draw", {});
    std::vector<double> out;
    if (RValue_Kind(&r) == KIND_ARRAY)
        for (int i = 0; i < RefArray_Length(r.arr); ++i)
            out.push_back(RValue_GetReal(RefArray_Item(r.arr, i)));
    RValue_FreeIfRef(&r);
    return out;
}

// The drawn frame's colour matches the clip's frame n (BT.601 round trip).
bool ShowsFrame(size_t n)
{
    const std::vector<double> d = Draw();
    if (d.size() != 3 || d[0] != 0)
        return false;
    const uint32_t got = uint32_t(CallNumber("surface_getpixel", {N(d[1]), N(16), N(12)}));
    const uint32_t want = kColours[n];
    const int channels[3][2] = {{int(got & 255), int(want >> 16 & 255)},
                                {int(got >> 8 & 255), int(want >> 8 & 255)},
                                {int(got >> 16 & 255), int(want & 255)}};
    for (const auto& c : channels)
        if (std::abs(c[0] - c[1]) > 6)
            return false;
    return true;
}

void Check(const char* what, bool ok) { std::printf("check %s %s\n", what, ok ? "ok" : "FAILED"); }

void VideoEvent(TBObjectBase*, TBObjectBase*)
{
    RValue type = Builtin("ds_map_find_value", {N(g_AsyncLoad), S("type")});
    if (const char* text = RValue_GetStringArg(&type, 0))
        g_Events += std::string(text) + ";";
    RValue_FreeIfRef(&type);
}

void DrawNothing(TBObjectBase*, TBObjectBase*) {}

// Mixes one block of the null device; the largest sample's size.
int MixPeak()
{
    ALCcontext_struct* context = alcGetCurrentContext();
    if (context == nullptr)
        return -1;
    std::vector<int16_t> block(1024 * 2);
    MixDeviceBuffer(context->device, block.data(), 1024, true);
    int peak = 0;
    for (int16_t s : block)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

void Play(int)
{
    Check("no player: status 0", Status() == 0);
    Check("no player: draw", Draw() == std::vector<double>{-1, -1, -1});
    CallNumber("video_open", {S("clip.mkv")});
    Check("opening", Status() == 1 || Status() == 2);
    CallNumber("video_open", {S("clip.mkv")}); // asks to close first, changes nothing
    Check("started", TickUntil([] { return Status() == 2; }, 8000));
    Check("duration", std::abs(CallNumber("video_get_duration") - 2000) <= 60);
    Check("format", CallNumber("video_get_format") == 0);
    const std::vector<double> d = Draw();
    Check("draw gives a surface of the clip's size",
          d.size() == 3 && d[0] == 0 && CallNumber("surface_get_width", {N(d[1])}) == 32 &&
              CallNumber("surface_get_height", {N(d[1])}) == 24);

    // The tone reaches the mixer at the set volume.
    Check("tone in the mix", TickUntil([] { return MixPeak() > 1000; }, 5000));
    CallNumber("video_set_volume", {N(0)});
    Check("volume read back", CallNumber("video_get_volume") == 0);
    MixPeak(); // the gain ramps over one block
    Check("silent at volume 0", MixPeak() == 0);
    CallNumber("video_set_volume", {N(1)});

    // Paused, the clock stands.
    CallNumber("video_pause");
    Check("paused", TickUntil([] { return Status() == 3; }, 5000));
    const double held = Position();
    TickFor(200);
    Check("position holds while paused", Position() == held);

    // A seek shows the frame at that time (paused at once, so no later frame is due).
    for (auto [ms, frame] : {std::pair{625.0, size_t(2)}, std::pair{100.0, size_t(0)}, std::pair{1900.0, size_t(7)}}) {
        CallNumber("video_seek_to", {N(ms)});
        CallNumber("video_pause");
        const bool shown = TickUntil([frame = frame] { return Status() == 3 && ShowsFrame(frame); }, 6000);
        std::printf("check seek %g shows frame %zu %s (position %g)\n", ms, frame, shown ? "ok" : "FAILED",
                    Position());
        Check("position after seek", std::abs(Position() - ms) <= 20);
    }

    // Resumed, it moves on.
    CallNumber("video_seek_to", {N(0)});
    CallNumber("video_pause");
    TickUntil([] { return Status() == 3; }, 1000);
    CallNumber("video_resume");
    Check("resumed", TickUntil([] { return Status() == 2; }, 5000));
    TickFor(200);
    Check("position moves", Position() >= 200);

    // Looping: past the end it starts again at 0, with no end event.
    CallNumber("video_enable_loop", {N(1)});
    Check("looping", CallNumber("video_is_looping") == 1);
    CallNumber("video_seek_to", {N(1800)});
    bool wrapped = false, stopped = false;
    TickUntil(
        [&] {
            stopped = stopped || Status() == 0;
            wrapped = wrapped || (Status() == 2 && Position() < 1000 && Position() >= 0);
            return wrapped;
        },
        10000);
    Check("loop wraps", wrapped && !stopped && g_Events.find("video_end") == std::string::npos);

    // Without looping it ends: status 0, one end event, nothing drawn.
    CallNumber("video_enable_loop", {N(0)});
    CallNumber("video_seek_to", {N(1800)});
    Check("ends", TickUntil([] { return Status() == 0; }, 10000));
    // The end event comes through the asynchronous queue: wait for it, then
    // a little more for any second one.
    TickUntil([] { return g_Events.find("video_end") != std::string::npos; }, 5000);
    TickFor(100);
    std::printf("events %s\n", g_Events.c_str());
    Check("draw after the end", Draw() == std::vector<double>{-1, -1, -1});
    Check("position after the end", Position() == 0);

    // A new video opens after the last one closed, and closes on request.
    CallNumber("video_open", {S("clip.mkv")});
    Check("reopened", TickUntil([] { return Status() == 2; }, 8000));
    CallNumber("video_resume"); // queued before the close, it must not bring the video back
    CallNumber("video_close");
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the player's thread runs the resume first
    Check("closed at once", TickUntil([] { return Status() == 0; }, 1200)); // not at the clip's end (2 s)
    TickFor(50);

    // Damaged files: one that is no video at all, one cut short.
    CallNumber("video_open", {S("noise.mkv")});
    Check("noise refused", Status() == 0);
    CallNumber("video_open", {S("../outside.mkv")});
    Check("outside the sandbox refused", Status() == 0);
    CallNumber("video_open", {S("cut.mkv")});
    Check("cut file ends", TickUntil([] { return Status() == 0; }, 12000));
    // The close's and the cut file's end events come through the asynchronous
    // queue: wait for the third, then a little more for any fourth.
    TickUntil([] { return Ends(g_Events) >= 3; }, 5000);
    TickFor(100);
    std::printf("events at last %s\n", g_Events.c_str());
    std::fflush(stdout);
}

// The "video_end" events on the output's line that starts with the label.
int CountEnds(const std::string& output, const char* label)
{
    const size_t at = output.find(std::string("\n") + label);
    if (at == std::string::npos)
        return -1;
    return Ends(output.substr(at + 1, output.find('\n', at + 1) - at - 1));
}

TEST(VideoGame, PlaysPausesSeeksLoopsEndsAndFeedsTheMixer)
{
    setenv("SDL_AUDIODRIVER", "none-such", 1); // no sound card: the null device mixes
    const std::string dir = testing::TempDir() + "video_game_" + std::to_string(getpid()) + "/";
    std::vector<std::string> files;
    if (std::getenv("RUNNER_GAME_RUN_DIR") == nullptr) {
        std::filesystem::create_directories(dir);
        VideoClip clip;
        clip.colours = kColours;
        ASSERT_TRUE(Clip_Encode(dir + "clip.mkv", clip));
        std::vector<uint8_t> bytes = ReadBytes(dir + "clip.mkv");
        bytes.resize(bytes.size() * 3 / 5);
        WriteBytes(dir + "cut.mkv", bytes);
        std::vector<uint8_t> noise(4096);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = uint8_t(i * 7919 >> 3);
        WriteBytes(dir + "noise.mkv", noise);
        files = {dir + "clip.mkv", dir + "cut.mkv", dir + "noise.mkv"};
        // Beside the game's folder, where a name with ".." would reach.
        std::filesystem::copy_file(dir + "clip.mkv", testing::TempDir() + "outside.mkv",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    gamedata::GameProject p = Game_OneDrawer("VideoGame", 64, 48);
    p.objects[0].events.resize(EVENT_OTHER + 1);
    p.objects[0].events[EVENT_OTHER].push_back(gamedata::ObjectEventEntry{kAsyncVideo, 1});
    const GameFrame f = Game_Run(p, {{"draw", DrawNothing}, {"video", VideoEvent}}, 1, Play, files,
                                 "runner -game data.win -headless");
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    std::filesystem::remove_all(dir);
    std::filesystem::remove(testing::TempDir() + "outside.mkv");
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("check cut file ends ok"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("Please close video player before attempting to play a new one\n"), std::string::npos)
        << f.output;
    EXPECT_NE(f.output.find("Video player being freed\n"), std::string::npos) << f.output;
    // One end event when the clip ended; three at last (the end, the close, the cut file).
    EXPECT_EQ(CountEnds(f.output, "events "), 1) << f.output;
    EXPECT_EQ(CountEnds(f.output, "events at last "), 3) << f.output;
}

TEST(VideoConversion, GreyStaysGreyAndTheStudioRangeEndsAreBlackAndWhite)
{
    struct Case {
        uint8_t y, u, v;
        uint8_t r, g, b;
    };
    for (const Case& c : {Case{16, 128, 128, 0, 0, 0}, Case{235, 128, 128, 255, 255, 255},
                          Case{126, 128, 128, 128, 128, 128}, Case{81, 90, 240, 255, 0, 0}}) {
        const uint8_t pair[4] = {c.y, c.u, c.y, c.v};
        uint8_t rgba[8] = {};
        Video_ConvertYUY2(pair, 4, 2, 1, 4, rgba);
        for (int px = 0; px < 2; ++px) {
            EXPECT_NEAR(rgba[px * 4 + 0], c.r, 1) << int(c.y);
            EXPECT_NEAR(rgba[px * 4 + 1], c.g, 1) << int(c.y);
            EXPECT_NEAR(rgba[px * 4 + 2], c.b, 1) << int(c.y);
            EXPECT_EQ(rgba[px * 4 + 3], 255);
        }
    }
    // A sample shorter than the frame leaves the rest as it was.
    const uint8_t pair[4] = {235, 128, 235, 128};
    uint8_t rgba[16] = {};
    Video_ConvertYUY2(pair, 4, 2, 2, 4, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[8], 0);
}

} // namespace video_test
