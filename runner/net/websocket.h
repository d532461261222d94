// WebSocket (RFC 6455) for the socket module: the URL parser and the frame
// encoder both sides share, the client that ws and wss sockets connect
// through, and the server side's upgrade answer and frame decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class tbSocket;
class tbServer;

struct WebSocketUrl {
    int32_t secure = 0;
    std::string host;
    uint16_t port = 80;
    std::string path = "/";
};

// False for a text that is not a WebSocket URL (the caller reports
// "Invalid WebSocket URL '<text>'").
bool ParseWebSocketUrl(const char* text, bool secureByDefault, WebSocketUrl* out);
// One final frame, unmasked unless a mask is given; false (and the needed
// size in *size) when it does not fit.
bool EncodeWebSocketFrame(uint8_t* destination, size_t* size, const void* payload, size_t length, bool text,
                          const uint8_t* mask = nullptr);
// The lengths of a frame of which `left` bytes stand at p: the payload's size
// and the header's (two bytes, an extended length, a mask); false while the
// first two bytes and the extended length are not all there.
bool DecodeWebSocketLengths(const uint8_t* p, size_t left, uint64_t* size, size_t* header);

// The client a ws or wss socket talks through.
class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    virtual int GetState() = 0;                                  // 0 pending, 1 connected, 2 failed
    virtual int WaitForConnection(int milliseconds) = 0;         // as GetState, waiting up to the time
    virtual bool Send(const void* bytes, size_t length, bool text) = 0;
    // A complete message when one is waiting; its bytes stay valid until the next call.
    virtual bool Receive(const uint8_t** bytes, size_t* length, bool* text) = 0;
    virtual bool IsClosed() = 0;
    // Why the connection ended when the server broke the protocol; null otherwise.
    virtual const char* Error() const = 0;
};

// The Sec-WebSocket-Accept value that answers a Sec-WebSocket-Key.
std::string WebSocket_AcceptFor(const std::string& key);

// The socket's side of its client: parse the URL into the socket (false
// after reporting the URL error), start the client, wait for it
// synchronously (false: the client is gone), ask its state, drop it, and
// read the complete messages it hands out.
bool WebSocketClient_Prepare(tbSocket* socket, const char* target, int32_t port);
void WebSocketClient_Start(tbSocket* socket);
bool WebSocketClient_WaitConnected(tbSocket* socket);
int WebSocketClient_State(tbSocket* socket);
void WebSocketClient_Drop(tbSocket* socket);
bool WebSocketClient_ProcessReceive(tbSocket* socket);

// The server side: the answer to a client's upgrade request and the frame
// decoder over a block of received bytes.
void WebSocketServer_Upgrade(tbServer* server, tbSocket* client, const uint8_t* request, size_t length);
void WebSocketServer_DecodeFrames(tbSocket* client, const uint8_t* block, size_t length, tbServer* server);
