#include "core/filesystem.h"

#include "platform/env.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxTempLength = 256;

std::string g_tempDirectory;

bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

size_t LastSeparator(std::string_view path)
{
    return path.find_last_of("/\\");
}

fs::path ToPath(std::string_view path)
{
    return fs::path(std::string(path));
}

} // namespace

bool File_Exists(std::string_view path)
{
    struct stat st{};
    return ::stat(std::string(path).c_str(), &st) == 0 && File_KindExists(st.st_mode);
}

bool File_KindExists(unsigned mode)
{
    return !S_ISDIR(mode) && !S_ISCHR(mode) && !S_ISBLK(mode);
}

bool Directory_Exists(std::string_view path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(ToPath(path), ec);
}

bool Directory_CreateOne(std::string_view path)
{
    std::error_code ec;
    return !path.empty() && fs::create_directory(ToPath(path), ec);
}

bool Directory_Create(std::string_view path)
{
    if (path.empty())
        return false;
    if (IsPathSeparator(path.back()))
        path.remove_suffix(1);
    if (path.empty() || Directory_Exists(path)) // the root, or already there
        return true;
    // The parent with its separator, so that "/games" climbs to the root.
    const std::string parent = Path_GetDirectory(path, true);
    return !parent.empty() && Directory_Create(parent) && Directory_CreateOne(path);
}

bool Directory_DeleteTreeW(const fs::path& path)
{
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        return false;
    for (const fs::directory_entry& entry : it) {
        const bool isDirectory = entry.is_directory(ec) && !entry.is_symlink(ec);
        if (isDirectory ? !Directory_DeleteTreeW(entry.path()) : !fs::remove(entry.path(), ec))
            return false;
    }
    return fs::remove(path, ec);
}

bool Directory_Delete(std::string_view path)
{
    return !path.empty() && Directory_DeleteTreeW(ToPath(path));
}

int File_Rename(std::string_view old_path, std::string_view new_path)
{
    const std::string from(old_path), to(new_path);
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -1;
}

bool File_WriteAll(int fd, const void* bytes, size_t length)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

namespace {

// Flushes a folder's entries (a rename into it) to disk.
bool SyncFolder(const std::string& folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// The folders this thread wrote into since File_SyncDeferBegin, while it defers.
struct DeferredSync {
    bool active = false;
    std::vector<std::string> folders;
};
thread_local DeferredSync t_Deferred;

} // namespace

void File_SyncDeferBegin()
{
    t_Deferred.active = true;
    t_Deferred.folders.clear();
}

bool File_SyncDeferEnd()
{
    if (!t_Deferred.active)
        return true;
    t_Deferred.active = false;
    // One flush for each file system, however many folders lie on it.
    std::vector<dev_t> flushed;
    bool ok = true;
    for (const std::string& folder : t_Deferred.folders) {
        const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0) {
            ok = false;
        } else if (std::find(flushed.begin(), flushed.end(), info.st_dev) == flushed.end()) {
            ok = syncfs(fd) == 0 && ok;
            flushed.push_back(info.st_dev);
        }
        if (fd >= 0)
            close(fd);
    }
    t_Deferred.folders.clear();
    return ok;
}

bool File_ReplaceWhole(const std::string& path, const void* data, size_t length)
{
    if (path.empty() || (data == nullptr && length > 0))
        return false;
    // Named by process and by call: two writes of one file at once (a job
    // worker's and the main thread's) never share a temporary file.
    static std::atomic<uint32_t> s_Serial{0};
    const std::string temporary = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(++s_Serial);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ok = ok && File_WriteAll(fd, data, length);
    ok = ok && (t_Deferred.active || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    std::string folder = Path_GetDirectory(path, false);
    if (t_Deferred.active) {
        if (std::find(t_Deferred.folders.begin(), t_Deferred.folders.end(), folder) == t_Deferred.folders.end())
            t_Deferred.folders.push_back(std::move(folder));
        return true;
    }
    // The rename itself reaches the disk with the folder's entries.
    SyncFolder(folder);
    return true;
}

int File_MoveBelow(std::string_view name, const std::vector<std::string>& folders, std::string_view file)
{
    // Each folder is opened (or made) below the one before it without
    // following a link: a link shipped beside the file leads nowhere.
    int at = AT_FDCWD;
    const auto done = [&at](int result) {
        if (at != AT_FDCWD)
            close(at);
        return result;
    };
    for (const std::string& folder : folders) {
        mkdirat(at, folder.c_str(), 0777); // an existing one is no error
        const int next = openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return done(-1);
        done(0);
        at = next;
    }
    const std::string from(name), to(file);
    return done(renameat2(AT_FDCWD, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -1);
}

// Read into a buffer of our own: the library's form allocates a page-sized
// buffer and splits the path into parts at every call, and the file sandbox
// asks for the working folder at each name it resolves.
std::string GetWorkingDirectory()
{
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr)
        return buffer;
    std::error_code ec; // a deeper folder than PATH_MAX
    return fs::current_path(ec).string();
}

void TempDirectory_Init()
{
    g_tempDirectory.clear();
    for (const char* name : {"temp", "tmp"}) {
        const auto value = Env_GetVariable(name);
        if (value && !value->empty() && value->size() <= kMaxTempLength) {
            g_tempDirectory = *value;
            return;
        }
    }
}

std::string TempDirectory_Get()
{
    // The system's folder is asked for when a game first reads it, not at
    // every start: the lookup checks the folder on disk, and most games
    // never read it.
    if (g_tempDirectory.empty()) {
        std::error_code ec;
        g_tempDirectory = fs::temp_directory_path(ec).string();
        if (ec || g_tempDirectory.empty())
            g_tempDirectory = "/tmp";
    }
    return g_tempDirectory;
}

std::string Path_GetDirectory(std::string_view path, bool keep_separator)
{
    const size_t slash = LastSeparator(path);
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, keep_separator ? slash + 1 : slash));
}

std::string Path_GetFileName(std::string_view path)
{
    const size_t slash = LastSeparator(path);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Path_GetExtension(std::string_view path)
{
    const size_t slash = LastSeparator(path);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot));
}

std::string Path_GetDrive(std::string_view path)
{
    const bool letter = path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
    return letter && path[1] == ':' ? std::string(path.substr(0, 2)) : std::string();
}

std::string Path_AddTrailingSlash(std::string_view path)
{
    std::string result(path);
    if (result.empty() || !IsPathSeparator(result.back()))
        result += '/';
    return result;
}

std::string Text_NarrowWide(std::u16string_view text)
{
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char>(text[i] & 0xFF);
    return result;
}
