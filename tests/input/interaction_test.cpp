#include "input_support.h"

#include "core/builtin_call_support.h"
#include "core/game_data.h"
#include "core/hiscore.h"
#include "core/load_support.h"
#include "input/gesture.h"
#include "input/interaction_builtins.h"
#include "platform/message_box.h"
#include "value/error.h"

#include <string>
#include <vector>

namespace input {
namespace {

class InteractionTest : public InputTest {
protected:
    InteractionTest()
    {
        int probe;
        if (!FunctionId_FindByName("keyboard_check", &probe)) {
            g_GameData.header.major = 2;
            InteractionFunctions_Register();
            g_GameData.header.major = 0;
        }
    }
    static double Call(const char* name, std::vector<double> args)
    {
        RValue r = CallBuiltin(name, nullptr, Nums(args));
        return RValue_GetReal(&r);
    }
    static std::string CallText(const char* name, std::vector<RValue> args)
    {
        RValue r = CallBuiltin(name, nullptr, args);
        std::string s = RValue_Kind(&r) == KIND_STRING ? RValue_StringText(&r) : "<not a string>";
        RValue_FreeIfRef(&r);
        for (RValue& a : args)
            RValue_FreeIfRef(&a);
        return s;
    }
    static RValue Str(const char* text)
    {
        RValue v;
        RValue_CreateString(&v, text);
        return v;
    }
    ConsoleCapture log_;
};

TEST_F(InteractionTest, RegisteredInOrderWithTheirArgumentCounts)
{
    const struct {
        const char* name;
        int args;
    } order[] = {
        {"show_message", 1}, {"show_question", 1}, {"show_message_async", 1}, {"show_question_async", 1},
        {"show_error", 2}, {"show_info", 0}, {"load_info", 1}, {"highscore_clear", 0}, {"highscore_add", 2},
        {"highscore_value", 1}, {"highscore_name", 1}, {"draw_highscore", 4}, {"get_integer", 2},
        {"get_integer_async", 2}, {"get_string", 2}, {"get_string_async", 2}, {"get_login_async", 2},
        {"get_open_filename", 2}, {"get_save_filename", 2}, {"get_open_filename_ext", 4},
        {"get_save_filename_ext", 4}, {"keyboard_get_numlock", 0}, {"keyboard_set_numlock", 1},
        {"keyboard_key_press", 1}, {"keyboard_key_release", 1}, {"keyboard_set_map", 2}, {"keyboard_get_map", 1},
        {"keyboard_unset_map", 0}, {"keyboard_check", 1}, {"keyboard_check_pressed", 1},
        {"keyboard_check_released", 1}, {"keyboard_check_direct", 1}, {"mouse_check_button", 1},
        {"mouse_check_button_pressed", 1}, {"mouse_check_button_released", 1}, {"mouse_wheel_up", 0},
        {"mouse_wheel_down", 0}, {"keyboard_virtual_show", 4}, {"keyboard_virtual_hide", 0},
        {"keyboard_virtual_status", 0}, {"keyboard_virtual_height", 0}, {"keyboard_clear", 1}, {"mouse_clear", 1},
        {"io_clear", 0}, {"device_mouse_dbclick_enable", 0}, {"browser_input_capture", 1},
        {"gesture_drag_time", 1}, {"gesture_get_tap_count", 0},
    };
    int first;
    ASSERT_TRUE(FunctionId_FindByName("show_message", &first));
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        int id;
        ASSERT_TRUE(FunctionId_FindByName(order[i].name, &id)) << order[i].name;
        EXPECT_EQ(id, first + int(i)) << order[i].name;
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int argc;
        BuiltinFunction_GetEntry(id, &entry, &routine, &argc);
        EXPECT_EQ(argc, order[i].args) << order[i].name;
    }
    // The 22 gesture settings end the group.
    int last;
    ASSERT_TRUE(FunctionId_FindByName("gesture_get_tap_count", &last));
    EXPECT_EQ(last, first + int(std::size(order)) - 2 + 21);
}

TEST_F(InteractionTest, KeyChecksWithNoKeyAndAnyKey)
{
    EXPECT_EQ(Call("keyboard_check", {0}), 1);
    EXPECT_EQ(Call("keyboard_check", {1}), 0);
    IO_KeyDownHandler(65, 0, false);
    Step();
    const struct {
        const char* name;
        double key, expected;
    } cases[] = {
        {"keyboard_check", 0, 0}, {"keyboard_check", 1, 1}, {"keyboard_check", 65, 1}, {"keyboard_check", 66, 0},
        {"keyboard_check_pressed", 0, 0}, {"keyboard_check_pressed", 1, 1}, {"keyboard_check_pressed", 65, 1},
        {"keyboard_check_pressed", 256, 0}, {"keyboard_check_pressed", -1, 0}, {"keyboard_check_released", 1, 0},
        {"keyboard_check_released", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.name, {c.key}), c.expected) << c.name << " " << c.key;
    EXPECT_TRUE(Keyboard_CheckKey(65));
    EXPECT_FALSE(Keyboard_CheckKey(256));

    Call("keyboard_clear", {65});
    EXPECT_EQ(Call("keyboard_check", {65}), 0);
    EXPECT_EQ(Call("keyboard_check", {0}), 1);
}

TEST_F(InteractionTest, KeyMapAndMouseClears)
{
    Call("keyboard_set_map", {65, 66});
    EXPECT_EQ(Call("keyboard_get_map", {65}), 66);
    Call("keyboard_unset_map", {});
    EXPECT_EQ(Call("keyboard_get_map", {65}), 65);

    for (int b = 1; b <= 5; ++b)
        g_IOStep.mouseHeld[b - 1] = g_IOStep.mouseHeld[5 + b - 1] = 1;
    Call("mouse_clear", {2});
    EXPECT_EQ(Call("mouse_check_button", {2}), 0);
    EXPECT_EQ(Call("mouse_check_button", {1}), 1);
    Call("mouse_clear", {-1});
    EXPECT_EQ(Call("mouse_check_button", {-1}), 0);
    EXPECT_EQ(Call("mouse_check_button", {0}), 1);
    EXPECT_TRUE(IO_MouseButtonDown(3, 1)); // other devices stay
    // Registered without arguments: called so it must not read one.
    RValue r = CallBuiltin("device_mouse_dbclick_enable", nullptr, {});
    EXPECT_EQ(RValue_Kind(&r), KIND_UNSET);
}

TEST_F(InteractionTest, HighScoresKeepEarlierEqualsFirst)
{
    Call("highscore_clear", {});
    EXPECT_EQ(CallText("highscore_name", Nums({1})), "<nobody>");
    CallText("highscore_add", {Str("first"), Num(10)});
    CallText("highscore_add", {Str("second"), Num(10)});
    EXPECT_EQ(CallText("highscore_name", Nums({1})), "first");
    EXPECT_EQ(CallText("highscore_name", Nums({2})), "second");
    EXPECT_EQ(Call("highscore_value", {2}), 10);
    for (int i = 0; i < 8; ++i)
        CallText("highscore_add", {Str("more"), Num(5)});
    CallText("highscore_add", {Str("eleventh"), Num(1)});
    EXPECT_EQ(CallText("highscore_name", Nums({10})), "more");
    EXPECT_EQ(Call("highscore_value", {10}), 5);
    Call("draw_highscore", {0, 0, 100, 100}); // no fonts yet: draws nothing, must not fail
    Call("highscore_clear", {});
}

TEST_F(InteractionTest, QuestionsPromptsAndErrors)
{
    struct Answer {
        std::vector<int> answers;
        std::string title;
    } answer{{-1, 0}, ""};
    PlatformMessageBox_SetHook(
        [](const PlatformMessageBox& box, void* user) {
            auto* a = static_cast<Answer*>(user);
            a->title = box.title;
            const int id = a->answers.front();
            a->answers.erase(a->answers.begin());
            return id;
        },
        &answer);
    // Closing without a button does not end the question; No gives 0, Yes 1.
    EXPECT_EQ(Call("show_question", {1}), 0);
    EXPECT_TRUE(answer.answers.empty());
    answer.answers = {1};
    EXPECT_EQ(Call("show_question", {1}), 1);
    EXPECT_TRUE(log_.Has("Finished dialog - IDOK\n"));
    PlatformMessageBox_SetHook(nullptr, nullptr);

    // A cancelled prompt gives an empty string and clears the key that closed it.
    IO_KeyDownHandler(13, 0, false);
    Step();
    EXPECT_EQ(CallText("get_string", {Str("name?"), Str("x")}), "");
    EXPECT_EQ(Call("keyboard_check_pressed", {13}), 0);
    RValue r = CallBuiltin("get_integer", nullptr, {Num(1), Num(2)});
    EXPECT_EQ(RValue_Kind(&r), KIND_UNSET); // cancelled: untouched
    EXPECT_EQ(CallText("get_open_filename", {Str("*.txt"), Str("a.txt")}), "");

    // show_error reports the text itself, placeholders and all.
    g_ErrorSuppress = true;
    g_ErrorSeen = false;
    CallText("show_error", {Str("100%s done"), Num(1)});
    EXPECT_TRUE(g_ErrorSeen);
    g_ErrorSuppress = false;
    EXPECT_EQ(Call("load_info", {0}), 0);
    EXPECT_TRUE(log_.Has("load_info(str) not supported\n"));
}

TEST_F(InteractionTest, GestureSettingsInSecondsAndInches)
{
    const GestureSettings saved = g_GestureSettings;
    EXPECT_DOUBLE_EQ(Call("gesture_get_drag_time", {}), 0.16);
    EXPECT_FLOAT_EQ(float(Call("gesture_get_drag_distance", {})), 0.1f);
    Call("gesture_double_tap_time", {0.2500019});
    EXPECT_EQ(g_GestureSettings.doubleTapTime, 250001); // whole microseconds
    Call("gesture_pinch_angle_away", {30});
    EXPECT_EQ(Call("gesture_get_pinch_angle_away", {}), 30);
    Call("gesture_tap_count", {0});
    EXPECT_EQ(Call("gesture_get_tap_count", {}), 0);
    g_GestureSettings = saved;
}

} // namespace
} // namespace input
