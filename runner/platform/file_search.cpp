#include "platform/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace {

int AttributesOf(const struct stat& info, std::string_view name)
{
    int bits = 0;
    if (S_ISDIR(info.st_mode))
        bits |= FILE_ATTR_DIRECTORY;
    else if (S_ISREG(info.st_mode))
        bits |= FILE_ATTR_ARCHIVE;
    else
        bits |= FILE_ATTR_SYSTEM;
    if ((info.st_mode & S_IWUSR) == 0)
        bits |= FILE_ATTR_READONLY;
    if (!name.empty() && name[0] == '.')
        bits |= FILE_ATTR_HIDDEN;
    return bits;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

} // namespace

int File_GetAttributes(const char* path)
{
    struct stat info;
    if (path == nullptr || path[0] == '\0' || stat(path, &info) != 0)
        return -1;
    std::string_view p(path);
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const size_t slash = p.find_last_of('/');
    return AttributesOf(info, slash == std::string_view::npos ? p : p.substr(slash + 1));
}

bool File_MatchMask(std::string_view mask, std::string_view name)
{
    if (mask == "*.*")
        return true;
    // Greedy matching that backtracks only to the last "*": linear in practice, never exponential.
    size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && Lower(mask[m]) == Lower(name[n])))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

void File_FindEntries(const char* directory, std::string_view mask, FileFoundCallback found, void* user)
{
    if (directory == nullptr || directory[0] == '\0')
        return;
    DIR* dir = opendir(directory);
    if (dir == nullptr)
        return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !File_MatchMask(mask, name))
            continue;
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, 0) != 0 && fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        found(entry->d_name, AttributesOf(info, name), user);
    }
    closedir(dir);
}
