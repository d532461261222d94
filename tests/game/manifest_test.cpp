// The manifest's faults are build errors that name the file and the entry:
// a small manifest per case, read and built as gamegen does.
#include "gamegen/manifest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace manifest_test {

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* what;
    std::map<std::string, std::string> files; // relative path -> text
    const char* error;                        // a part of the error text
};

std::string Build(const Case& c)
{
    const fs::path dir = fs::path(testing::TempDir()) / ("manifest_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "shaders");
    for (const auto& [name, text] : c.files) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << text;
    }
    gamegen::Manifest m;
    gamedata::GameProject project;
    std::string error;
    if (gamegen::Manifest_Read(dir, &m, &error))
        gamegen::Manifest_BuildProject(m, gamegen::kDefaultFontFile, &project, &error);
    fs::remove_all(dir);
    return error;
}

const char* const kShader = R"({"shaders": [{"name": "sh_a", "uniforms": ["u_a", "u_b"]}]})";
const char* const kSource = "uniform float u_a;\nvoid main() { gl_FragColor = vec4(u_a); }\n";
const char* const kVertexSource = "uniform float u_c;\nvoid main() { gl_Position = vec4(u_c); }\n";

TEST(Manifest, FaultsNameTheirFileAndEntry)
{
    const Case cases[] = {
        {"an index taken twice",
         {{"objects.json", R"({"objects": [{"index": 2, "name": "o_a"}, {"index": 2, "name": "o_b"}]})"}},
         "objects.json: index 2 is taken by o_a and o_b"},
        // The event's type is read up to the first '_': a collision names an object, '_' and all.
        {"a collision with no object",
         {{"objects.json", R"({"objects": [{"name": "o_a", "events": ["Collision_o_a", "Collision_o_no_one"]}]})"}},
         "objects.json (o_a): Collision_o_no_one names no object"},
        {"an unknown parent", {{"objects.json", R"({"objects": [{"name": "o_a", "parent": "o_none"}]})"}},
         "objects.json (o_a): unknown parent o_none"},
        {"a uniform the source lacks", {{"shaders.json", kShader}, {"shaders/sh_a.fsh", kSource}},
         "shaders.json (sh_a): the source declares no uniform u_b"},
        {"a shader without its source", {{"shaders.json", kShader}}, "shaders.json (sh_a): "},
        // A vertex stage of its own may declare what the fragment stage does not; one stage must.
        {"a uniform neither stage declares",
         {{"shaders.json", kShader}, {"shaders/sh_a.fsh", kSource}, {"shaders/sh_a.vsh", kVertexSource}},
         "shaders.json (sh_a): the source declares no uniform u_b"},
        {"a vertex stage named that is not there",
         {{"shaders.json", R"({"shaders": [{"name": "sh_a", "vertex": "sh_b", "uniforms": ["u_a"]}]})"},
          {"shaders/sh_a.fsh", kSource}, {"shaders/sh_a.vsh", kVertexSource}},
         "shaders.json (sh_a): sh_b.vsh cannot be read"},
        {"a filter without its shader",
         {{"effects.json", R"({"effects": [{"name": "_filter_x", "parameters": []}]})"}},
         "effects.json (_filter_x): no shader _filter_x_shader"},
        {"an unknown texture group",
         {{"sprites.json", R"({"texture_groups": ["Default"], "sprites": [{"name": "s_a", "texture_group": "Nope"}]})"}},
         "sprites.json (s_a): unknown texture group Nope"},
        {"an audio group not listed",
         {{"sounds.json", R"({"audio_groups": ["audiogroup_default"], "sounds": [{"name": "snd_a", "group": 1}]})"}},
         "sounds.json (snd_a): audio group 1 is not in \"audio_groups\""},
        {"a curve point that is no pair",
         {{"curves.json", R"({"curves": [{"name": "ac_a", "channels": [{"name": "c", "points": [[0, 1, 2]]}]}]})"}},
         "curves.json (ac_a): point 0 of channel c is not [position, value]"},
        {"a sequence of no sprite",
         {{"sequences.json", R"({"sequences": [{"name": "sq_a", "sprite": "s_none", "path": [[0, 1, 2]]}]})"}},
         "sequences.json (sq_a): unknown sprite s_none"},
        {"a sequence point that is no triple",
         {{"sprites.json", R"({"sprites": [{"name": "s_a"}]})"},
          {"sequences.json", R"({"sequences": [{"name": "sq_a", "sprite": "s_a", "path": [[0, 1]]}]})"}},
         "sequences.json (sq_a): path point 0 is not [frame, x, y]"},
        {"a routine the room lacks",
         {{"rooms.json", R"({"creation_code": "tables", "rooms": [{"name": "r_a", "pre_create": 1}]})"},
          {"objects.json", R"({"objects": [{"name": "o_a"}]})"},
          {"tables/t.json", R"({"routines": [{"room": "r_a", "routine": 3, "object": "o_a", "set": []}]})"}},
         "t.json r_a routine 3: the room has no such creation routine"},
        {"a store that is no pair",
         {{"rooms.json", R"({"creation_code": "tables", "rooms": [{"name": "r_a", "pre_create": 1}]})"},
          {"objects.json", R"({"objects": [{"name": "o_a"}]})"},
          {"tables/t.json", R"({"routines": [{"room": "r_a", "routine": 0, "object": "o_a", "set": [["x"]]}]})"}},
         "t.json r_a routine 0: store 0 is not [variable, value]"},
        // A collision's object may hold underscores: its name is read past the type's.
        {"a collision with an object not listed",
         {{"objects.json", R"({"objects": [{"name": "o_a_b"},
                                           {"name": "o_c", "events": ["Collision_o_a_b", "Collision_o_no_such"]}]})"}},
         "objects.json (o_c): Collision_o_no_such names no object"},
        {"a catalogue leaving a room out",
         {{"rooms.json", R"({"catalogue": ["r_a"], "rooms": [{"name": "r_a", "pre_create": 1},
                                                             {"name": "r_b", "pre_create": 1}]})"}},
         "rooms.json: the catalogue leaves out r_b"},
    };
    for (const Case& c : cases) {
        const std::string error = Build(c);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    // The uniform the fragment stage lacks, declared by the vertex stage.
    const std::string vertexDeclares = "uniform float u_b;\nvoid main() { gl_Position = vec4(u_b); }\n";
    EXPECT_EQ(Build({"a uniform the vertex stage declares",
                     {{"shaders.json", kShader}, {"shaders/sh_a.fsh", kSource}, {"shaders/sh_a.vsh", vertexDeclares}},
                     ""}),
              "");
    // ... or by the vertex stage of the shader its entry names.
    EXPECT_EQ(Build({"a uniform another shader's vertex stage declares",
                     {{"shaders.json", R"({"shaders": [{"name": "sh_a", "vertex": "sh_b", "uniforms": ["u_a", "u_b"]}]})"},
                      {"shaders/sh_a.fsh", kSource}, {"shaders/sh_b.vsh", vertexDeclares}},
                     ""}),
              "");
}

} // namespace

} // namespace manifest_test
