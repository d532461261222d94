// File-system helpers for UTF-8 paths. Paths use "/"; the splitting
// routines also accept "\" as a separator, as paths from game data may.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// True when the path exists and is neither a directory nor a device.
bool File_Exists(std::string_view path);
// The same rule for a file already opened: its st_mode from fstat.
bool File_KindExists(unsigned mode);
bool Directory_Exists(std::string_view path);
// Creates one level; true when the directory was made.
bool Directory_CreateOne(std::string_view path);
// Creates a whole directory path, parents first. One trailing separator is
// ignored; the root and existing directories are success; a relative path
// whose first level does not exist fails.
bool Directory_Create(std::string_view path);
// Deletes the directory and everything below it; true when the directory
// itself was removed. The first failure stops the walk. Symbolic links are
// removed, never followed.
bool Directory_Delete(std::string_view path);
bool Directory_DeleteTreeW(const std::filesystem::path& path);
// 0 on success. Like the system's move, it never replaces an existing target.
int File_Rename(std::string_view old_path, std::string_view new_path);

// Writes every byte, a piece at a time, retrying interrupted writes; false
// at the first failed or empty write. Safe in a signal handler (write alone).
bool File_WriteAll(int fd, const void* data, size_t length);

// Replaces the whole file with the bytes, durably: they go to a new file
// beside it (no link followed, a regular file only), which is flushed to
// disk, renamed over the file, and the folder flushed after the rename. A
// write cut at any point (a full disk, the process killed, the machine
// stopped) leaves the old file or the new one whole, never a torn one; a
// failed write removes its temporary file. False when the bytes are not in place.
bool File_ReplaceWhole(const std::string& path, const void* data, size_t length);

// Files that are a cache, rebuilt from other data when lost (the game's
// imported records), need not reach the disk one by one. Between these two
// calls the calling thread's File_ReplaceWhole writes and renames without a
// sync of its own (other threads' writes keep theirs); the end then flushes
// every file system written to once (syncfs), so that what marks the cache
// whole is written after all of it is on disk. The end answers false when a
// flush fails (the cache is then not to be marked whole).
void File_SyncDeferBegin();
bool File_SyncDeferEnd();

// Moves the file `name` of the current directory into the folders (each
// below the one before, made when missing) as `file`: 0 on success. No link
// is followed, at either end, and an existing target is never replaced.
int File_MoveBelow(std::string_view name, const std::vector<std::string>& folders, std::string_view file);

std::string GetWorkingDirectory();

// The temporary directory: "temp", else "tmp" from the environment (at most
// 256 bytes) as it was at start-up, else the system's, asked for at the first
// read after start-up.
void TempDirectory_Init();
std::string TempDirectory_Get();

// Up to the last "/" or "\", with that separator when asked; empty when
// there is none or the result would be empty.
std::string Path_GetDirectory(std::string_view path, bool keep_separator);
// After the last separator, else the whole path.
std::string Path_GetFileName(std::string_view path);
// From the last "." of the file name on, with the dot; else empty.
std::string Path_GetExtension(std::string_view path);
// The drive part ("C:") of a path that has one, else empty.
std::string Path_GetDrive(std::string_view path);
// The path with "/" appended unless it ends with "/" or "\".
std::string Path_AddTrailingSlash(std::string_view path);

// Each UTF-16 unit's low byte.
std::string Text_NarrowWide(std::u16string_view text);
