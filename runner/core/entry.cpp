#include <cstdio>

// Process entry. Loading the game data is not wired in yet.
int Runner_Main(int argc, char** argv)
{
    std::printf("runner: no game loading yet\n");
    return 0;
}
