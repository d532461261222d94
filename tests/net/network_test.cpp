// Sockets and servers through the program's start-up: a game that connects
// to its own server and exchanges framed packets after the handshake; a raw
// server fed split, joined, unframed and oversized packets by a peer of the
// test's own; a handshake server's refusals; the table's limits and errors.
#include "net_support.h"


#include <atomic>

namespace {

int g_server = -1, g_client = -1, g_port = 0;

TEST(Network, AGameConnectsToItsOwnServerAndExchangesFramedPackets)
{
    const GameFrame f = RunNetGame(
        "OwnServer",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                g_port = FreePort();
                g_server = int(Num(Builtin("network_create_server", {N(0), N(g_port), N(4)}, self)));
                g_client = int(Num(Builtin("network_create_socket", {N(0)}, self)));
                std::printf("net ids %d %d\n", g_server, g_client);
                std::printf("net connect %g\n",
                            Num(Builtin("network_connect", {N(g_client), S("127.0.0.1"), N(g_port)}, self)));
                const double ping = TextBuffer("ping");
                std::printf("net sent %g\n", Num(Builtin("network_send_packet", {N(g_client), N(ping), N(4)}, self)));
                // Two framed packets in one write.
                const std::string two = Framed("a") + Framed("bb");
                const double joined = TextBuffer(two);
                Builtin("network_send_raw", {N(g_client), N(joined), N(double(two.size()))}, self);
            });
        },
        [](TBObjectBase* self, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            if (m.at("type") != "3")
                return;
            const int id = std::stoi(m.at("id"));
            if (id != g_client) {
                if (AsyncBytes(m) == "ping") {
                    const double pong = TextBuffer("pong");
                    Builtin("network_send_packet", {N(id), N(pong), N(4)}, self);
                }
                return;
            }
            Builtin("network_destroy", {N(g_server)}, self);
            // The accepted client's slot went with its server.
            std::printf("net after destroy %g\n",
                        Num(Builtin("network_send_packet", {N(2), N(TextBuffer("x")), N(1)}, self)));
            g_NetDone = true;
        });
    if (InChild())
        return;
    ExpectLines(f, {"net ids 0 1\n", "net connect 0\n", "net sent 16\n", "net event type=1 id=0 socket=2 from=",
                    "net event type=3 id=2 data=ping from=", "net event type=3 id=2 data=a from=",
                    "net event type=3 id=2 data=bb from=", "net event type=3 id=1 data=pong from=", "net after destroy -1\n",
                    "Socket(1): Handshake completed.", "Client(2) Connected: 127.0.0.1"});
}

std::atomic<int> g_peerPort{0};

TEST(Network, ARawServerSplitsJoinsAndCutsOffWhatAPeerSends)
{
    static std::thread peer;
    const GameFrame f = RunNetGame(
        "RawServer",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                const int port = FreePort();
                g_server = int(Num(Builtin("network_create_server_raw", {N(0), N(port), N(4)}, self)));
                g_peerPort = port;
            });
        },
        [](TBObjectBase*, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            if (m.at("type") == "2")
                g_NetDone = true;
        },
        [](int) {
            if (g_peerPort != 0 && !peer.joinable())
                peer = std::thread([] {
                    Peer p(g_peerPort);
                    const std::string split = Framed("split-packet");
                    p.Send(split.substr(0, 15));
                    Pause(100);
                    p.Send(split.substr(15));
                    Pause(100);
                    p.Send(std::string("\xDE\xC0\xAD\xDE\x0C\x00\x00\x00\x05\x00\x00", 11));
                    Pause(100);
                    p.Send("hello, no header");
                    Pause(100);
                    const uint32_t huge[3] = {0xDEADC0DE, 12, 0x7FFFFFFF};
                    p.Send(std::string(reinterpret_cast<const char*>(huge), 12) + "x");
                    std::printf("net peer closed %d\n", p.Closed());
                });
            if (g_NetDone && peer.joinable())
                peer.join();
        });
    if (InChild())
        return;
    ExpectLines(f, {"net event type=1 id=0 socket=1 from=", "net event type=3 id=1 data=split-packet from=",
                    "net event type=3 id=1 data=\xDE\xC0\xAD\xDE\x0C\n", // eleven bytes, printed up to their first zero
                    "net event type=3 id=1 data=hello, no header from=", "a packet larger than the limit",
                    "net event type=2 id=0 socket=1 from=", "net peer closed 1\n"});
}

} // namespace
