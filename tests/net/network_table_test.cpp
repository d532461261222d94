// The socket table's limits and errors, a handshake server's greeting,
// confirmation and refusals as a peer of the test's own sees them, the
// asynchronous connect's event, and UDP between two sockets of one game.
#include "net_support.h"

#include "net/network.h"
#include "net/socket.h"
#include "value/exception.h"

#include <atomic>

namespace {

std::atomic<int> g_tablePeerPort{0};

std::string Raised(const char* name, std::initializer_list<CallArg> args, TBObjectBase* self)
{
    try {
        Builtin(name, args, self);
    } catch (const TBOVLException& e) {
        return e.message;
    }
    return "";
}

TEST(NetworkTable, LimitsAndErrorsOfTheBuiltIns)
{
    const GameFrame f = RunNetGame(
        "Limits",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                double last = -1;
                for (int i = 0; i < 1024; ++i)
                    last = Num(Builtin("network_create_socket", {N(0)}, self));
                std::printf("net last %g\n", last);
                std::printf("net full [%s]\n", Raised("network_create_socket", {N(0)}, self).c_str());
                std::printf("net full server [%s]\n",
                            Raised("network_create_server", {N(0), N(FreePort()), N(4)}, self).c_str());
                Builtin("network_destroy", {N(5000)}, self);
                for (int i = 0; i < 1024; ++i)
                    Builtin("network_destroy", {N(i)}, self);
                std::printf("net max [%s]\n",
                            Raised("network_create_server", {N(0), N(FreePort()), N(1015)}, self).c_str());
                std::printf("net min [%s]\n", Raised("network_create_server", {N(0), N(FreePort()), N(0)}, self).c_str());
                std::printf("net wss [%s]\n", Raised("network_create_server", {N(7), N(FreePort()), N(2)}, self).c_str());
                const double server = Num(Builtin("network_create_server", {N(0), N(FreePort()), N(1014)}, self));
                std::printf("net server %g\n", server);
                const double buffer = TextBuffer("abc");
                for (double id : {1024.0, -1.0, 7.0})
                    std::printf("net send to %g: %g\n", id,
                                Num(Builtin("network_send_packet", {N(id), N(buffer), N(3)}, self)));
                const double tcp = Num(Builtin("network_create_socket", {N(0)}, self));
                for (double options : {3.0, 4.0, 1.0})
                    std::printf("net raw %g [%s]\n", options,
                                Raised("network_send_raw", {N(tcp), N(buffer), N(3), N(options)}, self).c_str());
                std::printf("net config [%s]\n", Raised("network_set_config", {N(9)}, self).c_str());
                std::printf("net reliable on server [%s]\n",
                            Raised("network_set_config", {N(2), N(server)}, self).c_str());
                std::printf("net bluetooth [%s]\n", Raised("network_create_socket", {N(2)}, self).c_str());
                std::printf("net resolve %s\n", Str(Builtin("network_resolve", {S("localhost")}, self)).c_str());
                g_NetDone = true;
            });
        },
        [](TBObjectBase*, TBObjectBase*) {});
    if (InChild())
        return;
    ExpectLines(f, {"net last 1023\n", "net full [Cannot allocate any more sockets]\n",
                    "net full server [Cannot allocate anymore sockets]\n", "FreeSocket: Specified socket 5000 invalid\n",
                    "net max [Maximum number of clients for server must be less than 1014 on this platform]\n",
                    "net min [Maximum number of clients for server cannot be less than 1]\n",
                    "net wss [Error: WSS not yet implemented]\n", "net server 0\n", "net send to 1024: -1\n",
                    "net send to -1: -1\n", "net send to 7: -1\n",
                    "net raw 3 [network_send_raw() - Invalid combined use of network_send_binary and network_send_text]\n",
                    "net raw 4 [network_send_raw() - Invalid 'options' parameter]\n",
                    "net raw 1 [network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket]\n",
                    "net config [network_set_config : unknown parameter]\n",
                    "net reliable on server [unable to enable reliable UDP on a server it must be a socket]\n",
                    "net bluetooth [Error: Bluetooth not yet implemented]\n", "net resolve 127.0.0.1\n"});
}

TEST(NetworkTable, AHandshakeServerGreetsConfirmsAndRefuses)
{
    static std::thread peer;
    const GameFrame f = RunNetGame(
        "Handshake",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                const int port = FreePort();
                Builtin("network_create_server", {N(0), N(port), N(1)}, self);
                g_tablePeerPort = port;
            });
        },
        [](TBObjectBase*, TBObjectBase*) { PrintEvent(AsyncMap()); },
        [](int) {
            if (g_tablePeerPort != 0 && !peer.joinable())
                peer = std::thread([] {
                    {
                        Peer first(g_tablePeerPort);
                        const std::string greeting = first.Read(18);
                        std::printf("net greeting %d\n", greeting == std::string(kHandshakeGreeting, 18));
                        const uint32_t reply[4] = {kHandshakeA, kHandshakeB, 16, 0};
                        first.Send(std::string(reinterpret_cast<const char*>(reply), 16));
                        const std::string confirmation = first.Read(12);
                        const uint32_t expected[3] = {kHandshakeC, kHandshakeD, 12};
                        std::printf("net confirmed %d\n",
                                    confirmation == std::string(reinterpret_cast<const char*>(expected), 12));
                        Pause(100);
                        Peer second(g_tablePeerPort); // the server is full
                        const std::string bye = second.Read(6);
                        std::printf("net second got %s closed %d\n", bye.c_str(), second.Closed());
                    }
                    Pause(200); // the first has gone: the next is accepted
                    Peer third(g_tablePeerPort);
                    std::printf("net third greeted %zu\n", third.Read(18).size());
                    third.Send(std::string(16, 'x'));
                    std::printf("net third closed %d\n", third.Closed());
                    Pause(100);
                    g_NetDone = true;
                });
            if (g_NetDone && peer.joinable())
                peer.join();
        });
    if (InChild())
        return;
    ExpectLines(f, {"net greeting 1\n", "net confirmed 1\n", "net event type=1 id=0 socket=1 from=127.0.0.1:",
                    "Client Refused: 127.0.0.1\n", "net second got OV:BYE closed 1\n",
                    "net event type=2 id=0 socket=1 from=127.0.0.1:", "net third greeted 18\n", "ERROR: login failed\n",
                    "net third closed 1\n"});
    // The refused login leaves without an event.
    EXPECT_EQ(f.output.find("net event type=2 id=0 socket=2"), std::string::npos) << f.output;
    EXPECT_EQ(f.output.find("net event type=1 id=0 socket=2"), std::string::npos) << f.output;
}

TEST(NetworkTable, AsynchronousConnectsAndUdpPostTheirEvents)
{
    static int udpA = -1, udpB = -1, portB = 0;
    const GameFrame f = RunNetGame(
        "AsyncUdp",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                Builtin("network_set_config", {N(1), N(1)}, self);
                const double tcp = Num(Builtin("network_create_socket", {N(0)}, self));
                std::printf("net async connect %g\n",
                            Num(Builtin("network_connect", {N(tcp), S("127.0.0.1"), N(FreePort())}, self)));
                udpA = int(Num(Builtin("network_create_socket_ext", {N(1), N(FreePort())}, self)));
                portB = FreePort();
                udpB = int(Num(Builtin("network_create_socket_ext", {N(1), N(portB)}, self)));
                const double buffer = TextBuffer("over udp");
                std::printf("net udp sent %g\n",
                            Num(Builtin("network_send_udp", {N(udpA), S("127.0.0.1"), N(portB), N(buffer), N(8)}, self)));
                std::printf("net udp raw sent %g\n",
                            Num(Builtin("network_send_udp_raw", {N(udpA), S("127.0.0.1"), N(portB), N(buffer), N(3)}, self)));
            });
        },
        [](TBObjectBase*, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            static int seen = 0;
            if (++seen == 3)
                g_NetDone = true;
        });
    if (InChild())
        return;
    ExpectLines(f, {"net async connect 0\n", "net event type=4 id=0 socket=0 succeeded=0 from=127.0.0.1:",
                    "net udp sent 20\n", "net udp raw sent 3\n", "net event type=3 id=2 data=over udp from=127.0.0.1:",
                    "net event type=3 id=2 data=ove from=127.0.0.1:"});
}

} // namespace

// The shut-down frees every slot in use, whatever took it (a plain slot, a
// listening server, a server that could not listen and gave its slot back),
// and leaves the table as a new run finds it: the next slot is the first.
TEST(NetworkTable, TheShutDownFreesEverySlotThatIsInUse)
{
    const int taken = Network_OpenServer(0, 0, 4, false); // holds a port for the failing opens
    ASSERT_EQ(taken, 0);
    const int busyPort = Network_ServerPort(taken);
    ASSERT_GT(busyPort, 0);
    Network_Shutdown();
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(busyPort));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    const struct {
        const char* steps; // a: a plain slot, s: a server, f: a server whose port is taken
        int firstAfter;    // the first slot taken after the steps, before the shut-down
    } kCases[] = {{"", 0}, {"a", 1}, {"aaa", 3}, {"s", 1}, {"f", 0}, {"afa", 2}, {"asfa", 3}, {"fff", 0}};
    for (const auto& c : kCases) {
        for (const char* s = c.steps; *s != '\0'; ++s) {
            if (*s == 'a')
                EXPECT_GE(Network_AllocSlot(), 0) << c.steps;
            else if (*s == 's')
                EXPECT_GE(Network_OpenServer(0, 0, 4, false), 0) << c.steps;
            else
                EXPECT_EQ(Network_OpenServer(0, busyPort, 4, false), -1) << c.steps;
        }
        const int next = Network_AllocSlot();
        EXPECT_EQ(next, c.firstAfter) << c.steps;
        Network_Shutdown();
        EXPECT_EQ(Network_ServerPort(next), -1) << c.steps;
        EXPECT_EQ(Network_AllocSlot(), 0) << c.steps << ": every slot is free again";
        Network_Shutdown();
    }
    ::close(blocker);
}
