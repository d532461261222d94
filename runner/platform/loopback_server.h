// A TCP server on the loopback address only, polled without blocking: one
// client at a time (a second one is turned away), bytes in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CLoopbackServer {
public:
    CLoopbackServer() = default;
    ~CLoopbackServer();
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    // Listens on 127.0.0.1 at the port (0: one the system picks); false when it cannot.
    bool Listen(uint16_t port);
    uint16_t Port() const { return port_; }
    // Accepts a waiting client when none is connected; true when one was accepted now.
    bool Accept();
    bool Connected() const { return client_ >= 0; }
    // Appends what has arrived (at most `limit` bytes held); false when the client has gone.
    bool Receive(std::vector<uint8_t>* into, size_t limit);
    // Sends everything (waits briefly for room); false when the client has gone.
    bool Send(const void* data, size_t length);
    void Drop(); // ends the client's connection
    void Close();

private:
    int listener_ = -1;
    int client_ = -1;
    uint16_t port_ = 0;
};

// A datagram socket bound to 127.0.0.1 that sends only to a port of 127.0.0.1.
class CLoopbackDatagram {
public:
    CLoopbackDatagram() = default;
    ~CLoopbackDatagram();
    CLoopbackDatagram(const CLoopbackDatagram&) = delete;
    CLoopbackDatagram& operator=(const CLoopbackDatagram&) = delete;

    // False when no socket could be made.
    bool Open(uint16_t port);
    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }
    // The bytes sent (-1 on failure), without blocking.
    int Send(const void* data, size_t length);
    void Close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};
