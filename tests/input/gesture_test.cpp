// Touch gestures through the program's start-up: a writer-made game whose
// object has every global Gesture event, fed synthetic touches frame by
// frame on a stepped clock (60 frames a second, 96 dots per inch), prints
// each event with its event_data map; the tests read the printed lines.
#include "core/game_run_support.h"

#include "core/clock.h"
#include "core/event_dispatch.h"
#include "core/instance_variables.h"
#include "input/event_map.h"
#include "input/gesture.h"
#include "input/io_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

constexpr int64_t kFrame = 16667;

// One touch change, applied after `frame` so that frame + 1 latches it.
struct Touch {
    int frame, device, x, y;
    bool down;
};

// "ev <subtype> data=1 key=value ..." with the keys the map has.
template <int Subtype>
void PrintEvent(TBObjectBase*, TBObjectBase*)
{
    const std::string keys = EventMap_Text(
        g_EventDataMap, {"gesture", "touch", "rawposX", "rawposY", "posX", "rawstartposX", "rawdiffX", "tapcount",
                         "isflick", "touch1", "touch2", "rawmidpointX", "relativescale", "absolutescale",
                         "relativeangle", "absoluteangle", "rawpivotX"});
    std::printf("ev %d data=%d%s\n", Subtype, g_EventDataMap >= 0 ? 1 : 0, keys.c_str());
}

void StartStepped(TBObjectBase*, TBObjectBase*) { Timing_UseSteppedClock(true); }

template <int... K>
std::vector<GameCode> Codes(std::integer_sequence<int, K...>)
{
    std::vector<GameCode> code = {{"draw", [](TBObjectBase*, TBObjectBase*) {}}, {"create", StartStepped}};
    (code.push_back(GameCode{"global", PrintEvent<64 + K>}), ...);
    code.push_back(GameCode{"pad_tap", PrintEvent<0>});
    return code;
}
const std::vector<GameCode> kGestureCode = Codes(std::make_integer_sequence<int, 13>{});

// o_log (every global gesture event) and o_pad (a 16 x 16 square at
// 280,200 with the instance tap event only).
gamedata::GameProject GestureGame()
{
    gamedata::GameProject p = Game_OneDrawer("Gestures", 320, 240);
    p.objects[0].events.resize(kGestureEventType + 1);
    p.objects[0].events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 1});
    for (int k = 0; k <= 12; ++k)
        p.objects[0].events[kGestureEventType].push_back(gamedata::ObjectEventEntry{64 + k, 2 + k});
    Game_AddSquareSprite(&p, 0xFF00FF00);
    gamedata::ObjectRecord pad;
    pad.name = "o_pad";
    pad.sprite = 0;
    pad.events.resize(kGestureEventType + 1);
    pad.events[kGestureEventType].push_back(gamedata::ObjectEventEntry{0, 15});
    p.objects.push_back(pad);
    Game_AddInstance(&p, 1, 100002, 280, 200);
    return p;
}

// The game run with the touches; each printed event line prefixed by its frame.
std::vector<std::string> RunTouches(const std::vector<Touch>& touches, int frames, bool tapCount = true)
{
    const GameFrame f = Game_Run(GestureGame(), kGestureCode, frames, [&](int frame) {
        if (frame == 1 && !tapCount)
            Builtin("gesture_tap_count", {N(0)});
        for (const Touch& t : touches)
            if (t.frame == frame)
                IO_SetPointerDevice(t.device, t.x, t.y, t.down);
        Timing_Step(kFrame);
        std::printf("frame %d\n", frame + 1);
    });
    EXPECT_EQ(f.exitCode, 0) << f.output;
    std::vector<std::string> lines;
    std::istringstream in(f.output);
    std::string line, frame = "0";
    while (std::getline(in, line)) {
        if (line.rfind("frame ", 0) == 0)
            frame = line.substr(6);
        else if (line.rfind("ev ", 0) == 0)
            lines.push_back("f" + frame + " " + line);
    }
    return lines;
}

// The lines of one event subtype.
std::vector<std::string> Of(const std::vector<std::string>& lines, int subtype)
{
    std::vector<std::string> out;
    const std::string tag = " ev " + std::to_string(subtype) + " ";
    for (const std::string& l : lines)
        if (l.find(tag) != std::string::npos)
            out.push_back(l);
    return out;
}

double Value(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? NAN : std::atof(line.c_str() + at + key.size() + 2);
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// A finger down at (x, y) after frame `from`, up after frame `to`.
void Press(std::vector<Touch>* t, int device, int from, int to, int x, int y)
{
    t->push_back({from, device, x, y, true});
    t->push_back({to, device, x, y, false});
}

TEST(Gesture, TapsCountAndADoubleTapComesWithTheSecond)
{
    std::vector<Touch> t;
    Press(&t, 1, 5, 7, 50, 50);                              // a lone tap
    for (int from : {30, 33, 36})                            // three quick taps
        Press(&t, 1, from, from + 1, 100, 60);
    Press(&t, 1, 60, 61, 285, 205);                          // on the pad
    const std::vector<std::string> lines = RunTouches(t, 80);
    const std::vector<std::string> taps = Of(lines, 64), doubles = Of(lines, 65);
    ASSERT_EQ(taps.size(), 5u) << Join(lines);
    const double counts[] = {1, 1, 2, 3, 1};
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_EQ(Value(taps[i], "tapcount"), counts[i]) << taps[i];
    // The lone tap in the step it is released, at its point, from device 1.
    EXPECT_EQ(taps[0].substr(0, 3), "f8 ") << taps[0];
    EXPECT_EQ(Value(taps[0], "rawposX"), 50);
    EXPECT_EQ(Value(taps[0], "touch"), 1);
    EXPECT_EQ(Value(taps[0], "posX"), 50); // the room is the window
    EXPECT_NE(taps[0].find("data=1"), std::string::npos);
    ASSERT_EQ(doubles.size(), 1u) << Join(lines);
    EXPECT_EQ(doubles[0].substr(0, 4), "f35 ") << doubles[0];
    // The pad gets its own tap as an instance event, once.
    const std::vector<std::string> pad = Of(lines, 0);
    ASSERT_EQ(pad.size(), 1u) << Join(lines);
    EXPECT_EQ(Value(pad[0], "rawposX"), 285);
    EXPECT_TRUE(Of(lines, 66).empty()) << "no drag:\n" << Join(lines);
}

TEST(Gesture, WithoutTapCountsTwoTapsAreOneDoubleTapAndOneTapWaits)
{
    std::vector<Touch> t;
    Press(&t, 1, 5, 6, 100, 60);
    Press(&t, 1, 8, 9, 100, 60);
    Press(&t, 1, 30, 31, 200, 60);
    const std::vector<std::string> lines = RunTouches(t, 50, false);
    const std::vector<std::string> taps = Of(lines, 64), doubles = Of(lines, 65);
    ASSERT_EQ(doubles.size(), 1u) << Join(lines);
    ASSERT_EQ(taps.size(), 1u) << Join(lines);
    EXPECT_EQ(Value(taps[0], "rawposX"), 200);
    // Released in frame 32; posted once the double-tap time (6 frames and a bit) has passed.
    EXPECT_EQ(taps[0].substr(0, 4), "f38 ") << taps[0];
}

TEST(Gesture, DragsStartWhereTheFingerWentDownAndFlickOnlyWhenFast)
{
    std::vector<Touch> t;
    // Held still for 12 frames, then 5 pixels a frame (3.1 inches a second) or 2 (1.25).
    for (const auto& [device, base, step] : {std::tuple{1, 5, 5}, std::tuple{2, 40, 2}}) {
        const int y = 40 + device * 60;
        t.push_back({base, device, 100, y, true});
        for (int i = 1; i <= 5; ++i)
            t.push_back({base + 12 + i, device, 100 + i * step, y, true});
        t.push_back({base + 18, device, 100 + 5 * step, y, false});
    }
    const std::vector<std::string> lines = RunTouches(t, 70);
    const std::vector<std::string> starts = Of(lines, 66), ends = Of(lines, 68), flicks = Of(lines, 69);
    ASSERT_EQ(starts.size(), 2u) << Join(lines);
    for (const std::string& s : starts) {
        EXPECT_EQ(Value(s, "rawposX"), 100) << s;
        EXPECT_EQ(Value(s, "rawdiffX"), 0) << s;
    }
    // The first drag starts once it has been held for more than the drag time.
    EXPECT_EQ(starts[0].substr(0, 4), "f16 ") << starts[0];
    ASSERT_EQ(ends.size(), 2u) << Join(lines);
    EXPECT_EQ(Value(ends[0], "isflick"), 1);
    EXPECT_EQ(Value(ends[1], "isflick"), 0);
    ASSERT_EQ(flicks.size(), 1u) << Join(lines);
    EXPECT_EQ(Value(flicks[0], "touch"), 1);
    EXPECT_EQ(Value(flicks[0], "rawposX"), 125);
    EXPECT_EQ(Of(lines, 67).size(), 10u) << "one dragging event per move:\n" << Join(lines);
}

TEST(Gesture, SpreadingFingersPinchOutUntilOneLifts)
{
    std::vector<Touch> t = {{5, 1, 140, 120, true}, {5, 2, 180, 120, true}};
    for (int i = 1; i <= 8; ++i) {
        t.push_back({5 + i, 1, 140 - 4 * i, 120, true});
        t.push_back({5 + i, 2, 180 + 4 * i, 120, true});
    }
    t.push_back({20, 2, 212, 120, false});
    t.push_back({22, 1, 108, 120, false});
    const std::vector<std::string> lines = RunTouches(t, 30);
    const std::vector<std::string> starts = Of(lines, 70), outs = Of(lines, 72), ends = Of(lines, 73);
    ASSERT_EQ(starts.size(), 1u) << Join(lines);
    EXPECT_EQ(Value(starts[0], "absolutescale"), 1);
    EXPECT_EQ(Value(starts[0], "touch1"), 1);
    EXPECT_EQ(Value(starts[0], "touch2"), 2);
    EXPECT_EQ(Value(starts[0], "rawmidpointX"), 160);
    ASSERT_GE(outs.size(), 3u) << Join(lines);
    double last = 1;
    for (const std::string& o : outs) {
        EXPECT_GT(Value(o, "relativescale"), 1) << o;
        EXPECT_GT(Value(o, "absolutescale"), last) << o;
        last = Value(o, "absolutescale");
    }
    // Finally 104 pixels apart against the 72 the pinch started from (its third step).
    EXPECT_NEAR(last, 104.0 / 72.0, 1e-4);
    EXPECT_TRUE(Of(lines, 71).empty()) << Join(lines);
    ASSERT_EQ(ends.size(), 1u) << Join(lines);
    EXPECT_EQ(ends[0].substr(0, 4), "f21 ") << ends[0]; // the lift is seen at once
    EXPECT_TRUE(Of(lines, 74).empty()) << "no rotation:\n" << Join(lines);
}

TEST(Gesture, ARotationAcrossTheWrapReportsSmallSteps)
{
    // Finger 2 below finger 1 turning 3 degrees a frame from -75 to +30
    // degrees, which passes the angle where the arc cosine wraps once the
    // rotation has started.
    std::vector<Touch> t;
    const double kRadius = 40;
    for (int i = 0; i <= 35; ++i) {
        const double u = (-75.0 + 3.0 * i) / 57.295776;
        const int dx = int(std::lround(kRadius * std::sin(u))), dy = int(std::lround(kRadius * std::cos(u)));
        t.push_back({5 + i, 1, 160 - dx, 120 - dy, true});
        t.push_back({5 + i, 2, 160 + dx, 120 + dy, true});
    }
    t.push_back({42, 1, 0, 0, false});
    t.push_back({42, 2, 0, 0, false});
    const std::vector<std::string> lines = RunTouches(t, 46);
    const std::vector<std::string> starts = Of(lines, 74), turns = Of(lines, 75), ends = Of(lines, 76);
    ASSERT_EQ(starts.size(), 1u) << Join(lines);
    EXPECT_EQ(Value(starts[0], "rawpivotX"), 160);
    ASSERT_GE(turns.size(), 20u) << Join(lines);
    double sum = 0;
    for (const std::string& r : turns) {
        const double step = Value(r, "relativeangle");
        EXPECT_GT(step, 0.5) << r;
        EXPECT_LT(step, 6) << r;
        sum += step;
        EXPECT_NEAR(Value(r, "absoluteangle"), sum, 1e-3) << r;
    }
    ASSERT_EQ(ends.size(), 1u) << Join(lines);
    EXPECT_NEAR(Value(ends[0], "absoluteangle"), sum, 1e-3);
    EXPECT_EQ(Value(ends[0], "relativeangle"), 0);
}

} // namespace
