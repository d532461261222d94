// Networking for scripts: the table of 1024 sockets, servers and accepted
// clients behind the network_* built-ins, the per-frame step that connects,
// reads and turns results into asynchronous Networking events (68), and the
// module's shut-down.
#pragma once

#include <cstdint>

// Empties the socket table and registers the network built-ins (the
// "Networking.." group).
void Network_RegisterFunctions();
// The per-frame step of the asynchronous-networking phase.
void Network_Process();
// Frees every slot (module shut-down); the table is usable again afterwards.
void Network_Shutdown();
// The live-wallpaper link: wallpaper_set_config and wallpaper_config (the
// "Multiplayer.." group); in wallpaper mode the link to the host starts
// with the program and runs at the end of every frame's update phases.
void Wallpaper_RegisterFunctions();
void NetworkManager_Start();
void NetworkManager_Process();
// The wallpaper host's port on 127.0.0.1: 38183 unless set (a test's own
// host listens on a port the system picked).
constexpr int32_t kWallpaperHostPort = 38183;
void Wallpaper_SetHostPort(int32_t port);

// Fills the update phases' networking and wallpaper hooks.
void Network_InstallHooks();

// The packet header's magic word and the largest payload a framed packet or
// a WebSocket message may announce; a peer that announces more is cut off.
constexpr uint32_t kNetworkPacketMagic = 0xDEADC0DE;
constexpr uint32_t kNetworkMaxPayload = 16u << 20;
