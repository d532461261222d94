// The script map: a chained hash with a fixed number of buckets (256 unless
// ds_map_create asks for another) that never rehashes, so entries never move
// and iteration (bucket by bucket, each chain in insertion order) is stable
// while the map only grows.
#pragma once

#include "data/ds_value.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct DS_MapEntry {
    RValue key;
    RValue value;
};

// A chain node; its entry lives inline (one block per entry). Chains link
// forward only: what walks back (the previous entry, a delete) walks its
// chain from the bucket, and adds find their chain's last node on the walk
// that tells them the key is absent.
//
// A text key of up to kInlineText bytes also keeps a copy of its bytes here
// (`textLength` its length, else kNoText): a lookup by text then answers from
// the node alone, without reading the key's text record and its text, two
// more memory misses on a large map read out of order. Only such a node has
// room for the copy (kTextBytes, one cache line, and it starts on one: a
// lookup reads one line for each node it meets); the others end before it
// (kPlainBytes), so a map of numbers stays small.
struct ChainedHashNode {
    static constexpr int kInlineText = 19;
    static constexpr uint8_t kNoText = 0xFF;
    static constexpr size_t kLineBytes = 64;
    DS_MapEntry entry;
    ChainedHashNode* next;
    uint32_t hash;
    uint8_t textLength;
    char text[kInlineText]; // in text nodes only
    static constexpr size_t kTextBytes = 64;
    static constexpr size_t kPlainBytes = 48;
    bool HasTextRoom() const { return textLength <= kInlineText; }
};
static_assert(sizeof(ChainedHashNode) == ChainedHashNode::kTextBytes && ChainedHashNode::kTextBytes == ChainedHashNode::kLineBytes);
static_assert(offsetof(ChainedHashNode, text) <= ChainedHashNode::kPlainBytes &&
              ChainedHashNode::kPlainBytes % alignof(ChainedHashNode) == 0);

struct ChainedHash {
    ChainedHashNode** buckets = nullptr; // each bucket's first node
    int32_t mask = 0; // bucket count - 1
    int32_t count = 0;
    // A default map's few first entries wait without the bucket array (2 KiB,
    // which JSON's many small maps would each pay): one chain in iteration
    // order, by bucket and then by insertion, moved into the buckets once it
    // would pass kLooseLimit entries.
    ChainedHashNode* loose = nullptr;
};

// The key hash: CRC-32 (no final inversion) of a number's 8 bytes, of a
// string's text, of a reference's address; numeric kinds hash as their value
// as a number, so int32 5, int64 5 and the number 5 are one key.
uint32_t DS_HashKey(const RValue* key);

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 256;
    static constexpr int32_t kLooseLimit = 8;
    // A bucket count below 1, or one the memory manager cannot serve, gives
    // the default; the count is used as a mask plus one, so powers of two
    // spread best.
    explicit CDS_Map(int32_t buckets = kDefaultBuckets);
    ~CDS_Map(); // Clear (with the nested destroy), then the buckets and the proxy go
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // False, changing nothing, when the key is present; any key kind.
    bool Add(const RValue* key, const RValue* value);
    // Adds of keys the caller knows are absent (a JSON object's members,
    // already unique; a copy's entries): no lookup, which a map of many keys
    // pays per key as its fixed buckets fill. It keeps each chain's last
    // node while it lives (the chains link forward only), so the map takes
    // no other change meanwhile.
    class Appender {
    public:
        explicit Appender(CDS_Map& map) : map_(map) {}
        ~Appender();
        Appender(const Appender&) = delete;
        Appender& operator=(const Appender&) = delete;
        void Add(const RValue* key, const RValue* value) { Add(key, value, DS_HashKey(key)); }
        void Add(const RValue* key, const RValue* value, uint32_t h);

    private:
        CDS_Map& map_;
        ChainedHashNode** lasts_ = nullptr; // each bucket's last node, from the first add the buckets take
    };
    // A new string key with a string copy of text when given, else the number.
    bool AddKeyValue(const char* key, double number, const char* text);
    // Keys of the vector, accessor, null, iterator and unset kinds are a script
    // error ("Illegal key type for ds_map"). Present: out (when given) takes a
    // copy of the old value, then key and value are replaced. Absent: out takes
    // a copy of the new value and the entry is appended.
    void Set(const RValue* key, const RValue* value, RValue* out);
    // Absent: Add, false. Present: the value is replaced, true.
    bool Replace(const RValue* key, const RValue* value);
    DS_MapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // Removes the entry; a container its value names is left alone.
    void Delete(const RValue* key);
    int32_t Size() const { return hash.count; }
    bool Empty() const { return hash.count == 0; }
    DS_MapEntry* FindFirst() const;
    DS_MapEntry* FindLast() const;
    // The entry after (before) the first one, in iteration order, whose key
    // compares equal to the key; the hash is not tested, so this is a walk.
    DS_MapEntry* FindNext(const RValue* key) const;
    DS_MapEntry* FindPrevious(const RValue* key) const;
    // Under DsMutex: destroys the lists and maps that marked values name,
    // releases every entry and detaches the proxy; the buckets stay.
    void Clear();
    // The entries become copies of the source's, in its iteration order.
    void Assign(const CDS_Map* source);

    // Visits every entry in iteration order.
    template <class F>
    void ForEach(F&& visit) const
    {
        if (hash.buckets == nullptr)
            for (ChainedHashNode* n = hash.loose; n != nullptr; n = n->next)
                visit(n->entry);
        for (int32_t b = 0; hash.buckets != nullptr && b <= hash.mask; ++b)
            for (ChainedHashNode* n = hash.buckets[b]; n != nullptr; n = n->next)
                visit(n->entry);
    }

    std::string WriteToString() const;
    bool ReadFromString(const char* text);

    ChainedHash hash;
    bool clearing = false; // set while Clear runs (the nested-destroy guard)
    DS_GCProxy* proxy = nullptr;

private:
    // The map's nodes live in blocks of its own, each twice the last (up to
    // kMostBlockBytes), handed out in turn: entries added one after another
    // lie one after another in memory whatever the memory manager's pools
    // held before, so lookups in the order of insertion read memory in
    // order; a node with room for a text starts on a cache line. A deleted
    // entry's node waits on the spare list of its size for the next add; the
    // blocks go when the map is emptied.
    struct NodeBlock {
        NodeBlock* older;
        int32_t capacity; // bytes
        int32_t used;
        char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr int32_t kFirstBlockBytes = 2 * ChainedHashNode::kTextBytes;
    static constexpr int32_t kMostBlockBytes = 4096 * ChainedHashNode::kTextBytes;
    ChainedHashNode* NewNode(bool textRoom);
    void FreeBlocks();
    NodeBlock* blocks_ = nullptr; // the newest first
    ChainedHashNode* spare_ = nullptr; // linked through next
    ChainedHashNode* spareText_ = nullptr; // nodes with room for a text

    // A key ready for the chain walk: its hash, and for a text key its text
    // and length, each found once.
    struct Probe {
        const RValue* key;
        const char* text; // null for keys of other kinds
        size_t length;
        uint32_t hash;
    };
    static Probe ProbeOf(const RValue* key);
    // The key's node and the node before it in its chain (null for the
    // first); when the key is absent, no node and the chain's last node
    // (null for an empty chain), after which an add links the new one.
    struct Place {
        ChainedHashNode* node;
        ChainedHashNode* before;
    };
    Place FindNode(const Probe& probe) const;
    // FindNode of a key of the number kind whose hash is h.
    Place FindNumber(const RValue* key, uint32_t h) const;
    // The node's copy of its key's text after the key is stored: length is
    // InlineTextLength of the key, or -1 for no copy.
    static void CopyKeyText(ChainedHashNode* n, int length);
    // The length of a text key a node keeps a copy of, else -1.
    static int InlineTextLength(const RValue* key);
    ChainedHashNode* FindNodeByCompare(const RValue* key) const;
    ChainedHashNode* First() const;
    ChainedHashNode* Last() const;
    ChainedHashNode* Next(const ChainedHashNode* n) const;
    ChainedHashNode* Previous(const ChainedHashNode* n) const;
    // Appends a node of copies and returns it; the caller knows the key is
    // absent and gives its chain's last node (FindNode's `before`), which
    // the loose chain does not need.
    ChainedHashNode* Append(const RValue* key, const RValue* value, uint32_t h, ChainedHashNode* last);
    // The first node of the chain that holds (or would hold) entries of hash h.
    ChainedHashNode* ChainOf(uint32_t h) const;
    // The last node of the chain that starts at first; null for none.
    static ChainedHashNode* LastOf(ChainedHashNode* first);
    // Moves the loose chain into a new bucket array; false when there is no memory for it.
    bool MakeBuckets();
    void FreeNodes(bool destroyNested);
};

// Builds a 256-bucket map from n triples (key text, number, value text or
// null) under DsMutex, skipping repeated keys, and stores it at a new map id,
// which it returns. How the runner hands asynchronous results to scripts.
int DS_Map_CreateWithPairs(int n, ...);
// Add of the key with a number (or a bool) to the map at id; false for a
// missing key text or a map id that is not live, else true (also when the
// key was present).
bool DS_Map_AddReal(int id, const char* key, double value);
bool DS_Map_AddBool(int id, const char* key, bool value);
CDS_Map* DS_Map_Get(int id); // read under DsMutex; null when not live
