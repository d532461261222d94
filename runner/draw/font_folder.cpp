// The system's font folders: where font_add looks for a font that is
// neither in the save area nor among the game's files. A name is taken as a
// file name (".ttf" added when that is missing), else as a face's family
// name. Names that would leave the folders are refused.
#include "draw/font_cache.h"

#include "platform/env.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxFilesLooked = 4000; // a bound on the walk of the folders

std::vector<fs::path> Roots()
{
    std::vector<fs::path> roots;
    const std::string home = Env_GetVariable("HOME").value_or("");
    const std::string data = Env_GetVariable("XDG_DATA_HOME").value_or("");
    if (!data.empty())
        roots.emplace_back(fs::path(data) / "fonts");
    if (!home.empty()) {
        roots.emplace_back(fs::path(home) / ".local/share/fonts");
        roots.emplace_back(fs::path(home) / ".fonts");
    }
    roots.emplace_back("/usr/local/share/fonts");
    roots.emplace_back("/usr/share/fonts");
    return roots;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool FontFile(const fs::path& p)
{
    const std::string ext = Lower(p.extension().string());
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

// Walks the font files of every folder until visit answers true.
template <class Visit>
std::string Walk(Visit visit)
{
    int looked = 0;
    for (const fs::path& root : Roots()) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end && looked < kMaxFilesLooked; it.increment(ec)) {
            if (!it->is_regular_file(ec) || !FontFile(it->path()))
                continue;
            ++looked;
            if (visit(it->path()))
                return it->path().string();
        }
    }
    return "";
}

} // namespace

std::string FontFolder_Find(const char* name)
{
    const std::string wanted = name != nullptr ? name : "";
    if (wanted.empty() || wanted.find('/') != std::string::npos || wanted.find('\\') != std::string::npos ||
        wanted.find("..") != std::string::npos)
        return "";
    // By file name, as given and with ".ttf".
    const std::string asFile = Lower(wanted), withTtf = Lower(wanted + ".ttf");
    std::string found = Walk([&](const fs::path& p) {
        const std::string file = Lower(p.filename().string());
        return file == asFile || file == withTtf;
    });
    if (!found.empty())
        return found;
    // By family name: the regular style first, else any style of the family.
    FT_Library library = static_cast<FT_Library>(Fonts_FreeTypeLibrary());
    if (library == nullptr)
        return "";
    std::string anyStyle;
    found = Walk([&](const fs::path& p) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, p.c_str(), 0, &face) != 0)
            return false;
        const bool family = face->family_name != nullptr && Lower(face->family_name) == asFile;
        const std::string style = face->style_name != nullptr ? Lower(face->style_name) : "";
        FT_Done_Face(face);
        if (family && anyStyle.empty())
            anyStyle = p.string();
        return family && (style == "regular" || style == "book");
    });
    return !found.empty() ? found : anyStyle;
}
