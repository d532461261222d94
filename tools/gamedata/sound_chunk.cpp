// The SOND chunk: {count, record offsets}; each record {name, kind, 0, file
// name, 0, volume, 0, group, AUDO index}. The AUDO chunk: {count, entry
// offsets}; each entry {byte count, bytes}, 4-aligned.
#include "gamedata/writer.h"

#include <cstring>
#include <map>

namespace gamedata {

namespace {

// The file a sound's bytes go to: its group's, or the game data's (group 0)
// when there are no groups.
int32_t FileGroup(const GameProject& project, const SoundRecord& s)
{
    return project.audioGroups.empty() ? 0 : s.group;
}

// The AUDO index of each record: its own entry, counted within its file,
// when it brings bytes.
std::vector<int32_t> AudoIndices(const GameProject& project)
{
    std::vector<int32_t> indices;
    std::map<int32_t, int32_t> next;
    for (const SoundRecord& s : project.sounds)
        indices.push_back(s.bytes ? next[FileGroup(project, s)]++ : s.audoIndex);
    return indices;
}

// The byte entries of one file, in record order.
std::vector<const std::vector<uint8_t>*> Entries(const GameProject& project, int32_t group)
{
    std::vector<const std::vector<uint8_t>*> entries;
    for (const SoundRecord& s : project.sounds)
        if (s.bytes && FileGroup(project, s) == group)
            entries.push_back(&*s.bytes);
    return entries;
}

} // namespace

void Sound_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.sounds.empty())
        return;
    CChunk& c = writer.AddChunk("SOND");
    const std::vector<int32_t> audo = AudoIndices(project);
    Chunk_WriteSlots(writer, c, project.sounds, [&](const SoundRecord& s, size_t i) {
        c.TextOrNone(s.name).I32(s.kind).U32(0).TextOrNone(s.fileName).U32(0).F32(s.volume).U32(0);
        c.I32(s.group).I32(audo[i]);
    });
}

void Audo_Write(CGameDataWriter& writer, const GameProject& project)
{
    const std::vector<const std::vector<uint8_t>*> entries = Entries(project, 0);
    if (entries.empty())
        return;
    CChunk& c = writer.AddChunk("AUDO");
    Chunk_WriteSlots(
        writer, c, entries,
        [&](const std::vector<uint8_t>* e, size_t) { c.U32(uint32_t(e->size())).Raw(*e); }, 4);
}

void Agrp_Write(CGameDataWriter& writer, const GameProject& project)
{
    if (project.audioGroups.empty())
        return;
    CChunk& c = writer.AddChunk("AGRP");
    Chunk_WriteSlots(writer, c, project.audioGroups, [&](const auto& name, size_t) { c.TextOrNone(name); });
}

std::vector<uint8_t> AudioGroupFile_Build(const GameProject& project, int32_t group)
{
    const std::vector<const std::vector<uint8_t>*> entries = Entries(project, group);
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto patch = [&out](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i)); };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("FORM");
    u32(0);
    tag("AUDO");
    u32(0);
    const size_t chunkStart = out.size();
    u32(uint32_t(entries.size()));
    const size_t table = out.size();
    for (size_t i = 0; i < entries.size(); ++i)
        u32(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        while (out.size() % 4 != 0)
            out.push_back(0);
        patch(table + 4 * i, uint32_t(out.size()));
        u32(uint32_t(entries[i]->size()));
        out.insert(out.end(), entries[i]->begin(), entries[i]->end());
    }
    patch(12, uint32_t(out.size() - chunkStart));
    patch(4, uint32_t(out.size() - 8));
    return out;
}

std::vector<uint8_t> Wav_Make(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&out](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint16_t block = uint16_t(channels * bits / 8);
    tag("RIFF");
    u32(uint32_t(4 + 24 + 8 + samples.size() + (samples.size() & 1)));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(bits);
    tag("data");
    u32(uint32_t(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    if ((samples.size() & 1) != 0)
        out.push_back(0);
    return out;
}

} // namespace gamedata
