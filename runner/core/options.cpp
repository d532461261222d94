#include "core/options.h"

#include "core/clock.h"
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "gfx/window_geometry.h"
#include "value/array.h"
#include "value/console.h"
#include "value/error.h"

#include "platform/dynlib.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

GameOptions g_Options;

namespace {

constexpr uint64_t Bit(int n)
{
    return uint64_t(1) << n;
}

// Bits that Options_Reset leaves alone.
constexpr uint64_t kKeptBits = Bit(OptionBit_NewAudio) | Bit(23) | Bit(24) | Bit(25) |
                               Bit(OptionBit_CollisionCompat) | Bit(OptionBit_SandboxOff) |
                               Bit(OptionBit_CopyOnWriteArrays);
constexpr uint64_t kDefaultOnBits = Bit(OptionBit_ShowCursor) | Bit(OptionBit_AltEnterSwitches) | Bit(10) |
                                    Bit(11) | Bit(12) | Bit(13) | Bit(14) | Bit(16) | Bit(18);
// The newer layout's bits that are read: 0 to 29 but 7, 19 and 26.
constexpr uint64_t kNewerReadBits = (Bit(30) - 1) & ~(Bit(7) | Bit(19) | Bit(26));

// The older layout: one 32-bit switch per bit, at these offsets.
struct OlderSwitch {
    uint32_t offset;
    int bit;
};
constexpr OlderSwitch kOlderSwitches[] = {
    {0, 0},    {4, 1},    {8, 2},    {12, 3},   {16, 4},   {24, 5},   {28, 6},   {52, 8},
    {60, 9},   {64, 10},  {68, 11},  {72, 12},  {76, 13},  {80, 14},  {88, 15},  {92, 16},
    {108, 17}, {116, 18}, {124, 20}, {128, 21}, {132, 22}, {136, 23},
};

// Where the fixed fields of each layout lie.
struct LayoutFields {
    uint32_t scale, windowColour, valueA, valueB, text, switchC, count, constants;
};
constexpr LayoutFields kNewer = {16, 20, 36, 40, 52, 56, 60, 64};
constexpr LayoutFields kOlder = {20, 32, 56, 84, 104, 112, 140, 144};

bool Fail(const char* what)
{
    ErrorConsole.Output("Options chunk OPTN: %s; the options stay as they were\n", what);
    return false;
}

int32_t ReadInt(const GameDataSpan& c, uint32_t at)
{
    int32_t v = 0;
    c.Read(at, &v);
    return v;
}

// Hands the options that the value layer acts on to it.
void Options_Publish()
{
    g_AbortOnError = g_Options.Has(OptionBit_AbortOnError);
    g_ArrayCopyOnWrite = g_Options.Has(OptionBit_CopyOnWriteArrays);
}

} // namespace

void Options_Reset()
{
    GameOptions& o = g_Options;
    o.flags = (o.flags & kKeptBits) | kDefaultOnBits;
    o.scale = 100;
    o.windowColour = 0xFFFFFF;
    o.valueA = o.valueB = 0;
    o.switchC = 255;
    o.constantNames.clear();
    o.constantValues.clear();
    o.versionMajor = o.versionMinor = 0;
    o.drawColour.reset();
    // The chunk's defaults turn error dialogs back on; "-noerrors" wins here,
    // or the option would have no lasting effect.
    g_ShowErrorDialog = !g_CommandLine.noErrors;
    Options_Publish();
}

bool Options_Load(const GameDataSpan& c)
{
    const GameDataImage& image = g_GameData.image;
    int32_t marker = 0;
    if (!c.Read(0, &marker))
        return Fail("too short");
    const bool newer = marker < 0;
    const LayoutFields& at = newer ? kNewer : kOlder;
    const bool readSwitch23 = g_GameData.header.version >= 5;

    GameOptions o = g_Options;
    if (newer) {
        int32_t version = 0;
        uint64_t flags = 0;
        if (!c.Read(4, &version) || !c.Read(8, &flags))
            return Fail("too short");
        if (version != 2) {
            ErrorConsole.Output("Options chunk OPTN: version %d is not supported (only 2)\n", version);
            return false;
        }
        uint64_t read = kNewerReadBits;
        if (!readSwitch23)
            read &= ~Bit(OptionBit_Switch23);
        o.flags = (o.flags & ~read) | (flags & read);
    } else {
        for (const OlderSwitch& s : kOlderSwitches) {
            if (s.bit == OptionBit_Switch23 && !readSwitch23)
                continue;
            o.flags = (o.flags & ~Bit(s.bit)) | (ReadInt(c, s.offset) != 0 ? Bit(s.bit) : 0);
        }
        o.flags &= ~(Bit(24) | Bit(25));
    }
    int32_t count = 0;
    if (!c.Read(at.count, &count))
        return Fail("too short for its fields");
    if (count < 0 || uint64_t(count) * 8 > c.size - at.constants)
        return Fail("its constant count runs past its end");
    if (g_CommandLine.inAWindow)
        o.flags &= ~Bit(OptionBit_FullScreen);

    o.scale = ReadInt(c, at.scale);
    o.windowColour = uint32_t(ReadInt(c, at.windowColour));
    o.valueA = ReadInt(c, at.valueA);
    o.valueB = ReadInt(c, at.valueB);
    o.switchC = ReadInt(c, at.switchC) != 0 ? 1 : 0;
    const char* text = nullptr;
    if (!image.Text(uint32_t(ReadInt(c, at.text)), &text))
        return Fail("its option text lies outside the file");
    o.text = text != nullptr ? text : "";

    // Two runner values are taken out of the constants; the rest are kept.
    std::optional<int32_t> sleepMargin;
    o.constantNames.clear();
    o.constantValues.clear();
    o.versionMajor = o.versionMinor = 0;
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        uint32_t nameAt = 0, valueAt = 0;
        c.Read(at.constants + 8 * i, &nameAt);
        c.Read(at.constants + 8 * i + 4, &valueAt);
        const char* name = nullptr;
        const char* value = nullptr;
        if (!image.Text(nameAt, &name) || !image.Text(valueAt, &value))
            return Fail("a constant's text lies outside the file");
        const std::string_view n = name != nullptr ? name : "";
        const char* v = value != nullptr ? value : "";
        if (n == "@@SleepMargin") {
            sleepMargin = Text_ReadInt(v);
        } else if (n == "@@DrawColour") {
            o.drawColour = uint32_t(std::strtoul(v, nullptr, 0)); // "0x" hex, leading 0 octal
        } else {
            o.constantNames.emplace_back(n);
            o.constantValues.emplace_back(v);
            if (n == "VersionMajor")
                o.versionMajor = Text_ReadInt(v);
            else if (n == "VersionMinor")
                o.versionMinor = Text_ReadInt(v);
        }
    }

    g_Options = std::move(o);
    Options_Publish();
    // Said once at start: with it, scripts reach every file the user can.
    if (g_Options.Has(OptionBit_SandboxOff))
        DebugLogConsole.Output("The game turns the file sandbox off: scripts may read and write files anywhere\n");
    Window_SetColour(g_Options.windowColour);
    // Read after the command line and options.ini, so the chunk's margin wins.
    if (sleepMargin)
        Timing_SetSleepMargin(*sleepMargin);
    return true;
}

// --- options.ini --------------------------------------------------------------------

const std::string* OptionsIni::Section::Find(std::string_view key) const
{
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        if (k->first == key)
            return &k->second;
    return nullptr;
}

const std::string* OptionsIni::Find(std::string_view section, std::string_view key) const
{
    for (auto s = sections.rbegin(); s != sections.rend(); ++s)
        if (s->name == section)
            return s->Find(key);
    return nullptr;
}

namespace {

class IniParser {
public:
    explicit IniParser(std::string_view text) : t_(text)
    {
        if (t_.size() > 2 && t_.substr(0, 3) == "\xEF\xBB\xBF")
            p_ = 3;
    }

    OptionsIni Run()
    {
        OptionsIni ini;
        if (!Section(&ini))
            return ini;
        while (p_ < t_.size()) {
            std::string key, value;
            const size_t before = p_;
            if (Key(&key, &value)) {
                ini.sections.back().keys.emplace_back(std::move(key), std::move(value));
            } else if (p_ < t_.size() && t_[p_] == '[') {
                if (!Section(&ini))
                    break;
            } else if (p_ == before) {
                break; // no progress: nothing more to read
            }
        }
        return ini;
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsTrim(char c) { return IsBlank(c) || c == '#' || c == ';'; }

    // Skips blanks and comments; true when a line break was passed.
    bool SkipBlanks()
    {
        bool newline = false;
        while (p_ < t_.size()) {
            const char c = t_[p_];
            if (c == '#' || c == ';') {
                while (p_ < t_.size() && t_[p_] != '\n')
                    ++p_;
                continue;
            }
            if (!IsBlank(c))
                break;
            newline |= c == '\n';
            ++p_;
        }
        return newline;
    }

    bool Section(OptionsIni* ini)
    {
        SkipBlanks();
        const size_t open = t_.find('[', p_);
        if (open == std::string_view::npos)
            return false;
        const size_t close = t_.find(']', open + 1);
        if (close == std::string_view::npos)
            return false;
        ini->sections.push_back({std::string(t_.substr(open + 1, close - open - 1)), {}});
        p_ = close + 1;
        return true;
    }

    bool Key(std::string* key, std::string* value)
    {
        SkipBlanks();
        if (p_ >= t_.size() || t_[p_] == '[')
            return false;
        const size_t eq = t_.find('=', p_);
        if (eq == std::string_view::npos) {
            p_ = t_.size();
            return false;
        }
        size_t keyEnd = eq;
        while (keyEnd > p_ && IsTrim(t_[keyEnd - 1]))
            --keyEnd;
        *key = t_.substr(p_, keyEnd - p_);
        p_ = eq + 1;
        if (SkipBlanks())
            return false; // "key=" with nothing after it on its line
        if (p_ < t_.size() && (t_[p_] == '"' || t_[p_] == '\'')) {
            const char quote = t_[p_++];
            const size_t start = p_;
            while (p_ < t_.size() && t_[p_] != quote && t_[p_] != '\r' && t_[p_] != '\n')
                ++p_;
            *value = t_.substr(start, p_ - start);
            while (p_ < t_.size() && t_[p_] != '\n')
                ++p_;
            return true;
        }
        const size_t start = p_;
        while (p_ < t_.size() && t_[p_] != ';' && t_[p_] != '#' && t_[p_] != '\r' && t_[p_] != '\n')
            ++p_;
        size_t end = p_;
        while (end > start && (t_[end - 1] == ' ' || t_[end - 1] == '\t'))
            --end;
        *value = t_.substr(start, end - start);
        return true;
    }

    std::string_view t_;
    size_t p_ = 0;
};

} // namespace

OptionsIni OptionsIni_Parse(std::string_view text)
{
    return IniParser(text).Run();
}

bool OptionsIni_Load(const std::string& path, OptionsIni* ini)
{
    if (!File_Exists(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *ini = OptionsIni_Parse(text);
    return true;
}

bool OptionsIni_Flag(const std::string& value)
{
    if (value == "True")
        return true;
    if (value == "False")
        return false;
    return Text_ReadInt(value.c_str()) != 0;
}

void ReadPreGraphicsOptions(const OptionsIni& ini)
{
    for (auto s = ini.sections.rbegin(); s != ini.sections.rend(); ++s)
        if (const std::string* file = s->Find("PreGraphicsInitFile")) {
            const std::string* arg = s->Find("PreGraphicsInitArg");
            Extension_CallPreGraphicsInit(*file, "PreGraphicsInitialisation", arg ? *arg : std::string());
        }

    CommandLineSettings& cl = g_CommandLine;
    if (!cl.vertexBufferMethodFixed)
        if (const std::string* v = ini.Find("Windows", "VertexBufferMethod")) {
            const int32_t method = Text_ReadInt(v->c_str());
            if (method >= VertexBuffer_Single && method <= VertexBuffer_None)
                cl.vertexBufferMethod = method;
        }
    if (!cl.alternateSyncFixed)
        if (const std::string* v = ini.Find("Windows", "AlternateSyncMethod"))
            cl.alternateSync = Text_ReadInt(v->c_str()) != 0;
    if (!cl.sleepMarginSet)
        if (const std::string* v = ini.Find("Windows", "SleepMargin")) {
            const int32_t margin = Text_ReadInt(v->c_str());
            Timing_SetSleepMargin(margin < 0 ? 0 : margin);
        }
}

int Extension_CallPreGraphicsInit(const std::string& files, const char* function, const std::string& argument)
{
    const std::string dir = Path_GetDirectory(GetExecutablePath(), true);
    size_t from = 0;
    while (from <= files.size()) {
        size_t bar = files.find('|', from);
        if (bar == std::string::npos)
            bar = files.size();
        const std::string name = files.substr(from, bar - from);
        from = bar + 1;
        if (name.empty())
            continue;
        // options.ini lies beside the game, which may come from anywhere: it
        // must not be able to make the program load code from elsewhere.
        const std::string file = DynLib_FileName(name.c_str());
        if (file.empty() || file == ".") {
            DebugLogConsole.Output("Not loading \"%s\": a pre-graphics library is loaded only from the program's "
                                   "directory, by its file name\n", name.c_str());
            continue;
        }
        if (!File_Exists(dir + file))
            continue;
        std::string why;
        void* library = DynLib_Open(dir, name.c_str(), &why);
        if (library == nullptr) {
            DebugLogConsole.Output("Failed to load %s: %s\n", (dir + file).c_str(), why.c_str());
            return -1;
        }
        // The library stays loaded: what its entry set up may still be used.
        using Entry = void (*)(const char*);
        auto entry = reinterpret_cast<Entry>(DynLib_Symbol(library, function));
        if (entry == nullptr)
            return -1;
        entry(argument.c_str());
        return 0;
    }
    DebugLogConsole.Output("Failed to initialized extension, tried files: %s.\n", files.c_str());
    return -1;
}
