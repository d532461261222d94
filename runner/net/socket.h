// The module's own socket and server classes (not part of its face): a
// script socket, a listening server's socket or an accepted client over a
// POSIX IPv4 socket, the runner's 12-byte packet framing and its connection
// handshake; the listening server with its client table.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tbServer;
class WebSocketClient;
struct WebSocketUrl;

// Socket kinds as scripts give them.
enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};
bool SocketKind_IsStream(int32_t kind);    // 0, 3, 6, 7
bool SocketKind_IsDatagram(int32_t kind);  // 1, 4, 5
bool SocketKind_IsWebSocket(int32_t kind); // 6, 7

enum SocketState : int32_t {
    kSocketNew = 0,
    kSocketAwaitingReply = 1,
    kSocketConnected = 2,
    kSocketClosed = 3,
    kSocketAwaitingUpgrade = 4,
};

// The message kind a delivered packet carries: none, or a WebSocket binary or text message.
enum : int32_t { kMessageNone = 0, kMessageBinary = 1, kMessageText = 2 };

// The handshake's messages: the server's greeting (17 characters and the
// terminator), the client's 16-byte reply {A, B, 16, 0}, the server's
// 12-byte confirmation {C, D, 12} and the goodbye to a refused client.
extern const char kHandshakeGreeting[18];
constexpr uint32_t kHandshakeA = 0x4E56524F, kHandshakeB = 0x4F4C4C45, kHandshakeC = 0x4B4F5653, kHandshakeD = 0x4D4F4357;
constexpr char kHandshakeGoodbye[] = "OV:BYE";
constexpr uint32_t kDebuggerPacketMagic = 0xBE11C0DE;

// Module settings (socket table module).
extern bool g_network_async_connect;
extern int32_t g_network_connect_timeout; // milliseconds
bool Network_DebugOn();

// Bytes kept until the rest of a packet or frame arrives.
struct PendingBytes {
    std::vector<uint8_t> bytes;
};

class tbSocket {
public:
    explicit tbSocket(int32_t kind);
    tbSocket(int fd, int32_t kind); // an accepted client: 4,096-byte receive buffer
    ~tbSocket();
    tbSocket(const tbSocket&) = delete;
    tbSocket& operator=(const tbSocket&) = delete;

    void AllocReceiveBuffer(size_t size) { receive.resize(size); }
    bool CreateSocket();
    int Open(bool debuggerLink);
    int Bind(uint16_t port);
    int Listen(int backlog);
    int Accept();
    void CloseSocket();

    int SetTimeouts(int32_t readMs, int32_t writeMs);
    int SetHardClose();

    int Write(const void* data, size_t length);
    int WritePacket(const void* payload, size_t length);
    int SendFramed(const char* host, int32_t port, const void* payload, size_t length, bool framed);
    int SendPacket(const void* payload, size_t length, bool header, bool text);
    int SendTo(const char* host, int32_t port, const void* data, size_t length);
    int Broadcast(int32_t port, const void* data, size_t length);

    int Available() const;
    int ReadExact(void* buffer, size_t n);
    bool ProcessReceive(tbServer* server);
    void ProcessDatagrams();
    void ReadData(const uint8_t* packet, size_t length, int32_t messageKind);
    int GetPeerAddress();

    int Connect(const char* host, int32_t port);
    int ConnectWrap(const char* address, int32_t port, bool handshake);
    int CheckConnected();
    int ProcessOVSHandshake();
    void Process();
    // Ends the connection after a peer broke the rules; the event says so.
    void CutOff(const char* why);

    // Splits a block of stream bytes into packets and delivers each.
    void SplitPackets(const uint8_t* block, size_t length, tbServer* server, int32_t messageKind);

    int fd = -1;
    int broadcastFd = -1;
    int32_t kind = 0;
    int32_t state = kSocketNew;
    bool debuggerClient = false, tcpConnecting = false, wsConnecting = false, handshakeWanted = false,
         handshaking = false, reliable = false;
    int32_t handshakeStep = 0;
    int64_t stepStart = 0, connectStart = 0;
    std::vector<uint8_t> receive;
    std::vector<uint8_t> sendBuffer;
    PendingBytes pendingPacket, pendingFrame;
    std::vector<uint8_t> assembly; // WebSocket server side: the message being put together
    bool assemblyText = false;
    int32_t id = -1;
    char address[64] = {};
    int32_t port = 0, otherPort = 0;
    int32_t readTimeout = 120, writeTimeout = 120;
    std::string protocol;
    tbServer* owner = nullptr;
    std::unique_ptr<WebSocketClient> ws;
    std::unique_ptr<WebSocketUrl> url; // a ws or wss socket's parsed address
    bool cutOff = false; // a peer broke the rules: its connection is ended
    bool quiet = false;  // a server's client refused at login or upgrade: it leaves without an event

private:
    // A handshake step that read nothing it wanted: failed (0) or, within its time, going on (1).
    int StepWaiting(int step, int readResult, bool timedOut, int64_t now);
    void Deliver(const uint8_t* packet, size_t length, tbServer* server, int32_t messageKind);
};

// Resolves a host ("localhost" is 127.0.0.1); false when it does not resolve.
bool Socket_ResolveAddress(const char* host, sockaddr_in* out);
std::string Socket_ResolveToText(const char* host);
void Socket_FormatAddress(const sockaddr_in& address, char* text, size_t size);
void Network_PrintSocketError();
void Console_HexDump(const uint8_t* bytes, size_t length);

class tbServer {
public:
    explicit tbServer(bool raw);
    ~tbServer();
    tbServer(const tbServer&) = delete;
    tbServer& operator=(const tbServer&) = delete;

    int Init(int32_t kind, int32_t port, int32_t maximum);
    void SetId(int32_t newId);
    void Process();
    bool RemoveClient(tbSocket* client);
    void Close();
    void HandleClientData(tbSocket* client, const uint8_t* packet, size_t length, int32_t messageKind);
    tbSocket* Listening() const { return listening_.get(); }
    // A failed login or upgrade: the client leaves the table and its slot, no event.
    void DropClient(tbSocket* client);

    int32_t id = -1;
    bool raw = false;
    int32_t kind = 0;
    int32_t maximum = 1014;
    int32_t count = 0;

private:
    void AcceptClients();
    void Refuse(tbSocket* client);

    std::unique_ptr<tbSocket> listening_;
    std::vector<tbSocket*> clients_; // the listening socket first, then the accepted clients
};

// --- the socket table (network.cpp) ------------------------------------------------------
void Socket_Lock();
void Socket_Unlock();
struct SocketLockGuard {
    SocketLockGuard() { Socket_Lock(); }
    ~SocketLockGuard() { Socket_Unlock(); }
    SocketLockGuard(const SocketLockGuard&) = delete;
    SocketLockGuard& operator=(const SocketLockGuard&) = delete;
};
int Network_AllocSlot();
void Network_SetSlotClient(int slot, tbSocket* client); // marks a server's client
int FreeSocket(tbSocket* socket);
// A listening server in a new slot: its id, -1 when it cannot listen, -2
// when the table is full. Port 0 takes one the system picks.
int32_t Network_OpenServer(int32_t kind, int32_t port, int32_t maximum, bool raw);
int32_t Network_ServerPort(int32_t id); // -1 for an id that holds no server
void Network_ProcessServers();
void Network_PostServerEvent(int32_t server, int32_t client, int32_t port, int32_t otherPort, const char* ip,
                             bool connected);
void Network_PostData(int32_t id, const uint8_t* payload, size_t size, int32_t messageKind);
void Network_PostConnectResult(int32_t id, bool succeeded);

// Sends a datagram: the shared body of the two UDP built-ins, also used by reliable UDP.
int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t buffer, int32_t size, bool framed);
// The same over bytes: reliable mode takes framed sends of a socket in it.
int32_t Network_SendDatagram(int32_t id, const char* host, int32_t port, const uint8_t* data, size_t length,
                             bool framed);

// --- reliable UDP (rely.cpp) -----------------------------------------------------------------
// Sends the payload as a reliable packet, kept until acknowledged: the
// payload bytes sent, or a negative value.
int32_t Rely_Send(int32_t socketId, const char* host, int32_t port, const uint8_t* data, size_t length);
// The payload of a datagram received in reliable mode (its start and length),
// or false when it carries none (acknowledgements, duplicates, damage).
bool Rely_Unpack(int32_t socketId, const uint8_t* packet, size_t* length, const char* address, int32_t port,
                 const uint8_t** payload);
// The acknowledgement pass, then the resend pass (once per frame).
void Rely_Step();

// --- the live-wallpaper link (wallpaper.cpp) ---------------------------------------------------
// Handles the whole {u32 length, JSON} messages among the bytes received
// (kept in `in` with the start of one not yet whole); false when a message
// is longer than the link takes and the connection must end.
bool Wallpaper_Receive(std::vector<uint8_t>& in, const uint8_t* bytes, size_t n);
