// The runner's hash maps and growable lists.
//
// One open-addressing map serves every key kind: a power-of-two slot array of
// {value, key, stored hash} entries, the stored hash being the key's hash with
// the top bit cleared and 0 marking an empty slot. Probing is linear with
// Robin Hood displacement, so a search stops as soon as its own distance
// passes the resident entry's; removal shifts the following run back by one.
// The map doubles at the insert that finds the used count past 0.6 of the
// slots. Maps have no lock: each owner guards its own.
#pragma once

#include "value/memory.h"

#include <cstdint>
#include <cstring>

// MurmurHash3 (x86, 32 bits, seed 0) over the text without its terminator.
uint32_t String_Hash(const char* text);
// The same over a text whose length the caller has (no terminator read).
uint32_t String_HashOfLength(const char* text, size_t length);

// 1 + key x 0x9E3779B1 modulo 2^32, that is 1 - key x 1640531535.
inline uint32_t Hash_IntKey(int32_t key)
{
    return 1u + static_cast<uint32_t>(key) * 0x9E3779B1u;
}

inline uint32_t Hash_PointerKey(const void* key)
{
    return 1u + 7u * static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 6);
}

struct HashIntKey {
    using Key = int32_t;
    static uint32_t Hash(Key key) { return Hash_IntKey(key); }
    static bool Equal(Key a, Key b) { return a == b; }
};

template <class T>
struct HashPointerKey {
    using Key = T*;
    static uint32_t Hash(Key key) { return Hash_PointerKey(key); }
    static bool Equal(Key a, Key b) { return a == b; }
};

// Texts are compared by content; the map does not own them.
struct HashStringKey {
    using Key = const char*;
    static uint32_t Hash(Key key) { return String_Hash(key); }
    static bool Equal(Key a, Key b) { return std::strcmp(a, b) == 0; }
};

// A slot: the key and the value, the one of the stricter alignment first,
// then the stored hash, so that no padding lies between them: a map of
// texts to ints takes 16 bytes a slot, not 24 (a look reads fewer lines, a
// new map clears a third less).
template <class Key, class Value, bool KeyFirst = (alignof(Key) >= alignof(Value))>
struct CHashMapEntry {
    Key key;
    Value value;
    uint32_t hash; // 0: empty
};
template <class Key, class Value>
struct CHashMapEntry<Key, Value, false> {
    Value value;
    Key key;
    uint32_t hash; // 0: empty
};

template <class KeyTraits, class Value>
struct CHashMap {
    using Key = typename KeyTraits::Key;
    using Entry = CHashMapEntry<Key, Value>;
    static Entry MakeEntry(Key key, Value value, uint32_t hash)
    {
        Entry e{};
        e.key = key;
        e.value = value;
        e.hash = hash;
        return e;
    }
    // Called with an entry's key and value when it is removed or replaced.
    using RemoveCallback = void (*)(Key key, Value value);

    int32_t slotCount = 0; // a power of two
    int32_t used = 0;
    int32_t mask = 0;
    int32_t threshold = 0; // (int)(slot count x 0.6)
    Entry* entries = nullptr;
    RemoveCallback onRemove = nullptr;

    static uint32_t StoredHash(Key key) { return StoredHashOf(KeyTraits::Hash(key)); }
    // The stored form of a key's hash worked out by the caller (KeyTraits::Hash's answer).
    static uint32_t StoredHashOf(uint32_t keyHash)
    {
        // A key whose hash would be stored as 0 would read as an empty slot
        // and vanish; it is stored as 1 instead.
        uint32_t hash = keyHash & 0x7FFFFFFFu;
        return hash != 0 ? hash : 1u;
    }

    // Fresh zeroed entries for the given power-of-two slot count.
    bool Init(int32_t slots)
    {
        Entry* fresh = static_cast<Entry*>(Memory_Alloc(sizeof(Entry) * size_t(slots), MEM_HERE, true));
        if (fresh == nullptr)
            return false;
        Memory_Free(entries);
        entries = fresh;
        SetSize(slots);
        used = 0;
        return true;
    }

    // Empty over entries the caller keeps, for a map that never grows past
    // them (its inserts stay within the threshold) and is never freed.
    void InitOver(Entry* storage, int32_t slots)
    {
        std::memset(static_cast<void*>(storage), 0, sizeof(Entry) * size_t(slots));
        entries = storage;
        SetSize(slots);
        used = 0;
    }

    void Free()
    {
        Memory_Free(entries);
        entries = nullptr;
        slotCount = used = mask = threshold = 0;
    }

    // Room for `wanted` entries in all without a rebuild on the way: the
    // size inserting them one by one from eight slots would end at. It never
    // shrinks; the caller bounds a count read from outside.
    bool Reserve(int32_t wanted)
    {
        int32_t slots = slotCount > 8 ? slotCount : 8;
        while (slots < (1 << 29) && wanted - 1 > static_cast<int32_t>(static_cast<float>(slots) * 0.6f))
            slots *= 2;
        if (entries == nullptr)
            return Init(slots);
        return slots == slotCount || Rebuild(slots);
    }

    // Empties every entry and keeps the size.
    void Clear()
    {
        if (entries != nullptr)
            std::memset(static_cast<void*>(entries), 0, sizeof(Entry) * size_t(slotCount));
        used = 0;
    }

    Entry* Find(Key key) const { return FindHashed(key, StoredHash(key)); }
    // Find with the key's StoredHash given.
    Entry* FindHashed(Key key, uint32_t hash) const
    {
        if (entries == nullptr)
            return nullptr;
        int32_t position, distance;
        return Probe(key, hash, position, distance);
    }

    // Inserts or replaces; answers the key's entry (null when out of memory).
    Entry* Insert(Key key, Value value) { return InsertHashed(key, StoredHash(key), value); }
    // Insert with the key's StoredHash given.
    Entry* InsertHashed(Key key, uint32_t hash, Value value)
    {
        if (entries == nullptr && !Init(8))
            return nullptr;
        if (used > threshold)
            Rebuild(slotCount * 2); // on failure the map stays as it is while it has room
        if (used >= slotCount)
            return nullptr;
        return Place(MakeEntry(key, value, hash));
    }

    // The key's entry, else one made for it in the same probe: make() gives
    // the value (called only when the key is absent; a null entry back when
    // make() fails or memory runs out). The map grows and places entries
    // exactly as Insert does, so iteration order is the same.
    template <class Make>
    Entry* FindOrInsert(Key key, Make&& make)
    {
        return FindOrInsertHashed(key, StoredHash(key), make);
    }

    // The same with the key's StoredHash given: a caller that enters the
    // same names on every load keeps their hashes instead of rereading the texts.
    template <class Make>
    Entry* FindOrInsertHashed(Key key, uint32_t hash, Make&& make)
    {
        if (entries == nullptr && !Init(8))
            return nullptr;
        int32_t position, distance;
        if (Entry* e = Probe(key, hash, position, distance))
            return e;
        Value value{};
        if (!make(value))
            return nullptr;
        if (used > threshold) {
            Rebuild(slotCount * 2); // on failure the map stays as it is while it has room
            if (used >= slotCount)
                return nullptr;
            return Place(MakeEntry(key, value, hash));
        }
        // The probe stopped where Insert's walk would start moving entries:
        // the key is absent, so the walk carries on from here.
        return PlaceFrom(MakeEntry(key, value, hash), position, distance);
    }

    bool Remove(Key key)
    {
        Entry* e = Find(key);
        if (e == nullptr)
            return false;
        if (onRemove != nullptr)
            onRemove(e->key, e->value);
        int32_t hole = static_cast<int32_t>(e - entries);
        for (;;) {
            int32_t next = (hole + 1) & mask;
            Entry& n = entries[next];
            if (n.hash == 0 || (static_cast<int32_t>(n.hash) & mask) == next)
                break;
            entries[hole] = n;
            hole = next;
        }
        entries[hole] = Entry{};
        --used;
        return true;
    }

    // Re-inserts every entry into a fresh array of the given size (grow or shrink).
    bool Rebuild(int32_t slots)
    {
        Entry* fresh = static_cast<Entry*>(Memory_Alloc(sizeof(Entry) * size_t(slots), MEM_HERE, true));
        if (fresh == nullptr)
            return false;
        Entry* old = entries;
        int32_t oldCount = slotCount;
        entries = fresh;
        SetSize(slots);
        used = 0;
        for (int32_t i = 0; i < oldCount; ++i)
            if (old[i].hash != 0)
                Place(old[i]);
        Memory_Free(old);
        return true;
    }

    // Calls f(entry) for every used entry, in slot order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (int32_t i = 0; i < slotCount; ++i)
            if (entries[i].hash != 0)
                f(entries[i]);
    }

private:
    void SetSize(int32_t slots)
    {
        slotCount = slots;
        mask = slots - 1;
        threshold = static_cast<int32_t>(static_cast<float>(slots) * 0.6f);
    }

    int32_t Distance(uint32_t hash, int32_t position) const
    {
        return (slotCount + position - (static_cast<int32_t>(hash) & mask)) & mask;
    }

    // The search walk from the key's home slot: the key's entry, else null
    // with position and distance where the walk stopped (an empty slot, or a
    // resident nearer its home than the key would be: where it belongs).
    Entry* Probe(Key key, uint32_t hash, int32_t& position, int32_t& distance) const
    {
        position = static_cast<int32_t>(hash) & mask;
        for (distance = 0;; ++distance) {
            Entry& e = entries[position];
            if (e.hash == 0)
                return nullptr;
            if (e.hash == hash && KeyTraits::Equal(e.key, key))
                return &e;
            if (distance > Distance(e.hash, position))
                return nullptr;
            position = (position + 1) & mask;
        }
    }

    // Inserts or replaces the carried entry.
    Entry* Place(Entry carried)
    {
        int32_t position, distance;
        if (Entry* e = Probe(carried.key, carried.hash, position, distance)) {
            if (onRemove != nullptr)
                onRemove(e->key, e->value);
            e->key = carried.key;
            e->value = carried.value;
            return e;
        }
        return PlaceFrom(carried, position, distance);
    }

    // The Robin Hood walk for an absent key from where its probe stopped: a
    // resident nearer its home than the carried entry is to its own is
    // swapped out and carried on. Answers the new key's entry.
    Entry* PlaceFrom(Entry carried, int32_t position, int32_t distance)
    {
        ++used;
        Entry* placed = nullptr;
        for (;; ++distance) {
            Entry& e = entries[position];
            if (e.hash == 0) {
                e = carried;
                return placed != nullptr ? placed : &e;
            }
            int32_t resident = Distance(e.hash, position);
            if (resident < distance) {
                Entry displaced = e;
                e = carried;
                if (placed == nullptr)
                    placed = &e;
                carried = displaced;
                distance = resident;
            }
            position = (position + 1) & mask;
        }
    }
};

template <class Value>
using CHashIntMap = CHashMap<HashIntKey, Value>;
template <class T, class Value>
using CHashPointerMap = CHashMap<HashPointerKey<T>, Value>;
template <class Value>
using CHashStringMap = CHashMap<HashStringKey, Value>;
using CHashIntInt = CHashIntMap<int32_t>;

// The operations under the names the rest of the runner knows them by.
template <class K, class V>
bool Hash_InitSlots(CHashMap<K, V>* map, int32_t slots) { return map->Init(slots); }
template <class V>
bool Hash_InitSlotsString(CHashStringMap<V>* map, int32_t slots) { return map->Init(slots); }
inline bool Hash_IntInt_Init(CHashIntInt* map, int32_t slots) { return map->Init(slots); }
template <class V>
auto* Hash_FindInt(const CHashIntMap<V>* map, int32_t key) { return map->Find(key); }
template <class V>
auto* Hash_FindString(const CHashStringMap<V>* map, const char* key) { return map->Find(key); }
template <class V>
auto* Hash_InsertInt(CHashIntMap<V>* map, int32_t key, V value) { return map->Insert(key, value); }
inline auto* Hash_IntInt_Insert(CHashIntInt* map, int32_t key, int32_t value) { return map->Insert(key, value); }
template <class T, class V>
auto* Hash_InsertPointer(CHashPointerMap<T, V>* map, T* key, V value) { return map->Insert(key, value); }
template <class V>
auto* Hash_InsertString(CHashStringMap<V>* map, const char* key, V value) { return map->Insert(key, value); }
template <class T, class V>
bool Hash_RemovePointer(CHashPointerMap<T, V>* map, T* key) { return map->Remove(key); }

// --- growable lists ----------------------------------------------------------------
// {items, count, capacity}: a push doubles the capacity from 1; no uniqueness test.
template <class T>
struct CGrowList {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    bool Reserve(int32_t wanted)
    {
        if (wanted <= capacity)
            return true;
        void* grown = Memory_Realloc(items, sizeof(T) * size_t(wanted), MEM_HERE);
        if (grown == nullptr)
            return false;
        items = static_cast<T*>(grown);
        capacity = wanted;
        return true;
    }
    bool Push(T item)
    {
        if (count == capacity && !Reserve(capacity != 0 ? capacity * 2 : 1))
            return false;
        items[count++] = item;
        return true;
    }
    T& operator[](int32_t i) const { return items[i]; }
    void Clear() { count = 0; }
    void Free()
    {
        Memory_Free(items);
        items = nullptr;
        count = capacity = 0;
    }
};

using PtrList = CGrowList<void*>;

// The index of the pointer in the list, appending it when absent.
int32_t PtrList_AddUnique(PtrList* list, void* pointer);
