// Writer-made games that use the network built-ins, run through the
// program's start-up: one instance whose Draw event (code 0) drives the
// game's side and whose Networking event (code 1) prints each event's map;
// and a peer of the test's own over plain POSIX sockets on 127.0.0.1.
#pragma once

#include "core/game_run_support.h"

#include "core/async_queue.h"
#include "core/process.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The game: Draw is code 0, the Networking event (Other 68) code 1.
inline gamedata::GameProject NetGame(const char* name)
{
    gamedata::GameProject p = Game_OneDrawer(name, 16, 16);
    p.objects[0].events.resize(9);
    p.objects[0].events[7].push_back(gamedata::ObjectEventEntry{68, 1});
    return p;
}

// The running event's map as key=value texts.
inline std::map<std::string, std::string> AsyncMap()
{
    std::map<std::string, std::string> out;
    if (const CDS_Map* map = g_DSMaps.Get(g_AsyncLoad))
        map->ForEach([&out](const DS_MapEntry& e) {
            char text[64];
            if (RValue_Kind(&e.value) == KIND_STRING)
                out[RValue_StringText(&e.key)] = RValue_StringText(&e.value);
            else {
                std::snprintf(text, sizeof text, "%g", e.value.real);
                out[RValue_StringText(&e.key)] = text;
            }
        });
    return out;
}

// The bytes of a data event's buffer.
inline std::string AsyncBytes(const std::map<std::string, std::string>& m)
{
    const Buffer_Standard* b = Buffer_Get(std::stoi(m.at("buffer")));
    const int size = std::stoi(m.at("size"));
    return b != nullptr ? std::string(reinterpret_cast<const char*>(b->data), size_t(size)) : "<no buffer>";
}

// A port nothing listens on just now.
inline int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), n);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// A buffer holding the text (without its terminator); its id.
inline double TextBuffer(const std::string& text)
{
    const int id = Buffer_Create(int(text.size()), 0, 1);
    std::memcpy(Buffer_Get(id)->data, text.data(), text.size());
    return id;
}

// The framed packet of a payload: the 12-byte header, then the bytes.
inline std::string Framed(const std::string& payload)
{
    const uint32_t words[3] = {0xDEADC0DE, 12, uint32_t(payload.size())};
    return std::string(reinterpret_cast<const char*>(words), 12) + payload;
}

// A blocking TCP peer on 127.0.0.1.
struct Peer {
    int fd = -1;
    explicit Peer(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (int tries = 0; tries < 200 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0; ++tries) {
            close(fd);
            fd = socket(AF_INET, SOCK_STREAM, 0);
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        timeval t{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~Peer()
    {
        if (fd >= 0)
            close(fd);
    }
    void Send(const std::string& bytes) const { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Exactly n bytes (fewer when the connection ends or the wait runs out).
    std::string Read(size_t n) const
    {
        std::string out;
        char chunk[4096];
        while (out.size() < n) {
            const ssize_t got = recv(fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
            if (got <= 0)
                break;
            out.append(chunk, size_t(got));
        }
        return out;
    }
    // True when the peer closed the connection (a read of nothing).
    bool Closed() const
    {
        char c;
        return recv(fd, &c, 1, 0) <= 0;
    }
};

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Set by the game's side when its test is through: the run ends after that frame.
inline std::atomic<bool> g_NetDone{false};

// One line per event: its keys, the data, then the peer ("from=ip:port").
inline void PrintEvent(const std::map<std::string, std::string>& m)
{
    std::string line = "net event";
    for (const char* key : {"type", "id", "socket", "succeeded", "message_type"})
        if (m.count(key))
            line += std::string(" ") + key + "=" + m.at(key);
    if (m.count("buffer"))
        line += " data=" + AsyncBytes(m);
    if (m.count("ip"))
        line += " from=" + m.at("ip") + ":" + (m.count("port") ? m.at("port") : "");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs the game until its side sets g_NetDone, or for a minute, which a
// test's checks then fail: a peer, a resend timer or a connection takes its
// own time, whatever number of frames a machine runs meanwhile.
inline GameFrame RunNetGame(const char* name, EventRoutine draw, EventRoutine networking,
                            const std::function<void(int)>& afterFrame = {},
                            const char* commandLine = "runner -game data.win -headless -noaudio")
{
    return Game_Run(
        NetGame(name), {{"ovl_o_draw_Draw_0", draw}, {"ovl_o_draw_Other_68", networking}},
        std::numeric_limits<int>::max(),
        [afterFrame](int frame) {
            static const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            if (afterFrame)
                afterFrame(frame);
            if (g_NetDone)
                g_Process.gameRunning = false;
            else if (std::chrono::steady_clock::now() > deadline) {
                std::printf("the test's side was not through within a minute\n");
                g_Process.gameRunning = false;
            }
        },
        {}, commandLine);
}

// In the game's own process the parent's checks are skipped.
inline bool InChild() { return std::getenv("RUNNER_GAME_RUN_DIR") != nullptr; }

inline void ExpectLines(const GameFrame& f, std::initializer_list<const char*> lines)
{
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line : lines)
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
}

// Runs the body the first time the game's Draw event comes, not again.
inline void Once(TBObjectBase* self, void (*body)(TBObjectBase*))
{
    static bool ran = false;
    if (!ran) {
        ran = true;
        body(self);
    }
}
