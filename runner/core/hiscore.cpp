#include "core/hiscore.h"

#include "core/filesystem.h"
#include "core/paths.h"
#include "value/console.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

HighScoreEntry g_Table[kHighScoreCount];
bool g_Changed = false;
int g_LastPosition = 0;

constexpr uint32_t kMaxNameLength = 256;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(v >> (8 * b)));
}

bool GetU32(const std::vector<uint8_t>& in, size_t at, size_t end, uint32_t* v)
{
    if (at > end || end - at < 4)
        return false;
    *v = uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
    return true;
}

std::string SavePath()
{
    const std::string& dir = GetSaveDirectory();
    return dir.empty() ? std::string() : dir + "hiscore.dat";
}

} // namespace

void HighScore_Clear()
{
    for (HighScoreEntry& e : g_Table)
        e = HighScoreEntry{"<nobody>", 0};
}

void HighScore_Add(const char* name, int32_t value)
{
    int at = 0;
    while (at < kHighScoreCount && g_Table[at].value >= value)
        ++at;
    if (at == kHighScoreCount)
        return;
    for (int i = kHighScoreCount - 1; i > at; --i)
        g_Table[i] = std::move(g_Table[i - 1]);
    g_Table[at] = HighScoreEntry{name != nullptr ? name : "", value};
    g_LastPosition = at + 1;
    g_Changed = true;
}

const char* HighScore_GetName(int position)
{
    return position >= 1 && position <= kHighScoreCount ? g_Table[position - 1].name.c_str() : "";
}

int32_t HighScore_GetValue(int position)
{
    return position >= 1 && position <= kHighScoreCount ? g_Table[position - 1].value : 0;
}

int HighScore_LastPosition()
{
    return g_LastPosition;
}

bool HighScore_Changed()
{
    return g_Changed;
}

std::vector<uint8_t> HighScore_Encode()
{
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    PutU32(out, 0);
    for (const HighScoreEntry& e : g_Table) {
        // Every entry keeps its value: an empty name must not lose its score.
        PutU32(out, uint32_t(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.resize(out.size() + (4 - e.name.size() % 4) % 4, 0xF0);
        PutU32(out, uint32_t(e.value));
    }
    for (int b = 0; b < 4; ++b)
        out[4 + b] = uint8_t(out.size() >> (8 * b));
    return out;
}

bool HighScore_Decode(const std::vector<uint8_t>& in, HighScoreEntry (&table)[kHighScoreCount], std::string* reason)
{
    uint32_t total = 0;
    if (in.size() < 8 || std::memcmp(in.data(), "HISC", 4) != 0) {
        *reason = "it does not begin with HISC";
        return false;
    }
    GetU32(in, 4, in.size(), &total);
    if (total < 8 || total > in.size()) {
        *reason = "its stored length " + std::to_string(total) + " does not fit its " + std::to_string(in.size()) +
                  " bytes";
        return false;
    }
    size_t at = 8;
    for (int i = 0; i < kHighScoreCount; ++i) {
        uint32_t length = 0, value = 0;
        if (!GetU32(in, at, total, &length) || length > kMaxNameLength) {
            *reason = "entry " + std::to_string(i + 1) + " has no valid name length";
            return false;
        }
        at += 4;
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        if (!GetU32(in, at + padded, total, &value)) {
            *reason = "entry " + std::to_string(i + 1) + " runs past the end";
            return false;
        }
        table[i] = HighScoreEntry{std::string(reinterpret_cast<const char*>(in.data() + at), length), int32_t(value)};
        at += padded + 4;
    }
    return true;
}

bool HighScore_LoadFrom(const std::string& path)
{
    g_Changed = false;
    if (path.empty() || !File_Exists(path))
        return false;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Decoded aside and taken whole: a damaged file changes no entry.
    HighScoreEntry table[kHighScoreCount];
    std::string reason;
    if (file.bad() || !HighScore_Decode(bytes, table, &reason)) {
        DebugLogConsole.Output("High scores: %s is damaged (%s); it is ignored\n", path.c_str(),
                               file.bad() ? "it cannot be read" : reason.c_str());
        return false;
    }
    for (int i = 0; i < kHighScoreCount; ++i)
        g_Table[i] = std::move(table[i]);
    return true;
}

bool HighScore_SaveTo(const std::string& path)
{
    g_Changed = false;
    if (path.empty())
        return false;
    Directory_Create(Path_GetDirectory(path, false));
    const std::vector<uint8_t> bytes = HighScore_Encode();
    return File_ReplaceWhole(path, bytes.data(), bytes.size());
}

void HighScore_Load()
{
    HighScore_LoadFrom(SavePath());
}

void HighScore_Save()
{
    if (g_Changed)
        HighScore_SaveTo(SavePath());
    g_Changed = false;
}
