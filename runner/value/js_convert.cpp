#include "value/js_convert.h"

#include "value/code_hooks.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object.h"
#include "value/text.h"
#include "value/unicode_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

constexpr uint32_t kPrimitiveKinds = (1u << KIND_NUMBER) | (1u << KIND_STRING) | (1u << KIND_UNDEFINED) |
                                     (1u << KIND_INT32) | (1u << KIND_INT64) | (1u << KIND_NULL) |
                                     (1u << KIND_BOOL) | (1u << KIND_REF);
constexpr int64_t kNaNBits = 0x7FFFFFFFFFFFFFFF; // NaN as a number, the largest integer as an int64

locale_t JsCLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

const char* SkipBlanks(const char* p)
{
    while (*p != '\0') {
        const char* next = p;
        if (!Text_IsBlankCodePoint(Utf8_DecodeNext(&next)))
            break;
        p = next;
    }
    return p;
}

void StringToNumber(RValue* out, const char* text, bool int64Flag)
{
    RValue_FromReal(out, 0);
    if (text == nullptr)
        return;
    const char* p = SkipBlanks(text);
    if (*p == '\0')
        return;
    const char* end = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        end = p + 2;
        if (Text_HexDigit(*end) < 0) {
            out->i64 = kNaNBits;
            return;
        }
        uint64_t n = 0;
        for (int d; (d = Text_HexDigit(*end)) >= 0; ++end)
            n = n * 16 + static_cast<uint64_t>(d); // wraps
        int64_t s = static_cast<int64_t>(n);
        if (int64Flag || s < INT32_MIN || s > INT32_MAX)
            RValue_FromInt64(out, s);
        else
            out->real = static_cast<double>(s);
    } else if (std::strncmp(p, "+Infinity", 9) == 0 || std::strncmp(p, "-Infinity", 9) == 0) {
        out->real = p[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        end = p + 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        out->real = HUGE_VAL;
        end = p + 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* stop;
        out->real = strtod_l(p, &stop, JsCLocale());
        end = stop;
    }
    if (*SkipBlanks(end) != '\0')
        out->i64 = kNaNBits;
}

// The text of a number by script rules, into buffer (256 bytes).
const char* NumberText(char* buffer, double x)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0)
        return "0";
    return Number_FormatShortest(buffer, x, 0, 256) != nullptr ? buffer : "NaN";
}

} // namespace

double JS_NumericValue(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    case KIND_INT64:
        return static_cast<double>(v->i64);
    default:
        return v->real;
    }
}

bool JS_IsPrimitiveKind(uint32_t kind)
{
    return kind < 32 && ((kPrimitiveKinds >> kind) & 1);
}

bool Text_IsBlankCodePoint(uint32_t c)
{
    if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x2028)
        return true;
    if (c <= 0xA0)
        return false;
    const UnicodeRange* end = kBlankCodePointRanges + kBlankCodePointRangeCount;
    const UnicodeRange* r =
        std::upper_bound(kBlankCodePointRanges, end, c, [](uint32_t x, const UnicodeRange& range) { return x < range.first; });
    return r != kBlankCodePointRanges && c <= r[-1].last;
}

uint32_t Utf8_DecodeNext(const char** cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    uint32_t c = *p;
    if (c == 0)
        return 0; // the end: the cursor stays on the terminator
    ++p;
    int follow = 0;
    if ((c & 0xE0) == 0xC0) {
        follow = 1;
        c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        follow = 2;
        c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        follow = 3;
        c &= 0x07;
    }
    for (; follow > 0 && *p != 0; --follow) // never past the terminator
        c = (c << 6) | (*p++ & 0x3F);
    *cursor = reinterpret_cast<const char*>(p);
    return c;
}

char* Number_FormatShortest(char* buffer, double x, int digits, int size)
{
    if (size < std::max(digits, 0) + 10)
        return nullptr;
    const char* word = nullptr;
    if (std::isnan(x))
        word = "NaN";
    else if (std::isinf(x))
        word = x > 0 ? "Infinity" : "-Infinity";
    else if (x == 0)
        word = std::signbit(x) ? "-0" : "0";
    if (word != nullptr) {
        size_t n = std::strlen(word);
        if (std::isinf(x) && size <= 9)
            return nullptr;
        std::memcpy(buffer, word, n + 1);
        return buffer + n;
    }

    // The digit string d and the point position p (x = 0.d x 10^p), from the
    // correctly rounded scientific form: d0.d1d2...e(p-1).
    char sci[800]; // an exact expansion of a double has at most 767 significant digits
    std::to_chars_result r = digits > 0
        ? std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific, digits - 1)
        : std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
    if (r.ec != std::errc() || r.ptr == sci + sizeof sci)
        return nullptr;
    *r.ptr = '\0';
    char d[800];
    int k = 0;
    const char* s = sci;
    for (; *s != 'e'; ++s)
        if (*s != '.' && k < static_cast<int>(sizeof d))
            d[k++] = *s;
    int p = static_cast<int>(std::strtol(s + 1, nullptr, 10)) + 1;
    while (k > 1 && d[k - 1] == '0')
        --k;

    bool exponential = p <= -6 || p > k + 20;
    int exponent = p - 1 < 0 ? 1 - p : p - 1;
    int needed = (x < 0) + (exponential ? k + (k > 1) + 2 + (exponent >= 100 ? 3 : exponent >= 10 ? 2 : 1)
                            : p > 0 ? std::max(k, p) + (k > p)
                                    : 2 - p + k);
    // Room for the whole text and its terminator (the size rules alone would let an exponent overrun).
    if (size < k + 6 || needed + 1 > size)
        return nullptr;

    char* o = buffer;
    if (x < 0)
        *o++ = '-';
    if (exponential) {
        *o++ = d[0];
        if (k > 1) {
            *o++ = '.';
            std::memcpy(o, d + 1, k - 1);
            o += k - 1;
        }
        *o++ = 'e';
        *o++ = p - 1 < 0 ? '-' : '+';
        o = std::to_chars(o, buffer + size, exponent).ptr;
    } else if (p > 0) {
        for (int i = 0; i < std::max(k, p); ++i) {
            if (i == p)
                *o++ = '.';
            *o++ = i < k ? d[i] : '0';
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -p; ++i)
            *o++ = '0';
        std::memcpy(o, d, k);
        o += k;
    }
    *o = '\0';
    return o;
}

int F_JS_ToPrimitive(RValue* out, const RValue* v, uint32_t hint)
{
    uint32_t kind = RValue_Kind(v);
    if (JS_IsPrimitiveKind(kind)) {
        RValue_CopyInit(out, v);
        return CONVERT_DONE;
    }
    if (kind == KIND_OBJECT)
        return JS_DefaultValue(v->obj, out, hint);
    Error_Report("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
    return CONVERT_FAILED;
}

int JS_ToNumber(RValue* out, const RValue* v, bool int64Flag)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        RValue_FromReal(out, v->real);
        return CONVERT_DONE;
    case KIND_INT32:
    case KIND_REF:
        RValue_FromReal(out, v->i32);
        return CONVERT_DONE;
    case KIND_INT64:
        RValue_FromReal(out, static_cast<double>(v->i64));
        return CONVERT_DONE;
    case KIND_NULL:
    case KIND_UNDEFINED:
        RValue_FromReal(out, 0);
        return CONVERT_DONE;
    case KIND_STRING:
        StringToNumber(out, TextRecord_Text(v->str), int64Flag);
        return CONVERT_DONE;
    case KIND_OBJECT: {
        if (v->obj != nullptr && TBObjectBase_GetKind(v->obj) == kObjectKindInstance &&
            g_ValueCodeHooks.instanceId != nullptr) {
            RValue_FromReal(out, g_ValueCodeHooks.instanceId(v->obj));
            return CONVERT_DONE;
        }
        RValue primitive;
        RValue_Set(&primitive, KIND_UNDEFINED, 0);
        int result = F_JS_ToPrimitive(&primitive, v, KIND_NUMBER);
        if (result == CONVERT_DONE)
            result = JS_ToNumber(out, &primitive, int64Flag);
        RValue_FreeIfRef(&primitive);
        return result;
    }
    default:
        return CONVERT_DONE; // arrays, pointers and the rest leave out as it was
    }
}

int JS_ToString(RValue* out, const RValue* v)
{
    RValue_InitUnset(out);
    char buffer[256];
    switch (RValue_Kind(v)) {
    case KIND_STRING:
        RValue_CopyInit(out, v);
        out->flags = 0;
        return CONVERT_DONE;
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        RValue_CreateString(out, NumberText(buffer, JS_NumericValue(v)));
        return CONVERT_DONE;
    case KIND_UNDEFINED:
        RValue_CreateString(out, "undefined");
        return CONVERT_DONE;
    case KIND_NULL:
        RValue_CreateString(out, "null");
        return CONVERT_DONE;
    case KIND_BOOL:
        RValue_CreateString(out, v->real != 0 ? "true" : "false");
        return CONVERT_DONE;
    case KIND_OBJECT: {
        RValue primitive;
        RValue_Set(&primitive, KIND_UNDEFINED, 0);
        int result = F_JS_ToPrimitive(&primitive, v, KIND_STRING);
        if (result == CONVERT_DONE)
            result = JS_ToString(out, &primitive);
        RValue_FreeIfRef(&primitive);
        return result;
    }
    default:
        RValue_CreateString(out, "[[unknown]]");
        return CONVERT_DONE;
    }
}

bool JS_ToBoolean(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF: {
        double x = JS_NumericValue(v);
        return x != 0 && x == x;
    }
    case KIND_BOOL:
        return v->real != 0;
    case KIND_STRING:
        return TextRecord_Text(v->str)[0] != '\0';
    case KIND_OBJECT:
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        return false;
    default:
        Error_Report("unhandled type (%d) for JS_ToBoolean", static_cast<int>(RValue_Kind(v)));
        return false;
    }
}

namespace {
// The number as a whole double truncated towards zero; false for NaN, the infinities and zero.
int ToWholeNumber(RValue* out, const RValue* v, double* whole)
{
    RValue n;
    RValue_FromReal(&n, 0);
    int result = JS_ToNumber(&n, v, false);
    *whole = 0;
    if (result == CONVERT_DONE && RValue_Kind(&n) != KIND_UNDEFINED) {
        double x = RValue_Kind(&n) == KIND_INT64 ? static_cast<double>(n.i64) : n.real;
        if (std::isfinite(x))
            *whole = std::trunc(x);
    }
    RValue_FromReal(out, 0);
    return result;
}
} // namespace

int JS_ToInt32(RValue* out, const RValue* v)
{
    double t;
    int result = ToWholeNumber(out, v, &t);
    double u = std::fmod(t, 4294967296.0);
    if (u < 0)
        u += 4294967296.0;
    out->real = u >= 2147483648.0 ? u - 4294967296.0 : u;
    return result;
}

int JS_ToUint32(RValue* out, const RValue* v)
{
    double t;
    int result = ToWholeNumber(out, v, &t);
    out->real = static_cast<double>(static_cast<uint32_t>(static_cast<uint64_t>(Double_ToInt64Trunc(t))));
    return result;
}

bool JS_IsCallable(const RValue* v)
{
    uint32_t kind = RValue_Kind(v);
    if (JS_IsPrimitiveKind(kind) || kind == KIND_UNSET)
        return false;
    if (kind == KIND_OBJECT)
        return v->obj != nullptr && TBObjectBase_GetKind(v->obj) == kObjectKindCallable;
    Error_Report("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
    return false;
}
