#include "core/run_command.h"

#include "core/filesystem.h"
#include "core/game_loading.h"
#include "core/main_loop.h"
#include "core/window.h"
#include "platform/window.h"
#include "value/console.h"

#include <zip.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

RunStateHooks g_RunStateHooks = {};

// --- unzip --------------------------------------------------------------------------------------
namespace {

constexpr size_t kMaxPath = 1023;        // "%s/%s" of destination and entry name
constexpr size_t kChunk = 64 * 1024;     // entries are copied to disk in pieces of this size

// Creates every missing folder of a trusted path (the destination itself).
bool MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Opens the entry's file for writing below the destination folder: each
// folder of the name is made or entered without following links, and the
// file itself is no link, so nothing lands outside. -1 for a name that is
// absolute, empty or holds "..".
int OpenBelow(int root, const char* name)
{
    if (name[0] == '/' || name[0] == '\0')
        return -1;
    int dir = dup(root);
    const char* part = name;
    while (dir >= 0) {
        const char* slash = strchr(part, '/');
        std::string piece = slash != nullptr ? std::string(part, slash) : std::string(part);
        if (piece == "..") {
            close(dir);
            return -1;
        }
        if (slash == nullptr) {
            int fd = piece.empty() || piece == "." ? -1
                : openat(dir, piece.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            close(dir);
            return fd;
        }
        part = slash + 1;
        if (piece.empty() || piece == ".")
            continue;
        if (mkdirat(dir, piece.c_str(), 0755) != 0 && errno != EEXIST) {
            close(dir);
            return -1;
        }
        int next = openat(dir, piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    return -1;
}

// Copies one entry into its file; false when the file could not be written.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, const char* name, zip_uint64_t size, int root,
                  char* buffer)
{
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr)
        return false;
    int fd = OpenBelow(root, name);
    bool ok = fd >= 0;
    zip_uint64_t left = size;
    while (ok && left > 0) {
        zip_uint64_t ask = left < kChunk ? left : kChunk;
        zip_int64_t got = zip_fread(entry, buffer, ask);
        if (got <= 0)
            break;
        if (static_cast<zip_uint64_t>(got) < ask)
            Output_PrintStdout("read underflow detected");
        ok = File_WriteAll(fd, buffer, static_cast<size_t>(got));
        left -= static_cast<zip_uint64_t>(got);
    }
    zip_fclose(entry);
    if (fd >= 0)
        close(fd);
    return ok;
}

} // namespace

int Run_Unzip(const char* archivePath, const char* destination)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        DebugLogConsole.Output("Unable to open %s for decompression\n", archivePath);
        return 0;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        count = 0;
    std::string root = destination;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    int rootFd = -1;
    char* buffer = nullptr;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* name = zip_get_name(archive, i, 0);
        zip_stat_t st;
        if (name == nullptr || zip_stat_index(archive, i, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
            continue;
        if (st.size == 0)
            continue; // folders are made on the way to their files
        if (rootFd < 0) {
            if (MakeFolders(root))
                rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (buffer == nullptr) // the destination may fail to open for every entry
                buffer = new char[kChunk];
        }
        bool written = rootFd >= 0 && root.size() + 1 + strlen(name) <= kMaxPath &&
                       ExtractEntry(archive, i, name, st.size, rootFd, buffer);
        if (!written)
            DebugLogConsole.Output("UNZIP: Failed to write compressed file entry :o");
    }
    delete[] buffer;
    if (rootFd >= 0)
        close(rootFd);
    zip_discard(archive); // read only: nothing to write back
    return static_cast<int>(count);
}

// --- runner-wide state --------------------------------------------------------------------------

void RunState_Init()
{
    g_RunnerGameState = RunnerGameState{};
    g_RunState.drawEnabled = true;
    if (g_RunStateHooks.init != nullptr)
        g_RunStateHooks.init();
}

void RunState_Free()
{
    if (g_RunStateHooks.free != nullptr)
        g_RunStateHooks.free();
    g_RunnerGameState = RunnerGameState{};
    g_RunState.drawEnabled = true;
}

void Room_SetCurrent(CRoom* room)
{
    if (g_RunStateHooks.currentRoom != nullptr)
        *g_RunStateHooks.currentRoom = room;
}

// --- window and output --------------------------------------------------------------------------

void Window_BringToFront()
{
    PlatformWindow_BringToFront(Window_GetHandle());
}

void Output_PrintStdout(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}
