// The runner's process entry: everything lives in the modules. The modules
// above the core hand the loader their chunk readers before it runs.
#include "motion/mp_builtins.h"
#include "room/room_table.h"

int Runner_Main(int argc, char** argv);

int main(int argc, char** argv)
{
    Room_InstallLoaders();
    MotionPlanning_Install();
    return Runner_Main(argc, argv);
}
