// debug_event "ResourceCounts" through the program's own start-up counts the
// particle module's live systems, emitters and types.
#include "core/game_run_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourceCounts, ParticleRowsCountLiveSystemsEmittersAndTypes)
{
    const GameFrame f = Game_Run(Game_OneDrawer("Counts", 32, 32), {{"ovl_o_draw_Draw_0", [](TBObjectBase* self, TBObjectBase*) {
                                                                 static bool once = false;
                                                                 if (once)
                                                                     return;
                                                                 once = true;
                                                                 const RValue a = Builtin("part_system_create", {}, self);
                                                                 Builtin("part_system_create", {}, self);
                                                                 Builtin("part_type_create", {}, self);
                                                                 const RValue e = Builtin("part_emitter_create", {a}, self);
                                                                 Builtin("part_emitter_create", {a}, self);
                                                                 Builtin("part_emitter_create", {a}, self);
                                                                 Builtin("part_emitter_destroy", {a, e}, self);
                                                                 Builtin("debug_event", {S("ResourceCounts")}, self);
                                                             }}},
                                 1, {}, {}, "runner -game data.win -headless -noaudio");
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("Particle Systems: 2\nParticle Emitters: 2\nParticle Types: 1\n"), std::string::npos)
        << f.output;
}

} // namespace
