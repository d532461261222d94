// The WebSocket client of ws and wss sockets, over a POSIX socket and, for
// wss, OpenSSL with the system's trusted certificates (the peer's
// certificate and host name are verified). It runs on the main thread with
// no thread of its own: every call moves the connection on as far as it
// can without blocking (WaitForConnection waits on the socket).
#include "net/websocket.h"

#include "net/network.h"
#include "net/socket.h"

#include "core/base64.h"
#include "core/clock.h"
#include "value/console.h"
#include "value/error.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxResponseHead = 16384; // the upgrade answer's status line and headers

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool ContainsNoCase(std::string text, std::string word)
{
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    std::transform(word.begin(), word.end(), word.begin(), ::tolower);
    return text.find(word) != std::string::npos;
}

// One TLS context for every wss client: the system's trusted certificates
// (SSL_CERT_FILE and SSL_CERT_DIR name others), peers verified.
SSL_CTX* ClientContext()
{
    static SSL_CTX* context = [] {
        // OpenSSL writes with write(): a peer that has gone must give an
        // error, not end the process.
        std::signal(SIGPIPE, SIG_IGN);
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c != nullptr) {
            SSL_CTX_set_default_verify_paths(c);
            SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
        }
        return c;
    }();
    return context;
}

class CSocketWebSocketClient final : public WebSocketClient {
public:
    CSocketWebSocketClient(int32_t id, const WebSocketUrl& url, const std::string& protocol)
        : id_(id), url_(url), protocol_(protocol)
    {
        Start();
    }
    ~CSocketWebSocketClient() override
    {
        if (ssl_ != nullptr)
            SSL_free(ssl_);
        if (fd_ >= 0)
            close(fd_);
    }

    int GetState() override
    {
        Step(0);
        return phase_ == kFailed && !opened_ ? 2 : opened_ ? 1 : 0;
    }

    int WaitForConnection(int milliseconds) override
    {
        const int64_t end = Timing_Time() + int64_t(milliseconds) * 1000;
        for (;;) {
            const int64_t left = (end - Timing_Time()) / 1000;
            Step(int(std::max<int64_t>(left, 0)));
            if (opened_ || phase_ == kFailed || left <= 0)
                return GetState();
        }
    }

    bool Send(const void* bytes, size_t length, bool text) override
    {
        if (!opened_)
            return false;
        if (closed_) {
            DebugLogConsole.Output("Attempted to send packet on closed WebSocket\n");
            return false;
        }
        QueueFrame(text ? 1 : 2, bytes, length);
        Flush();
        return true;
    }

    bool Receive(const uint8_t** bytes, size_t* length, bool* text) override
    {
        Step(0);
        if (messages_.empty())
            return false;
        current_ = std::move(messages_.front());
        messages_.pop_front();
        *bytes = current_.bytes.data();
        *length = current_.bytes.size();
        *text = current_.text;
        return true;
    }

    bool IsClosed() override
    {
        Step(0);
        return closed_;
    }
    const char* Error() const override { return error_.empty() ? nullptr : error_.c_str(); }

private:
    enum Phase { kConnecting, kTls, kRequest, kResponse, kOpen, kFailed };
    struct Message {
        std::vector<uint8_t> bytes;
        bool text = false;
    };

    void Fail(const char* format, const char* detail = "")
    {
        DebugLogConsole.Output(format, id_, detail);
        phase_ = kFailed;
        if (opened_)
            closed_ = true;
    }
    // A peer that broke the protocol after the upgrade: the connection ends with the reason.
    void Violation(const char* why)
    {
        error_ = why;
        Fail("Socket(%d): WebSocket connection closed (%s)\n", why);
    }

    void Start()
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* answer = nullptr;
        const std::string port = std::to_string(url_.port);
        const char* host = url_.host == "localhost" ? "127.0.0.1" : url_.host.c_str();
        if (getaddrinfo(host, port.c_str(), &hints, &answer) != 0 || answer == nullptr)
            return Fail("Socket(%d): Error opening WebSocket connection (cannot resolve %s)\n", url_.host.c_str());
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ >= 0) {
            const int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
        }
        const bool started = fd_ >= 0 && (connect(fd_, answer->ai_addr, answer->ai_addrlen) == 0 || errno == EINPROGRESS);
        freeaddrinfo(answer);
        if (!started)
            return Fail("Socket(%d): Error opening WebSocket connection (%s)\n", std::strerror(errno));
        uint8_t nonce[16];
        RAND_bytes(nonce, sizeof nonce);
        char key[32];
        base64_encode(nonce, sizeof nonce, key, sizeof key);
        key_ = key;
    }

    // Bytes moved without blocking: > 0 bytes, 0 would block, -1 the connection is over.
    int IoRead(uint8_t* into, size_t n)
    {
        if (ssl_ != nullptr) {
            const int r = SSL_read(ssl_, into, int(n));
            if (r > 0)
                return r;
            const int e = SSL_get_error(ssl_, r);
            return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
        }
        const ssize_t r = recv(fd_, into, n, 0);
        return r > 0 ? int(r) : r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
    int IoWrite(const uint8_t* from, size_t n)
    {
        if (ssl_ != nullptr) {
            const int r = SSL_write(ssl_, from, int(n));
            if (r > 0)
                return r;
            const int e = SSL_get_error(ssl_, r);
            return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
        }
        const ssize_t r = send(fd_, from, n, MSG_NOSIGNAL);
        return r >= 0 ? int(r) : errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }

    void Flush()
    {
        while (!out_.empty()) {
            const int n = IoWrite(out_.data(), out_.size());
            if (n < 0)
                return phase_ == kOpen ? (void)(closed_ = true) : Fail("Socket(%d): WebSocket send failed%s\n");
            if (n == 0)
                return;
            out_.erase(out_.begin(), out_.begin() + n);
        }
    }

    // Reads what waits; false when the connection is over.
    bool Fill()
    {
        uint8_t chunk[4096];
        for (;;) {
            const int n = IoRead(chunk, sizeof chunk);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            in_.insert(in_.end(), chunk, chunk + n);
            if (phase_ == kResponse && in_.size() > kMaxResponseHead)
                return true;
        }
    }

    void QueueFrame(int opcode, const void* bytes, size_t length)
    {
        uint8_t mask[4];
        RAND_bytes(mask, sizeof mask);
        std::vector<uint8_t> frame(length + 14);
        size_t n = frame.size();
        EncodeWebSocketFrame(frame.data(), &n, bytes, length, false, mask);
        frame[0] = uint8_t(0x80 | opcode);
        out_.insert(out_.end(), frame.begin(), frame.begin() + long(n));
    }

    void Wait(int milliseconds, short events)
    {
        if (milliseconds <= 0 || fd_ < 0)
            return;
        pollfd p{fd_, events, 0};
        poll(&p, 1, milliseconds);
    }

    void Step(int waitMs)
    {
        for (Phase before = kFailed; phase_ != before && phase_ != kFailed;) {
            before = phase_;
            switch (phase_) {
            case kConnecting: {
                pollfd p{fd_, POLLOUT, 0};
                if (poll(&p, 1, waitMs) <= 0)
                    return;
                int error = 0;
                socklen_t n = sizeof error;
                getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &n);
                if (error != 0)
                    return Fail("Socket(%d): Error opening WebSocket connection (%s)\n", std::strerror(error));
                phase_ = url_.secure ? kTls : kRequest;
                if (url_.secure && !StartTls())
                    return;
                break;
            }
            case kTls: {
                const int r = SSL_connect(ssl_);
                if (r == 1) {
                    phase_ = kRequest;
                    break;
                }
                const int e = SSL_get_error(ssl_, r);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
                    return Wait(waitMs, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
                const long verify = SSL_get_verify_result(ssl_);
                return Fail("Socket(%d): TLS handshake failed (%s)\n",
                            verify != X509_V_OK ? X509_verify_cert_error_string(verify)
                                                : ERR_reason_error_string(ERR_get_error()));
            }
            case kRequest: {
                std::string request = "GET " + url_.path + " HTTP/1.1\r\nHost: " + url_.host + ":" +
                                      std::to_string(url_.port) +
                                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                                      "\r\nSec-WebSocket-Version: 13\r\n";
                if (!protocol_.empty())
                    request += "Sec-WebSocket-Protocol: " + protocol_ + "\r\n";
                request += "\r\n";
                out_.assign(request.begin(), request.end());
                phase_ = kResponse;
                break;
            }
            case kResponse:
                Flush();
                if (phase_ == kFailed)
                    return;
                if (!Fill())
                    return Fail("Socket(%d): WebSocket upgrade failed (the server closed the connection)%s\n");
                if (!ReadResponse())
                    return Wait(waitMs, out_.empty() ? POLLIN : POLLIN | POLLOUT);
                break;
            case kOpen:
                Flush();
                if (!closed_ && !Fill())
                    closed_ = true;
                ReadFrames();
                return;
            case kFailed:
                return;
            }
        }
    }

    bool StartTls()
    {
        SSL_CTX* context = ClientContext();
        ssl_ = context != nullptr ? SSL_new(context) : nullptr;
        if (ssl_ == nullptr) {
            Fail("Socket(%d): TLS is not available%s\n");
            return false;
        }
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, url_.host.c_str());
        SSL_set1_host(ssl_, url_.host.c_str()); // the certificate must name the host
        return true;
    }

    // The upgrade answer: false while it has not fully arrived.
    bool ReadResponse()
    {
        static constexpr char kEnd[] = "\r\n\r\n";
        const auto end = std::search(in_.begin(), in_.end(), kEnd, kEnd + 4);
        if (end == in_.end()) {
            if (in_.size() > kMaxResponseHead)
                Fail("Socket(%d): WebSocket upgrade failed (%s)\n", "the answer's headers are too long");
            return phase_ == kFailed;
        }
        const std::string head(in_.begin(), end);
        in_.erase(in_.begin(), end + 4);
        bool upgrade = false, connection = false, accepted = false;
        size_t at = head.find("\r\n");
        const std::string status = head.substr(0, at);
        while (at != std::string::npos && at < head.size()) {
            const size_t start = at + 2;
            at = head.find("\r\n", start);
            const std::string line = head.substr(start, at == std::string::npos ? std::string::npos : at - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            const std::string name = line.substr(0, colon);
            if (EqualsNoCase(name, "Upgrade"))
                upgrade = EqualsNoCase(value, "websocket");
            else if (EqualsNoCase(name, "Connection"))
                connection = ContainsNoCase(value, "upgrade");
            else if (EqualsNoCase(name, "Sec-WebSocket-Accept"))
                accepted = value == WebSocket_AcceptFor(key_);
        }
        if (status.compare(0, 12, "HTTP/1.1 101") != 0 || !upgrade || !connection || !accepted) {
            Fail("Socket(%d): WebSocket upgrade refused (%s)\n", status.c_str());
            return true;
        }
        phase_ = kOpen;
        opened_ = true;
        return true;
    }

    void ReadFrames()
    {
        size_t at = 0;
        while (!closed_ && in_.size() - at >= 2) {
            const uint8_t* p = in_.data() + at;
            const size_t left = in_.size() - at;
            const int opcode = p[0] & 0x0F;
            const bool fin = (p[0] & 0x80) != 0, masked = (p[1] & 0x80) != 0;
            uint64_t size;
            size_t header;
            if (!DecodeWebSocketLengths(p, left, &size, &header))
                break;
            if (size > kNetworkMaxPayload)
                return Violation("a frame larger than the limit was announced");
            if (left < header + size)
                break;
            std::vector<uint8_t> payload(p + header, p + header + size);
            if (masked)
                for (size_t i = 0; i < payload.size(); ++i)
                    payload[i] ^= p[header - 4 + i % 4];
            at += header + size;
            switch (opcode) {
            case 0:
            case 1:
            case 2:
                if (opcode != 0) {
                    assembly_.bytes.clear();
                    assembly_.text = opcode == 1;
                }
                if (assembly_.bytes.size() + payload.size() > kNetworkMaxPayload)
                    return Violation("a message larger than the limit was sent");
                assembly_.bytes.insert(assembly_.bytes.end(), payload.begin(), payload.end());
                if (fin) {
                    messages_.push_back(std::move(assembly_));
                    assembly_ = Message{};
                }
                break;
            case 8:
                closed_ = true;
                QueueFrame(8, payload.data(), std::min<size_t>(payload.size(), 2));
                Flush();
                break;
            case 9:
                QueueFrame(10, payload.data(), payload.size());
                Flush();
                break;
            case 10:
                break;
            default:
                return Violation("an unknown opcode was sent");
            }
        }
        in_.erase(in_.begin(), in_.begin() + long(at));
    }

    int32_t id_;
    WebSocketUrl url_;
    std::string protocol_;
    std::string key_;
    int fd_ = -1;
    SSL* ssl_ = nullptr;
    Phase phase_ = kConnecting;
    bool opened_ = false, closed_ = false;
    std::string error_;
    std::vector<uint8_t> in_, out_;
    std::deque<Message> messages_;
    Message assembly_, current_;
};

} // namespace

// --- the socket's side ----------------------------------------------------------------------

bool WebSocketClient_Prepare(tbSocket* socket, const char* target, int32_t port)
{
    WebSocketUrl url;
    if (!ParseWebSocketUrl(target, socket->kind == eSocketType_wss, &url)) {
        Error_Report("Invalid WebSocket URL '%s'", target);
        return false;
    }
    if (socket->kind == eSocketType_wss && url.secure == 0) {
        DebugLogConsole.Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", target);
        url.secure = 1;
        if (url.port == 80)
            url.port = 443;
    }
    if (port != 0)
        url.port = uint16_t(port);
    socket->url = std::make_unique<WebSocketUrl>(url);
    return true;
}

void WebSocketClient_Start(tbSocket* socket)
{
    socket->ws = std::make_unique<CSocketWebSocketClient>(socket->id, *socket->url, socket->protocol);
    socket->wsConnecting = true;
}

bool WebSocketClient_WaitConnected(tbSocket* socket)
{
    DebugLogConsole.Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                           socket->url->host.c_str());
    const int64_t end = socket->connectStart + int64_t(g_network_connect_timeout) * 1000;
    int state = 0;
    while (state == 0 && Timing_Time() < end) {
        state = socket->ws->WaitForConnection(50);
        Network_ProcessServers();
    }
    socket->wsConnecting = false;
    if (state == 1)
        return true;
    socket->ws.reset();
    return false;
}

int WebSocketClient_State(tbSocket* socket) { return socket->ws != nullptr ? socket->ws->GetState() : 2; }

void WebSocketClient_Drop(tbSocket* socket)
{
    socket->ws.reset();
    socket->wsConnecting = false;
}

bool WebSocketClient_ProcessReceive(tbSocket* socket)
{
    if (socket->ws == nullptr)
        return false;
    const uint8_t* bytes;
    size_t length;
    bool text;
    bool any = false;
    while (socket->ws != nullptr && socket->ws->Receive(&bytes, &length, &text)) {
        any = true;
        const int32_t kind = text ? kMessageText : kMessageBinary;
        std::vector<uint8_t> joined;
        if (!socket->pendingPacket.bytes.empty()) {
            joined.swap(socket->pendingPacket.bytes);
            joined.insert(joined.end(), bytes, bytes + length);
            bytes = joined.data();
            length = joined.size();
        }
        if (length == 0) {
            DebugLogConsole.Output("Got a WebSocket message, but UnpackOVS() didn't like it, dropping!\n");
            continue;
        }
        uint32_t words[3] = {};
        if (length >= 12)
            std::memcpy(words, bytes, 12);
        if (length < 12 || words[0] != kNetworkPacketMagic || words[1] != 12) {
            socket->ReadData(bytes, length, kind);
            continue;
        }
        if (words[2] > kNetworkMaxPayload) {
            socket->CutOff("a packet larger than the limit was announced");
            return true;
        }
        if (12 + size_t(words[2]) <= length) {
            socket->ReadData(bytes, 12 + size_t(words[2]), kind); // the rest of the message is dropped
            continue;
        }
        socket->pendingPacket.bytes.assign(bytes, bytes + length);
        DebugLogConsole.Output("Got a WebSocket message, but UnpackOVS() didn't like it, dropping!\n");
    }
    if (socket->ws != nullptr && socket->ws->IsClosed() && socket->ws->Error() != nullptr && !socket->cutOff)
        socket->CutOff(socket->ws->Error());
    return any;
}
