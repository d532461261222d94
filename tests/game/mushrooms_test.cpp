// Mushrooms in a running game: the generator that turns the cap tiles of
// the two mushroom layers into bouncing mushrooms (glowing, each with a
// light point, or not) and clears the other mushroom tiles, and the scenery
// mushroom that leans, breathes its light and keeps it above its cap.
#include "boot_room.h"
#include "game_cases.h"
#include "game_index.h"
#include "builtin_handles.h"
#include "game_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace mushrooms_test {

using namespace kit;

namespace {

using namespace cases;
using boot_room::kArrive;

constexpr uint32_t kMirror = 0x10000000;

using game_calls::Of_On;

// Every instance of an object as `describe` tells it, sorted.
std::string Each(int32_t object, const std::function<std::string(const Value&)>& describe)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < f_instance_number(nullptr, object).Int(); ++i)
        out.push_back(describe(f_instance_find(nullptr, object, i)));
    std::sort(out.begin(), out.end());
    std::string text;
    for (const std::string& s : out)
        text += (text.empty() ? "" : " | ") + s;
    return text;
}

// The tile indices of a layer's row r at the columns given.
std::string Row(const char* layer, int32_t r, std::vector<int32_t> columns)
{
    const Value tilemap = f_layer_tilemap_get_id(nullptr, f_layer_get_id(nullptr, layer));
    std::string out;
    for (int32_t c : columns)
        out += (out.empty() ? "" : " ") + std::to_string(f_tile_get_index(nullptr, f_tilemap_get(nullptr, tilemap, c, r)).Int());
    return out;
}

// Caps, mirrored caps, a kept tile (48, 91) and a cleared one (30) in the
// front layer's row 2; a cap of the back layer in its row 5. With the glow
// on, every mushroom glows in the generator's colour with a light point at
// its cell's centre; with it off, the mushrooms and the cleared tiles are
// the same, without glow or light. The glow's clock runs only while drawn.
TEST(Mushrooms, CapTilesBecomeMushroomsAndLightsAndTheOtherMushroomTilesClear)
{
    for (const bool glow : {true, false}) {
        SCOPED_TRACE(glow ? "glow" : "no glow");
        harness::GameHarness h;
        ASSERT_TRUE(h.Ready()) << h.Error();
        harness::TestRoom& room = boot_room::Add(h, "r_test_mushrooms", 384, 216);
        std::vector<std::vector<uint32_t>> front(3), back(6);
        front[2] = {0, 14, 0, 14 | kMirror, 0, 27 | kMirror, 0, 50, 0, 24 | kMirror, 0, 48, 0, 30, 0, 91};
        back[5] = {0, 0, 102};
        room.Tiles("TILES_FG_MUSHROOMS", -25, ts::ts_mushrooms, front);
        room.Tiles("TILES_BG_MUSHROOMS", 25, ts::ts_mushrooms, back);
        std::vector<std::pair<std::string, harness::Scalar>> setup;
        if (!glow)
            setup.push_back({"glow", false});
        room.Place(obj::o_rm_generator_mushroom_glow, 0, 0, setup);
        h.Probe(kArrive, "mushrooms", [] {
            return Each(obj::o_Mushroom, [](const Value& m) {
                return Show(Of_On(m, "x")) + "," + Show(Of_On(m, "y")) + " f" + Show(Of_On(m, "image_index")) + " x" +
                       Show(Of_On(m, "xscale")) + " d" + Show(Of_On(m, "depth")) + " " + Show(Of_On(m, "is_glowing"));
            });
        });
        h.Probe(kArrive, "colours", [] {
            const std::string colour = Show(Of_On(f_instance_find(nullptr, obj::o_rm_generator_mushroom_glow, 0), "blend_colour"));
            return Each(obj::o_Mushroom, [&](const Value& m) {
                return Show(Value(Show(Of_On(m, "glow_col")) == colour));
            });
        });
        h.Probe(kArrive, "lights", [] {
            return Each(obj::parent_Lightpoint, [](const Value& l) {
                const double rad = Of_On(l, "light_rad").Real();
                return Show(Of_On(l, "x")) + "," + Show(Of_On(l, "y")) + " " + Show(Value(rad >= 48 && rad <= 80)) + " " +
                       Show(Of_On(l, "light_col")) + " " + Show(Of_On(l, "image_alpha"));
            });
        });
        h.Probe(kArrive, "tiles", [] { return Row("TILES_FG_MUSHROOMS", 2, {1, 3, 5, 7, 9, 11, 13, 15}) + " / " +
                                              Row("TILES_BG_MUSHROOMS", 5, {2}); });
        auto clocks = [] {
            return Each(obj::o_Mushroom, [](const Value& m) { return Show(Of_On(m, "glow_t")); });
        };
        h.Probe(kArrive + 1, "clock 1", clocks);
        h.Probe(kArrive + 11, "clock 11", clocks);
        const harness::RunResult r = h.Run(kArrive + 11);
        boot_room::ExpectClean(r);
        const std::string on = glow ? "true" : "false";
        EXPECT_EQ(r.Text("mushrooms"), "120,48 f4 x-1 d-25 " + on + " | 152,48 f3 x-1 d-25 " + on +
                                           " | 24,48 f0 x1 d-25 " + on + " | 40,96 f7 x1 d25 " + on +
                                           " | 56,48 f0 x-1 d-25 " + on + " | 88,48 f0 x1 d-25 " + on);
        if (glow) {
            EXPECT_EQ(r.Text("colours"), "true | true | true | true | true | true");
            EXPECT_EQ(r.Text("lights"), "120,40 true i4292148992 0.75 | 152,40 true i4292148992 0.75 | "
                                        "24,40 true i4292148992 0.75 | 40,88 true i4292148992 0.75 | "
                                        "56,40 true i4292148992 0.75 | 88,40 true i4292148992 0.75");
        } else {
            EXPECT_EQ(r.Text("lights"), "");
        }
        EXPECT_EQ(r.Text("tiles"), "0 0 0 0 0 48 0 91 / 0");
        // Ten draws: 1.5 degrees each for a glowing mushroom, none otherwise.
        const std::string before = r.Text("clock 1"), after = r.Text("clock 11");
        double sumBefore = 0, sumAfter = 0;
        for (const auto& [text, sum] : {std::pair{&before, &sumBefore}, std::pair{&after, &sumAfter}})
            for (size_t at = 0; at < text->size();) {
                size_t used = 0;
                *sum += std::stod(text->substr(at), &used);
                at = text->find_first_of("0123456789-", at + used);
                at = at == std::string::npos ? text->size() : at;
            }
        EXPECT_NEAR(sumAfter - sumBefore, glow ? 6 * 15.0 : 0.0, 1e-6) << before << " -> " << after;
    }
}

// Eight scenery mushrooms: each sinks 0 to 3 pixels,
// takes a whole frame and carries its light 24 pixels above it on frames 0
// to 3, 14 on the others; its tint is its light colour (blue 255, green
// 187, red 50); every step its
// light breathes between 16 and 20 and it leans at most 6 degrees, both by
// its own clock.
TEST(Mushrooms, ASceneryMushroomLeansAndBreathesItsLightAboveItsCap)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    harness::TestRoom& room = boot_room::Add(h, "r_test_scenery_mushrooms", 384, 216);
    for (int i = 0; i < 8; ++i)
        room.Place(obj::o_env_Mushrooms, 20 + 40 * i, 100);
    h.Probe(kArrive, "made", [] {
        std::string out;
        for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_env_Mushrooms).Int(); ++i) {
            const Value m = f_instance_find(nullptr, obj::o_env_Mushrooms, i);
            const double frame = Of_On(m, "image_index").Real(), y = Of_On(m, "y").Real(), depth = Of_On(m, "depth").Real();
            const bool ok = frame == std::floor(frame) && frame >= 0 && frame <= 7 && y >= 100 && y <= 103 &&
                            y == std::floor(y) && Of_On(m, "light_y").Real() == y - (frame < 4 ? 24 : 14) &&
                            depth >= -20 && depth <= 0 && Of_On(m, "PROP_DO_NOT_SAVE").Bool();
            out += (out.empty() ? "" : " ") + Show(Value(ok));
        }
        return out + " " + Show(Of_On(f_instance_find(nullptr, obj::o_env_Mushrooms, 0), "blend_colour"));
    });
    for (int step : {1, 2, 90})
        h.Probe(kArrive + step, "step " + std::to_string(step), [] {
            std::string out;
            for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_env_Mushrooms).Int(); ++i) {
                const Value m = f_instance_find(nullptr, obj::o_env_Mushrooms, i);
                // The step read the clock before counting it on.
                const double t = Of_On(m, "light_t").Real() - 1, pi = std::acos(-1.0);
                const double rad = std::fabs(4 * std::sin(t / 2 * pi / 180)) + 16;
                const double lean = 6 * std::sin(Of_On(m, "move_spd").Real() * t * pi / 180);
                const double angle = Of_On(m, "image_angle").Real();
                const bool ok = std::fabs(Of_On(m, "light_rad").Real() - rad) < 1e-9 &&
                                (std::fabs(angle - lean) < 1e-6 || std::fabs(angle - std::fmod(lean + 360, 360)) < 1e-6);
                out += (out.empty() ? "" : " ") + Show(Value(ok));
            }
            return out;
        });
    const harness::RunResult r = h.Run(kArrive + 90);
    boot_room::ExpectClean(r);
    EXPECT_EQ(r.Text("made"), "true true true true true true true true [0.19607843137254902, 0.73333333333333328, 1]");
    for (int step : {1, 2, 90})
        EXPECT_EQ(r.Text("step " + std::to_string(step)), "true true true true true true true true") << step;
}

} // namespace

} // namespace mushrooms_test
