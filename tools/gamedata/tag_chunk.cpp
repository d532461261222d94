// The TAGS and LANG chunks.
#include "gamedata/writer.h"

namespace gamedata {

void Tags_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.tags)
        return;
    const TagsRecord& t = *project.tags;
    CChunk& c = writer.AddChunk("TAGS");
    c.I32(t.version).U32(uint32_t(t.tags.size()));
    for (const std::string& tag : t.tags)
        c.Text(tag);
    Chunk_WriteSlots(writer, c, t.assets, [&](const AssetTagsRecord& a, size_t) {
        c.U32(a.key).U32(uint32_t(a.tags.size()));
        for (const std::string& tag : a.tags)
            c.Text(tag);
    });
}

void Lang_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.languages)
        return;
    const LanguagesRecord& l = *project.languages;
    CChunk& c = writer.AddChunk("LANG");
    c.U32(l.first).U32(uint32_t(l.languages.size())).U32(uint32_t(l.keys.size()));
    for (const std::string& key : l.keys)
        c.Text(key);
    for (const LanguageRecord& language : l.languages) {
        c.Text(language.name).Text(language.region);
        for (size_t i = 0; i < l.keys.size(); ++i)
            if (i < language.texts.size())
                c.Text(language.texts[i]);
            else
                c.U32(0);
    }
}

} // namespace gamedata
