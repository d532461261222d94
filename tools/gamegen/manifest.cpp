#include "gamegen/manifest.h"

#include <json-c/json.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace gamegen {

const KindInfo kKinds[] = {
    {"objects", "objects", "obj", "o_unnamed_"},  {"sprites", "sprites", "spr", "s_unnamed_"},
    {"sounds", "sounds", "snd", "snd_unnamed_"},  {"rooms", "rooms", "rm", "r_unnamed_"},
    {"shaders", "shaders", "sh", "sh_unnamed_"},  {"fonts", "fonts", "fnt", "font_unnamed_"},
    {"tilesets", "tilesets", "ts", "ts_unnamed_"},  {"curves", "curves", "ac", "ac_unnamed_"},
};
static_assert(std::size(kKinds) == kKindCount);

const char* const kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace {

using Json = json_object*;

struct JsonDoc {
    Json root = nullptr;
    ~JsonDoc()
    {
        if (root != nullptr)
            json_object_put(root);
    }
};

bool ReadFile(const std::filesystem::path& path, JsonDoc* doc, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(error, path.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    json_tokener* tok = json_tokener_new();
    doc->root = json_tokener_parse_ex(tok, s.c_str(), int(s.size() + 1));
    const json_tokener_error e = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (doc->root == nullptr || e != json_tokener_success || !json_object_is_type(doc->root, json_type_object))
        return Fail(error, path.string() + ": not a JSON object (" + json_tokener_error_desc(e) + ")");
    return true;
}

Json Member(Json object, const char* key)
{
    Json v = nullptr;
    return json_object_object_get_ex(object, key, &v) ? v : nullptr;
}

bool IsIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The scalar keys of an entry as text; arrays and objects are the kinds' own keys.
bool ReadProperties(Json entry, Asset* asset, const std::string& where, std::string* error)
{
    json_object_object_foreach(entry, key, value)
    {
        switch (json_object_get_type(value)) {
        case json_type_boolean: asset->properties[key] = json_object_get_boolean(value) ? "true" : "false"; break;
        case json_type_int:
        case json_type_double:
        case json_type_string: asset->properties[key] = json_object_get_string(value); break;
        case json_type_array:
        case json_type_object: asset->json[key] = json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN); break;
        default: return Fail(error, where + ": key \"" + key + "\" is null");
        }
    }
    return true;
}

// A kind's file: {"count": minimum slots, "<list>": [entries]}; fills the
// slots and the placeholders. T is Asset or a kind's own record.
template <class T, class Extra>
bool ReadKind(const std::filesystem::path& folder, const KindInfo& kind, std::vector<T>* slots, Asset* defaults,
              Extra extra, std::string* error)
{
    const std::filesystem::path path = folder / (std::string(kind.file) + ".json");
    if (!std::filesystem::exists(path))
        return true; // a kind the game does not use yet
    JsonDoc doc;
    if (!ReadFile(path, &doc, error))
        return false;
    const std::string file = path.filename().string();
    int64_t count = 0;
    if (Json c = Member(doc.root, "count")) {
        if (!json_object_is_type(c, json_type_int) || json_object_get_int64(c) < 0 || json_object_get_int64(c) > 65535)
            return Fail(error, file + ": \"count\" must be an integer from 0 to 65535");
        count = json_object_get_int64(c);
    }
    if (Json d = Member(doc.root, "default"); d != nullptr && defaults != nullptr)
        if (!ReadProperties(d, defaults, file + " default", error))
            return false;
    if (defaults != nullptr)
        ReadProperties(doc.root, defaults, file, error);
    Json list = Member(doc.root, kind.list);
    if (list == nullptr || !json_object_is_type(list, json_type_array))
        return Fail(error, file + ": \"" + kind.list + "\" must be a list");

    const size_t n = json_object_array_length(list);
    std::vector<std::pair<int64_t, T>> read; // wanted index (-1: the lowest free), entry
    std::set<std::string> names;
    for (size_t i = 0; i < n; ++i) {
        Json e = json_object_array_get_idx(list, i);
        const std::string where = file + " entry " + std::to_string(i);
        if (!json_object_is_type(e, json_type_object))
            return Fail(error, where + ": not an object");
        T asset;
        Json name = Member(e, "name");
        if (name == nullptr || !json_object_is_type(name, json_type_string) ||
            !IsIdentifier(json_object_get_string(name)))
            return Fail(error, where + ": \"name\" must be an identifier");
        asset.name = json_object_get_string(name);
        if (!names.insert(asset.name).second)
            return Fail(error, where + ": the name " + asset.name + " is listed twice");
        int64_t index = -1;
        if (Json at = Member(e, "index")) {
            if (!json_object_is_type(at, json_type_int) || json_object_get_int64(at) < 0 ||
                json_object_get_int64(at) > 65535)
                return Fail(error, where + " (" + asset.name + "): \"index\" must be an integer from 0 to 65535");
            index = json_object_get_int64(at);
        }
        if (!ReadProperties(e, &asset, where, error) || !extra(e, &asset, where + " (" + asset.name + ")", error))
            return false;
        read.emplace_back(index, std::move(asset));
    }
    int64_t size = count;
    for (const auto& [index, asset] : read)
        size = std::max(size, index + 1);
    std::vector<std::optional<T>> placed(static_cast<size_t>(size));
    for (auto& [index, asset] : read) {
        if (index < 0)
            continue;
        if (placed[size_t(index)])
            return Fail(error, file + ": index " + std::to_string(index) + " is taken by " +
                                   placed[size_t(index)]->name + " and " + asset.name);
        placed[size_t(index)] = std::move(asset);
    }
    size_t free = 0;
    for (auto& [index, asset] : read) {
        if (index >= 0)
            continue;
        while (free < placed.size() && placed[free])
            ++free;
        if (free == placed.size())
            placed.emplace_back();
        placed[free] = std::move(asset);
    }
    slots->clear();
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i]) {
            slots->push_back(std::move(*placed[i]));
        } else {
            T gap;
            gap.name = kind.prefix + std::to_string(i);
            gap.placeholder = true;
            slots->push_back(std::move(gap));
        }
    }
    return true;
}

bool NoExtra(Json, Asset*, const std::string&, std::string*)
{
    return true;
}

const char* const kEventTypeNames[] = {"Create",  "Destroy", "Alarm",      "Step",    "Collision",
                                       "Keyboard", "Mouse",   "Other",      "Draw",    "KeyPress",
                                       "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate"};

bool ReadObjectExtra(Json e, ObjectAsset* o, const std::string& where, std::string* error)
{
    o->parent = o->Text("parent", "");
    Json events = Member(e, "events");
    if (events == nullptr)
        return true;
    if (!json_object_is_type(events, json_type_array))
        return Fail(error, where + ": \"events\" must be a list of names");
    for (size_t i = 0; i < json_object_array_length(events); ++i) {
        Json v = json_object_array_get_idx(events, i);
        const std::string name = json_object_is_type(v, json_type_string) ? json_object_get_string(v) : "";
        // The type is the name up to its first underscore: a collision's
        // subtype is an object name, which may hold underscores itself.
        const size_t cut = name.find('_');
        ObjectEvent ev;
        ev.name = name;
        ev.type = cut == std::string::npos ? -1 : EventType_FromName(name.substr(0, cut));
        if (ev.type < 0 || !IsIdentifier(name))
            return Fail(error, where + ": \"" + name + "\" is no event (Create_0, Step_1, Other_10, ...)");
        o->events.push_back(ev); // the subtype is read once all object names are known
    }
    return true;
}

bool ReadRoomExtra(Json e, RoomAsset* r, const std::string& where, std::string* error)
{
    const int32_t pre = r->Int("pre_create", 0);
    std::vector<int64_t> creates;
    if (Json at = Member(e, "create_at")) {
        if (!json_object_is_type(at, json_type_array))
            return Fail(error, where + ": \"create_at\" must be a list of routine numbers");
        for (size_t i = 0; i < json_object_array_length(at); ++i)
            creates.push_back(json_object_get_int64(json_object_array_get_idx(at, i)));
    }
    const int64_t total = int64_t(pre) + int64_t(creates.size());
    if (pre < 0 || total > 4096)
        return Fail(error, where + ": \"pre_create\" must be from 0 to 4096");
    r->routines.assign(size_t(total), false);
    for (int64_t n : creates) {
        if (n < 0 || n >= total || r->routines[size_t(n)])
            return Fail(error, where + ": create routine " + std::to_string(n) + " is outside 0.." +
                                   std::to_string(total - 1) + " or listed twice");
        r->routines[size_t(n)] = true;
    }
    return true;
}

bool ReadScripts(const std::filesystem::path& folder, std::vector<ScriptFile>* scripts, std::string* error)
{
    const std::filesystem::path path = folder / "scripts.json";
    if (!std::filesystem::exists(path))
        return true;
    JsonDoc doc;
    if (!ReadFile(path, &doc, error))
        return false;
    Json files = Member(doc.root, "files");
    if (files == nullptr || !json_object_is_type(files, json_type_array))
        return Fail(error, "scripts.json: \"files\" must be a list");
    std::set<std::string> seen;
    for (size_t i = 0; i < json_object_array_length(files); ++i) {
        Json f = json_object_array_get_idx(files, i);
        Json name = json_object_is_type(f, json_type_object) ? Member(f, "file") : nullptr;
        ScriptFile file;
        file.file = name != nullptr && json_object_is_type(name, json_type_string) ? json_object_get_string(name) : "";
        const std::string where = "scripts.json file " + std::to_string(i);
        if (!IsIdentifier(file.file) || !seen.insert("file:" + file.file).second)
            return Fail(error, where + ": \"file\" must be an identifier listed once");
        if (Json fns = Member(f, "functions")) {
            for (size_t k = 0; json_object_is_type(fns, json_type_array) && k < json_object_array_length(fns); ++k) {
                Json fn = json_object_array_get_idx(fns, k);
                const std::string s = json_object_is_type(fn, json_type_string) ? json_object_get_string(fn) : "";
                if (!IsIdentifier(s) || !seen.insert(s).second)
                    return Fail(error, where + " (" + file.file + "): function " + std::to_string(k) +
                                           " must be an identifier that no other function has");
                file.functions.push_back(s);
            }
        }
        if (Json init = Member(f, "init")) {
            if (!json_object_is_type(init, json_type_boolean))
                return Fail(error, where + " (" + file.file + "): \"init\" must be true or false");
            file.init = json_object_get_boolean(init) != 0;
        }
        scripts->push_back(std::move(file));
    }
    return true;
}

} // namespace

bool Fail(std::string* error, const std::string& text)
{
    *error = text;
    return false;
}

std::vector<std::filesystem::path> Folder_SortedFiles(const std::filesystem::path& folder, const char* extension)
{
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::is_directory(folder))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

int32_t Asset::Int(const std::string& key, int32_t fallback) const
{
    auto it = properties.find(key);
    if (it == properties.end())
        return fallback;
    try {
        return int32_t(std::stol(it->second));
    } catch (...) {
        return fallback;
    }
}

double Asset::Real(const std::string& key, double fallback) const
{
    auto it = properties.find(key);
    if (it == properties.end())
        return fallback;
    try {
        return std::stod(it->second);
    } catch (...) {
        return fallback;
    }
}

std::vector<std::string> Asset::Names(const std::string& key) const
{
    std::vector<std::string> out;
    auto it = json.find(key);
    if (it == json.end())
        return out;
    JsonDoc doc;
    doc.root = json_tokener_parse(it->second.c_str());
    for (size_t i = 0; json_object_is_type(doc.root, json_type_array) && i < json_object_array_length(doc.root); ++i)
        if (Json v = json_object_array_get_idx(doc.root, i); json_object_is_type(v, json_type_string))
            out.push_back(json_object_get_string(v));
    return out;
}

bool Asset::Bool(const std::string& key, bool fallback) const
{
    auto it = properties.find(key);
    return it == properties.end() ? fallback : it->second == "true";
}

std::string Asset::Text(const std::string& key, const std::string& fallback) const
{
    auto it = properties.find(key);
    return it == properties.end() ? fallback : it->second;
}

int32_t EventType_FromName(const std::string& name)
{
    for (size_t t = 0; t < std::size(kEventTypeNames); ++t)
        if (name == kEventTypeNames[t])
            return int32_t(t);
    return -1;
}

std::vector<const Asset*> Manifest::KindAssets(int kind) const
{
    std::vector<const Asset*> out;
    auto add = [&](const auto& list) {
        for (const auto& a : list)
            out.push_back(&a);
    };
    switch (kind) {
    case 0: add(objects); break;
    case 1: add(sprites); break;
    case 2: add(sounds); break;
    case 3: add(rooms); break;
    case 4: add(shaders); break;
    case 5: add(fonts); break;
    case 6: add(tilesets); break;
    case 7: add(curves); break;
    default: break;
    }
    return out;
}

int32_t Manifest::Find(int kind, const std::string& name) const
{
    const std::vector<const Asset*> list = KindAssets(kind);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->name == name)
            return int32_t(i);
    return -1;
}

bool Manifest_Read(const std::filesystem::path& folder, Manifest* m, std::string* error)
{
    *m = Manifest{};
    m->folder = folder;
    const KindInfo effects = {"effects", "effects", "", "_unnamed_"};
    const KindInfo extensions = {"extensions", "extensions", "", "_unnamed_"};
    const KindInfo sequences = {"sequences", "sequences", "", "sq_unnamed_"};
    if (!ReadKind(folder, kKinds[0], &m->objects, nullptr, ReadObjectExtra, error) ||
        !ReadKind(folder, kKinds[1], &m->sprites, &m->spriteDefaults, NoExtra, error) ||
        !ReadKind(folder, kKinds[2], &m->sounds, &m->soundDefaults, NoExtra, error) ||
        !ReadKind(folder, kKinds[3], &m->rooms, &m->roomDefaults, ReadRoomExtra, error) ||
        !ReadKind(folder, kKinds[4], &m->shaders, nullptr, NoExtra, error) ||
        !ReadKind(folder, kKinds[5], &m->fonts, &m->fontDefaults, NoExtra, error) ||
        !ReadKind(folder, kKinds[6], &m->tilesets, &m->tilesetDefaults, NoExtra, error) ||
        !ReadKind(folder, kKinds[7], &m->curves, nullptr, NoExtra, error) ||
        !ReadKind(folder, effects, &m->effects, nullptr, NoExtra, error) ||
        !ReadKind(folder, extensions, &m->extensions, nullptr, NoExtra, error) ||
        !ReadKind(folder, sequences, &m->sequences, nullptr, NoExtra, error) ||
        !ReadScripts(folder, &m->scripts, error))
        return false;
    std::set<int32_t> listed;
    for (const std::string& name : m->roomDefaults.Names("catalogue")) {
        const int32_t room = m->Find(3, name);
        if (room < 0 || !listed.insert(room).second)
            return Fail(error, "rooms.json: the catalogue names " + name + ", no room or one listed twice");
        m->catalogue.push_back(room);
    }
    for (size_t i = 0; i < m->rooms.size(); ++i)
        if (!m->rooms[i].routines.empty() && listed.count(int32_t(i)) == 0) {
            if (!listed.empty())
                return Fail(error, "rooms.json: the catalogue leaves out " + m->rooms[i].name);
            m->catalogue.push_back(int32_t(i));
        }
    if (m->roomDefaults.properties.count("creation_code") &&
        !RoomCode_Read(folder / m->roomDefaults.Text("creation_code", ""), *m, &m->roomCode, error))
        return false;
    if (m->roomDefaults.properties.count("layouts") &&
        !RoomLayout_ReadAll(folder / m->roomDefaults.Text("layouts", ""), *m, &m->layouts, error))
        return false;
    // Parents and collision subtypes name objects; events sort into the runner's order.
    for (ObjectAsset& o : m->objects) {
        if (!o.parent.empty() && m->Find(0, o.parent) < 0)
            return Fail(error, "objects.json (" + o.name + "): unknown parent " + o.parent);
        for (const char* key : {"sprite", "mask"})
            if (o.properties.count(key) && m->Find(1, o.Text(key, "")) < 0)
                return Fail(error, "objects.json (" + o.name + "): unknown " + key + " " + o.Text(key, ""));
        std::set<std::pair<int32_t, int32_t>> seen;
        for (ObjectEvent& ev : o.events) {
            const std::string sub = ev.name.substr(ev.name.rfind('_') + 1);
            const bool digits = !sub.empty() && std::all_of(sub.begin(), sub.end(), ::isdigit);
            if (ev.type == 4 && !digits) {
                const std::string target = ev.name.substr(ev.name.find('_') + 1);
                ev.subtype = m->Find(0, target);
                if (ev.subtype < 0)
                    return Fail(error, "objects.json (" + o.name + "): " + ev.name + " names no object");
            } else if (digits && sub.size() <= 5) {
                ev.subtype = std::stoi(sub);
            } else {
                return Fail(error, "objects.json (" + o.name + "): " + ev.name + " has no subtype number");
            }
            if (!seen.insert({ev.type, ev.subtype}).second)
                return Fail(error, "objects.json (" + o.name + "): " + ev.name + " is listed twice");
        }
        std::stable_sort(o.events.begin(), o.events.end(), [](const ObjectEvent& a, const ObjectEvent& b) {
            return a.type != b.type ? a.type < b.type : a.subtype < b.subtype;
        });
    }
    return true;
}

std::vector<CodeEntry> Manifest_CodeEntries(const Manifest& m)
{
    std::vector<CodeEntry> out;
    for (const ScriptFile& f : m.scripts)
        for (const std::string& fn : f.functions)
            out.push_back({"ovl_Script_" + fn, EntryShape::Script});
    for (const ScriptFile& f : m.scripts)
        out.push_back({"ovl_GlobalScript_" + f.file, EntryShape::Script});
    for (const ObjectAsset& o : m.objects)
        for (const ObjectEvent& ev : o.events)
            out.push_back({"ovl_Object_" + o.name + "_" + ev.name, EntryShape::Event});
    for (const int32_t room : m.catalogue)
        for (size_t n = 0, count = m.rooms[size_t(room)].routines.size(); n < count; ++n) {
            const RoomAsset& r = m.rooms[size_t(room)];
            out.push_back({"ovl_RoomCC_" + r.name + "_" + std::to_string(n) + (r.routines[n] ? "_Create" : "_PreCreate"),
                           EntryShape::Event});
        }
    for (const RoomLayout& layout : m.layouts)
        for (const LayoutInstance& p : layout.instances)
            if (!p.varsEntry.empty())
                out.push_back({p.varsEntry, EntryShape::Event});
    return out;
}

} // namespace gamegen
