// The room layout reader (the format is in room_layout.h).
#include "gamegen/room_layout.h"
#include "gamegen/manifest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace gamegen {

namespace {

constexpr int32_t kCell = 16;
constexpr int32_t kMaxSide = 1 << 15; // pixels: keeps a grid and its tile layer small
constexpr size_t kMaxViews = 8;

struct LegendEntry {
    int32_t object = -1;
    uint32_t tile = 0;
    bool single = false;
};

struct Parser {
    const Manifest& m;
    size_t roomIndex;
    std::string file;
    RoomLayout* out;
    std::string* error;
    int32_t line = 0;
    std::map<char, LegendEntry> legend;
    std::vector<bool> attached; // by routine number
    int32_t varsRoutines = 0;   // instances given variables of their own so far

    bool Fail(const std::string& text)
    {
        *error = file + ":" + std::to_string(line) + ": " + text;
        return false;
    }

    static bool Int(const std::string& s, int32_t* v)
    {
        char* end = nullptr;
        const long n = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end != '\0' || n < -kMaxSide * 4 || n > kMaxSide * 4)
            return false;
        *v = int32_t(n);
        return true;
    }
    static bool Real(const std::string& s, float* v)
    {
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0' || !std::isfinite(d) || std::fabs(d) > 1e6)
            return false;
        *v = float(d);
        return true;
    }
    // RRGGBB as the data file's colour word 0xAABBGGRR, opaque.
    static bool Colour(const std::string& s, uint32_t* v)
    {
        if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const uint32_t rgb = uint32_t(std::stoul(s, nullptr, 16));
        *v = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        return true;
    }

    int32_t Layer(const std::string& name, int32_t type)
    {
        for (size_t i = 0; i < out->room.layers.size(); ++i)
            if (out->room.layers[i].name == name)
                return out->room.layers[i].type == type ? int32_t(i) : -1;
        return -1;
    }

    bool Size(const std::vector<std::string>& w)
    {
        if (w.size() != 3 || !Int(w[1], &out->room.width) || !Int(w[2], &out->room.height) || out->room.width < 1 ||
            out->room.height < 1 || out->room.width > kMaxSide || out->room.height > kMaxSide)
            return Fail("size takes a width and a height from 1 to " + std::to_string(kMaxSide));
        return true;
    }

    bool View(const std::vector<std::string>& w)
    {
        gamedata::RoomViewEntry v;
        v.visible = true;
        if (w.size() < 10 || w[5] != "port" || !Int(w[1], &v.viewX) || !Int(w[2], &v.viewY) ||
            !Int(w[3], &v.viewWidth) || !Int(w[4], &v.viewHeight) || !Int(w[6], &v.portX) || !Int(w[7], &v.portY) ||
            !Int(w[8], &v.portWidth) || !Int(w[9], &v.portHeight) || v.viewWidth < 1 || v.viewHeight < 1 ||
            v.portWidth < 1 || v.portHeight < 1)
            return Fail("view takes x y width height port x y width height");
        for (size_t k = 10; k < w.size(); k += 2) {
            if (k + 1 >= w.size())
                return Fail("view: " + w[k] + " needs a value");
            if (w[k] == "follow") {
                v.objectFollowed = m.Find(0, w[k + 1]);
                if (v.objectFollowed < 0)
                    return Fail("view: no object " + w[k + 1]);
            } else if (w[k] == "border" && k + 2 < w.size() && Int(w[k + 1], &v.borderH) && Int(w[k + 2], &v.borderV)) {
                ++k;
            } else {
                return Fail("view: unknown " + w[k] + " (follow object, border h v)");
            }
        }
        if (out->room.views.size() == kMaxViews)
            return Fail("a room has eight views at most");
        out->room.views.push_back(v);
        out->room.flags |= 1; // views enabled
        return true;
    }

    bool LayerLine(const std::vector<std::string>& w)
    {
        static const std::map<std::string, int32_t> kTypes = {{"background", gamedata::RoomLayerRecord::Background},
                                                              {"tiles", gamedata::RoomLayerRecord::Tilemap},
                                                              {"instances", gamedata::RoomLayerRecord::Instances}};
        gamedata::RoomLayerRecord l;
        if (w.size() < 4 || !kTypes.count(w[2]) || !Int(w[3], &l.depth))
            return Fail("layer takes a name, background, tiles or instances, and a depth");
        l.name = w[1];
        l.type = kTypes.at(w[2]);
        for (const gamedata::RoomLayerRecord& other : out->room.layers)
            if (other.name == l.name)
                return Fail("layer " + l.name + " is named twice");
        l.id = int32_t(out->room.layers.size()) + 1;
        size_t k = 4;
        if (l.type == gamedata::RoomLayerRecord::Tilemap) {
            if (w.size() < 5 || (l.tileset = m.Find(6, w[4])) < 0)
                return Fail("a tiles layer names its tile set");
            const Asset& t = m.tilesets[size_t(l.tileset)];
            if (t.Int("tile", m.tilesetDefaults.Int("tile", kCell)) != kCell)
                return Fail("tile set " + w[4] + " has no 16-pixel tiles");
            l.tilemapWidth = (out->room.width + kCell - 1) / kCell;
            l.tilemapHeight = (out->room.height + kCell - 1) / kCell;
            l.cells.assign(size_t(l.tilemapWidth) * size_t(l.tilemapHeight), 0);
            k = 5;
        }
        for (; k < w.size(); ++k) {
            const std::string& key = w[k];
            const bool background = l.type == gamedata::RoomLayerRecord::Background;
            if (key == "hidden") {
                l.visible = false;
                l.background.visible = false;
            } else if (background && key == "htiled") {
                l.background.htiled = true;
            } else if (background && key == "vtiled") {
                l.background.vtiled = true;
            } else if (background && key == "stretch") {
                l.background.stretch = true;
            } else if (background && key == "colour" && k + 1 < w.size() && Colour(w[k + 1], &l.background.colour)) {
                ++k;
            } else if (background && key == "sprite" && k + 1 < w.size() &&
                       (l.background.sprite = m.Find(1, w[k + 1])) >= 0) {
                ++k;
            } else {
                return Fail("layer " + l.name + ": unknown or incomplete " + key);
            }
        }
        out->room.layers.push_back(std::move(l));
        return true;
    }

    bool Attach(int32_t n, bool create, int32_t object)
    {
        const RoomAsset& room = m.rooms[roomIndex];
        const char* kind = create ? "create" : "pre-create";
        if (n < 0 || size_t(n) >= room.routines.size() || room.routines[size_t(n)] != create)
            return Fail(room.name + " has no " + kind + " routine " + std::to_string(n));
        if (attached[size_t(n)])
            return Fail("routine " + std::to_string(n) + " is attached twice");
        attached[size_t(n)] = true;
        for (const RoomRoutine& r : m.roomCode)
            if (r.room == room.name && r.n == n && m.Find(0, r.object) != object)
                return Fail("routine " + std::to_string(n) + " sets up an instance of " + r.object + ", not of " +
                            m.objects[size_t(object)].name);
        return true;
    }

    // A `var` entry's value: a number, true or false, "text" or an asset's name.
    bool VarValue(const std::string& word, RoomStore* s)
    {
        char* end = nullptr;
        const double d = std::strtod(word.c_str(), &end);
        if (word == "true" || word == "false") {
            s->kind = RoomStore::Bool, s->number = word == "true" ? 1 : 0;
        } else if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
            s->kind = RoomStore::Text, s->text = word.substr(1, word.size() - 2);
        } else if (RoomStore_IsName(word)) {
            for (int kind = 0; kind < kKindCount; ++kind)
                if (const int32_t index = m.Find(kind, word); index >= 0) {
                    s->kind = RoomStore::Number, s->number = index;
                    return true;
                }
            return Fail("place: var " + s->variable + ": no asset is named " + word);
        } else if (*end == '\0' && std::isfinite(d)) {
            s->kind = RoomStore::Number, s->number = d;
        } else {
            return Fail("place: var " + s->variable + ": " + word +
                        " is not a value (a number, true, false, \"text\" or an asset's name)");
        }
        return true;
    }

    bool Var(const std::vector<std::string>& w, size_t k, LayoutInstance* p)
    {
        if (k + 2 >= w.size() || !RoomStore_IsName(w[k + 1]))
            return Fail("place: var takes a variable name and a value");
        RoomStore s;
        s.variable = w[k + 1];
        for (const RoomStore& other : p->vars)
            if (other.variable == s.variable)
                return Fail("place: var " + s.variable + " is given twice");
        if (!VarValue(w[k + 2], &s))
            return false;
        p->vars.push_back(std::move(s));
        return true;
    }

    bool Place(const std::vector<std::string>& w)
    {
        LayoutInstance p;
        p.line = line;
        gamedata::RoomInstanceEntry& e = p.entry;
        const int32_t layer = w.size() >= 5 ? Layer(w[1], gamedata::RoomLayerRecord::Instances) : -1;
        if (layer < 0)
            return Fail("place takes an instances layer, an object, x and y");
        p.layer = size_t(layer);
        e.objectIndex = m.Find(0, w[2]);
        if (e.objectIndex < 0)
            return Fail("no object " + w[2]);
        if (!Int(w[3], &e.x) || !Int(w[4], &e.y))
            return Fail("place: x and y are whole numbers");
        for (size_t k = 5; k < w.size(); k += 2) {
            const std::string& key = w[k];
            const bool has = k + 1 < w.size();
            bool ok = has;
            if (key == "pre" || key == "create") {
                int32_t n = -1;
                if (!has || !Int(w[k + 1], &n))
                    return Fail(key + " takes a routine number");
                if (!Attach(n, key == "create", e.objectIndex))
                    return false;
                (key == "create" ? p.create : p.pre) = n;
            } else if (key == "scale") {
                ok = k + 2 < w.size() && Real(w[k + 1], &e.xscale) && Real(w[k + 2], &e.yscale);
                ++k;
            } else if (key == "angle") {
                ok = ok && Real(w[k + 1], &e.angle);
            } else if (key == "frame") {
                ok = ok && Int(w[k + 1], &e.imageIndex);
            } else if (key == "speed") {
                ok = ok && Real(w[k + 1], &e.imageSpeed);
            } else if (key == "blend") {
                ok = ok && Colour(w[k + 1], &e.colour);
            } else if (key == "var") {
                if (!Var(w, k, &p))
                    return false;
                ++k;
            } else {
                ok = false;
            }
            if (!ok)
                return Fail("place: unknown or incomplete " + key);
        }
        if (!p.vars.empty())
            p.varsEntry = "ovl_RoomVars_" + out->room.name + "_" + std::to_string(varsRoutines++);
        out->instances.push_back(p);
        return true;
    }

    bool Legend(const std::vector<std::string>& w)
    {
        LegendEntry e;
        e.object = w.size() >= 3 && w[2] == "none" ? -1 : w.size() >= 3 ? m.Find(0, w[2]) : -2;
        if (w.size() < 3 || w[1].size() != 1 || w[1] == "." || w[1] == " " || e.object == -2 ||
            (e.object < 0 && w[2] != "none"))
            return Fail("legend takes one character (not '.') and an object, or none for tiles alone");
        for (size_t k = 3; k < w.size(); ++k) {
            int32_t tile = 0;
            if (w[k] == "single")
                e.single = true;
            else if (w[k] == "tile" && k + 1 < w.size() && Int(w[k + 1], &tile) && tile >= 0)
                e.tile = uint32_t(tile), ++k;
            else
                return Fail("legend: unknown or incomplete " + w[k]);
        }
        legend[w[1][0]] = e;
        return true;
    }

    // The rows after "grid", up to "end".
    bool Grid(const std::vector<std::string>& w, std::istream& in)
    {
        const int32_t layer = w.size() >= 2 ? Layer(w[1], gamedata::RoomLayerRecord::Instances) : -1;
        const int32_t tiles = w.size() >= 3 ? Layer(w[2], gamedata::RoomLayerRecord::Tilemap) : -1;
        if (layer < 0 || w.size() > 3 || (w.size() == 3 && tiles < 0))
            return Fail("grid takes an instances layer and, to paint, a tiles layer");
        const int32_t columns = (out->room.width + kCell - 1) / kCell, rows = (out->room.height + kCell - 1) / kCell;
        int32_t row = 0;
        for (std::string text; std::getline(in, text);) {
            ++line;
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            if (text == "end")
                return true;
            if (row >= rows || int32_t(text.size()) > columns)
                return Fail("the grid is larger than the room (" + std::to_string(columns) + " x " +
                            std::to_string(rows) + " cells)");
            for (int32_t x = 0; x < int32_t(text.size());) {
                const char c = text[size_t(x)];
                if (c == '.' || c == ' ') {
                    ++x;
                    continue;
                }
                const auto it = legend.find(c);
                if (it == legend.end())
                    return Fail(std::string("the grid's '") + c + "' is in no legend");
                int32_t run = 1;
                while (!it->second.single && x + run < int32_t(text.size()) && text[size_t(x + run)] == c)
                    ++run;
                if (it->second.object >= 0) {
                    LayoutInstance p;
                    p.line = line;
                    p.layer = size_t(layer);
                    p.entry.objectIndex = it->second.object;
                    p.entry.x = x * kCell, p.entry.y = row * kCell;
                    p.entry.xscale = float(run);
                    out->instances.push_back(p);
                }
                if (tiles >= 0)
                    for (int32_t k = 0; k < run; ++k)
                        out->room.layers[size_t(tiles)].cells[size_t(row * columns + x + k)] = it->second.tile;
                x += run;
            }
            ++row;
        }
        return Fail("the grid has no \"end\"");
    }

    // The line's words, split at blanks; a word that begins with a double
    // quote runs to the next one, blanks and all, and keeps its quotes.
    static bool Words(const std::string& l, std::vector<std::string>* w)
    {
        for (size_t i = 0; i < l.size();) {
            if (l[i] == ' ' || l[i] == '\t' || l[i] == '\r') {
                ++i;
                continue;
            }
            size_t end = l.find_first_of(" \t\r", i);
            if (l[i] == '"') {
                const size_t close = l.find('"', i + 1);
                if (close == std::string::npos)
                    return false;
                end = close + 1;
            }
            end = std::min(end, l.size());
            w->push_back(l.substr(i, end - i));
            i = end;
        }
        return true;
    }

    bool Parse(const std::string& text)
    {
        out->file = file;
        out->room.name = m.rooms[roomIndex].name;
        out->room.width = 640, out->room.height = 360, out->room.speed = 60;
        out->room.colour = 0xFF000000u;
        attached.assign(m.rooms[roomIndex].routines.size(), false);
        const char* const object[] = {"o_Block", "o_Platform", "o_Slope45_TR", "o_Slope45_TL", "o_Block_Limit",
                                      "o_Block_Barrier"};
        const char marks[] = {'#', '=', '/', '\\', 'L', 'X'};
        for (size_t k = 0; k < std::size(marks); ++k)
            if (const int32_t o = m.Find(0, object[k]); o >= 0)
                legend[marks[k]] = {o, uint32_t(k + 1), marks[k] == '/' || marks[k] == '\\'};
        std::istringstream in(text);
        bool sized = false;
        for (std::string l; std::getline(in, l);) {
            ++line;
            const size_t start = l.find_first_not_of(" \t");
            if (start != std::string::npos && l[start] == '#')
                continue; // a comment line
            std::vector<std::string> w;
            if (!Words(l, &w))
                return Fail("a text has no closing \"");
            if (w.empty())
                continue;
            const std::string& key = w[0];
            const bool first = key == "size";
            if (!sized && !first)
                return Fail("a layout begins with its size");
            if (sized && first)
                return Fail("size is given once");
            sized = true;
            bool ok = true;
            if (key == "size")
                ok = Size(w);
            else if (key == "speed")
                ok = (w.size() == 2 && Int(w[1], &out->room.speed) && out->room.speed >= 1 && out->room.speed <= 1000) ||
                     Fail("speed takes a number of steps per second");
            else if (key == "colour")
                ok = (w.size() == 2 && Colour(w[1], &out->room.colour)) || Fail("colour takes RRGGBB");
            else if (key == "view")
                ok = View(w);
            else if (key == "layer")
                ok = LayerLine(w);
            else if (key == "place")
                ok = Place(w);
            else if (key == "legend")
                ok = Legend(w);
            else if (key == "grid")
                ok = Grid(w, in);
            else
                ok = Fail("unknown line " + key);
            if (!ok)
                return false;
        }
        if (!sized)
            return Fail("a layout begins with its size");
        return true;
    }
};

} // namespace

bool RoomLayout_Parse(const std::string& text, const std::string& file, const Manifest& m, size_t room,
                      RoomLayout* out, std::string* error)
{
    *out = RoomLayout{};
    Parser p{m, room, file, out, error, 0, {}, {}, 0};
    return p.Parse(text);
}

bool RoomLayout_ReadAll(const std::filesystem::path& folder, const Manifest& m, std::vector<RoomLayout>* out,
                        std::string* error)
{
    out->assign(m.rooms.size(), RoomLayout{});
    for (const std::filesystem::path& f : Folder_SortedFiles(folder, ".room")) {
        const std::string name = f.stem().string(), file = f.filename().string();
        const int32_t room = m.Find(3, name);
        if (room < 0)
            return *error = file + ": no room of the manifest is named " + name, false;
        std::ifstream in(f, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in && !in.eof())
            return *error = file + ": cannot be read", false;
        if (!RoomLayout_Parse(text.str(), file, m, size_t(room), &(*out)[size_t(room)], error))
            return false;
    }
    return true;
}

void RoomLayout_Build(const Manifest& m, size_t room, gamedata::RoomRecord* record, uint32_t* lastId)
{
    if (room >= m.layouts.size() || m.layouts[room].file.empty())
        return;
    const RoomLayout& layout = m.layouts[room];
    *record = layout.room;
    const std::vector<CodeEntry> code = Manifest_CodeEntries(m);
    const auto index = [&](int32_t n, const char* kind) {
        if (n < 0)
            return -1;
        const std::string name = "ovl_RoomCC_" + m.rooms[room].name + "_" + std::to_string(n) + kind;
        for (size_t i = 0; i < code.size(); ++i)
            if (code[i].name == name)
                return int32_t(i);
        return -1;
    };
    for (const LayoutInstance& p : layout.instances) {
        gamedata::RoomInstanceEntry e = p.entry;
        e.id = int32_t(++*lastId);
        e.preCreateCode = index(p.pre, "_PreCreate");
        e.creationCode = index(p.create, "_Create");
        if (!p.varsEntry.empty())
            for (size_t i = 0; i < code.size(); ++i)
                if (code[i].name == p.varsEntry)
                    e.preCreateCode = int32_t(i);
        record->instances.push_back(e);
        record->layers[p.layer].instances.push_back(e.id);
    }
}

} // namespace gamegen
