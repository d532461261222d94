#include "input/gamepad_mapping.h"

#include "data/sandbox.h"
#include "input/gamepad.h"
#include "input/gamepad_devices.h"
#include "platform/env.h"
#include "value/console.h"
#include "value/memory.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kKeys[kMappingEntries] = {
    "a",        "b",          "x",           "y",      "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",    "start",      "leftstick",   "rightstick", "dpup",     "dpdown",        "dpleft",      "dpright",
    "leftx",    "+leftx",     "-leftx",      "lefty",  "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx",  "righty",     "+righty",     "-righty", "back",
};

constexpr struct {
    const char* name;
    int32_t id;
} kPlatforms[] = {{"windows", MAPPING_WINDOWS}, {"mac os x", MAPPING_MACOSX}, {"linux", MAPPING_LINUX},
                  {"android", MAPPING_ANDROID}};

// The built-in database text (the Windows controller rows go below the comment).
constexpr char kBuiltinDatabase[] = "# Windows\n";

GamepadMapping* g_Database = nullptr;
bool g_SourcesDue = false; // the start-up sources wait for the database's first use

// A decimal number at the text, as atoi reads it but clamped to 32 bits; the end where it stopped.
int32_t Number(const char* text, const char** end)
{
    char* stop;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    *end = stop;
    return int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

void ParseValue(GamepadMappingEntry& e, const char* value)
{
    const char* p = value;
    e.flags = *p == '-' ? kMappingNegative : *p == '+' ? kMappingPositive : 0;
    if (e.flags != 0)
        ++p;
    const char* end;
    switch (*p) {
    case 'a':
        e.kind = MAPPING_AXIS;
        e.index = Number(p + 1, &end);
        if (*end == '~')
            e.flags |= kMappingTilde;
        break;
    case 'b':
        e.kind = MAPPING_BUTTON;
        e.index = Number(p + 1, &end);
        break;
    case 'h':
        e.kind = MAPPING_HAT;
        e.index = Number(p + 1, &end);
        // "h0.4": the direction bits follow the index and one separator.
        e.hatMask = *end != '\0' ? Number(end + 1, &end) : 0;
        break;
    default:
        DebugLogConsole.Output("Unable to parse gamepad mapping value - %s", value);
        break;
    }
}

void Link(GamepadMapping* m)
{
    GamepadMapping_LoadDue(); // the start-up sources come before any later mapping
    m->ownedByDatabase = true;
    m->next = g_Database;
    g_Database = m;
}

const char* PlatformName(int32_t platform)
{
    switch (platform) {
    case MAPPING_MACOSX: return "Mac OS X";
    case MAPPING_ANDROID: return "android";
    case MAPPING_LINUX: return "linux";
    default: return "Windows";
    }
}

// An entry's candidates in order: the two halves of a stick axis before the whole axis.
int Candidates(int entry, int out[3])
{
    switch (entry) {
    case MAPPING_LEFTX: case MAPPING_LEFTY: case MAPPING_RIGHTX: case MAPPING_RIGHTY:
        out[0] = entry + 1;
        out[1] = entry + 2;
        out[2] = entry;
        return 3;
    default:
        out[0] = entry;
        return 1;
    }
}

void Range(int entry, float* low, float* high)
{
    const bool stick = entry == MAPPING_LEFTX || entry == MAPPING_LEFTY || entry == MAPPING_RIGHTX ||
                       entry == MAPPING_RIGHTY;
    const bool negativeHalf = entry == MAPPING_LEFTX + 2 || entry == MAPPING_LEFTY + 2 ||
                              entry == MAPPING_RIGHTX + 2 || entry == MAPPING_RIGHTY + 2;
    *low = stick || negativeHalf ? -1.0f : 0.0f;
    *high = negativeHalf ? 0.0f : 1.0f;
}

bool InRange(int32_t index, int count) { return index >= 0 && index < count; }

} // namespace

const char* GamepadMapping_Key(int entry) { return entry >= 0 && entry < kMappingEntries ? kKeys[entry] : ""; }

GamepadMapping* GamepadMapping_Parse(const char* text)
{
    if (text == nullptr)
        return nullptr;
    std::string copy(text);
    const size_t c1 = copy.find(',');
    const size_t c2 = c1 == std::string::npos ? c1 : copy.find(',', c1 + 1);
    if (c2 == std::string::npos)
        return nullptr;
    auto* m = new GamepadMapping;
    m->guid = copy.substr(0, c1);
    m->name = copy.substr(c1 + 1, c2 - c1 - 1);
    char* field = copy.data() + c2 + 1;
    while (field != nullptr) {
        char* comma = std::strchr(field, ',');
        if (comma != nullptr)
            *comma = '\0';
        char* colon = std::strchr(field, ':');
        if (colon == nullptr)
            break; // the mapping made so far stands
        *colon = '\0';
        const char* key = field;
        const char* value = colon + 1;
        if (strcasecmp(key, "platform") == 0) {
            m->platform = MAPPING_WINDOWS; // any other name counts as Windows
            for (const auto& p : kPlatforms)
                if (strcasecmp(value, p.name) == 0)
                    m->platform = p.id;
        } else if (*value != '\0') {
            for (int i = 0; i < kMappingEntries; ++i)
                if (strcasecmp(key, kKeys[i]) == 0) {
                    ParseValue(m->entries[i], value);
                    break;
                }
        }
        field = comma != nullptr ? comma + 1 : nullptr;
    }
    return m;
}

bool GamepadMapping_AddString(const char* text)
{
    GamepadMapping* m = GamepadMapping_Parse(text);
    if (m == nullptr) {
        DebugLogConsole.Output("Unable to parse mapping string - %s\n", text != nullptr ? text : "");
        return false;
    }
    Link(m);
    return true;
}

int GamepadMapping_AddDatabase(const char* text, size_t length)
{
    if (text == nullptr)
        return 0;
    const std::string copy(text, strnlen(text, length));
    int added = 0;
    size_t at = 0;
    while (at < copy.size()) {
        at = copy.find_first_not_of("\r\n", at);
        if (at == std::string::npos)
            break;
        size_t end = copy.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = copy.size();
        const std::string line = copy.substr(at, end - at);
        at = end;
        if (line[0] == '#')
            continue;
        added += GamepadMapping_AddString(line.c_str()) ? 1 : 0;
    }
    return added;
}

int GamepadMapping_AddDatabaseFile(const char* fileName)
{
    int size = 0;
    uint8_t* data = fileName != nullptr ? LoadSave_ReadSaveOrBundleFile(fileName, &size) : nullptr;
    if (data == nullptr)
        return 0;
    const int added = GamepadMapping_AddDatabase(reinterpret_cast<const char*>(data), size_t(size));
    Memory_Free(data);
    return added;
}

GamepadMapping* GamepadMapping_FindByGUID(const uint8_t guid[16])
{
    GamepadMapping_LoadDue();
    char text[33];
    Gamepad_GuidText(guid, text);
    for (GamepadMapping* m = g_Database; m != nullptr; m = m->next)
        if (m->platform == MAPPING_WINDOWS && strcasecmp(m->guid.c_str(), text) == 0)
            return m;
    return nullptr;
}

std::string GamepadMapping_ToString(const GamepadMapping* m)
{
    std::string s = m->guid + "," + m->name + ",platform:" + PlatformName(m->platform) + ",";
    static constexpr char kLetters[] = {0, 'a', 'b', 'h'};
    for (int i = 0; i < kMappingEntries; ++i) {
        const GamepadMappingEntry& e = m->entries[i];
        if (e.kind <= MAPPING_NONE || e.kind > MAPPING_HAT)
            continue;
        s += kKeys[i];
        s += ':';
        s += kLetters[e.kind];
        s += std::to_string(e.index);
        if (e.kind == MAPPING_HAT)
            s += "." + std::to_string(e.hatMask);
        s += ',';
    }
    return s;
}

std::string GamepadMapping_DatabaseText()
{
    GamepadMapping_LoadDue();
    std::string s;
    for (const GamepadMapping* m = g_Database; m != nullptr; m = m->next)
        s += GamepadMapping_ToString(m) + "\n";
    return s;
}

GamepadMapping* GamepadMapping_Database()
{
    GamepadMapping_LoadDue();
    return g_Database;
}

void GamepadMapping_LoadDatabases()
{
    g_SourcesDue = false;
    GamepadMapping_AddDatabase(kBuiltinDatabase, sizeof kBuiltinDatabase - 1);
    GamepadMapping_AddDatabaseFile("gamecontrollerdb.txt");
    if (const auto config = Env_GetVariable("SDL_GAMECONTROLLERCONFIG"))
        GamepadMapping_AddString(config->c_str());
}

void GamepadMapping_LoadDatabasesWhenNeeded()
{
    g_SourcesDue = true;
}

void GamepadMapping_LoadDue()
{
    if (g_SourcesDue)
        GamepadMapping_LoadDatabases();
}

void GamepadMapping_FreeDatabase()
{
    g_SourcesDue = false;
    while (g_Database != nullptr) {
        GamepadMapping* m = g_Database;
        g_Database = m->next;
        delete m;
    }
}

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int entry, const float* axes, int axisCount,
                                       const float* buttons, int buttonCount, const uint32_t* hats, int hatCount)
{
    if (mapping == nullptr || entry < 0 || entry >= kMappingEntries)
        return 0.0f;
    int candidates[3];
    const int n = Candidates(entry, candidates);
    for (int c = 0; c < n; ++c) {
        const GamepadMappingEntry& e = mapping->entries[candidates[c]];
        float d;
        switch (e.kind) {
        case MAPPING_NONE:
            continue;
        case MAPPING_AXIS: {
            if (!InRange(e.index, axisCount)) {
                d = 0.0f;
                break;
            }
            const float v = axes[e.index];
            if (e.flags & kMappingPositive) {
                if (v < 0.0f)
                    continue;
                d = v;
            } else if (e.flags & kMappingNegative) {
                if (v > 0.0f)
                    continue;
                d = v + 1.0f;
            } else {
                d = (v + 1.0f) / 2.0f;
            }
            break;
        }
        case MAPPING_BUTTON:
            d = InRange(e.index, buttonCount) ? buttons[e.index] : 0.0f;
            break;
        case MAPPING_HAT:
            d = InRange(e.index, hatCount) && (hats[e.index] & uint32_t(e.hatMask)) != 0 ? 1.0f : 0.0f;
            break;
        default:
            DebugLogConsole.Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.kind);
            continue;
        }
        float low, high;
        Range(candidates[c], &low, &high);
        return low + (high - low) * d;
    }
    return 0.0f;
}

void DirectInputPad_ApplyMapping(Gamepad* pad, const float* axes, int axisCount, const float* buttons,
                                 int buttonCount, const uint32_t* hats, int hatCount)
{
    const GamepadMapping* m = pad->mapping;
    constexpr int kMaxButtons = 17 + kGamepadRawButtons, kMaxAxes = 4 + kGamepadRawAxes;
    buttonCount = std::clamp(buttonCount, 0, kGamepadRawButtons);
    axisCount = std::clamp(axisCount, 0, kGamepadRawAxes);
    float outButtons[kMaxButtons], outAxes[kMaxAxes];
    const auto value = [&](int entry) {
        return getMappedPadValueForMappingInput(m, entry, axes, axisCount, buttons, buttonCount, hats, hatCount);
    };
    for (int b = 0; b < 16; ++b)
        outButtons[b] = value(b);
    outButtons[16] = value(MAPPING_BACK);
    static constexpr int kStickEntries[4] = {MAPPING_LEFTX, MAPPING_LEFTY, MAPPING_RIGHTX, MAPPING_RIGHTY};
    for (int a = 0; a < 4; ++a)
        outAxes[a] = value(kStickEntries[a]);
    // Raw controls that no entry names follow the standard ones, in raw order.
    bool usedButton[kGamepadRawButtons] = {}, usedAxis[kGamepadRawAxes] = {};
    for (const GamepadMappingEntry& e : m->entries) {
        if (e.kind == MAPPING_BUTTON && InRange(e.index, buttonCount))
            usedButton[e.index] = true;
        else if (e.kind == MAPPING_AXIS && InRange(e.index, axisCount))
            usedAxis[e.index] = true;
    }
    int nb = 17, na = 4;
    for (int b = 0; b < buttonCount; ++b)
        if (!usedButton[b])
            outButtons[nb++] = buttons[b];
    for (int a = 0; a < axisCount; ++a)
        if (!usedAxis[a])
            outAxes[na++] = axes[a];
    pad->ResizeWithHats(nb, na, 0);
    pad->UpdateValues(outButtons, outAxes);
}

// --- the pad's mapping ------------------------------------------------------------------------------

void Gamepad::RemoveMapping()
{
    if (mapping != nullptr && !mapping->ownedByDatabase)
        delete mapping;
    mapping = nullptr;
}

void Gamepad::FindMapping(const uint8_t guidBytes[16])
{
    RemoveMapping();
    delete[] guid;
    guid = new char[33];
    Gamepad_GuidText(guidBytes, guid);
    mapping = GamepadMapping_FindByGUID(guidBytes);
    if (mapping == nullptr)
        DebugLogConsole.Output("No gamepad mapping found for GUID %s\n", guid);
}

void Gamepad::SetMappingFromString(const char* text)
{
    RemoveMapping();
    mapping = GamepadMapping_Parse(text);
}

bool Gamepad::GetMappingString(std::string* out) const
{
    if (mapping == nullptr)
        return false;
    *out = GamepadMapping_ToString(mapping);
    return true;
}
