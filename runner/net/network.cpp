// The socket table of 1024 slots shared by script sockets, servers and the
// clients servers accept; the network built-ins; the per-frame step; the
// Networking events; the module's shut-down.
#include "net/network.h"

#include "net/socket.h"
#include "net/websocket.h"

#include "code/builtin_functions.h"
#include "core/async_queue.h"
#include "core/command_line.h"
#include "core/update_phases.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/named_lock.h"
#include "value/text.h"

#include <cstring>
#include <memory>

bool g_network_async_connect = false;
int32_t g_network_connect_timeout = 50000;

namespace {

constexpr int32_t kSlots = 1024;
constexpr int32_t kAsyncNetworking = 68;
constexpr int32_t kMaxServerClients = 1014;

struct SocketSlot {
    bool inUse = false;
    bool serverClient = false;
    std::unique_ptr<tbSocket> socket;
    std::unique_ptr<tbServer> server;
};
SocketSlot g_Slots[kSlots];
NamedLock g_SocketMutex;
// The slots in use: the walks over the whole table (every frame's, every
// run's shut-down and registration) have nothing to do at none, and the
// table is some 400 lines of memory.
int32_t g_SlotsInUse = 0;

void TakeSlot(SocketSlot& slot)
{
    slot.inUse = true;
    ++g_SlotsInUse;
}

void LeaveSlot(SocketSlot& slot)
{
    if (!slot.inUse)
        return;
    slot.inUse = false;
    --g_SlotsInUse;
}

bool ValidId(int32_t id) { return uint32_t(id) < uint32_t(kSlots) && g_Slots[id].inUse; }

// The socket a send, time-out or config built-in acts on: the slot's
// socket, or a server's listening socket; null for a bad id.
tbSocket* Target(int32_t id)
{
    if (!ValidId(id))
        return nullptr;
    SocketSlot& s = g_Slots[id];
    return s.socket ? s.socket.get() : s.server ? s.server->Listening() : nullptr;
}

void SetResult(RValue& result, double value)
{
    RValue_FreeIfRef(&result);
    RValue_FromReal(&result, value);
}

// The first `size` bytes of a buffer, clipped to its memory; false for no buffer.
bool BufferBytes(int32_t id, int32_t size, const uint8_t** data, size_t* length)
{
    Buffer_Standard* b = Buffer_Get(id);
    if (b == nullptr)
        return false;
    *data = b->data;
    *length = size < 0 ? size_t(b->usedSize) : size_t(size) < size_t(b->size) ? size_t(size) : size_t(b->size);
    return true;
}

void FreeSlot(int32_t id)
{
    SocketLockGuard lock;
    SocketSlot& slot = g_Slots[id];
    if (!slot.inUse)
        return;
    LeaveSlot(slot);
    slot.serverClient = false;
    if (slot.server) {
        for (SocketSlot& other : g_Slots)
            if (other.serverClient && other.socket && slot.server->RemoveClient(other.socket.get())) {
                other.serverClient = false;
                other.socket.reset();
                LeaveSlot(other);
            }
        slot.server->Close();
        slot.server.reset();
    }
    if (slot.socket) {
        for (SocketSlot& other : g_Slots)
            if (other.server)
                other.server->RemoveClient(slot.socket.get());
        slot.socket->CloseSocket();
        slot.socket->state = kSocketClosed;
        slot.socket.reset();
    }
}

void Network_FreeSocket(int32_t id)
{
    if (uint32_t(id) >= uint32_t(kSlots)) {
        DebugLogConsole.Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    FreeSlot(id);
}

// --- built-ins -----------------------------------------------------------------------------

// The two socket built-ins: the plain one makes the OS socket of the
// datagram kinds at once (the others get theirs when they connect); the
// "_ext" one makes it for every kind and binds it to the port (not kind 3).
void CreateSocket(RValue& result, int32_t kind, int32_t port, bool bound)
{
    SetResult(result, -1);
    SocketLockGuard lock;
    if (kind == eSocketType_bluetooth)
        return Error_Report("Error: Bluetooth not yet implemented");
    const int slot = Network_AllocSlot();
    if (slot < 0)
        return Error_Report("Cannot allocate any more sockets");
    auto socket = std::make_unique<tbSocket>(kind);
    socket->id = slot;
    socket->AllocReceiveBuffer(65536);
    if (bound || SocketKind_IsDatagram(kind))
        socket->CreateSocket();
    tbSocket* s = socket.get();
    g_Slots[slot].socket = std::move(socket);
    if (bound && kind != 3 && (s->fd < 0 || s->Bind(uint16_t(port)) != 0))
        return Network_FreeSocket(slot);
    SetResult(result, slot);
}

void F_CreateSocket(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateSocket(result, RValue_GetInt32Arg(args, 0), 0, false);
}
void F_CreateSocketExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateSocket(result, RValue_GetInt32Arg(args, 0), RValue_GetInt32Arg(args, 1), true);
}

void Network_CreateServer(RValue& result, RValue* args, bool raw)
{
    SetResult(result, -1);
    SocketLockGuard lock;
    const int32_t kind = RValue_GetInt32Arg(args, 0), port = RValue_GetInt32Arg(args, 1),
                  maximum = RValue_GetInt32Arg(args, 2);
    if (maximum > kMaxServerClients)
        return Error_Report("Maximum number of clients for server must be less than %d on this platform",
                            kMaxServerClients);
    if (maximum < 1)
        return Error_Report("Maximum number of clients for server cannot be less than 1");
    if (kind == eSocketType_bluetooth)
        return Error_Report("Error: Bluetooth not yet implemented");
    if (kind == eSocketType_wss)
        return Error_Report("Error: WSS not yet implemented");
    const int32_t slot = Network_OpenServer(kind, port, maximum, raw);
    if (slot == -2)
        return Error_Report("Cannot allocate anymore sockets");
    SetResult(result, slot < 0 ? -1 : slot);
}

void F_CreateServer(RValue& result, CInstance*, CInstance*, int, RValue* args) { Network_CreateServer(result, args, false); }
void F_CreateServerRaw(RValue& result, CInstance*, CInstance*, int, RValue* args) { Network_CreateServer(result, args, true); }

// The shared body of the connect built-ins: the slot's socket connects
// (with the handshake or raw, waiting or not).
enum ConnectMode { kConnect, kConnectRaw, kConnectAsync, kConnectRawAsync };

void Connect(RValue& result, int argc, RValue* args, ConnectMode mode)
{
    const bool async = mode == kConnectAsync || mode == kConnectRawAsync;
    SetResult(result, mode == kConnect ? 0 : -1);
    SocketLockGuard lock;
    if ((mode == kConnect || mode == kConnectAsync) && argc != 3)
        return Error_Report("Illegal argument count");
    const int32_t id = RValue_GetInt32Arg(args, 0);
    if (id < 0)
        return Error_Report("Illegal socket index");
    // An id past the table or a free slot has no socket to connect.
    if (!ValidId(id) || !g_Slots[id].socket)
        return SetResult(result, -1);
    tbSocket* s = g_Slots[id].socket.get();
    const std::string address = RValue_GetStringArg(args, 1);
    const int32_t port = RValue_GetInt32Arg(args, 2);
    const bool saved = g_network_async_connect;
    if (async)
        g_network_async_connect = true;
    int r;
    if (mode == kConnectRaw && !SocketKind_IsWebSocket(s->kind))
        r = s->Connect(address.c_str(), port);
    else
        r = s->ConnectWrap(address.c_str(), port, mode == kConnect || mode == kConnectAsync);
    g_network_async_connect = saved;
    SetResult(result, async ? (r >= 0 ? id : -1) : r);
}

void F_Connect(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Connect(r, argc, args, kConnect); }
void F_ConnectRaw(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Connect(r, argc, args, kConnectRaw); }
void F_ConnectAsync(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Connect(r, argc, args, kConnectAsync); }
void F_ConnectRawAsync(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Connect(r, argc, args, kConnectRawAsync);
}

void F_SendPacket(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResult(result, -1);
    SocketLockGuard lock;
    tbSocket* s = Target(RValue_GetInt32Arg(args, 0));
    const uint8_t* data;
    size_t length;
    if (s == nullptr || !BufferBytes(RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2), &data, &length))
        return;
    SetResult(result, SocketKind_IsWebSocket(s->kind) ? s->SendPacket(data, length, true, false)
                                                      : s->WritePacket(data, length));
}

void F_SendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResult(result, -1);
    SocketLockGuard lock;
    const uint32_t options = argc >= 4 ? RValue_GetUInt32Arg(args, 3) : 0;
    if (options == 3)
        return Error_Report("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    if (options > 3)
        return Error_Report("network_send_raw() - Invalid 'options' parameter");
    tbSocket* s = Target(RValue_GetInt32Arg(args, 0));
    const uint8_t* data;
    size_t length;
    if (s == nullptr || !BufferBytes(RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2), &data, &length))
        return;
    if (SocketKind_IsWebSocket(s->kind))
        return SetResult(result, s->SendPacket(data, length, false, (options & 2) != 0));
    if (options & 1)
        return Error_Report("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    if (options & 2)
        return Error_Report("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    SetResult(result, s->Write(data, length));
}

void F_SendBroadcast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResult(result, -1);
    SocketLockGuard lock;
    const uint8_t* data;
    size_t length;
    // Registered with three arguments: without the fourth the buffer's used size goes.
    if (!BufferBytes(RValue_GetInt32Arg(args, 2), argc >= 4 ? RValue_GetInt32Arg(args, 3) : -1, &data, &length))
        return Error_Report("Illegal Buffer ID");
    tbSocket* s = Target(RValue_GetInt32Arg(args, 0));
    if (s == nullptr)
        return;
    const int r = s->Broadcast(RValue_GetInt32Arg(args, 1), data, length);
    SetResult(result, r == 0 ? double(length) : r);
}

} // namespace

int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t buffer, int32_t size, bool framed)
{
    SocketLockGuard lock;
    const uint8_t* data;
    size_t length;
    if (!BufferBytes(buffer, size, &data, &length))
        return -1;
    return Network_SendDatagram(id, host, port, data, length, framed);
}

int32_t Network_SendDatagram(int32_t id, const char* host, int32_t port, const uint8_t* data, size_t length,
                             bool framed)
{
    SocketLockGuard lock;
    tbSocket* s = Target(id);
    if (s == nullptr)
        return -1;
    if (framed && g_Slots[id].socket && s->reliable)
        return Rely_Send(id, host, port, data, length);
    return s->SendFramed(host, port, data, length, framed);
}

namespace {

void SendUdp(RValue& result, RValue* args, bool framed)
{
    const std::string host = RValue_GetStringArg(args, 1);
    SetResult(result, Network_SendUdp(RValue_GetInt32Arg(args, 0), host.c_str(), RValue_GetInt32Arg(args, 2),
                                      RValue_GetInt32Arg(args, 3), RValue_GetInt32Arg(args, 4), framed));
}
void F_SendUdp(RValue& r, CInstance*, CInstance*, int, RValue* args) { SendUdp(r, args, true); }
void F_SendUdpRaw(RValue& r, CInstance*, CInstance*, int, RValue* args) { SendUdp(r, args, false); }

void F_Resolve(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = Socket_ResolveToText(RValue_GetStringArg(args, 0));
    RValue_FreeIfRef(&result);
    RValue_SetString(&result, text.c_str());
}

void F_Destroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Network_FreeSocket(RValue_GetInt32Arg(args, 0)); }

void F_SetTimeout(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResult(result, 0);
    SocketLockGuard lock;
    if (tbSocket* s = Target(RValue_GetInt32Arg(args, 0)))
        SetResult(result, s->SetTimeouts(RValue_GetInt32Arg(args, 1), RValue_GetInt32Arg(args, 2)));
}

void F_SetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResult(result, 0);
    SocketLockGuard lock;
    const int32_t option = argc > 0 ? RValue_GetInt32Arg(args, 0) : -1;
    const int32_t id = argc > 1 ? RValue_GetInt32Arg(args, 1) : -1;
    SocketSlot* slot = ValidId(id) ? &g_Slots[id] : nullptr;
    switch (option) {
    case 0:
        g_network_connect_timeout = id;
        return;
    case 1:
        g_network_async_connect = argc > 1 && RValue_GetBoolArg(args, 1);
        return;
    case 2:
    case 3:
        if (slot == nullptr)
            return;
        if (slot->server)
            return Error_Report(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                            : "unable to disable reliable UDP on a server it must be a socket");
        slot->socket->reliable = option == 2;
        return;
    case 4:
        if (tbSocket* s = Target(id))
            SetResult(result, s->SetHardClose());
        return;
    case 5:
        if (slot == nullptr)
            return;
        if (slot->server)
            return Error_Report("unable to set WS Protocol on a server it must be a socket");
        slot->socket->protocol = argc > 2 ? RValue_GetStringArg(args, 2) : "";
        return;
    default:
        SetResult(result, -1);
        return Error_Report("network_set_config : unknown parameter");
    }
}

constexpr BuiltinFunctionDef kNetworkFunctions[] = {
    {"network_create_socket", F_CreateSocket, 1},
    {"network_create_socket_ext", F_CreateSocketExt, 2},
    {"network_create_server", F_CreateServer, 3},
    {"network_create_server_raw", F_CreateServerRaw, 3},
    {"network_connect", F_Connect, 3},
    {"network_connect_raw", F_ConnectRaw, 3},
    {"network_connect_async", F_ConnectAsync, 3},
    {"network_connect_raw_async", F_ConnectRawAsync, 3},
    {"network_send_packet", F_SendPacket, 3},
    {"network_send_raw", F_SendRaw, 3},
    {"network_send_broadcast", F_SendBroadcast, 3},
    {"network_send_udp", F_SendUdp, 5},
    {"network_send_udp_raw", F_SendUdpRaw, 5},
    {"network_resolve", F_Resolve, 1},
    {"network_destroy", F_Destroy, 1},
    {"network_set_timeout", F_SetTimeout, 3},
    {"network_set_config", F_SetConfig, -1},
};

// The "ip" and "port" a type-3 or type-4 event reports for a slot.
const tbSocket* EventSource(int32_t id) { return Target(id); }

} // namespace

// --- the table's services ------------------------------------------------------------------

void Socket_Lock()
{
    if (g_SocketMutex.mutex == nullptr)
        NamedLock_Init(&g_SocketMutex, "SocketMutex");
    NamedLock_Enter(&g_SocketMutex);
}
void Socket_Unlock() { NamedLock_Leave(&g_SocketMutex); }

bool Network_DebugOn() { return g_CommandLine.networkDebug; }

int Network_AllocSlot()
{
    SocketLockGuard lock;
    for (int32_t i = 0; i < kSlots; ++i)
        if (!g_Slots[i].inUse) {
            TakeSlot(g_Slots[i]);
            g_Slots[i].serverClient = false;
            return i;
        }
    return -1;
}

void Network_SetSlotClient(int slot, tbSocket* client)
{
    g_Slots[slot].serverClient = true;
    g_Slots[slot].socket.reset(client);
}

int FreeSocket(tbSocket* socket)
{
    SocketLockGuard lock;
    for (int32_t i = 0; i < kSlots; ++i)
        if (g_Slots[i].inUse && g_Slots[i].socket.get() == socket) {
            FreeSlot(i);
            return i;
        }
    return -1;
}

int32_t Network_OpenServer(int32_t kind, int32_t port, int32_t maximum, bool raw)
{
    SocketLockGuard lock;
    const int slot = Network_AllocSlot();
    if (slot < 0)
        return -2;
    auto server = std::make_unique<tbServer>(raw);
    if (server->Init(kind, port, maximum) != 0) {
        LeaveSlot(g_Slots[slot]);
        return -1;
    }
    server->SetId(slot);
    g_Slots[slot].server = std::move(server);
    return slot;
}

int32_t Network_ServerPort(int32_t id)
{
    SocketLockGuard lock;
    return ValidId(id) && g_Slots[id].server && g_Slots[id].server->Listening() ? g_Slots[id].server->Listening()->port
                                                                               : -1;
}

void Network_ProcessServers()
{
    SocketLockGuard lock;
    for (SocketSlot& slot : g_Slots)
        if (slot.inUse && slot.server)
            slot.server->Process();
}

void Network_PostServerEvent(int32_t server, int32_t client, int32_t port, int32_t otherPort, const char* ip,
                             bool connected)
{
    const int map = DS_Map_CreateWithPairs(6, "type", connected ? 1.0 : 2.0, nullptr, "id", double(server), nullptr,
                                           "socket", double(client), nullptr, "port", double(port), nullptr,
                                           "other_port", double(otherPort), nullptr, "ip", 0.0, ip);
    Async_Post(map, kAsyncNetworking);
}

void Network_PostData(int32_t id, const uint8_t* payload, size_t size, int32_t messageKind)
{
    const int buffer = Buffer_Create(int(size), 0, 1);
    if (Buffer_Standard* b = Buffer_Get(buffer); b != nullptr && size > 0)
        std::memcpy(b->data, payload, size);
    const tbSocket* s = EventSource(id);
    const char* ip = s != nullptr ? s->address : "";
    const double port = s != nullptr ? s->port : 0;
    const int map = DS_Map_CreateWithPairs(5, "type", 3.0, nullptr, "id", double(id), nullptr, "buffer",
                                           double(buffer), nullptr, "size", double(size), nullptr, "ip", 0.0, ip);
    DS_Map_AddReal(map, "port", port);
    if (messageKind != kMessageNone)
        DS_Map_AddReal(map, "message_type", messageKind);
    Async_PostWithBuffer(map, buffer, kAsyncNetworking);
}

void Network_PostConnectResult(int32_t id, bool succeeded)
{
    const tbSocket* s = EventSource(id);
    const int map = DS_Map_CreateWithPairs(5, "type", 4.0, nullptr, "socket", double(id), nullptr, "id", double(id),
                                           nullptr, "succeeded", succeeded ? 1.0 : 0.0, nullptr, "ip", 0.0,
                                           s != nullptr ? s->address : "");
    DS_Map_AddReal(map, "port", s != nullptr ? s->port : 0);
    Async_Post(map, kAsyncNetworking);
}

// --- the module's face ---------------------------------------------------------------------

void Network_RegisterFunctions()
{
    Network_Shutdown();
    BuiltinFunction_RegisterAll(kNetworkFunctions);
}

void Network_Process()
{
    SocketLockGuard lock;
    for (int32_t i = 0; i < kSlots && g_SlotsInUse > 0; ++i) {
        SocketSlot& slot = g_Slots[i];
        if (!slot.inUse)
            continue;
        if (slot.server) {
            slot.server->Process();
            continue;
        }
        tbSocket* s = slot.socket.get();
        if (s == nullptr)
            continue;
        s->Process();
        if (s->receive.empty() || slot.serverClient || s->tcpConnecting || s->wsConnecting || s->handshaking)
            continue;
        if (SocketKind_IsStream(s->kind))
            s->ProcessReceive(nullptr);
        else
            s->ProcessDatagrams();
    }
    Rely_Step();
}

void Network_Shutdown()
{
    // One hold over the whole table (the lock is re-entrant): each run's
    // registration shuts the sockets, and most slots are free.
    SocketLockGuard lock;
    for (int32_t i = 0; i < kSlots && g_SlotsInUse > 0; ++i)
        if (g_Slots[i].inUse)
            FreeSlot(i);
}

void Network_InstallHooks()
{
    g_UpdatePhaseHooks.networkProcess = Network_Process;
    g_UpdatePhaseHooks.wallpaperProcess = NetworkManager_Process;
}
