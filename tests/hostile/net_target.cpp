// The network target: bytes a peer sends, read by the socket module as it
// reads them from the network. The first byte picks the receiver (a raw
// server, a handshake server, a raw and a handshake WebSocket server, a
// reliable-UDP datagram, the live-wallpaper link's messages) and where the
// rest is cut into two reads.
#include "hostile/targets.h"

#include "core/async_queue.h"
#include "data/buffer_registry.h"
#include "data/ds_registry.h"
#include "net/network.h"
#include "net/socket.h"
#include "net/websocket.h"
#include "value/crc32.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

int g_Servers[4] = {-1, -1, -1, -1};

MutatedBytes Bytes(uint8_t mode, const std::string& text)
{
    MutatedBytes out{mode};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::string Words(std::initializer_list<uint32_t> words)
{
    std::string out;
    for (uint32_t w : words)
        out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

std::string Framed(const std::string& payload) { return Words({0xDEADC0DE, 12, uint32_t(payload.size())}) + payload; }

// A masked client frame.
std::string Frame(uint8_t first, const std::string& payload)
{
    const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> out(payload.size() + 14);
    size_t n = out.size();
    EncodeWebSocketFrame(out.data(), &n, payload.data(), payload.size(), false, mask);
    out[0] = first;
    return std::string(out.begin(), out.begin() + long(n));
}

const char kUpgrade[] = "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: keep-alive, "
                        "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

std::string Reliable(uint8_t kind, uint32_t sequence, const std::string& body)
{
    std::string packet = Words({0, 0, sequence}) + body;
    packet[4] = char(kind);
    const uint32_t crc = CRC32_Bytes(packet.data() + 4, int(packet.size() - 4));
    std::memcpy(packet.data(), &crc, 4);
    return packet;
}

// A live-wallpaper message: its length, then the JSON.
std::string Wallpaper(const std::string& json) { return Words({uint32_t(json.size())}) + json; }

std::vector<MutatedBytes> NetSeeds()
{
    const std::string reply = Words({kHandshakeA, kHandshakeB, 16, 0});
    return {
        Bytes(0x40, Framed("hello") + Framed("") + std::string("\xDE\xC0\xAD\xDE\x0C\0\0\0\x05", 9)),
        Bytes(0x00, Words({0xBE11C0DE, 44, 20, 1, 2}) + "unframed text"),
        Bytes(0x31, reply + Framed("after login")),
        Bytes(0x52, kUpgrade + Frame(0x01, "frag") + Frame(0x80, "ment") + Frame(0x89, "ping") +
                        Frame(0x82, Framed("bin")) + Frame(0x88, "\x03\xE8")),
        Bytes(0x63, kUpgrade + Frame(0x82, reply) + Frame(0x82, Framed(std::string(200, 'z')))),
        Bytes(0x04, Reliable(1, 7, "payload")),
        Bytes(0x04, Reliable(2, 8, Words({7, 1, 2}))),
        Bytes(0x04, std::string("\0\0\0\0\0\0\0\0unreliable", 18)),
        Bytes(0x05, Wallpaper(R"({"type": "config_update", "value": {"speed": 3, "audio": {"volume": 1}}})") +
                        Wallpaper(R"({"type": "connected", "value": {"on": true}})") + Wallpaper(R"({"type": "config_reset"})")),
        Bytes(0x05, Wallpaper("[1, 2]") + Wallpaper("{\"type\": 7}") + Wallpaper("not json")),
    };
}

void StartNet()
{
    Fuzz_Quiet();
    const struct {
        int32_t kind;
        bool raw;
    } kServers[4] = {{0, true}, {0, false}, {6, true}, {6, false}};
    for (int k = 0; k < 4; ++k)
        g_Servers[k] = Network_OpenServer(kServers[k].kind, 0, 8, kServers[k].raw);
}

// The events the reads posted, with their maps and buffers.
void DropEvents()
{
    while (HTTP_REQ_CONTEXT* record = g_pHttpHead) {
        if (record->cleanup != nullptr)
            record->cleanup(record);
        HttpRequest_Remove(record);
    }
    Buffer_DeleteAll();
    DS_DestroyAll();
}

void StopNet()
{
    Network_Shutdown();
    DropEvents();
}

void ProcessAWhile()
{
    for (int pass = 0; pass < 3; ++pass) {
        Network_Process();
        poll(nullptr, 0, 1);
    }
}

void ReadNet(const MutatedBytes& input)
{
    if (input.empty())
        return;
    const int mode = input[0] & 0x0F;
    const uint8_t* body = input.data() + 1;
    const size_t length = input.size() - 1;
    if (mode == 5) { // the live-wallpaper link's messages, in two reads
        std::vector<uint8_t> in;
        const size_t cut = length * size_t(input[0] >> 4) / 16;
        if (Wallpaper_Receive(in, body, cut))
            Wallpaper_Receive(in, body + cut, length - cut);
        return;
    }
    if (mode >= 4) {
        size_t n = length;
        const uint8_t* payload = nullptr;
        Rely_Unpack(0, body, &n, "127.0.0.1", 9, &payload);
        return;
    }
    const int port = Network_ServerPort(g_Servers[mode]);
    if (port <= 0)
        return;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ProcessAWhile();
        // An upgrade request goes in a read of its own (the server reads the
        // first read as the whole request); the high bits of the first byte
        // cut the rest into two reads.
        const uint8_t* rest = body;
        size_t left = length;
        static constexpr char kEnd[] = "\r\n\r\n";
        const uint8_t* end = std::search(body, body + length, kEnd, kEnd + 4);
        if (mode >= 2 && end != body + length) {
            const size_t head = size_t(end - body) + 4;
            send(fd, body, head, MSG_NOSIGNAL);
            ProcessAWhile();
            rest += head;
            left -= head;
        }
        const size_t cut = left * size_t(input[0] >> 4) / 16;
        send(fd, rest, cut, MSG_NOSIGNAL);
        ProcessAWhile();
        send(fd, rest + cut, left - cut, MSG_NOSIGNAL);
        ProcessAWhile();
    }
    close(fd);
    ProcessAWhile();
    DropEvents();
}

} // namespace

// Errors in the wallpaper messages go through the error reporter, whose
// fatal path may end the child before scripts exist.
FuzzTarget Hostile_NetTarget() { return {"network", NetSeeds, ReadNet, true, StartNet, StopNet}; }
