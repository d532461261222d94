// The action-key layer and the input controller in a running game:
// scripted keyboard and pad input frame by frame, the action states read
// back as every other object reads them.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "keys.h"
#include "state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;



// The states of jump, attack, left and right, and which map is read.
std::string States()
{
    const Value state = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYSTATE);
    std::string out;
    for (const char* action : {"jump", "attack", "left", "right"})
        out += Show(Member(state, action)) + " ";
    return out + (game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP_IS_GAMEPAD).Bool() ? "pad" : "keys");
}

// Every action's state by the controller's step rule, as three calls of
// key_press give it (mode 1, else 3, else 2) and as the controller reads it
// in one pass; "!" marks an action where the two differ.
std::string RuleStates()
{
    TBObjectBase* controller = f_instance_find(nullptr, obj::o_Controller_inputs, 0).Target();
    std::string out;
    for (int32_t action = 1; action <= 17; ++action) {
        int32_t plain = 0;
        for (const int32_t mode : {1, 3, 2}) {
            const Value args[] = {action, mode};
            if (CallScript(ovl_Script_key_press, controller, controller, args, 2).Real() > 0.5) {
                plain = mode;
                break;
            }
        }
        const int32_t fast = game::Action_StepState(controller, action);
        out += std::to_string(plain) + (fast == plain ? "" : "!");
    }
    return out;
}

TEST(Input, ActionStatesFromKeyboardAndPad)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    h.BareObject(obj::o_Controller_main);
    h.AddRoom("r_test_input", 320, 180).Place(obj::o_Controller_main, 0, 0);
    h.Probe(0, "names", [] {
        // Called as the start-up object calls it: from an instance.
        TBObjectBase* caller = f_instance_find(nullptr, obj::o_Controller_main, 0).Target();
        CallScript(ovl_Script_default_set_controls, caller, caller, nullptr, 0);
        Value out = Value::NewArray();
        int32_t i = 0;
        for (const int action : {6, 16, 11, 13, 0, 18})
            out[i++] = L(ovl_Script_keymap_key_to_string, {action});
        // Whole numbers of any kind index the table; the rest go by numeric
        // equality with its epsilon.
        for (const Value& action : {Value(int64_t(16)), Value(17.0), Value(6 + 1e-7), Value(1 - 1e-7), Value(17.5)})
            out[i++] = L(ovl_Script_keymap_key_to_string, {action});
        for (const int state : {4, -1, 2})
            out[i++] = L(ovl_Script_key_get_state_name, {state});
        return Show(out);
    });
    // The gate opens with the census three steps after the controller's creation.
    h.Probe(2, "closed", [] { return States() + " " + Show(L(ovl_Script_key_get_pressed, {6})); });
    h.Probe(4, "open", States);
    // Keyboard: a key held three steps, then one pressed and released within a step.
    h.Press(6, kKeyZ, 3);
    for (int frame = 5; frame <= 14; ++frame)
        h.Probe(frame, "keys " + std::to_string(frame), States);
    h.KeyDown(12, kKeyX);
    h.KeyUp(12, kKeyX);
    h.Probe(7, "queries", [] {
        return Show(Arr({L(ovl_Script_key_get_pressed, {6}), L(ovl_Script_key_get_hold, {6}),
                         L(ovl_Script_key_get_state, {6, 2.0}), L(ovl_Script_key_get_released, {6}),
                         L(ovl_Script_key_get_hold, {0})}));
    });
    // The pad: any input selects the gamepad map; A is jump, X attack.
    h.Pad(16, harness::PAD_A);
    h.Pad(18, 0);
    for (int frame = 15; frame <= 19; ++frame)
        h.Probe(frame, "pad " + std::to_string(frame), States);
    // A key pressed while a pad button is held: the keyboard for that step only.
    h.Pad(21, harness::PAD_X);
    h.Press(22, kKeyC, 1);
    h.Pad(24, 0);
    for (int frame = 21; frame <= 24; ++frame)
        h.Probe(frame, "switch " + std::to_string(frame), States);
    // A stick map: left and right on one axis, told apart by side, read as buttons.
    h.Probe(25, "stick map", [] {
        Value maps = game::ObjectVar_Get(obj::o_Controller_inputs, v_CURRENT_KEYMAP);
        maps[1] = Member(Value(Ref(g_pGlobalObject, v_Controls.Id()).Get()), "gamepad_alt_2");
        game::ObjectVar_Set(obj::o_Controller_inputs, v_CURRENT_KEYMAP, maps);
        return std::string();
    });
    h.Pad(27, 0, 30000);
    h.Pad(29, 0, -30000);
    h.Pad(30, 0, 0);
    for (int frame = 27; frame <= 31; ++frame)
        h.Probe(frame, "stick " + std::to_string(frame), States);
    h.Probe(31, "census", [] {
        const Value pads = game::ObjectVar_Get(obj::o_Controller_inputs, v_GAMEPAD);
        return Show(Arr({pads.At(0), game::ObjectVar_Get(obj::o_Controller_inputs, v_GAMEPAD_CURRENT),
                         game::ObjectVar_Get(obj::o_Controller_inputs, v_GAMEPAD_IS_ENABLED)}));
    });
    for (int frame = 5; frame <= 31; ++frame)
        h.Probe(frame, "rule " + std::to_string(frame), RuleStates);
    const harness::RunResult r = h.Run(31);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : r.errors)
        ADD_FAILURE() << "error line: " << line;
    EXPECT_EQ(r.Text("names"), "[\"jump\", \"confirm\", \"use_item\", \"use_item\", \"\", \"\", \"confirm\", \"cancel\", \"jump\", "
              "\"left\", \"\", \"MASH\", \"\", \"HOLD\"]");
    EXPECT_EQ(r.Text("closed"), "-1 -1 -1 -1 pad false");
    EXPECT_EQ(r.Text("open"), "0 0 0 0 pad");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"keys 5", "0 0 0 0 pad"},     {"keys 6", "1 0 0 0 keys"},  {"keys 7", "2 0 0 0 keys"},
        {"keys 8", "2 0 0 0 keys"},    {"keys 9", "3 0 0 0 keys"},  {"keys 10", "0 0 0 0 keys"},
        {"keys 12", "0 1 0 0 keys"},   {"keys 13", "0 0 0 0 keys"}, {"pad 15", "0 0 0 0 keys"},
        {"pad 16", "1 0 0 0 pad"},     {"pad 17", "2 0 0 0 pad"},   {"pad 18", "3 0 0 0 pad"},
        {"pad 19", "0 0 0 0 pad"},     {"switch 21", "0 1 0 0 pad"}, {"switch 22", "0 0 0 0 keys"},
        {"switch 23", "0 2 0 0 pad"},  {"switch 24", "0 3 0 0 pad"}, {"stick 27", "0 0 0 1 pad"},
        {"stick 28", "0 0 0 2 pad"},   {"stick 29", "0 0 1 3 pad"}, {"stick 30", "0 0 3 0 pad"},
        {"stick 31", "0 0 0 0 pad"},
    };
    for (const auto& [key, want] : expected)
        EXPECT_EQ(r.Text(key), want) << key;
    // The one-pass rule agrees with key_press on every action in every frame,
    // through pressed, held and released keys, buttons and stick sides.
    std::string seen;
    for (int frame = 5; frame <= 31; ++frame) {
        const std::string states = r.Text("rule " + std::to_string(frame));
        EXPECT_EQ(states.find('!'), std::string::npos) << frame << ": " << states;
        EXPECT_EQ(states.size(), 17u) << frame << ": " << states;
        seen += states;
    }
    for (const char state : {'1', '2', '3'})
        EXPECT_NE(seen.find(state), std::string::npos) << seen;
    EXPECT_EQ(r.Text("queries"), "[false, true, true, false, false]");
    EXPECT_EQ(r.Text("census"), "[{connected: true, description: \"XInput STANDARD GAMEPAD\", index: 0, type: \"XBOX\"}, 0, true]");
    EXPECT_NE(r.output.find("Gamepad <XInput STANDARD GAMEPAD> is connected on slot 0 !"), std::string::npos) << r.output;
}

} // namespace

} // namespace input_test
