#include "builtins/language.h"

#include "core/game_data.h"

LanguageTable g_Languages;

namespace {

uint32_t g_LanguagesLoadedInWalk = 0;

const char* TextAt(const GameDataImage& image, uint32_t reference)
{
    const char* text = nullptr;
    if (!image.Text(reference, &text))
        GameData_Fatal("Error attempting to load wad file: a text of LANG (string offset %u) lies outside the "
                       "file\n", reference);
    return text;
}

} // namespace

void Language_Load(const GameDataSpan& chunk, const GameDataImage& image)
{
    if (g_LanguagesLoadedInWalk != 0 && g_LanguagesLoadedInWalk == GameData_WalkNumber())
        GameData_Fatal("Error attempting to load wad file: a second LANG chunk\n");
    g_LanguagesLoadedInWalk = GameData_WalkNumber();
    g_Languages = LanguageTable{};
    int32_t languages = 0, entries = 0;
    if (!chunk.Read(4, &languages) || !chunk.Read(8, &entries))
        GameData_Fatal("Error attempting to load wad file: LANG (%u bytes) cannot hold its counts\n", chunk.size);
    if (languages <= 0 || entries <= 0)
        return;
    // Keys, then one record of (entries + 2) references per language.
    const uint64_t words = uint64_t(entries) + uint64_t(languages) * (uint64_t(entries) + 2);
    if (12 + 4 * words > chunk.size)
        GameData_Fatal("Error attempting to load wad file: LANG (%u bytes) cannot hold %d languages of %d "
                       "entries\n", chunk.size, languages, entries);
    GameDataSpan refs{chunk.data + 12, uint32_t(4 * words)};
    uint32_t next = 0;
    LanguageTable table;
    table.keys.resize(size_t(entries));
    for (const char*& key : table.keys)
        key = TextAt(image, refs.Word(next++));
    table.languages.resize(size_t(languages));
    for (LanguageRecord& language : table.languages) {
        language.name = TextAt(image, refs.Word(next++));
        language.region = TextAt(image, refs.Word(next++));
        language.texts.resize(size_t(entries));
        for (const char*& text : language.texts)
            text = TextAt(image, refs.Word(next++));
    }
    table.current = 0;
    g_Languages = std::move(table);
}

void Language_Install()
{
    GameData_SetChunkReader(GameData_Tag("LANG"), Language_Load);
}
