// In-memory file handles over a grow buffer.
#include "data/buffer.h"
#include "data/sandbox.h"

#include "value/memory.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

LoadSaveFile* LoadSaveFile_Open(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    const auto has = [mode](char letter) { return std::strchr(mode, letter) != nullptr; };
    const bool writes = has('w') || has('a') || has('+');
    LoadSaveFile* file = nullptr;
    if (has('r') || has('a')) {
        int size = 0;
        const std::string bundle = LoadSave_BundlePath(path);
        std::string save;
        uint8_t* block = LoadSave_ReadFile(bundle.c_str(), &size);
        if (block == nullptr) {
            save = LoadSave_SaveReadPath(path);
            block = LoadSave_ReadFile(save.c_str(), &size);
        }
        // A file that is there but cannot be read whole (2 GiB or more) would
        // be replaced by the handle's few bytes at close: no handle.
        if (block == nullptr && writes && (LoadSave_FileExists(bundle.c_str()) || LoadSave_FileExists(save.c_str())))
            return nullptr;
        if (block != nullptr) {
            file = new LoadSaveFile;
            file->buffer = new Buffer_Standard(size, BUFFER_GROW, 1);
            std::memcpy(file->buffer->data, block, static_cast<size_t>(size));
            file->buffer->usedSize = size;
            Memory_Free(block);
            if (has('t') && size > 2 && std::memcmp(file->buffer->data, "\xEF\xBB\xBF", 3) == 0)
                file->buffer->position = 3;
        }
    }
    if (writes) {
        if (file == nullptr) {
            file = new LoadSaveFile;
            file->buffer = new Buffer_Standard(); // empty grow buffer
        } else if (has('a')) {
            file->buffer->position = file->buffer->size;
        }
        Buffer_Standard* buffer = file->buffer;
        buffer->usedSize = std::min(std::max(buffer->usedSize, buffer->position), buffer->size);
        file->path = Memory_StrDup(path);
        file->writeBack = true;
    }
    if (file != nullptr)
        file->textMode = has('t');
    return file;
}

void LoadSaveFile_Close(LoadSaveFile* file)
{
    if (file == nullptr)
        return;
    if (file->writeBack && file->path != nullptr)
        file->buffer->Save(file->path, 0, file->buffer->usedSize);
    Memory_Free(file->path);
    delete file->buffer;
    delete file;
}

int LoadSaveFile_Read(LoadSaveFile* file, void* data, int elementSize, int count)
{
    return file->buffer->Read(data, elementSize, count);
}

int LoadSaveFile_Write(LoadSaveFile* file, const void* data, int elementSize, int count)
{
    return file->buffer->Write(data, elementSize, count);
}

int LoadSaveFile_ReadChar(LoadSaveFile* file)
{
    Buffer_Standard* buffer = file->buffer;
    if (buffer->position >= buffer->size) {
        if (buffer->position < INT32_MAX)
            ++buffer->position;
        return 0xFF;
    }
    return buffer->data[buffer->position++];
}

double LoadSaveFile_ReadReal(LoadSaveFile* file)
{
    Buffer_Standard* buffer = file->buffer;
    int at = buffer->position;
    while (at < buffer->size && std::isspace(buffer->data[at]))
        ++at;
    if (at >= buffer->size)
        return 0;
    // Decimal numbers only; strtod needs a terminated text, so it parses a copy.
    int end = at;
    while (end < buffer->size && end - at < 512 && buffer->data[end] != 0 &&
           std::strchr("+-.0123456789eE", buffer->data[end]) != nullptr)
        ++end;
    const std::string text(reinterpret_cast<const char*>(buffer->data + at), static_cast<size_t>(end - at));
    char* stop = nullptr;
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const double value = strtod_l(text.c_str(), &stop, c);
    freelocale(c);
    if (stop == text.c_str())
        return 0;
    buffer->position = at + static_cast<int>(stop - text.c_str());
    return value;
}

int LoadSaveFile_WriteText(LoadSaveFile* file, const char* text)
{
    if (text == nullptr)
        return 0;
    std::string out;
    out.reserve(std::strlen(text) + 16);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r'))
            out += '\r';
        out += *p;
    }
    return file->buffer->Write(out.data(), 1, static_cast<int>(out.size()));
}

int LoadSaveFile_Seek(LoadSaveFile* file, int offset, int origin)
{
    Buffer_Standard* buffer = file->buffer;
    switch (origin) {
    case 0: buffer->position = std::max(offset, 0); break;
    case 1: buffer->position = static_cast<int>(std::clamp<int64_t>(int64_t(buffer->position) + offset, 0, INT32_MAX)); break;
    case 2: buffer->position = buffer->size - std::clamp(offset, 0, buffer->size); break;
    default: break;
    }
    return buffer->position;
}

int LoadSaveFile_Tell(LoadSaveFile* file) { return file->buffer->position; }

bool LoadSaveFile_AtEnd(LoadSaveFile* file) { return file->buffer->position >= file->buffer->size; }

bool LoadSaveFile_AtLineEnd(LoadSaveFile* file)
{
    if (LoadSaveFile_AtEnd(file))
        return true;
    const uint8_t byte = file->buffer->data[file->buffer->position];
    return byte == '\r' || byte == '\n';
}
