#include "data/ds_map.h"

#include "data/ds_registry.h"
#include "value/convert.h"
#include "value/crc32.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {
uint32_t NumberHash(double d)
{
    uint64_t bytes;
    std::memcpy(&bytes, &d, sizeof bytes);
    return CRC32_Word(bytes);
}

static_assert(ChainedHashNode::kInlineText <= kShortBytesMost);
} // namespace

uint32_t DS_HashKey(const RValue* key)
{
    double d;
    switch (RValue_Kind(key)) {
    case KIND_NUMBER:
        return NumberHash(key->real);
    case KIND_STRING:
        return key->str != nullptr && key->str->text != nullptr ? CRC32_String(key->str->text) : 0xFFFFFFFFu;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
        return CRC32_Bytes(&key->ptr, 8);
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return 0;
    case KIND_INT32:
    case KIND_REF:
        d = key->i32;
        break;
    case KIND_INT64:
        d = static_cast<double>(key->i64);
        break;
    case KIND_BOOL:
        d = key->real;
        break;
    default:
        d = RValue_GetReal(key); // null, iterator and unknown kinds: the conversion's error
        break;
    }
    return NumberHash(d);
}

CDS_Map::CDS_Map(int32_t buckets)
{
    if (buckets < 1)
        buckets = kDefaultBuckets;
    hash.mask = buckets - 1;
    // The default table waits for the first entry: empty maps (JSON makes
    // one per "{}") cost no buckets.
    if (buckets == kDefaultBuckets)
        return;
    hash.buckets = static_cast<ChainedHashNode**>(Memory_Alloc(sizeof(ChainedHashNode*) * static_cast<size_t>(buckets), MEM_HERE, true));
    if (hash.buckets == nullptr) { // a count the memory manager cannot serve: the default
        buckets = kDefaultBuckets;
        hash.buckets = static_cast<ChainedHashNode**>(Memory_Alloc(sizeof(ChainedHashNode*) * buckets, MEM_HERE, true));
    }
    hash.mask = buckets - 1;
}

CDS_Map::~CDS_Map()
{
    Clear();
    Memory_Free(hash.buckets);
    DS_Proxy_Detach(&proxy);
}

ChainedHashNode* CDS_Map::ChainOf(uint32_t h) const
{
    return hash.buckets != nullptr ? hash.buckets[h & hash.mask] : hash.loose;
}

ChainedHashNode* CDS_Map::LastOf(ChainedHashNode* first)
{
    while (first != nullptr && first->next != nullptr)
        first = first->next;
    return first;
}

inline CDS_Map::Probe CDS_Map::ProbeOf(const RValue* key)
{
    if (RValue_Kind(key) != KIND_STRING)
        return Probe{key, nullptr, 0, DS_HashKey(key)};
    // DS_HashKey's text hash, with the length it measures kept.
    const char* text = RValue_StringText(key);
    const size_t length = std::strlen(text);
    return Probe{key, text, length, CRC32_Inline(text, length)};
}

CDS_Map::Place CDS_Map::FindNumber(const RValue* key, uint32_t h) const
{
    // A node holding a number compares as DS_Compare's two numbers, without DS_Equal's ladder of kinds.
    const double d = key->real;
    ChainedHashNode* last = nullptr;
    for (ChainedHashNode* n = ChainOf(h); n != nullptr; last = n, n = n->next)
        if (n->hash == h && (RValue_Kind(&n->entry.key) == KIND_NUMBER
                                 ? Compare_WithinEpsilon(n->entry.key.real, d, g_DSPrecision) == 0
                                 : DS_Equal(&n->entry.key, key)))
            return Place{n, last};
    return Place{nullptr, last};
}

CDS_Map::Place CDS_Map::FindNode(const Probe& probe) const
{
    if (RValue_Kind(probe.key) == KIND_NUMBER)
        return FindNumber(probe.key, probe.hash);
    ChainedHashNode* last = nullptr;
    for (ChainedHashNode* n = ChainOf(probe.hash); n != nullptr; last = n, n = n->next) {
        if (n->hash != probe.hash)
            continue;
        // Text against a short text: DS_Equal's byte comparison on the node's copy.
        if (probe.text != nullptr && n->HasTextRoom()
                ? n->textLength == probe.length && String_SameShort(n->text, probe.text, probe.length)
                : DS_Equal(&n->entry.key, probe.key))
            return Place{n, last};
    }
    return Place{nullptr, last};
}

int CDS_Map::InlineTextLength(const RValue* key)
{
    if (RValue_Kind(key) != KIND_STRING)
        return -1;
    // The text up to its first zero byte, as the comparison reads it.
    const int length = String_LengthBounded(RValue_StringText(key), ChainedHashNode::kInlineText + 1);
    return length <= ChainedHashNode::kInlineText ? length : -1;
}

void CDS_Map::CopyKeyText(ChainedHashNode* n, int length)
{
    if (length < 0) {
        n->textLength = ChainedHashNode::kNoText;
        return;
    }
    std::memcpy(n->text, RValue_StringText(&n->entry.key), static_cast<size_t>(length));
    n->textLength = static_cast<uint8_t>(length);
}

ChainedHashNode* CDS_Map::First() const
{
    if (hash.buckets == nullptr)
        return hash.loose;
    for (int32_t b = 0; b <= hash.mask; ++b)
        if (hash.buckets[b] != nullptr)
            return hash.buckets[b];
    return nullptr;
}

ChainedHashNode* CDS_Map::Last() const
{
    if (hash.buckets == nullptr)
        return LastOf(hash.loose);
    for (int32_t b = hash.mask; b >= 0; --b)
        if (hash.buckets[b] != nullptr)
            return LastOf(hash.buckets[b]);
    return nullptr;
}

ChainedHashNode* CDS_Map::Next(const ChainedHashNode* n) const
{
    if (n->next != nullptr || hash.buckets == nullptr)
        return n->next;
    for (int32_t b = static_cast<int32_t>(n->hash & hash.mask) + 1; b <= hash.mask; ++b)
        if (hash.buckets[b] != nullptr)
            return hash.buckets[b];
    return nullptr;
}

ChainedHashNode* CDS_Map::Previous(const ChainedHashNode* n) const
{
    ChainedHashNode* p = ChainOf(n->hash);
    if (p != n) {
        while (p->next != n)
            p = p->next;
        return p;
    }
    if (hash.buckets == nullptr)
        return nullptr;
    // The first of its bucket: the last node of an earlier bucket.
    for (int32_t b = static_cast<int32_t>(n->hash & hash.mask) - 1; b >= 0; --b)
        if (hash.buckets[b] != nullptr)
            return LastOf(hash.buckets[b]);
    return nullptr;
}

ChainedHashNode* CDS_Map::FindNodeByCompare(const RValue* key) const
{
    for (ChainedHashNode* n = First(); n != nullptr; n = Next(n))
        if (DS_Equal(&n->entry.key, key))
            return n;
    return nullptr;
}

ChainedHashNode* CDS_Map::NewNode(bool textRoom)
{
    ChainedHashNode*& spare = textRoom ? spareText_ : spare_;
    if (ChainedHashNode* n = spare; n != nullptr) {
        spare = n->next;
        return n;
    }
    const int32_t bytes = textRoom ? ChainedHashNode::kTextBytes : ChainedHashNode::kPlainBytes;
    // Where the node would start in the newest block (a text node on a line), or -1 when it does not fit.
    auto place = [&]() -> int32_t {
        if (blocks_ == nullptr)
            return -1;
        constexpr uintptr_t kLine = ChainedHashNode::kLineBytes;
        int32_t at = blocks_->used;
        if (textRoom)
            at += static_cast<int32_t>((kLine - reinterpret_cast<uintptr_t>(blocks_->Bytes() + at) % kLine) % kLine);
        return at + bytes <= blocks_->capacity ? at : -1;
    };
    int32_t at = place();
    if (at < 0) {
        // Room for a text node whatever the block's alignment.
        static_assert(kFirstBlockBytes >= int32_t(ChainedHashNode::kTextBytes + ChainedHashNode::kLineBytes - alignof(ChainedHashNode)));
        const int32_t capacity = blocks_ == nullptr ? kFirstBlockBytes : std::min(blocks_->capacity * 2, kMostBlockBytes);
        static_assert(sizeof(NodeBlock) % alignof(ChainedHashNode) == 0);
        auto* b = static_cast<NodeBlock*>(Memory_Alloc(sizeof(NodeBlock) + size_t(capacity), MEM_HERE, false));
        *b = NodeBlock{blocks_, capacity, 0};
        blocks_ = b;
        at = place();
    }
    auto* n = reinterpret_cast<ChainedHashNode*>(blocks_->Bytes() + at);
    blocks_->used = at + bytes;
    return n;
}

void CDS_Map::FreeBlocks()
{
    while (NodeBlock* b = blocks_) {
        blocks_ = b->older;
        Memory_Free(b);
    }
    spare_ = nullptr;
    spareText_ = nullptr;
}

ChainedHashNode* CDS_Map::Append(const RValue* key, const RValue* value, uint32_t h, ChainedHashNode* last)
{
    const int textLength = InlineTextLength(key);
    ChainedHashNode* n = NewNode(textLength >= 0);
    DS_StoreInit(&proxy, DS_KIND_MAP, this, &n->entry.key, key);
    DS_StoreInit(&proxy, DS_KIND_MAP, this, &n->entry.value, value);
    CopyKeyText(n, textLength);
    n->hash = h;
    n->next = nullptr;
    ++hash.count;
    const uint32_t bucket = h & uint32_t(hash.mask);
    if (hash.buckets == nullptr) {
        if (hash.count <= kLooseLimit || !MakeBuckets()) {
            // In the loose chain after the last entry of its bucket or an earlier one.
            ChainedHashNode* after = nullptr;
            for (ChainedHashNode* p = hash.loose; p != nullptr && (p->hash & uint32_t(hash.mask)) <= bucket; p = p->next)
                after = p;
            ChainedHashNode*& link = after != nullptr ? after->next : hash.loose;
            n->next = link;
            link = n;
            return n;
        }
        last = LastOf(hash.buckets[bucket]); // the chain is new
    }
    (last != nullptr ? last->next : hash.buckets[bucket]) = n;
    return n;
}

CDS_Map::Appender::~Appender() { Memory_Free(lasts_); }

void CDS_Map::Appender::Add(const RValue* key, const RValue* value, uint32_t h)
{
    ChainedHash& hash = map_.hash;
    if (hash.buckets != nullptr && lasts_ == nullptr) {
        lasts_ = static_cast<ChainedHashNode**>(Memory_Alloc(sizeof(ChainedHashNode*) * (size_t(hash.mask) + 1), MEM_HERE, false));
        for (int32_t b = 0; lasts_ != nullptr && b <= hash.mask; ++b)
            lasts_[b] = LastOf(hash.buckets[b]);
    }
    if (hash.buckets == nullptr || lasts_ == nullptr) { // the loose chain, or no memory for the last nodes
        map_.Append(key, value, h, hash.buckets != nullptr ? LastOf(hash.buckets[h & hash.mask]) : nullptr);
        return;
    }
    ChainedHashNode*& last = lasts_[h & hash.mask];
    last = map_.Append(key, value, h, last);
}

bool CDS_Map::MakeBuckets()
{
    hash.buckets = static_cast<ChainedHashNode**>(
        Memory_Alloc(sizeof(ChainedHashNode*) * (size_t(hash.mask) + 1), MEM_HERE, true));
    if (hash.buckets == nullptr)
        return false;
    // The chain is in bucket order: each bucket's nodes lie together in it, in their order.
    ChainedHashNode* last = nullptr;
    for (ChainedHashNode* n = hash.loose; n != nullptr;) {
        ChainedHashNode* next = n->next;
        const uint32_t bucket = n->hash & uint32_t(hash.mask);
        n->next = nullptr;
        (last != nullptr && (last->hash & uint32_t(hash.mask)) == bucket ? last->next : hash.buckets[bucket]) = n;
        last = n;
        n = next;
    }
    hash.loose = nullptr;
    return true;
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const Probe probe = ProbeOf(key);
    const Place place = FindNode(probe);
    if (place.node != nullptr)
        return false;
    Append(key, value, probe.hash, place.before);
    return true;
}

bool CDS_Map::AddKeyValue(const char* key, double number, const char* text)
{
    RValue k, v;
    RValue_CreateString(&k, key);
    if (text != nullptr)
        RValue_CreateString(&v, text);
    else
        RValue_FromReal(&v, number);
    bool added = Add(&k, &v);
    RValue_FreeIfRef(&k);
    RValue_FreeIfRef(&v);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    // Vectors, accessors, null, iterators, unset and unknown kinds.
    constexpr uint32_t kIllegal = (1u << KIND_VEC3) | (1u << KIND_VEC4) | (1u << KIND_VEC44) | (1u << KIND_ACCESSOR) |
                                  (1u << KIND_NULL) | (1u << KIND_ITERATOR);
    uint32_t kind = RValue_Kind(key);
    if (kind > KIND_REF || ((kIllegal >> kind) & 1) != 0) {
        Error_Report("Illegal key type for ds_map");
        return;
    }
    const Probe probe = ProbeOf(key);
    const auto [n, before] = FindNode(probe);
    if (n == nullptr) {
        if (out != nullptr)
            RValue_CopyInit(out, value);
        Append(key, value, probe.hash, before);
        return;
    }
    if (out != nullptr)
        RValue_CopyInit(out, &n->entry.value);
    DS_StoreAssign(&proxy, DS_KIND_MAP, this, &n->entry.key, key);
    // An equal key; a node without room for a copy stays without one.
    CopyKeyText(n, n->HasTextRoom() ? InlineTextLength(&n->entry.key) : -1);
    DS_StoreAssign(&proxy, DS_KIND_MAP, this, &n->entry.value, value);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    const Probe probe = ProbeOf(key);
    const auto [n, before] = FindNode(probe);
    if (n == nullptr) {
        Append(key, value, probe.hash, before);
        return false;
    }
    DS_StoreAssign(&proxy, DS_KIND_MAP, this, &n->entry.value, value);
    return true;
}

DS_MapEntry* CDS_Map::Find(const RValue* key) const
{
    // A number key straight to its chain: the lookups scripts make most.
    ChainedHashNode* n =
        (RValue_Kind(key) == KIND_NUMBER ? FindNumber(key, NumberHash(key->real)) : FindNode(ProbeOf(key))).node;
    return n != nullptr ? &n->entry : nullptr;
}

void CDS_Map::Delete(const RValue* key)
{
    const Probe probe = ProbeOf(key);
    const auto [n, before] = FindNode(probe);
    if (n == nullptr)
        return;
    (before != nullptr ? before->next : hash.buckets != nullptr ? hash.buckets[probe.hash & hash.mask] : hash.loose) = n->next;
    --hash.count;
    DS_ReleaseSlot(&n->entry.key);
    DS_ReleaseSlot(&n->entry.value);
    ChainedHashNode*& spare = n->HasTextRoom() ? spareText_ : spare_;
    n->next = spare;
    spare = n;
}

DS_MapEntry* CDS_Map::FindFirst() const
{
    ChainedHashNode* n = First();
    return n != nullptr ? &n->entry : nullptr;
}

DS_MapEntry* CDS_Map::FindLast() const
{
    ChainedHashNode* n = Last();
    return n != nullptr ? &n->entry : nullptr;
}

DS_MapEntry* CDS_Map::FindNext(const RValue* key) const
{
    ChainedHashNode* n = FindNodeByCompare(key);
    n = n != nullptr ? Next(n) : nullptr;
    return n != nullptr ? &n->entry : nullptr;
}

DS_MapEntry* CDS_Map::FindPrevious(const RValue* key) const
{
    ChainedHashNode* n = FindNodeByCompare(key);
    n = n != nullptr ? Previous(n) : nullptr;
    return n != nullptr ? &n->entry : nullptr;
}

void CDS_Map::FreeNodes(bool destroyNested)
{
    // The loose chain first (empty once the buckets exist), then the buckets.
    for (int32_t b = -1; b <= (hash.buckets != nullptr ? hash.mask : -1); ++b) {
        ChainedHashNode*& first = b >= 0 ? hash.buckets[b] : hash.loose;
        for (ChainedHashNode* n = first; n != nullptr;) {
            ChainedHashNode* next = n->next;
            if (destroyNested)
                DS_DestroyNested(&n->entry.value);
            DS_ReleaseSlot(&n->entry.key);
            DS_ReleaseSlot(&n->entry.value);
            n = next;
        }
        first = nullptr;
    }
    hash.count = 0;
    FreeBlocks();
}

void CDS_Map::Clear()
{
    DsMutexGuard lock;
    bool wasClearing = clearing;
    clearing = true;
    FreeNodes(true);
    clearing = wasClearing;
    DS_Proxy_Detach(&proxy);
}

void CDS_Map::Assign(const CDS_Map* source)
{
    if (source == this)
        return;
    FreeNodes(false);
    if (source->proxy != nullptr && proxy == nullptr)
        proxy = DS_Proxy_Create(DS_KIND_MAP, this);
    Appender append(*this);
    for (ChainedHashNode* n = source->First(); n != nullptr; n = source->Next(n))
        append.Add(&n->entry.key, &n->entry.value, n->hash);
}

// --- the runner's own map operations ----------------------------------------------------
int DS_Map_CreateWithPairs(int n, ...)
{
    DsMutexGuard lock;
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, n);
    for (int i = 0; i < n; ++i) {
        const char* key = va_arg(args, const char*);
        double number = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, number, text);
    }
    va_end(args);
    int id = DS_Map_NewIndex();
    g_DSMaps.slots[id] = map;
    return id;
}

CDS_Map* DS_Map_Get(int id)
{
    DsMutexGuard lock;
    return g_DSMaps.Get(id);
}

namespace {
bool AddNumberKind(int id, const char* key, double value, uint32_t kind)
{
    if (key == nullptr)
        return false;
    CDS_Map* map = DS_Map_Get(id);
    if (map == nullptr)
        return false;
    RValue k, v;
    RValue_CreateString(&k, key);
    RValue_FromReal(&v, value);
    v.kind = kind;
    map->Add(&k, &v);
    RValue_FreeIfRef(&k);
    return true;
}
} // namespace

bool DS_Map_AddReal(int id, const char* key, double value) { return AddNumberKind(id, key, value, KIND_NUMBER); }
bool DS_Map_AddBool(int id, const char* key, bool value) { return AddNumberKind(id, key, value ? 1.0 : 0.0, KIND_BOOL); }
