// The records that are not pictures or sounds: shaders (their fragment
// stages from game/assets/shaders, with a vertex stage of their own where
// the folder has one, checked to declare every uniform and sampler the
// manifest names), layer-effect types, animation curves and sequences.
#include "gamegen/render_assets.h"

#include <json-c/json.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace gamegen {

namespace {

const char* const kPassThrough = R"(varying vec4 v_vColour;
varying vec2 v_vTexcoord;
uniform sampler2D ov_BaseTexture;
void main() {
    gl_FragColor = v_vColour * texture2D(ov_BaseTexture, v_vTexcoord);
}
)";

// The JSON value of a list key, owned by the caller (null when absent or not a list).
json_object* ParseList(const Asset& a, const std::string& key)
{
    auto it = a.json.find(key);
    json_object* v = it == a.json.end() ? nullptr : json_tokener_parse(it->second.c_str());
    if (v != nullptr && !json_object_is_type(v, json_type_array)) {
        json_object_put(v);
        return nullptr;
    }
    return v;
}

// The names of "uniform <type> <name>;" declarations.
std::set<std::string> DeclaredUniforms(const std::string& source)
{
    std::set<std::string> out;
    std::istringstream words(source);
    std::string word, type, name;
    while (words >> word)
        if (word == "uniform" && words >> type >> name && !name.empty() && name.back() == ';')
            out.insert(name.substr(0, name.size() - 1));
    return out;
}

} // namespace

bool Shaders_Make(const Manifest& m, gamedata::GameProject* project, std::string* error)
{
    for (const Asset& s : m.shaders) {
        if (s.Text("record", "") == "sdf") {
            gamedata::ShaderResourceRecord r = gamedata::ShaderRecord_SDF();
            if (r.name != s.name)
                return Fail(error, "shaders.json (" + s.name + "): the SDF record is called " + r.name);
            project->shaders.push_back(std::move(r));
            continue;
        }
        gamedata::ShaderResourceRecord r;
        r.name = s.name;
        r.vertexSource = gamedata::ShaderSource_PlainVertex();
        r.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
        if (s.placeholder) {
            r.fragmentSource = kPassThrough;
        } else {
            const std::filesystem::path path = m.folder / "shaders" / (s.name + ".fsh");
            std::ifstream in(path, std::ios::binary);
            if (!in)
                return Fail(error, "shaders.json (" + s.name + "): " + path.string() + " cannot be read");
            std::stringstream text;
            text << in.rdbuf();
            r.fragmentSource = text.str();
            // A vertex stage of its own (<name>.vsh, or the one of the shader
            // its "vertex" names) works out per draw what its fragment stage
            // would otherwise work out at every pixel.
            const std::string vertexName = s.Text("vertex", s.name);
            std::ifstream vertex(m.folder / "shaders" / (vertexName + ".vsh"), std::ios::binary);
            if (!vertex && vertexName != s.name)
                return Fail(error, "shaders.json (" + s.name + "): " + vertexName + ".vsh cannot be read");
            if (vertex) {
                std::stringstream vertexText;
                vertexText << vertex.rdbuf();
                r.vertexSource = vertexText.str();
            }
        }
        std::set<std::string> declared = DeclaredUniforms(*r.fragmentSource);
        declared.merge(DeclaredUniforms(*r.vertexSource));
        for (const char* key : {"uniforms", "samplers"})
            for (const std::string& name : s.Names(key))
                if (declared.count(name) == 0)
                    return Fail(error, "shaders.json (" + s.name + "): the source declares no uniform " + name);
        project->shaders.push_back(std::move(r));
    }
    return true;
}

bool Effects_Make(const Manifest& m, gamedata::GameProject* project, std::string* error)
{
    for (const Asset& e : m.effects) {
        if (m.Find(4, e.name + "_shader") < 0)
            return Fail(error, "effects.json (" + e.name + "): no shader " + e.name + "_shader");
        json_object* def = json_object_new_object();
        json_object_object_add(def, "name", json_object_new_string(e.name.c_str()));
        json_object_object_add(def, "displayname", json_object_new_string(e.Text("displayname", e.name).c_str()));
        json_object_object_add(def, "type", json_object_new_string(e.Text("type", "filter").c_str()));
        json_object* params = ParseList(e, "parameters");
        json_object_object_add(def, "parameters", params != nullptr ? params : json_object_new_array());
        project->effects.push_back({e.name, json_object_to_json_string_ext(def, JSON_C_TO_STRING_PLAIN)});
        json_object_put(def);
    }
    return true;
}

// A kind word of extensions.json: "number" 2, "text" 1; -1 for any other.
int32_t ExtensionKind(json_object* v)
{
    const std::string word = v != nullptr && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : "";
    return word == "number" ? 2 : word == "text" ? 1 : -1;
}

bool Extensions_Make(const Manifest& m, gamedata::GameProject* project, std::string* error)
{
    int32_t id = 0;
    for (const Asset& e : m.extensions) {
        const std::string where = "extensions.json (" + e.name + ")";
        gamedata::ExtensionPackageRecord package;
        package.name = e.name;
        package.identity = e.Text("identity", e.name);
        gamedata::ExtensionFileRecord file;
        file.name = e.Text("file", "");
        if (file.name.empty())
            return Fail(error, where + ": no \"file\"");
        json_object* functions = ParseList(e, "functions");
        const size_t n = functions != nullptr ? json_object_array_length(functions) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* f = json_object_array_get_idx(functions, i);
            json_object *name = nullptr, *args = nullptr, *result = nullptr;
            json_object_object_get_ex(f, "name", &name);
            json_object_object_get_ex(f, "args", &args);
            const bool hasResult = json_object_object_get_ex(f, "result", &result);
            gamedata::ExtensionFunctionRecord r;
            r.name = r.externalName = name != nullptr ? json_object_get_string(name) : "";
            r.id = id++;
            r.resultKind = hasResult ? ExtensionKind(result) : 2;
            bool ok = !r.name.empty() && r.resultKind > 0 && (args == nullptr || json_object_is_type(args, json_type_array));
            for (size_t a = 0; ok && args != nullptr && a < json_object_array_length(args); ++a) {
                r.argumentKinds.push_back(ExtensionKind(json_object_array_get_idx(args, a)));
                ok = r.argumentKinds.back() > 0;
            }
            if (!ok) {
                json_object_put(functions);
                return Fail(error, where + ": function " + std::to_string(i) +
                                       " needs a name and kinds \"number\" or \"text\"");
            }
            file.functions.push_back(std::move(r));
        }
        json_object_put(functions);
        package.files.push_back(std::move(file));
        project->extensions.push_back(std::move(package));
    }
    return true;
}

bool Curves_Make(const Manifest& m, gamedata::GameProject* project, std::string* error)
{
    for (const Asset& c : m.curves) {
        gamedata::AnimCurveRecord r;
        r.name = c.name;
        json_object* channels = ParseList(c, "channels");
        const size_t n = channels != nullptr ? json_object_array_length(channels) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* ch = json_object_array_get_idx(channels, i);
            json_object *name = nullptr, *type = nullptr, *points = nullptr;
            json_object_object_get_ex(ch, "name", &name);
            json_object_object_get_ex(ch, "type", &type);
            json_object_object_get_ex(ch, "points", &points);
            gamedata::CurveChannelRecord channel;
            channel.name = name != nullptr ? json_object_get_string(name) : "";
            channel.type = type != nullptr ? json_object_get_int(type) : 0;
            for (size_t k = 0; json_object_is_type(points, json_type_array) && k < json_object_array_length(points); ++k) {
                json_object* p = json_object_array_get_idx(points, k);
                if (!json_object_is_type(p, json_type_array) || json_object_array_length(p) != 2) {
                    json_object_put(channels);
                    return Fail(error, "curves.json (" + c.name + "): point " + std::to_string(k) + " of channel " +
                                           *channel.name + " is not [position, value]");
                }
                gamedata::CurvePointRecord point;
                point.posx = float(json_object_get_double(json_object_array_get_idx(p, 0)));
                point.value = float(json_object_get_double(json_object_array_get_idx(p, 1)));
                channel.points.push_back(point);
            }
            r.channels.push_back(std::move(channel));
        }
        if (channels != nullptr)
            json_object_put(channels);
        project->curves.push_back(std::move(r));
    }
    return true;
}

// A sequence of sequences.json: the sprite's graphic track for the whole
// length, moved by a position track eased linearly between the path's points.
bool Sequences_Make(const Manifest& m, gamedata::GameProject* project, std::string* error)
{
    for (const Asset& s : m.sequences) {
        if (s.placeholder) { // a slot nobody names
            gamedata::SequenceRecord empty;
            empty.emptySlot = true;
            project->sequences.push_back(std::move(empty));
            continue;
        }
        const std::string where = "sequences.json (" + s.name + ")";
        const std::string spriteName = s.Text("sprite", "");
        const int32_t sprite = m.Find(1, spriteName);
        if (sprite < 0)
            return Fail(error, where + ": unknown sprite " + spriteName);
        gamedata::SequenceRecord r;
        r.name = s.name;
        r.loopmode = 1;
        r.playbackSpeed = 1.0f; // sequence frames a game frame (speed type 1)
        r.length = float(std::max(1, s.Int("length", 60)));
        gamedata::SequenceTrackRecord position = gamedata::Track_Of("RealTrack", "position");
        position.subType = 14;
        position.interpolation = 1;
        json_object* path = ParseList(s, "path");
        const size_t n = path != nullptr ? json_object_array_length(path) : 0;
        for (size_t k = 0; k < n; ++k) {
            json_object* p = json_object_array_get_idx(path, k);
            if (!json_object_is_type(p, json_type_array) || json_object_array_length(p) != 3) {
                json_object_put(path);
                return Fail(error, where + ": path point " + std::to_string(k) + " is not [frame, x, y]");
            }
            auto at = [&](size_t i) { return float(json_object_get_double(json_object_array_get_idx(p, i))); };
            gamedata::SequenceKeyframeRecord key;
            key.frame = at(0);
            key.keys = {gamedata::Key_Real(0, at(1)), gamedata::Key_Real(1, at(2))};
            position.keyframes.push_back(std::move(key));
        }
        if (path != nullptr)
            json_object_put(path);
        gamedata::SequenceTrackRecord graphic = gamedata::Track_Of("GraphicTrack", spriteName);
        gamedata::SequenceKeyframeRecord shown;
        shown.length = r.length;
        shown.keys = {gamedata::Key_Index(0, sprite)};
        graphic.keyframes = {shown};
        if (!position.keyframes.empty())
            graphic.subTracks = {position};
        r.tracks = {graphic};
        project->sequences.push_back(std::move(r));
    }
    return true;
}

} // namespace gamegen
