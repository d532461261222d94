#include "net/rollback_input.h"

#include "input/gamepad.h"
#include "input/io.h"
#include "input/io_events.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/variables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

struct InputEntry {
    std::string label;
    int32_t code;
};

struct InputState {
    std::vector<InputEntry> definition;
    int32_t bytesPerPlayer = 0;
    std::map<int32_t, std::vector<InputEntry>> mocks;
    std::vector<uint8_t> sample;
    std::vector<std::vector<uint8_t>> current, previous;
    std::vector<uint8_t> synced, lastSynced;
    int32_t players = 0;
};
InputState g_Input;

enum class Source { Key, Mouse, PadButton, PadValue, PadAxis, RoomX, RoomY, WindowX, WindowY, WheelUp, WheelDown };

struct CodeKind {
    Source source;
    int32_t width;
};

CodeKind KindOf(int32_t code)
{
    if (code >= 1 && code <= 5)
        return {Source::Mouse, 1};
    if ((code >= 32769 && code <= 32774) || (code >= 32777 && code <= 32784))
        return {Source::PadButton, 1};
    if (code == 32775 || code == 32776)
        return {Source::PadValue, 8};
    if (code >= 32785 && code <= 32788)
        return {Source::PadAxis, 9};
    switch (code) {
    case 40960: return {Source::RoomX, 32};
    case 40961: return {Source::RoomY, 32};
    case 40962: return {Source::WindowX, 14};
    case 40963: return {Source::WindowY, 14};
    case 40964: return {Source::WheelUp, 1};
    case 40965: return {Source::WheelDown, 1};
    default: return {Source::Key, 1};
    }
}

const Gamepad* Pad()
{
    return Gamepad_Get(0);
}

// The stored value of a code's field, sampled from the devices.
uint32_t Sampled(int32_t code)
{
    const Gamepad* pad = Pad();
    switch (KindOf(code).source) {
    case Source::Mouse: return IO_MouseButtonDown(code, 0) ? 1 : 0;
    case Source::PadButton: return pad != nullptr && pad->IsButtonDown(Gamepad_MapButtonConstant(0, code)) ? 1 : 0;
    case Source::PadValue:
        return pad != nullptr ? uint32_t(pad->GetButtonValue(Gamepad_MapButtonConstant(0, code)) * 250.0f) : 0;
    case Source::PadAxis:
        return pad != nullptr
                   ? uint32_t((GamepadTable_GetAxisValue(pad, Gamepad_MapAxisConstant(0, code)) + 1.0f) * 500.0f * 0.5f)
                   : 0;
    case Source::RoomX: return uint32_t(g_MouseRoom.x);
    case Source::RoomY: return uint32_t(g_MouseRoom.y);
    case Source::WindowX: return uint32_t(g_IOStep.mouseX[0]);
    case Source::WindowY: return uint32_t(g_IOStep.mouseY[0]);
    case Source::WheelUp: return IO_MouseWheelUp(0) ? 1 : 0;
    case Source::WheelDown: return IO_MouseWheelDown(0) ? 1 : 0;
    case Source::Key: return code >= 0 && code <= 255 && IO_KeyDown(code) ? 1 : 0;
    }
    return 0;
}

// Bit k is bit k mod 8 of byte k / 8; a field's top bit comes first.
void WriteBits(std::vector<uint8_t>* bytes, int32_t* position, uint32_t value, int32_t width)
{
    for (int32_t b = width - 1; b >= 0; --b, ++*position)
        if ((value >> b) & 1)
            (*bytes)[size_t(*position / 8)] |= uint8_t(1u << (*position % 8));
}
uint32_t ReadBits(const std::vector<uint8_t>& bytes, int32_t position, int32_t width)
{
    uint32_t value = 0;
    for (int32_t k = 0; k < width; ++k, ++position) {
        const size_t at = size_t(position / 8);
        const uint32_t bit = at < bytes.size() ? (bytes[at] >> (position % 8)) & 1 : 0;
        value = value * 2 + bit;
    }
    return value;
}

// A member is written only while it has not received a non-zero value in
// this call, so entries that share a label combine as the first non-zero one.
void SetValue(TBObjectBase* input, const std::string& name, double value)
{
    if (TBObjectBase_HasMember(input, name.c_str()) && RValue_GetReal(TBObjectBase_FindMember(input, name.c_str())) != 0.0)
        return;
    input->AddReal(name.c_str(), value, 0);
}
void SetButton(TBObjectBase* input, const std::string& label, bool held, bool pressed, bool released)
{
    SetValue(input, label, held);
    SetValue(input, label + "_pressed", pressed);
    SetValue(input, label + "_released", released);
}

void Resize(std::vector<uint8_t>* bytes, size_t size)
{
    if (bytes->size() != size)
        bytes->assign(size, 0);
}

// The struct's members in slot order: name and value.
bool Members(const RValue* v, std::vector<std::pair<std::string, const RValue*>>* out)
{
    if (RValue_Kind(v) != KIND_OBJECT || v->obj == nullptr || !TBObjectBase_HasMembers(v->obj))
        return false;
    TBObjectBase_ForEachMember(v->obj, [&](const auto& e) {
        const char* name = Variable_GetName(e.key);
        if (e.value != nullptr && RValue_Kind(e.value) != KIND_UNSET)
            out->emplace_back(name != nullptr ? name : "", e.value);
    });
    return true;
}

} // namespace

void RollbackInput_Define(const RValue* definition)
{
    std::vector<std::pair<std::string, const RValue*>> members;
    if (!Members(definition, &members)) {
        Error_Report("Empty input definition.");
        return;
    }
    std::vector<InputEntry> entries;
    int32_t bits = 0;
    const auto add = [&](const std::string& label, const RValue* v) {
        if (!RValue_IsNumericKind(RValue_Kind(v))) {
            Error_Report("Input definition with label %s is not a real value or array of reals.", label.c_str());
            return false;
        }
        const auto code = int32_t(uint32_t(int64_t(RValue_GetReal(v))));
        if (std::any_of(entries.begin(), entries.end(), [&](const InputEntry& e) { return e.code == code; })) {
            Error_Report("Input definition contains constant %d twice which is not allowed.", code);
            return false;
        }
        bits += KindOf(code).width;
        if (bits > kRollbackInputMaxBytes * 8) {
            Error_Report("Input definition is %d bits wide, more than the %d bits a frame's input holds.", bits,
                         kRollbackInputMaxBytes * 8);
            return false;
        }
        DebugLogConsole.Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label.c_str(),
                               code, bits);
        entries.push_back({label, code});
        return true;
    };
    for (const auto& [label, value] : members) {
        if (RValue_Kind(value) == KIND_ARRAY && value->arr != nullptr) {
            for (int32_t k = 0; k < RefArray_Length(value->arr); ++k)
                if (!add(label, RefArray_Item(value->arr, k)))
                    return;
        }
        else if (!add(label, value))
            return;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    g_Input.definition = std::move(entries);
    g_Input.bytesPerPlayer = (bits + 7) / 8;
}

void RollbackInput_DefineDefault()
{
    if (!g_Input.definition.empty())
        return;
    g_Input.definition = {{"w", 87},     {"a", 65},  {"s", 83},    {"d", 68},    {"z", 90},    {"x", 88},
                          {"c", 67},     {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
    std::stable_sort(g_Input.definition.begin(), g_Input.definition.end(),
                     [](const auto& a, const auto& b) { return a.code < b.code; });
    g_Input.bytesPerPlayer = (12 + 7) / 8;
}

void RollbackInput_DefineMock(int32_t player, const RValue* definition)
{
    std::vector<std::pair<std::string, const RValue*>> members;
    if (!Members(definition, &members)) {
        Error_Report("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputEntry> entries;
    for (const auto& [label, value] : members) {
        if (!RValue_IsNumericKind(RValue_Kind(value))) {
            Error_Report("Mock definition contains non-real value.");
            return;
        }
        const int32_t code = RValue_GetInt32(value);
        DebugLogConsole.Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n",
                               label.c_str(), code, player);
        entries.push_back({label, code});
    }
    g_Input.mocks[player] = std::move(entries);
}

int32_t RollbackInput_BytesPerPlayer()
{
    return g_Input.bytesPerPlayer;
}

void RollbackInput_Init(int32_t players)
{
    const auto b = size_t(g_Input.bytesPerPlayer);
    g_Input.players = players;
    g_Input.current.resize(size_t(players));
    g_Input.previous.resize(size_t(players));
    for (int32_t p = 0; p < players; ++p) {
        Resize(&g_Input.current[size_t(p)], b);
        Resize(&g_Input.previous[size_t(p)], b);
    }
    Resize(&g_Input.synced, b * size_t(players));
    Resize(&g_Input.lastSynced, b * size_t(players));
    Resize(&g_Input.sample, b);
}

const std::vector<uint8_t>& RollbackInput_Sample()
{
    g_Input.sample.assign(size_t(g_Input.bytesPerPlayer), 0);
    int32_t position = 0;
    for (const InputEntry& e : g_Input.definition) {
        const int32_t width = KindOf(e.code).width;
        WriteBits(&g_Input.sample, &position, Sampled(e.code) & (width == 32 ? ~0u : (1u << width) - 1), width);
    }
    return g_Input.sample;
}

std::vector<uint8_t>& RollbackInput_SyncedBuffer()
{
    return g_Input.synced;
}

std::vector<uint8_t>& RollbackInput_LastSyncedBuffer()
{
    return g_Input.lastSynced;
}

void RollbackInput_StoreSynced()
{
    const auto b = size_t(g_Input.bytesPerPlayer);
    for (size_t p = 0; p < g_Input.current.size(); ++p)
        if ((p + 1) * b <= g_Input.synced.size()) {
            g_Input.previous[p].assign(g_Input.lastSynced.begin() + long(p * b), g_Input.lastSynced.begin() + long((p + 1) * b));
            g_Input.current[p].assign(g_Input.synced.begin() + long(p * b), g_Input.synced.begin() + long((p + 1) * b));
        }
    g_Input.lastSynced = g_Input.synced;
}

void RollbackInput_Get(int32_t player, bool withMock, RValue* out)
{
    Struct_CreateObject(out);
    TBObjectBase* input = out->obj;
    if (player < 0 || player >= int32_t(g_Input.current.size())) {
        Error_Report("Input player_id %d is out of range.", player);
        return;
    }
    const std::vector<uint8_t>& now = g_Input.current[size_t(player)];
    const std::vector<uint8_t>& before = g_Input.previous[size_t(player)];
    int32_t position = 0;
    for (const InputEntry& e : g_Input.definition) {
        const CodeKind kind = KindOf(e.code);
        const uint32_t field = ReadBits(now, position, kind.width);
        switch (kind.source) {
        case Source::PadValue: SetValue(input, e.label, double(float(field) / 250.0f)); break;
        case Source::PadAxis: SetValue(input, e.label, double(float(field) / 500.0f * 2.0f - 1.0f)); break;
        case Source::RoomX:
        case Source::RoomY: SetValue(input, e.label, double(int32_t(field))); break;
        case Source::WindowX:
        case Source::WindowY: SetValue(input, e.label, double(field)); break;
        default: {
            const bool was = ReadBits(before, position, 1) != 0;
            SetButton(input, e.label, field != 0, field != 0 && !was, was && field == 0);
        }
        }
        position += kind.width;
    }
    const auto mock = g_Input.mocks.find(player);
    if (!withMock || mock == g_Input.mocks.end())
        return;
    const Gamepad* pad = Pad();
    for (const InputEntry& e : mock->second) {
        const char* l = e.label.c_str();
        const std::string pressed = e.label + "_pressed", released = e.label + "_released";
        const auto buttons = [&](bool h, bool p, bool r) {
            input->AddBool(l, h, 0);
            input->AddBool(pressed.c_str(), p, 0);
            input->AddBool(released.c_str(), r, 0);
        };
        switch (KindOf(e.code).source) {
        case Source::Mouse:
            buttons(IO_MouseButtonDown(e.code, 0), IO_MouseButtonPressed(e.code, 0), IO_MouseButtonReleased(e.code, 0));
            break;
        case Source::PadButton:
            if (pad != nullptr) {
                const int32_t entry = Gamepad_MapButtonConstant(0, e.code);
                buttons(pad->IsButtonDown(entry), pad->IsButtonPressed(entry), pad->IsButtonReleased(entry));
            }
            break;
        case Source::PadValue:
            if (pad != nullptr)
                input->AddReal(l, pad->GetButtonValue(Gamepad_MapButtonConstant(0, e.code)), 0);
            break;
        case Source::PadAxis:
            if (pad != nullptr)
                input->AddReal(l, GamepadTable_GetAxisValue(pad, Gamepad_MapAxisConstant(0, e.code)), 0);
            break;
        case Source::RoomX: input->AddReal(l, g_MouseRoom.x, 0); break;
        case Source::RoomY: input->AddReal(l, g_MouseRoom.y, 0); break;
        case Source::WindowX: input->AddReal(l, g_IOStep.mouseX[0], 0); break;
        case Source::WindowY: input->AddReal(l, g_IOStep.mouseY[0], 0); break;
        default: buttons(IO_KeyDown(e.code), IO_KeyPressed(e.code), IO_KeyReleased(e.code));
        }
    }
}

void RollbackInput_Reset()
{
    g_Input.mocks.clear();
    g_Input.current.clear();
    g_Input.previous.clear();
    g_Input.players = 0;
}
