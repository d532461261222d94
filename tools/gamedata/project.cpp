#include "gamedata/project.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace gamedata {

namespace {

using Json = json_object*;

// What went wrong with one key; the caller adds where.
struct Problem {
    std::string text;
};

bool Fail(Problem* p, std::string text)
{
    p->text = std::move(text);
    return false;
}

bool ReadInt(Json v, int64_t lo, int64_t hi, int64_t* out, Problem* p)
{
    if (!json_object_is_type(v, json_type_int))
        return Fail(p, "expected an integer");
    const int64_t n = json_object_get_int64(v);
    // json-c clamps integers beyond 64 bits; the range test catches them too.
    if (n < lo || n > hi)
        return Fail(p, "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = n;
    return true;
}

bool ReadString(Json v, std::string* out, Problem* p)
{
    if (!json_object_is_type(v, json_type_string))
        return Fail(p, "expected a string");
    out->assign(json_object_get_string(v), size_t(json_object_get_string_len(v)));
    if (out->find('\0') != std::string::npos)
        return Fail(p, "a text cannot hold a zero character");
    return true;
}

template <class T>
bool ReadIntInto(Json v, int64_t lo, int64_t hi, T* out, Problem* p)
{
    int64_t n;
    if (!ReadInt(v, lo, hi, &n, p))
        return false;
    *out = T(n);
    return true;
}

bool ReadOptionalString(Json v, std::optional<std::string>* out, Problem* p)
{
    std::string s;
    if (!ReadString(v, &s, p))
        return false;
    *out = std::move(s);
    return true;
}

bool ReadWindow(Json v, HeaderRecord* h, Problem* p)
{
    if (!json_object_is_type(v, json_type_object))
        return Fail(p, "expected an object {\"width\", \"height\"}");
    json_object_object_foreach(v, key, value) {
        const std::string k = key;
        uint32_t* field = k == "width" ? &h->windowWidth : k == "height" ? &h->windowHeight : nullptr;
        if (!field)
            return Fail(p, "unknown key \"" + k + "\" (expected width, height)");
        if (!ReadIntInto(value, 1, 65535, field, p))
            return Fail(p, k + ": " + p->text);
    }
    return true;
}

bool ReadRooms(Json v, GameProject* project, Problem* p)
{
    if (!json_object_is_type(v, json_type_array))
        return Fail(p, "expected an array of room names");
    const size_t n = json_object_array_length(v);
    std::set<std::string> seen;
    project->rooms.clear();
    project->header.roomOrder.clear();
    for (size_t i = 0; i < n; ++i) {
        RoomRecord room;
        if (!ReadString(json_object_array_get_idx(v, i), &room.name, p))
            return Fail(p, "room " + std::to_string(i) + ": " + p->text);
        if (room.name.empty() || !seen.insert(room.name).second)
            return Fail(p, "room " + std::to_string(i) + ": names must be non-empty and unique");
        project->header.roomOrder.push_back(uint32_t(i));
        project->rooms.push_back(std::move(room));
    }
    return true;
}

// "#RRGGBB" as a colour word 0xBBGGRR.
bool ReadColour(Json v, uint32_t* out, Problem* p)
{
    std::string text;
    if (!ReadString(v, &text, p))
        return false;
    if (text.size() != 7 || text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
        return Fail(p, "expected a colour \"#RRGGBB\"");
    const uint32_t rgb = uint32_t(std::stoul(text.substr(1), nullptr, 16));
    *out = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
    return true;
}

bool ReadOptions(Json v, GameProject* project, Problem* p)
{
    if (!json_object_is_type(v, json_type_object))
        return Fail(p, "expected an object {\"window_colour\"}");
    OptionsRecord options;
    json_object_object_foreach(v, key, value) {
        const std::string k = key;
        if (k != "window_colour")
            return Fail(p, "unknown key \"" + k + "\" (expected window_colour)");
        if (!ReadColour(value, &options.windowColour, p))
            return Fail(p, k + ": " + p->text);
    }
    project->options = options;
    return true;
}

struct Key {
    const char* name;
    bool (*read)(Json, GameProject*, Problem*);
};

// The keys of game.json. The rooms list gives the room order, in play order.
const Key kKeys[] = {
    {"name", [](Json v, GameProject* g, Problem* p) { return ReadString(v, &g->header.gameName, p); }},
    {"display_name", [](Json v, GameProject* g, Problem* p) { return ReadOptionalString(v, &g->header.displayName, p); }},
    {"config", [](Json v, GameProject* g, Problem* p) { return ReadOptionalString(v, &g->header.configName, p); }},
    {"header_version", [](Json v, GameProject* g, Problem* p) { return ReadIntInto(v, 1, 255, &g->header.version, p); }},
    {"major_version", [](Json v, GameProject* g, Problem* p) { return ReadIntInto(v, INT32_MIN, INT32_MAX, &g->header.major, p); }},
    {"game_id", [](Json v, GameProject* g, Problem* p) { return ReadIntInto(v, 0, UINT32_MAX, &g->header.gameId, p); }},
    {"flags", [](Json v, GameProject* g, Problem* p) { return ReadIntInto(v, 0, UINT32_MAX, &g->header.flags, p); }},
    {"window", [](Json v, GameProject* g, Problem* p) { return ReadWindow(v, &g->header, p); }},
    {"game_speed", [](Json v, GameProject* g, Problem* p) {
         const bool number = json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double);
         const double speed = number ? json_object_get_double(v) : 0.0;
         if (!number || !std::isfinite(speed) || speed <= 0.0 || speed > 10000.0)
             return Fail(p, "expected a number of frames per second above 0 and up to 10000");
         g->header.gameSpeed = float(speed);
         return true;
     }},
    {"debug", [](Json v, GameProject* g, Problem* p) {
         if (!json_object_is_type(v, json_type_boolean))
             return Fail(p, "expected true or false");
         g->header.debugDisabled = json_object_get_boolean(v) ? 0 : 1;
         return true;
     }},
    {"rooms", [](Json v, GameProject* g, Problem* p) { return ReadRooms(v, g, p); }},
    {"options", [](Json v, GameProject* g, Problem* p) { return ReadOptions(v, g, p); }},
};

} // namespace

bool GameProject_Parse(std::string_view json, std::string_view source, GameProject* project, std::string* error)
{
    const std::string where(source);
    std::unique_ptr<json_tokener, void (*)(json_tokener*)> tok(json_tokener_new(), json_tokener_free);
    if (json.size() > size_t(INT32_MAX)) {
        *error = where + ": file too large";
        return false;
    }
    json_tokener_set_flags(tok.get(), JSON_TOKENER_STRICT);
    Json root = json_tokener_parse_ex(tok.get(), json.data(), int(json.size()));
    std::unique_ptr<json_object, int (*)(json_object*)> hold(root, json_object_put);
    // Strict mode also refuses text after the value.
    if (!root) {
        const size_t end = std::min(json_tokener_get_parse_end(tok.get()), json.size());
        const enum json_tokener_error e = json_tokener_get_error(tok.get());
        const int line = 1 + int(std::count(json.begin(), json.begin() + ptrdiff_t(end), '\n'));
        *error = where + ":" + std::to_string(line) + ": " +
                 (e == json_tokener_continue ? "unexpected end of the text" : json_tokener_error_desc(e));
        return false;
    }
    if (!json_object_is_type(root, json_type_object)) {
        *error = where + ": expected a JSON object";
        return false;
    }

    GameProject result;
    bool named = false;
    json_object_object_foreach(root, key, value) {
        const Key* k = nullptr;
        for (const Key& candidate : kKeys)
            if (std::string_view(candidate.name) == key)
                k = &candidate;
        Problem problem;
        if (!k) {
            *error = where + ": unknown key \"" + key + "\"";
            return false;
        }
        if (!k->read(value, &result, &problem)) {
            *error = where + ": \"" + key + "\": " + problem.text;
            return false;
        }
        named |= std::string_view(key) == "name";
    }
    if (!named) {
        *error = where + ": the game needs a \"name\"";
        return false;
    }
    *project = std::move(result);
    return true;
}

bool GameProject_Read(const std::filesystem::path& folder, GameProject* project, std::string* error)
{
    const std::filesystem::path file = folder / "game.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file.string() + ": cannot open";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = file.string() + ": read error";
        return false;
    }
    return GameProject_Parse(text, file.string(), project, error);
}

} // namespace gamedata
