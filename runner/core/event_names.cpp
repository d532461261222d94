#include "core/event_names.h"

#include "value/error.h"

#include <cstdio>
#include <iterator>

namespace {

struct Named {
    int code;
    const char* name;
};

// Codes named by a format: code - offset fills it.
struct Numbered {
    int from, to;
    const char* format;
    int offset;
};

// The name of a code: from the table, else from the first range that holds
// it (formatted into `buffer`), else "<unknown>".
template <size_t N>
const char* NameOf(const Named (&table)[N], int code, const Numbered* ranges = nullptr, size_t rangeCount = 0,
                   char* buffer = nullptr, size_t size = 0)
{
    for (const Named& n : table)
        if (n.code == code)
            return n.name;
    for (size_t i = 0; i < rangeCount; ++i)
        if (code >= ranges[i].from && code <= ranges[i].to) {
            std::snprintf(buffer, size, ranges[i].format, code - ranges[i].offset);
            return buffer;
        }
    return "<unknown>";
}

constexpr Named kKeys[] = {
    {0, "<no key>"},   {1, "<any key>"},    {8, "<Backspace>"},  {9, "<Tab>"},        {13, "<Enter>"},
    {16, "<Shift>"},   {17, "<Ctrl>"},      {18, "<Alt>"},       {27, "<Escape>"},    {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},       {36, "<Home>"},      {37, "<Left>"},
    {38, "<Up>"},      {39, "<Right>"},     {40, "<Down>"},      {45, "<Insert>"},    {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"},   {109, "Keypad -"},   {110, "Keypad ."},   {111, "Keypad /"},
};

constexpr Named kMouse[] = {
    {0, "Left Button"},          {1, "Right Button"},         {2, "Middle Button"},
    {3, "No Button"},            {4, "Left Pressed"},         {5, "Right Pressed"},
    {6, "Middle Pressed"},       {7, "Left Released"},        {8, "Right Released"},
    {9, "Middle Released"},      {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},     {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},
    {19, "Joystick 1 Down"},     {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"},
    {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"}, {25, "Joystick 1 Button 5"},
    {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},     {32, "Joystick 2 Right"},    {33, "Joystick 2 Up"},
    {34, "Joystick 2 Down"},     {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"},
    {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"}, {40, "Joystick 2 Button 5"},
    {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"},    {51, "Glob Right Button"},   {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"},   {54, "Glob Right Pressed"},  {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"},  {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"},      {61, "Mouse Wheel Down"},
};

constexpr Named kOtherEvents[] = {
    {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},      {3, "Game End"},
    {4, "Room Start"},       {5, "Room End"},           {6, "No More Lives"},   {7, "Animation End"},
    {8, "End Of Path"},      {9, "No More Health"},     {30, "Close Button"},   {58, "Animation Update"},
};

constexpr Named kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"},    {62, "HTTP"},         {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},           {68, "Networking"},   {69, "Steam"},
    {70, "Social"},       {71, "Push"},            {72, "Save-Load"},    {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},  {80, "Audio Playback Ended"},
};

constexpr Numbered kKeyRanges[] = {
    {'0', '9', "%c-key", 0}, {'A', 'Z', "%c-key", 0}, {96, 105, "Keypad-%d", 96}, {112, 123, "F%d", 111},
};
constexpr Numbered kOtherRanges[] = {
    {10, 25, "User Defined %d", 10}, {40, 47, "Outside View %d", 40}, {50, 57, "Boundary View %d", 50},
};

char g_KeyText[64];
char g_EventText[512];
char g_OtherText[32];

} // namespace

const char* KeyName_Describe(int code)
{
    return NameOf(kKeys, code, kKeyRanges, std::size(kKeyRanges), g_KeyText, sizeof g_KeyText);
}

const char* MouseEventName(int subtype)
{
    return NameOf(kMouse, subtype);
}

const char* OtherEventName(int subtype)
{
    return NameOf(kOtherEvents, subtype, kOtherRanges, std::size(kOtherRanges), g_OtherText, sizeof g_OtherText);
}

const char* AsyncEventName(int subtype)
{
    return NameOf(kAsync, subtype);
}

const char* EventName_Describe(int type, int subtype)
{
    char* out = g_EventText;
    const size_t size = sizeof g_EventText;
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, size, "Alarm Event for alarm %d", subtype); break;
    case 3: std::snprintf(out, size, " Step Event%d", subtype); break;
    case 4: {
        // The object's name comes from the object table, through the error hooks.
        const char* name = g_ErrorHooks.objectName != nullptr ? g_ErrorHooks.objectName(subtype) : nullptr;
        std::snprintf(out, size, " Step Event%s", name != nullptr ? name : "");
        break;
    }
    case 5: std::snprintf(out, size, "Keyboard Event for %s Key", KeyName_Describe(subtype)); break;
    case 6: std::snprintf(out, size, "Mouse Event for %s", MouseEventName(subtype)); break;
    case 7:
        if (subtype > 59)
            std::snprintf(out, size, "Async Event: %s", AsyncEventName(subtype));
        else
            std::snprintf(out, size, "Other Event: %s", OtherEventName(subtype));
        break;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, size, "Key Press Event for %s Key", KeyName_Describe(subtype)); break;
    case 10: std::snprintf(out, size, "Key Release Event for %s Key", KeyName_Describe(subtype)); break;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
    return out;
}
