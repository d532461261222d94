// The atlas text: pages, each a file name line followed by "key: values"
// lines, then its regions, each a name line followed by indented "key:
// values" lines; a blank line ends a page.
#include "skeleton/skeleton_kit.h"

#include <cstdlib>
#include <cstring>

namespace {

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// "key: a, b" as the key and its comma-separated values; false for a line without a colon.
bool KeyValues(const std::string& line, std::string* key, std::vector<std::string>* values)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    *key = Trim(line.substr(0, colon));
    values->clear();
    std::string rest = line.substr(colon + 1);
    for (size_t at = 0;;) {
        const size_t comma = rest.find(',', at);
        values->push_back(Trim(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

// A number that must be whole and modest (sizes and places on a page).
bool Int(const std::string& text, int32_t* out)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v < -1000000 || v > 1000000)
        return false;
    *out = int32_t(v);
    return true;
}

bool Pair(const std::vector<std::string>& values, int32_t* a, int32_t* b)
{
    return values.size() >= 2 && Int(values[0], a) && Int(values[1], b);
}

void SetUVs(SkAtlasRegion* r, const SkAtlasPage& page)
{
    const float w = page.width > 0 ? float(page.width) : 1.0f, h = page.height > 0 ? float(page.height) : 1.0f;
    r->u = float(r->x) / w;
    r->v = float(r->y) / h;
    // A rotated region lies on the page turned by 90 degrees: its width runs down the page.
    r->u2 = float(r->x + (r->rotate ? r->height : r->width)) / w;
    r->v2 = float(r->y + (r->rotate ? r->width : r->height)) / h;
}

} // namespace

const SkAtlasRegion* CSkAtlas::FindRegion(const std::string& name) const
{
    for (const SkAtlasRegion& r : regions)
        if (r.name == name)
            return &r;
    return nullptr;
}

bool SkAtlas_Read(const char* text, size_t length, const std::string& prefix, CSkAtlas* out, std::string* error,
                  SkAtlasPageLoaded pageLoaded)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at <= length;) {
        size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        lines.push_back(std::string(text + at, end - at));
        at = end + 1;
    }
    auto fail = [&](const std::string& why, size_t line) {
        *error = "atlas line " + std::to_string(line + 1) + ": " + why;
        out->pages.clear();
        out->regions.clear();
        return false;
    };
    std::string key;
    std::vector<std::string> values;
    int32_t page = -1;
    bool pageHead = false; // reading the page's own lines
    // The page's own lines end: its file can be loaded with its size known.
    auto endPageHead = [&] {
        if (pageHead && pageLoaded != nullptr)
            pageLoaded(out, page, prefix + out->pages[size_t(page)].name);
        pageHead = false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty()) {
            endPageHead();
            page = -1;
            continue;
        }
        if (page < 0) { // a page's file name
            out->pages.push_back(SkAtlasPage{line, 0, 0, nullptr});
            page = int32_t(out->pages.size()) - 1;
            pageHead = true;
            continue;
        }
        const bool indented = lines[i][0] == ' ' || lines[i][0] == '\t';
        if (pageHead && !indented && KeyValues(line, &key, &values)) {
            if (key == "size" && !Pair(values, &out->pages[size_t(page)].width, &out->pages[size_t(page)].height))
                return fail("a page size is not two numbers", i);
            continue;
        }
        if (!indented && line.find(':') == std::string::npos) { // a region's name
            endPageHead();
            SkAtlasRegion r;
            r.name = line;
            r.page = page;
            out->regions.push_back(r);
            continue;
        }
        if (out->regions.empty() || out->regions.back().page != page || !KeyValues(line, &key, &values))
            return fail("a line outside any region", i);
        SkAtlasRegion& r = out->regions.back();
        bool ok = true;
        if (key == "rotate")
            r.rotate = values[0] == "true" || values[0] == "90";
        else if (key == "xy")
            ok = Pair(values, &r.x, &r.y);
        else if (key == "size")
            ok = Pair(values, &r.width, &r.height) && r.width >= 0 && r.height >= 0;
        else if (key == "orig")
            ok = Pair(values, &r.originalWidth, &r.originalHeight);
        else if (key == "offset")
            ok = Pair(values, &r.offsetX, &r.offsetY);
        else if (key == "index")
            ok = Int(values[0], &r.index);
        if (!ok)
            return fail("a bad value for \"" + key + "\"", i);
    }
    endPageHead();
    if (out->pages.empty())
        return fail("no pages", 0);
    for (SkAtlasRegion& r : out->regions) {
        if (r.originalWidth == 0 && r.originalHeight == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        SetUVs(&r, out->pages[size_t(r.page)]);
    }
    return true;
}
