#include "platform/system.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// The locale's name as the C library reads the variables for messages.
std::string LocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != 0)
            return value;
    }
    return "";
}

// "ll_RR.codeset@modifier" into its language and region.
void SplitLocale(std::string* language, std::string* region)
{
    std::string name = LocaleName();
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") {
        *language = "en";
        *region = "US";
        return;
    }
    const size_t bar = name.find('_');
    *language = name.substr(0, bar);
    *region = bar == std::string::npos ? "" : name.substr(bar + 1);
}

std::string s_idFile;

PlatformOpenUrlHook s_openHook = nullptr;
void* s_openUser = nullptr;

bool SchemeAllowed(const std::string& url)
{
    static constexpr const char* kSchemes[] = {"http:", "https:", "mailto:", "file:"};
    for (const char* scheme : kSchemes) {
        const size_t n = std::strlen(scheme);
        if (url.size() > n && strncasecmp(url.c_str(), scheme, n) == 0)
            return true;
    }
    return false;
}

bool HasControlCharacters(const std::string& url)
{
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

std::string PlatformLocale_GetLanguage()
{
    std::string language, region;
    SplitLocale(&language, &region);
    return language;
}

std::string PlatformLocale_GetRegion()
{
    std::string language, region;
    SplitLocale(&language, &region);
    return region;
}

void PlatformMachine_SetIdFile(const char* path)
{
    s_idFile = path != nullptr ? path : "";
}

std::string PlatformMachine_GetId()
{
    const char* files[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    if (!s_idFile.empty()) {
        files[0] = s_idFile.c_str();
        files[1] = nullptr;
    }
    for (const char* file : files) {
        if (file == nullptr)
            break;
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line)) {
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            if (!line.empty())
                return line;
        }
    }
    return "";
}

std::string OS_GetMachineGuid()
{
    const std::string id = PlatformMachine_GetId();
    return id.empty() ? "NOT SUPPORTED" : id;
}

int64_t PlatformOS_GetVersion()
{
    utsname name;
    int major = 0, minor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
        return -1;
    return int64_t(major) << 16 | int64_t(minor & 0xFFFF);
}

bool PlatformNetwork_IsConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next)
        connected = a->ifa_addr != nullptr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) &&
                    !(a->ifa_flags & IFF_LOOPBACK);
    freeifaddrs(list);
    return connected;
}

void PlatformShell_SetOpenUrlHook(PlatformOpenUrlHook hook, void* user)
{
    s_openHook = hook;
    s_openUser = user;
}

bool PlatformShell_OpenUrl(const std::string& url)
{
    // A scheme first means the text can never be read as an option of the opener.
    if (!SchemeAllowed(url) || HasControlCharacters(url))
        return false;
    if (s_openHook != nullptr)
        return s_openHook(url.c_str(), s_openUser);
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // The opener hands the URL on and ends; its exit is collected off the main thread.
    std::thread([pid] {
        int status;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

namespace {

// The advice for the whole units (a power of two) inside the range; kernels
// that do not know it refuse it, with no harm.
void AdviseWholeUnits(void* start, size_t size, uintptr_t unit, int advice)
{
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + unit - 1) & ~(unit - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size) & ~(unit - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, advice);
}

} // namespace

void PlatformMemory_AskLargePages(void* start, size_t size)
{
#ifdef MADV_HUGEPAGE
    AdviseWholeUnits(start, size, kPlatformLargePage, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

void PlatformMemory_BackNow(void* start, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    AdviseWholeUnits(start, size, uintptr_t(sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

void* PlatformMemory_MapZeroed(size_t size)
{
    void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return start == MAP_FAILED ? nullptr : start;
}

void PlatformMemory_UnmapZeroed(void* start, size_t size)
{
    if (start != nullptr)
        munmap(start, size);
}
