// Reliable UDP through the start-up: two sockets of one game in reliable
// mode talk through a relay of the test's own, which repeats and damages
// datagrams and, when lossy, drops some: every message arrives exactly once;
// delivery keeps the order of arrival (nothing is held back for a message
// resent later), so without loss the messages come in the order sent.
#include "net_support.h"

#include <set>

namespace {

std::atomic<int> g_relayPort{0}, g_portB{0};
std::atomic<bool> g_stopRelay{false}, g_lossy{true};

// Forwards datagrams between the first sender (A) and B: when lossy, drops
// the second and fifth datagram from A and the first from B; sends A's third
// twice and a damaged copy of A's fourth before the real one.
void Relay()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof self;
    bind(fd, reinterpret_cast<sockaddr*>(&self), n);
    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &n);
    g_relayPort = ntohs(self.sin_port);
    sockaddr_in a{}, b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool haveA = false;
    int fromA = 0, fromB = 0;
    while (!g_stopRelay) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        uint8_t datagram[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0)
            continue;
        b.sin_port = htons(uint16_t(g_portB.load()));
        const bool isB = from.sin_port == b.sin_port;
        if (!isB && !haveA) {
            a = from;
            haveA = true;
        }
        const sockaddr_in& to = isB ? a : b;
        auto forward = [&](const uint8_t* bytes) {
            sendto(fd, bytes, size_t(got), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        };
        const int k = isB ? ++fromB : ++fromA;
        if (g_lossy && ((!isB && (k == 2 || k == 5)) || (isB && k == 1)))
            continue;
        if (!isB && k == 4) {
            uint8_t damaged[2048];
            std::memcpy(damaged, datagram, size_t(got));
            damaged[got - 1] ^= 0x40;
            forward(damaged);
        }
        forward(datagram);
        if (!isB && k == 3)
            forward(datagram);
    }
    close(fd);
}

// Six messages from one socket to the other through the relay; the game
// prints them in the order they arrive, then sorted.
GameFrame RunReliable(bool lossy)
{
    static std::thread relay;
    static int udpB = -1;
    g_lossy = lossy;
    return RunNetGame(
        lossy ? "ReliableLossy" : "ReliableNoLoss",
        [](TBObjectBase* self, TBObjectBase*) {
            static bool started = false;
            if (started || g_relayPort == 0)
                return;
            started = true;
            const double udpA = Num(Builtin("network_create_socket_ext", {N(1), N(FreePort())}, self));
            g_portB = FreePort();
            udpB = int(Num(Builtin("network_create_socket_ext", {N(1), N(g_portB)}, self)));
            Builtin("network_set_config", {N(2), N(udpA)}, self);
            Builtin("network_set_config", {N(2), N(udpB)}, self);
            for (int k = 0; k < 6; ++k) {
                const std::string text = "m" + std::to_string(k) + std::string(99, '.');
                std::printf("net reliable sent %g\n",
                            Num(Builtin("network_send_udp", {N(udpA), S("127.0.0.1"), N(g_relayPort),
                                                             N(TextBuffer(text)), N(100)}, self)));
            }
        },
        [](TBObjectBase*, TBObjectBase*) {
            static std::multiset<std::string> got;
            static std::string order;
            const auto m = AsyncMap();
            if (m.at("type") != "3" || std::stoi(m.at("id")) != udpB)
                return;
            got.insert(AsyncBytes(m).substr(0, 2));
            order += AsyncBytes(m).substr(0, 2) + " ";
            std::printf("net reliable got %s\n", AsyncBytes(m).substr(0, 2).c_str());
            if (got.size() == 6) {
                std::string all;
                for (const std::string& s : got)
                    all += s + " ";
                std::printf("net reliable all %s\nnet reliable order %s\n", all.c_str(), order.c_str());
                g_NetDone = true;
            }
        },
        [](int frame) {
            if (frame == 1)
                relay = std::thread(Relay);
            if (g_NetDone && relay.joinable()) {
                g_stopRelay = true;
                relay.join();
            }
        },
        "runner -game data.win -headless -noaudio"); // the lost messages wait for the 3-second resend
}

TEST(ReliableUdp, EveryMessageArrivesOnceThroughALossyRelay)
{
    const GameFrame lossy = RunReliable(true);
    const GameFrame noLoss = RunReliable(false);
    if (InChild())
        return;
    for (const GameFrame* f : {&lossy, &noLoss})
        ExpectLines(*f, {"net reliable sent 100\n", "net reliable all m0 m1 m2 m3 m4 m5 \n", "Already received packet",
                         "RELY: crc on incoming packet from 127.0.0.1:"});
    // The two lost messages come with the resend, after the others.
    ExpectLines(lossy, {"net reliable order m0 m2 m3 m5 m1 m4 \n"});
    ExpectLines(noLoss, {"net reliable order m0 m1 m2 m3 m4 m5 \n"});
}

} // namespace
