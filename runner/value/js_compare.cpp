#include "value/js_compare.h"

#include "value/convert.h"
#include "value/error.h"
#include "value/js_convert.h"

#include <cmath>
#include <cstring>

namespace {

// Number, int32, int64, bool and reference: the kinds strict equality lets meet.
constexpr uint32_t kNumberLikeKinds = (1u << KIND_NUMBER) | (1u << KIND_INT32) | (1u << KIND_INT64) |
                                      (1u << KIND_BOOL) | (1u << KIND_REF);

bool IsNumberLike(uint32_t kind)
{
    return kind < 32 && ((kNumberLikeKinds >> kind) & 1);
}

// A converted operand: released when replaced and at the end.
struct Operand {
    const RValue* value;
    RValue held;
    explicit Operand(const RValue* v) : value(v) { RValue_InitUnset(&held); }
    ~Operand() { RValue_FreeIfRef(&held); }
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    // Replaces the operand by its number (toNumber) or its primitive with the number hint.
    int Convert(bool toNumber, const char* failure)
    {
        RValue next;
        RValue_FromReal(&next, 0);
        int result = toNumber ? JS_ToNumber(&next, value, false) : F_JS_ToPrimitive(&next, value, KIND_NUMBER);
        if (result != CONVERT_DONE) {
            RValue_FreeIfRef(&next);
            if (result == CONVERT_FAILED)
                Error_Report("%s", failure);
            return result;
        }
        RValue_FreeIfRef(&held);
        held = next;
        value = &held;
        return CONVERT_DONE;
    }
};

bool SameKindEquals(const RValue* x, const RValue* y)
{
    switch (RValue_Kind(x)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return x->real == y->real; // NaN is equal to nothing
    case KIND_STRING:
        return std::strcmp(RValue_StringText(x), RValue_StringText(y)) == 0;
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}

bool IsNumberOrString(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_STRING;
}

// x < y of two texts: prefixes first, then code point by code point.
bool TextLess(const char* x, const char* y)
{
    if (std::strncmp(x, y, std::strlen(y)) == 0)
        return false; // y is a prefix of x (or equal)
    if (std::strncmp(x, y, std::strlen(x)) == 0)
        return true;
    for (;;) {
        uint32_t a = Utf8_DecodeNext(&x);
        uint32_t b = Utf8_DecodeNext(&y);
        if (a != b)
            return a < b;
        if (a == 0)
            return false; // bytes that differ only in unread bits decode alike
    }
}

} // namespace

int JS_AbstractEquals(double* out, const RValue* x0, const RValue* y0)
{
    *out = 0;
    Operand x(x0), y(y0);
    for (;;) {
        uint32_t kx = RValue_Kind(x.value);
        uint32_t ky = RValue_Kind(y.value);
        int result = CONVERT_DONE;
        if (kx == ky) {
            *out = SameKindEquals(x.value, y.value) ? 1 : 0;
            return CONVERT_DONE;
        }
        if ((kx == KIND_UNDEFINED && ky == KIND_NULL) || (kx == KIND_NULL && ky == KIND_UNDEFINED)) {
            *out = 1;
            return CONVERT_DONE;
        }
        if ((kx == KIND_NUMBER && ky == KIND_STRING) || ky == KIND_BOOL)
            result = y.Convert(true, "Failed to convert right-hand-side of == to a number.");
        else if ((kx == KIND_STRING && ky == KIND_NUMBER) || kx == KIND_BOOL)
            result = x.Convert(true, "Failed to convert left-hand-side of == to a number.");
        else if (IsNumberOrString(kx) && ky == KIND_OBJECT)
            result = y.Convert(false, "Failed to convert right-hand-side of == to a primitive.");
        else if (IsNumberOrString(ky) && kx == KIND_OBJECT)
            result = x.Convert(false, "Failed to convert left-hand-side of == to a primitive.");
        else
            return CONVERT_DONE;
        if (result != CONVERT_DONE)
            return result;
    }
}

bool JS_StrictEquals(const RValue* x, const RValue* y)
{
    uint32_t kx = RValue_Kind(x);
    uint32_t ky = RValue_Kind(y);
    if (kx != ky && !(IsNumberLike(kx) && IsNumberLike(ky)))
        return false;
    switch (kx) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return x->real == RValue_GetReal(y); // NaN on either side is unequal
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_STRING:
        return std::strcmp(RValue_StringText(x), RValue_StringText(y)) == 0;
    case KIND_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}

int JS_Compare(RValue* out, const RValue* x0, const RValue* y0, bool leftFirst)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    static const char kFailed[] = "Comparison failed to convert left argument to primitive value.";
    Operand x(x0), y(y0);
    Operand& first = leftFirst ? x : y;
    Operand& second = leftFirst ? y : x;
    int result = first.Convert(false, kFailed);
    if (result == CONVERT_DONE)
        result = second.Convert(false, kFailed);
    if (result != CONVERT_DONE)
        return result;
    if (RValue_Kind(x.value) == KIND_STRING && RValue_Kind(y.value) == KIND_STRING) {
        RValue_FromBool(out, TextLess(RValue_StringText(x.value), RValue_StringText(y.value)));
        return CONVERT_DONE;
    }
    if ((result = x.Convert(true, kFailed)) != CONVERT_DONE || (result = y.Convert(true, kFailed)) != CONVERT_DONE)
        return result;
    double a = JS_NumericValue(x.value);
    double b = JS_NumericValue(y.value);
    // Equal values, -0 against +0 and the infinities all follow from the IEEE order.
    if (!std::isnan(a) && !std::isnan(b))
        RValue_FromBool(out, a < b);
    return CONVERT_DONE;
}

uint64_t Double_ExponentBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint64_t exponent = bits & 0x7FF0000000000000ull;
    return exponent == 0x7FF0000000000000ull ? exponent | 1 : exponent;
}
