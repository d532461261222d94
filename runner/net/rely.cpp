// Reliable UDP: packets sent in reliable mode carry a CRC and a sequence
// number and are resent every three seconds until the receiver acknowledges
// them; the receiver drops damaged packets and duplicates and acknowledges
// what it got once a second. The state is process-wide.
#include "net/socket.h"

#include "core/clock.h"
#include "value/console.h"
#include "value/crc32.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

enum : uint8_t { kRelyUnreliable = 0, kRelyData = 1, kRelyAck = 2 };
constexpr size_t kRelyHeader = 12;
constexpr int kRing = 255;
constexpr float kAckPeriod = 1.0f, kResendPeriod = 3.0f;
// Peers are made by whoever sends to a reliable socket: a bound keeps a
// flood of senders from growing the list without end.
constexpr size_t kMaxPeers = 4096;

struct RelyPeer {
    std::string address;
    int32_t port = 0;
    int32_t socketId = 0;
    uint32_t ring[kRing] = {};
    uint8_t first = 0, next = 0;
    int64_t lastAck = 0;
};

struct RelyPending {
    uint32_t sequence = 0;
    std::vector<uint8_t> packet;
    std::string address;
    int32_t port = 0;
    int32_t socketId = 0;
    int64_t sent = 0;
};

uint32_t g_Sequence = 1;
std::list<RelyPeer> g_Peers;
std::list<RelyPending> g_Pending;

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A packet of the kind and sequence number with the body behind its header, its CRC filled in.
std::vector<uint8_t> MakePacket(uint8_t kind, uint32_t sequence, const uint8_t* body, size_t length)
{
    std::vector<uint8_t> packet(kRelyHeader + length, 0);
    packet[4] = kind;
    std::memcpy(packet.data() + 8, &sequence, 4);
    if (length > 0)
        std::memcpy(packet.data() + kRelyHeader, body, length);
    const uint32_t crc = CRC32_Bytes(packet.data() + 4, int(packet.size() - 4));
    std::memcpy(packet.data(), &crc, 4);
    return packet;
}

int32_t SendWhole(int32_t socketId, const std::string& address, int32_t port, const std::vector<uint8_t>& packet)
{
    return Network_SendDatagram(socketId, address.c_str(), port, packet.data(), packet.size(), false);
}

void AddPending(int32_t socketId, const char* address, int32_t port, std::vector<uint8_t> packet, uint32_t sequence)
{
    g_Pending.push_back(RelyPending{sequence, std::move(packet), address, port, socketId, Timing_Time()});
}

int Unacknowledged(const RelyPeer& p) { return (int(p.next) - int(p.first) + kRing) % kRing; }

void SendAcks(RelyPeer& p)
{
    const int n = Unacknowledged(p);
    if (n == 0)
        return;
    std::vector<uint8_t> list(size_t(n) * 4);
    for (int k = 0, at = p.first; k < n; ++k, at = (at + 1) % kRing)
        std::memcpy(list.data() + k * 4, &p.ring[at], 4);
    const uint32_t a = g_Sequence++;
    std::vector<uint8_t> packet = MakePacket(kRelyAck, a, list.data(), list.size());
    SendWhole(p.socketId, p.address, p.port, packet);
    AddPending(p.socketId, p.address.c_str(), p.port, std::move(packet), a);
    p.first = p.next;
    p.lastAck = Timing_Time();
}

// False for a duplicate (or a sender past the peer bound).
bool NoteReceived(int32_t socketId, const char* address, int32_t port, uint32_t s)
{
    RelyPeer* peer = nullptr;
    for (RelyPeer& p : g_Peers)
        if (p.port == port && p.socketId == socketId && p.address == address) {
            peer = &p;
            break;
        }
    if (peer == nullptr) {
        if (g_Peers.size() >= kMaxPeers) {
            DebugLogConsole.Output("RELY: too many peers, dropping a packet from %s:%d\n", address, port);
            return false;
        }
        g_Peers.push_back(RelyPeer{address, port, socketId, {}, 0, 0, Timing_Time()});
        peer = &g_Peers.back();
    } else {
        for (uint32_t seen : peer->ring)
            if (seen == s) {
                DebugLogConsole.Output("Already received packet %d from %s:%d\n", int(s), address, port);
                return false;
            }
    }
    peer->ring[peer->next] = s;
    peer->next = uint8_t((peer->next + 1) % kRing);
    if (Unacknowledged(*peer) >= kRing - 1)
        SendAcks(*peer);
    return true;
}

} // namespace

int32_t Rely_Send(int32_t socketId, const char* host, int32_t port, const uint8_t* data, size_t length)
{
    const uint32_t s = g_Sequence++;
    std::vector<uint8_t> packet = MakePacket(kRelyData, s, data, length);
    const int32_t r = Network_SendDatagram(socketId, host, port, packet.data(), packet.size(), false);
    AddPending(socketId, host, port, std::move(packet), s);
    if (r < 0)
        return r;
    return r <= int32_t(kRelyHeader) ? -4 : r - int32_t(kRelyHeader);
}

bool Rely_Unpack(int32_t socketId, const uint8_t* packet, size_t* length, const char* address, int32_t port,
                 const uint8_t** payload)
{
    const size_t n = *length;
    if (n < 8 || (packet[4] != kRelyUnreliable && n < kRelyHeader))
        return false;
    if (CRC32_Bytes(packet + 4, int(n - 4)) != ReadU32(packet)) {
        DebugLogConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return false;
    }
    switch (packet[4]) {
    case kRelyUnreliable:
        *payload = packet + 8;
        *length = n - 8;
        return true;
    case kRelyData:
        if (!NoteReceived(socketId, address, port, ReadU32(packet + 8)))
            return false;
        *payload = packet + kRelyHeader;
        *length = n - kRelyHeader;
        return true;
    case kRelyAck:
        if (!NoteReceived(socketId, address, port, ReadU32(packet + 8)))
            return false;
        for (size_t at = kRelyHeader; at + 4 <= n; at += 4) {
            const uint32_t acked = ReadU32(packet + at);
            for (auto it = g_Pending.begin(); it != g_Pending.end(); ++it)
                if (it->sequence == acked) {
                    g_Pending.erase(it);
                    break;
                }
        }
        return false;
    default:
        DebugLogConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return false;
    }
}

void Rely_Step()
{
    const int64_t now = Timing_Time();
    for (RelyPeer& p : g_Peers)
        if (float(now - p.lastAck) / 1000000.0f > kAckPeriod)
            SendAcks(p);
    // Records just resent go to the end with a fresh time, so the pass stops before reaching them.
    while (!g_Pending.empty() && float(now - g_Pending.front().sent) / 1000000.0f > kResendPeriod) {
        RelyPending record = std::move(g_Pending.front());
        g_Pending.pop_front();
        if (SendWhole(record.socketId, record.address, record.port, record.packet) < 0)
            continue;
        record.sent = now;
        g_Pending.push_back(std::move(record));
    }
}
