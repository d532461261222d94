#include "platform/loopback_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void NonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

} // namespace

CLoopbackServer::~CLoopbackServer() { Close(); }

bool CLoopbackServer::Listen(uint16_t port)
{
    Close();
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return false;
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never another interface
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        Close();
        return false;
    }
    NonBlocking(listener_);
    port_ = ntohs(address.sin_port);
    return true;
}

bool CLoopbackServer::Accept()
{
    if (listener_ < 0)
        return false;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return false;
    if (client_ >= 0) {
        close(fd); // one debugger at a time
        return false;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
    return true;
}

bool CLoopbackServer::Receive(std::vector<uint8_t>* into, size_t limit)
{
    if (client_ < 0)
        return false;
    uint8_t chunk[16384];
    while (into->size() < limit) {
        const size_t room = limit - into->size() < sizeof chunk ? limit - into->size() : sizeof chunk;
        const ssize_t n = recv(client_, chunk, room, 0);
        if (n > 0) {
            into->insert(into->end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false; // closed or failed
    }
    return true;
}

bool CLoopbackServer::Send(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (client_ >= 0 && length > 0) {
        const ssize_t n = send(client_, p, length, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{client_, POLLOUT, 0};
            if (poll(&waiting, 1, 1000) > 0)
                continue;
        }
        return false;
    }
    return client_ >= 0;
}

void CLoopbackServer::Drop()
{
    if (client_ >= 0)
        close(client_);
    client_ = -1;
}

void CLoopbackServer::Close()
{
    Drop();
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
    port_ = 0;
}

CLoopbackDatagram::~CLoopbackDatagram() { Close(); }

bool CLoopbackDatagram::Open(uint16_t port)
{
    Close();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return false;
    // Bound to loopback before anything is sent: the first sendto would
    // otherwise bind it to every interface.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Close();
        return false;
    }
    port_ = port;
    return true;
}

int CLoopbackDatagram::Send(const void* data, size_t length)
{
    if (fd_ < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never another host
    address.sin_port = htons(port_);
    return int(sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address));
}

void CLoopbackDatagram::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}
