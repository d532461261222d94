#include "data/sandbox.h"

#include "core/filesystem.h"
#include "core/options.h"
#include "core/paths.h"
#include "gfx/image_codec.h"
#include "gfx/texture_group.h"
#include "value/console.h"
#include "value/job_manager.h"
#include "value/memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>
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

// The full path of a name, a relative one taken from `working` (the
// working folder when null).
std::string FullPathFrom(const char* name, const std::string* working)
{
    std::string path(name != nullptr ? name : "");
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path[0] != '/')
        path = (working != nullptr ? *working : GetWorkingDirectory()) + "/" + path;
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

// The lexical form of a link's target read at `at` (a folder): absolute
// targets as they stand, relative ones against the folder.
std::string LinkTarget(const std::string& link, const std::string& at)
{
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return std::string();
    target[length] = '\0';
    return FullPathFrom(target[0] == '/' ? target : (at + "/" + target).c_str(), nullptr);
}

// A root's real path, remembered per root: every resolution under the game
// folder or the save area starts from one (a game's start makes thousands),
// and realpath walks and reads each component of it. A remembered path is
// used while the root and it still name the same folder (one stat each; one
// lstat alone when the root was its own real path, as a folder that is no
// link at its name is the folder both name); a root made, removed or pointed
// elsewhere is looked up afresh, and a root that is not a folder every time.
// Empty when the root does not exist.
std::string RealRoot(const std::string& lexicalRoot)
{
    struct Known {
        std::string real;
        dev_t device;
        ino_t inode;
    };
    static std::mutex lock;
    static std::map<std::string, Known, std::less<>> known;
    const auto same = [](const struct stat& at, const Known& k) {
        return S_ISDIR(at.st_mode) && at.st_dev == k.device && at.st_ino == k.inode;
    };
    struct stat atRoot, atReal;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (const auto it = known.find(lexicalRoot); it != known.end()) {
            const Known& k = it->second;
            if (k.real == lexicalRoot ? lstat(lexicalRoot.c_str(), &atReal) == 0 && same(atReal, k)
                                      : stat(lexicalRoot.c_str(), &atRoot) == 0 && same(atRoot, k) &&
                                            lstat(k.real.c_str(), &atReal) == 0 && same(atReal, k))
                return k.real;
        }
    }
    const bool folder = stat(lexicalRoot.c_str(), &atRoot) == 0 && S_ISDIR(atRoot.st_mode);
    char* real = realpath(lexicalRoot.c_str(), nullptr);
    if (real == nullptr)
        return std::string();
    std::string realRoot(real);
    std::free(real);
    if (folder) {
        std::lock_guard<std::mutex> hold(lock);
        known[lexicalRoot] = Known{realRoot, atRoot.st_dev, atRoot.st_ino};
    }
    return realRoot;
}

// The path of `rest` below `root` with every symbolic link resolved, each
// component in turn: a link (dangling or not) or ".." that leads out of
// the root refuses the path (empty), as do more than 40 links. The first
// component that does not exist ends the look-ups; what follows is lexical.
// The result names no link, so opening it without following one is safe.
std::string ResolveBelow(const std::string& root, std::string_view rest)
{
    const std::string lexicalRoot(TrimRoot(root));
    const std::string realRoot = RealRoot(lexicalRoot);
    if (realRoot.empty())
        return Join(lexicalRoot, rest); // no root yet: nothing below it can be a link
    std::deque<std::string> todo;
    const auto pushFront = [&todo](std::string_view path) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string_view::npos)
                end = path.size();
            if (end > start)
                parts.emplace_back(path.substr(start, end - start));
            start = end + 1;
        }
        todo.insert(todo.begin(), parts.begin(), parts.end());
    };
    pushFront(rest);
    std::string at = realRoot;
    bool missing = false;
    int links = 0;
    while (!todo.empty()) {
        const std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            if (at == realRoot)
                return std::string();
            at.resize(std::max<size_t>(at.find_last_of('/'), 1));
            continue;
        }
        std::string next = Join(at, part);
        struct stat info;
        if (!missing && lstat(next.c_str(), &info) != 0)
            missing = true;
        if (missing || !S_ISLNK(info.st_mode)) {
            at = std::move(next);
            continue;
        }
        // The target, made absolute, is walked again from the root it lies under.
        const std::string target = LinkTarget(next, at);
        if (++links > 40 || target.empty())
            return std::string();
        if (IsUnder(realRoot, target))
            pushFront(RestAfter(realRoot, target));
        else if (IsUnder(lexicalRoot, target))
            pushFront(RestAfter(lexicalRoot, target));
        else
            return std::string();
        at = realRoot;
    }
    return at;
}

// A path placed under a root, as ResolveBelow gives it.
std::string ConfineTo(const std::string& root, const std::string& placed)
{
    return ResolveBelow(root, RestAfter(root, placed));
}

// What every resolution starts from: the full path, the current directory,
// the game directory and the working-directory root. The working folder is
// read once for all of them.
struct Resolution {
    std::string full, current, game, work;
    static Resolution Of(const char* name)
    {
        Resolution r;
        r.current = GetWorkingDirectory();
        r.full = FullPathFrom(name, &r.current);
        r.game = r.Absolute(GetGameDirectory());
        r.work = g_WorkingRoot ? r.Absolute(*g_WorkingRoot) : r.game;
        return r;
    }
    std::string Absolute(const std::string& root) const
    {
        return root.empty() ? root : FullPathFrom(root.c_str(), &current);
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


void LoadSave_SetWorkingDirectoryRoot(const std::string& root) { g_WorkingRoot = root; }

std::string LoadSave_FullPath(const char* name) { return FullPathFrom(name, nullptr); }

namespace {

// The game-folder path of a resolved name (see LoadSave_BundlePath).
std::string BundlePathOf(const Resolution& r)
{
    const auto& [full, current, game, work] = r;
    if (!game.empty() && IsUnder(current, full))
        return ConfineTo(game, IsUnder(game, full) ? full : Join(game, RestAfter(current, full)));
    if (!game.empty() && IsUnder(work, full))
        return ConfineTo(game, Join(game, RestAfter(work, full)));
    if (SandboxOff() || Whitelisted(WHITELIST_READ, full, false))
        return ConfineTo("/", full);
    return std::string();
}

// The save-area path of a resolved name. The write whitelist opens a path
// for writing only: reads, existence tests and deletes keep to the save area.
std::string SaveAreaPathOf(const Resolution& r, bool writing, bool report)
{
    const auto& [full, current, game, work] = r;
    const std::string save = r.Absolute(GetSaveDirectory());
    std::optional<std::string> placed;
    // A path already in the save area stays there, tested first: where the
    // current directory (or the working-directory root) holds the save area
    // (a game started from the home folder), such a path is also under that
    // directory and would be moved into a copy of the save area's own path
    // inside it. A file handle's write-back resolves its resolved path again,
    // so every save would land where no read looks.
    if (!save.empty()) {
        if (IsUnder(save, full))
            placed = full;
        else if (IsUnder(current, full))
            placed = Join(save, RestAfter(current, full));
        else if (IsUnder(work, full))
            placed = Join(save, RestAfter(work, full));
    }
    const bool whitelisted = writing && Whitelisted(WHITELIST_WRITE, full, false);
    if (placed) {
        std::string path = ConfineTo(save, *placed);
        if (!path.empty() && whitelisted && report)
            DebugLogConsole.Output("Warning! Save location - redirected to: '%s'\n", path.c_str());
        if (!path.empty())
            return path;
    } else if (SandboxOff() || whitelisted) {
        if (std::string path = ConfineTo("/", full); !path.empty())
            return path;
    }
    if (report)
        DebugLogConsole.Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
    return std::string();
}

bool Named(const char* name) { return name != nullptr && name[0] != '\0'; }

std::string SaveAreaPath(const char* name, bool writing, bool report)
{
    return Named(name) ? SaveAreaPathOf(Resolution::Of(name), writing, report) : std::string();
}

// A regular file opened for reading without following a final link and
// without waiting on a pipe or a device; -1 otherwise.
int OpenRegularForReading(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return -1;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string LoadSave_BundlePath(const char* name)
{
    return Named(name) ? BundlePathOf(Resolution::Of(name)) : std::string();
}

std::string LoadSave_SavePath(const char* name) { return SaveAreaPath(name, true, true); }
std::string LoadSave_SaveReadPath(const char* name) { return SaveAreaPath(name, false, true); }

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
    const int fd = OpenRegularForReading(path);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

bool LoadSave_BundleFileExists(const char* name) { return LoadSave_FileExists(LoadSave_BundlePath(name).c_str()); }

bool LoadSave_BundleOrSaveFileExists(const char* name)
{
    if (!Named(name))
        return false;
    const Resolution r = Resolution::Of(name); // one resolution for both places
    return LoadSave_FileExists(BundlePathOf(r).c_str()) || LoadSave_FileExists(SaveAreaPathOf(r, false, true).c_str());
}
bool LoadSave_SaveFileExists(const char* name) { return LoadSave_FileExists(LoadSave_SaveReadPath(name).c_str()); }

std::string LoadSave_LookupPath(const char* name, bool orWritePath)
{
    if (!Named(name))
        return std::string();
    const Resolution r = Resolution::Of(name); // one resolution for every place
    std::string save = SaveAreaPathOf(r, false, true); // resolved once: a refusal is printed once
    if (LoadSave_FileExists(save.c_str()))
        return save;
    std::string bundle = BundlePathOf(r);
    if (LoadSave_FileExists(bundle.c_str()))
        return bundle;
    if (!orWritePath)
        return std::string();
    // Only the write whitelist can tell the write path from the one above.
    return save.empty() ? SaveAreaPathOf(r, true, false) : save;
}

FILE* LoadSave_fopen(const char* path, const char* mode)
{
    if (path == nullptr || path[0] == '\0' || mode == nullptr)
        return nullptr;
    const auto has = [mode](char letter) { return std::strchr(mode, letter) != nullptr; };
    int fd = -1;
    if (!has('w') && !has('a') && !has('+')) {
        fd = OpenRegularForReading(path);
    } else {
        // Created or replaced without following a final link.
        const int access = has('+') ? O_RDWR : O_WRONLY;
        const int how = has('w') ? O_CREAT | O_TRUNC : has('a') ? O_CREAT | O_APPEND : 0;
        fd = open(path, access | how | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        struct stat info;
        if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    if (file == nullptr)
        close(fd);
    return file;
}

namespace {

// The whole regular file at the path and a zero byte after it, in a block
// from `allocate`; null when it does not open or is 2 GiB or more.
uint8_t* ReadWhole(const char* path, int* size, void* (*allocate)(size_t))
{
    const int fd = OpenRegularForReading(path);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size >= INT32_MAX) {
        close(fd);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    auto* block = static_cast<uint8_t*>(allocate(length + 1));
    if (block == nullptr) {
        close(fd);
        return nullptr;
    }
    size_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, block + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    block[got] = 0; // a file that shrank meanwhile gives what it held
    if (size != nullptr)
        *size = static_cast<int>(got);
    return block;
}

void* ManagerBlock(size_t size) { return Memory_Alloc(size, MEM_HERE, false); }

// A texture page file of a dynamic group: the save area's copy when it has
// one, else the game directory's, in a std::malloc block the page adopts.
bool ReadPageFile(const char* name, uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    const std::string path = LoadSave_LookupPath(name, false);
    int size = 0;
    uint8_t* block = path.empty() ? nullptr : ReadWhole(path.c_str(), &size, std::malloc);
    if (block == nullptr || size <= 0) {
        std::free(block);
        return false;
    }
    *data = block;
    *length = uint32_t(size);
    return true;
}

} // namespace

uint8_t* LoadSave_ReadFile(const char* path, int* size)
{
    return ReadWhole(path, size, ManagerBlock);
}

void LoadSave_Init()
{
    Image_WriteSaveFile = WriteImageFile;
    TextureLoad_ReadFile = ReadPageFile;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int* size)
{
    return LoadSave_ReadFile(LoadSave_BundlePath(name).c_str(), size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int* size)
{
    return LoadSave_ReadFile(LoadSave_SaveReadPath(name).c_str(), size);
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
    // A failed or cut write leaves the old file as it was, never half of the new one.
    return File_ReplaceWhole(path, data, size_t(length));
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    const std::string path = LoadSave_SaveReadPath(name);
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
