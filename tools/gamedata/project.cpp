#include "gamedata/project.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <unordered_map>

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

// --- rooms, objects and code ------------------------------------------------------

// What the sections read share: the project, the names that later sections
// refer to, and the ids handed out in file order.
struct Reader {
    GameProject* g = nullptr;
    std::unordered_map<std::string, int32_t> code;    // native function name to code index
    std::unordered_map<std::string, int32_t> objects; // object name to index
    RoomRecord* room = nullptr;                       // the room whose layers are being read
    int32_t nextInstanceId = 100001;
    int32_t nextLayerId = 1;
};

// One key of a nested object: reads its value into a record of type T.
template <class T>
struct Field {
    const char* name;
    bool (*read)(Json, T*, Reader&, Problem*);
};

template <class T, size_t N>
std::string FieldNames(const Field<T> (&fields)[N])
{
    std::string names;
    for (const Field<T>& f : fields)
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// Reads every key of an object through the table; unknown keys are refused.
template <class T, size_t N>
bool ReadFields(Json v, const Field<T> (&fields)[N], T* out, Reader& r, Problem* p)
{
    if (!json_object_is_type(v, json_type_object))
        return Fail(p, "expected an object");
    json_object_object_foreach(v, key, value) {
        const Field<T>* field = nullptr;
        for (const Field<T>& f : fields)
            if (std::string_view(f.name) == key)
                field = &f;
        if (!field)
            return Fail(p, "unknown key \"" + std::string(key) + "\" (expected " + FieldNames(fields) + ")");
        if (!field->read(value, out, r, p))
            return Fail(p, "\"" + std::string(key) + "\": " + p->text);
    }
    return true;
}

// Reads each element of an array with `read`; messages name the element.
template <class F>
bool ReadArray(Json v, const char* what, Problem* p, F&& read)
{
    if (!json_object_is_type(v, json_type_array))
        return Fail(p, std::string("expected an array of ") + what + "s");
    const size_t n = json_object_array_length(v);
    for (size_t i = 0; i < n; ++i)
        if (!read(json_object_array_get_idx(v, i), i))
            return Fail(p, std::string(what) + " " + std::to_string(i) + ": " + p->text);
    return true;
}

// A name that must be non-empty and unique among `seen`.
bool ReadUniqueName(Json v, std::unordered_map<std::string, int32_t>* seen, int32_t index, std::string* out, Problem* p)
{
    if (!ReadString(v, out, p))
        return false;
    if (out->empty() || !seen->emplace(*out, index).second)
        return Fail(p, "names must be non-empty and unique");
    return true;
}

// A name looked up in a table of the reader; -1 for JSON null.
bool ReadReference(Json v, const std::unordered_map<std::string, int32_t>& table, const char* what, int32_t* out,
                   Problem* p)
{
    if (v == nullptr) {
        *out = -1;
        return true;
    }
    std::string name;
    if (!ReadString(v, &name, p))
        return Fail(p, std::string("expected a ") + what + " name or null");
    const auto it = table.find(name);
    if (it == table.end())
        return Fail(p, std::string("no ") + what + " named \"" + name + "\"");
    *out = it->second;
    return true;
}

template <class T, auto M, int64_t Lo, int64_t Hi>
bool IntAt(Json v, T* o, Reader&, Problem* p)
{
    return ReadIntInto(v, Lo, Hi, &(o->*M), p);
}

template <class T, auto M>
bool BoolAt(Json v, T* o, Reader&, Problem* p)
{
    if (!json_object_is_type(v, json_type_boolean))
        return Fail(p, "expected true or false");
    o->*M = json_object_get_boolean(v) != 0;
    return true;
}

template <class T, auto M>
bool CodeAt(Json v, T* o, Reader& r, Problem* p)
{
    return ReadReference(v, r.code, "code entry", &(o->*M), p);
}

template <class T, auto M>
bool ObjectAt(Json v, T* o, Reader& r, Problem* p)
{
    return ReadReference(v, r.objects, "object", &(o->*M), p);
}

constexpr int64_t kCoordinate = 1000000; // room sizes and positions stay well inside 32 bits

// The event types by name; the position is the type number.
const char* const kEventTypes[] = {"create", "destroy", "alarm", "step", "collision", "keyboard", "mouse", "other",
                                   "draw", "keypress", "keyrelease", "trigger", "cleanup", "gesture", "pre_create"};

struct EventEntry {
    int32_t type = -1;
    ObjectEventEntry entry;
};

const Field<EventEntry> kEventFields[] = {
    {"type", [](Json v, EventEntry* e, Reader&, Problem* p) {
         std::string name;
         if (!ReadString(v, &name, p))
             return false;
         for (size_t t = 0; t < std::size(kEventTypes); ++t)
             if (name == kEventTypes[t])
                 e->type = int32_t(t);
         return e->type >= 0 || Fail(p, "unknown event type \"" + name + "\"");
     }},
    {"subtype", [](Json v, EventEntry* e, Reader&, Problem* p) { return ReadIntInto(v, 0, INT32_MAX, &e->entry.subtype, p); }},
    {"code", [](Json v, EventEntry* e, Reader& r, Problem* p) {
         int32_t index = -1;
         if (!ReadReference(v, r.code, "code entry", &index, p))
             return false;
         e->entry.codeIndex = index >= 0 ? std::optional<int32_t>(index) : std::nullopt;
         return true;
     }},
};

bool ReadEvents(Json v, ObjectRecord* o, Reader& r, Problem* p)
{
    o->events.clear();
    return ReadArray(v, "event", p, [&](Json e, size_t) {
        EventEntry event;
        if (!ReadFields(e, kEventFields, &event, r, p))
            return false;
        if (event.type < 0)
            return Fail(p, "an event needs a \"type\"");
        if (o->events.size() <= size_t(event.type))
            o->events.resize(size_t(event.type) + 1);
        o->events[size_t(event.type)].push_back(event.entry);
        return true;
    });
}

const Field<ObjectRecord> kObjectFields[] = {
    {"name", [](Json, ObjectRecord*, Reader&, Problem*) { return true; }}, // read before the other keys
    {"sprite", [](Json v, ObjectRecord* o, Reader&, Problem* p) {
         // The writer makes no sprites yet: an object has none.
         return ReadIntInto(v, -1, -1, &o->sprite, p) || Fail(p, "expected -1 (the project has no sprites)");
     }},
    {"visible", BoolAt<ObjectRecord, &ObjectRecord::visible>},
    {"solid", BoolAt<ObjectRecord, &ObjectRecord::solid>},
    {"persistent", BoolAt<ObjectRecord, &ObjectRecord::persistent>},
    {"depth", IntAt<ObjectRecord, &ObjectRecord::depth, INT32_MIN, INT32_MAX>},
    {"parent", ObjectAt<ObjectRecord, &ObjectRecord::parent>},
    {"events", ReadEvents},
};

// Names first, so that parents may come later in the list.
bool ReadObjects(Json v, Reader& r, Problem* p)
{
    GameProject& g = *r.g;
    g.objects.clear();
    r.objects.clear();
    const auto name = [&](Json o) { return json_object_is_type(o, json_type_object) ? json_object_object_get(o, "name") : nullptr; };
    if (!ReadArray(v, "object", p, [&](Json o, size_t i) {
            std::string text;
            if (!json_object_is_type(o, json_type_object))
                return Fail(p, "expected an object");
            Json n = name(o);
            if (n == nullptr)
                return Fail(p, "an object needs a \"name\"");
            if (!ReadUniqueName(n, &r.objects, int32_t(i), &text, p))
                return Fail(p, "\"name\": " + p->text);
            g.objects.emplace_back().name = std::move(text);
            return true;
        }))
        return false;
    if (!ReadArray(v, "object", p, [&](Json o, size_t i) { return ReadFields(o, kObjectFields, &g.objects[i], r, p); }))
        return false;
    // A parent chain that comes back to an object would never end.
    for (size_t i = 0; i < g.objects.size(); ++i) {
        int32_t at = g.objects[i].parent;
        for (size_t steps = 0; at >= 0; ++steps, at = g.objects[size_t(at)].parent)
            if (steps >= g.objects.size())
                return Fail(p, "object " + std::to_string(i) + ": \"parent\": the parents of \"" +
                                   *g.objects[i].name + "\" come back to it");
    }
    return true;
}

const Field<RoomInstanceEntry> kInstanceFields[] = {
    {"object", ObjectAt<RoomInstanceEntry, &RoomInstanceEntry::objectIndex>},
    {"x", IntAt<RoomInstanceEntry, &RoomInstanceEntry::x, -kCoordinate, kCoordinate>},
    {"y", IntAt<RoomInstanceEntry, &RoomInstanceEntry::y, -kCoordinate, kCoordinate>},
    {"creation_code", CodeAt<RoomInstanceEntry, &RoomInstanceEntry::creationCode>},
};

// Placed instances get ids in file order; the layer lists them by id.
bool ReadInstances(Json v, RoomLayerRecord* layer, Reader& r, Problem* p)
{
    return ReadArray(v, "instance", p, [&](Json e, size_t) {
        RoomInstanceEntry placed;
        placed.objectIndex = -1;
        if (!ReadFields(e, kInstanceFields, &placed, r, p))
            return false;
        if (placed.objectIndex < 0)
            return Fail(p, "an instance needs an \"object\"");
        placed.id = r.nextInstanceId++;
        layer->instances.push_back(placed.id);
        r.room->instances.push_back(placed);
        return true;
    });
}

// "#RRGGBB" as an opaque colour word 0xFFBBGGRR.
bool ReadOpaqueColour(Json v, uint32_t* out, Problem* p)
{
    if (!ReadColour(v, out, p))
        return false;
    *out |= 0xFF000000u;
    return true;
}

const Field<RoomLayerRecord> kLayerFields[] = {
    {"name", [](Json v, RoomLayerRecord* l, Reader&, Problem* p) { return ReadString(v, &l->name, p); }},
    {"type", [](Json v, RoomLayerRecord* l, Reader&, Problem* p) {
         std::string type;
         if (!ReadString(v, &type, p))
             return false;
         if (type != "instances" && type != "background")
             return Fail(p, "expected \"instances\" or \"background\"");
         l->type = type == "instances" ? RoomLayerRecord::Instances : RoomLayerRecord::Background;
         return true;
     }},
    {"depth", IntAt<RoomLayerRecord, &RoomLayerRecord::depth, INT32_MIN, INT32_MAX>},
    {"visible", BoolAt<RoomLayerRecord, &RoomLayerRecord::visible>},
    {"colour", [](Json v, RoomLayerRecord* l, Reader&, Problem* p) { return ReadOpaqueColour(v, &l->background.colour, p); }},
    {"instances", ReadInstances},
};

const Field<RoomViewEntry> kViewFields[] = {
    {"visible", BoolAt<RoomViewEntry, &RoomViewEntry::visible>},
    {"x", IntAt<RoomViewEntry, &RoomViewEntry::viewX, -kCoordinate, kCoordinate>},
    {"y", IntAt<RoomViewEntry, &RoomViewEntry::viewY, -kCoordinate, kCoordinate>},
    {"width", IntAt<RoomViewEntry, &RoomViewEntry::viewWidth, 1, kCoordinate>},
    {"height", IntAt<RoomViewEntry, &RoomViewEntry::viewHeight, 1, kCoordinate>},
    {"port_x", IntAt<RoomViewEntry, &RoomViewEntry::portX, -kCoordinate, kCoordinate>},
    {"port_y", IntAt<RoomViewEntry, &RoomViewEntry::portY, -kCoordinate, kCoordinate>},
    {"port_width", IntAt<RoomViewEntry, &RoomViewEntry::portWidth, 1, kCoordinate>},
    {"port_height", IntAt<RoomViewEntry, &RoomViewEntry::portHeight, 1, kCoordinate>},
    {"border_h", IntAt<RoomViewEntry, &RoomViewEntry::borderH, 0, kCoordinate>},
    {"border_v", IntAt<RoomViewEntry, &RoomViewEntry::borderV, 0, kCoordinate>},
    {"speed_h", IntAt<RoomViewEntry, &RoomViewEntry::speedH, -1, kCoordinate>},
    {"speed_v", IntAt<RoomViewEntry, &RoomViewEntry::speedV, -1, kCoordinate>},
    {"follow", ObjectAt<RoomViewEntry, &RoomViewEntry::objectFollowed>},
};

constexpr size_t kRoomViews = 8;

const Field<RoomRecord> kRoomFields[] = {
    {"name", [](Json, RoomRecord*, Reader&, Problem*) { return true; }}, // read before the other keys
    {"width", IntAt<RoomRecord, &RoomRecord::width, 1, kCoordinate>},
    {"height", IntAt<RoomRecord, &RoomRecord::height, 1, kCoordinate>},
    {"speed", IntAt<RoomRecord, &RoomRecord::speed, 1, 10000>},
    {"persistent", BoolAt<RoomRecord, &RoomRecord::persistent>},
    {"colour", [](Json v, RoomRecord* room, Reader&, Problem* p) { return ReadColour(v, &room->colour, p); }},
    {"show_colour", BoolAt<RoomRecord, &RoomRecord::showColour>},
    {"creation_code", CodeAt<RoomRecord, &RoomRecord::creationCode>},
    {"views", [](Json v, RoomRecord* room, Reader& r, Problem* p) {
         if (json_object_is_type(v, json_type_array) && json_object_array_length(v) > kRoomViews)
             return Fail(p, "a room has at most 8 views");
         room->views.clear();
         if (!ReadArray(v, "view", p, [&](Json e, size_t) {
                 RoomViewEntry view;
                 view.visible = true;
                 if (!ReadFields(e, kViewFields, &view, r, p))
                     return false;
                 room->views.push_back(view);
                 return true;
             }))
             return false;
         // The views are in use when any of them shows.
         const bool shown = std::any_of(room->views.begin(), room->views.end(), [](const RoomViewEntry& e) { return e.visible; });
         room->flags = uint16_t(shown ? room->flags | 1u : room->flags & ~1u);
         room->views.resize(kRoomViews);
         return true;
     }},
    {"layers", [](Json v, RoomRecord* room, Reader& r, Problem* p) {
         room->layers.clear();
         room->instances.clear();
         return ReadArray(v, "layer", p, [&](Json e, size_t) {
             RoomLayerRecord layer;
             layer.id = r.nextLayerId++;
             if (!ReadFields(e, kLayerFields, &layer, r, p))
                 return false;
             if (layer.name.empty())
                 return Fail(p, "a layer needs a \"name\"");
             if (layer.type != RoomLayerRecord::Instances && !layer.instances.empty())
                 return Fail(p, "only an instance layer holds instances");
             room->layers.push_back(std::move(layer));
             return true;
         });
     }},
};

// A room is its name alone, or an object with a "name".
bool ReadRooms(Json v, Reader& r, Problem* p)
{
    GameProject& g = *r.g;
    std::unordered_map<std::string, int32_t> seen;
    g.rooms.clear();
    g.header.roomOrder.clear();
    g.rooms.reserve(json_object_is_type(v, json_type_array) ? json_object_array_length(v) : 0);
    return ReadArray(v, "room", p, [&](Json e, size_t i) {
        RoomRecord& room = g.rooms.emplace_back();
        r.room = &room;
        Json name = json_object_is_type(e, json_type_object) ? json_object_object_get(e, "name") : e;
        if (name == nullptr)
            return Fail(p, "a room needs a \"name\"");
        if (!ReadUniqueName(name, &seen, int32_t(i), &room.name, p))
            return false;
        if (name != e && !ReadFields(e, kRoomFields, &room, r, p))
            return false;
        g.header.roomOrder.push_back(uint32_t(i));
        return true;
    });
}

// The native functions of the game's code; a name's position is its code index.
bool ReadCode(Json v, Reader& r, Problem* p)
{
    std::vector<CodeRecord> entries;
    r.code.clear();
    if (!ReadArray(v, "code entry", p, [&](Json e, size_t i) {
            CodeRecord& code = entries.emplace_back();
            return ReadUniqueName(e, &r.code, int32_t(i), &code.name, p);
        }))
        return false;
    r.g->code.entries = std::move(entries);
    return true;
}

// --- the keys of game.json ------------------------------------------------------------

struct Key {
    const char* name;
    bool (*read)(Json, Reader&, Problem*);
};

// Read in this order whatever the file's: rooms and objects name code entries and objects.
const Key kKeys[] = {
    {"name", [](Json v, Reader& r, Problem* p) { return ReadString(v, &r.g->header.gameName, p); }},
    {"display_name", [](Json v, Reader& r, Problem* p) { return ReadOptionalString(v, &r.g->header.displayName, p); }},
    {"config", [](Json v, Reader& r, Problem* p) { return ReadOptionalString(v, &r.g->header.configName, p); }},
    {"header_version", [](Json v, Reader& r, Problem* p) { return ReadIntInto(v, 1, 255, &r.g->header.version, p); }},
    {"major_version", [](Json v, Reader& r, Problem* p) { return ReadIntInto(v, INT32_MIN, INT32_MAX, &r.g->header.major, p); }},
    {"game_id", [](Json v, Reader& r, Problem* p) { return ReadIntInto(v, 0, UINT32_MAX, &r.g->header.gameId, p); }},
    {"flags", [](Json v, Reader& r, Problem* p) { return ReadIntInto(v, 0, UINT32_MAX, &r.g->header.flags, p); }},
    {"window", [](Json v, Reader& r, Problem* p) { return ReadWindow(v, &r.g->header, p); }},
    {"game_speed", [](Json v, Reader& r, Problem* p) {
         const bool number = json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double);
         const double speed = number ? json_object_get_double(v) : 0.0;
         if (!number || !std::isfinite(speed) || speed <= 0.0 || speed > 10000.0)
             return Fail(p, "expected a number of frames per second above 0 and up to 10000");
         r.g->header.gameSpeed = float(speed);
         return true;
     }},
    {"debug", [](Json v, Reader& r, Problem* p) {
         if (!json_object_is_type(v, json_type_boolean))
             return Fail(p, "expected true or false");
         r.g->header.debugDisabled = json_object_get_boolean(v) ? 0 : 1;
         return true;
     }},
    {"code", ReadCode},
    {"objects", ReadObjects},
    {"rooms", ReadRooms},
    {"options", [](Json v, Reader& r, Problem* p) { return ReadOptions(v, r.g, p); }},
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
    json_object_object_foreach(root, key, value) {
        (void)value;
        if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const Key& k) { return std::string_view(k.name) == key; })) {
            *error = where + ": unknown key \"" + key + "\"";
            return false;
        }
    }
    if (!json_object_object_get_ex(root, "name", nullptr)) {
        *error = where + ": the game needs a \"name\"";
        return false;
    }

    GameProject result;
    Reader reader;
    reader.g = &result;
    for (const Key& k : kKeys) {
        Json value = nullptr;
        if (!json_object_object_get_ex(root, k.name, &value))
            continue;
        Problem problem;
        if (!k.read(value, reader, &problem)) {
            *error = where + ": \"" + k.name + "\": " + problem.text;
            return false;
        }
    }
    // New instances take ids after the placed ones.
    result.header.lastInstanceId = std::max<uint32_t>(result.header.lastInstanceId, uint32_t(reader.nextInstanceId - 1));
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
