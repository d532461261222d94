#include "builtins/digest_builtins.h"

#include "code/builtin_functions.h"
#include "core/base64.h"
#include "data/digest.h"
#include "data/sandbox.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kPathCapacity = 2048;
constexpr size_t kFilePiece = 2048; // save-area files are hashed piece by piece

struct Md5 {
    static constexpr size_t kSize = 16;
    MD5Context context;
    Md5() { MD5_Init(&context); }
    void Update(const void* data, size_t length)
    {
        if (length != 0) // no input may come as a null pointer
            MD5_Update(&context, data, length);
    }
    void Final(uint8_t* digest) { MD5_Final(&context, digest); }
};

struct Sha1 {
    static constexpr size_t kSize = 20;
    SHA1Context context;
    Sha1() { SHA1_Init(&context); }
    void Update(const void* data, size_t length)
    {
        if (length != 0)
            SHA1_Update(&context, data, length);
    }
    void Final(uint8_t* digest) { SHA1_Final(&context, digest); }
};

template <class Digest>
void SetHex(RValue& result, Digest& digest)
{
    uint8_t bytes[Digest::kSize];
    digest.Final(bytes);
    char hex[Digest::kSize * 2 + 1];
    Digest_ToHex(bytes, Digest::kSize, hex);
    RValue_SetString(&result, hex);
}

template <class Digest>
void F_DigestUtf8(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = RValue_GetStringArg(args, 0);
    Digest digest;
    digest.Update(text, std::strlen(text));
    SetHex(result, digest);
}

// The next code point by the lead byte's length rule (continuation bits
// taken unchecked); a zero byte ends the text even inside a sequence, so the
// walk never reads past it.
uint32_t DecodeNext(const uint8_t*& p)
{
    const uint8_t lead = *p;
    if (lead == 0)
        return 0;
    ++p;
    if (lead < 0x80)
        return lead;
    int more;
    uint32_t c;
    if ((lead & 0xF8) == 0xF0) {
        more = 3;
        c = lead & 0x07;
    } else if ((lead & 0x20) != 0) {
        more = 2;
        c = lead & 0x0F;
    } else {
        more = 1;
        c = lead & 0x1F;
    }
    for (; more > 0; --more, ++p) {
        if (*p == 0)
            return 0;
        c = (c << 6) | (*p & 0x3Fu);
    }
    return c;
}

// The "unicode" bytes of a text: a 16-bit little-endian unit per code point,
// its low 16 bits, then its upper bits as a second unit above 0xFFFF.
std::vector<uint8_t> UnicodeBytes(const char* text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(std::strlen(text) * 2);
    auto unit = [&](uint32_t u) {
        bytes.push_back(uint8_t(u));
        bytes.push_back(uint8_t(u >> 8));
    };
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    for (uint32_t c = DecodeNext(p); c != 0; c = DecodeNext(p)) {
        unit(c & 0xFFFF);
        if (c > 0xFFFF)
            unit(c >> 16);
    }
    return bytes;
}

template <class Digest>
void F_DigestUnicode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::vector<uint8_t> bytes = UnicodeBytes(RValue_GetStringArg(args, 0));
    Digest digest;
    digest.Update(bytes.data(), bytes.size());
    SetHex(result, digest);
}

// Feeds a save-area file in pieces; false when it does not open.
template <class Digest>
bool FeedSaveFile(const char* name, Digest& digest)
{
    FILE* file = LoadSave_fopen(LoadSave_SaveReadPath(name).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    uint8_t piece[kFilePiece];
    // A file that shrinks meanwhile is hashed up to the read that returns nothing.
    while (size > 0) {
        const size_t read = std::fread(piece, 1, size < long(kFilePiece) ? size_t(size) : kFilePiece, file);
        if (read == 0)
            break;
        digest.Update(piece, read);
        size -= long(read);
    }
    std::fclose(file);
    return true;
}

// Feeds an included file, read whole; false when it does not open.
template <class Digest>
bool FeedBundleFile(const char* name, Digest& digest)
{
    char path[kPathCapacity];
    if (LoadSave_GetBundlePath(path, sizeof path, name) != 0 || path[0] == '\0')
        return false;
    int size = 0;
    uint8_t* data = LoadSave_ReadFile(path, &size);
    if (data == nullptr)
        return false;
    digest.Update(data, size_t(size));
    Memory_Free(data);
    return true;
}

// The save area's copy wins over the included one. A file found nowhere, or
// one that cannot be read, gives the empty text.
template <class Digest>
void F_DigestFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = RValue_GetStringArg(args, 0);
    Digest digest;
    const bool fed = LoadSave_SaveFileExists(name)     ? FeedSaveFile(name, digest)
                     : LoadSave_BundleFileExists(name) ? FeedBundleFile(name, digest)
                                                       : false;
    if (fed)
        SetHex(result, digest);
    else
        RValue_SetString(&result, "");
}

// Both directions: the text's bytes through the coder into a zero-filled
// buffer of the coder's size for them, then the result up to its first zero
// byte (decoding stops at the first "=" or character outside the alphabet).
template <bool Encode>
void F_Base64(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = RValue_GetStringArg(args, 0);
    const size_t n = std::strlen(text);
    const bool fits = n <= size_t(INT_MAX) / 2;
    std::vector<char> out((fits ? (Encode ? n * 4 / 3 : n * 3 / 4) : 0) + 4, '\0');
    if (fits) {
        if (Encode)
            base64_encode(text, int(n), out.data(), int(out.size()));
        else
            Base64_Decode(text, int(out.size()), out.data(), true);
    }
    out.back() = '\0';
    RValue_SetString(&result, out.data());
}

} // namespace

void DigestFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"base64_encode", F_Base64<true>, 1},
        {"base64_decode", F_Base64<false>, 1},
        {"md5_string_unicode", F_DigestUnicode<Md5>, 1},
        {"md5_string_utf8", F_DigestUtf8<Md5>, 1},
        {"md5_file", F_DigestFile<Md5>, 1},
        {"sha1_string_unicode", F_DigestUnicode<Sha1>, 1},
        {"sha1_string_utf8", F_DigestUtf8<Sha1>, 1},
        {"sha1_file", F_DigestFile<Sha1>, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}
