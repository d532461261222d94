#include "data/file_builtins.h"

#include "code/builtin_functions.h"
#include "core/async_queue.h"
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/run_command.h"
#include "data/buffer.h"
#include "data/ds_csv.h"
#include "data/file_args.h"
#include "data/http.h"
#include "data/ini_file.h"
#include "data/json.h"
#include "data/sandbox.h"
#include "platform/env.h"
#include "platform/file_search.h"
#include "value/console.h"
#include "value/error.h"
#include "value/memory.h"

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

double Text_Atof(const char* text)
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return text != nullptr ? strtod_l(text, nullptr, c) : 0;
}

namespace {

constexpr int kFileSlots = 32; // slot 0 is never used

struct BinaryFileSlot {
    bool inUse = false;
    std::string path;
    int mode = 0; // as given: 0 read, 1 write, 2 (and any other) read and write
    LoadSaveFile* handle = nullptr;
};

enum TextFileKind : int { TEXT_FREE = 0, TEXT_READ = 1, TEXT_WRITE = 2 };

struct TextFileSlot {
    int kind = TEXT_FREE;
    std::string path;
    LoadSaveFile* handle = nullptr;
};

BinaryFileSlot g_BinaryFiles[kFileSlots];
TextFileSlot g_TextFiles[kFileSlots];

struct FileListing {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    size_t cursor = 0;
    bool active = false;
} g_Listing;

constexpr const char* kNotOpened = "File is not opened.";

// Frees a handle without writing it back.
void DropHandle(LoadSaveFile*& handle)
{
    if (handle != nullptr)
        handle->writeBack = false;
    LoadSaveFile_Close(handle);
    handle = nullptr;
}

// The lowest free slot from 1, else the script error and -1.
template <class Slot, class IsFree>
int FreeSlot(Slot (&table)[kFileSlots], IsFree isFree)
{
    for (int i = 1; i < kFileSlots; ++i)
        if (isFree(table[i]))
            return i;
    Error_Report("%s", "Cannot open another file (maximum exceeded).");
    return -1;
}

bool InRange(int file) { return file >= 1 && file < kFileSlots; }

// The in-use binary slot of argument 0, else the script error and null.
BinaryFileSlot* BinaryArg(RValue* args, const char* message)
{
    const int file = RValue_GetInt32Arg(args, 0);
    if (InRange(file) && g_BinaryFiles[file].inUse)
        return &g_BinaryFiles[file];
    Error_Report("%s", message);
    return nullptr;
}

// The text slot of argument 0 when it is of the kind, else the script error and null.
LoadSaveFile* TextFileArg(RValue* args, int kind, const char* message)
{
    const int file = RValue_GetInt32Arg(args, 0);
    if (InRange(file) && g_TextFiles[file].kind == kind)
        return g_TextFiles[file].handle;
    Error_Report("%s", message);
    return nullptr;
}

LoadSaveFile* ReadingArg(RValue* args) { return TextFileArg(args, TEXT_READ, "File is not opened for reading."); }
LoadSaveFile* WritingArg(RValue* args) { return TextFileArg(args, TEXT_WRITE, "File not opened for writing."); }

// The file's bytes end at the used size: a buffer grown ahead of writes holds more.
int FileSize(const LoadSaveFile* file) { return file->buffer->usedSize; }

// Room for count more bytes at the position, grown geometrically, so that
// byte-by-byte writes stay linear.
void Reserve(LoadSaveFile* file, size_t count)
{
    Buffer_Standard* buffer = file->buffer;
    const int64_t need = int64_t(buffer->position) + int64_t(count);
    if (need > buffer->size)
        buffer->Resize(static_cast<int>(std::min<int64_t>(std::max<int64_t>(need, int64_t(buffer->size) * 2), INT32_MAX)));
}

void WriteBytes(LoadSaveFile* file, const char* bytes, size_t count)
{
    Reserve(file, count);
    LoadSaveFile_Write(file, bytes, 1, static_cast<int>(std::min<size_t>(count, INT32_MAX)));
}

// --- binary files -------------------------------------------------------------------------------

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = FreeSlot(g_BinaryFiles, [](const BinaryFileSlot& s) { return !s.inUse; });
    if (slot < 0)
        return;
    File_ResultReal(result, -1);
    const char* name = RValue_GetStringArg(args, 0);
    const int mode = RValue_GetInt32Arg(args, 1);
    std::string path = LoadSave_LookupPath(name, true);
    if (mode != 0)
        LoadSave_CreateParentDirectory(path.c_str());
    LoadSaveFile* handle = LoadSaveFile_Open(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (handle == nullptr) {
        DebugLogConsole.Output("Error opening binary file %s\n", name);
        return;
    }
    g_BinaryFiles[slot] = {true, std::move(path), mode, handle};
    File_ResultReal(result, slot);
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (BinaryFileSlot* s = BinaryArg(args, "Trying to rewrite unopened file.")) {
        LoadSaveFile_Close(s->handle);
        s->handle = LoadSaveFile_Open(s->path.c_str(), "wb+");
        s->mode = 1;
    }
}

void F_FileBinClose(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (BinaryFileSlot* s = BinaryArg(args, "Trying to close unopened file.")) {
        LoadSaveFile_Close(s->handle);
        *s = BinaryFileSlot{};
    }
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (BinaryFileSlot* s = BinaryArg(args, kNotOpened))
        File_ResultReal(result, LoadSaveFile_Tell(s->handle));
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (BinaryFileSlot* s = BinaryArg(args, kNotOpened))
        File_ResultReal(result, FileSize(s->handle));
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (BinaryFileSlot* s = BinaryArg(args, kNotOpened))
        LoadSaveFile_Seek(s->handle, RValue_GetInt32Arg(args, 1), 0);
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* s = BinaryArg(args, kNotOpened);
    if (s == nullptr)
        return;
    File_ResultReal(result, 0);
    Buffer_Standard* buffer = s->handle->buffer;
    if ((s->mode != 0 && s->mode != 2) || buffer->position >= FileSize(s->handle)) {
        Error_Report("%s", "Error reading byte.");
        return;
    }
    File_ResultReal(result, buffer->data[buffer->position++]);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BinaryFileSlot* s = BinaryArg(args, kNotOpened);
    if (s == nullptr || (s->mode != 1 && s->mode != 2))
        return;
    const char byte = static_cast<char>(RValue_GetInt32Arg(args, 1) & 0xFF);
    WriteBytes(s->handle, &byte, 1);
}

// --- text files ---------------------------------------------------------------------------------

int FreeTextSlot()
{
    return FreeSlot(g_TextFiles, [](const TextFileSlot& s) { return s.kind == TEXT_FREE; });
}

void OpenTextSlot(RValue& result, int slot, int kind, std::string path, LoadSaveFile* handle)
{
    g_TextFiles[slot] = {kind, std::move(path), handle};
    File_ResultReal(result, slot);
}

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = FreeTextSlot();
    if (slot < 0)
        return;
    File_ResultReal(result, -1);
    if (RValue_Kind(&args[0]) != KIND_STRING) {
        DebugLogConsole.Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const TextRecord* record = args[0].str;
    const int length = record != nullptr && record->text != nullptr ? int(std::strlen(record->text)) : 0;
    auto* handle = new LoadSaveFile;
    handle->buffer = new Buffer_Standard(length, BUFFER_GROW, 1);
    if (length > 0)
        std::memcpy(handle->buffer->data, record->text, size_t(length));
    handle->buffer->usedSize = length;
    handle->textMode = true;
    OpenTextSlot(result, slot, TEXT_READ, "FileFromString", handle);
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = FreeTextSlot();
    if (slot < 0)
        return;
    File_ResultReal(result, -1);
    const char* name = RValue_GetStringArg(args, 0);
    std::string path = LoadSave_LookupPath(name, false);
    if (path.empty()) {
        DebugLogConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    LoadSaveFile* handle = LoadSaveFile_Open(path.c_str(), "rt");
    if (handle == nullptr) {
        DebugLogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    OpenTextSlot(result, slot, TEXT_READ, std::move(path), handle);
}

// file_text_open_write ("w": empty, replacing the file at close) and
// file_text_open_append ("a+": the old text kept, written at its end).
template <bool Append>
void F_FileTextOpenForWriting(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = FreeTextSlot();
    if (slot < 0)
        return;
    File_ResultReal(result, -1);
    const char* name = RValue_GetStringArg(args, 0);
    std::string path = LoadSave_SavePath(name);
    if (Append && !LoadSave_FileExists(path.c_str()) && LoadSave_BundleFileExists(name)) {
        // The game directory's file is the start of the save area's copy.
        int size = 0;
        if (uint8_t* data = LoadSave_ReadBundleFile(name, &size)) {
            LoadSave_WriteSaveFile(name, data, size);
            Memory_Free(data);
        }
    }
    LoadSave_CreateParentDirectory(path.c_str());
    LoadSaveFile* handle = LoadSaveFile_Open(path.c_str(), Append ? "a+" : "w");
    if (handle == nullptr) {
        DebugLogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    OpenTextSlot(result, slot, TEXT_WRITE, std::move(path), handle);
}

void F_FileTextClose(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int file = RValue_GetInt32Arg(args, 0);
    if (!InRange(file)) {
        Error_Report("%s", "Trying to close text file that has not been opened.");
        return;
    }
    TextFileSlot& s = g_TextFiles[file];
    if (s.kind != TEXT_FREE)
        LoadSaveFile_Close(s.handle); // writes back only what was opened for writing
    s = TextFileSlot{};
}

bool IsLineBreak(uint8_t byte) { return byte == '\r' || byte == '\n'; }

void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    LoadSaveFile* file = ReadingArg(args);
    if (file == nullptr)
        return;
    Buffer_Standard* buffer = file->buffer;
    const int start = std::min(buffer->position, buffer->size);
    int end = start;
    while (end < buffer->size && !IsLineBreak(buffer->data[end]))
        ++end;
    buffer->position = end; // a line break stays for file_text_readln
    File_ResultText(result, std::string(reinterpret_cast<const char*>(buffer->data) + start, size_t(end - start)));
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (LoadSaveFile* file = ReadingArg(args))
        File_ResultReal(result, LoadSaveFile_ReadReal(file));
}

void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    LoadSaveFile* file = ReadingArg(args);
    if (file == nullptr)
        return;
    Buffer_Standard* buffer = file->buffer;
    const int start = std::min(buffer->position, buffer->size);
    const void* lf = std::memchr(buffer->data + start, '\n', size_t(buffer->size - start));
    const int end = lf != nullptr ? int(static_cast<const uint8_t*>(lf) - buffer->data) + 1 : buffer->size;
    buffer->position = end;
    File_ResultText(result, std::string(reinterpret_cast<const char*>(buffer->data) + start, size_t(end - start)));
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (LoadSaveFile* file = ReadingArg(args))
        File_ResultReal(result, LoadSaveFile_AtEnd(file) ? 1 : 0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (LoadSaveFile* file = ReadingArg(args))
        File_ResultReal(result, LoadSaveFile_AtLineEnd(file) ? 1 : 0);
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    LoadSaveFile* file = WritingArg(args);
    const char* text = File_OptionalTextArg(argc, args, 1);
    if (file == nullptr || text == nullptr)
        return;
    Reserve(file, std::strlen(text) * 2); // room for a CR before every LF
    LoadSaveFile_WriteText(file, text);
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (LoadSaveFile* file = WritingArg(args)) {
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%g ", RValue_GetDoubleArg(args, 1));
        WriteBytes(file, text, size_t(std::clamp(length, 0, int(sizeof text) - 1)));
    }
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (LoadSaveFile* file = WritingArg(args))
        WriteBytes(file, "\r\n", 2);
}

// --- whole files --------------------------------------------------------------------------------

void F_FileExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    File_ResultReal(result, LoadSave_BundleOrSaveFileExists(name) ? 1 : 0);
}

void F_FileDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    File_ResultReal(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* from = RValue_GetStringArg(args, 0);
    if (!LoadSave_SaveFileExists(from))
        return; // only files of the save area: the result stays undefined
    const std::string fromPath = LoadSave_SaveReadPath(from); // it leaves its place: not a write
    const std::string toPath = LoadSave_SavePath(RValue_GetStringArg(args, 1));
    File_ResultReal(result, !toPath.empty() && File_Rename(fromPath, toPath) == 0 ? 1 : 0);
}

bool SameFile(FILE* source, const std::string& path)
{
    struct stat a, b;
    return fstat(fileno(source), &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    File_ResultReal(result, -1);
    const char* source = RValue_GetStringArg(args, 0);
    const char* destination = RValue_GetStringArg(args, 1);
    const std::string sourcePath = LoadSave_LookupPath(source, false);
    const std::string destinationPath = LoadSave_SavePath(destination);
    LoadSave_CreateParentDirectory(destinationPath.c_str());
    FILE* in = LoadSave_fopen(sourcePath.c_str(), "rb");
    uint8_t* block = nullptr;
    int blockSize = 0;
    if (in == nullptr && (block = LoadSave_ReadBundleFile(source, &blockSize)) == nullptr) {
        DebugLogConsole.Output("Unable to open source file %s\n", source);
        return;
    }
    // Opening a file onto itself for writing would empty it before it is read.
    if (in != nullptr && SameFile(in, destinationPath)) {
        std::fclose(in);
        File_ResultReal(result, 0);
        return;
    }
    FILE* out = LoadSave_fopen(destinationPath.c_str(), "wb");
    bool written = out != nullptr;
    if (!written) {
        DebugLogConsole.Output("Unable to open destination file %s\n", destination);
    } else if (in != nullptr) {
        char piece[4096];
        size_t got;
        while (written && (got = std::fread(piece, 1, sizeof piece, in)) > 0)
            written = std::fwrite(piece, 1, got, out) == got;
        written = written && !std::ferror(in);
    } else {
        written = blockSize == 0 || std::fwrite(block, 1, size_t(blockSize), out) == size_t(blockSize);
    }
    if (in != nullptr)
        std::fclose(in);
    Memory_Free(block);
    if (out != nullptr && std::fclose(out) == 0 && written)
        File_ResultReal(result, 0);
}

// --- directories --------------------------------------------------------------------------------

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    const bool found = Directory_Exists(LoadSave_SaveReadPath(name)) || Directory_Exists(LoadSave_BundlePath(name));
    File_ResultReal(result, found ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string path = LoadSave_SavePath(RValue_GetStringArg(args, 0));
    if (!path.empty())
        Directory_Create(path);
    File_ResultReal(result, Directory_Exists(path) ? 1 : 0);
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string path = LoadSave_SaveReadPath(RValue_GetStringArg(args, 0));
    if (!path.empty())
        Directory_Delete(path);
}

// --- listings -----------------------------------------------------------------------------------

void EndListing() { g_Listing = FileListing{}; }

// Directories only when asked for; other entries when no other bit is asked
// for, or when they have one of those asked for.
bool PassesFilter(int entry, int requested)
{
    if ((entry & FILE_ATTR_DIRECTORY) != 0)
        return (requested & FILE_ATTR_DIRECTORY) != 0;
    const int others = requested & ~FILE_ATTR_DIRECTORY;
    return others == 0 || (entry & others) != 0;
}

struct ListingSearch {
    int requested;
};

void ListFound(const char* name, int attributes, void* user)
{
    if (!PassesFilter(attributes, static_cast<ListingSearch*>(user)->requested))
        return;
    if (g_Listing.seen.insert(name).second)
        g_Listing.names.emplace_back(name);
}

// The entries that a mask resolved to a path names.
void ListMatches(const std::string& mask, ListingSearch* search)
{
    if (mask.empty())
        return;
    std::string directory = Path_GetDirectory(mask, false);
    File_FindEntries(directory.empty() ? "/" : directory.c_str(), Path_GetFileName(mask), ListFound, search);
}

void ResultListed(RValue& result)
{
    File_ResultText(result, g_Listing.active && g_Listing.cursor < g_Listing.names.size()
                                ? g_Listing.names[g_Listing.cursor].c_str()
                                : "");
}

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    EndListing();
    const char* mask = RValue_GetStringArg(args, 0);
    ListingSearch search{RValue_GetInt32Arg(args, 1)};
    ListMatches(LoadSave_SaveReadPath(mask), &search);
    ListMatches(LoadSave_BundlePath(mask), &search);
    g_Listing.active = !g_Listing.names.empty();
    ResultListed(result);
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (g_Listing.active && g_Listing.cursor < g_Listing.names.size())
        ++g_Listing.cursor;
    ResultListed(result);
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*) { EndListing(); }

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    int bits = File_GetAttributes(LoadSave_SaveReadPath(name).c_str());
    if (bits < 0)
        bits = File_GetAttributes(LoadSave_BundlePath(name).c_str());
    File_ResultReal(result, std::max(bits, 0) & RValue_GetInt32Arg(args, 1));
}

// --- file names ---------------------------------------------------------------------------------

size_t LastSeparator(std::string_view text) { return text.find_last_of("/\\"); }

void F_FilenameName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    File_ResultText(result, Path_GetFileName(RValue_GetStringArg(args, 0)));
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The last dot wins, wherever it stands.
    const std::string_view text = RValue_GetStringArg(args, 0);
    const size_t dot = text.rfind('.');
    File_ResultText(result, dot == std::string_view::npos ? std::string() : std::string(text.substr(dot)));
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    File_ResultText(result, Path_GetDrive(RValue_GetStringArg(args, 0)));
}

// The directory part of a name: up to its last separator (with it when
// asked), else the folder of the file that the read lookup finds (empty
// when there is none).
std::string DirectoryPart(std::string_view text, bool withSeparator)
{
    const size_t separator = LastSeparator(text);
    if (separator != std::string_view::npos)
        return std::string(text.substr(0, withSeparator ? separator + 1 : separator));
    const std::string path = LoadSave_LookupPath(std::string(text).c_str(), false);
    return path.empty() ? path : Path_GetDirectory(path, withSeparator);
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = File_OptionalTextArg(argc, args, 0);
    if (text == nullptr) {
        Error_Report("%s", "null string passed to filename_path");
        return;
    }
    File_ResultText(result, text[0] == '\0' ? std::string() : DirectoryPart(text, true));
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = File_OptionalTextArg(argc, args, 0);
    if (text == nullptr) {
        Error_Report("%s", "null string passed to filename_dir");
        return;
    }
    std::string dir = text[0] == '\0' ? std::string() : DirectoryPart(text, false);
    if (dir.size() >= 2 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    File_ResultText(result, dir);
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = File_OptionalTextArg(argc, args, 0);
    if (name == nullptr) {
        File_ResultText(result, "");
        return;
    }
    const char* given = File_OptionalTextArg(argc, args, 1);
    const std::string_view ext = given != nullptr ? given : "";
    std::string text(name);
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text.resize(dot);
    else if (!ext.empty() && ext[0] != '.')
        text += '.';
    text += ext;
    File_ResultText(result, text);
}

// --- parameters and the environment ---------------------------------------------------------------

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    File_ResultReal(result, CommandLine_ParameterCount());
}

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* token = CommandLine_Parameter(RValue_GetInt32Arg(args, 0));
    File_ResultText(result, token != nullptr ? token : "");
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = File_OptionalTextArg(argc, args, 0);
    File_ResultText(result, name != nullptr ? Env_GetVariable(name).value_or(std::string()) : std::string());
}

// --- archives and CSV -----------------------------------------------------------------------------

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string archive = LoadSave_LookupPath(RValue_GetStringArg(args, 0), true);
    const std::string destination = LoadSave_SavePath(RValue_GetStringArg(args, 1));
    File_ResultReal(result, Run_Unzip(archive.c_str(), destination.c_str()));
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_Kind(&args[0]) != KIND_STRING) {
        Error_Report("%s", "load_csv - parameter should be a filename");
        return;
    }
    File_ResultReal(result, Csv_LoadGrid(RValue_StringText(&args[0])));
}

const BuiltinFunctionDef kFileFunctions[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenForWriting<false>, 1},
    {"file_text_open_append", F_FileTextOpenForWriting<true>, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

const BuiltinFunctionDef kHttpAndJsonFunctions[] = {
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1},
    {"json_encode", F_JsonEncode, -1},
    {"json_decode", F_JsonDecode, 1},
    {"json_stringify", F_JsonStringify, -1},
    {"json_parse", F_JsonParse, 1},
};

const BuiltinFunctionDef kArchiveFunctions[] = {
    {"zip_unzip", F_ZipUnzip, 2},
    {"load_csv", F_LoadCsv, 1},
};

// Every slot free; handles left from an earlier run are dropped unwritten.
void ClearSlots()
{
    for (int i = 0; i < kFileSlots; ++i) {
        DropHandle(g_BinaryFiles[i].handle);
        DropHandle(g_TextFiles[i].handle);
        g_BinaryFiles[i] = BinaryFileSlot{};
        g_TextFiles[i] = TextFileSlot{};
    }
}

} // namespace

void File_RegisterFunctions()
{
    ClearSlots();
    BuiltinFunction_RegisterAll(kFileFunctions);
    BuiltinFunction_RegisterAll(kIniFunctions);
    BuiltinFunction_RegisterAll(kHttpAndJsonFunctions);
    BuiltinFunction_RegisterAll(kArchiveFunctions);
}

void File_CloseAll()
{
    for (BinaryFileSlot& s : g_BinaryFiles) {
        if (s.inUse)
            LoadSaveFile_Close(s.handle); // written back when opened for writing
        s = BinaryFileSlot{};
    }
    ClearSlots();
    EndListing();
    Ini_Free();
    // Requests still in the list are never delivered now; no request thread
    // may hold one of them while it goes.
    Http_Shutdown();
    HTTP_REQ_CONTEXT* record = nullptr;
    {
        NamedLockGuard hold(HttpMutex_Get());
        std::swap(record, g_pHttpHead);
    }
    // Each still runs its cleanup: what it owns (a posted event's map and
    // buffer, a download's target) goes with it.
    while (record != nullptr) {
        HTTP_REQ_CONTEXT* gone = std::exchange(record, record->next);
        if (gone->cleanup != nullptr)
            gone->cleanup(gone);
        delete gone;
    }
}
