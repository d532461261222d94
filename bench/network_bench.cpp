// 100 clients on 127.0.0.1 each send one framed 1 KB packet per round; the
// runner's side receives them through its network phase (a raw server of the
// socket table reads, splits and posts one Networking event per packet) and
// the asynchronous phase that hands the events over and frees their maps and
// buffers. Beside it, the peer: a plain poll loop over 100 accepted sockets
// made the same way, which splits the same packets and copies each payload
// out. The clients' sends are outside the timing of both. The peer leaves
// out the Networking events, their maps and buffers.
#include "bench_ratios.h"

#include "app/app.h"
#include "core/async_queue.h"
#include "core/command_line.h"
#include "core/update_phases.h"
#include "net/network.h"
#include "net/socket.h"
#include "value/console.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kClients = 100;
constexpr size_t kPayload = 1024;
constexpr size_t kHeader = 12;
constexpr int kMaxPasses = 100000; // a round that does not arrive ends the program

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "network bench: %s\n", what);
    std::exit(1);
}

int ConnectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        Fail(std::strerror(errno));
    return fd;
}

// One framed packet, the same for every client and round.
std::vector<uint8_t> Packet()
{
    std::vector<uint8_t> p(kHeader + kPayload);
    const uint32_t header[3] = {kNetworkPacketMagic, uint32_t(kHeader), uint32_t(kPayload)};
    std::memcpy(p.data(), header, kHeader);
    for (size_t i = 0; i < kPayload; ++i)
        p[kHeader + i] = uint8_t(i * 7);
    return p;
}

void SendRound(const std::vector<int>& clients, const std::vector<uint8_t>& packet)
{
    for (int fd : clients)
        if (send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != ssize_t(packet.size()))
            Fail("a client's send was short");
}

void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds)
        close(fd);
    fds.clear();
}

// --- the runner's side ---------------------------------------------------------------------

// The events waiting in the request list.
int QueuedEvents()
{
    NamedLockGuard lock(HttpMutex_Get());
    int n = 0;
    for (const HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
        ++n;
    return n;
}

// Runs network phases until `events` events wait, then the asynchronous phase.
void NetworkFrames(int events)
{
    int passes = 0;
    while (QueuedEvents() < events)
        if (++passes > kMaxPasses)
            Fail("the runner's server did not receive a round");
        else
            g_UpdatePhaseHooks.networkProcess();
    Async_DispatchQueue();
}

void StartRunner()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    App_InstallHooks();
    g_CommandLine = CommandLineSettings{};
    g_CommandLine.headless = true;
    g_ConsoleSettings.quiet = true;
    Runner_InitModules();
}

void BM_RunnerNetworkPhase(benchmark::State& state)
{
    StartRunner();
    const int32_t server = Network_OpenServer(eSocketType_tcp, 0, kClients, true);
    if (server < 0)
        Fail("the runner's server could not listen");
    // The server listens with a short backlog: each client is accepted before the next comes.
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(ConnectTo(Network_ServerPort(server)));
        NetworkFrames(1); // its connection event
    }
    const std::vector<uint8_t> packet = Packet();
    for (auto _ : state) {
        state.PauseTiming();
        SendRound(clients, packet);
        state.ResumeTiming();
        NetworkFrames(kClients);
    }
    state.SetItemsProcessed(state.iterations() * kClients);
    CloseAll(clients);
    Network_Shutdown();
    Async_DispatchQueue();
}

// --- the peer: a plain poll loop -----------------------------------------------------------

struct Connection {
    int fd;
    std::vector<uint8_t> pending; // the start of a packet not yet whole
};

// Reads what each ready connection holds and copies out every whole packet's
// payload; the number of packets.
size_t PollPass(std::vector<Connection>& connections, std::vector<pollfd>& polled,
                std::vector<std::vector<uint8_t>>& delivered)
{
    if (poll(polled.data(), nfds_t(polled.size()), 0) <= 0)
        return 0;
    size_t packets = 0;
    uint8_t chunk[65536];
    for (size_t k = 0; k < polled.size(); ++k) {
        if ((polled[k].revents & POLLIN) == 0)
            continue;
        Connection& c = connections[k];
        const ssize_t got = recv(c.fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            continue;
        c.pending.insert(c.pending.end(), chunk, chunk + got);
        size_t at = 0;
        while (c.pending.size() - at >= kHeader) {
            uint32_t size;
            std::memcpy(&size, c.pending.data() + at + 8, 4);
            if (c.pending.size() - at < kHeader + size)
                break;
            const uint8_t* payload = c.pending.data() + at + kHeader;
            delivered.emplace_back(payload, payload + size);
            at += kHeader + size;
            ++packets;
        }
        c.pending.erase(c.pending.begin(), c.pending.begin() + ptrdiff_t(at));
    }
    return packets;
}

void BM_PlainPollLoop(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listener, kClients) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        Fail("the plain listener could not listen");
    std::vector<int> clients;
    std::vector<Connection> connections;
    std::vector<pollfd> polled;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(ConnectTo(ntohs(a.sin_port)));
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            Fail("the plain listener could not accept");
        connections.push_back(Connection{fd, {}});
        polled.push_back(pollfd{fd, POLLIN, 0});
    }
    const std::vector<uint8_t> packet = Packet();
    std::vector<std::vector<uint8_t>> delivered;
    for (auto _ : state) {
        state.PauseTiming();
        SendRound(clients, packet);
        state.ResumeTiming();
        size_t packets = 0;
        for (int passes = 0; packets < size_t(kClients); ++passes) {
            if (passes > kMaxPasses)
                Fail("the plain loop did not receive a round");
            packets += PollPass(connections, polled, delivered);
        }
        benchmark::DoNotOptimize(delivered.data());
        delivered.clear();
    }
    state.SetItemsProcessed(state.iterations() * kClients);
    CloseAll(clients);
    for (Connection& c : connections)
        close(c.fd);
    close(listener);
}

BENCHMARK(BM_RunnerNetworkPhase)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainPollLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

const BenchRatioPair kPairs[] = {{"network phase / poll loop", "BM_RunnerNetworkPhase/real_time",
                                  "BM_PlainPollLoop/real_time"}};

} // namespace

int main(int argc, char** argv)
{
    return Bench_RunWithRatios(argc, argv, "100 clients, one 1 KB framed packet each per round (items/s = packets/s):",
                               kPairs);
}
