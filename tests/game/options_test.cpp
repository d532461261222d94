// The settings page's and the accessibility page's actions in a running
// game with a pause menu: what each stores, answers and applies.
#include "game_cases.h"

#include "game_index.h"
#include "state.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace options_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;


Value Setting(std::initializer_list<const char*> path)
{
    Value v = Value(Ref(g_pGlobalObject, v_Settings.Id()).Get());
    for (const char* name : path)
        v = Member(v, name);
    return v;
}

Value Repeat(int32_t code, int times)
{
    Value out = Value::NewArray();
    for (int i = 0; i < times; ++i)
        out[i] = L(code);
    return out;
}

// A game with the main controller and a pause menu that holds the settings
// rows (its own events left out: the actions are tested, not the menu).
void WithMenu(harness::GameHarness& h)
{
    h.BareObject(obj::o_Controller_main);
    h.BareObject(obj::o_GUI_menu_pause);
    harness::TestRoom& room = h.AddRoom("r_test_options", 320, 180);
    room.Place(obj::o_Controller_main, 0, 0);
    room.Place(obj::o_GUI_menu_pause, 0, 0);
}

Value PrepareOptions()
{
    game::ObjectVar_Set(obj::o_Controller_main, v_players_list, f_ds_list_create(nullptr));
    L(ovl_Script_default_set_settings);
    // The tile layers' names, which the post-processing overlay that the shaders switch makes reads.
    game::ObjectVar_Set(obj::o_Controller_main, v_room_autotile,
                        f_json_decode(nullptr, "{\"layers\": {\"name\": [\"TILES_MAIN\", \"TILES_BG\"]}}"));
    // The labels the actions answer with, as the main controller loads them.
    game::ObjectVar_Set(obj::o_Controller_main, v_common_strings,
                        f_json_decode(nullptr, "{\"ENG\": {\"UI_LABEL_HUD_ORIGINAL\": \"Original\", "
                                               "\"UI_LABEL_HUD_DYNAMIC\": \"Dynamic\", \"UI_LABEL_GAMEPAD\": "
                                               "\"Gamepad\", \"UI_LABEL_KEYBOARD\": \"Keyboard\"}}"));
    for (const Var* v : {&v_MENU_SETTINGS_VALUES, &v_MENU_SETTINGS_SCRIPTS, &v_MENU_SETTINGS_VALUES_TYPE})
        game::ObjectVar_Set(obj::o_GUI_menu_pause, *v,
                            Arr({Arr({0, 0, 0, 0, 0}), Arr({0, 0, 0, 0, 0}), Arr({0, 0, 0}), Arr({0, 0, 0, 0, 0})}));
    return Value();
}

TEST(Options, AccessibilityActions)
{
    RunCases(
        {
            {"set up", PrepareOptions, "undefined"},
            {"sliders",
             [] {
                 L(ovl_Script_access_set_brightness, {1.35});
                 L(ovl_Script_access_set_saturation, {5});
                 return Arr({Setting({"VISUAL", "brightness"}), Setting({"VISUAL", "saturation"})});
             },
             "[1.3500000000000001, 5]"},
            {"multipliers",
             [] {
                 const Value steps = Repeat(ovl_Script_access_set_buffer_jump, 3);
                 SetMember(Setting({"DEBUG", "GAMEPLAY"}), "iframes", 0.5);
                 return Arr({steps, L(ovl_Script_access_set_iframes)});
             },
             "[[1.5, 2, 1], 1]"},
            {"switches",
             [] {
                 SetMember(Setting({"DEBUG", "SHOW"}), "fps", 0.3);
                 const Value once = L(ovl_Script_access_toggle_fps);
                 return Arr({once, Repeat(ovl_Script_access_toggle_inf_hp, 2), Repeat(ovl_Script_access_toggle_gui, 1),
                             L(ovl_Script_access_toggle_best_choices)});
             },
             "[true, [true, false], [false], true]"},
            {"hud size",
             [] {
                 const Value firstLabel = L(ovl_Script_access_set_hud_size);
                 const Value first = Setting({"VISUAL", "hud_size"});
                 const Value secondLabel = L(ovl_Script_access_set_hud_size);
                 const Value second = Setting({"VISUAL", "hud_size"});
                 SetMember(Setting({"VISUAL"}), "hud_size", 2);
                 L(ovl_Script_access_set_hud_size);
                 return Arr({first, second, Setting({"VISUAL", "hud_size"}), firstLabel, secondLabel});
             },
             "[0, 1, 0, \"Original\", \"Dynamic\"]"},
        },
        {}, WithMenu);
}

TEST(Options, SettingsActions)
{
    RunCases(
        {
            {"set up", PrepareOptions, "undefined"},
            {"volumes",
             [] {
                 Value sum = 0.0;
                 for (int i = 0; i < 12; ++i)
                     sum = sum + Value(0.05);
                 L(ovl_Script_settings_set_sfx_vol, {sum});
                 L(ovl_Script_settings_set_particles, {0.25});
                 return Arr({Setting({"GAME", "sfx_vol"}), Setting({"VISUAL", "particles"})});
             },
             "[0.59999999999999998, 0.25]"},
            {"text speed", [] { return Repeat(ovl_Script_settings_toggle_textspeed, 3); }, "[1.5, 2, 1]"},
            {"languages", [] { return Repeat(ovl_Script_settings_toggle_lang, 4); },
             "[\"ESP\", \"FRA\", \"JAP\", \"ENG\"]"},
            {"controller",
             [] {
                 L(ovl_Script_settings_toggle_controller);
                 const Value first = Setting({"DEVICE", "gamepad"});
                 L(ovl_Script_settings_toggle_controller);
                 return Arr({first, Setting({"DEVICE", "gamepad"})});
             },
             "[1, 0]"},
            {"environment",
             [] {
                 return Arr({L(ovl_Script_settings_toggle_fancy_env), Setting({"VISUAL", "ENVIRONMENT", "fancy_grass"}),
                             Setting({"VISUAL", "ENVIRONMENT", "fancy_water"})});
             },
             "[false, false, false]"},
            // A single shader leaves the whole switch and the overlay alone.
            {"shaders",
             [] {
                 SetMember(Setting({"VISUAL", "SHADERS"}), "enable", false);
                 // Off first: with its shader in the game data it starts on.
                 SetMember(Setting({"VISUAL", "SHADERS"}), "bloom", false);
                 const Value bloom = L(ovl_Script_settings_toggle_shaders_bloom);
                 const Value single = Arr({bloom, Setting({"VISUAL", "SHADERS", "enable"}),
                                           f_instance_number(nullptr, obj::o_PostProcess_Overlay)});
                 L(ovl_Script_settings_toggle_shaders_all);
                 L(ovl_Script_settings_toggle_shaders_all);
                 const Value on = L(ovl_Script_settings_toggle_shaders_all);
                 const Value overlays = f_instance_number(nullptr, obj::o_PostProcess_Overlay);
                 const Value off = L(ovl_Script_settings_toggle_shaders_all);
                 return Arr({single, on, overlays, off, f_instance_number(nullptr, obj::o_PostProcess_Overlay),
                             game::ObjectVar_Get(obj::o_GUI_menu_pause, v_MENU_SETTINGS_VALUES).At(3)});
             },
             "[[true, false, 0], true, 1, false, 0, [false, false, false, false, false]]"},
            // The next window scale that fits the display, then back to 2: the
            // headless display is smaller than 768 x 432, so every scale is 2.
            {"resolution",
             [] {
                 const Value small = Arr({Value(f_display_get_width(nullptr).Real() < 768)});
                 SetMember(Setting({"VISUAL"}), "screen_size", 4);
                 const Value first = L(ovl_Script_settings_toggle_resolution);
                 return Arr({small.At(0), first, L(ovl_Script_settings_toggle_resolution)});
             },
             "[true, 2, 2]"},
            {"menu lock", [] {
                 L(ovl_Script_settings_set_bg_color);
                 return game::ObjectVar_Get(obj::o_GUI_menu_pause, v_MENU_LOCK);
             }, "true"},
        },
        {}, WithMenu,
        {"ovl_Script_event_user_exec", "o_GUI_menu_pause"});
}

// On a 1920 x 1080 screen the scale steps up while the window fits, then
// starts again at 2; on a 1280 x 720 one it fits up to 3.
TEST(Options, ResolutionStepsOnTheDisplay)
{
    for (const auto& [w, h, expect] : {std::tuple{1920, 1080, "[[1920, 1080], [4, 5, 2, 3]]"},
                                       std::tuple{1280, 720, "[[1280, 720], [2, 3, 2, 3]]"}})
        RunCases({{"set up", PrepareOptions, "undefined"},
                  {"resolution",
                   [] {
                       const Value size = Arr({f_display_get_width(nullptr), f_display_get_height(nullptr)});
                       SetMember(Setting({"VISUAL"}), "screen_size", 3);
                       return Arr({size, Repeat(ovl_Script_settings_toggle_resolution, 4)});
                   },
                   expect}},
                 {},
                 [w = w, h = h](harness::GameHarness& game) {
                     WithMenu(game);
                     game.Display(w, h);
                 },
                 {"ovl_Script_common_get is not written yet", "ovl_Script_event_user_exec", "o_GUI_menu_pause"});
}

} // namespace

} // namespace options_test
