// The live-wallpaper link: in wallpaper mode a TCP connection to the
// wallpaper host on this machine's loopback address (port 38183) carries
// the game's configuration definition and current configuration out and the
// host's configuration changes in, as {u32 length, JSON text} packets; the
// configuration reaches scripts through wallpaper_config and Other event 79.
// The desktop side (a window shown as the desktop's wallpaper) does not
// exist on Linux: only the link and its configuration are here.
#include "net/network.h"
#include "net/rollback.h"

#include "net/socket.h"

#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/event_dispatch.h"
#include "data/json.h"
#include "data/json_reader.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/text.h"

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kHost[] = "localhost"; // the resolver makes it 127.0.0.1: the link never leaves the machine
int32_t g_Port = kWallpaperHostPort;
constexpr size_t kBufferSize = 65536;
constexpr int64_t kKeepAliveInterval = 10000000;
constexpr int32_t kEventOther = 7, kWallpaperConfigEvent = 79;

struct NetworkManager {
    std::unique_ptr<tbSocket> socket;
    std::vector<uint8_t> received; // bytes of messages not yet handled (a message may span reads)
    int64_t lastKeepAlive = 0;
};
std::unique_ptr<NetworkManager> g_Manager;

std::string g_DefinitionText, g_InitialConfigText;
RValue g_ConfigHolder = {}; // {"type": "config", "value": config}, rooted while held
bool g_HaveHolder = false;

bool WallpaperMode() { return g_CommandLine.wallpaper; }

// --- the connection ------------------------------------------------------------------------

void DropSocket() { g_Manager->socket.reset(); g_Manager->received.clear(); }

void Connect()
{
    if (g_Manager->socket)
        return;
    auto socket = std::make_unique<tbSocket>(eSocketType_tcp);
    socket->AllocReceiveBuffer(kBufferSize);
    socket->Open(false);
    DebugLogConsole.Output("Connecting to %s:%i...\n", kHost, g_Port);
    const bool saved = g_network_async_connect;
    g_network_async_connect = true;
    const int r = socket->Connect(kHost, g_Port);
    g_network_async_connect = saved;
    if (r < 0) {
        DebugLogConsole.Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", kHost, g_Port, r,
                               errno);
        return;
    }
    g_Manager->socket = std::move(socket);
}

int Send(const std::string& text)
{
    if (!g_Manager || !g_Manager->socket)
        return -1;
    std::string packet(4, '\0');
    const uint32_t length = uint32_t(text.size());
    std::memcpy(packet.data(), &length, 4);
    packet += text;
    const int r = g_Manager->socket->Write(packet.data(), packet.size());
    if (r < 0)
        DebugLogConsole.Output("Error sending packet. Error code: %i!\n", r);
    return r;
}

// --- the configuration ---------------------------------------------------------------------

std::string JsonText(json_object* node)
{
    std::string text = json_object_to_json_string_ext(node, JSON_C_TO_STRING_PLAIN);
    json_object_put(node);
    return text;
}

TBObjectBase* ConfigStruct()
{
    if (!g_HaveHolder)
        return nullptr;
    RValue value;
    RValue_Set(&value, KIND_UNDEFINED, 0);
    if (!Object_GetMemberByName(g_ConfigHolder.obj, "value", &value) || RValue_Kind(&value) != KIND_OBJECT)
        return nullptr;
    TBObjectBase* object = value.obj;
    RValue_FreeIfRef(&value);
    return object;
}

void PerformConfigEvent() { Event_PerformAll(kEventOther, kWallpaperConfigEvent); }

void SendConfig()
{
    if (WallpaperMode() && g_HaveHolder)
        Send(JsonText(JSON_FromDsValue(&g_ConfigHolder)));
}

void SendDefinition()
{
    if (WallpaperMode() && !g_DefinitionText.empty())
        Send(g_DefinitionText);
}

bool IsStruct(const RValue* v) { return RValue_Kind(v) == KIND_OBJECT; }

RValue Member(TBObjectBase* object, const char* name)
{
    RValue out;
    RValue_Set(&out, KIND_UNSET, 0);
    Object_GetMemberByName(object, name, &out);
    return out;
}

bool ParseDefinition(TBObjectBase* target, RefDynamicArrayOfRValue* array)
{
    for (int32_t i = 0; i < array->length; ++i) {
        const RValue& element = array->items[i];
        if (!IsStruct(&element)) {
            Error_Report("Error in DudaRedudevez config definition. Array members should be objects.");
            return false;
        }
        RValue type = Member(element.obj, "type"), name = Member(element.obj, "name"),
               value = Member(element.obj, "value"), children = Member(element.obj, "children");
        const bool hasName = RValue_Kind(&name) == KIND_STRING;
        const bool section = RValue_Kind(&type) == KIND_STRING && std::strcmp(RValue_StringText(&type), "section") == 0;
        bool ok = true;
        if (section && RValue_Kind(&children) != KIND_UNSET && RValue_Kind(&children) != KIND_UNDEFINED) {
            if (RValue_Kind(&children) != KIND_ARRAY) {
                Error_Report("Error in DudaRedudevez config definition. Expected array in children property in section.");
                ok = false;
            } else {
                RValue nested;
                Struct_CreateObject(&nested);
                ok = ParseDefinition(nested.obj, children.arr);
                if (ok && hasName)
                    JS_SetPropertyByName(target, &nested, RValue_StringText(&name), false);
                RValue_FreeIfRef(&nested);
            }
        } else if (hasName && RValue_Kind(&value) != KIND_UNSET && RValue_Kind(&value) != KIND_UNDEFINED) {
            const uint32_t kind = RValue_Kind(&value);
            if (kind == KIND_BOOL) {
                RValue number;
                RValue_FromReal(&number, RValue_GetBool(&value) ? 1 : 0); // definitions keep booleans as numbers
                JS_SetPropertyByName(target, &number, RValue_StringText(&name), false);
            } else if (kind == KIND_NUMBER || kind == KIND_STRING || kind == KIND_INT32 || kind == KIND_INT64) {
                JS_SetPropertyByName(target, &value, RValue_StringText(&name), false);
            } else {
                Error_Report("Error in DudaRedudevez config definition. Unsupported value of property '%s' of kind '%i'.",
                             RValue_StringText(&name), int(kind));
                ok = false;
            }
        }
        for (RValue* v : {&type, &name, &value, &children})
            RValue_FreeIfRef(v);
        if (!ok)
            return false;
    }
    return true;
}

// Applies the update's members in order; a nested update whose target is
// not a struct stops the whole update there (members applied stay).
bool ApplyUpdate(const CJsonTree& tree, const JsonNode& update, TBObjectBase* target)
{
    for (uint32_t i = 0; i < update.count; ++i) {
        const char* name = tree.Key(update, i);
        const JsonNode& node = tree.Value(update, i);
        RValue v;
        RValue_Set(&v, KIND_UNDEFINED, 0);
        JSON_ToValue(tree, node, &v);
        const uint32_t kind = RValue_Kind(&v);
        bool go = true;
        if (kind == KIND_NUMBER || kind == KIND_STRING || kind == KIND_INT32 || kind == KIND_INT64 ||
            kind == KIND_BOOL) {
            JS_SetPropertyByName(target, &v, name, false);
        } else if (kind == KIND_OBJECT) {
            RValue member = Member(target, name);
            go = IsStruct(&member) && ApplyUpdate(tree, node, member.obj);
            RValue_FreeIfRef(&member);
        } else {
            RValue_FreeIfRef(&v);
            Error_Report("Error in DudaRedudevez config update. Unsupported value of property '%s' of kind '%i'.", name,
                         int(kind));
            return false;
        }
        RValue_FreeIfRef(&v);
        if (!go)
            return false;
    }
    return true;
}

void ApplyUpdateValue(const CJsonTree& tree, const JsonNode& update)
{
    if (!g_HaveHolder)
        return;
    if (update.kind != JsonKind::Object)
        return Error_Report("Error in DudaRedudevez config update. Expected object as argument.");
    if (TBObjectBase* config = ConfigStruct()) {
        ApplyUpdate(tree, update, config);
        PerformConfigEvent();
    }
}

void ResetConfig()
{
    CJsonTree tree;
    if (!tree.Parse(g_InitialConfigText.c_str()))
        return Error_Report("JSON parse error of DudaRedudevez config update.");
    if (g_HaveHolder)
        ApplyUpdateValue(tree, tree.Root());
    SendConfig();
}

// The member of an object by name, or null.
const JsonNode* Find(const CJsonTree& tree, const JsonNode& object, const char* name)
{
    for (uint32_t i = 0; i < object.count; ++i)
        if (std::strcmp(tree.Key(object, i), name) == 0)
            return &tree.Value(object, i);
    return nullptr;
}

void ProcessPacket(const char* text)
{
    CJsonTree tree;
    if (!tree.Parse(text))
        return Error_Report("JSON parse error of packet.");
    const JsonNode& packet = tree.Root();
    if (packet.kind != JsonKind::Object)
        return Error_Report("Unsupported structure of packet.");
    const JsonNode* type = Find(tree, packet, "type");
    const JsonNode* value = Find(tree, packet, "value");
    if (type != nullptr && type->kind == JsonKind::Text) {
        const std::string kind = tree.Text(*type);
        if (kind == "config_update" && value != nullptr) {
            ApplyUpdateValue(tree, *value);
        } else if (kind == "config_reset") {
            ResetConfig();
        } else if (kind == "connected") {
            if (value != nullptr)
                ApplyUpdateValue(tree, *value);
            SendDefinition();
            SendConfig();
        }
    }
}

// --- built-ins -----------------------------------------------------------------------------

void DropConfig()
{
    if (g_HaveHolder) {
        Object_SetRoot(g_ConfigHolder.obj, false);
        RValue_FreeIfRef(&g_ConfigHolder);
        g_HaveHolder = false;
    }
    g_DefinitionText.clear();
    g_InitialConfigText.clear();
}

void F_WallpaperSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FreeIfRef(&result);
    RValue_Set(&result, KIND_UNDEFINED, 0);
    if (argc < 1 || RValue_Kind(&args[0]) != KIND_ARRAY)
        return Error_Report("Error in DudaRedudevez config definition. Expected array.");
    RValue config;
    Struct_CreateObject(&config);
    if (!ParseDefinition(config.obj, args[0].arr)) {
        RValue_FreeIfRef(&config);
        return Error_Report("Error parsing DudaRedudevez initial config.");
    }
    DropConfig();
    json_object* definition = json_object_new_object();
    json_object_object_add(definition, "type", json_object_new_string("config_definition"));
    json_object_object_add(definition, "value", JSON_FromDsValue(&args[0]));
    g_DefinitionText = JsonText(definition);
    g_InitialConfigText = JsonText(JSON_FromDsValue(&config));
    Struct_CreateObject(&g_ConfigHolder);
    RValue type;
    RValue_Set(&type, KIND_UNDEFINED, 0);
    RValue_SetString(&type, "config");
    JS_SetPropertyByName(g_ConfigHolder.obj, &type, "type", false);
    JS_SetPropertyByName(g_ConfigHolder.obj, &config, "value", false);
    RValue_FreeIfRef(&type);
    RValue_FreeIfRef(&config);
    Object_SetRoot(g_ConfigHolder.obj, true);
    g_HaveHolder = true;
    PerformConfigEvent();
    if (WallpaperMode()) {
        Send(g_DefinitionText);
        SendConfig();
    }
}

bool GetWallpaperConfig(CInstance*, int32_t, RValue* out)
{
    RValue_Set(out, KIND_UNSET, 0);
    if (TBObjectBase* config = ConfigStruct())
        RValue_FromCachedObject(out, config);
    return true;
}

constexpr BuiltinFunctionDef kWallpaperFunctions[] = {{"wallpaper_set_config", F_WallpaperSetConfig, 1}};
constexpr BuiltinVariableRoutines kWallpaperVariables[] = {{"wallpaper_config", GetWallpaperConfig, nullptr}};

} // namespace

void Wallpaper_RegisterFunctions()
{
    Rollback_RegisterFunctions(); // the group's rollback rows come first
    DropConfig();
    BuiltinFunction_RegisterAll(kWallpaperFunctions);
    BuiltinVariable_BindAll(kWallpaperVariables);
}

void Wallpaper_SetHostPort(int32_t port) { g_Port = port; }

void NetworkManager_Start()
{
    if (!g_Manager) {
        g_Manager = std::make_unique<NetworkManager>();
        // The first keep-alive goes with the first frame (the runner's clock starts near 0).
        g_Manager->lastKeepAlive = Timing_Time() - kKeepAliveInterval;
    }
    Connect();
}

void NetworkManager_Process()
{
    if (!g_Manager)
        return;
    const int64_t now = Timing_Time();
    if (now - g_Manager->lastKeepAlive >= kKeepAliveInterval) {
        g_Manager->lastKeepAlive = now;
        Connect();
        if (!g_Manager->socket)
            return;
        if (Send("{\"type\": \"ping\"}") < 0)
            return DropSocket();
    }
    tbSocket* socket = g_Manager->socket.get();
    if (socket == nullptr || socket->Available() <= 0)
        return;
    uint8_t chunk[kBufferSize];
    const int n = int(recv(socket->fd, chunk, sizeof chunk, 0));
    if (n <= 0)
        return;
    DebugLogConsole.Output("NetworkManager::Process, read %i bytes.\n", n);
    if (!Wallpaper_Receive(g_Manager->received, chunk, size_t(n)))
        DropSocket();
}

bool Wallpaper_Receive(std::vector<uint8_t>& in, const uint8_t* bytes, size_t n)
{
    in.insert(in.end(), bytes, bytes + n);
    size_t at = 0;
    while (in.size() - at >= 4) {
        uint32_t length;
        std::memcpy(&length, in.data() + at, 4);
        // A message longer than the buffer ends the link (the next keep-alive connects again).
        if (length > kBufferSize) {
            DebugLogConsole.Output("NetworkManager::Process, a message of %u bytes is too long, closing.\n", length);
            return false;
        }
        if (in.size() - at - 4 < length)
            break; // the rest arrives with a later read
        const std::string text(reinterpret_cast<const char*>(in.data() + at + 4), length);
        DebugLogConsole.Output("NetworkManager::Process, processing message of %i bytes: %s.\n", int(length),
                               text.c_str());
        at += 4 + length;
        ProcessPacket(text.c_str());
        if (g_Manager && !g_Manager->socket)
            return true;
    }
    in.erase(in.begin(), in.begin() + long(at));
    return true;
}
