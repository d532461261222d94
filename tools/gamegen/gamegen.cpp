// gamegen <assets folder> <output folder> [font file]: writes game_index.h,
// game_names.h, game_names.cpp, game_table.cpp, game_rooms.cpp (the creation routines of the
// room tables) and data.win from the manifest, with the files that lie
// beside the data file: "audiogroup<n>.dat" for each audio group after the
// first and "<name>.ogg" for each streamed sound. A file whose contents are
// unchanged is left alone, so the build recompiles only what changed.
#include "gamegen/manifest.h"
#include "gamegen/names.h"
#include "mkogg/ogg_tone.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

bool WriteIfChanged(const std::filesystem::path& path, const std::string& bytes)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), {}) == bytes)
            return true;
    }
    const std::filesystem::path temp = path.string() + ".tmp";
    std::ofstream out(temp, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        return false;
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: gamegen <assets folder> <output folder> [font file]\n");
        return 2;
    }
    gamegen::Manifest manifest;
    std::string error;
    if (!gamegen::Manifest_Read(argv[1], &manifest, &error)) {
        std::fprintf(stderr, "gamegen: %s\n", error.c_str());
        return 1;
    }
    gamedata::GameProject project;
    if (!gamegen::Manifest_BuildProject(manifest, argc > 3 ? argv[3] : gamegen::kDefaultFontFile, &project, &error)) {
        std::fprintf(stderr, "gamegen: %s\n", error.c_str());
        return 1;
    }
    gamegen::NameLists names;
    if (!gamegen::Names_Read(argv[1], &names, &error)) {
        std::fprintf(stderr, "gamegen: %s\n", error.c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    const std::vector<uint8_t> data = gamedata::GameData_Build(project);
    if (!WriteIfChanged(out / "game_index.h", gamegen::Manifest_IndexHeader(manifest)) ||
        !WriteIfChanged(out / "game_names.h", gamegen::Names_Header(manifest, names)) ||
        !WriteIfChanged(out / "game_names.cpp", gamegen::Names_Source(names)) ||
        !WriteIfChanged(out / "game_table.cpp", gamegen::Manifest_TableSource(manifest)) ||
        !WriteIfChanged(out / "game_rooms.cpp", gamegen::Manifest_RoomCodeSource(manifest)) ||
        !WriteIfChanged(out / "data.win", std::string(data.begin(), data.end()))) {
        std::fprintf(stderr, "gamegen: cannot write into %s\n", out.c_str());
        return 1;
    }
    for (size_t g = 1; g < project.audioGroups.size(); ++g) {
        const std::vector<uint8_t> file = gamedata::AudioGroupFile_Build(project, int32_t(g));
        if (!WriteIfChanged(out / ("audiogroup" + std::to_string(g) + ".dat"), std::string(file.begin(), file.end()))) {
            std::fprintf(stderr, "gamegen: cannot write audio group %zu into %s\n", g, out.c_str());
            return 1;
        }
    }
    for (const gamegen::StreamFile& stream : gamegen::Manifest_Streams(manifest)) {
        char* bytes = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&bytes, &size);
        constexpr long kRate = 22050;
        const bool ok = f != nullptr && OggTone_Write(f, kRate, 2, long(kRate * stream.seconds), stream.tone);
        const bool closed = f != nullptr && std::fclose(f) == 0;
        const bool written = ok && closed && WriteIfChanged(out / stream.file, std::string(bytes, size));
        std::free(bytes);
        if (!written) {
            std::fprintf(stderr, "gamegen: cannot write %s into %s\n", stream.file.c_str(), out.c_str());
            return 1;
        }
    }
    return 0;
}
