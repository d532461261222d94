// The listening server: accepts clients up to its maximum and refuses the
// rest with the goodbye, gives each client a slot of the socket table, runs
// the server side of the handshake (none for raw servers), answers the
// WebSocket upgrade and reads datagrams on a UDP server's one socket.
#include "net/socket.h"

#include "net/network.h"
#include "net/websocket.h"

#include "value/console.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kClientTableCapacity = 1024;

} // namespace

tbServer::tbServer(bool raw) : raw(raw) {}

tbServer::~tbServer() { Close(); }

int tbServer::Init(int32_t newKind, int32_t port, int32_t newMaximum)
{
    maximum = newMaximum;
    kind = newKind;
    if (kind >= 8 || kind == eSocketType_bluetooth)
        return -1;
    listening_ = std::make_unique<tbSocket>(kind);
    listening_->Open(false);
    if (listening_->fd < 0) {
        DebugLogConsole.Output("Error: Can't open main server socket\n");
        listening_.reset();
        return -1;
    }
    if (const int r = listening_->Bind(uint16_t(port)); r != 0) {
        DebugLogConsole.Output("cannot bind port ");
        listening_.reset();
        return r;
    }
    if (SocketKind_IsStream(kind)) {
        if (const int r = listening_->Listen(5); r != 0) {
            DebugLogConsole.Output("cannot listen on selected port");
            listening_.reset();
            return r;
        }
    } else {
        listening_->AllocReceiveBuffer(65536);
    }
    listening_->port = port;
    if (port == 0) { // the port the system picked
        sockaddr_in bound{};
        socklen_t n = sizeof bound;
        if (getsockname(listening_->fd, reinterpret_cast<sockaddr*>(&bound), &n) == 0)
            listening_->port = ntohs(bound.sin_port);
    }
    clients_.assign(1, listening_.get());
    return 0;
}

void tbServer::SetId(int32_t newId)
{
    id = newId;
    if (listening_)
        listening_->id = newId;
}

bool tbServer::RemoveClient(tbSocket* client)
{
    const auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end() || it == clients_.begin())
        return false;
    clients_.erase(it);
    --count;
    return true;
}

void tbServer::Close()
{
    listening_.reset();
    clients_.clear();
}

void tbServer::Process()
{
    if (!listening_)
        return;
    if (SocketKind_IsStream(kind))
        AcceptClients();
    else
        listening_->ProcessDatagrams();
}

void tbServer::Refuse(tbSocket* client)
{
    client->GetPeerAddress();
    DebugLogConsole.Output("Client Refused: %s\n", client->address);
    if (client->Write(kHandshakeGoodbye, 6) != 6)
        DebugLogConsole.Output("send error");
    delete client;
}

void tbServer::AcceptClients()
{
    SocketLockGuard lock;
    std::vector<tbSocket*> working = clients_;
    std::vector<pollfd> polled;
    for (tbSocket* s : working)
        polled.push_back(pollfd{s->fd, POLLIN, 0});
    const int ready = poll(polled.data(), nfds_t(polled.size()), 0);
    if (ready == 0)
        return;
    if (ready < 0)
        Network_PrintSocketError();
    for (size_t k = 0; k < working.size(); ++k) {
        if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        tbSocket* s = working[k];
        if (s == listening_.get()) {
            const int fd = s->Accept();
            if (fd < 0)
                continue;
            auto* client = new tbSocket(fd, kind);
            client->owner = this;
            if (count >= maximum) {
                Refuse(client);
                continue;
            }
            const int slot = Network_AllocSlot();
            if (slot < 0 || clients_.size() >= kClientTableCapacity) {
                Refuse(client);
                continue;
            }
            Network_SetSlotClient(slot, client);
            ++count;
            clients_.push_back(client);
            client->GetPeerAddress();
            DebugLogConsole.Output("Client(%d) Connected: %s\n", slot, client->address);
            client->port = listening_->port;
            if (!raw && kind != eSocketType_ws) {
                client->state = kSocketAwaitingReply;
                if (client->Write(kHandshakeGreeting, sizeof kHandshakeGreeting) != int(sizeof kHandshakeGreeting)) {
                    clients_.pop_back(); // the count goes down when the client is seen gone
                    DebugLogConsole.Output("send error");
                }
            }
            client->id = slot;
            if (kind == eSocketType_ws) {
                client->state = kSocketAwaitingUpgrade;
            } else if (raw) {
                client->state = kSocketConnected;
                Network_PostServerEvent(id, slot, client->port, client->otherPort, client->address, true);
            }
            continue;
        }
        if (std::find(clients_.begin(), clients_.end(), s) == clients_.end())
            continue; // freed while this pass ran
        if (s->ProcessReceive(this) && !s->cutOff)
            continue;
        if (!s->quiet)
            DebugLogConsole.Output("Client(%d) Disconnected: %s\n", s->id, s->address);
        const int32_t keptState = s->state, keptPort = s->port, keptOther = s->otherPort;
        const std::string keptAddress = s->address;
        --count;
        clients_.erase(std::find(clients_.begin(), clients_.end(), s));
        s->CloseSocket();
        s->state = kSocketClosed;
        const bool quiet = s->quiet;
        const int slot = FreeSocket(s);
        if (keptState > kSocketAwaitingReply && !quiet)
            Network_PostServerEvent(id, slot, keptPort, keptOther, keptAddress.c_str(), false);
    }
}

void tbServer::DropClient(tbSocket* client)
{
    // The client may be the one whose bytes are being read: its server frees
    // it once the read returns.
    client->quiet = true;
    client->cutOff = true;
    client->CloseSocket();
}

void tbServer::HandleClientData(tbSocket* client, const uint8_t* packet, size_t length, int32_t messageKind)
{
    if (client->state == kSocketAwaitingUpgrade) {
        WebSocketServer_Upgrade(this, client, packet, length);
        return;
    }
    if (client->state == kSocketAwaitingReply && !SocketKind_IsDatagram(kind)) {
        uint32_t words[3] = {};
        if (length >= 12)
            std::memcpy(words, packet, 12);
        if (length >= 12 && words[0] == kHandshakeA && words[1] == kHandshakeB && words[2] == 16) {
            const uint32_t confirmation[3] = {kHandshakeC, kHandshakeD, 12};
            if (kind == eSocketType_ws)
                client->SendPacket(confirmation, sizeof confirmation, false, false);
            else
                client->Write(confirmation, sizeof confirmation);
            client->state = kSocketConnected;
            Network_PostServerEvent(id, client->id, client->port, client->otherPort, client->address, true);
            return;
        }
        DebugLogConsole.Output("ERROR: login failed\n");
        DropClient(client);
        return;
    }
    if (client->state == kSocketConnected || SocketKind_IsDatagram(kind))
        client->ReadData(packet, length, messageKind);
}
