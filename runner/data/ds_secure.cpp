// Device-bound map files: ds_map_secure_save, ds_map_secure_load and their
// buffer forms. The secure text is an 80-character header that only this
// machine reproduces (from its machine identifier), then the map's JSON text
// with its zero byte in base64. The header binds the text to the machine; it
// covers nothing of the content, which is not enciphered.
#include "code/builtin_functions.h"
#include "core/base64.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/digest.h"
#include "data/ds_map.h"
#include "data/ds_value.h"
#include "data/json.h"
#include "data/sandbox.h"
#include "platform/system.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderLength = 80;
// The scrambling rule: fixed for every build whose files must load on the
// machine that wrote them.
constexpr size_t kPositionPick = 7;
constexpr uint8_t kOddMask = 0x5A, kEvenMask = 0xA5;

void Sha1Words(const std::string& text, uint32_t words[5])
{
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, text.data(), text.size());
    uint8_t digest[20];
    SHA1_Final(&context, digest);
    for (int m = 0; m < 5; ++m)
        words[m] = uint32_t(digest[4 * m]) << 24 | uint32_t(digest[4 * m + 1]) << 16 |
                   uint32_t(digest[4 * m + 2]) << 8 | uint32_t(digest[4 * m + 3]);
}

// This machine's header (the identifier's fallback text stands in when it
// cannot be read, so the identifier is never empty).
std::string DS_SecureHeader_Build()
{
    const std::string id = OS_GetMachineGuid();
    const size_t n = id.size();
    const size_t p = size_t(static_cast<unsigned char>(id[kPositionPick % n])) % n;
    const uint8_t mask = (p & 1) ? kOddMask : kEvenMask;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", unsigned(static_cast<unsigned char>(id[p]) ^ mask));
    const std::string scrambled = id.substr(0, p) + digits + id.substr(p);
    char position[16];
    std::snprintf(position, sizeof position, "%06zu", p);
    uint32_t a[5], b[5];
    Sha1Words(scrambled, a);
    Sha1Words(position, b);
    char header[kHeaderLength + 1];
    for (int m = 0; m < 5; ++m)
        std::snprintf(header + 16 * m, 17, "%08x%08x", a[m], b[m]);
    return std::string(header, kHeaderLength);
}

bool DS_SecureHeader_Check(const char* read)
{
    const std::string mine = DS_SecureHeader_Build();
    return std::strncmp(read, mine.c_str(), kHeaderLength) == 0;
}

// The header and the map's JSON text with its zero byte in base64.
std::string SecureText(int32_t mapIndex)
{
    std::string json = "{ }";
    if (DS_Map_Get(mapIndex) != nullptr) {
        RValue text;
        RValue_Set(&text, KIND_UNDEFINED, 0);
        JSON_DsMapToText(mapIndex, &text);
        json = RValue_Kind(&text) == KIND_STRING ? RValue_StringText(&text) : "{ }";
        RValue_FreeIfRef(&text);
    }
    std::vector<char> encoded(size_t(Base64_EncodedSize(int64_t(json.size()) + 1)));
    base64_encode(json.c_str(), int(json.size()) + 1, encoded.data(), int(encoded.size()));
    return DS_SecureHeader_Build() + encoded.data();
}

// A new map from a secure text of this machine; -1 for a short text, a
// header of another machine or a text that is no JSON.
int32_t LoadSecureText(const std::string& bytes)
{
    if (bytes.size() <= kHeaderLength || !DS_SecureHeader_Check(bytes.c_str()))
        return -1;
    const std::string body = bytes.substr(kHeaderLength);
    std::vector<char> decoded(3 * (body.size() + 1) / 4 + 4);
    Base64_Decode(body.c_str(), int(decoded.size()), decoded.data(), true);
    return JSON_ToDsMap(decoded.data(), -1);
}

} // namespace

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_AssignReal(&result, 0);
    const int32_t map = RValue_GetInt32Arg(args, 0);
    const std::string name = RValue_GetStringArg(args, 1);
    const std::string text = SecureText(map);
    LoadSave_WriteSaveFile(name.c_str(), text.data(), int(text.size()));
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t map = RValue_GetInt32Arg(args, 0);
    const int32_t buffer = RValue_GetInt32Arg(args, 1);
    RValue text;
    RValue_CreateString(&text, SecureText(map).c_str());
    const int written = Buffer_WriteByIndex(buffer, BUFFER_TEXT, &text);
    RValue_FreeIfRef(&text);
    RValue_AssignReal(&result, written);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_AssignReal(&result, -1);
    const std::string name = RValue_GetStringArg(args, 0);
    int size = 0;
    // Where saves are written: never the program's folder.
    uint8_t* data = LoadSave_ReadFile(LoadSave_SavePath(name.c_str()).c_str(), &size);
    if (data == nullptr)
        return;
    const std::string bytes(reinterpret_cast<const char*>(data), size_t(size));
    Memory_Free(data);
    RValue_AssignReal(&result, LoadSecureText(bytes.c_str()));
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_AssignReal(&result, -1);
    Buffer_Standard* buffer = Buffer_Get(RValue_GetInt32Arg(args, 0));
    if (buffer == nullptr || buffer->size <= 0)
        return;
    // From the position to the buffer's end (a wrap buffer wraps); zero bytes end the text.
    std::vector<char> bytes(size_t(buffer->size) + 1, 0);
    buffer->Read(bytes.data(), 1, buffer->size);
    RValue_AssignReal(&result, LoadSecureText(bytes.data()));
}
