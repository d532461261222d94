// mkgame <project folder> <output data.win>: builds a game-data file from a
// project folder's game.json.
#include "gamedata/project.h"
#include "gamedata/writer.h"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkgame <project folder> <output data.win>\n");
        return 2;
    }
    gamedata::GameProject project;
    std::string error;
    if (!gamedata::GameProject_Read(argv[1], &project, &error)) {
        std::fprintf(stderr, "mkgame: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> image;
    try {
        image = gamedata::GameData_Build(project);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkgame: %s\n", e.what());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkgame: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("mkgame: wrote %s (%zu bytes)\n", argv[2], image.size());
    return 0;
}
