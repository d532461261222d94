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

} // namespace
