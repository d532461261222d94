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

namespace {
// Puts the node at the end of a bucket's chain (see ChainedHashNode).
void LinkAtEnd(ChainedHashNode*& first, ChainedHashNode* n)
{
    n->next = nullptr;
    if (first == nullptr) {
        n->prev = n;
        first = n;
        return;
    }
    ChainedHashNode* last = first->prev;
    last->next = n;
    n->prev = last;
    first->prev = n;
}
} // namespace

ChainedHashNode* CDS_Map::ChainOf(uint32_t h) const
{
    return hash.buckets != nullptr ? hash.buckets[h & hash.mask] : hash.loose.head;
}

CDS_Map::Probe CDS_Map::ProbeOf(const RValue* key)
{
    if (RValue_Kind(key) != KIND_STRING)
        return Probe{key, nullptr, 0, DS_HashKey(key)};
    // DS_HashKey's text hash, with the length it measures kept.
    const char* text = RValue_StringText(key);
    const size_t length = std::strlen(text);
    return Probe{key, text, length, CRC32_Bytes(text, static_cast<int>(length))};
}

ChainedHashNode* CDS_Map::FindNumber(const RValue* key, uint32_t h) const
{
    // A node holding a number compares as DS_Compare's two numbers, without DS_Equal's ladder of kinds.
    const double d = key->real;
    for (ChainedHashNode* n = ChainOf(h); n != nullptr; n = n->next)
        if (n->hash == h && (RValue_Kind(&n->entry.key) == KIND_NUMBER
                                 ? Compare_WithinEpsilon(n->entry.key.real, d, g_DSPrecision) == 0
                                 : DS_Equal(&n->entry.key, key)))
            return n;
    return nullptr;
}

ChainedHashNode* CDS_Map::FindNode(const Probe& probe) const
{
    if (RValue_Kind(probe.key) == KIND_NUMBER)
        return FindNumber(probe.key, probe.hash);
    for (ChainedHashNode* n = ChainOf(probe.hash); n != nullptr; n = n->next) {
        if (n->hash != probe.hash)
            continue;
        // Text against a short text: DS_Equal's byte comparison on the node's copy.
        if (probe.text != nullptr && n->HasTextRoom()) {
            if (n->textLength == probe.length && String_SameShort(n->text, probe.text, probe.length))
                return n;
        } else if (DS_Equal(&n->entry.key, probe.key)) {
            return n;
        }
    }
    return nullptr;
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
        return hash.loose.head;
    for (int32_t b = 0; b <= hash.mask; ++b)
        if (hash.buckets[b] != nullptr)
            return hash.buckets[b];
    return nullptr;
}

ChainedHashNode* CDS_Map::Last() const
{
    if (hash.buckets == nullptr)
        return hash.loose.tail;
    for (int32_t b = hash.mask; b >= 0; --b)
        if (hash.buckets[b] != nullptr)
            return hash.buckets[b]->prev;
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
    if (hash.buckets == nullptr || n != hash.buckets[n->hash & hash.mask])
        return n->prev;
    // The first of its bucket: the last node of an earlier bucket.
    for (int32_t b = static_cast<int32_t>(n->hash & hash.mask) - 1; b >= 0; --b)
        if (hash.buckets[b] != nullptr)
            return hash.buckets[b]->prev;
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
    if (blocks_ == nullptr || blocks_->capacity - blocks_->used < bytes) {
        const int32_t capacity = blocks_ == nullptr ? kFirstBlockBytes : std::min(blocks_->capacity * 2, kMostBlockBytes);
        static_assert(sizeof(NodeBlock) % alignof(ChainedHashNode) == 0);
        auto* b = static_cast<NodeBlock*>(Memory_Alloc(sizeof(NodeBlock) + size_t(capacity), MEM_HERE, false));
        *b = NodeBlock{blocks_, capacity, 0};
        blocks_ = b;
    }
    auto* n = reinterpret_cast<ChainedHashNode*>(blocks_->Bytes() + blocks_->used);
    blocks_->used += bytes;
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

void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t h)
{
    const int textLength = InlineTextLength(key);
    ChainedHashNode* n = NewNode(textLength >= 0);
    DS_StoreInit(&proxy, DS_KIND_MAP, this, &n->entry.key, key);
    DS_StoreInit(&proxy, DS_KIND_MAP, this, &n->entry.value, value);
    CopyKeyText(n, textLength);
    n->hash = h;
    n->next = nullptr;
    ++hash.count;
    if (hash.buckets == nullptr && (hash.count <= kLooseLimit || !MakeBuckets())) {
        // In the loose chain after the last entry of its bucket or an earlier one.
        ChainedHashNode* after = hash.loose.tail;
        while (after != nullptr && (after->hash & uint32_t(hash.mask)) > (h & uint32_t(hash.mask)))
            after = after->prev;
        n->prev = after;
        n->next = after != nullptr ? after->next : hash.loose.head;
        (after != nullptr ? after->next : hash.loose.head) = n;
        (n->next != nullptr ? n->next->prev : hash.loose.tail) = n;
        return;
    }
    LinkAtEnd(hash.buckets[h & hash.mask], n);
}

bool CDS_Map::MakeBuckets()
{
    hash.buckets = static_cast<ChainedHashNode**>(
        Memory_Alloc(sizeof(ChainedHashNode*) * (size_t(hash.mask) + 1), MEM_HERE, true));
    if (hash.buckets == nullptr)
        return false;
    // The chain is in bucket order: each node goes to the end of its bucket.
    for (ChainedHashNode* n = hash.loose.head; n != nullptr;) {
        ChainedHashNode* next = n->next;
        LinkAtEnd(hash.buckets[n->hash & uint32_t(hash.mask)], n);
        n = next;
    }
    hash.loose = ChainedHashBucket{nullptr, nullptr};
    return true;
}

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const Probe probe = ProbeOf(key);
    if (FindNode(probe) != nullptr)
        return false;
    Append(key, value, probe.hash);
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
    ChainedHashNode* n = FindNode(probe);
    if (n == nullptr) {
        if (out != nullptr)
            RValue_CopyInit(out, value);
        Append(key, value, probe.hash);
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
    ChainedHashNode* n = FindNode(probe);
    if (n == nullptr) {
        Append(key, value, probe.hash);
        return false;
    }
    DS_StoreAssign(&proxy, DS_KIND_MAP, this, &n->entry.value, value);
    return true;
}

DS_MapEntry* CDS_Map::Find(const RValue* key) const
{
    // A number key straight to its chain: the lookups scripts make most.
    ChainedHashNode* n = RValue_Kind(key) == KIND_NUMBER ? FindNumber(key, NumberHash(key->real)) : FindNode(ProbeOf(key));
    return n != nullptr ? &n->entry : nullptr;
}

void CDS_Map::Delete(const RValue* key)
{
    const Probe probe = ProbeOf(key);
    const uint32_t h = probe.hash;
    ChainedHashNode* n = FindNode(probe);
    if (n == nullptr)
        return;
    if (hash.buckets == nullptr) {
        ChainedHashBucket& bucket = hash.loose;
        (n->prev != nullptr ? n->prev->next : bucket.head) = n->next;
        (n->next != nullptr ? n->next->prev : bucket.tail) = n->prev;
    } else {
        ChainedHashNode*& first = hash.buckets[h & hash.mask];
        if (n == first) {
            first = n->next;
            if (first != nullptr)
                first->prev = n->prev; // the chain's last node
        } else {
            n->prev->next = n->next;
            (n->next != nullptr ? n->next->prev : first->prev) = n->prev;
        }
    }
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
        ChainedHashNode*& first = b >= 0 ? hash.buckets[b] : hash.loose.head;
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
    hash.loose.tail = nullptr;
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
    for (ChainedHashNode* n = source->First(); n != nullptr; n = source->Next(n))
        Append(&n->entry.key, &n->entry.value, n->hash);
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
