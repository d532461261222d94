// The game-data project from the manifest, with placeholder assets that this
// file draws itself: sprites as outlined shapes in a colour of their own
// with the frame number written in, masks from the shapes, silent or tone
// sounds, tile sets whose tiles show their numbers, fonts rasterised from a
// TrueType face. Everything lands on shared texture pages.
#include "gamegen/manifest.h"
#include "gamegen/render_assets.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gamegen {

namespace {

constexpr int kPageSize = 1024;

struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px; // 0xAABBGGRR
    Image(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
    void Set(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Set(x, y, c);
    }
};

// Digits 0-9 as 3 x 5 bitmaps, one row per three bits.
constexpr uint16_t kDigits[10] = {0x7B6F, 0x2C97, 0x73E7, 0x72CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};

void DrawNumber(Image* img, int x, int y, int n, uint32_t c)
{
    const std::string s = std::to_string(n);
    for (size_t k = 0; k < s.size(); ++k)
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kDigits[s[k] - '0'] >> (14 - (row * 3 + col)) & 1)
                    img->Set(x + int(k) * 4 + col, y + row, c);
}

// A colour of the index's own: hues spread by the golden angle.
uint32_t Colour(int index)
{
    const double h = std::fmod(index * 137.508, 360.0) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0: r = 1, g = x; break;
    case 1: r = x, g = 1; break;
    case 2: g = 1, b = x; break;
    case 3: g = x, b = 1; break;
    case 4: r = x, b = 1; break;
    default: r = 1, b = x; break;
    }
    auto c = [](double v) { return uint32_t(std::lround(80 + v * 175)); };
    return 0xFF000000u | c(b) << 16 | c(g) << 8 | c(r);
}

// Whether a pixel lies inside the shape: "box", "circle", a slope
// triangle "slope_tl", "slope_tr", "slope_bl", "slope_br" (the corner that
// is solid; the hypotenuse runs between the other two), or "none" (an empty
// image and a mask nothing meets).
bool Inside(const std::string& shape, int x, int y, int w, int h)
{
    if (shape == "none")
        return false;
    const double u = (x + 0.5) / w, v = (y + 0.5) / h;
    if (shape == "circle")
        return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) <= 0.25;
    if (shape == "slope_br")
        return u + v >= 1.0;
    if (shape == "slope_bl")
        return v >= u;
    if (shape == "slope_tl")
        return u + v <= 1.0;
    if (shape == "slope_tr")
        return u >= v;
    return true;
}

struct PageItem {
    Image image;
    size_t group = 0; // its texture group: its pages hold only that group's images
};

// Shelf packing onto 1024 x 1024 pages, each texture group on pages of its own.
class CAtlas {
public:
    uint32_t Add(Image image, size_t group = 0)
    {
        items_.push_back({std::move(image), group});
        return uint32_t(items_.size() - 1);
    }
    // The pages of each group, once built.
    const std::vector<std::vector<uint32_t>>& GroupPages() const { return groupPages_; }
    void Build(gamedata::GameProject* project, std::string* error)
    {
        std::vector<size_t> order(items_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const PageItem &l = items_[a], &r = items_[b];
            return l.group != r.group ? l.group < r.group : l.image.h > r.image.h;
        });
        std::vector<Image> pages;
        std::vector<gamedata::TexturePageEntry> entries(items_.size());
        int x = 0, y = 0, shelf = 0;
        size_t group = SIZE_MAX;
        for (size_t i : order) {
            const Image& img = items_[i].image;
            if (img.w + 2 > kPageSize || img.h + 2 > kPageSize) {
                *error = "an image of " + std::to_string(img.w) + " x " + std::to_string(img.h) + " is larger than a page";
                return;
            }
            const bool newGroup = items_[i].group != group;
            if (pages.empty() || x + img.w + 2 > kPageSize) {
                x = 0, y += shelf, shelf = 0;
            }
            if (pages.empty() || newGroup || y + img.h + 2 > kPageSize) {
                pages.emplace_back(kPageSize, kPageSize);
                x = 0, y = 0, shelf = 0;
                group = items_[i].group;
                if (groupPages_.size() <= group)
                    groupPages_.resize(group + 1);
                groupPages_[group].push_back(uint32_t(pages.size() - 1));
            }
            Image& page = pages.back();
            for (int r = 0; r < img.h; ++r)
                std::memcpy(&page.px[size_t(y + 1 + r) * kPageSize + size_t(x + 1)], &img.px[size_t(r) * size_t(img.w)],
                            size_t(img.w) * 4);
            const int16_t w = int16_t(img.w), h = int16_t(img.h);
            const std::array<int16_t, 10> f = {int16_t(x + 1), int16_t(y + 1), w, h, 0, 0, w, h, w, h};
            for (int k = 0; k < 10; ++k)
                entries[i].fields[size_t(k)] = uint16_t(f[size_t(k)]);
            entries[i].page = int16_t(pages.size() - 1);
            x += img.w + 2;
            shelf = std::max(shelf, img.h + 2);
        }
        project->code.texturePageEntries = entries;
        std::vector<gamedata::TexturePage> out;
        for (const Image& p : pages) {
            gamedata::TexturePage tp;
            tp.width = tp.height = kPageSize;
            tp.data = Png(p);
            tp.dataLength = uint32_t(tp.data->size());
            out.push_back(std::move(tp));
        }
        project->code.texturePages = std::move(out);
    }

private:
    static std::vector<uint8_t> Png(const Image& img)
    {
        std::vector<uint8_t> out;
        png_image pi;
        std::memset(&pi, 0, sizeof pi);
        pi.version = PNG_IMAGE_VERSION;
        pi.width = uint32_t(img.w);
        pi.height = uint32_t(img.h);
        pi.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&pi, nullptr, &size, 0, img.px.data(), 0, nullptr);
        out.resize(size);
        png_image_write_to_memory(&pi, out.data(), &size, 0, img.px.data(), 0, nullptr);
        out.resize(size);
        png_image_free(&pi);
        return out;
    }
    std::vector<PageItem> items_;
    std::vector<std::vector<uint32_t>> groupPages_;
};

// The texture groups of sprites.json ("texture_groups", the first is the
// default) and the group of each sprite ("texture_group").
struct TextureGroups {
    std::vector<std::string> names;
    std::vector<size_t> ofSprite;
};

bool TextureGroups_Read(const Manifest& m, TextureGroups* groups, std::string* error)
{
    groups->names = m.spriteDefaults.Names("texture_groups");
    if (groups->names.empty())
        groups->names = {"Default"};
    for (const Asset& s : m.sprites) {
        const std::string name = s.Text("texture_group", groups->names[0]);
        const auto it = std::find(groups->names.begin(), groups->names.end(), name);
        if (it == groups->names.end())
            return *error = "sprites.json (" + s.name + "): unknown texture group " + name, false;
        groups->ofSprite.push_back(size_t(it - groups->names.begin()));
    }
    return true;
}

void TextureGroups_Write(const Manifest& m, const TextureGroups& groups, const CAtlas& atlas,
                         gamedata::GameProject* project)
{
    gamedata::TextureGroupsRecord record;
    for (size_t g = 0; g < groups.names.size(); ++g) {
        gamedata::TextureGroupRecord r;
        r.name = groups.names[g];
        if (g < atlas.GroupPages().size())
            r.pages = atlas.GroupPages()[g];
        for (size_t i = 0; i < m.sprites.size(); ++i)
            if (groups.ofSprite[i] == g)
                r.sprites.push_back(uint32_t(i));
        // Fonts and tile sets live in the default group.
        for (size_t i = 0; g == 0 && i < m.fonts.size(); ++i)
            r.fonts.push_back(uint32_t(i));
        for (size_t i = 0; g == 0 && i < m.tilesets.size(); ++i)
            r.tilesets.push_back(uint32_t(i));
        record.groups.push_back(std::move(r));
    }
    project->code.textureGroups = std::move(record);
}

void MakeSprites(const Manifest& m, const TextureGroups& groups, CAtlas* atlas, gamedata::GameProject* project)
{
    const Asset& d = m.spriteDefaults;
    for (size_t i = 0; i < m.sprites.size(); ++i) {
        const Asset& s = m.sprites[i];
        gamedata::SpriteRecord r;
        r.name = s.name;
        r.width = std::clamp(s.Int("width", d.Int("width", 16)), 1, 1000);
        r.height = std::clamp(s.Int("height", d.Int("height", 16)), 1, 1000);
        const int frames = std::clamp(s.Int("frames", d.Int("frames", 1)), 1, 256);
        const std::string shape = s.Text("shape", d.Text("shape", "box"));
        const bool centred = s.Text("origin", "") == "centre";
        r.xorigin = s.Int("origin_x", centred ? r.width / 2 : 0);
        r.yorigin = s.Int("origin_y", centred ? r.height / 2 : 0);
        r.playbackSpeed = float(s.Int("speed", 1));
        r.playbackSpeedType = 1; // frames per game frame
        r.bboxLeft = 0, r.bboxTop = 0, r.bboxRight = r.width - 1, r.bboxBottom = r.height - 1;
        r.collisionKind = s.Text("mask", "precise") == "box" ? 0 : 1;
        const uint32_t colour = Colour(int(i));
        std::vector<std::string> rows(size_t(r.height), std::string(size_t(r.width), '.'));
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (Inside(shape, x, y, r.width, r.height))
                    rows[size_t(y)][size_t(x)] = '#';
        // A sheet whose cells the game picks: each cell outlined in a colour
        // of its own with its number (row by row from 0) written in.
        const int cellW = s.Int("cell_width", 0), cellH = s.Int("cell_height", 0);
        for (int f = 0; f < frames && cellW > 0 && cellH > 0; ++f) {
            Image img(r.width, r.height);
            const int columns = std::max(r.width / cellW, 1);
            for (int top = 0, n = 0; top + cellH <= r.height; top += cellH)
                for (int left = 0; left + cellW <= r.width; left += cellW, ++n) {
                    const uint32_t c = Colour(n + f * columns);
                    img.Fill(left, top, left + cellW - 1, top + cellH - 1, (c & 0x00FFFFFFu) | 0x40000000u);
                    img.Fill(left, top, left + cellW - 1, top, c), img.Fill(left, top + cellH - 1, left + cellW - 1, top + cellH - 1, c);
                    img.Fill(left, top, left, top + cellH - 1, c), img.Fill(left + cellW - 1, top, left + cellW - 1, top + cellH - 1, c);
                    DrawNumber(&img, left + 1, top + (cellH - 5) / 2, n, 0xFFFFFFFFu);
                }
            r.frames.push_back(atlas->Add(std::move(img), groups.ofSprite[i]));
        }
        // A solid sprite is its shape in opaque white, without outline or mark
        // (a fill that the drawing colours, a mask whose alpha cuts).
        const bool solid = s.Bool("solid", false);
        for (int f = 0; f < frames && !(cellW > 0 && cellH > 0); ++f) {
            Image img(r.width, r.height);
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    if (rows[size_t(y)][size_t(x)] != '#')
                        continue;
                    if (solid) {
                        img.Set(x, y, 0xFFFFFFFFu);
                        continue;
                    }
                    // The outline: a shape pixel with a neighbour outside the shape or the image.
                    auto out = [&](int u, int v) {
                        return u < 0 || v < 0 || u >= r.width || v >= r.height || rows[size_t(v)][size_t(u)] != '#';
                    };
                    const bool edge = out(x - 1, y) || out(x + 1, y) || out(x, y - 1) || out(x, y + 1);
                    img.Set(x, y, edge ? colour : (colour & 0x00FFFFFFu) | 0x40000000u);
                }
            if (!solid)
                DrawNumber(&img, 2, 2, f, 0xFFFFFFFFu);
            r.frames.push_back(atlas->Add(std::move(img), groups.ofSprite[i]));
        }
        if (r.collisionKind == 1)
            r.masks.push_back(gamedata::SpriteMask_FromRows(rows));
        project->sprites.push_back(std::move(r));
    }
}

int32_t SoundTone(const Asset& s)
{
    return s.Int("tone", s.placeholder || s.Bool("silent", false) ? 0 : 440);
}

// Sounds: streams are files of their own beside the data file (written by
// the gamegen program); the others are short WAV tones or silence, in the
// data file for group 0 and in "audiogroup<n>.dat" for group n.
bool MakeSounds(const Manifest& m, gamedata::GameProject* project, std::string* error)
{
    const std::vector<std::string> groups = m.soundDefaults.Names("audio_groups");
    for (const std::string& g : groups)
        project->audioGroups.push_back(g);
    for (const Asset& s : m.sounds) {
        gamedata::SoundRecord r;
        r.name = s.name;
        r.group = s.Int("group", 0);
        if (r.group < 0 || (r.group > 0 && size_t(r.group) >= groups.size()))
            return *error = "sounds.json (" + s.name + "): audio group " + std::to_string(r.group) +
                            " is not in \"audio_groups\"", false;
        if (s.Bool("stream", false)) {
            r.kind = 100;
            r.fileName = s.name + ".ogg";
            project->sounds.push_back(std::move(r));
            continue;
        }
        r.fileName = s.name + ".wav";
        r.kind = 101;
        constexpr uint32_t kRate = 22050;
        const int tone = SoundTone(s);
        std::vector<uint8_t> samples(size_t(kRate * std::clamp(s.Real("seconds", 0.1), 0.01, 10.0)), 128);
        for (size_t k = 0; tone > 0 && k < samples.size(); ++k)
            samples[k] = uint8_t(128 + 40 * std::sin(2 * M_PI * tone * double(k) / kRate));
        r.bytes = gamedata::Wav_Make(1, kRate, 8, samples);
        project->sounds.push_back(std::move(r));
    }
    return true;
}

void MakeTilesets(const Manifest& m, CAtlas* atlas, gamedata::GameProject* project)
{
    const Asset& d = m.tilesetDefaults;
    for (const Asset& t : m.tilesets) {
        gamedata::BackgroundRecord r;
        r.name = t.name;
        const int tile = std::clamp(t.Int("tile", d.Int("tile", 16)), 8, 64);
        const int columns = std::clamp(t.Int("columns", d.Int("columns", 8)), 1, 32);
        const int count = std::clamp(t.Int("tiles", d.Int("tiles", 32)), 1, 1024);
        const int rows = (count + columns - 1) / columns;
        Image img(columns * tile, rows * tile);
        for (int n = 1; n < count; ++n) { // tile 0 is the empty tile
            const int x = (n % columns) * tile, y = (n / columns) * tile;
            const uint32_t c = Colour(n);
            img.Fill(x, y, x + tile - 1, y, c), img.Fill(x, y + tile - 1, x + tile - 1, y + tile - 1, c);
            img.Fill(x, y, x, y + tile - 1, c), img.Fill(x + tile - 1, y, x + tile - 1, y + tile - 1, c);
            DrawNumber(&img, x + 2, y + 2, n, 0xFFFFFFFFu);
        }
        r.texturePageEntry = atlas->Add(std::move(img));
        r.tileWidth = r.tileHeight = uint32_t(tile);
        r.columns = uint32_t(columns);
        r.tileCount = uint32_t(count);
        r.frames.resize(size_t(count));
        for (int n = 0; n < count; ++n)
            r.frames[size_t(n)] = uint32_t(n);
        project->backgrounds.push_back(std::move(r));
    }
}

// The characters every font holds, in order: the defaults' "ranges"
// ("U+0020-U+007E", "U+C350", ...; the face's box stands in for a character
// it lacks), else "first" to "last" (32 to 126).
std::vector<int> FontCharacters(const Asset& d)
{
    std::vector<int> chars;
    auto code = [](const std::string& text) {
        const size_t at = text.rfind("U+", 0) == 0 ? 2 : 0;
        return std::clamp(int(std::strtol(text.c_str() + at, nullptr, 16)), 32, 0xFFFF);
    };
    for (const std::string& range : d.Names("ranges")) {
        const size_t dash = range.find('-');
        const int from = code(range.substr(0, dash));
        const int to = dash == std::string::npos ? from : code(range.substr(dash + 1));
        for (int ch = from; ch <= to && chars.size() < 4096; ++ch)
            chars.push_back(ch);
    }
    if (chars.empty()) {
        const int first = std::clamp(d.Int("first", 32), 32, 126), last = std::clamp(d.Int("last", 126), first, 126);
        for (int ch = first; ch <= last; ++ch)
            chars.push_back(ch);
    }
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return chars;
}

bool MakeFonts(const Manifest& m, const std::string& fontFile, CAtlas* atlas, gamedata::GameProject* project,
               std::string* error)
{
    if (m.fonts.empty())
        return true;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0)
        return *error = "FreeType does not start", false;
    if (FT_New_Face(lib, fontFile.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return *error = "cannot read the font face " + fontFile + " (scripts/setup installs fonts-dejavu-core)", false;
    }
    const Asset& d = m.fontDefaults;
    const std::vector<int> chars = FontCharacters(d);
    for (const Asset& f : m.fonts) {
        const int size = std::clamp(f.Int("size", 12), 4, 64);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        gamedata::FontRecord r;
        r.name = f.name;
        r.fontName = "DejaVu Sans";
        r.size = float(size);
        r.rangeWord = uint32_t(chars.front());
        r.last = uint32_t(chars.back());
        const int lineHeight = int(face->size->metrics.height >> 6) + 2;
        const int ascent = int(face->size->metrics.ascender >> 6);
        const int cols = 16, cell = size * 2;
        const int count = int(chars.size());
        Image sheet(cols * cell, ((count - 1) / cols + 1) * std::max(cell, lineHeight));
        const int rowHeight = std::max(cell, lineHeight);
        for (int k = 0; k < count; ++k) {
            const int ch = chars[size_t(k)];
            if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            const int cx = (k % cols) * cell + 1, cy = (k / cols) * rowHeight + 1;
            const int advance = int(g->advance.x >> 6);
            const int gw = std::min(std::max(advance, int(g->bitmap.width) + std::max(0, g->bitmap_left)), cell - 2);
            for (unsigned y = 0; y < g->bitmap.rows; ++y)
                for (unsigned x = 0; x < g->bitmap.width; ++x) {
                    const uint8_t a = g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x];
                    sheet.Set(cx + std::max(0, g->bitmap_left) + int(x), cy + ascent - g->bitmap_top + int(y),
                              uint32_t(a) << 24 | 0xFFFFFFu);
                }
            gamedata::FontGlyphRecord glyph;
            glyph.ch = uint16_t(ch);
            glyph.x = int16_t(cx), glyph.y = int16_t(cy);
            glyph.width = int16_t(std::max(gw, 1)), glyph.height = int16_t(lineHeight - 2);
            glyph.shift = int16_t(advance);
            r.glyphs.push_back(glyph);
        }
        r.entry = atlas->Add(std::move(sheet));
        project->fonts.push_back(std::move(r));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}

} // namespace

std::vector<StreamFile> Manifest_Streams(const Manifest& m)
{
    std::vector<StreamFile> out;
    for (const Asset& s : m.sounds)
        if (s.Bool("stream", false))
            out.push_back({s.name + ".ogg", double(SoundTone(s)), std::clamp(s.Real("seconds", 2.0), 0.1, 30.0)});
    return out;
}

bool Manifest_BuildProject(const Manifest& m, const std::string& fontFile, gamedata::GameProject* project,
                           std::string* error)
{
    *project = gamedata::GameProject{};
    gamedata::HeaderRecord& h = project->header;
    h.gameName = "Zeruzadu";
    h.displayName = "Zeruzadu";
    h.windowWidth = 384;
    h.windowHeight = 216;
    h.gameSpeed = 60.0f;
    project->options = gamedata::OptionsRecord{};

    CAtlas atlas;
    TextureGroups groups;
    if (!TextureGroups_Read(m, &groups, error))
        return false;
    MakeSprites(m, groups, &atlas, project);
    MakeTilesets(m, &atlas, project);
    if (!MakeFonts(m, fontFile, &atlas, project, error) || !MakeSounds(m, project, error) ||
        !Shaders_Make(m, project, error) || !Effects_Make(m, project, error) || !Curves_Make(m, project, error) ||
        !Extensions_Make(m, project, error) || !Sequences_Make(m, project, error))
        return false;
    error->clear();
    atlas.Build(project, error);
    if (!error->empty())
        return false;
    TextureGroups_Write(m, groups, atlas, project);

    const std::vector<CodeEntry> code = Manifest_CodeEntries(m);
    std::vector<gamedata::CodeRecord> entries;
    for (const CodeEntry& c : code)
        entries.push_back(gamedata::CodeRecord{c.name, {}, 0, 0, {}});
    project->code.entries = std::move(entries);

    // The script table: every function ("ovl_Script_<name>"), then every file
    // by its own name, so a script's index is its code index; the files'
    // top-level code runs at start-up in file order.
    std::vector<std::optional<gamedata::ScriptRecord>> scripts;
    std::vector<uint32_t> globalInit;
    for (const ScriptFile& f : m.scripts)
        for (const std::string& fn : f.functions)
            scripts.push_back(gamedata::ScriptRecord{"ovl_Script_" + fn, uint32_t(scripts.size())});
    for (const ScriptFile& f : m.scripts) {
        if (f.init)
            globalInit.push_back(uint32_t(scripts.size()));
        scripts.push_back(gamedata::ScriptRecord{f.file, uint32_t(scripts.size())});
    }
    int32_t codeIndex = int32_t(scripts.size());
    project->code.scripts = std::move(scripts);
    project->code.globalInit = std::move(globalInit);
    for (const ObjectAsset& o : m.objects) {
        gamedata::ObjectRecord r;
        r.name = o.name;
        r.parent = o.parent.empty() ? -1 : m.Find(0, o.parent);
        r.sprite = o.properties.count("sprite") ? m.Find(1, o.Text("sprite", "")) : -1;
        r.mask = o.properties.count("mask") ? m.Find(1, o.Text("mask", "")) : -1;
        r.visible = o.Bool("visible", true);
        r.solid = o.Bool("solid", false);
        r.persistent = o.Bool("persistent", false);
        r.depth = o.Int("depth", 0);
        r.events.resize(15);
        for (const ObjectEvent& ev : o.events)
            r.events[size_t(ev.type)].push_back({ev.subtype, codeIndex++});
        project->objects.push_back(std::move(r));
    }
    for (const RoomAsset& room : m.rooms) {
        gamedata::RoomRecord r;
        r.name = room.name;
        r.width = room.Int("width", 640);
        r.height = room.Int("height", 360);
        r.speed = 60;
        r.layers.push_back({});
        r.layers.back().name = "Instances";
        r.layers.back().id = 1;
        RoomLayout_Build(m, project->rooms.size(), &r, &h.lastInstanceId);
        h.roomOrder.push_back(uint32_t(project->rooms.size()));
        project->rooms.push_back(std::move(r));
    }
    return true;
}

} // namespace gamegen
