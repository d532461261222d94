// Emitters of the code chunks (CODE, VARI, FUNC), of the lists of code
// indices and names (SCPT, GLOB, OVEN, FEAT) and of the texture pages
// (TPAG, TXTR); also "options.ini" and the debug-information file.
#include "gamedata/writer.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace gamedata {

namespace {

bool NewCodeFormat(const GameProject& project)
{
    return project.header.version >= 15;
}

// {u32 count, count u32 words}.
void WordList(CGameDataWriter& writer, const char* tag, const std::vector<uint32_t>& words)
{
    CChunk& c = writer.AddChunk(tag);
    c.U32(uint32_t(words.size()));
    for (uint32_t w : words)
        c.U32(w);
}

// Where each code entry's words start in the CODE chunk.
std::vector<uint32_t> CodePositions(const std::vector<CodeRecord>& code, bool newFormat)
{
    std::vector<uint32_t> at(code.size());
    uint32_t next = 4 + 4 * uint32_t(code.size()) + (newFormat ? 20 * uint32_t(code.size()) : 0);
    for (size_t i = 0; i < code.size(); ++i) {
        at[i] = next + (newFormat ? 0 : 8);
        next = at[i] + 4 * uint32_t(code[i].words.size());
    }
    return at;
}

// The key of a reference chain's first place.
std::string ChainKey(bool function, const std::string& name)
{
    return (function ? "func:" : "var:") + name;
}

// How many references of each name (variables or functions) the code holds.
std::map<std::string, uint32_t> ReferenceCounts(const GameProject& project, bool functions)
{
    std::map<std::string, uint32_t> counts;
    if (project.code.entries)
        for (const CodeRecord& code : *project.code.entries)
            for (const CodeReference& r : code.references)
                if (r.function == functions)
                    ++counts[r.name];
    return counts;
}

// The chain's count and the offset of its first place (0 without references).
void ChainHead(CGameDataWriter& writer, CChunk& c, std::map<std::string, uint32_t>& counts, bool function,
               const std::string& name)
{
    const uint32_t n = counts[name];
    c.U32(n);
    if (n != 0)
        c.Ref(writer.NamedLabel(ChainKey(function, name)));
    else
        c.U32(0);
}

struct Chain {
    std::vector<std::pair<uint32_t, const CodeReference*>> places; // chunk position of the word the offset names
};

} // namespace

void Feat_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.features)
        return;
    CChunk& c = writer.AddChunk("FEAT");
    c.U32(uint32_t(project.code.features->size()));
    for (const auto& name : *project.code.features)
        c.TextOrNone(name);
}

void Scpt_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.scripts)
        return;
    CChunk& c = writer.AddChunk("SCPT");
    std::vector<Label> slots;
    for (const auto& s : *project.code.scripts)
        slots.push_back(s ? writer.NewLabel() : Label{});
    c.List(slots);
    for (size_t i = 0; i < slots.size(); ++i)
        if (const auto& s = (*project.code.scripts)[i]) {
            c.Bind(slots[i]);
            c.Text(s->name).U32(s->codeIndex);
        }
}

void Glob_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.code.globalInit)
        WordList(writer, "GLOB", *project.code.globalInit);
}

void Oven_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.code.gameEnd)
        WordList(writer, "OVEN", *project.code.gameEnd);
}

void Tpag_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.texturePageEntries)
        return;
    CChunk& c = writer.AddChunk("TPAG");
    std::vector<Label> slots;
    for (size_t i = 0; i < project.code.texturePageEntries->size(); ++i)
        slots.push_back(writer.NamedLabel("tpag:" + std::to_string(i)));
    c.List(slots);
    for (size_t i = 0; i < slots.size(); ++i) {
        const TexturePageEntry& e = (*project.code.texturePageEntries)[i];
        c.Bind(slots[i]);
        for (uint16_t f : e.fields)
            c.U16(f);
        c.U16(uint16_t(e.page));
    }
}

void Code_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.entries)
        return;
    const std::vector<CodeRecord>& code = *project.code.entries;
    const bool newFormat = NewCodeFormat(project);
    const std::vector<uint32_t> at = CodePositions(code, newFormat);

    // The reference chains, in file order, and the words they patch.
    std::map<std::string, Chain> chains;
    std::vector<std::vector<uint32_t>> words;
    for (size_t i = 0; i < code.size(); ++i) {
        words.push_back(code[i].words);
        for (const CodeReference& r : code[i].references)
            chains[ChainKey(r.function, r.name)].places.emplace_back(at[i] + 4 * r.word, &r);
    }
    for (auto& [key, chain] : chains) {
        std::sort(chain.places.begin(), chain.places.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < chain.places.size(); ++k) {
            const auto [position, r] = chain.places[k];
            const int64_t distance = k + 1 < chain.places.size() ? int64_t(chain.places[k + 1].first) - position : 0;
            // The patched word and the entry that holds it.
            const uint32_t wordAt = position + (!r->function || !newFormat ? 4 : 0);
            const auto entry = std::upper_bound(at.begin(), at.end(), wordAt) - at.begin() - 1;
            if (entry < 0 || (wordAt - at[size_t(entry)]) / 4 >= words[size_t(entry)].size())
                throw std::out_of_range("code reference outside its entry: " + r->name);
            const uint32_t index = (wordAt - at[size_t(entry)]) / 4;
            uint32_t value;
            if (r->function)
                value = uint32_t(distance);
            else if (newFormat)
                value = (r->topBits & 0xF8000000u) | (uint32_t(distance) & 0x0FFFFFFFu);
            else
                value = (r->topBits & 0xE0000000u) | (uint32_t(distance) & 0x1FFFFFFFu);
            words[size_t(entry)][index] = value;
        }
    }

    CChunk& c = writer.AddChunk("CODE");
    std::vector<Label> bodies;
    Chunk_WriteSlots(writer, c, code, [&](const CodeRecord& r, size_t i) {
        c.Text(r.name).U32(4 * uint32_t(r.words.size()));
        if (newFormat) {
            bodies.push_back(writer.NewLabel());
            c.U16(r.localCount).U16(r.argumentWord).RelRef(bodies.back()).U32(0);
        } else {
            for (uint32_t w : words[i])
                c.U32(w);
        }
    });
    for (size_t i = 0; newFormat && i < code.size(); ++i) {
        c.Bind(bodies[i]);
        for (uint32_t w : words[i])
            c.U32(w);
    }
    for (const auto& [key, chain] : chains)
        c.BindAt(writer.NamedLabel(key), chain.places.front().first);
}

void Vari_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.variables)
        return;
    const VariablesRecord& v = *project.code.variables;
    const bool newFormat = NewCodeFormat(project);
    std::map<std::string, uint32_t> counts = ReferenceCounts(project, false);
    CChunk& c = writer.AddChunk("VARI");
    if (newFormat)
        c.U32(v.nameCount).U32(v.instanceNameCount).U32(v.flags);
    for (const VariableRecord& r : v.variables) {
        c.Text(r.name);
        if (newFormat)
            c.I32(r.instanceKind).I32(r.id);
        ChainHead(writer, c, counts, false, r.name);
    }
}

void Func_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.functions)
        return;
    const FunctionsRecord& f = *project.code.functions;
    const bool newFormat = NewCodeFormat(project);
    std::map<std::string, uint32_t> counts = ReferenceCounts(project, true);
    CChunk& c = writer.AddChunk("FUNC");
    if (newFormat)
        c.U32(uint32_t(f.names.size()));
    for (const std::string& name : f.names) {
        c.Text(name);
        ChainHead(writer, c, counts, true, name);
    }
    if (!newFormat)
        return;
    c.U32(uint32_t(f.codeLocals.size()));
    for (const CodeLocalsRecord& r : f.codeLocals) {
        c.U32(uint32_t(r.locals.size())).Text(r.codeName);
        for (size_t i = 0; i < r.locals.size(); ++i)
            c.U32(uint32_t(i)).Text(r.locals[i]);
    }
}

void Txtr_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.texturePages)
        return;
    const std::vector<TexturePage>& pages = *project.code.texturePages;
    CChunk& c = writer.AddChunk("TXTR");
    std::vector<Label> records, data;
    for (size_t i = 0; i < pages.size(); ++i) {
        records.push_back(writer.NewLabel());
        data.push_back(pages[i].data ? writer.NewLabel() : Label{});
    }
    c.List(records);
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePage& p = pages[i];
        c.Bind(records[i]);
        c.U32(p.flags).U32(p.extraCount).U32(p.data ? uint32_t(p.data->size()) : p.dataLength);
        c.U32(p.width).U32(p.height).U32(p.groupIndex).Ref(data[i]);
    }
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].data) {
            c.Align(4);
            c.Bind(data[i]);
            c.Raw(*pages[i].data);
        }
}

void Tgin_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.textureGroups)
        return;
    const TextureGroupsRecord& t = *project.code.textureGroups;
    CChunk& c = writer.AddChunk("TGIN");
    c.U32(t.version);
    Chunk_WriteSlots(writer, c, t.groups, [&](const TextureGroupRecord& g, size_t) {
        const std::vector<uint32_t>* lists[4] = {&g.pages, &g.sprites, &g.fonts, &g.tilesets};
        Label at[4];
        c.Text(g.name).TextOrNone(g.directory).TextOrNone(g.extension).U32(g.loadMode);
        for (Label& l : at)
            c.Ref(l = writer.NewLabel());
        for (int k = 0; k < 4; ++k) {
            c.Bind(at[k]);
            c.U32(uint32_t(lists[k]->size()));
            for (uint32_t v : *lists[k])
                c.U32(v);
        }
    });
}

void Embi_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (!project.code.embeddedImages)
        return;
    CChunk& c = writer.AddChunk("EMBI");
    c.U32(1).U32(uint32_t(project.code.embeddedImages->size()));
    for (const auto& [name, entry] : *project.code.embeddedImages)
        c.Text(name).Ref(writer.NamedLabel("tpag:" + std::to_string(entry)));
}

std::string OptionsIni_Write(const IniRecord& ini)
{
    std::string text;
    for (const auto& [section, keys] : ini.sections) {
        text += "[" + section + "]\n";
        for (const auto& [key, value] : keys)
            text += key + "=" + value + "\n";
    }
    return text;
}

std::vector<uint8_t> DebugInfo_Build(const DebugInfoRecord& info)
{
    CGameDataWriter writer;
    // DBGI: a record number per code index, then the records' offsets.
    CChunk& dbgi = writer.AddChunk("DBGI");
    std::vector<Label> records;
    dbgi.U32(uint32_t(info.lineTables.size()));
    for (const auto& table : info.lineTables) {
        dbgi.U32(uint32_t(records.size()));
        records.push_back(table ? writer.NewLabel() : Label{});
    }
    dbgi.List(records);
    for (size_t i = 0; i < records.size(); ++i)
        if (const auto& table = info.lineTables[i]) {
            dbgi.Bind(records[i]);
            dbgi.U32(uint32_t(table->size()));
            for (uint32_t w : *table)
                dbgi.U32(w);
        }
    // SCPT: per code index the offset of a word holding the source text's offset.
    CChunk& scpt = writer.AddChunk("SCPT");
    std::vector<Label> holders;
    scpt.U32(uint32_t(info.sources.size()));
    for (const auto& source : info.sources) {
        holders.push_back(source ? writer.NewLabel() : Label{});
        scpt.Ref(holders.back());
    }
    for (size_t i = 0; i < holders.size(); ++i)
        if (const auto& source = info.sources[i]) {
            scpt.Bind(holders[i]);
            scpt.Text(*source);
        }
    CChunk& inst = writer.AddChunk("INST");
    Chunk_WriteSlots(writer, inst, info.instances, [&](const auto& record, size_t) { inst.Raw(record); });
    writer.AddStringTable();
    return writer.Finish();
}

} // namespace gamedata
