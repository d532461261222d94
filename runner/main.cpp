// The program's entry; everything lives in the modules. A program built
// with a game names its record's function in RUNNER_GAME_INFO.
#include "app/app.h"

#ifdef RUNNER_GAME_INFO
const CompiledGameInfo* RUNNER_GAME_INFO();
#endif

int main(int argc, char** argv)
{
#ifdef RUNNER_GAME_INFO
    return App_Main(argc, argv, RUNNER_GAME_INFO());
#else
    return App_Main(argc, argv, nullptr);
#endif
}
