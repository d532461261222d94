// draw_self in a running game: the instance drawing around it keeps its
// current instance, whether the sprite draws or the call is refused.
#include "core/game_run_support.h"

#include "core/instance.h"
#include "draw/sprite.h"
#include "value/exception.h"

#include <gtest/gtest.h>

namespace {

TEST(DrawSelf, TheCurrentInstanceAroundItComesBack)
{
    gamedata::GameProject p = Game_OneDrawer("DrawSelf", 32, 32);
    Game_AddSquareSprite(&p, 0xFF0000FFu); // red
    p.objects[0].sprite = 0;
    const GameFrame run = Game_Run(p,
                                   {{"ovl_o_draw_Draw_0",
                                     [](TBObjectBase* self, TBObjectBase*) {
                                         auto* outer = reinterpret_cast<CInstance*>(&Draw_CurrentInstance);
                                         Draw_CurrentInstance = outer;
                                         Builtin("draw_self", {}, self);
                                         std::printf("after a draw: %s\n", Draw_CurrentInstance == outer ? "outer" : "lost");
                                         static_cast<CInstance*>(self)->sprite_index = 7; // no such sprite
                                         try {
                                             Builtin("draw_self", {}, self);
                                         } catch (const TBOVLException&) {
                                         }
                                         std::printf("after a refusal: %s\n", Draw_CurrentInstance == outer ? "outer" : "lost");
                                         Draw_CurrentInstance = nullptr;
                                         static_cast<CInstance*>(self)->sprite_index = 0;
                                     }}},
                                   1);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("after a draw: outer\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("after a refusal: outer\n"), std::string::npos) << run.output;
    // The sprite was drawn: red at the instance's place.
    EXPECT_EQ(run.At(4, 4) & 0xFFFFFFu, 0x0000FFu) << std::hex << run.At(4, 4);
}

} // namespace
