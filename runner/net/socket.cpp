// The runner's socket over POSIX IPv4 sockets: connecting with or without
// waiting, the client side of the handshake, packet framing, stream and
// datagram reading, the debug dumps and the error texts.
#include "net/socket.h"

#include "net/network.h"
#include "net/websocket.h"

#include "core/clock.h"
#include "value/console.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

const char kHandshakeGreeting[18] = "OrvaneNetHello v1";

namespace {

constexpr size_t kHeaderSize = 12;

uint32_t ReadSocketU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void PutHeader(uint8_t* out, uint32_t magic, uint32_t second, uint32_t third)
{
    std::memcpy(out, &magic, 4);
    std::memcpy(out + 4, &second, 4);
    std::memcpy(out + 8, &third, 4);
}

void SetNonBlocking(int fd, bool on)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

int SetLinger(int fd, bool on)
{
    linger l{on ? 1 : 0, 0};
    const int r = setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (r != 0)
        DebugLogConsole.Output("Error (0x%08x): Could not set socket option\n", errno);
    return r;
}

int64_t ElapsedMs(int64_t since) { return (Timing_Time() - since) / 1000; }

} // namespace

bool SocketKind_IsStream(int32_t kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }
bool SocketKind_IsDatagram(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }
bool SocketKind_IsWebSocket(int32_t kind) { return kind == eSocketType_ws || kind == eSocketType_wss; }

// --- names and errors --------------------------------------------------------------------

bool Socket_ResolveAddress(const char* host, sockaddr_in* out)
{
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    if (std::strcmp(host, "localhost") == 0)
        host = "127.0.0.1";
    if (inet_pton(AF_INET, host, &out->sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &answer) != 0 || answer == nullptr)
        return false;
    out->sin_addr = reinterpret_cast<sockaddr_in*>(answer->ai_addr)->sin_addr;
    freeaddrinfo(answer);
    return true;
}

void Socket_FormatAddress(const sockaddr_in& address, char* text, size_t size)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&address.sin_addr.s_addr);
    std::snprintf(text, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

std::string Socket_ResolveToText(const char* host)
{
    sockaddr_in a;
    if (!Socket_ResolveAddress(host, &a))
        return std::string();
    char text[64];
    Socket_FormatAddress(a, text, sizeof text);
    return text;
}

void Network_PrintSocketError()
{
    static constexpr struct {
        int code;
        const char* name;
        const char* text;
    } kErrors[] = {
        {EINTR, "WSAEINTR", "interrupted system call"},
        {EBADF, "WSAEBADF", "bad file number"},
        {EACCES, "WSAEACCES", "permission denied"},
        {EFAULT, "WSAEFAULT", "bad address"},
        {EINVAL, "WSAEINVAL", "invalid argument"},
        {EMFILE, "WSAEMFILE", "too many open files"},
        {EWOULDBLOCK, "WSAEWOULDBLOCK", "operation would block"},
        {EINPROGRESS, "WSAEINPROGRESS", "operation now in progress"},
        {EALREADY, "WSAEALREADY", "operation already in progress"},
        {ENOTSOCK, "WSAENOTSOCK", "socket operation on non-socket"},
        {EDESTADDRREQ, "WSAEDESTADDRREQ", "destination address required"},
        {EMSGSIZE, "WSAEMSGSIZE", "message too long"},
        {EPROTOTYPE, "WSAEPROTOTYPE", "protocol wrong type for socket"},
        {ENOPROTOOPT, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
        {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT", "protocol not suppported"},
        {EOPNOTSUPP, "WSAEOPNOTSUPP", "operation not supported on socket"},
        {ETIMEDOUT, "WSAETIMEDOUT", "Connection timed out."},
        {ECONNREFUSED, "WSAECONNREFUSED", "Connection refused."},
    };
    const int code = errno;
    for (const auto& e : kErrors)
        if (e.code == code) {
            DebugLogConsole.Output("Error (%s): %s\n", e.name, e.text);
            return;
        }
}

void Console_HexDump(const uint8_t* bytes, size_t length)
{
    for (size_t row = 0; row < length; row += 16) {
        const size_t n = length - row < 16 ? length - row : 16;
        std::string line;
        char cell[16];
        std::snprintf(cell, sizeof cell, "%08x :: ", unsigned(row));
        line += cell;
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(cell, sizeof cell, " %02x", bytes[row + i]);
            line += cell;
        }
        line += "\t";
        for (size_t i = 0; i < n; ++i) {
            line += ' ';
            line += std::isalnum(bytes[row + i]) ? char(bytes[row + i]) : '.';
        }
        DebugLogConsole.Output("%s\n", line.c_str());
    }
}

// --- construction ------------------------------------------------------------------------

tbSocket::tbSocket(int32_t kind) : kind(kind) {}

tbSocket::tbSocket(int fd, int32_t kind) : fd(fd), kind(kind) { receive.resize(4096); }

tbSocket::~tbSocket()
{
    ws.reset();
    CloseSocket();
    if (broadcastFd >= 0)
        close(broadcastFd);
}

bool tbSocket::CreateSocket()
{
    fd = socket(AF_INET, kind == eSocketType_udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    return fd >= 0;
}

void tbSocket::CloseSocket()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

int tbSocket::Open(bool debuggerLink)
{
    if (kind != 0 && kind != 1 && kind != 6 && kind != 7)
        return -1;
    if (fd < 0 && !CreateSocket()) {
        DebugLogConsole.Output("Error: Can't create socket\n");
        return -1;
    }
    if (kind != eSocketType_udp) {
        const int one = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
            DebugLogConsole.Output("Error (0x%8x): Could not set socket option\n", errno);
            return -1;
        }
        if (SetLinger(fd, debuggerLink) != 0)
            return -1;
    }
    SetNonBlocking(fd, true);
    return SetTimeouts(readTimeout, writeTimeout);
}

int tbSocket::Bind(uint16_t bindPort)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(bindPort);
    int r = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r != 0) {
        DebugLogConsole.Output("Error (0x%8x): Can't bind port\n", errno);
        DebugLogConsole.Output("Setting SO_REUSEADDR and retrying...");
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        r = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (r != 0)
            DebugLogConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", errno);
    }
    return r;
}

int tbSocket::Listen(int backlog)
{
    const int r = listen(fd, backlog);
    if (r != 0)
        DebugLogConsole.Output("Error: Can't listen to socket\n");
    return r;
}

int tbSocket::Accept()
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    const int client = accept(fd, reinterpret_cast<sockaddr*>(&a), &n);
    if (client < 0)
        Network_PrintSocketError();
    return client;
}

int tbSocket::SetTimeouts(int32_t readMs, int32_t writeMs)
{
    readTimeout = readMs;
    writeTimeout = writeMs;
    if (fd < 0)
        return -1;
    timeval r{readMs / 1000, (readMs % 1000) * 1000};
    int result = setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
    if (result == 0) {
        timeval w{writeMs / 1000, (writeMs % 1000) * 1000};
        result = setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
    }
    return result == 0 ? 0 : -1;
}

int tbSocket::SetHardClose() { return fd < 0 ? -1 : SetLinger(fd, true); }

// --- sending -----------------------------------------------------------------------------

int tbSocket::Write(const void* data, size_t length)
{
    if (fd < 0)
        return -1;
    // A non-blocking socket whose peer is slow is waited for, bounded by the write time-out.
    size_t sent = 0;
    const int64_t start = Timing_Time();
    while (sent < length) {
        const ssize_t n = send(fd, static_cast<const uint8_t*>(data) + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ElapsedMs(start) <= writeTimeout) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1);
            continue;
        }
        return sent > 0 ? int(sent) : -1;
    }
    return int(sent);
}

int tbSocket::WritePacket(const void* payload, size_t length)
{
    if (Network_DebugOn()) {
        DebugLogConsole.Output("WRI : ");
        Console_HexDump(static_cast<const uint8_t*>(payload), length);
    }
    if (sendBuffer.size() < length + kHeaderSize)
        sendBuffer.resize(length + kHeaderSize);
    PutHeader(sendBuffer.data(), kNetworkPacketMagic, kHeaderSize, uint32_t(length));
    if (length > 0)
        std::memcpy(sendBuffer.data() + kHeaderSize, payload, length);
    return Write(sendBuffer.data(), length + kHeaderSize);
}

int tbSocket::SendTo(const char* host, int32_t toPort, const void* data, size_t length)
{
    sockaddr_in a;
    if (!Socket_ResolveAddress(host, &a))
        return -1;
    a.sin_port = htons(uint16_t(toPort));
    const ssize_t n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0) {
        Network_PrintSocketError();
        return -2;
    }
    return size_t(n) == length ? 0 : -3;
}

int tbSocket::SendFramed(const char* host, int32_t toPort, const void* payload, size_t length, bool framed)
{
    const size_t total = length + (framed ? kHeaderSize : 0);
    if (sendBuffer.size() < total)
        sendBuffer.resize(total);
    if (framed)
        PutHeader(sendBuffer.data(), kNetworkPacketMagic, kHeaderSize, uint32_t(length));
    if (length > 0)
        std::memcpy(sendBuffer.data() + (framed ? kHeaderSize : 0), payload, length);
    const int r = SendTo(host, toPort, sendBuffer.data(), total);
    return r < 0 ? r : int(total);
}

int tbSocket::Broadcast(int32_t toPort, const void* data, size_t length)
{
    if (broadcastFd < 0) {
        broadcastFd = socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        if (broadcastFd < 0 || setsockopt(broadcastFd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
            if (broadcastFd >= 0)
                close(broadcastFd);
            broadcastFd = -1;
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    a.sin_port = htons(uint16_t(toPort));
    const ssize_t n = sendto(broadcastFd, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (n < 0) {
        Network_PrintSocketError();
        return -2;
    }
    return size_t(n) == length ? 0 : -3;
}

// --- receiving ---------------------------------------------------------------------------

int tbSocket::Available() const
{
    int n = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

int tbSocket::ReadExact(void* buffer, size_t n)
{
    if (SocketKind_IsWebSocket(kind) && ws != nullptr) {
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        bool text = false;
        if (!ws->Receive(&bytes, &length, &text))
            return 1;
        if (length != n)
            return 0;
        std::memcpy(buffer, bytes, n);
        return 2;
    }
    if (size_t(Available()) < n) {
        // Waits briefly for the peer rather than spinning the caller's loop.
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 1);
        return 1;
    }
    return recv(fd, buffer, n, 0) == ssize_t(n) ? 2 : 0;
}

void tbSocket::CutOff(const char* why)
{
    DebugLogConsole.Output("Socket(%d): %s, closing the connection\n", id, why);
    cutOff = true;
    CloseSocket();
    state = kSocketClosed;
    pendingPacket.bytes.clear();
    pendingFrame.bytes.clear();
    // A server's client is reported by its server as a client that left.
    if (owner == nullptr)
        Network_PostServerEvent(id, id, port, otherPort, address, false);
}

void tbSocket::Deliver(const uint8_t* packet, size_t length, tbServer* server, int32_t messageKind)
{
    if (server != nullptr)
        server->HandleClientData(this, packet, length, messageKind);
    else
        ReadData(packet, length, messageKind);
}

void tbSocket::SplitPackets(const uint8_t* block, size_t length, tbServer* server, int32_t messageKind)
{
    std::vector<uint8_t> joined;
    if (!pendingPacket.bytes.empty()) {
        joined.swap(pendingPacket.bytes);
        joined.insert(joined.end(), block, block + length);
        block = joined.data();
        length = joined.size();
    }
    size_t at = 0;
    while (at < length && !cutOff && fd >= 0) {
        const size_t left = length - at;
        const uint8_t* p = block + at;
        if (left < kHeaderSize) {
            Deliver(p, left, server, messageKind);
            return;
        }
        const uint32_t magic = ReadSocketU32(p), second = ReadSocketU32(p + 4), size = ReadSocketU32(p + 8);
        size_t whole;
        if (magic == kNetworkPacketMagic && second == kHeaderSize) {
            if (size > kNetworkMaxPayload)
                return CutOff("a packet larger than the limit was announced");
            whole = kHeaderSize + size;
        } else if (magic == kDebuggerPacketMagic && second == 44) {
            if (size > kNetworkMaxPayload + 44)
                return CutOff("a packet larger than the limit was announced");
            whole = size < kHeaderSize ? kHeaderSize : size;
        } else {
            Deliver(p, left, server, messageKind);
            return;
        }
        if (whole > left) {
            pendingPacket.bytes.assign(p, p + left);
            return;
        }
        Deliver(p, whole, server, messageKind);
        at += whole;
    }
}

bool tbSocket::ProcessReceive(tbServer* server)
{
    if (SocketKind_IsWebSocket(kind) && owner == nullptr)
        return WebSocketClient_ProcessReceive(this);
    if (fd < 0 || receive.empty())
        return false;
    // One read into the buffer first (asking how much waits costs a call
    // per packet); only a read that fills it asks, and takes the rest.
    const ssize_t first = recv(fd, receive.data(), receive.size(), MSG_DONTWAIT);
    if (first <= 0)
        return false;
    size_t got = size_t(first);
    if (got == receive.size()) {
        const size_t waiting = got + size_t(Available());
        if (waiting > receive.size())
            receive.resize(waiting + 16384);
        while (got < waiting) {
            const ssize_t n = recv(fd, receive.data() + got, waiting - got, MSG_DONTWAIT);
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }
    if (kind == eSocketType_ws && owner != nullptr)
        WebSocketServer_DecodeFrames(this, receive.data(), got, server);
    else
        SplitPackets(receive.data(), got, server, kMessageNone);
    return true;
}

void tbSocket::ProcessDatagrams()
{
    for (int waiting; fd >= 0 && (waiting = Available()) > 0;) {
        if (size_t(waiting) > receive.size())
            receive.resize(receive.size() + 32768 > size_t(waiting) ? receive.size() + 32768 : size_t(waiting));
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got = recvfrom(fd, receive.data(), receive.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got <= 0)
            break;
        Socket_FormatAddress(from, address, sizeof address);
        port = ntohs(from.sin_port);
        const uint8_t* payload = receive.data();
        size_t length = size_t(got);
        if (reliable && !Rely_Unpack(id, receive.data(), &length, address, port, &payload))
            continue;
        ReadData(payload, length, kMessageNone);
    }
}

void tbSocket::ReadData(const uint8_t* packet, size_t length, int32_t messageKind)
{
    if (Network_DebugOn()) {
        DebugLogConsole.Output("RCV : ");
        Console_HexDump(packet, length);
    }
    const uint8_t* payload = packet;
    size_t size = length;
    if (length >= kHeaderSize && ReadSocketU32(packet) == kNetworkPacketMagic && ReadSocketU32(packet + 4) == kHeaderSize) {
        payload = packet + kHeaderSize;
        // A header that announces more than the packet holds (a datagram or a
        // WebSocket message) gives only the bytes that are there.
        const size_t announced = ReadSocketU32(packet + 8);
        size = announced < length - kHeaderSize ? announced : length - kHeaderSize;
    }
    Network_PostData(id, payload, size, messageKind);
}

int tbSocket::GetPeerAddress()
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
        Socket_FormatAddress(a, address, sizeof address);
        otherPort = ntohs(a.sin_port);
    }
    return otherPort;
}

// --- connecting --------------------------------------------------------------------------

int tbSocket::Connect(const char* host, int32_t toPort)
{
    sockaddr_in a;
    if (!Socket_ResolveAddress(host, &a))
        return -1;
    port = toPort;
    Socket_FormatAddress(a, address, sizeof address);
    a.sin_port = htons(uint16_t(toPort));
    if (fd < 0 && (fd = socket(AF_INET, SOCK_STREAM, 0)) < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SetLinger(fd, true);
    SetNonBlocking(fd, true);
    const int r = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r != 0 && errno != EINPROGRESS) {
        DebugLogConsole.Output("Error (0x%8x): Could not set socket option\n", errno);
        CloseSocket();
        return r;
    }
    if (g_network_async_connect) {
        tcpConnecting = true;
        connectStart = Timing_Time();
        return 0;
    }
    pollfd p{fd, POLLIN | POLLOUT, 0};
    const int ready = poll(&p, 1, g_network_connect_timeout);
    int error = 0;
    socklen_t n = sizeof error;
    if (ready > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) == 0 && error == 0) {
        SetNonBlocking(fd, false);
        return 0;
    }
    DebugLogConsole.Output(ready > 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
    CloseSocket();
    return -1;
}

int tbSocket::CheckConnected()
{
    pollfd p{fd, POLLOUT, 0};
    if (fd < 0)
        return -1;
    if (poll(&p, 1, 0) <= 0)
        return 0;
    int error = 0;
    socklen_t n = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) == 0 && error == 0 ? 1 : -1;
}

int tbSocket::ConnectWrap(const char* target, int32_t toPort, bool handshake)
{
    const bool webSocket = SocketKind_IsWebSocket(kind);
    if (webSocket && !WebSocketClient_Prepare(this, target, toPort))
        return -1;
    handshakeWanted = handshake;
    connectStart = Timing_Time();
    if (webSocket) {
        WebSocketClient_Start(this);
    } else if (const int r = Connect(target, toPort); r != 0) {
        const int shown = r > 0 ? -1 : r;
        DebugLogConsole.Output("Socket ConnectWrap failed error:%d\n", shown);
        return shown;
    }
    if (g_network_async_connect) {
        DebugLogConsole.Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                               int(handshakeWanted), id);
        return 0;
    }
    if (webSocket && !WebSocketClient_WaitConnected(this))
        return -1;
    if (handshakeWanted) {
        handshakeStep = 0;
        int r;
        while ((r = ProcessOVSHandshake()) == 1)
            Network_ProcessServers();
        if (r == 0) {
            WebSocketClient_Drop(this);
            CloseSocket();
            return -1;
        }
    }
    DebugLogConsole.Output("Socket(%d): Synchronous connection completed\n", id);
    return 0;
}

void tbSocket::Process()
{
    const int64_t now = Timing_Time();
    const int64_t elapsed = now - connectStart, limit = int64_t(g_network_connect_timeout) * 1000;
    auto connected = [this] {
        if (handshakeWanted) {
            handshakeStep = 0;
            handshaking = true;
        } else {
            Network_PostConnectResult(id, true);
        }
    };
    if (tcpConnecting) {
        const int c = CheckConnected();
        if (c == 0 && elapsed <= limit)
            return;
        tcpConnecting = false;
        if (c == 1) {
            connected();
        } else {
            if (c == 0)
                DebugLogConsole.Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id,
                                       static_cast<long long>(connectStart), static_cast<long long>(now));
            CloseSocket();
            Network_PostConnectResult(id, false);
        }
    }
    if (wsConnecting) {
        const int s = WebSocketClient_State(this);
        if (s == 0 && elapsed > limit)
            DebugLogConsole.Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id,
                                   static_cast<long long>(connectStart), static_cast<long long>(now));
        if (s == 1) {
            wsConnecting = false;
            connected();
        } else if (s == 2 || elapsed > limit) {
            WebSocketClient_Drop(this);
            Network_PostConnectResult(id, false);
        }
    }
    if (handshaking) {
        const int r = ProcessOVSHandshake();
        if (r == 0) {
            WebSocketClient_Drop(this);
            CloseSocket();
            handshaking = false;
            Network_PostConnectResult(id, false);
        } else if (r == 2) {
            handshaking = false;
            Network_PostConnectResult(id, true);
        }
    }
}

int tbSocket::StepWaiting(int step, int readResult, bool timedOut, int64_t now)
{
    if (readResult != 1) {
        DebugLogConsole.Output("Socket(%d): Handshake step %d failed (format mismatch).\n", id, step);
        return 0;
    }
    if (!timedOut)
        return 1;
    DebugLogConsole.Output("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", id, step,
                           static_cast<long long>(stepStart), static_cast<long long>(now));
    return 0;
}

int tbSocket::ProcessOVSHandshake()
{
    const int64_t now = Timing_Time();
    const bool timedOut = (now - stepStart) / 1000 > g_network_connect_timeout;
    switch (handshakeStep) {
    case 0:
        stepStart = now;
        if (!handshakeWanted) {
            DebugLogConsole.Output("ProcessOVSHandshake shouldn't happen %d\n", handshakeStep);
            return 2;
        }
        DebugLogConsole.Output("Starting OVS handshake for socket(%d) at t=%lld\n", id, static_cast<long long>(now));
        handshakeStep = 1;
        return 1;
    case 1: {
        uint8_t greeting[18];
        const int r = ReadExact(greeting, sizeof greeting);
        if (r == 2 && std::memcmp(greeting, kHandshakeGreeting, sizeof greeting) == 0) {
            uint8_t reply[16] = {};
            PutHeader(reply, kHandshakeA, kHandshakeB, 16);
            if (ws != nullptr)
                ws->Send(reply, sizeof reply, false);
            else
                Write(reply, sizeof reply);
            DebugLogConsole.Output("Socket(%d): Handshake step 1 completed.\n", id);
            stepStart = Timing_Time();
            handshakeStep = 3;
            return 1;
        }
        return StepWaiting(1, r, timedOut, now);
    }
    default: {
        uint8_t confirmation[12];
        const int r = ReadExact(confirmation, sizeof confirmation);
        if (r == 2) {
            const uint32_t c = ReadSocketU32(confirmation), d = ReadSocketU32(confirmation + 4), size = ReadSocketU32(confirmation + 8);
            if (c == kHandshakeC && d == kHandshakeD && size == 12) {
                DebugLogConsole.Output("ProcessOVSHandshakeData2 returning true %d\n", id);
                DebugLogConsole.Output("Socket(%d): Handshake completed.\n", id);
                return 2;
            }
            DebugLogConsole.Output("ProcessOVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int(c), int(d),
                                   int(size));
        }
        return StepWaiting(2, r, timedOut, now);
    }
    }
}
