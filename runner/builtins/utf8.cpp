#include "builtins/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace {

inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Case mapping through a locale object of its own: the process locale (and
// with it every other thread's number formatting) stays as it is. The user's
// default when it maps letters, else the C locale's UTF-8 form.
locale_t CaseLocale()
{
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (l != static_cast<locale_t>(0) && towlower_l(0xC0, l) == 0xE0)
            return l;
        if (l != static_cast<locale_t>(0))
            freelocale(l);
        l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l != static_cast<locale_t>(0) ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

} // namespace

const char* UTF8_Next(const char* p)
{
    const int n = UTF8_CharLength(static_cast<uint8_t>(*p));
    ++p;
    for (int i = 1; i < n && *p != '\0'; ++i)
        ++p;
    return p;
}

uint32_t UTF8_DecodeNext(const char*& p)
{
    const uint8_t lead = static_cast<uint8_t>(*p++);
    const int n = UTF8_CharLength(lead);
    static constexpr uint8_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t c = lead & kLeadMask[n];
    for (int i = 1; i < n && *p != '\0'; ++i)
        c = (c << 6) | (static_cast<uint8_t>(*p++) & 0x3F);
    return c;
}

uint32_t UTF8_Decode(const char* p)
{
    return UTF8_DecodeNext(p);
}

void UTF8_PutChar(char*& out, uint32_t c)
{
    auto* o = reinterpret_cast<uint8_t*&>(out);
    if (c < 0x80) {
        *o++ = static_cast<uint8_t>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<uint8_t>(0xC0 | (c >> 6));
        *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<uint8_t>(0xE0 | (c >> 12));
        *o++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<uint8_t>(0xF0 | ((c >> 18) & 0x07));
        *o++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
    }
    out = reinterpret_cast<char*>(o);
}

int UTF8_Length(const char* text)
{
    // The byte length is found first so that the word-wise count never reads
    // past the terminator.
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const auto* end = p + std::strlen(text);
    int64_t continuation = 0;
    while (p < end && (reinterpret_cast<uintptr_t>(p) & 7) != 0)
        continuation += IsContinuation(*p++);
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // Bit 7 of a byte set and bit 6 clear.
        continuation += std::popcount(w & ~(w << 1) & 0x8080808080808080ull);
    }
    while (p < end)
        continuation += IsContinuation(*p++);
    return static_cast<int>((end - reinterpret_cast<const uint8_t*>(text)) - continuation);
}

int UTF8_Compare(const char* a, const char* b, int n)
{
    for (;;) {
        const uint32_t ca = UTF8_DecodeNext(a);
        const uint32_t cb = UTF8_DecodeNext(b);
        if (ca != cb || ca == 0 || --n <= 0)
            return static_cast<int>(ca - cb);
    }
}

int UTF8_CompareNoCase(const char* a, const char* b)
{
    for (;;) {
        const uint32_t ca = UTF8_DecodeNext(a);
        const uint32_t cb = UTF8_DecodeNext(b);
        if (UTF8_ToLower(ca) != UTF8_ToLower(cb) || ca == 0)
            return static_cast<int>(ca - cb);
    }
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2)
{
    // ASCII bytes never occur inside a multi-byte character.
    for (const char* p = text + std::strlen(text); p != text;) {
        --p;
        if (*p == c1 || *p == c2)
            return p;
    }
    return nullptr;
}

bool UTF8_IsSpace(const char* p)
{
    const uint32_t c = UTF8_Decode(p);
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x2060: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200D;
    }
}

uint32_t UTF8_ToLower(uint32_t c)
{
    return c <= 0xFFFF ? static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), CaseLocale())) : c;
}

uint32_t UTF8_ToUpper(uint32_t c)
{
    return c <= 0xFFFF ? static_cast<uint32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale())) : c;
}

bool UTF8_IsUpper(uint32_t c)
{
    return c <= 0xFFFF && iswupper_l(static_cast<wint_t>(c), CaseLocale()) != 0;
}

bool UTF8_IsLower(uint32_t c)
{
    return c <= 0xFFFF && iswlower_l(static_cast<wint_t>(c), CaseLocale()) != 0;
}
