// The file sandbox and the save area. Every file name a script or a runner
// module hands to the file system passes through here and becomes a path
// under one of two roots: the save area (per user, writable) and the game
// directory (the game-data file's folder, read-only for the game). Paths that
// leave both ("..", absolute paths elsewhere, symbolic links that point out)
// are refused while the sandbox is on, unless a whitelist entry allows them.
//
// Names may use "/" or "\" as separators. Roots and whitelist directory
// entries match whole path components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class Buffer_Standard;

enum WhitelistList : int { WHITELIST_READ = 0, WHITELIST_WRITE = 1 };
enum WhitelistKind : int { WHITELIST_FILE = 0, WHITELIST_DIRECTORY = 1 };

// Installs the save area's writer for PNG files (gfx's Image_WriteSaveFile)
// and the texture page reader (gfx's TextureLoad_ReadFile: the save area's
// file first, else the game directory's through the read-path rules).
void LoadSave_Init();

// The name made absolute against the current directory: "\" becomes "/",
// "." and ".." and repeated separators are resolved lexically.
std::string LoadSave_FullPath(const char* name);

// The read path (game directory) and the write path (save area) of a name;
// empty when refused. The write path prints "Error! not allowing file
// operation with filename '%s'.\n" when it refuses. Every symbolic link of
// the result is resolved, each component in turn, and none may lead out of
// the root the name was placed under (dangling ones neither): the result
// names no link. The write whitelist opens paths for writing only; the save
// read path is the write path without it, for reads, existence tests and
// deletes.
std::string LoadSave_BundlePath(const char* name);
std::string LoadSave_SavePath(const char* name);
std::string LoadSave_SaveReadPath(const char* name);
// The same into a destination of capacity bytes: 0 with the path (empty when
// refused or longer than the destination), -1 with an empty destination for a
// missing or empty name.
int LoadSave_GetBundlePath(char* destination, size_t capacity, const char* name);
int LoadSave_GetSavePath(char* destination, size_t capacity, const char* name);

// True when the path is a regular file that opens for reading. No read here
// follows a final link or waits on a pipe or a device.
bool LoadSave_FileExists(const char* path);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Either of the two above, the game folder's first: the name resolved once.
bool LoadSave_BundleOrSaveFileExists(const char* name);
// The read lookup of a name that must already exist: the write path when the
// save area holds the file, else the read path when the game directory does;
// otherwise the write path when orWritePath (a file about to be made), else
// empty. The save area thus shadows the game directory.
std::string LoadSave_LookupPath(const char* name, bool orWritePath);
// Reading modes open regular files only; writing modes create or replace a
// regular file without following a final link.
FILE* LoadSave_fopen(const char* path, const char* mode);

// The whole file and a zero byte after it, in a new block of the memory
// manager; null when the path is no readable regular file below 2 GiB (the
// size output is then untouched).
uint8_t* LoadSave_ReadFile(const char* path, int* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int* size);
// The save area's file when it exists there, else the game directory's.
uint8_t* LoadSave_ReadSaveOrBundleFile(const char* name, int* size);
// Reads the file of the name's read path on a job worker and calls back
// there with the block (the callback owns it; null when it did not open),
// its size and the user value. False when nothing was queued.
using LoadSaveReadCallback = void (*)(uint8_t* data, int size, uint64_t user);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, uint64_t user);

// Writes the bytes as the whole file of the name's write path, creating its folder.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int length);
bool LoadSave_DeleteSaveFile(const char* name);
// Creates every missing folder of the path's directory part.
void LoadSave_CreateParentDirectory(const char* path);

// Whitelists: entries live until the process ends; the newest is tried first.
const char* LoadSave_AddWhitelistEntry(int list, const char* path, int kind);
// A directory entry covers the path.
bool LoadSave_IsInWhitelistedDir(int list, const char* path);
// A directory entry covers the path or a file entry equals it (case ignored).
bool LoadSave_IsWhitelisted(int list, const char* path);
// Drops every entry (tests).
void LoadSave_ClearWhitelists();

// The working-directory root (the built-in variable working_directory): the
// game directory unless set.
void LoadSave_SetWorkingDirectoryRoot(const std::string& root);

// --- in-memory file handles ---------------------------------------------------------------------
// The whole file in a grow buffer of alignment 1; nothing touches the disk
// between open and close, and a handle with write-back saves its used bytes
// through the save area at close.
struct LoadSaveFile {
    Buffer_Standard* buffer = nullptr;
    bool textMode = false;
    char* path = nullptr; // write-back path (memory manager), or null
    bool writeBack = false;
};

// Mode letters anywhere in the text: "r", "w", "a", "+", "t" (others ignored).
LoadSaveFile* LoadSaveFile_Open(const char* path, const char* mode);
void LoadSaveFile_Close(LoadSaveFile* file);
int LoadSaveFile_Read(LoadSaveFile* file, void* data, int elementSize, int count);
int LoadSaveFile_Write(LoadSaveFile* file, const void* data, int elementSize, int count);
// The next byte, or 0xFF at the end (the position still advances).
int LoadSaveFile_ReadChar(LoadSaveFile* file);
// A number parsed at the position after white space; 0 with the position
// unchanged when none parses.
double LoadSaveFile_ReadReal(LoadSaveFile* file);
// The text with every lone LF written as CR LF; answers the bytes written.
int LoadSaveFile_WriteText(LoadSaveFile* file, const char* text);
int LoadSaveFile_Seek(LoadSaveFile* file, int offset, int origin);
int LoadSaveFile_Tell(LoadSaveFile* file);
bool LoadSaveFile_AtEnd(LoadSaveFile* file);
bool LoadSaveFile_AtLineEnd(LoadSaveFile* file);
