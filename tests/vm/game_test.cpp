// A writer-made game whose code is byte code, with no native table in the
// program: the runner's own start-up runs it through the interpreter, and its
// room's instance gets its create, step and draw events.
#include "core/game_run_support.h"

#include "core/byte_code_game.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteCodeGame, RunsItsRoomsEventsThroughTheInterpreter)
{
    const GameFrame f = Game_Run(ByteCodeGame(), {}, 3,
                                 [](int frame) {
                                     if (frame == 3)
                                         std::printf("seen=%g\n", Num(Builtin("variable_global_get", {S("seen")})));
                                 },
                                 {}, "runner -game data.win -headless -noaudio -vmtrace", false);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("seen=3\n"), std::string::npos) << f.output;
    // Three steps: a bar 24 pixels wide.
    EXPECT_EQ(f.At(4, 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f.At(20, 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f.At(40, 4) & 0xFFFFFF, 0u);
    // "-vmtrace" writes each entry's code before it runs.
    EXPECT_NE(f.output.find("call.i"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("draw_rectangle"), std::string::npos);
}

// The interpreter's add of two strings, in a Create event the start-up runs.
TEST(ByteCodeGame, JoinsStringsThroughTheInterpreter)
{
    gamedata::GameProject p = ByteCodeGame();
    p.code.strings = {"tree", "house"};
    p.code.variables->variables[2].name = "joined"; // in place of a padding variable
    gamedata::CodeRecord& create = (*p.code.entries)[1];
    create = gamedata::Assemble_Entry(create.name.c_str(), R"(
        push.d 0
        conv.d.v
        pop.v.v self.$counter
        push.s 0
        conv.s.v
        push.s 1
        add.s.v
        pop.v.v global.$joined
    )");
    const GameFrame f = Game_Run(p, {}, 1,
                                 [](int) {
                                     RValue joined = Builtin("variable_global_get", {S("joined")});
                                     std::printf("joined=%s\n", RValue_StringText(&joined));
                                     RValue_FreeIfRef(&joined);
                                 },
                                 {}, "runner -game data.win -headless -noaudio", false);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("joined=treehouse\n"), std::string::npos) << f.output;
}

} // namespace
