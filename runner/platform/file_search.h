// Directory listings and file attributes as the file built-ins see them:
// masks with "*" and "?" wildcards and the attribute bits scripts test.
#pragma once

#include <string_view>

enum FileAttributeBits : int {
    FILE_ATTR_READONLY = 1,
    FILE_ATTR_HIDDEN = 2,   // a name that starts with "."
    FILE_ATTR_SYSTEM = 4,   // neither a regular file nor a directory (devices, sockets, pipes)
    FILE_ATTR_DIRECTORY = 16,
    FILE_ATTR_ARCHIVE = 32, // every regular file
};

// The attribute bits of what the path names (links followed); -1 when nothing is there.
int File_GetAttributes(const char* path);

// True when the name matches the mask: "*" any run of characters, "?" any
// one, other characters equal ignoring ASCII case; "*.*" matches every name.
bool File_MatchMask(std::string_view mask, std::string_view name);

// Calls found(name, attributes, user) for each entry of the directory whose
// name matches the mask, "." and ".." left out, in the file system's order.
// Nothing when the directory does not open.
using FileFoundCallback = void (*)(const char* name, int attributes, void* user);
void File_FindEntries(const char* directory, std::string_view mask, FileFoundCallback found, void* user);
