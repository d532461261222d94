// The operating system's facts and services that the built-in library asks
// for: the user's locale, the machine's identifier and version, the network
// state, and opening a URL in the user's programs; and the memory requests
// that go past the C heap (large pages, pages that read as zeros).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The size of the kernel's large pages (2 MB), and the request that the
// whole large pages of a range be backed by them (asked before its first
// writes; where the kernel cannot, it stays on small pages).
constexpr size_t kPlatformLargePage = size_t(2) << 20;
void PlatformMemory_AskLargePages(void* start, size_t size);

// The whole pages inside a range backed at once, as its first writes would
// back them one fault a page (each some 4 us on a virtual machine); asked
// only of a range about to be written whole. Kernels that cannot leave it to
// the writes.
void PlatformMemory_BackNow(void* start, size_t size);

// Fresh pages of the system's that read as zeros, each backed at its first
// touch, for tables that start empty and are written in a few places: null
// when none can be had. Given back whole by PlatformMemory_UnmapZeroed.
void* PlatformMemory_MapZeroed(size_t size);
void PlatformMemory_UnmapZeroed(void* start, size_t size);

// The language ("en") and region ("US") of the user's locale, from LC_ALL,
// then LC_MESSAGES, then LANG; the C locale and an unset one read as "en",
// "US". A locale without a region gives "".
std::string PlatformLocale_GetLanguage();
std::string PlatformLocale_GetRegion();

// The machine identifier (the system's machine-id file, its first line);
// "" when it cannot be read. Tests point it at a file of their own.
std::string PlatformMachine_GetId();
void PlatformMachine_SetIdFile(const char* path); // null: the system's file
// The machine identifier, or "NOT SUPPORTED" when it cannot be read.
std::string OS_GetMachineGuid();

// The kernel's version as major << 16 | minor; -1 when unknown.
int64_t PlatformOS_GetVersion();

// Whether an interface other than the loopback is up with an address.
bool PlatformNetwork_IsConnected();

// Hands the URL to the desktop's opener ("xdg-open") as one argument, with
// no shell in between. Only http, https, mailto and file URLs without
// control characters are handed on; false when the URL is refused or the
// opener could not be started.
bool PlatformShell_OpenUrl(const std::string& url);
// While set, URLs go to the hook instead of the opener (tests).
using PlatformOpenUrlHook = bool (*)(const char* url, void* user);
void PlatformShell_SetOpenUrlHook(PlatformOpenUrlHook hook, void* user);
