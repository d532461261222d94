#include "code/game_image.h"

#include "value/code_hooks.h"
#include "value/error.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static_assert(std::endian::native == std::endian::little, "the image is read as little-endian in place");

GameCodeData g_CodeData;
bool g_ByteCodeMode = false;

bool GameDataImage::Text(uint32_t offset, const char** text) const
{
    // A text of the string table has its length in the word before it: its
    // terminator there proves the text ends inside the image, without the
    // search for its end. Any other word leaves the search to answer.
    if (offset >= 4 && offset < size) {
        uint32_t length;
        std::memcpy(&length, data + offset - 4, 4);
        if (length < size - offset && data[offset + length] == 0) {
            *text = reinterpret_cast<const char*>(data + offset);
            return true;
        }
    }
    size_t length;
    return Text(offset, text, &length);
}

bool GameDataImage::Text(uint32_t offset, const char** text, size_t* length) const
{
    *text = nullptr;
    *length = 0;
    if (offset == 0)
        return true;
    const void* end = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
    if (end == nullptr)
        return false;
    *text = reinterpret_cast<const char*>(data + offset);
    *length = size_t(static_cast<const uint8_t*>(end) - (data + offset));
    return true;
}

bool GameDataImage::Patch(uint32_t at, uint32_t value) const
{
    if (!Has(at, 4))
        return false;
    std::memcpy(const_cast<uint8_t*>(data) + at, &value, 4); // the loader's own block
    return true;
}

bool GameDataImage::Patch16(uint32_t at, uint16_t value) const
{
    if (!Has(at, 2))
        return false;
    std::memcpy(const_cast<uint8_t*>(data) + at, &value, 2);
    return true;
}

GameDataBadText GameData_BadText(uint32_t offset)
{
    GameDataBadText t;
    if (offset == 0)
        std::snprintf(t.text, sizeof t.text, "<no name>");
    else
        std::snprintf(t.text, sizeof t.text, "<string offset %u outside the file>", offset);
    return t;
}

namespace {

void Refuse(const char* format, va_list args)
{
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    // The fatal path, never a script exception: no game code is running, so
    // the refusal is shown as it stands, without a script error's frame.
    Error_Fatal(message, true);
}

} // namespace

bool GameData_Refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Refuse(format, args);
    va_end(args);
    return false;
}

void GameData_Fatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Refuse(format, args);
    va_end(args);
    if (g_ValueCodeHooks.endProcess != nullptr)
        g_ValueCodeHooks.endProcess(1);
    std::exit(1);
}

const uint8_t* Code_GetEntryData(int codeIndex)
{
    const GameCodeData& d = g_CodeData;
    if (d.debugImage.data == nullptr || codeIndex < 0 || uint32_t(codeIndex) >= d.dbgiCount)
        return nullptr;
    const uint32_t record = d.dbgiRecords.Word(uint32_t(codeIndex));
    if (record >= d.dbgiOffsetCount)
        return nullptr;
    const uint32_t at = d.dbgiOffsets.Word(record);
    uint32_t words = 0;
    if (at == 0 || !d.debugImage.Read(at, &words) || words > (d.debugImage.size - at - 4) / 4)
        return nullptr;
    return d.debugImage.data + at;
}

const char* Code_GetDebugSource(int codeIndex)
{
    const GameCodeData& d = g_CodeData;
    if (d.debugImage.data == nullptr || codeIndex < 0 || uint32_t(codeIndex) >= d.debugScriptCount)
        return nullptr;
    // The list's word holds where the text's offset lies.
    const uint32_t where = d.debugScripts.Word(uint32_t(codeIndex));
    uint32_t textAt = 0;
    const char* text = nullptr;
    if (where == 0 || !d.debugImage.Read(where, &textAt) || !d.debugImage.Text(textAt, &text))
        return nullptr;
    return text;
}
