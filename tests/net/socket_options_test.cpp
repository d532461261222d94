// What a socket's options and the debug flag change, seen from outside the
// game: the "-networkdebug" dumps of what is written and read, the time-outs
// `network_set_timeout` puts on the OS socket, a hard close that resets the
// peer's connection, and a broadcast that reaches a socket of the same game.
#include "net_support.h"

#include "value/exception.h"

#include <cerrno>

namespace {

int g_optServer = -1, g_optClient = -1;
std::atomic<int> g_optPeerPort{0};

// A raw server of the game's own with one client connected to it raw.
void ConnectToOwnServer(TBObjectBase* self)
{
    const int port = FreePort();
    g_optServer = int(Num(Builtin("network_create_server_raw", {N(0), N(port), N(2)}, self)));
    g_optClient = int(Num(Builtin("network_create_socket", {N(0)}, self)));
    std::printf("net connect %g\n", Num(Builtin("network_connect_raw", {N(g_optClient), S("127.0.0.1"), N(port)}, self)));
}

// Runs the game that sends one packet to its own server, with or without the debug flag.
GameFrame RunDumps(bool debug)
{
    return RunNetGame(
        debug ? "DumpsOn" : "DumpsOff",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                ConnectToOwnServer(self);
                Builtin("network_send_packet", {N(g_optClient), N(TextBuffer("hello, network dump")), N(19)}, self);
            });
        },
        [](TBObjectBase*, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            if (m.at("type") == "3")
                g_NetDone = true;
        },
        {}, debug ? "runner -game data.win -headless -noaudio -networkdebug" : "runner -game data.win -headless -noaudio");
}

TEST(SocketOptions, TheDebugFlagDumpsWhatIsWrittenAndRead)
{
    const GameFrame on = RunDumps(true);
    const GameFrame off = RunDumps(false);
    if (InChild())
        return;
    // The payload as written; the whole packet, header first, as read; rows of 16 bytes.
    ExpectLines(on, {"WRI : 00000000 ::  68 65 6c 6c 6f 2c 20 6e 65 74 77 6f 72 6b 20 64\t h e l l o . . n e t w o r k . d\n"
                     "00000010 ::  75 6d 70\t u m p\n",
                     "RCV : 00000000 ::  de c0 ad de 0c 00 00 00 13 00 00 00 68 65 6c 6c\t . . . . . . . . . . . . h e l l\n"
                     "00000010 ::  6f 2c 20 6e 65 74 77 6f 72 6b 20 64 75 6d 70\t o . . n e t w o r k . d u m p\n",
                     "net event type=3 id=2 data=hello, network dump from="});
    ExpectLines(off, {"net event type=3 id=2 data=hello, network dump from="});
    for (const char* dump : {"WRI : ", "RCV : ", "00000000 ::"})
        EXPECT_EQ(off.output.find(dump), std::string::npos) << dump << "\n" << off.output;
}

// The OS sockets of this process that carry these receive and send time-outs.
int SocketsWithTimeouts(int readMs, int writeMs)
{
    int found = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        timeval r{}, w{};
        socklen_t n = sizeof r;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, &n) != 0 || getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &w, &n) != 0)
            continue;
        if (r.tv_sec * 1000 + r.tv_usec / 1000 == readMs && w.tv_sec * 1000 + w.tv_usec / 1000 == writeMs)
            ++found;
    }
    return found;
}

TEST(SocketOptions, TimeoutsReachTheSocketOrItsServersListeningSocket)
{
    const GameFrame f = RunNetGame(
        "Timeouts",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                ConnectToOwnServer(self);
                const double unconnected = Num(Builtin("network_create_socket", {N(0)}, self));
                const struct {
                    const char* label;
                    double id;
                    int readMs, writeMs;
                } cases[] = { // whole tenths of a second: the system keeps time-outs in its own ticks
                    {"client", double(g_optClient), 200, 1500},
                             {"server", double(g_optServer), 2300, 400},
                             {"unconnected", unconnected, 700, 800},
                             {"free slot", 900, 900, 900}};
                for (const auto& c : cases) {
                    const double r =
                        Num(Builtin("network_set_timeout", {N(c.id), N(c.readMs), N(c.writeMs)}, self));
                    std::printf("net timeout %s %g on %d\n", c.label, r, SocketsWithTimeouts(c.readMs, c.writeMs));
                }
                g_NetDone = true;
            });
        },
        [](TBObjectBase*, TBObjectBase*) {});
    if (InChild())
        return;
    ExpectLines(f, {"net connect 0\n", "net timeout client 0 on 1\n", "net timeout server 0 on 1\n",
                    "net timeout unconnected -1 on 0\n", "net timeout free slot 0 on 0\n"});
}

// A raw server's clients are destroyed as soon as they connect, the first
// after asking for the hard close. Two peers, one after the other, report
// how their reads end.
TEST(SocketOptions, AHardCloseResetsThePeersConnection)
{
    static std::thread peer;
    const GameFrame f = RunNetGame(
        "HardClose",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                const int port = FreePort();
                g_optServer = int(Num(Builtin("network_create_server_raw", {N(0), N(port), N(2)}, self)));
                g_optPeerPort = port;
            });
        },
        [](TBObjectBase* self, TBObjectBase*) {
            const auto m = AsyncMap();
            if (m.at("type") != "1")
                return;
            static bool first = true;
            const double client = std::stod(m.at("socket"));
            if (first)
                std::printf("net hard close %g\n", Num(Builtin("network_set_config", {N(4), N(client)}, self)));
            first = false;
            Builtin("network_destroy", {N(client)}, self);
        },
        [](int) {
            if (g_optPeerPort != 0 && !peer.joinable())
                peer = std::thread([] {
                    for (const char* label : {"hard", "soft"}) {
                        Peer p(g_optPeerPort);
                        char c;
                        const ssize_t r = recv(p.fd, &c, 1, 0);
                        std::printf("net %s peer read %zd %s\n", label, r, r < 0 && errno == ECONNRESET ? "reset" : "");
                        std::fflush(stdout);
                    }
                    g_NetDone = true;
                });
            if (g_NetDone && peer.joinable())
                peer.join();
        });
    if (InChild())
        return;
    ExpectLines(f, {"net hard close 0\n", "net hard peer read -1 reset\n", "net soft peer read 0 \n"});
}

// Whether this machine delivers a datagram sent to 255.255.255.255 back to
// its own sockets (a host without a route for it refuses the send).
bool BroadcastComesBack()
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0), sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t n = sizeof a;
    bind(receiver, reinterpret_cast<sockaddr*>(&a), n);
    getsockname(receiver, reinterpret_cast<sockaddr*>(&a), &n);
    const int one = 1;
    setsockopt(sender, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    bool back = sendto(sender, "?", 1, 0, reinterpret_cast<sockaddr*>(&a), n) == 1;
    pollfd p{receiver, POLLIN, 0};
    back = back && poll(&p, 1, 2000) == 1;
    close(receiver);
    close(sender);
    return back;
}

TEST(SocketOptions, ABroadcastReachesAUdpSocketOnItsPort)
{
    const GameFrame f = RunNetGame(
        "Broadcast",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                const int port = FreePort();
                const double listener = Num(Builtin("network_create_socket_ext", {N(1), N(port)}, self));
                const double sender = Num(Builtin("network_create_socket", {N(1)}, self));
                std::printf("net broadcast ids %g %g\n", listener, sender);
                const double sent = Num(Builtin("network_send_broadcast",
                                                {N(sender), N(port), N(TextBuffer("to everyone")), N(11)}, self));
                std::printf("net broadcast sent %g\n", sent);
                if (sent < 0) // no event comes
                    g_NetDone = true;
                // Three arguments: the buffer's used size goes (the text and its zero byte).
                const double used = Num(Builtin("buffer_create", {N(16), N(0), N(1)}, self));
                Builtin("buffer_write", {N(used), N(11), S("all")}, self);
                std::printf("net broadcast used size %g\n",
                            Num(Builtin("network_send_broadcast", {N(sender), N(port), N(used)}, self)));
                try {
                    Builtin("network_send_broadcast", {N(sender), N(port), N(999), N(4)}, self);
                } catch (const TBOVLException& e) {
                    std::printf("net broadcast [%s]\n", e.message.c_str());
                }
            });
        },
        [](TBObjectBase*, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            std::printf("net broadcast size %s\n", m.at("size").c_str());
            static int seen = 0;
            if (++seen == 2)
                g_NetDone = true;
        });
    if (InChild())
        return;
    ExpectLines(f, {"net broadcast [Illegal Buffer ID]\n"});
    if (!BroadcastComesBack()) { // the send is refused, as the system refuses it
        EXPECT_NE(f.output.find("net broadcast sent -2\n"), std::string::npos) << f.output;
        return;
    }
    ExpectLines(f, {"net broadcast ids 0 1\n", "net broadcast sent 11\n", "net broadcast used size 4\n",
                    "net event type=3 id=0 data=to everyone from=", "net broadcast size 11\n",
                    "net event type=3 id=0 data=all", "net broadcast size 4\n"});
}

} // namespace
