// WebSocket pieces shared by both sides (the URL parser, the frame
// encoder), the server side's upgrade answer and frame decoder, and the
// socket's WebSocket send.
#include "net/websocket.h"

#include "net/network.h"
#include "net/socket.h"

#include "core/base64.h"
#include "data/digest.h"
#include "value/console.h"

#include <cstring>
#include <string>

namespace {

constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

} // namespace

std::string WebSocket_AcceptFor(const std::string& key)
{
    const std::string joined = key + kWebSocketGuid;
    uint8_t digest[20];
    SHA1Context sha;
    SHA1_Init(&sha);
    SHA1_Update(&sha, joined.data(), joined.size());
    SHA1_Final(&sha, digest);
    char text[64];
    base64_encode(digest, sizeof digest, text, sizeof text);
    return text;
}

bool ParseWebSocketUrl(const char* text, bool secureByDefault, WebSocketUrl* out)
{
    const std::string t = text;
    WebSocketUrl url;
    url.secure = secureByDefault ? 1 : 0;
    size_t hostStart = 0;
    const size_t scheme = t.size() >= 3 ? t.substr(0, t.size() - 2).find("://") : std::string::npos;
    if (scheme != std::string::npos) {
        const std::string name = t.substr(0, scheme);
        if (name != "ws" && name != "wss")
            return false;
        url.secure = name == "wss" ? 1 : 0;
        hostStart = scheme + 1;
        while (hostStart < t.size() && t[hostStart] == '/')
            ++hostStart;
    }
    size_t at = t.find_first_of(":/", hostStart);
    if (at == std::string::npos)
        at = t.size();
    url.host = t.substr(hostStart, at - hostStart);
    if (url.host.empty())
        return false;
    url.port = url.secure ? 443 : 80;
    if (at < t.size() && t[at] == ':') {
        size_t digits = at + 1;
        uint32_t value = 0;
        while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') {
            value = value * 10 + uint32_t(t[digits] - '0');
            if (value > 65535)
                return false;
            ++digits;
        }
        if (digits == at + 1)
            return false;
        url.port = uint16_t(value);
        at = digits;
    }
    if (at == t.size())
        url.path = "/";
    else if (t[at] == '/')
        url.path = t.substr(at);
    else
        return false;
    *out = url;
    return true;
}

bool EncodeWebSocketFrame(uint8_t* destination, size_t* size, const void* payload, size_t length, bool text,
                          const uint8_t* mask)
{
    const size_t header = (length <= 125 ? 2 : length < 65536 ? 4 : 10) + (mask != nullptr ? 4 : 0);
    if (header + length > *size) {
        *size = header + length;
        return false;
    }
    uint8_t* p = destination;
    *p++ = text ? 0x81 : 0x82;
    const uint8_t maskBit = mask != nullptr ? 0x80 : 0;
    if (length <= 125) {
        *p++ = uint8_t(maskBit | length);
    } else if (length < 65536) {
        *p++ = maskBit | 126;
        *p++ = uint8_t(length >> 8);
        *p++ = uint8_t(length);
    } else {
        *p++ = maskBit | 127;
        for (int shift = 56; shift >= 0; shift -= 8)
            *p++ = uint8_t(uint64_t(length) >> shift);
    }
    if (mask != nullptr) {
        std::memcpy(p, mask, 4);
        p += 4;
    }
    const auto* in = static_cast<const uint8_t*>(payload);
    for (size_t i = 0; i < length; ++i)
        p[i] = mask != nullptr ? uint8_t(in[i] ^ mask[i % 4]) : in[i];
    *size = header + length;
    return true;
}

bool DecodeWebSocketLengths(const uint8_t* p, size_t left, uint64_t* size, size_t* header)
{
    if (left < 2)
        return false;
    uint64_t n = p[1] & 0x7F;
    const size_t extra = n == 126 ? 2 : n == 127 ? 8 : 0;
    if (left < 2 + extra)
        return false;
    if (extra > 0) {
        n = 0;
        for (size_t k = 0; k < extra; ++k)
            n = n << 8 | p[2 + k];
    }
    *size = n;
    *header = 2 + extra + ((p[1] & 0x80) != 0 ? 4 : 0);
    return true;
}

int tbSocket::SendPacket(const void* payload, size_t length, bool header, bool text)
{
    if (owner == nullptr && ws == nullptr)
        return -1;
    std::vector<uint8_t> framed;
    const void* bytes = payload;
    size_t total = length;
    if (header) {
        framed.resize(length + 12);
        const uint32_t words[3] = {kNetworkPacketMagic, 12, uint32_t(length)};
        std::memcpy(framed.data(), words, 12);
        if (length > 0)
            std::memcpy(framed.data() + 12, payload, length);
        bytes = framed.data();
        total = framed.size();
    }
    if (owner != nullptr) {
        size_t size = sendBuffer.size();
        if (!EncodeWebSocketFrame(sendBuffer.data(), &size, bytes, total, text)) {
            sendBuffer.resize(size);
            EncodeWebSocketFrame(sendBuffer.data(), &size, bytes, total, text);
        }
        return Write(sendBuffer.data(), size) == int(size) ? int(length) : -1;
    }
    return ws->Send(bytes, total, text) ? int(length) : -1;
}

// --- the server side -----------------------------------------------------------------------

void WebSocketServer_Upgrade(tbServer* server, tbSocket* client, const uint8_t* request, size_t length)
{
    auto fail = [&](const char* reason, bool dump) {
        DebugLogConsole.Output("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
        if (dump) {
            std::string shown = "Request data:";
            char cell[8];
            for (size_t i = 0; i < length; ++i) {
                std::snprintf(cell, sizeof cell, request[i] > 31 ? " %c" : " %02x", request[i]);
                shown += cell;
            }
            DebugLogConsole.Output("%s\n", shown.c_str());
        }
        server->DropClient(client);
    };
    if (length < 4 || std::memcmp(request, "GET", 3) != 0)
        return fail("first packet isn't a HTTP request", true);
    const std::string text(reinterpret_cast<const char*>(request), length);
    bool upgrade = false, connection = false;
    std::string key;
    bool haveKey = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end;
        if (at < text.size() && text[at] == '\r')
            ++at;
        if (at < text.size() && text[at] == '\n')
            ++at;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
        if (name == "Upgrade") {
            if (value.compare(0, 9, "websocket") != 0)
                return fail("'Upgrade' is not 'websocket'", false);
            upgrade = true;
        } else if (name == "Connection") {
            if (value.find("Upgrade") == std::string::npos)
                return fail("'Connection' does not contain 'Upgrade'", false);
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            key = value;
            haveKey = true;
        }
    }
    if (!haveKey)
        return fail("'Sec-WebSocket-Key' was not sent", false);
    if (!connection)
        return fail("'Connection' was not sent", false);
    if (!upgrade)
        return fail("'Upgrade' was not sent", false);
    const std::string answer = std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                           "Connection: Upgrade\r\nSec-WebSocket-Accept: ") +
                               WebSocket_AcceptFor(key) + "\r\n\r\n";
    client->Write(answer.data(), answer.size());
    DebugLogConsole.Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
    if (server->raw) {
        client->state = kSocketConnected;
        Network_PostServerEvent(server->id, client->id, client->port, client->otherPort, client->address, true);
    } else {
        client->state = kSocketAwaitingReply;
        client->SendPacket(kHandshakeGreeting, sizeof kHandshakeGreeting, false, false);
    }
}

void WebSocketServer_DecodeFrames(tbSocket* client, const uint8_t* block, size_t length, tbServer* server)
{
    if (client->state == kSocketAwaitingUpgrade) {
        server->HandleClientData(client, block, length, kMessageNone);
        return;
    }
    std::vector<uint8_t> bytes;
    bytes.swap(client->pendingFrame.bytes);
    bytes.insert(bytes.end(), block, block + length);
    size_t at = 0;
    while (at < bytes.size() && !client->cutOff && client->fd >= 0) {
        const uint8_t* p = bytes.data() + at;
        const size_t left = bytes.size() - at;
        const uint8_t h = p[0];
        const int opcode = h & 0x0F;
        const bool fin = (h & 0x80) != 0;
        if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
            DebugLogConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n",
                                   client->id, opcode, h, int(left));
            return;
        }
        if (opcode == 8) {
            // The status code: the first two payload bytes (behind the mask when there is one).
            const bool masked = left >= 2 && (p[1] & 0x80) != 0;
            const size_t status = masked ? 6 : 2;
            if (left < status + 2)
                DebugLogConsole.Output("Socket(%d): Connection closed, no error.\n", client->id);
            else
                DebugLogConsole.Output("Socket(%d): Connection closed, error code %d.\n", client->id,
                                       masked ? (p[6] ^ p[2]) << 8 | (p[7] ^ p[3]) : p[2] << 8 | p[3]);
            return;
        }
        uint64_t size;
        size_t header;
        if (!DecodeWebSocketLengths(p, left, &size, &header))
            break;
        const bool masked = (p[1] & 0x80) != 0;
        if (size > kNetworkMaxPayload)
            return client->CutOff("a WebSocket frame larger than the limit was announced");
        if (left < header + size)
            break;
        uint8_t* payload = bytes.data() + at + header;
        if (masked)
            for (size_t i = 0; i < size; ++i)
                payload[i] ^= p[header - 4 + i % 4];
        at += header + size;
        if (opcode == 9) {
            std::vector<uint8_t> pong(size + 10);
            size_t n = pong.size();
            EncodeWebSocketFrame(pong.data(), &n, payload, size, false);
            pong[0] = uint8_t((h & 0x80) | 10);
            client->Write(pong.data(), n);
            continue;
        }
        if (opcode == 10)
            continue;
        if (opcode != 0)
            client->assemblyText = opcode == 1;
        const int32_t kind = client->assemblyText ? kMessageText : kMessageBinary;
        if (fin && opcode != 0) {
            client->assembly.clear();
            client->SplitPackets(payload, size, server, kind);
            continue;
        }
        if (opcode != 0)
            client->assembly.clear();
        if (client->assembly.size() + size > kNetworkMaxPayload)
            return client->CutOff("a WebSocket message larger than the limit was sent");
        client->assembly.insert(client->assembly.end(), payload, payload + size);
        if (fin) {
            std::vector<uint8_t> message;
            message.swap(client->assembly);
            client->SplitPackets(message.data(), message.size(), server, kind);
        }
    }
    if (at < bytes.size() && !client->cutOff && client->fd >= 0)
        client->pendingFrame.bytes.assign(bytes.begin() + ptrdiff_t(at), bytes.end());
}
