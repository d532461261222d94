// The runner's process entry: everything lives in the modules. The modules
// above the core hand the loader their chunk readers before it runs. A
// program built with a game names its record's function in RUNNER_GAME_INFO.
#include "anim/anim_curve.h"
#include "anim/timeline.h"
#include "audio/sound.h"
#include "data/saved_game.h"
#include "draw/font.h"
#include "draw/sprite.h"
#include "motion/mp_builtins.h"
#include "room/room_table.h"

#ifdef RUNNER_GAME_INFO
#include "code/compiled_game.h"
const CompiledGameInfo* RUNNER_GAME_INFO();
#endif

int Runner_Main(int argc, char** argv);

int main(int argc, char** argv)
{
#ifdef RUNNER_GAME_INFO
    CompiledGame_Link(RUNNER_GAME_INFO());
#endif
    Room_InstallLoaders();
    Sprite_Install();
    Font_Install();
    MotionPlanning_Install();
    TimeLines_Install();
    AnimCurves_Install();
    SavedGame_Install();
    Audio_Install();
    return Runner_Main(argc, argv);
}
