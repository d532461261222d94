// Room creation code from tables: game/rooms/*.json (the folder that
// rooms.json's "creation_code" names) list, per routine, the stores into the
// instance being set up; gamegen checks them against the rooms' routines
// and writes game_rooms.cpp, one function per routine on kit/room_code.h,
// with one more for each placed instance given variables of its own in its
// room's layout (room_layout.h).
//
//   {"routines": [{"room": "r_x", "routine": 3, "object": "o_tgr_transition",
//                  "set": [["room_to", 5], ["transition", "FADE"], ["jump", true],
//                          ["act", {"int64": 2}], ["colours", {"array": [1, 2]}],
//                          ["song", {"copy": "other_variable"}]]}]}
#include "gamegen/manifest.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace gamegen {

namespace {

bool ReadValue(json_object* v, RoomStore* s, const std::string& where, std::string* error)
{
    switch (json_object_get_type(v)) {
    case json_type_int:
    case json_type_double: s->kind = RoomStore::Number, s->number = json_object_get_double(v); return true;
    case json_type_boolean: s->kind = RoomStore::Bool, s->number = json_object_get_boolean(v) ? 1 : 0; return true;
    case json_type_string: s->kind = RoomStore::Text, s->text = json_object_get_string(v); return true;
    case json_type_object: {
        json_object* inner = nullptr;
        if (json_object_object_get_ex(v, "int64", &inner) && json_object_is_type(inner, json_type_int)) {
            s->kind = RoomStore::Int64, s->whole = json_object_get_int64(inner);
            return true;
        }
        if (json_object_object_get_ex(v, "copy", &inner) && json_object_is_type(inner, json_type_string) &&
            RoomStore_IsName(json_object_get_string(inner))) {
            s->kind = RoomStore::Copy, s->text = json_object_get_string(inner);
            return true;
        }
        if (json_object_object_get_ex(v, "array", &inner) && json_object_is_type(inner, json_type_array)) {
            s->kind = RoomStore::Array;
            for (size_t i = 0; i < json_object_array_length(inner); ++i) {
                RoomStore e;
                if (!ReadValue(json_object_array_get_idx(inner, i), &e, where, error))
                    return false;
                s->elements.push_back(std::move(e));
            }
            return true;
        }
        break;
    }
    default: break;
    }
    return Fail(error, where + ": a value is a number, true or false, a text, {\"int64\": n}, {\"array\": [...]} or "
                              "{\"copy\": \"variable\"}");
}

bool ReadTable(const std::filesystem::path& path, const Manifest& m, std::set<std::string>* seen,
               std::vector<RoomRoutine>* out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string file = path.filename().string();
    json_object* root = json_tokener_parse(text.str().c_str());
    json_object* list = nullptr;
    if (root == nullptr || !json_object_object_get_ex(root, "routines", &list) ||
        !json_object_is_type(list, json_type_array)) {
        if (root != nullptr)
            json_object_put(root);
        return Fail(error, file + ": not an object with a \"routines\" list");
    }
    bool ok = true;
    for (size_t i = 0; ok && i < json_object_array_length(list); ++i) {
        json_object* e = json_object_array_get_idx(list, i);
        json_object *room = nullptr, *n = nullptr, *object = nullptr, *set = nullptr;
        json_object_object_get_ex(e, "room", &room);
        json_object_object_get_ex(e, "routine", &n);
        json_object_object_get_ex(e, "object", &object);
        json_object_object_get_ex(e, "set", &set);
        RoomRoutine r;
        r.room = room != nullptr ? json_object_get_string(room) : "";
        r.n = n != nullptr && json_object_is_type(n, json_type_int) ? json_object_get_int(n) : -1;
        r.object = object != nullptr ? json_object_get_string(object) : "";
        const std::string where = file + " " + r.room + " routine " + std::to_string(r.n);
        const int32_t index = m.Find(3, r.room);
        if (index < 0 || r.n < 0 || size_t(r.n) >= m.rooms[size_t(index)].routines.size()) {
            ok = Fail(error, where + ": the room has no such creation routine");
            break;
        }
        r.create = m.rooms[size_t(index)].routines[size_t(r.n)];
        if (m.Find(0, r.object) < 0 || !seen->insert(r.room + "/" + std::to_string(r.n)).second ||
            !json_object_is_type(set, json_type_array)) {
            ok = Fail(error, where + ": needs an object of the manifest, a \"set\" list, and no other table for it");
            break;
        }
        for (size_t k = 0; ok && k < json_object_array_length(set); ++k) {
            json_object* pair = json_object_array_get_idx(set, k);
            RoomStore s;
            if (!json_object_is_type(pair, json_type_array) || json_object_array_length(pair) != 2 ||
                !RoomStore_IsName(json_object_get_string(json_object_array_get_idx(pair, 0)))) {
                ok = Fail(error, where + ": store " + std::to_string(k) + " is not [variable, value]");
                break;
            }
            s.variable = json_object_get_string(json_object_array_get_idx(pair, 0));
            ok = ReadValue(json_object_array_get_idx(pair, 1), &s, where + " " + s.variable, error);
            r.stores.push_back(std::move(s));
        }
        out->push_back(std::move(r));
    }
    json_object_put(root);
    return ok;
}

std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", unsigned(static_cast<unsigned char>(c)));
            out += esc;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// One store list (and, first, the lists of its arrays' elements) as C++.
std::string EmitList(const std::vector<RoomStore>& stores, const std::string& name, std::ostringstream& out)
{
    std::vector<std::string> rows;
    for (size_t i = 0; i < stores.size(); ++i) {
        const RoomStore& s = stores[i];
        std::string elements = "nullptr";
        if (s.kind == RoomStore::Array && !s.elements.empty())
            elements = EmitList(s.elements, name + "_" + std::to_string(i), out);
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", s.number);
        static const char* const kKinds[] = {"Number", "Int64", "Bool", "Text", "Array", "Copy"};
        rows.push_back(std::string("    {") + (s.variable.empty() ? "nullptr" : "&v_" + s.variable) + ", Store::" +
                       kKinds[s.kind] + ", " + number + ", " + std::to_string(s.whole) + "LL, " +
                       (s.kind == RoomStore::Text ? Quoted(s.text) : "nullptr") + ", " +
                       (s.kind == RoomStore::Copy ? "&v_" + s.text : "nullptr") + ", " + elements + ", " +
                       std::to_string(s.elements.size()) + "},\n");
    }
    out << "const Store " << name << "[] = {\n";
    for (const std::string& row : rows)
        out << row;
    out << "};\n";
    return name;
}

void CollectNames(const std::vector<RoomStore>& stores, std::set<std::string>* names)
{
    for (const RoomStore& s : stores) {
        if (!s.variable.empty())
            names->insert(s.variable);
        if (s.kind == RoomStore::Copy)
            names->insert(s.text);
        CollectNames(s.elements, names);
    }
}

} // namespace

bool RoomStore_IsName(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

bool RoomCode_Read(const std::filesystem::path& folder, const Manifest& m, std::vector<RoomRoutine>* out,
                   std::string* error)
{
    out->clear();
    std::set<std::string> seen;
    for (const std::filesystem::path& f : Folder_SortedFiles(folder, ".json"))
        if (!ReadTable(f, m, &seen, out, error))
            return false;
    return true;
}

std::string Manifest_RoomCodeSource(const Manifest& m)
{
    std::ostringstream out;
    out << "// The rooms' creation routines made from the tables of game/rooms,\n"
           "// and the routines that give placed instances the variables their\n"
           "// layouts list,\n"
           "// generated by gamegen: edit the tables and layouts, never this file.\n"
           "#include \"game_index.h\"\n#include \"kit/room_code.h\"\n\n"
           "namespace {\n\nusing kit::Store;\n\n";
    std::set<std::string> names;
    for (const RoomRoutine& r : m.roomCode)
        CollectNames(r.stores, &names);
    for (const RoomLayout& layout : m.layouts)
        for (const LayoutInstance& p : layout.instances)
            CollectNames(p.vars, &names);
    for (const std::string& n : names)
        out << "kit::Var v_" << n << "{\"" << n << "\"};\n";
    out << "\n";
    std::vector<std::string> lists;
    for (size_t i = 0; i < m.roomCode.size(); ++i)
        lists.push_back(m.roomCode[i].stores.empty() ? "nullptr"
                                                     : EmitList(m.roomCode[i].stores, "kRoutine" + std::to_string(i), out));
    std::vector<std::pair<const RoomLayout*, const LayoutInstance*>> placed; // with variables of their own
    for (const RoomLayout& layout : m.layouts)
        for (const LayoutInstance& p : layout.instances)
            if (!p.varsEntry.empty()) {
                EmitList(p.vars, "kVars" + std::to_string(placed.size()), out);
                placed.push_back({&layout, &p});
            }
    out << "\n} // namespace\n";
    for (size_t i = 0; i < m.roomCode.size(); ++i) {
        const RoomRoutine& r = m.roomCode[i];
        const std::string fn = "ovl_RoomCC_" + r.room + "_" + std::to_string(r.n) + (r.create ? "_Create" : "_PreCreate");
        out << "\n// " << r.object << "\n" << Entry_Declarator(fn, EntryShape::Event) << "\n{\n"
            << "    kit::RoomCode_Run(\"" << fn << "\", self, other, " << lists[i] << ", " << r.stores.size()
            << ");\n}\n";
    }
    // A placed instance's own variables, after its pre-create routine when it has one.
    for (size_t i = 0; i < placed.size(); ++i) {
        const RoomLayout& layout = *placed[i].first;
        const LayoutInstance& p = *placed[i].second;
        out << "\n// " << layout.file << ":" << p.line << ": " << m.objects[size_t(p.entry.objectIndex)].name
            << "\n" << Entry_Declarator(p.varsEntry, EntryShape::Event) << "\n{\n";
        if (p.pre >= 0)
            out << "    kit::RoomCode_RunEntry(code::ovl_RoomCC_" << layout.room.name << "_" << p.pre
                << "_PreCreate, self, other);\n";
        out << "    kit::RoomCode_Run(\"" << p.varsEntry << "\", self, other, kVars" << i << ", " << p.vars.size()
            << ");\n}\n";
    }
    return out.str();
}

} // namespace gamegen
