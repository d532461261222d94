// WebSocket through the program's start-up: a game's ws client and its own
// WebSocket server with the handshake; a wss client against an echo server
// of the test's own whose self-signed certificate the test trusts, and the
// same server refused when the certificate is not trusted, does not name the
// host or the upgrade answer's accept key is wrong.
#include "tls_support.h"

#include "net/websocket.h"

#include <memory>
#include <vector>

namespace {

int g_wsServer = -1, g_wsClient = -1;

// A frame's lengths in the short form and both extended forms, with and
// without a mask, and each form cut before its length words end.
TEST(WebSocket, FrameLengthsReadEveryForm)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool whole;
        uint64_t size;
        size_t header;
    };
    const Case cases[] = {
        {{0x82}, false, 0, 0},
        {{0x82, 5}, true, 5, 2},
        {{0x81, 0x80 | 125}, true, 125, 6},
        {{0x82, 126, 0x01}, false, 0, 0},
        {{0x82, 126, 0x01, 0x00}, true, 256, 4},
        {{0x82, 0x80 | 126, 0xFF, 0xFF}, true, 65535, 8},
        {{0x82, 127, 0, 0, 0, 0, 0, 0, 1}, false, 0, 0},
        {{0x82, 127, 0, 0, 0, 1, 0, 0, 0, 2}, true, (1ull << 32) + 2, 10},
        {{0x82, 0x80 | 127, 0x80, 0, 0, 0, 0, 0, 0, 0}, true, 1ull << 63, 14},
    };
    for (const Case& c : cases) {
        uint64_t size = 0;
        size_t header = 0;
        EXPECT_EQ(DecodeWebSocketLengths(c.bytes.data(), c.bytes.size(), &size, &header), c.whole) << c.bytes.size();
        if (c.whole) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(header, c.header);
        }
    }
}

TEST(WebSocket, AGameTalksToItsOwnWebSocketServerWithTheHandshake)
{
    const GameFrame f = RunNetGame(
        "OwnWebSocket",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                const int port = FreePort();
                g_wsServer = int(Num(Builtin("network_create_server", {N(6), N(port), N(4)}, self)));
                g_wsClient = int(Num(Builtin("network_create_socket", {N(6)}, self)));
                const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/game";
                std::printf("net ws connect %g\n",
                            Num(Builtin("network_connect", {N(g_wsClient), S(url.c_str()), N(0)}, self)));
                std::printf("net ws sent %g\n",
                            Num(Builtin("network_send_packet", {N(g_wsClient), N(TextBuffer("hello ws")), N(8)}, self)));
            });
        },
        [](TBObjectBase* self, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            if (m.at("type") != "3")
                return;
            const int id = std::stoi(m.at("id"));
            if (id != g_wsClient) {
                if (AsyncBytes(m) == "hello ws")
                    Builtin("network_send_packet", {N(id), N(TextBuffer("echo")), N(4)}, self);
                else
                    g_NetDone = true;
                return;
            }
            Builtin("network_send_raw", {N(g_wsClient), N(TextBuffer("as text")), N(7), N(2)}, self);
        });
    if (InChild())
        return;
    ExpectLines(f, {"net ws connect 0\n", "net ws sent 8\n", "net event type=1 id=0 socket=2 from=",
                    "net event type=3 id=2 message_type=1 data=hello ws from=",
                    "net event type=3 id=1 message_type=1 data=echo from=",
                    "net event type=3 id=2 message_type=2 data=as text from=",
                    "WebSocket handshake completed, switching to WS protocol."});
}

// A wss client to the echo server; `trusted` makes the process trust the
// server's certificate (made for "localhost"). A trusted run first meets two
// servers it must refuse: one reached by an address the certificate does not
// name, one whose upgrade answer carries the wrong accept key.
GameFrame RunSecure(bool trusted)
{
    static std::unique_ptr<EchoServer> echo;
    static bool trust;
    trust = trusted;
    return RunNetGame(
        trusted ? "SecureTrusted" : "SecureRefused",
        [](TBObjectBase* self, TBObjectBase*) {
            Once(self, [](TBObjectBase* self) {
                static TestCertificate certificate = MakeCertificate();
                auto connect = [self](const char* label, const char* host, bool wrongAccept) {
                    echo = std::make_unique<EchoServer>(&certificate, wrongAccept);
                    g_wsClient = int(Num(Builtin("network_create_socket", {N(7)}, self)));
                    const std::string url = std::string("wss://") + host + ":" + std::to_string(echo->port) + "/echo";
                    const double r = Num(Builtin("network_connect_raw", {N(g_wsClient), S(url.c_str()), N(0)}, self));
                    std::printf("net wss %s connect %g\n", label, r);
                    std::fflush(stdout);
                    return r;
                };
                if (trust) {
                    TrustCertificate(certificate, testing::TempDir() + "net_trusted_" + std::to_string(getpid()) + ".pem");
                    connect("other name", "127.0.0.1", false);
                    connect("wrong key", "localhost", true);
                }
                if (connect("main", "localhost", false) < 0) {
                    g_NetDone = true;
                    return;
                }
                Builtin("network_send_raw", {N(g_wsClient), N(TextBuffer("over tls, split in two")), N(22), N(1)}, self);
            });
        },
        [](TBObjectBase*, TBObjectBase*) {
            const auto m = AsyncMap();
            PrintEvent(m);
            if (m.at("type") == "3" || m.at("type") == "2")
                g_NetDone = true;
        },
        [](int) {
            if (g_NetDone)
                echo.reset();
        });
}

TEST(WebSocket, ASecureClientVerifiesTheServersCertificate)
{
    const GameFrame trusted = RunSecure(true);
    const GameFrame refused = RunSecure(false);
    if (InChild())
        return;
    ExpectLines(trusted, {"net wss other name connect -1\n", "TLS handshake failed", "net echo tls refused\n",
                          "net wss wrong key connect -1\n", "WebSocket upgrade refused",
                          "net wss main connect 0\n", "net echo path /echo\n", "net echo pong are you there\n",
                          "net echo masked 1\n", "net event type=3 id=2 message_type=1 data=over tls, split in two from=:0"});
    EXPECT_EQ(trusted.output.find("net echo masked 0"), std::string::npos) << trusted.output;
    ExpectLines(refused, {"net wss main connect -1\n", "TLS handshake failed", "net echo tls refused\n"});
}

} // namespace
