// The live-wallpaper link through the start-up with "-wallpaper": a host of
// the test's own on 127.0.0.1 (on a port the system picks, which the link is
// pointed at: 38183 may be taken on a shared machine) receives the keep-alive, the definition
// and the configuration, sends a connection notice, an update (one member
// nested) and a reset in one read, an update split over two reads, then a
// message longer than the link takes; wallpaper_config and
// Other event 79 follow every change.
#include "net_support.h"

#include "code/builtin_variables.h"
#include "net/network.h"
#include "value/exception.h"
#include "value/object_runtime.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

// One {u32 length, JSON} message, or "" when the link ended.
std::string ReadMessage(const Peer& host)
{
    const std::string length = host.Read(4);
    if (length.size() < 4)
        return "";
    uint32_t n;
    std::memcpy(&n, length.data(), 4);
    return host.Read(n);
}

std::string Message(const std::string& json)
{
    const uint32_t n = uint32_t(json.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + json;
}

// Accepts the link and plays the host's part.
void Host(int listener)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0)
        return;
    Peer host(-1);
    host.fd = accept(listener, nullptr, nullptr);
    timeval t{5, 0};
    setsockopt(host.fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    for (int k = 0; k < 3; ++k)
        std::printf("host got %s\n", ReadMessage(host).c_str());
    host.Send(Message(R"({"type": "connected", "value": {"speed": 5}})"));
    for (int k = 0; k < 2; ++k)
        std::printf("host got %s\n", ReadMessage(host).c_str());
    host.Send(Message(R"({"type": "config_update", "value": {"speed": 3, "on": false, "audio": {"volume": 0.25}}})") +
              Message(R"({"type": "config_reset"})"));
    std::printf("host got %s\n", ReadMessage(host).c_str());
    // A message that arrives in two reads.
    const std::string split = Message(R"({"type": "config_update", "value": {"speed": 7}})");
    host.Send(split.substr(0, 10));
    Pause(100);
    host.Send(split.substr(10));
    Pause(100);
    host.Send(std::string("\x70\x11\x01\x00", 4) + "{}");
    std::printf("host closed %d\n", host.Closed());
    std::fflush(stdout);
    g_NetDone = true;
}

double ConfigNumber(const char* path)
{
    RValue value;
    RValue_Set(&value, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("wallpaper_config"), kNoArrayIndex, &value);
    for (std::string rest = path; RValue_Kind(&value) == KIND_OBJECT;) {
        const std::string name = rest.substr(0, rest.find('.'));
        RValue member;
        RValue_Set(&member, KIND_UNDEFINED, 0);
        Object_GetMemberByName(value.obj, name.c_str(), &member);
        RValue_FreeIfRef(&value);
        value = member;
        rest = rest.find('.') == std::string::npos ? "" : rest.substr(rest.find('.') + 1);
        if (rest.empty())
            break;
    }
    const double d = RValue_Kind(&value) == KIND_UNDEFINED || RValue_Kind(&value) == KIND_UNSET ? -1 : RValue_GetReal(&value);
    RValue_FreeIfRef(&value);
    return d;
}

TEST(Wallpaper, TheLinkCarriesTheConfigurationBothWays)
{
    static std::thread host;
    static int listener = -1;
    if (InChild()) { // the host listens before the game starts
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            std::printf("the host cannot listen: %s\n", std::strerror(errno));
            Child_Exit(1);
        }
        Wallpaper_SetHostPort(ntohs(a.sin_port));
        host = std::thread(Host, listener);
    }
    // The run ends when the host is through (or after a minute, which fails
    // the test): the link's connection and the host's replies take their
    // own time, whatever number of frames a machine runs meanwhile.
    static const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    gamedata::GameProject p = NetGame("Wallpaper");
    p.objects[0].events[7].push_back(gamedata::ObjectEventEntry{79, 2});
    const GameFrame f = Game_Run(
        p,
        {{"ovl_o_draw_Draw_0",
          [](TBObjectBase* self, TBObjectBase*) {
              Once(self, [](TBObjectBase* self) {
                  try {
                      Builtin("wallpaper_set_config", {N(1)}, self);
                  } catch (const TBOVLException& e) {
                      std::printf("wp error [%s]\n", e.message.c_str());
                  }
                  const RValue definition = Builtin(
                      "json_parse",
                      {S(R"([{"type": "section", "name": "audio", "children": [{"name": "volume", "value": 0.5}]},
                             {"name": "speed", "value": 2}, {"name": "on", "value": true}, {"label": "ignored"}])")},
                      self);
                  Builtin("wallpaper_set_config", {definition}, self);
              });
          }},
         {"ovl_o_draw_Other_68", [](TBObjectBase*, TBObjectBase*) {}},
         {"ovl_o_draw_Other_79",
          [](TBObjectBase*, TBObjectBase*) {
              std::printf("wp event speed=%g volume=%g on=%g\n", ConfigNumber("speed"), ConfigNumber("audio.volume"),
                          ConfigNumber("on"));
          }}},
        std::numeric_limits<int>::max(),
        [](int) {
            if (g_NetDone && host.joinable()) {
                host.join();
                close(listener);
                g_Process.gameRunning = false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::printf("the host was not through within a minute\n");
                g_Process.gameRunning = false;
            }
        },
        {}, "runner -game data.win -headless -noaudio -wallpaper");
    if (InChild())
        return;
    ExpectLines(f, {"wp error [Error in DudaRedudevez config definition. Expected array.]\n",
                    "Connecting to localhost:",
                    "wp event speed=2 volume=0.5 on=1\n",
                    "host got {\"type\": \"ping\"}\n",
                    "host got {\"type\":\"config_definition\",\"value\":[{\"name\":\"audio\",\"type\":\"section\","
                    "\"children\":[{\"name\":\"volume\",\"value\":0.5}]},{\"name\":\"speed\",\"value\":2.0}",
                    "host got {\"value\":{\"on\":1.0,\"speed\":2.0,\"audio\":{\"volume\":0.5}},\"type\":\"config\"}\n"
                    "NetworkManager::Process, read",
                    "wp event speed=5 volume=0.5 on=1\n",
                    "host got {\"value\":{\"on\":1.0,\"speed\":5.0,\"audio\":{\"volume\":0.5}},\"type\":\"config\"}\n",
                    "wp event speed=3 volume=0.25 on=0\nNetworkManager::Process, processing message of 24 bytes: "
                    "{\"type\": \"config_reset\"}.\nwp event speed=2 volume=0.5 on=1\n"
                    "host got {\"value\":{\"on\":1.0,\"speed\":2.0,\"audio\":{\"volume\":0.5}},\"type\":\"config\"}\n",
                    "wp event speed=7 volume=0.5 on=1\n",
                    "is too long, closing", "host closed 1\n"});
}

} // namespace
