#include "value/operators.h"

#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/value_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

double g_CompareEpsilon = 1e-05;

bool Compare_SetEpsilon(double epsilon)
{
    if (!(epsilon >= 0 && epsilon < 1))
        return false;
    g_CompareEpsilon = epsilon == 0 ? 1e-11 : epsilon;
    return true;
}

namespace {

// Integer arithmetic wraps around as the processor's does.
int32_t Wrap32(int64_t n) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n))); }
int64_t AddWrap(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t SubWrap(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t MulWrap(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Division and remainder truncate towards zero; the one quotient that
// overflows (the smallest integer by -1) wraps, and its remainder is 0.
int64_t DivTrunc(int64_t a, int64_t b) { return b == -1 ? SubWrap(0, a) : a / b; }
int64_t ModTrunc(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The right operand as a double: a number's payload, else the conversion.
double RightReal(const RValue* r) { return RValue_Kind(r) == KIND_NUMBER ? r->real : RValue_GetReal(r); }

// Kind and payload change; the flags word stays (the assigners' rule).
void BecomeNumber(RValue* v, double d)
{
    RValue_FreeIfRef(v);
    v->real = d;
    v->kind = KIND_NUMBER;
}
void BecomeInt64(RValue* v, int64_t n)
{
    RValue_FreeIfRef(v);
    v->i64 = n;
    v->kind = KIND_INT64;
}
// The value takes over a text from the memory manager.
void BecomeString(RValue* v, char* text, size_t length)
{
    TextRecord record = {text, 1, static_cast<int32_t>(length & 0x7FFFFFFF)};
    RValue_SetStringRecord(v, &record);
}

void ReportNotAddable() { Error_Report("unable to add a number to string"); }

bool ModByZero(double d)
{
    if (d == 0 || d != d) {
        Error_Report("unable to mod by 0");
        return true;
    }
    return false;
}

bool DivByZero(int64_t d)
{
    if (d == 0) {
        Error_Report("divide by zero");
        return true;
    }
    return false;
}

void Concat(RValue* l, const RValue* r)
{
    const size_t la = TextRecord_Length(l->str), lb = TextRecord_Length(r->str);
    char* text = String_Join(RValue_StringText(l), la, RValue_StringText(r), lb);
    if (text != nullptr)
        BecomeString(l, text, la + lb);
}

// n copies of the text (none for n of 0 or less), in one block of the exact size.
void Repeat(RValue* l, int32_t n, const char* text)
{
    size_t length = std::strlen(text);
    size_t total = n > 0 ? length * static_cast<size_t>(n) : 0;
    char* out = static_cast<char*>(Memory_Alloc(total + 1, MEM_HERE, false));
    if (out == nullptr)
        return; // the memory manager has reported
    for (size_t at = 0; at < total; at += length)
        std::memcpy(out + at, text, length);
    out[total] = '\0';
    BecomeString(l, out, total);
}

RValue* AddInt(RValue* l, int32_t n, uint32_t shownKind)
{
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        l->real += n;
        break;
    case KIND_STRING:
        ReportNotAddable();
        break;
    case KIND_INT32:
        l->i32 = Wrap32(int64_t(l->i32) + n);
        break;
    case KIND_INT64:
        l->i64 = AddWrap(l->i64, n);
        break;
    default: {
        RValue shown;
        if (shownKind == KIND_INT64)
            RValue_FromInt64(&shown, n);
        else
            RValue_FromReal(&shown, n);
        RValue_ReportBadOperands("+=", l, &shown);
        break;
    }
    }
    return l;
}

// Value-producing operators: the result starts as a copy of the left operand
// and is freed again when the in-place step raises.
template <class Step>
RValue* Produce(RValue* result, Step&& step)
{
    try {
        step();
    } catch (...) {
        RValue_FreeIfRef(result);
        RValue_Set(result, KIND_UNDEFINED, 0);
        throw;
    }
    return result;
}

RValue MakeNumber(double d)
{
    RValue v;
    RValue_FromReal(&v, d);
    return v;
}

} // namespace

void RValue_ReportBadOperands(const char* op, const RValue* left, const RValue* right)
{
    TextBuffer texts[2] = {{nullptr, 0, 0}, {nullptr, 0, 0}};
    struct Free {
        TextBuffer* t;
        ~Free() { TextBuffer_Free(&t[0]), TextBuffer_Free(&t[1]); }
    } free{texts};
    TextBuffer_AppendValue(&texts[0], left);
    TextBuffer_AppendValue(&texts[1], right);
    char message[1024];
    std::snprintf(message, sizeof message, "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op,
                  texts[0].text != nullptr ? texts[0].text : "", static_cast<int>(RValue_Kind(left)),
                  texts[1].text != nullptr ? texts[1].text : "", static_cast<int>(RValue_Kind(right)));
    Error_Report("%s", message);
}

// --- in place ----------------------------------------------------------------------------------
RValue* RValue_AddAssign(RValue* l, const RValue* r)
{
    uint32_t kr = RValue_Kind(r);
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        l->real += RightReal(r); // a bool stays a bool holding the sum
        break;
    case KIND_STRING:
        if (kr == KIND_STRING)
            Concat(l, r);
        else
            ReportNotAddable();
        break;
    case KIND_INT32:
        if (kr == KIND_NUMBER)
            BecomeNumber(l, l->i32 + r->real);
        else if (kr == KIND_INT64)
            BecomeInt64(l, AddWrap(r->i64, l->i32));
        else
            l->i32 = Wrap32(int64_t(l->i32) + RValue_GetInt32(r));
        break;
    case KIND_INT64:
        if (kr == KIND_NUMBER)
            BecomeNumber(l, static_cast<double>(l->i64) + r->real);
        else
            l->i64 = AddWrap(l->i64, RValue_GetInt64(r));
        break;
    default:
        RValue_ReportBadOperands("+=", l, r);
        break;
    }
    return l;
}

RValue* RValue_AddAssignInt(RValue* l, int32_t n)
{
    return AddInt(l, n, KIND_NUMBER);
}

RValue* RValue_AddAssignReal(RValue* l, double x)
{
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        l->real += x;
        break;
    case KIND_STRING:
        ReportNotAddable();
        break;
    case KIND_INT32:
        BecomeNumber(l, l->i32 + x);
        break;
    case KIND_INT64:
        BecomeNumber(l, static_cast<double>(l->i64) + x);
        break;
    default: {
        RValue shown = MakeNumber(x);
        RValue_ReportBadOperands("+=", l, &shown);
        break;
    }
    }
    return l;
}

RValue* RValue_SubAssign(RValue* l, const RValue* r)
{
    uint32_t kr = RValue_Kind(r);
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        l->real -= RightReal(r);
        break;
    case KIND_STRING: {
        double d = RValue_GetReal(l) - RightReal(r);
        BecomeNumber(l, d);
        break;
    }
    case KIND_INT32:
        if (kr == KIND_NUMBER)
            BecomeNumber(l, l->i32 - r->real);
        else if (kr == KIND_INT64)
            BecomeInt64(l, SubWrap(l->i32, r->i64));
        else
            l->i32 = Wrap32(int64_t(l->i32) - RValue_GetInt32(r));
        break;
    case KIND_INT64:
        if (kr == KIND_NUMBER)
            BecomeNumber(l, static_cast<double>(l->i64) - r->real);
        else
            l->i64 = SubWrap(l->i64, RValue_GetInt64(r));
        break;
    default:
        RValue_ReportBadOperands("-=", l, r);
        break;
    }
    return l;
}

RValue* RValue_MulAssign(RValue* l, const RValue* r)
{
    uint32_t kr = RValue_Kind(r);
    if (RValue_IsNumericKind(l->kind) && kr == KIND_STRING) {
        Repeat(l, RValue_GetInt32(l), RValue_StringText(r));
        return l;
    }
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        l->real *= RightReal(r);
        break;
    case KIND_INT32:
        if (kr == KIND_INT32)
            l->i32 = Wrap32(int64_t(l->i32) * r->i32);
        else if (kr == KIND_INT64)
            BecomeInt64(l, MulWrap(l->i32, r->i64));
        else
            BecomeNumber(l, l->i32 * RightReal(r));
        break;
    case KIND_INT64:
        if (kr == KIND_INT32)
            l->i64 = MulWrap(l->i64, r->i32);
        else if (kr == KIND_INT64)
            l->i64 = MulWrap(l->i64, r->i64);
        else
            BecomeNumber(l, static_cast<double>(l->i64) * RightReal(r));
        break;
    default:
        RValue_ReportBadOperands("*=", l, r);
        break;
    }
    return l;
}

RValue* RValue_DivAssign(RValue* l, const RValue* r)
{
    uint32_t kr = RValue_Kind(r);
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (kr == KIND_PTR)
            RValue_ReportBadOperands("/=", l, r);
        else
            l->real /= RightReal(r); // IEEE rules: no zero check
        break;
    case KIND_STRING: {
        double d = RValue_GetReal(l) / RightReal(r);
        BecomeNumber(l, d);
        break;
    }
    case KIND_INT32:
        if (kr == KIND_INT32) {
            if (!DivByZero(r->i32))
                l->i32 = Wrap32(DivTrunc(l->i32, r->i32));
        } else if (kr == KIND_INT64) {
            if (!DivByZero(r->i64))
                BecomeInt64(l, DivTrunc(l->i32, r->i64));
        } else {
            BecomeNumber(l, l->i32 / RightReal(r));
        }
        break;
    case KIND_INT64:
        if (kr == KIND_PTR) {
            RValue_ReportBadOperands("/=", l, r);
        } else if (kr == KIND_INT32 || kr == KIND_INT64) {
            int64_t d = kr == KIND_INT32 ? r->i32 : r->i64;
            if (!DivByZero(d))
                l->i64 = DivTrunc(l->i64, d);
        } else {
            BecomeNumber(l, static_cast<double>(l->i64) / RightReal(r));
        }
        break;
    default:
        RValue_ReportBadOperands("/=", l, r);
        break;
    }
    return l;
}

RValue* RValue_ModAssign(RValue* l, const RValue* r)
{
    uint32_t kr = RValue_Kind(r);
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        if (kr == KIND_PTR) {
            RValue_ReportBadOperands("%=", l, r);
            break;
        }
        double d = RightReal(r);
        ModByZero(d); // suppressed: the remainder by 0 is NaN
        l->real = std::fmod(l->real, d);
        break;
    }
    case KIND_STRING: {
        double d = RightReal(r);
        ModByZero(d);
        BecomeNumber(l, std::fmod(RValue_GetReal(l), d));
        break;
    }
    case KIND_INT32:
    case KIND_INT64: {
        bool wide = RValue_Kind(l) == KIND_INT64;
        int64_t a = wide ? l->i64 : l->i32;
        if (kr == KIND_PTR) {
            RValue_ReportBadOperands("%=", l, r);
        } else if (kr == KIND_INT32 || kr == KIND_INT64) {
            int64_t d = kr == KIND_INT32 ? r->i32 : r->i64;
            if (ModByZero(static_cast<double>(d)))
                break;
            if (wide || kr == KIND_INT64)
                BecomeInt64(l, ModTrunc(a, d));
            else
                l->i32 = static_cast<int32_t>(ModTrunc(a, d));
        } else {
            double d = RightReal(r);
            BecomeNumber(l, static_cast<double>(a));
            ModByZero(d);
            l->real = std::fmod(static_cast<double>(a), d);
        }
        break;
    }
    default:
        RValue_ReportBadOperands("%=", l, r);
        break;
    }
    return l;
}

RValue* RValue_Increment(RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
        v->real += 1;
        break;
    case KIND_BOOL:
        BecomeNumber(v, v->real + 1);
        break;
    case KIND_STRING:
        BecomeNumber(v, RValue_GetReal(v) + 1);
        break;
    case KIND_INT32:
        v->i32 = Wrap32(int64_t(v->i32) + 1);
        break;
    case KIND_INT64:
        v->i64 = AddWrap(v->i64, 1);
        break;
    default:
        RValue_ReportBadOperands("++", v, v);
        break;
    }
    return v;
}

RValue* RValue_Decrement(RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: // a bool stays a bool
        v->real -= 1;
        break;
    case KIND_STRING:
        BecomeNumber(v, RValue_GetReal(v) - 1);
        break;
    case KIND_INT32:
        v->i32 = Wrap32(int64_t(v->i32) - 1);
        break;
    case KIND_INT64:
        v->i64 = SubWrap(v->i64, 1);
        break;
    default:
        RValue_ReportBadOperands("--", v, v);
        break;
    }
    return v;
}

// --- value-producing ---------------------------------------------------------------------------
RValue* RValue_Add(RValue* result, const RValue* l, const RValue* r)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { RValue_AddAssign(result, r); });
}
RValue* RValue_AddInt(RValue* result, const RValue* l, int32_t n)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { AddInt(result, n, KIND_NUMBER); });
}
RValue* RValue_AddReal(RValue* result, const RValue* l, double x)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { RValue_AddAssignReal(result, x); });
}
RValue* RValue_IntAdd(RValue* result, int32_t n, const RValue* r)
{
    RValue_FromReal(result, n);
    return Produce(result, [&] { RValue_AddAssign(result, r); });
}
RValue* RValue_RealAdd(RValue* result, double x, const RValue* r)
{
    RValue_FromReal(result, x);
    return Produce(result, [&] { RValue_AddAssign(result, r); });
}
RValue* RValue_AddAssignIntChecked(RValue* result, const RValue* l)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { AddInt(result, 42, KIND_INT64); });
}
RValue* RValue_Sub(RValue* result, const RValue* l, const RValue* r)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { RValue_SubAssign(result, r); });
}
RValue* RValue_SubInt(RValue* result, const RValue* l, int32_t n)
{
    RValue right = MakeNumber(n);
    return RValue_Sub(result, l, &right);
}
RValue* RValue_SubReal(RValue* result, const RValue* l, double x)
{
    RValue right = MakeNumber(x);
    return RValue_Sub(result, l, &right);
}
RValue* RValue_IntSub(RValue* result, int32_t n, const RValue* r)
{
    RValue left = MakeNumber(n);
    return RValue_Sub(result, &left, r);
}
RValue* RValue_Mul(RValue* result, const RValue* l, const RValue* r)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { RValue_MulAssign(result, r); });
}
RValue* RValue_MulInt(RValue* result, const RValue* l, int32_t n)
{
    RValue right = MakeNumber(n);
    return RValue_Mul(result, l, &right);
}
RValue* RValue_MulReal(RValue* result, const RValue* l, double x)
{
    RValue right = MakeNumber(x);
    return RValue_Mul(result, l, &right);
}
RValue* RValue_IntMul(RValue* result, int32_t n, const RValue* r)
{
    RValue left = MakeNumber(n);
    return RValue_Mul(result, &left, r);
}
RValue* RValue_RealMul(RValue* result, double x, const RValue* r)
{
    RValue left = MakeNumber(x);
    return RValue_Mul(result, &left, r);
}
RValue* RValue_Div(RValue* result, const RValue* l, const RValue* r)
{
    RValue_CopyInit(result, l);
    return Produce(result, [&] { RValue_DivAssign(result, r); });
}
RValue* RValue_DivReal(RValue* result, const RValue* l, double x)
{
    RValue right = MakeNumber(x);
    return RValue_Div(result, l, &right);
}
RValue* RValue_RealDiv(RValue* result, double x, const RValue* r)
{
    RValue left = MakeNumber(x);
    return RValue_Div(result, &left, r);
}
RValue* RValue_PostDecrement(RValue* result, RValue* v)
{
    RValue_CopyInit(result, v);
    return Produce(result, [&] { RValue_Decrement(v); });
}

// --- comparison ----------------------------------------------------------------------------------
namespace {

int Order(auto a, auto b) { return a == b ? 0 : a < b ? -1 : 1; }

int CompareReals(double a, double b, double e) { return Compare_WithinEpsilon(a, b, e); }
int CompareFloats(double a, double b, double e)
{
    return Compare_WithinEpsilon(static_cast<float>(a), static_cast<float>(b), e);
}

// Texts read as numbers for a comparison; a failed read decides the result (1).
struct TextOperand {
    const char* text;
    bool report;
    bool failed = false;
    double Real() { return String_ToReal(text, report, &failed); }
    int64_t Int64() { return String_ToInt64(text, report, &failed); }
    int32_t Int32() { return static_cast<int32_t>(static_cast<uint32_t>(Int64())); }
    int Bool() { return String_ToBoolValue(text, report, &failed) ? 1 : 0; }
    int Decide(int result) const { return failed ? 1 : result; }
};

int CompareTexts(const RValue* a, const RValue* b)
{
    const char* x = a->str != nullptr ? a->str->text : nullptr;
    const char* y = b->str != nullptr ? b->str->text : nullptr;
    if (x == nullptr || y == nullptr) {
        const char* other = x != nullptr ? x : y;
        return other == nullptr || *other == '\0' ? 0 : 1;
    }
    int c = std::strcmp(x, y); // unsigned bytes
    return c == 0 ? 0 : c < 0 ? -1 : 1;
}

bool InSet(uint32_t kind, std::initializer_list<uint32_t> kinds)
{
    for (uint32_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

} // namespace

int RValue_Compare(const RValue* a, const RValue* b, double e, int mode)
{
    uint32_t ka = RValue_Kind(a);
    uint32_t kb = RValue_Kind(b);
    if (ka == KIND_NUMBER && kb == KIND_NUMBER) // the common case first
        return CompareReals(a->real, b->real, e);
    bool report = mode == COMPARE_ORDERING;
    int unmatched = ka == KIND_NUMBER ? -1 : 1;

    if (ka == KIND_UNSET || kb == KIND_UNSET) {
        uint32_t other = ka == KIND_UNSET ? kb : ka;
        if (!InSet(other, {KIND_NUMBER, KIND_ARRAY, KIND_OBJECT, KIND_INT32, KIND_INT64, KIND_BOOL, KIND_REF, KIND_UNSET}))
            return unmatched;
        Error_Report("Cannot compare unset variables");
        return 0;
    }
    if (ka == KIND_ARRAY || kb == KIND_ARRAY) {
        if (ka == kb)
            return a->arr != nullptr && a->arr == b->arr ? 0 : 1;
        uint32_t other = ka == KIND_ARRAY ? kb : ka;
        if (other == KIND_UNDEFINED)
            return (ka == KIND_ARRAY ? a : b)->arr == nullptr ? 0 : 1;
        if (!InSet(other, {KIND_NUMBER, KIND_OBJECT, KIND_INT32, KIND_INT64, KIND_BOOL, KIND_REF}))
            return unmatched;
        if (report)
            Error_Report("Illegal array use");
        return 1;
    }
    if (ka == KIND_UNDEFINED || kb == KIND_UNDEFINED) {
        if (ka == kb)
            return 0;
        uint32_t other = ka == KIND_UNDEFINED ? kb : ka;
        return InSet(other, {KIND_NUMBER, KIND_OBJECT, KIND_INT32, KIND_INT64, KIND_BOOL, KIND_REF}) ? kCompareIncomparable
                                                                                                   : unmatched;
    }

    TextOperand ta{ka == KIND_STRING ? RValue_StringText(a) : EmptyText, report};
    TextOperand tb{kb == KIND_STRING ? RValue_StringText(b) : EmptyText, report};
    switch (ka) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double x = a->real;
        switch (kb) {
        case KIND_NUMBER:
        case KIND_BOOL:
            return CompareReals(x, b->real, e);
        case KIND_INT32:
        case KIND_REF:
            return ka == KIND_NUMBER ? CompareFloats(x, b->i32, e) : Order(Double_ToInt32Trunc(x), b->i32);
        case KIND_INT64:
            return ka == KIND_NUMBER ? CompareReals(x, static_cast<double>(b->i64), e)
                                     : Order(Double_ToInt64Trunc(x), b->i64);
        case KIND_STRING:
            if (ka == KIND_NUMBER) {
                double y = tb.Real();
                return tb.Decide(CompareReals(x, y, e));
            }
            return tb.Decide(Order(Double_ToInt32Trunc(x), tb.Bool()));
        }
        break;
    }
    case KIND_INT32:
    case KIND_REF: {
        int32_t x = a->i32;
        switch (kb) {
        case KIND_NUMBER:
            return CompareFloats(x, b->real, e);
        case KIND_STRING:
            return tb.Decide(Order(x, tb.Int32()));
        case KIND_INT32:
            if (ka == KIND_INT32)
                return Order(x, b->i32);
            break;
        case KIND_INT64:
            return Order(int64_t(x), b->i64);
        case KIND_BOOL:
            return Order(x, Double_ToInt32Trunc(b->real));
        case KIND_REF:
            if (ka == KIND_REF)
                return Order(a->i64, b->i64); // all 64 bits
            break;
        }
        break;
    }
    case KIND_INT64: {
        int64_t x = a->i64;
        switch (kb) {
        case KIND_NUMBER:
            return CompareReals(static_cast<double>(x), b->real, e);
        case KIND_STRING:
            return tb.Decide(Order(x, tb.Int64()));
        case KIND_INT32:
        case KIND_REF:
            return Order(x, int64_t(b->i32));
        case KIND_INT64:
            return Order(x, b->i64);
        case KIND_BOOL:
            return Order(x, Double_ToInt64Trunc(b->real));
        }
        break;
    }
    case KIND_STRING:
        switch (kb) {
        case KIND_NUMBER: {
            double x = ta.Real();
            return ta.Decide(CompareReals(x, b->real, e));
        }
        case KIND_STRING:
            return CompareTexts(a, b);
        case KIND_INT32:
        case KIND_REF:
            return ta.Decide(Order(ta.Int32(), b->i32));
        case KIND_INT64:
            return ta.Decide(Order(ta.Int64(), b->i64));
        case KIND_BOOL:
            return ta.Decide(Order(ta.Bool(), Double_ToInt32Trunc(b->real)));
        }
        break;
    case KIND_PTR:
    case KIND_OBJECT:
        if (kb == ka) // the same address, else the lower address compares greater
            return a->ptr == b->ptr ? 0 : reinterpret_cast<uintptr_t>(a->ptr) < reinterpret_cast<uintptr_t>(b->ptr) ? 1 : -1;
        break;
    }
    return unmatched;
}

bool RValue_Equals(const RValue* a, const RValue* b) { return RValue_Compare(a, b, g_CompareEpsilon, COMPARE_EQUALITY) == 0; }
bool RValue_NotEquals(const RValue* a, const RValue* b) { return !RValue_Equals(a, b); }
bool RValue_EqualsInt(const RValue* a, int32_t n)
{
    RValue b = MakeNumber(n);
    return RValue_Equals(a, &b);
}
bool RValue_NotEqualsInt(const RValue* a, int32_t n) { return !RValue_EqualsInt(a, n); }
bool RValue_EqualsInt64(const RValue* a, int64_t n)
{
    RValue b;
    RValue_FromInt64(&b, n);
    return RValue_Equals(a, &b);
}
bool RValue_NotEqualsInt64(const RValue* a, int64_t n) { return !RValue_EqualsInt64(a, n); }

namespace {
int Ordering(const RValue* a, const RValue* b) { return RValue_Compare(a, b, g_CompareEpsilon, COMPARE_ORDERING); }
int OrderingReal(const RValue* a, double x)
{
    RValue b = MakeNumber(x);
    return Ordering(a, &b);
}
} // namespace

bool RValue_LessThan(const RValue* a, const RValue* b) { return Ordering(a, b) == -1; }
bool RValue_LessThanInt(const RValue* a, int32_t n) { return OrderingReal(a, n) == -1; }
bool RValue_LessThanReal(const RValue* a, double x) { return OrderingReal(a, x) == -1; }
bool RValue_GreaterThan(const RValue* a, const RValue* b) { return Ordering(a, b) > 0; }
bool RValue_GreaterThanInt(const RValue* a, int32_t n) { return OrderingReal(a, n) > 0; }
bool RValue_GreaterReal(const RValue* a, double x) { return OrderingReal(a, x) > 0; }
bool RValue_LessOrEqual(const RValue* a, const RValue* b)
{
    int r = Ordering(a, b);
    return r < 1 && r != kCompareIncomparable;
}
bool RValue_LessOrEqualInt(const RValue* a, int32_t n)
{
    int r = OrderingReal(a, n);
    return r < 1 && r != kCompareIncomparable;
}
bool RValue_LessEqualReal(const RValue* a, double x)
{
    int r = OrderingReal(a, x);
    return r < 1 && r != kCompareIncomparable;
}
bool RValue_GreaterOrEqual(const RValue* a, const RValue* b) { return Ordering(a, b) >= 0; }
bool RValue_GreaterOrEqualInt(const RValue* a, int32_t n) { return OrderingReal(a, n) >= 0; }
