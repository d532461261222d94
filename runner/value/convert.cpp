#include "value/convert.h"

#include "value/console.h"
#include "value/error.h"
#include "value/js_convert.h"
#include "value/object.h"
#include "value/value_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

ValueCodeHooks g_ValueCodeHooks = {};
const char* g_CurrentBuiltinName = "";

namespace {

// Number texts read the same whatever the process locale is.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool BeginsBinary(const char* text) { return text[0] == '0' && text[1] == 'b'; }

// "0b" binary from the third character, else decimal (strtoll rules). False
// when no digit was read.
bool ParseInteger(const char* text, int64_t* out)
{
    const char* from = BeginsBinary(text) ? text + 2 : text;
    char* end;
    *out = strtoll_l(from, &end, from == text ? 10 : 2, CLocale());
    return end != from;
}

// The text of a string value, or null for a null record or text.
const char* StringOrNull(const RValue* v)
{
    return v->str != nullptr ? v->str->text : nullptr;
}

bool EqualsIgnoringCase(const char* text, const char* word)
{
    for (; *word != '\0'; ++text, ++word) {
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *word)
            return false;
    }
    return *text == '\0';
}

// A struct's or method's number (through its conversion hooks); false when
// the conversion answered an error.
bool ObjectToNumber(const RValue* v, RValue* number, bool int64Flag)
{
    RValue_FromReal(number, 0);
    return JS_ToNumber(number, v, int64Flag) == CONVERT_DONE;
}

const char* BuiltinName() { return g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : ""; }

void ReportArgType(const RValue* v, int index, const char* expecting)
{
    Error_Report("%s argument %d incorrect type (%s) %s", BuiltinName(), index + 1, RValue_KindName(v), expecting);
}

enum class ArgNumber { Refused, Converted, Failed };

// The number readers' rule for strings and objects: a string is taken when it
// begins with a digit (with minus: also "-" and a digit), then it and objects
// go through to-number and the caller reads the result again.
ArgNumber ConvertArgNumber(const RValue* v, bool minus, bool int64Flag, RValue* number)
{
    uint32_t kind = RValue_Kind(v);
    if (kind == KIND_STRING) {
        const char* t = TextRecord_Text(v->str);
        bool digit = t[0] >= '0' && t[0] <= '9';
        bool negative = minus && t[0] == '-' && t[1] >= '0' && t[1] <= '9';
        if (!digit && !negative)
            return ArgNumber::Refused;
    } else if (kind != KIND_OBJECT) {
        return ArgNumber::Refused;
    }
    return ObjectToNumber(v, number, int64Flag) ? ArgNumber::Converted : ArgNumber::Failed;
}

} // namespace

// --- string parsers ----------------------------------------------------------------------
bool String_ParseNumber(const char* text, double* out)
{
    *out = 0;
    if (text == nullptr)
        return false;
    char* end;
    if (BeginsBinary(text)) {
        *out = static_cast<double>(strtoll_l(text + 2, &end, 2, CLocale()));
        return end != text + 2;
    }
    double d = strtod_l(text, &end, CLocale());
    if (end != text) {
        *out = d;
        return true;
    }
    if (std::strncmp(text, "ref ", 4) == 0) {
        d = strtod_l(text + 4, &end, CLocale());
        if (end != text + 4) {
            *out = d;
            return true;
        }
    }
    return false;
}

double String_ToReal(const char* text, bool report, bool* failed)
{
    double d;
    if (String_ParseNumber(text, &d))
        return d;
    if (failed != nullptr)
        *failed = true;
    if (report)
        Error_Report("unable to convert string \"%s\" to float", text != nullptr ? text : "");
    return d;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed)
{
    int64_t n = 0;
    if (text != nullptr && ParseInteger(text, &n))
        return n;
    if (failed != nullptr)
        *failed = true;
    if (report)
        Error_Report("unable to convert string \"%s\" to int64", text != nullptr ? text : "");
    return n;
}

bool String_ToBoolValue(const char* text, bool report, bool* failed)
{
    double d;
    if (String_ParseNumber(text, &d))
        return d > 0.5;
    if (text != nullptr && EqualsIgnoringCase(text, "true"))
        return true;
    if (text != nullptr && EqualsIgnoringCase(text, "false"))
        return false;
    if (failed != nullptr)
        *failed = true;
    if (report)
        Error_Report("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
    return false;
}

// --- value conversions -----------------------------------------------------------------------
double RValue_GetReal(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real;
    case KIND_STRING: {
        const char* t = StringOrNull(v);
        double d = 0;
        if (t != nullptr && !String_ParseNumber(t, &d))
            Error_Report("unable to convert string \"%s\" to number", t);
        return d;
    }
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    case KIND_INT64:
        return static_cast<double>(v->i64);
    case KIND_OBJECT: {
        RValue n;
        return ObjectToNumber(v, &n, false) ? RValue_GetReal(&n) : 0;
    }
    case KIND_UNSET:
        Error_Report("REAL argument is unset");
        return 0;
    default:
        Error_Report("REAL argument incorrect type %s", RValue_KindName(v));
        return 0;
    }
}

int32_t RValue_GetInt32(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Double_ToInt32Trunc(v->real);
    case KIND_STRING: {
        const char* t = StringOrNull(v);
        int64_t n = 0;
        if (t != nullptr && !ParseInteger(t, &n))
            Error_Report("unable to convert string \"%s\" to integer", t);
        // The C library's long is 32 bits wide there: strtol clamps to its range.
        return static_cast<int32_t>(n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n);
    }
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    case KIND_INT64:
    case KIND_PTR:
        return static_cast<int32_t>(static_cast<uint32_t>(v->i64));
    case KIND_OBJECT: {
        RValue n;
        return ObjectToNumber(v, &n, false) ? RValue_GetInt32(&n) : 0;
    }
    case KIND_ARRAY:
        Error_Report("I32 argument is array");
        return 0;
    case KIND_UNDEFINED:
        Error_Report("I32 argument is undefined");
        return 0;
    case KIND_UNSET:
        Error_Report("I32 argument is unset");
        return 0;
    default:
        Error_Report("I32 argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
        return 0;
    }
}

int64_t RValue_GetInt64(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double d = v->real;
        if (d != d)
            return 0;
        if (d == __builtin_inf())
            return INT64_MAX;
        return Double_ToInt64Trunc(d); // -infinity and the out of range give INT64_MIN
    }
    case KIND_STRING: {
        const char* t = StringOrNull(v);
        return t != nullptr ? String_ToInt64(t, true, nullptr) : 0;
    }
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    case KIND_INT64:
    case KIND_PTR:
        return v->i64;
    case KIND_OBJECT: {
        RValue n;
        return ObjectToNumber(v, &n, false) ? RValue_GetInt64(&n) : 0;
    }
    case KIND_ARRAY:
        Error_Report("INT64 argument is array");
        return 0;
    case KIND_UNDEFINED:
        Error_Report("I64 argument is undefined");
        return 0;
    case KIND_UNSET:
        Error_Report("I64 argument is unset");
        return 0;
    default:
        Error_Report("I64 argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
        return 0;
    }
}

bool RValue_GetBool(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real > 0.5;
    case KIND_STRING: {
        const char* t = StringOrNull(v);
        return t != nullptr && String_ToBoolValue(t, true, nullptr);
    }
    case KIND_INT32:
    case KIND_REF:
        return v->i32 > 0;
    case KIND_INT64:
        return v->i64 > 0;
    case KIND_OBJECT:
    case KIND_PTR:
        return v->ptr != nullptr;
    case KIND_UNDEFINED:
        return false;
    case KIND_ARRAY:
        Error_Report("bool argument is array");
        return false;
    case KIND_UNSET:
        Error_Report("bool argument is unset");
        return false;
    default:
        Error_Report("bool argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
        return false;
    }
}

void* RValue_GetPtr(const RValue* v)
{
    int64_t p;
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        p = Double_ToInt64Trunc(v->real);
        break;
    case KIND_STRING: {
        const char* t = StringOrNull(v);
        p = t != nullptr ? static_cast<int64_t>(strtoull_l(t, nullptr, 16, CLocale())) : 0;
        break;
    }
    case KIND_INT32:
    case KIND_REF:
        p = v->i32;
        break;
    case KIND_INT64:
    case KIND_OBJECT:
    case KIND_ARRAY:
    case KIND_PTR:
        p = v->i64;
        break;
    case KIND_UNDEFINED:
        Error_Report("PTR argument is undefined");
        return nullptr;
    case KIND_UNSET:
        Error_Report("PTR argument is unset");
        return nullptr;
    default:
        Error_Report("PTR argument incorrect type %d", static_cast<int>(RValue_Kind(v)));
        return nullptr;
    }
    return reinterpret_cast<void*>(static_cast<intptr_t>(p));
}

// --- raw typed memory ------------------------------------------------------------------------
const uint8_t* RValue_InitFromRaw(RValue* v, int type, const uint8_t* address)
{
    switch (type) {
    case RAW_DOUBLE: {
        double d;
        std::memcpy(&d, address, 8);
        RValue_FromReal(v, d);
        return address + 8;
    }
    case RAW_FLOAT: {
        float f;
        std::memcpy(&f, address, 4);
        RValue_FromReal(v, f);
        return address + 4;
    }
    case RAW_INT32:
    case RAW_BOOL32: {
        int32_t i;
        std::memcpy(&i, address, 4);
        RValue_FromReal(v, i);
        if (type == RAW_BOOL32)
            v->kind = KIND_BOOL;
        return address + 4;
    }
    case RAW_INT64: {
        int64_t i;
        std::memcpy(&i, address, 8);
        RValue_FromReal(v, static_cast<double>(i));
        return address + 8;
    }
    case RAW_VALUE:
        std::memcpy(static_cast<void*>(v), address, sizeof(RValue));
        return address + sizeof(RValue);
    case RAW_STRING: {
        TextRecord* record;
        std::memcpy(&record, address, sizeof record);
        RValue_Set(v, KIND_STRING, 0);
        v->str = record; // the code's constant: no count is taken
        return address + 8;
    }
    case RAW_UNDEFINED:
        RValue_Set(v, KIND_UNDEFINED, 0);
        return address;
    default:
        return address;
    }
}

void Extension_DebugPrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
    va_end(args);
    DebugLogConsole.Output("%s", text);
}

// --- argument readers ------------------------------------------------------------------------
bool RValue_GetBoolArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
        return v->real > 0.5;
    case KIND_BOOL:
        return v->real != 0; // NaN counts as true
    case KIND_INT32:
    case KIND_REF:
        return v->i32 > 0;
    case KIND_INT64:
        return v->i64 > 0;
    case KIND_PTR:
    case KIND_OBJECT:
        return v->ptr != nullptr;
    case KIND_UNDEFINED:
        return false;
    default:
        ReportArgType(v, index, "expecting a Boolean (TBGB)");
        return false;
    }
}

float RValue_GetFloatArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return static_cast<float>(v->real);
    case KIND_INT32:
    case KIND_REF:
        return static_cast<float>(v->i32);
    case KIND_INT64:
        return static_cast<float>(v->i64);
    default:
        break;
    }
    RValue n;
    switch (ConvertArgNumber(v, true, false, &n)) {
    case ArgNumber::Converted:
        return RValue_GetFloatArg(&n, 0);
    case ArgNumber::Failed:
        return 0;
    case ArgNumber::Refused:
        break;
    }
    ReportArgType(v, index, "expecting a Number (TBGF)");
    return 0;
}

double RValue_GetDoubleArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return v->real;
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    case KIND_INT64:
        return static_cast<double>(v->i64);
    default:
        break;
    }
    RValue n;
    switch (ConvertArgNumber(v, false, false, &n)) {
    case ArgNumber::Converted:
        return RValue_GetDoubleArg(&n, 0);
    case ArgNumber::Failed:
        return 0;
    case ArgNumber::Refused:
        break;
    }
    ReportArgType(v, index, "expecting a Number (TBGR)");
    return 0;
}

int32_t RValue_GetInt32Arg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Double_ToLow32(v->real);
    case KIND_INT32:
    case KIND_REF:
    case KIND_INT64:
        return static_cast<int32_t>(static_cast<uint32_t>(v->i64));
    default:
        break;
    }
    RValue n;
    switch (ConvertArgNumber(v, false, false, &n)) {
    case ArgNumber::Converted:
        return RValue_GetInt32Arg(&n, 0);
    case ArgNumber::Failed:
        return 0;
    case ArgNumber::Refused:
        break;
    }
    ReportArgType(v, index, "expecting a Number (TBGI32)");
    return 0;
}

uint32_t RValue_GetUInt32Arg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double d = v->real;
        return static_cast<uint32_t>(d < 0 ? Double_ToInt32Trunc(d) : Double_ToLow32(d));
    }
    case KIND_INT32:
    case KIND_REF:
    case KIND_INT64:
        return static_cast<uint32_t>(v->i64);
    default:
        break;
    }
    RValue n;
    switch (ConvertArgNumber(v, false, false, &n)) {
    case ArgNumber::Converted:
        return RValue_GetUInt32Arg(&n, 0);
    case ArgNumber::Failed:
        return 0;
    case ArgNumber::Refused:
        break;
    }
    ReportArgType(v, index, "expecting a Number (TBGU32)");
    return 0;
}

int64_t RValue_GetInt64Arg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return Double_ToInt64Trunc(v->real);
    case KIND_INT32:
    case KIND_REF:
        return v->i32;
    case KIND_INT64:
        return v->i64;
    default:
        break;
    }
    RValue n;
    switch (ConvertArgNumber(v, false, true, &n)) {
    case ArgNumber::Converted:
        return RValue_GetInt64Arg(&n, 0);
    case ArgNumber::Failed:
        return 0;
    case ArgNumber::Refused:
        break;
    }
    ReportArgType(v, index, "expecting a Number");
    return 0;
}

void* RValue_GetPtrArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    int64_t p;
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
        p = Double_ToInt64Trunc(v->real);
        break;
    case KIND_INT32:
    case KIND_REF:
        p = v->i32;
        break;
    case KIND_PTR:
    case KIND_INT64:
        p = v->i64;
        break;
    default:
        ReportArgType(v, index, "expecting a Number or Pointer");
        p = -1;
        break;
    }
    return reinterpret_cast<void*>(static_cast<intptr_t>(p));
}

void* RValue_GetRawPtrArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    if (RValue_Kind(v) == KIND_PTR)
        return v->ptr;
    ReportArgType(v, index, "expecting a Pointer");
    return nullptr;
}

const char* RValue_GetStringArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    switch (RValue_Kind(v)) {
    case KIND_STRING:
        return TextRecord_Text(v->str);
    case KIND_NUMBER:
    case KIND_ARRAY:
    case KIND_UNDEFINED:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF: {
        TextOutput text;
        RValue_ToString(&text, v);
        size_t length = text.start != nullptr ? static_cast<size_t>(text.position - text.start) : 0;
        char* copy = static_cast<char*>(TempArena_Alloc(length + 1));
        if (copy != nullptr) {
            if (length != 0)
                std::memcpy(copy, text.start, length);
            copy[length] = '\0';
        }
        Memory_Free(text.start);
        return copy != nullptr ? copy : EmptyText;
    }
    default:
        ReportArgType(v, index, "expecting a String (TBGS)");
        return EmptyText;
    }
}

TBObjectBase* RValue_GetStructArg(const RValue* args, int index)
{
    const RValue* v = &args[index];
    if (v->kind == KIND_OBJECT && TBObjectBase_GetKind(v->obj) != kObjectKindInstance)
        return v->obj;
    ReportArgType(v, index, "needs to be a struct");
    return nullptr;
}

RefDynamicArrayOfRValue* RValue_GetArrayArg(const RValue* args, int index, bool forWriting)
{
    const RValue* v = &args[index];
    if (RValue_Kind(v) != KIND_ARRAY) {
        Error_Report("%s :: argument %d is not an array", BuiltinName(), index);
        return nullptr;
    }
    if (forWriting && v->arr != nullptr && (v->arr->flags & kArrayImmutable) != 0) {
        Error_Report("%s :: argument %d cannot be an immutable array", BuiltinName(), index);
        return nullptr;
    }
    return v->arr;
}

RValue* RValue_GetMethodArg(RValue* args, int index, TBObjectBase* self, TBObjectBase* other)
{
    RValue* v = &args[index];
    if (!RValue_IsCallable(v)) {
        Error_Report("%s :: argument %d is neither a method or a function", BuiltinName(), index);
        return nullptr;
    }
    if (RValue_Kind(v) == KIND_OBJECT)
        return v;
    // A function index becomes an unbound method for this frame.
    RValue* method = static_cast<RValue*>(TempArena_Alloc(sizeof(RValue)));
    if (method == nullptr || g_ValueCodeHooks.builtinMethod == nullptr)
        return nullptr;
    RValue_Set(method, KIND_UNDEFINED, 0);
    RValue methodArgs[2];
    RValue_Set(&methodArgs[0], KIND_UNDEFINED, 0);
    methodArgs[1] = *v;
    g_ValueCodeHooks.builtinMethod(*method, self, other, 2, methodArgs);
    return method;
}
