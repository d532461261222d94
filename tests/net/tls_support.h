// A WebSocket echo server of the test's own over TLS (or plain TCP) on
// 127.0.0.1, one client, and the self-signed certificate it presents, made
// here with OpenSSL for "localhost".
#pragma once

#include "net_support.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

struct TestCertificate {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

// A P-256 key and a self-signed certificate for "localhost", valid for a day.
inline TestCertificate MakeCertificate()
{
    TestCertificate c;
    c.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    c.certificate = X509_new();
    X509_set_version(c.certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(c.certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(c.certificate), 86400);
    X509_set_pubkey(c.certificate, c.key);
    X509_NAME* name = X509_get_subject_name(c.certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(c.certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, c.certificate, c.certificate, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(c.certificate, e, -1);
        X509_EXTENSION_free(e);
    }
    X509_sign(c.certificate, c.key, EVP_sha256());
    return c;
}

// Writes the certificate where OpenSSL's default verify paths find it
// (SSL_CERT_FILE): the client trusts it, and only it.
inline void TrustCertificate(const TestCertificate& c, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, c.certificate);
    std::fclose(f);
    setenv("SSL_CERT_FILE", path.c_str(), 1);
}

// One client: the upgrade, a ping (whose pong it checks), then every data
// message echoed back in two fragments, until a close frame or the end.
class EchoServer {
public:
    // `wrongAccept`: the upgrade answer carries an accept key that does not match the request's key.
    explicit EchoServer(const TestCertificate* tls, bool wrongAccept = false) : wrongAccept_(wrongAccept)
    {
        if (tls != nullptr) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(context_, tls->certificate);
            SSL_CTX_use_PrivateKey(context_, tls->key);
        }
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        bind(listen_, reinterpret_cast<sockaddr*>(&a), n);
        listen(listen_, 4);
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EchoServer()
    {
        shutdown(listen_, SHUT_RDWR);
        if (const int fd = fd_; fd >= 0)
            shutdown(fd, SHUT_RDWR); // a client that never closes ends here
        thread_.join();
        close(listen_);
        if (context_ != nullptr)
            SSL_CTX_free(context_);
    }
    int port = 0;

private:
    bool Read(void* into, size_t n)
    {
        auto* p = static_cast<uint8_t*>(into);
        while (n > 0) {
            const int r = ssl_ != nullptr ? SSL_read(ssl_, p, int(n)) : int(recv(fd_, p, n, 0));
            if (r <= 0)
                return false;
            p += r;
            n -= size_t(r);
        }
        return true;
    }
    void Write(const std::string& bytes)
    {
        if (ssl_ != nullptr)
            SSL_write(ssl_, bytes.data(), int(bytes.size()));
        else
            send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    static std::string Frame(uint8_t first, const std::string& payload)
    {
        std::string f(1, char(first));
        if (payload.size() < 126) {
            f += char(payload.size());
        } else {
            f += char(126);
            f += char(payload.size() >> 8);
            f += char(payload.size() & 0xFF);
        }
        return f + payload;
    }
    // One frame from the client: its first byte and unmasked payload.
    bool ReadFrame(uint8_t* first, std::string* payload)
    {
        uint8_t h[2];
        if (!Read(h, 2))
            return false;
        uint64_t size = h[1] & 0x7F;
        if (size >= 126) {
            uint8_t ext[8];
            const size_t n = size == 126 ? 2 : 8;
            if (!Read(ext, n))
                return false;
            size = 0;
            for (size_t k = 0; k < n; ++k)
                size = size << 8 | ext[k];
        }
        uint8_t mask[4] = {};
        if ((h[1] & 0x80) && !Read(mask, 4))
            return false;
        payload->assign(size, '\0');
        if (size > 0 && !Read(payload->data(), size))
            return false;
        for (size_t i = 0; i < size; ++i)
            (*payload)[i] = char((*payload)[i] ^ mask[i % 4]);
        *first = h[0];
        std::printf("net echo masked %d\n", (h[1] & 0x80) != 0);
        return true;
    }
    void Serve()
    {
        fd_ = accept(listen_, nullptr, nullptr);
        if (fd_ < 0)
            return;
        if (context_ != nullptr) {
            ssl_ = SSL_new(context_);
            SSL_set_fd(ssl_, fd_);
            if (SSL_accept(ssl_) != 1) {
                std::printf("net echo tls refused\n");
                return Done();
            }
        }
        std::string request;
        char c;
        while (request.find("\r\n\r\n") == std::string::npos && Read(&c, 1))
            request += c;
        const size_t k = request.find("Sec-WebSocket-Key: ");
        const std::string key = k == std::string::npos ? "" : request.substr(k + 19, request.find("\r\n", k) - k - 19);
        std::printf("net echo path %s\n", request.substr(4, request.find(' ', 4) - 4).c_str());
        unsigned char digest[20];
        const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        EVP_Digest(joined.data(), joined.size(), digest, nullptr, EVP_sha1(), nullptr);
        char accept[64];
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(accept), digest, 20);
        if (wrongAccept_)
            accept[0] = accept[0] == 'A' ? 'B' : 'A';
        Write(std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: ") + accept + "\r\n\r\n");
        Write(Frame(0x89, "are you there"));
        uint8_t first;
        std::string payload;
        while (ReadFrame(&first, &payload)) {
            const int opcode = first & 0x0F;
            if (opcode == 10)
                std::printf("net echo pong %s\n", payload.c_str());
            if (opcode == 8)
                break;
            if (opcode == 1 || opcode == 2) {
                const size_t half = payload.size() / 2;
                Write(Frame(uint8_t(opcode), payload.substr(0, half)) + Frame(0x80, payload.substr(half)));
            }
        }
        Done();
    }
    void Done()
    {
        if (ssl_ != nullptr)
            SSL_free(ssl_);
        close(fd_.exchange(-1));
    }

    bool wrongAccept_ = false;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int listen_ = -1;
    std::atomic<int> fd_{-1};
    std::thread thread_;
};
