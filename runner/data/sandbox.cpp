#include "data/sandbox.h"

#include "core/filesystem.h"
#include "core/options.h"
#include "core/paths.h"
#include "gfx/image_codec.h"
#include "value/console.h"
#include "value/job_manager.h"
#include "value/memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

struct WhitelistEntry {
    std::string path; // a full path
    int kind;
};
// Newest first; a deque keeps the entries' texts where they are.
std::deque<WhitelistEntry> g_Whitelists[2];
std::mutex g_WhitelistLock;
std::optional<std::string> g_WorkingRoot;

// A root without its trailing separator ("/" stays "/").
std::string_view TrimRoot(std::string_view root)
{
    while (root.size() > 1 && root.back() == '/')
        root.remove_suffix(1);
    return root;
}

// Whole components: the path is the root itself or continues after it with a separator.
bool IsUnder(std::string_view root, std::string_view path)
{
    root = TrimRoot(root);
    if (root.empty() || path.compare(0, root.size(), root) != 0)
        return false;
    return path.size() == root.size() || root == "/" || path[root.size()] == '/';
}

// What follows the root, without its leading separator.
std::string_view RestAfter(std::string_view root, std::string_view path)
{
    root = TrimRoot(root);
    std::string_view rest = path.substr(root == "/" ? 1 : root.size());
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    return rest;
}

std::string Join(std::string_view root, std::string_view rest)
{
    std::string path(TrimRoot(root));
    if (!rest.empty()) {
        if (path != "/")
            path += '/';
        path += rest;
    }
    return path;
}

// The real path of the deepest part of the path that exists.
std::string RealExistingPart(const std::string& path)
{
    std::string part = path;
    for (;;) {
        if (char* real = realpath(part.c_str(), nullptr)) {
            std::string result(real);
            std::free(real);
            return result;
        }
        const size_t cut = part.find_last_of('/');
        if (cut == std::string::npos || part == "/")
            return std::string();
        part.resize(cut == 0 ? 1 : cut);
    }
}

// A path placed under a root must stay there once symbolic links are followed.
std::string ConfineTo(const std::string& root, std::string path)
{
    const std::string realRoot = RealExistingPart(std::string(TrimRoot(root)));
    if (realRoot.empty())
        return path; // the root does not exist yet: nothing below it can be a link
    const std::string real = RealExistingPart(path);
    return IsUnder(realRoot, real) ? path : std::string();
}

std::string AbsoluteRoot(const std::string& root) { return root.empty() ? root : LoadSave_FullPath(root.c_str()); }

// What every resolution starts from: the full path, the current directory,
// the game directory and the working-directory root.
struct Resolution {
    std::string full, current, game, work;
    static Resolution Of(const char* name)
    {
        Resolution r{LoadSave_FullPath(name), GetWorkingDirectory(), AbsoluteRoot(GetGameDirectory()), {}};
        r.work = g_WorkingRoot ? AbsoluteRoot(*g_WorkingRoot) : r.game;
        return r;
    }
};

bool SandboxOff() { return g_Options.Has(OptionBit_SandboxOff); }

// Code points compared after lower-casing.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    auto next = [](std::string_view& s) -> char32_t {
        const auto c = static_cast<unsigned char>(s.front());
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (int i = 1; i < length && i < int(s.size()); ++i)
            code = (code << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        s.remove_prefix(std::min<size_t>(length, s.size()));
        return static_cast<char32_t>(std::towlower(static_cast<wint_t>(code)));
    };
    while (!a.empty() && !b.empty())
        if (next(a) != next(b))
            return false;
    return a.empty() && b.empty();
}

bool Whitelisted(int list, const std::string& full, bool directoriesOnly)
{
    if (list != WHITELIST_READ && list != WHITELIST_WRITE)
        return false;
    std::lock_guard<std::mutex> hold(g_WhitelistLock);
    for (const WhitelistEntry& entry : g_Whitelists[list]) {
        if (entry.kind == WHITELIST_DIRECTORY ? IsUnder(entry.path, full)
                                              : !directoriesOnly && EqualsIgnoringCase(entry.path, full))
            return true;
    }
    return false;
}

int CopyPath(char* destination, size_t capacity, const char* name, std::string (*resolve)(const char*))
{
    if (destination == nullptr || capacity == 0)
        return -1;
    destination[0] = '\0';
    if (name == nullptr || name[0] == '\0')
        return -1;
    const std::string path = resolve(name);
    if (path.size() < capacity) // a longer path is refused rather than cut
        std::memcpy(destination, path.c_str(), path.size() + 1);
    return 0;
}

bool WriteImageFile(const char* name, const void* data, size_t size)
{
    return size <= INT32_MAX && LoadSave_WriteSaveFile(name, data, static_cast<int>(size));
}

struct ReadJob {
    std::string path;
    LoadSaveReadCallback callback;
    uint64_t user;
};

void LoadSave_ReadJob(void* argument)
{
    auto* job = static_cast<ReadJob*>(argument);
    int size = 0;
    uint8_t* data = LoadSave_ReadFile(job->path.c_str(), &size);
    job->callback(data, data != nullptr ? size : 0, job->user);
    delete job;
}

} // namespace

void LoadSave_Init() { Image_WriteSaveFile = WriteImageFile; }

void LoadSave_SetWorkingDirectoryRoot(const std::string& root) { g_WorkingRoot = root; }

std::string LoadSave_FullPath(const char* name)
{
    std::string path(name != nullptr ? name : "");
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path[0] != '/')
        path = GetWorkingDirectory() + "/" + path;
    std::string full;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part == "..") {
            const size_t cut = full.find_last_of('/');
            full.resize(cut == std::string::npos ? 0 : cut);
        } else if (!part.empty() && part != ".") {
            full += '/';
            full += part;
        }
        start = end + 1;
    }
    return full.empty() ? "/" : full;
}

std::string LoadSave_BundlePath(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return std::string();
    const auto [full, current, game, work] = Resolution::Of(name);
    if (!game.empty() && IsUnder(current, full))
        return ConfineTo(game, IsUnder(game, full) ? full : Join(game, RestAfter(current, full)));
    if (!game.empty() && IsUnder(work, full))
        return ConfineTo(game, Join(game, RestAfter(work, full)));
    if (SandboxOff() || Whitelisted(WHITELIST_READ, full, false))
        return full;
    return std::string();
}

std::string LoadSave_SavePath(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return std::string();
    const auto [full, current, game, work] = Resolution::Of(name);
    const std::string save = AbsoluteRoot(GetSaveDirectory());
    std::optional<std::string> placed;
    if (!save.empty()) {
        if (IsUnder(current, full))
            placed = Join(save, RestAfter(current, full));
        else if (IsUnder(work, full))
            placed = Join(save, RestAfter(work, full));
        else if (IsUnder(save, full))
            placed = full;
    }
    if (placed) {
        std::string path = ConfineTo(save, *placed);
        if (!path.empty() && Whitelisted(WHITELIST_WRITE, full, false))
            DebugLogConsole.Output("Warning! Save location - redirected to: '%s'\n", path.c_str());
        if (!path.empty())
            return path;
    } else if (SandboxOff() || Whitelisted(WHITELIST_WRITE, full, false)) {
        return full;
    }
    DebugLogConsole.Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
    return std::string();
}

int LoadSave_GetBundlePath(char* destination, size_t capacity, const char* name)
{
    return CopyPath(destination, capacity, name, LoadSave_BundlePath);
}

int LoadSave_GetSavePath(char* destination, size_t capacity, const char* name)
{
    return CopyPath(destination, capacity, name, LoadSave_SavePath);
}

bool LoadSave_FileExists(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

bool LoadSave_BundleFileExists(const char* name) { return LoadSave_FileExists(LoadSave_BundlePath(name).c_str()); }
bool LoadSave_SaveFileExists(const char* name) { return LoadSave_FileExists(LoadSave_SavePath(name).c_str()); }

std::string LoadSave_LookupPath(const char* name, bool orWritePath)
{
    std::string save = LoadSave_SavePath(name); // resolved once: a refusal is printed once
    if (LoadSave_FileExists(save.c_str()))
        return save;
    std::string bundle = LoadSave_BundlePath(name);
    if (LoadSave_FileExists(bundle.c_str()))
        return bundle;
    return orWritePath ? save : std::string();
}

FILE* LoadSave_fopen(const char* path, const char* mode)
{
    return path != nullptr && path[0] != '\0' && mode != nullptr ? std::fopen(path, mode) : nullptr;
}

uint8_t* LoadSave_ReadFile(const char* path, int* size)
{
    FILE* file = LoadSave_fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // Only regular files: a device or a pipe has no size to trust.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= INT32_MAX) {
        std::fclose(file);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IOFBF, 32768);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length < 0 || length >= INT32_MAX) {
        std::fclose(file);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(Memory_Alloc(static_cast<size_t>(length) + 1, MEM_HERE, false));
    const size_t got = std::fread(block, 1, static_cast<size_t>(length), file);
    std::fclose(file);
    block[got] = 0; // a file that shrank meanwhile gives what it held
    if (size != nullptr)
        *size = static_cast<int>(got);
    return block;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int* size)
{
    return LoadSave_ReadFile(LoadSave_BundlePath(name).c_str(), size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int* size)
{
    return LoadSave_ReadFile(LoadSave_SavePath(name).c_str(), size);
}

uint8_t* LoadSave_ReadSaveOrBundleFile(const char* name, int* size)
{
    return LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, size) : LoadSave_ReadBundleFile(name, size);
}

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, uint64_t user)
{
    if (name == nullptr || callback == nullptr)
        return false;
    auto* job = new ReadJob{LoadSave_BundlePath(name), callback, user};
    if (JobManager_Submit(LoadSave_ReadJob, 0, job, -1, nullptr, 0) < 0) {
        delete job;
        return false;
    }
    return true;
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int length)
{
    const std::string path = LoadSave_SavePath(name);
    if (path.empty() || length < 0 || (data == nullptr && length > 0))
        return false;
    LoadSave_CreateParentDirectory(path.c_str());
    FILE* file = LoadSave_fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = length == 0 || std::fwrite(data, 1, static_cast<size_t>(length), file) == size_t(length);
    return std::fclose(file) == 0 && written;
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    const std::string path = LoadSave_SavePath(name);
    return !path.empty() && unlink(path.c_str()) == 0;
}

void LoadSave_CreateParentDirectory(const char* path)
{
    if (path == nullptr)
        return;
    const std::string_view text(path);
    size_t cut = text.find_last_of('\\');
    if (cut == std::string_view::npos)
        cut = text.find_last_of('/');
    if (cut == std::string_view::npos || cut == 0)
        return;
    Directory_Create(text.substr(0, cut));
}

const char* LoadSave_AddWhitelistEntry(int list, const char* path, int kind)
{
    if ((list != WHITELIST_READ && list != WHITELIST_WRITE) || path == nullptr || path[0] == '\0')
        return nullptr;
    std::lock_guard<std::mutex> hold(g_WhitelistLock);
    g_Whitelists[list].push_front({LoadSave_FullPath(path), kind == WHITELIST_DIRECTORY ? WHITELIST_DIRECTORY : WHITELIST_FILE});
    return g_Whitelists[list].front().path.c_str();
}

bool LoadSave_IsInWhitelistedDir(int list, const char* path)
{
    return path != nullptr && path[0] != '\0' && Whitelisted(list, LoadSave_FullPath(path), true);
}

bool LoadSave_IsWhitelisted(int list, const char* path)
{
    return path != nullptr && path[0] != '\0' && Whitelisted(list, LoadSave_FullPath(path), false);
}

void LoadSave_ClearWhitelists()
{
    std::lock_guard<std::mutex> hold(g_WhitelistLock);
    g_Whitelists[WHITELIST_READ].clear();
    g_Whitelists[WHITELIST_WRITE].clear();
}
