// A debugger's side of the link for tests: a blocking client on 127.0.0.1
// with short timeouts that sends framed requests and reads whole replies.
#pragma once

#include "code/debugger.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

class DebugClient {
public:
    explicit DebugClient(uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval t{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ok_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~DebugClient() { close(fd_); }
    DebugClient(const DebugClient&) = delete;
    DebugClient& operator=(const DebugClient&) = delete;

    bool Ok() const { return ok_; }
    void SetTimeout(int milliseconds)
    {
        timeval t{milliseconds / 1000, (milliseconds % 1000) * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    void Send(const std::vector<uint8_t>& b)
    {
        ok_ = ok_ && send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
    }
    bool ReadExactly(uint8_t* p, size_t n)
    {
        while (n > 0) {
            const ssize_t r = recv(fd_, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    // The hello, and whether the runner's answer came back.
    bool Hello()
    {
        CReplyWriter w;
        for (uint32_t v : {kDebuggerHello[0], kDebuggerHello[1], 16u, 0u})
            w.U32(v);
        Send(w.Bytes());
        uint8_t answer[12] = {};
        return ReadExactly(answer, 12) && std::memcmp(answer, kDebuggerAnswer, 8) == 0;
    }
    // A request: magic, 44, length, command, data.
    void Request(uint32_t command, const CReplyWriter& data)
    {
        CReplyWriter w;
        w.U32(kDebugMagic);
        w.U32(44);
        w.U32(uint32_t(16 + data.Size()));
        w.U32(command);
        w.Raw(data.Bytes().data(), data.Size());
        Send(w.Bytes());
    }
    // The reply's body after magic, length and command (empty when none came).
    std::vector<uint8_t> Reply(uint32_t* command = nullptr)
    {
        uint8_t head[12];
        if (!ReadExactly(head, 12))
            return {};
        uint32_t length;
        std::memcpy(&length, head + 4, 4);
        if (command != nullptr)
            std::memcpy(command, head + 8, 4);
        std::vector<uint8_t> body(length >= 12 ? length - 12 : 0);
        if (!body.empty() && !ReadExactly(body.data(), body.size()))
            return {};
        return body;
    }
    bool Closed()
    {
        uint8_t b;
        return recv(fd_, &b, 1, 0) == 0;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

inline CReplyWriter DebugWords(std::initializer_list<uint32_t> words)
{
    CReplyWriter w;
    for (uint32_t v : words)
        w.U32(v);
    return w;
}
