// The string built-ins. Positions that scripts give and get count characters
// from 1; searches compare bytes at character starts only.
#include "builtins/string_builtins.h"

#include "builtins/array_builtins.h"
#include "builtins/math_group.h"
#include "builtins/utf8.h"
#include "core/instance.h"
#include "value/array.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/object_runtime.h"
#include "value/value_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A value's text as the string conversion makes it.
std::string ValueText(const RValue* v)
{
    if (RValue_Kind(v) == KIND_STRING)
        return RValue_StringText(v);
    TextOutput out;
    RValue_ToString(&out, v);
    std::string text = out.start != nullptr ? std::string(out.start, out.position) : std::string();
    Memory_Free(out.start);
    return text;
}

inline const char* Text(RValue* args, int i) { return RValue_GetStringArg(args, i); }

void SetText(RValue& result, const char* text, size_t length)
{
    std::string copy(text, length); // RValue_SetString takes a zero-terminated text
    RValue_SetString(&result, copy.c_str());
}
void SetText(RValue& result, const std::string& text) { RValue_SetString(&result, text.c_str()); }

// The position of character n (from 1) of the text, or null when the text has fewer than n - 1
// characters; position n = length + 1 is the terminator.
const char* CharPosition(const char* text, int64_t n)
{
    const char* p = text;
    for (int64_t i = 1; i < n; ++i) {
        if (*p == '\0')
            return nullptr;
        p = UTF8_Next(p);
    }
    return p;
}

bool MatchAt(const char* p, const char* sub, size_t subLength) { return std::strncmp(p, sub, subLength) == 0; }

// Character positions (from 1) where sub begins, first to last, calling found(position) until it returns false.
template <class Found>
void ForEachMatch(const char* text, const char* sub, Found found)
{
    const size_t subLength = std::strlen(sub);
    const size_t textLength = std::strlen(text);
    int64_t position = 1;
    for (const char* p = text; *p != '\0' && size_t(p - text) + subLength <= textLength; p = UTF8_Next(p), ++position)
        if (MatchAt(p, sub, subLength) && !found(position, p))
            return;
}

int64_t FirstPosition(const char* sub, const char* text, int64_t from)
{
    if (*sub == '\0')
        return *text != '\0' || from <= 1 ? std::max<int64_t>(from, 1) : 0;
    int64_t result = 0;
    ForEachMatch(text, sub, [&](int64_t position, const char*) {
        if (position < from)
            return true;
        result = position;
        return false;
    });
    return result;
}

int64_t LastPosition(const char* sub, const char* text, int64_t upTo)
{
    int64_t result = 0;
    ForEachMatch(text, sub, [&](int64_t position, const char*) {
        if (position > upTo)
            return false;
        result = position;
        return true;
    });
    return result;
}

// The method for a string built-in's walk: each character as a one-character string with its position.
void CallWithChar(CInstance* self, CInstance* other, const RValue* method, const char* c, size_t length,
                  int64_t position)
{
    RValue args[2];
    std::string one(c, length);
    RValue_CreateString(&args[0], one.c_str());
    RValue_FromReal(&args[1], double(position));
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    struct Release {
        RValue* a;
        RValue* r;
        ~Release()
        {
            RValue_FreeIfRef(&a[0]);
            RValue_FreeIfRef(r);
        }
    } release{args, &result};
    Call_IfMethod(self, other, &result, method, 2, args);
}

// string_trim and its forms: their names and the texts of their messages.
struct TrimNames {
    const char* name;
    const char* countMessage;
    const char* arrayMessage;
};

void Trim(RValue& result, int argc, RValue* args, bool start, bool end, const TrimNames& names)
{
    if (argc != 1 && argc != 2) {
        Error_Report("%s", names.countMessage);
        return;
    }
    const char* text = Text(args, 0);
    size_t from = 0;
    size_t to = std::strlen(text);
    if (argc == 1) {
        if (start)
            while (from < to && UTF8_IsSpace(text + from))
                from = UTF8_Next(text + from) - text;
        if (end) {
            // Walk forward remembering where the trailing run of white space began.
            size_t runStart = to;
            for (size_t p = from; p < to; p = UTF8_Next(text + p) - text) {
                if (!UTF8_IsSpace(text + p))
                    runStart = to;
                else if (runStart == to)
                    runStart = p;
            }
            to = runStart;
        }
        SetText(result, text + from, to - from);
        return;
    }
    const RefDynamicArrayOfRValue* strings = RValue_Kind(&args[1]) == KIND_ARRAY ? args[1].arr : nullptr;
    int cut = 0;
    if (strings != nullptr && start)
        cut = String_TrimStartBy(text, strings);
    std::string rest = cut >= 0 ? std::string(text + cut) : std::string();
    int keep = static_cast<int>(rest.size());
    if (strings != nullptr && cut >= 0 && end)
        keep = String_TrimEndBy(rest.c_str(), strings);
    if (strings == nullptr || cut < 0 || keep < 0) {
        Error_Report("%s", names.arrayMessage);
        return;
    }
    SetText(result, rest.c_str(), keep);
}

// string_split and string_split_ext: the pieces between delimiters.
void Split(RValue& result, int argc, RValue* args, const std::vector<std::string>& delimiters)
{
    const char* text = Text(args, 0);
    const bool removeEmpty = argc > 2 && RValue_GetBool(&args[2]);
    const int64_t maxSplits = argc > 3 ? RValue_GetInt64Arg(args, 3) : INT32_MAX;
    bool anyDelimiter = false;
    for (const std::string& d : delimiters)
        anyDelimiter |= !d.empty();
    std::vector<std::string> pieces;
    if ((argc > 3 && maxSplits <= 0) || !anyDelimiter) {
        pieces.emplace_back(text);
    } else {
        const size_t length = std::strlen(text);
        size_t cut = 0;
        int64_t splits = 0;
        for (size_t p = 0; p < length && splits < maxSplits;) {
            const std::string* match = nullptr;
            bool fits = false;
            for (const std::string& d : delimiters) {
                if (d.empty() || p + d.size() > length)
                    continue;
                fits = true;
                if (std::memcmp(text + p, d.data(), d.size()) == 0) {
                    match = &d;
                    break;
                }
            }
            if (!fits)
                break;
            if (match == nullptr) {
                p = UTF8_Next(text + p) - text;
                continue;
            }
            if (!(removeEmpty && p == cut))
                pieces.emplace_back(text + cut, p - cut);
            p += match->size();
            cut = p;
            ++splits;
        }
        if (!(removeEmpty && cut == length))
            pieces.emplace_back(text + cut);
    }
    RefDynamicArrayOfRValue* array = RefArray_Create();
    array->owner = g_CurrentArrayOwner;
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = array;
    if (pieces.empty() || !array->Resize(static_cast<int32_t>(pieces.size())))
        return;
    for (size_t i = pieces.size(); i-- > 0;)
        RValue_CreateString(&array->items[i], pieces[i].c_str());
}

// The texts of all the array's elements.
std::vector<std::string> ItemTexts(const RefDynamicArrayOfRValue* a)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; a != nullptr && i < a->length; ++i)
        texts.push_back(ValueText(&a->items[i]));
    return texts;
}

// The texts of the elements an array walk visits; false when argument arrayIndex is no array.
bool WalkTexts(int argc, RValue* args, int arrayIndex, const char* message, std::vector<std::string>* out)
{
    if (RValue_Kind(&args[arrayIndex]) != KIND_ARRAY) {
        Error_Report("%s", message);
        return false;
    }
    RefDynamicArrayOfRValue* a = args[arrayIndex].arr;
    const int32_t n = a != nullptr ? a->length : 0;
    const ArrayWalk w = Array_WalkArgs(n, argc, args, arrayIndex + 1);
    for (int32_t k = 0; k < w.count; ++k)
        out->push_back(ValueText(&a->items[w.At(k)]));
    return true;
}

std::string Join(const std::vector<std::string>& texts, const char* delimiter)
{
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i != 0)
            out += delimiter;
        out += texts[i];
    }
    return out;
}

template <class Keep>
void Filter(RValue& result, RValue* args, Keep keep)
{
    std::string out;
    for (const char* p = Text(args, 0); *p != '\0'; ++p)
        if (keep(static_cast<unsigned char>(*p)))
            out += *p;
    SetText(result, out);
}

template <bool Lower>
void MapCase(RValue& result, RValue* args)
{
    const char* text = Text(args, 0);
    std::string out;
    out.reserve(std::strlen(text));
    for (const char* p = text; *p != '\0';) {
        uint32_t c = UTF8_DecodeNext(p);
        if (Lower ? UTF8_IsUpper(c) : UTF8_IsLower(c))
            c = Lower ? UTF8_ToLower(c) : UTF8_ToUpper(c);
        char buffer[4];
        char* o = buffer;
        UTF8_PutChar(o, c);
        out.append(buffer, o);
    }
    SetText(result, out);
}

bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Formatted texts are bounded: a width or precision from a script cannot ask for gigabytes.
constexpr int kMaxFormatWidth = 4096;
constexpr int kMaxFormatDecimals = 340;
// string_repeat's longest result in bytes.
constexpr int64_t kMaxRepeatBytes = INT32_MAX;

} // namespace

// --- helpers ------------------------------------------------------------------------------------
std::string String_FormatPlaceholders(const char* pattern, const std::vector<std::string>& texts)
{
    if (texts.empty())
        return pattern;
    std::string out;
    out.reserve(128);
    const char* copied = pattern;
    for (const char* p = pattern; *p != '\0';) {
        if (*p == '{') {
            // "{i}" with i written as the placeholder table writes it: no sign, no leading zero.
            const char* q = p + 1;
            size_t index = 0;
            bool digits = false;
            while (IsDigit(static_cast<unsigned char>(*q)) && index < texts.size() && !(digits && index == 0)) {
                index = index * 10 + size_t(*q - '0');
                digits = true;
                ++q;
            }
            if (digits && *q == '}' && index < texts.size()) {
                out.append(copied, p);
                out += texts[index];
                p = copied = q + 1;
                continue;
            }
        }
        p = UTF8_Next(p);
        while (*p != '\0' && *p != '{')
            ++p;
    }
    out += copied;
    return out;
}

std::string String_Replace(const char* text, const char* substring, const char* replacement, bool all)
{
    if (*substring == '\0')
        return text;
    std::string out;
    out.reserve(256);
    const char* copied = text;
    bool done = false;
    ForEachMatch(text, substring, [&](int64_t, const char* at) {
        if (at < copied) // inside the previous match
            return true;
        out.append(copied, at);
        out += replacement;
        copied = at + std::strlen(substring);
        done = true;
        return all;
    });
    (void)done;
    out += copied;
    return out;
}

namespace {
// The text's start offset (or, fromEnd, its end) once the array's strings are
// taken off that side, the first that matches each time, until none does; -1
// when an element is no string.
int TrimBy(const char* text, const RefDynamicArrayOfRValue* strings, bool fromEnd)
{
    const int32_t n = strings != nullptr ? strings->length : 0;
    for (int32_t i = 0; i < n; ++i)
        if (RValue_Kind(&strings->items[i]) != KIND_STRING)
            return -1;
    size_t at = 0, end = std::strlen(text);
    for (bool removed = true; removed;) {
        removed = false;
        for (int32_t i = 0; i < n && !removed; ++i) {
            const char* s = RValue_StringText(&strings->items[i]);
            const size_t sl = std::strlen(s);
            if (sl != 0 && sl <= end - at && std::memcmp(fromEnd ? text + end - sl : text + at, s, sl) == 0) {
                if (fromEnd)
                    end -= sl;
                else
                    at += sl;
                removed = true;
            }
        }
    }
    return static_cast<int>(fromEnd ? end : at);
}
} // namespace

int String_TrimStartBy(const char* text, const RefDynamicArrayOfRValue* strings)
{
    return TrimBy(text, strings, false);
}

int String_TrimEndBy(const char* text, const RefDynamicArrayOfRValue* strings)
{
    return TrimBy(text, strings, true);
}

// --- conversion and formatting ---------------------------------------------------------------------
void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0) {
        RValue_SetString(&result, "");
        return;
    }
    if (RValue_Kind(&args[0]) == KIND_UNSET)
        Error_Report("STRING argument is unset");
    if (argc > 1 && RValue_Kind(&args[0]) == KIND_STRING) {
        std::vector<std::string> texts;
        for (int i = 1; i < argc; ++i)
            texts.emplace_back(Text(args, i));
        SetText(result, String_FormatPlaceholders(RValue_StringText(&args[0]), texts));
        return;
    }
    SetText(result, ValueText(&args[0]));
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_Kind(&args[0]) != KIND_STRING) {
        Error_Report("string_ext :: argument 0 is not a string");
        return;
    }
    if (RValue_Kind(&args[1]) != KIND_ARRAY) {
        Error_Report("string_ext :: argument 1 is not an array");
        return;
    }
    SetText(result, String_FormatPlaceholders(RValue_StringText(&args[0]), ItemTexts(args[1].arr)));
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (RValue_Kind(&args[0]) == KIND_STRING) {
        RValue_FreeIfRef(&result);
        RValue_CopyInit(&result, &args[0]);
        return;
    }
    const int32_t total = RValue_GetInt32Arg(args, 1);
    const int32_t decimals = RValue_GetInt32Arg(args, 2);
    const double x = RValue_GetDoubleArg(args, 0);
    const int t = std::min(std::max(total, 0), kMaxFormatWidth);
    const int d = std::min(std::max(decimals, 0), kMaxFormatDecimals);
    const int width = decimals > 0 ? d + t + 1 : t;
    const int length = std::snprintf(nullptr, 0, "%*.*f", width, d, x);
    std::string out(length > 0 ? size_t(length) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, "%*.*f", width, d, x);
    SetText(result, out);
}

// --- characters and bytes ----------------------------------------------------------------------------
void F_Chr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const uint32_t c = static_cast<uint32_t>(RValue_GetInt32Arg(args, 0));
    char buffer[5] = {};
    char* o = buffer;
    if (c != 0)
        UTF8_PutChar(o, c);
    SetText(result, buffer, o - buffer);
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char c[2] = {static_cast<char>(RValue_GetInt32Arg(args, 0) & 0xFF), '\0'};
    RValue_SetString(&result, c);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, UTF8_Decode(Text(args, 0)));
}

void F_StringLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, UTF8_Length(Text(args, 0)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_FromReal(&result, double(std::strlen(Text(args, 0))));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = Text(args, 0);
    const int64_t length = int64_t(std::strlen(text));
    const int64_t i = std::clamp<int64_t>(int64_t(RValue_GetInt32Arg(args, 1)) - 1, 0, std::max<int64_t>(length - 1, 0));
    RValue_FromReal(&result, length == 0 ? 0 : static_cast<unsigned char>(text[i])); // the empty text has no byte: 0
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::string text = Text(args, 0);
    const int64_t i = int64_t(RValue_GetInt32Arg(args, 1)) - 1;
    const int32_t byte = RValue_GetInt32Arg(args, 2);
    if (i < 0 || i >= int64_t(text.size())) {
        SetText(result, text);
        Error_Report("string_set_byte_at : index beyond end of string");
        return;
    }
    text[size_t(i)] = static_cast<char>(byte & 0xFF);
    SetText(result, text.c_str(), text.size()); // a zero byte ends the text there
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* p = CharPosition(Text(args, 0), std::max<int64_t>(RValue_GetInt32Arg(args, 1), 1));
    if (p == nullptr || *p == '\0')
        RValue_SetString(&result, "");
    else
        SetText(result, p, UTF8_Next(p) - p);
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* p = CharPosition(Text(args, 0), std::max<int64_t>(RValue_GetInt32Arg(args, 1), 1));
    RValue_FromReal(&result, p == nullptr ? -1.0 : double(UTF8_Decode(p)));
}

// --- pieces ---------------------------------------------------------------------------------------------
void F_StringCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = Text(args, 0);
    const int32_t index = RValue_GetInt32Arg(args, 1);
    const int32_t count = RValue_GetInt32Arg(args, 2);
    const char* from = CharPosition(text, std::max(index, 1));
    if (from == nullptr || *from == '\0' || count <= 0) {
        RValue_SetString(&result, "");
        return;
    }
    const char* to = from;
    for (int32_t i = 0; i < count && *to != '\0'; ++i)
        to = UTF8_Next(to);
    SetText(result, from, to - from);
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = Text(args, 0);
    const int32_t index = RValue_GetInt32Arg(args, 1);
    const int32_t count = RValue_GetInt32Arg(args, 2);
    const char* from = index >= 1 ? CharPosition(text, index) : nullptr;
    if (from == nullptr || *from == '\0' || count <= 0) {
        RValue_SetString(&result, text);
        return;
    }
    const char* to = from;
    for (int32_t i = 0; i < count && *to != '\0'; ++i)
        to = UTF8_Next(to);
    std::string out(text, from);
    out += to;
    SetText(result, out);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string sub = Text(args, 0);
    const char* text = Text(args, 1);
    const char* at = CharPosition(text, std::max(RValue_GetInt32Arg(args, 2), 1));
    if (at == nullptr)
        at = text + std::strlen(text);
    std::string out(text, at);
    out += sub;
    out += at;
    SetText(result, out);
}

// --- searches -------------------------------------------------------------------------------------------
void F_StringPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string sub = Text(args, 0);
    RValue_FromReal(&result, double(FirstPosition(sub.c_str(), Text(args, 1), 1)));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string sub = Text(args, 0);
    const std::string text = Text(args, 1);
    const int32_t start = RValue_GetInt32Arg(args, 2);
    RValue_FromReal(&result, start < 0 ? 0.0 : double(FirstPosition(sub.c_str(), text.c_str(), std::max(start, 1))));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string sub = Text(args, 0);
    RValue_FromReal(&result, double(LastPosition(sub.c_str(), Text(args, 1), INT64_MAX)));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string sub = Text(args, 0);
    const std::string text = Text(args, 1);
    const int32_t start = RValue_GetInt32Arg(args, 2);
    RValue_FromReal(&result, start < 0 ? 0.0 : double(LastPosition(sub.c_str(), text.c_str(), start)));
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string sub = Text(args, 0);
    int64_t count = 0;
    if (!sub.empty())
        ForEachMatch(Text(args, 1), sub.c_str(), [&](int64_t, const char*) { return ++count, true; });
    RValue_FromReal(&result, double(count));
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = Text(args, 0);
    const std::string sub = Text(args, 1);
    SetText(result, String_Replace(text.c_str(), sub.c_str(), Text(args, 2), false));
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = Text(args, 0);
    const std::string sub = Text(args, 1);
    SetText(result, String_Replace(text.c_str(), sub.c_str(), Text(args, 2), true));
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = Text(args, 0);
    const std::string part = Text(args, 1);
    RValue_FromBool(&result, text.compare(0, part.size(), part) == 0 && part.size() <= text.size());
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = Text(args, 0);
    const std::string part = Text(args, 1);
    RValue_FromBool(&result, part.size() <= text.size() && text.compare(text.size() - part.size(), part.size(), part) == 0);
}

// --- whole-text changes ---------------------------------------------------------------------------------
void F_StringRepeat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = Text(args, 0);
    const int32_t n = RValue_GetInt32Arg(args, 1);
    if (n <= 0 || text.empty()) {
        RValue_SetString(&result, "");
        return;
    }
    if (int64_t(text.size()) * n > kMaxRepeatBytes) {
        RValue_SetString(&result, "");
        Error_Report("string_repeat :: result is too long");
        return;
    }
    std::string out;
    out.reserve(text.size() * size_t(n));
    for (int32_t i = 0; i < n; ++i)
        out += text;
    SetText(result, out);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int, RValue* args) { MapCase<true>(result, args); }
void F_StringUpper(RValue& result, CInstance*, CInstance*, int, RValue* args) { MapCase<false>(result, args); }
void F_StringLetters(RValue& result, CInstance*, CInstance*, int, RValue* args) { Filter(result, args, IsLetter); }
void F_StringDigits(RValue& result, CInstance*, CInstance*, int, RValue* args) { Filter(result, args, IsDigit); }
void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Filter(result, args, [](unsigned char c) { return IsLetter(c) || IsDigit(c); });
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::string out;
    for (const char* p = Text(args, 0); *p != '\0'; ++p) {
        if (*p != '#')
            out += *p;
        else if (!out.empty() && out.back() == '\\')
            out.back() = '#';
        else
            out += "\r\n";
    }
    SetText(result, out);
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, true, false,
         {"string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments",
          "string_trim_start :: argument1 should be an array of strings"});
}
void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, false, true,
         {"string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments",
          "string_trim_end :: argument1 should be an array of strings"});
}
void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, true, true,
         {"string_trim", "string_trim :: function expects either 1 or 2 arguments",
          "string_trim :: argument1 should be an array of strings"});
}

// --- splitting and joining --------------------------------------------------------------------------------
void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Split(result, argc, args, {argc > 1 ? Text(args, 1) : ""});
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || RValue_Kind(&args[1]) != KIND_ARRAY) {
        Error_Report("string_split_ext :: argument 1 is not an array");
        return;
    }
    Split(result, argc, args, ItemTexts(args[1].arr));
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i)
        texts.emplace_back(Text(args, i));
    SetText(result, argc > 0 ? Join(texts, Text(args, 0)) : std::string());
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<std::string> texts;
    if (argc >= 2 && !WalkTexts(argc, args, 1, "string_build_ext :: argument 1 is not an array", &texts))
        return;
    SetText(result, argc >= 2 ? Join(texts, Text(args, 0)) : std::string());
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        Error_Report("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    std::string out;
    for (int i = 0; i < argc; ++i)
        out += Text(args, i);
    SetText(result, out);
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<std::string> texts;
    if (argc < 1 || !WalkTexts(argc, args, 0, "string_build_ext :: argument 0 is not an array", &texts))
        return;
    SetText(result, Join(texts, ""));
}

void F_StringForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const std::string text = Text(args, 0);
    const RValue* method = RValue_GetMethodArg(args, 1, self, other);
    if (method == nullptr)
        return;
    // The character starts, so the walk can go either way.
    std::vector<size_t> starts;
    for (const char* p = text.c_str(); *p != '\0'; p = UTF8_Next(p))
        starts.push_back(size_t(p - text.c_str()));
    const int32_t c = static_cast<int32_t>(starts.size());
    starts.push_back(text.size());
    double position = argc > 2 ? RValue_GetDoubleArg(args, 2) : 1.0;
    if (position > 0)
        position -= 1;
    const double length = argc > 3 ? RValue_GetDoubleArg(args, 3) : double(c);
    ArrayWalk w = Array_Walk(c, position, length);
    if (length < 0 && position >= c && c >= 0 && std::fabs(length) >= 1) // a backward walk from the end
        CallWithChar(self, other, method, "", 0, int64_t(c) + 1);
    for (int32_t k = 0; k < w.count; ++k) {
        const int32_t i = w.At(k);
        CallWithChar(self, other, method, text.c_str() + starts[i], starts[i + 1] - starts[i], int64_t(i) + 1);
    }
}
