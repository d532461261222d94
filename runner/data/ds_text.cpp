#include "data/ds_text.h"

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queue.h"
#include "value/console.h"
#include "value/memory.h"
#include "value/text.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// --- writing ----------------------------------------------------------------------------
namespace {
// The arrays being written, outermost first: an array met again inside
// itself (or nested past kDSMaxValueDepth) is written empty.
struct WritePath {
    const RefDynamicArrayOfRValue* arrays[kDSMaxValueDepth];
    int depth = 0;
    bool Enter(const RefDynamicArrayOfRValue* a)
    {
        if (depth >= kDSMaxValueDepth)
            return false;
        for (int i = 0; i < depth; ++i)
            if (arrays[i] == a)
                return false;
        arrays[depth++] = a;
        return true;
    }
};

void Write(Stream* s, const RValue* v, WritePath& path)
{
    uint32_t kind = v->kind & KIND_MASK; // the nesting marks are not written
    Stream_WriteInt(s, static_cast<int32_t>(kind));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        Stream_WriteDouble(s, v->real);
        return;
    case KIND_STRING:
        Stream_WriteString(s, v->str != nullptr ? v->str->text : nullptr);
        return;
    case KIND_ARRAY: {
        // A missing array is written as length 0.
        const RefDynamicArrayOfRValue* a = v->arr;
        if (a == nullptr || !path.Enter(a)) {
            Stream_WriteInt(s, 0);
            return;
        }
        Stream_WriteInt(s, a->length);
        for (int32_t i = 0; i < a->length; ++i)
            Write(s, &a->items[i], path);
        --path.depth;
        return;
    }
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        Stream_WriteInt64(s, v->i64);
        return;
    case KIND_INT32:
        Stream_WriteInt(s, v->i32);
        return;
    case KIND_UNDEFINED:
        return;
    default:
        DebugLogConsole.Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(v->kind));
        return;
    }
}

template <class F>
std::string WriteText(int header, F&& body)
{
    Stream s;
    Stream_Init(&s, 64);
    Stream_WriteInt(&s, header);
    body(&s);
    return Stream_ToHex(&s);
}

void WriteValues(Stream* s, const RValue* items, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        WriteValue(s, &items[i]);
}
} // namespace

void WriteValue(Stream* stream, const RValue* v)
{
    WritePath path;
    Write(stream, v, path);
}

namespace {
// A list or a stack: the count, then the values from slot 0.
template <class C>
std::string WriteCounted(const C* c, int container)
{
    return WriteText(container * 100 + 3, [c](Stream* s) {
        Stream_WriteInt(s, c->count);
        WriteValues(s, c->items, c->count);
    });
}
} // namespace

std::string CDS_List::WriteToString() const { return WriteCounted(this, DS_TEXT_LIST); }
std::string CDS_Stack::WriteToString() const { return WriteCounted(this, DS_TEXT_STACK); }

std::string CDS_Queue::WriteToString() const
{
    return WriteText(DS_TEXT_QUEUE * 100 + 3, [this](Stream* s) {
        Stream_WriteInt(s, tail);
        Stream_WriteInt(s, head);
        Stream_WriteInt(s, capacity);
        WriteValues(s, items, capacity);
    });
}

std::string CDS_Priority::WriteToString() const
{
    return WriteText(DS_TEXT_PRIORITY * 100 + 3, [this](Stream* s) {
        Stream_WriteInt(s, count);
        WriteValues(s, priorities, count);
        WriteValues(s, values, count);
    });
}

std::string CDS_Map::WriteToString() const
{
    return WriteText(DS_TEXT_MAP * 100 + 3, [this](Stream* s) {
        Stream_WriteInt(s, Size());
        ForEach([s](const DS_MapEntry& e) {
            WriteValue(s, &e.key);
            WriteValue(s, &e.value);
        });
    });
}

std::string CDS_Grid::WriteToString() const
{
    return WriteText(DS_TEXT_GRID * 100 + 3, [this](Stream* s) {
        Stream_WriteInt(s, width);
        Stream_WriteInt(s, height);
        if (CellCount() > 0)
            for (int32_t x = 0; x < width; ++x)
                for (int32_t y = 0; y < height; ++y)
                {
                    RValue scratch;
                    WriteValue(s, View(Index(x, y), &scratch));
                }
    });
}

// --- reading ----------------------------------------------------------------------------
int DS_ReadMode(int version, bool legacy) { return legacy ? DS_READ_LEGACY : version; }

bool DSTextReader::Header(int container, bool legacy, int* mode)
{
    // Read wide: any header word, 0x80000000 included, is refused, not wrapped.
    const int64_t version = int64_t(Field()) - int64_t(container) * 100;
    if (version < 1 || version > 3)
        return false;
    *mode = DS_ReadMode(int(version), legacy);
    return true;
}

bool DSTextReader::Holds(int64_t n, int mode)
{
    // A value is at least its kind; a legacy one its kind, double and string length.
    int64_t least = mode == DS_READ_LEGACY ? 16 : 4;
    return n >= 0 && n <= Left() / least;
}

bool DSTextReader::Need(int64_t n)
{
    if (Left() < n)
        ok_ = false;
    return ok_;
}

int32_t DSTextReader::Int() { return Need(4) ? Stream_ReadInt(&stream_) : 0; }
double DSTextReader::Double() { return Need(8) ? Stream_ReadDouble(&stream_) : 0.0; }

bool DSTextReader::Text(RValue* v)
{
    int32_t n = Int();
    if (n < 0 || !Need(n))
        return ok_ = false;
    std::string text(static_cast<size_t>(n), '\0');
    Stream_Read(&stream_, text.data(), n);
    RValue_CreateString(v, text.c_str());
    return true;
}

bool DSTextReader::Items(RValue* v, int32_t n, int mode, int depth)
{
    if (!ok_ || depth > kDSMaxValueDepth || !Holds(n, mode))
        return ok_ = false;
    RefDynamicArrayOfRValue* a = RefArray_Create();
    RValue_Set(v, KIND_ARRAY, 0);
    v->arr = a;
    if (n > 0) {
        a->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * static_cast<size_t>(n), MEM_HERE, true));
        a->length = n;
    }
    // The new array is the collector's context while its elements are stored.
    for (int32_t i = 0; i < n; ++i) {
        RValue item;
        bool read = mode < 0 ? Items(&item, Int(), -mode, depth + 1) : Value(&item, mode, depth + 1);
        {
            GCContextScope context(RefArray_Object(a));
            RValue_CopyInit(&a->items[i], &item);
        }
        RValue_FreeIfRef(&item);
        if (!read || !ok_)
            return ok_ = false;
    }
    return true;
}

bool DSTextReader::Array(RValue* v, int mode, int depth)
{
    int32_t n = Int();
    if (!ok_)
        return false;
    // Version 3: a length and the values. Version 2: the same after n = 1,
    // otherwise n rows (each a length and values), as an array of arrays.
    // Version 1: always rows. A negative mode reads rows of that mode.
    if (mode == DS_READ_V3)
        return Items(v, n, mode, depth);
    if (mode == DS_READ_V2 && n == 1)
        return Items(v, Int(), mode, depth);
    return Items(v, n, -mode, depth);
}

bool DSTextReader::Value(RValue* v, int mode, int depth)
{
    RValue_Set(v, KIND_UNDEFINED, 0);
    if (mode == DS_READ_LEGACY) {
        // Kind, double and string are always there; the string stands for a
        // string kind, the double for every other.
        int32_t kind = Int();
        double d = Double();
        RValue text;
        if (!Text(&text))
            return false;
        if (kind == KIND_STRING)
            *v = text;
        else {
            RValue_FreeIfRef(&text);
            RValue_FromReal(v, d);
        }
        return ok_;
    }
    int32_t kind = Int();
    if (!ok_)
        return false;
    if (mode == DS_READ_V1) {
        switch (kind) {
        case KIND_NUMBER:
            RValue_FromReal(v, Double());
            return ok_;
        case KIND_STRING:
            return Text(v);
        case KIND_ARRAY:
            return Array(v, mode, depth);
        case KIND_UNDEFINED:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
            // No payload: the kind with a zero payload. Kinds that would refer
            // to something (or carry marks) read as undefined instead.
            RValue_Set(v, static_cast<uint32_t>(kind), 0);
            return true;
        default:
            return true;
        }
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        RValue_FromReal(v, Double());
        v->kind = static_cast<uint32_t>(kind);
        return ok_;
    case KIND_STRING:
        return Text(v);
    case KIND_ARRAY:
        return Array(v, mode, depth);
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        if (!Need(8))
            return false;
        RValue_Set(v, static_cast<uint32_t>(kind), Stream_ReadInt64(&stream_));
        return true;
    case KIND_INT32:
        RValue_Set(v, KIND_INT32, 0);
        v->i32 = Int();
        return ok_;
    case KIND_UNDEFINED:
        return true;
    default:
        DebugLogConsole.Output("Attempting to ReadValue for unsupported type %d\n", kind);
        return true;
    }
}

namespace {
// Values read ahead of the container's change; whatever is left is released.
class ValueBuffer {
public:
    explicit ValueBuffer(int64_t n) : n_(n), items_(n > 0 ? new RValue[static_cast<size_t>(n)] : nullptr)
    {
        for (int64_t i = 0; i < n_; ++i)
            RValue_Set(&items_[i], KIND_UNDEFINED, 0);
    }
    ~ValueBuffer() { DS_ReleaseValues(items_.get(), n_); }
    ValueBuffer(const ValueBuffer&) = delete;
    ValueBuffer& operator=(const ValueBuffer&) = delete;

    bool Read(DSTextReader& r, int mode)
    {
        for (int64_t i = 0; i < n_; ++i)
            if (!r.ReadValue(&items_[i], mode))
                return false;
        return true;
    }
    RValue* operator[](int64_t i) { return &items_[i]; }

private:
    int64_t n_;
    std::unique_ptr<RValue[]> items_;
};

// Stores copies of the read values into slots that hold nothing.
template <class C>
void StoreAll(C* c, int kind, RValue* slots, ValueBuffer& read, int64_t first, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        DS_StoreInit(&c->proxy, kind, c, &slots[i], read[first + i]);
}

// A container's text read ahead of any change: its header, its count fields
// and then the values those fields call for (valueCount gives -1 for fields
// it refuses). The values are there only when every one of them was.
struct TextBody {
    int mode = DS_READ_V3;
    int32_t fields[3] = {};
    std::unique_ptr<ValueBuffer> values;
};

bool ReadBody(const char* text, int container, bool legacy, int fieldCount, int64_t (*valueCount)(const int32_t*),
              TextBody* body)
{
    DSTextReader r(text);
    if (!r.Header(container, legacy, &body->mode))
        return false;
    for (int i = 0; i < fieldCount; ++i)
        body->fields[i] = r.Field();
    int64_t n = valueCount(body->fields);
    if (!r.Holds(n, body->mode))
        return false;
    body->values = std::make_unique<ValueBuffer>(n);
    return body->values->Read(r, body->mode);
}

int64_t FirstField(const int32_t* f) { return f[0]; }
int64_t TwiceFirstField(const int32_t* f) { return 2 * static_cast<int64_t>(f[0]); }

// A list or a stack: a count, then that many values.
template <class C>
bool ReadCounted(C* c, int kind, int container, const char* text, bool legacy)
{
    TextBody body;
    if (!ReadBody(text, container, legacy, 1, FirstField, &body))
        return false;
    int32_t n = body.fields[0];
    c->Clear();
    if (!DS_Reserve(&c->items, &c->capacity, n))
        return false;
    StoreAll(c, kind, c->items, *body.values, 0, n);
    c->count = n;
    return true;
}
} // namespace

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    return ReadCounted(this, DS_KIND_LIST, DS_TEXT_LIST, text, legacy);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    return ReadCounted(this, DS_KIND_STACK, DS_TEXT_STACK, text, legacy);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    // Tail, head and capacity; every slot up to the capacity follows.
    TextBody body;
    auto slots = [](const int32_t* f) -> int64_t { return 0 <= f[1] && f[1] <= f[0] && f[0] <= f[2] ? f[2] : -1; };
    if (!ReadBody(text, DS_TEXT_QUEUE, legacy, 3, slots, &body))
        return false;
    int32_t n = body.fields[2];
    Clear();
    if (!DS_Reserve(&items, &capacity, n))
        return false;
    StoreAll(this, DS_KIND_QUEUE, items, *body.values, 0, n);
    tail = body.fields[0];
    head = body.fields[1];
    return true;
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    // A count; that many priorities, then that many values.
    TextBody body;
    if (!ReadBody(text, DS_TEXT_PRIORITY, legacy, 1, TwiceFirstField, &body))
        return false;
    int32_t n = body.fields[0];
    Clear();
    if (!Reserve(n))
        return false;
    StoreAll(this, DS_KIND_PRIORITY, priorities, *body.values, 0, n);
    StoreAll(this, DS_KIND_PRIORITY, values, *body.values, n, n);
    count = n;
    return true;
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    // Width and height; the cells follow column by column.
    TextBody body;
    auto cells = [](const int32_t* f) -> int64_t { return f[0] > 0 && f[1] > 0 ? int64_t(f[0]) * f[1] : 0; };
    if (!ReadBody(text, DS_TEXT_GRID, legacy, 2, cells, &body))
        return false;
    int32_t w = body.fields[0], h = body.fields[1];
    SetSize(w, h);
    if (CellCount() != cells(body.fields))
        return false; // no cells to be had
    int64_t i = 0;
    for (int32_t x = 0; x < width && CellCount() > 0; ++x)
        for (int32_t y = 0; y < height; ++y)
            Put(Index(x, y), (*body.values)[i++]);
    return true;
}

namespace {
// Pair texts are written with capital digits, and only those are read.
int HexDigit(char c) { return c >= 'a' ? -1 : Text_HexDigit(c); }

// One side of a pair-text entry: a string as hexadecimal pairs up to the next
// ":" or "," or the end, or a number as the 16 digits of its 8 bytes, most
// significant first.
bool ReadPairSide(const char** cursor, bool isString, RValue* v)
{
    const char* p = *cursor;
    if (isString) {
        std::string text;
        for (; *p != '\0' && *p != ':' && *p != ','; p += 2) {
            int hi = HexDigit(p[0]), lo = hi >= 0 ? HexDigit(p[1]) : -1;
            if (lo < 0)
                return false;
            text.push_back(static_cast<char>(hi * 16 + lo));
        }
        RValue_CreateString(v, text.c_str());
    } else {
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i, ++p) {
            int d = HexDigit(*p);
            if (d < 0)
                return false;
            bits = bits << 4 | static_cast<uint64_t>(d);
        }
        RValue_FromReal(v, std::bit_cast<double>(bits));
    }
    *cursor = p;
    return true;
}

// "flag:key:value" entries, one separator between them; bit 0 of the flag
// digit makes the key a string, bit 1 the value.
bool ReadPairText(CDS_Map* map, const char* p)
{
    struct Pair {
        RValue key, value;
    };
    std::vector<Pair> pairs;
    auto releaseAll = [&pairs] {
        for (Pair& e : pairs) {
            RValue_FreeIfRef(&e.key);
            RValue_FreeIfRef(&e.value);
        }
    };
    bool ok = true;
    while (ok && *p != '\0') {
        int flag = *p - '0';
        Pair e;
        RValue_Set(&e.key, KIND_UNDEFINED, 0);
        RValue_Set(&e.value, KIND_UNDEFINED, 0);
        ok = flag >= 0 && flag <= 3 && p[1] == ':';
        p += ok ? 2 : 0;
        ok = ok && ReadPairSide(&p, (flag & 1) != 0, &e.key) && *p == ':';
        p += ok ? 1 : 0;
        ok = ok && ReadPairSide(&p, (flag & 2) != 0, &e.value);
        pairs.push_back(e);
        if (ok && *p != '\0')
            ++p; // the separator
    }
    if (ok)
        for (Pair& e : pairs)
            map->Add(&e.key, &e.value);
    releaseAll();
    return ok;
}
} // namespace

bool CDS_Map::ReadFromString(const char* text)
{
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0')
        return false;
    if (text[1] == ':')
        return ReadPairText(this, text);
    // A count, then key, value, key, value, ...; a repeated key keeps its first entry.
    TextBody body;
    if (!ReadBody(text, DS_TEXT_MAP, false, 1, TwiceFirstField, &body))
        return false;
    for (int64_t i = 0; i < body.fields[0]; ++i)
        Add((*body.values)[2 * i], (*body.values)[2 * i + 1]);
    return true;
}
