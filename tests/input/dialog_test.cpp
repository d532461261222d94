// The runner's dialogs through the program's start-up: asynchronous requests
// answered as cancelled headless, answered through the form hook (the queue's
// order, the Dialog event's maps, the forms' fitting, the modal prompt and
// the file-name dialogs), and a prompt typed into its window under Xvfb.
#include "core/game_run_support.h"

#include "core/async_queue.h"
#include "core/event_dispatch.h"
#include "core/message_pump.h"
#include "core/xvfb_run.h"
#include "input/dialog.h"
#include "input/event_map.h"
#include "platform/dialog_form.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace {

std::function<void(int frame)> g_Step;
int32_t g_FirstId = 0; // ids are printed from the test's first request

void StepEvent(TBObjectBase*, TBObjectBase*)
{
    static int frame = 0;
    if (g_Step)
        g_Step(++frame);
}

void DialogEvent(TBObjectBase*, TBObjectBase*)
{
    const int32_t id = int32_t(std::atof(EventMap_Text(g_AsyncLoad, {"id"}).c_str() + 4));
    std::printf("dialog id=%d%s\n", id - g_FirstId,
                EventMap_Text(g_AsyncLoad, {"status", "result", "value", "username", "password"}).c_str());
}

const std::vector<GameCode> kCode = {
    {"draw", [](TBObjectBase*, TBObjectBase*) {}}, {"step", StepEvent}, {"dialog", DialogEvent}};

gamedata::GameProject DialogGame()
{
    gamedata::GameProject p = Game_OneDrawer("Dialogs", 64, 48);
    p.objects[0].events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{0, 1});
    p.objects[0].events[EVENT_OTHER].push_back(gamedata::ObjectEventEntry{kDialogEventSubtype, 2});
    return p;
}

std::string Text(const RValue& v)
{
    return RValue_Kind(&v) == KIND_STRING ? RValue_StringText(&v) : "<" + std::to_string(RValue_GetReal(&v)) + ">";
}
// A call's result is released once read.
std::string Text(RValue&& made)
{
    const std::string text = Text(std::as_const(made));
    RValue_FreeIfRef(&made);
    return text;
}

// The lines the run printed that start with one of the prefixes.
std::string Lines(const std::string& output, std::initializer_list<const char*> prefixes)
{
    std::istringstream in(output);
    std::string line, out;
    while (std::getline(in, line))
        for (const char* p : prefixes)
            if (line.rfind(p, 0) == 0) {
                out += line + "\n";
                break;
            }
    return out;
}

TEST(Dialogs, HeadlessEveryAsynchronousDialogIsAnsweredCancelled)
{
    g_Step = [](int frame) {
        if (frame != 1)
            return;
        g_FirstId = int32_t(Num(Builtin("get_string_async", {S("Name?"), S("x")})));
        const double ids[] = {double(g_FirstId),
                              Num(Builtin("get_integer_async", {S("Age?"), N(3)})),
                              Num(Builtin("show_question_async", {S("Sure?")})),
                              Num(Builtin("show_message_async", {S("Hello")})),
                              Num(Builtin("get_login_async", {S("me"), S("pw")}))};
        std::printf("ids %g %g %g %g %g\n", ids[0] - g_FirstId, ids[1] - g_FirstId, ids[2] - g_FirstId,
                    ids[3] - g_FirstId, ids[4] - g_FirstId);
        std::printf("modal \"%s\" %g\n", Text(Builtin("get_string", {S("p"), S("d")})).c_str(),
                    Num(Builtin("get_integer", {S("p"), N(5)})));
    };
    // One answer is delivered a frame: the async phase passes over the
    // records it saw waiting before the previous answer showed the next form.
    const GameFrame f = Game_Run(DialogGame(), kCode, 6);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(Lines(f.output, {"ids", "modal", "dialog"}),
              "ids 0 1 2 3 4\n"
              "modal \"\" 0\n"
              "dialog id=0 status=0 result=\"\" value=0\n"
              "dialog id=1 status=0 result=\"\" value=0\n"
              "dialog id=2 status=0 result=\"\" value=0\n"
              "dialog id=3 status=1\n"
              "dialog id=4 status=0 username=\"\" password=\"\"\n")
        << f.output;
}

// Answers each form by what it shows, printing what it was given.
bool AnswerForm(const PlatformForm& form, PlatformFormAnswer* a, void*)
{
    auto find = [&](int id) -> const PlatformControl* {
        for (const PlatformControl& c : form.controls)
            if (c.id == id)
                return &c;
        return nullptr;
    };
    const PlatformControl *prompt = find(1055), *edit = find(1061), *ok = find(1), *user = find(1070);
    if (form.title == "Login") {
        std::printf("shown login %s\n", user->text.c_str());
        a->button = 1;
        a->texts = {{1070, user->text == "ab" ? "ab" : ""}, {1062, user->text == "ab" ? "cd" : "pw"}};
        return true;
    }
    if (find(1066) != nullptr) { // a question
        std::printf("shown question\n");
        a->button = 1066;
        return true;
    }
    if (find(1152) != nullptr) { // a file name
        static int asked = 0;
        const char* answers[] = {"notes", "missing.txt", "data.win", ""};
        std::printf("shown file %s \"%s\"\n", form.title.c_str(), find(1152)->text.c_str());
        a->button = asked < 3 ? 1 : 2;
        a->texts = {{1152, answers[std::min(asked++, 3)]}};
        return true;
    }
    if (prompt == nullptr)
        return false;
    std::string shown = prompt->text;
    std::replace(shown.begin(), shown.end(), '\n', '|');
    std::printf("shown prompt %s edit %zu ok-y %d form %d\n", shown.c_str(), edit->text.size(), ok->y, form.height);
    a->button = prompt->text == "cancel" ? 2 : 1;
    a->texts = {{1061, "12abc"}};
    return true;
}

TEST(Dialogs, AnsweredFormsQueueInOrderAndPostTheirMaps)
{
    g_Step = [](int frame) {
        if (frame == 1) {
            PlatformForm_SetHook(AnswerForm, nullptr);
            g_FirstId = int32_t(Num(Builtin("get_string_async", {S("one"), S(std::string(9000, 'x').c_str())})));
            Builtin("get_string_async", {S("cancel"), S("")});
            Builtin("get_integer_async", {S("a\nb\nc"), S("")});
            Builtin("get_login_async", {S("ab"), S("")});
            Builtin("get_login_async", {S(""), S("")});
            Builtin("show_question_async", {S("Sure?")});
            std::printf("queued\n");
        }
        if (frame == 8) {
            const std::string typed = Text(Builtin("get_string", {S("one"), S("")}));
            std::printf("modal \"%s\" %g\n", typed.c_str(), Num(Builtin("get_integer", {S("one"), N(0)})));
            const CallArg filter = S("Text files|*.txt|All files|*.*");
            const std::string dir = std::filesystem::current_path().string() + "/";
            const std::string saved = Text(Builtin("get_save_filename", {filter, S("")}));
            const std::string opened = Text(Builtin("get_open_filename", {filter, S("x")}));
            const std::string cancelled = Text(Builtin("get_open_filename", {filter, S("")}));
            std::printf("files %d %d \"%s\"\n", saved == dir + "notes.txt", opened == dir + "data.win",
                        cancelled.c_str());
        }
    };
    const GameFrame f = Game_Run(DialogGame(), kCode, 9);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // One form at a time, the next once the previous answer is delivered;
    // the default text cut to 8193 bytes; three lines of prompt push the
    // buttons down two lines (38 pixels) more than one line does.
    EXPECT_EQ(Lines(f.output, {"shown", "queued", "dialog", "modal", "files"}),
              "shown prompt one edit 8193 ok-y 116 form 153\n"
              "queued\n"
              "shown prompt cancel edit 0 ok-y 116 form 153\n"
              "dialog id=0 status=1 result=\"12abc\" value=12\n"
              "shown prompt a|b|c edit 0 ok-y 154 form 191\n"
              "dialog id=1 status=0 result=\"\" value=0\n"
              "shown login ab\n"
              "dialog id=2 status=1 result=\"12abc\" value=12\n"
              "shown login \n"
              "dialog id=3 status=3 username=\"ab\" password=\"cd\"\n"
              "shown question\n"
              "dialog id=4 status=0 username=\"\" password=\"pw\"\n"
              "dialog id=5 status=1 result=\"1\" value=1\n"
              "shown prompt one edit 0 ok-y 116 form 153\n"
              "shown prompt one edit 1 ok-y 116 form 153\n"
              "modal \"12abc\" 12\n"
              "shown file Save As \"\"\n"
              "shown file Open \"x\"\n"
              "shown file Open \"missing.txt\"\n"
              "shown file Open \"\"\n"
              "files 1 1 \"\"\n")
        << f.output;
}

TEST(Dialogs, TheDefaultExtensionComesFromTheFirstPattern)
{
    EXPECT_EQ(Dialog_DefaultExtension("Text files|*.txt|All files|*.*"), "txt");
    EXPECT_EQ(Dialog_DefaultExtension("Images|*.png;*.jpg"), "png");
    EXPECT_EQ(Dialog_DefaultExtension("All files|*.*"), "");
    EXPECT_EQ(Dialog_DefaultExtension("no bar.txt"), "");
    EXPECT_EQ(Dialog_DefaultExtension(nullptr), "");
    EXPECT_EQ(Dialog_TextLines("", 100), 0);
    EXPECT_EQ(Dialog_TextLines("one", 100), 2);
    EXPECT_EQ(Dialog_TextLines("a\nb\nc", 100), 4);
    EXPECT_EQ(Dialog_TextLines("words that wrap", 45), 4); // "words", "that", "wrap" and one more
}

// --- under Xvfb ------------------------------------------------------------------------------------------

bool XvfbChild() { return Xvfb_IsChild("RUNNER_DIALOG_XVFB_CHILD"); }

void Push(SDL_Event e) { SDL_PushEvent(&e); }

void PushKey(uint32_t window, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    Push(e);
}

void PushText(uint32_t window, const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    Push(e);
}

// Types into each form as it shows: the default text erased, then words, then Return.
void TypeInto(uint32_t window, void*)
{
    static int shown = 0;
    for (int i = 0; i < 3; ++i)
        PushKey(window, SDLK_BACKSPACE);
    PushText(window, ++shown == 1 ? "typed 42" : "modal");
    PushText(window, " text");
    PushKey(window, SDLK_RETURN);
}

TEST(DialogsXvfb, RunsThePromptTestUnderXvfb)
{
    if (XvfbChild())
        GTEST_SKIP() << "the child itself";
    Xvfb_RunTests("RUNNER_DIALOG_XVFB_CHILD", "DialogsUnderXvfb.*");
}

TEST(DialogsUnderXvfb, TypedTextComesBackFromThePromptWindows)
{
    if (!XvfbChild())
        GTEST_SKIP() << "runs under xvfb-run from DialogsXvfb";
    g_Step = [](int frame) {
        ProcessMessages(); // as the main loop does between frames
        if (frame == 1) {
            PlatformForm_SetShownObserver(TypeInto, nullptr);
            g_FirstId = int32_t(Num(Builtin("get_string_async", {S("Name?"), S("abc")})));
        }
        if (frame == 4)
            std::printf("modal \"%s\"\n", Text(Builtin("get_string", {S("Again?"), S("xyz")})).c_str());
    };
    const GameFrame f = Game_Run(DialogGame(), kCode, 6, {}, {}, "runner -game data.win -noaudio");
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(Lines(f.output, {"dialog", "modal"}),
              "dialog id=0 status=1 result=\"typed 42 text\" value=0\n"
              "modal \"modal text\"\n")
        << f.output;
}

} // namespace
