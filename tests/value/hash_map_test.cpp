#include "value/hash_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using IntMap = CHashIntMap<int>;

// Keys of the integer map whose home slot in a map of the given size is `home`.
std::vector<int32_t> KeysWithHome(int32_t home, int32_t slots, int count)
{
    std::vector<int32_t> keys;
    for (int32_t k = 1; static_cast<int>(keys.size()) < count; ++k)
        if (static_cast<int32_t>(IntMap::StoredHash(k)) % slots == home)
            keys.push_back(k);
    return keys;
}

int SlotOf(const IntMap& map, int32_t key)
{
    auto* e = map.Find(key);
    return e != nullptr ? static_cast<int>(e - map.entries) : -1;
}

} // namespace

TEST(HashMap, KeyHashes)
{
    // 1 - key x 1640531535 modulo 2^32, that is key x 0x9E3779B1 + 1.
    for (int32_t key : {0, 1, -1, 7, 100000, INT32_MAX, INT32_MIN})
        EXPECT_EQ(Hash_IntKey(key), static_cast<uint32_t>(1u - static_cast<uint32_t>(key) * 1640531535u)) << key;
    EXPECT_EQ(Hash_IntKey(1), 0x9E3779B2u);
    EXPECT_EQ(Hash_PointerKey(reinterpret_cast<void*>(uintptr_t(0x12345678C0))), 1u + 7u * 0x48D159E3u);

    // MurmurHash3 (x86, 32 bits) with seed 0 over the text without its terminator.
    const std::pair<const char*, uint32_t> texts[] = {
        {"", 0u}, {"abc", 0xB3DD93FAu}, {"hello", 0x248BFA47u}, {"x", 0x3E9A9B1Bu},
        {"The quick brown fox jumps over the lazy dog", 0x2E4FF723u},
    };
    for (auto& [text, hash] : texts) {
        EXPECT_EQ(String_Hash(text), hash) << text;
        EXPECT_EQ(String_HashOfLength(text, std::strlen(text)), hash) << text;
    }
    // A length short of the terminator hashes the text's first bytes alone.
    EXPECT_EQ(String_HashOfLength("abcdef", 3), 0xB3DD93FAu);
    EXPECT_EQ(String_HashOfLength("hello world", 5), 0x248BFA47u);
    EXPECT_EQ(String_HashOfLength("x", 0), 0u);
}

// Entries placed with the caller's hash lie where Insert places them: every
// slot of the two maps holds the same entry, through growth and replacement.
TEST(HashMap, InsertWithTheKeysHashGivenPlacesAsInsert)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back(std::string(size_t(i % 37), char('a' + i % 26)) + std::to_string(i));
    names.push_back("");
    names.push_back(names[5]); // a replacement
    CHashStringMap<int> plain, given;
    for (size_t i = 0; i < names.size(); ++i) {
        const char* key = names[i].c_str();
        plain.Insert(key, int(i));
        given.InsertHashed(key, CHashStringMap<int>::StoredHashOf(String_HashOfLength(key, names[i].size())), int(i));
    }
    ASSERT_EQ(given.slotCount, plain.slotCount);
    EXPECT_EQ(given.used, plain.used);
    for (int32_t s = 0; s < plain.slotCount; ++s) {
        EXPECT_EQ(given.entries[s].hash, plain.entries[s].hash) << s;
        EXPECT_EQ(given.entries[s].key, plain.entries[s].key) << s;
        EXPECT_EQ(given.entries[s].value, plain.entries[s].value) << s;
    }
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_NE(given.Find(names[i].c_str()), nullptr) << names[i];
    plain.Free();
    given.Free();
}

TEST(HashMap, InsertReplacesAndDoublesAtTheNextInsert)
{
    IntMap map;
    ASSERT_TRUE(map.Init(8));
    EXPECT_EQ(map.threshold, 4); // (int)(8 x 0.6)
    for (int k = 1; k <= 5; ++k)
        map.Insert(k, k * 10);
    // The fifth insert passed the threshold; the map doubles only at the next one.
    EXPECT_EQ(map.used, 5);
    EXPECT_EQ(map.slotCount, 8);

    // Replacing a present key leaves the count alone (and does not count as growth).
    map.Insert(3, 333);
    EXPECT_EQ(map.used, 5);
    ASSERT_NE(map.Find(3), nullptr);
    EXPECT_EQ(map.Find(3)->value, 333);
    EXPECT_EQ(map.slotCount, 16); // every insert checks the count first

    map.Insert(6, 60);
    EXPECT_EQ(map.slotCount, 16);
    EXPECT_EQ(map.threshold, 9);
    for (int k = 1; k <= 6; ++k) {
        ASSERT_NE(map.Find(k), nullptr) << k;
        EXPECT_EQ(map.Find(k)->value, k == 3 ? 333 : k * 10);
    }
    EXPECT_EQ(map.Find(7), nullptr);
    map.Free();
}

TEST(HashMap, RemovalShiftsTheRunBack)
{
    IntMap map;
    ASSERT_TRUE(map.Init(16));
    std::vector<int32_t> run = KeysWithHome(5, 16, 3);
    std::vector<int32_t> next = KeysWithHome(6, 16, 1);
    for (int32_t k : run)
        map.Insert(k, k);
    map.Insert(next[0], 0); // displaced past the run
    EXPECT_EQ(SlotOf(map, run[0]), 5);
    EXPECT_EQ(SlotOf(map, run[2]), 7);
    EXPECT_EQ(SlotOf(map, next[0]), 8);

    ASSERT_TRUE(map.Remove(run[0]));
    EXPECT_EQ(map.used, 3);
    EXPECT_EQ(SlotOf(map, run[1]), 5);
    EXPECT_EQ(SlotOf(map, run[2]), 6);
    EXPECT_EQ(SlotOf(map, next[0]), 7);
    EXPECT_EQ(map.entries[8].hash, 0u);
    EXPECT_EQ(map.Find(run[0]), nullptr);
    EXPECT_FALSE(map.Remove(run[0]));

    // An entry in its home slot ends the shift.
    ASSERT_TRUE(map.Remove(run[1]));
    ASSERT_TRUE(map.Remove(run[2]));
    EXPECT_EQ(SlotOf(map, next[0]), 6);
    EXPECT_EQ(map.used, 1);
    map.Free();
}

TEST(HashMap, RobinHoodKeepsEveryKeyFindableThroughGrowthAndRemoval)
{
    IntMap map;
    ASSERT_TRUE(map.Init(8));
    for (int k = 0; k < 2000; ++k)
        map.Insert(k * 7919, k);
    EXPECT_EQ(map.used, 2000);
    EXPECT_LE(map.used, map.slotCount * 6 / 10 + 1);
    for (int k = 0; k < 2000; k += 2)
        ASSERT_TRUE(map.Remove(k * 7919));
    for (int k = 0; k < 2000; ++k) {
        auto* e = map.Find(k * 7919);
        if (k % 2 == 0)
            EXPECT_EQ(e, nullptr) << k;
        else
            ASSERT_TRUE(e != nullptr && e->value == k) << k;
    }
    map.Free();
}

// A map reserved for n entries takes them without a rebuild, at the size the
// same inserts grow an empty map to; a reserve never shrinks, and entries
// already there stay findable through it.
TEST(HashMap, AReserveForNEntriesIsTheSizeTheirInsertsGrowTo)
{
    for (int32_t n : {0, 1, 4, 5, 6, 9, 10, 19, 20, 300, 4096}) {
        IntMap grown;
        for (int32_t k = 0; k < n; ++k)
            grown.Insert(k, k);
        IntMap reserved;
        ASSERT_TRUE(reserved.Reserve(n)) << n;
        const auto* entries = reserved.entries;
        const int32_t slots = reserved.slotCount;
        for (int32_t k = 0; k < n; ++k)
            reserved.Insert(k, k);
        EXPECT_EQ(reserved.entries, entries) << n << ": rebuilt on the way";
        EXPECT_EQ(reserved.slotCount, slots) << n;
        EXPECT_EQ(reserved.slotCount, std::max(grown.slotCount, 8)) << n;
        grown.Free();
        reserved.Free();
    }
    // Over entries already there: it grows for the total and keeps them; a
    // smaller reserve leaves the map as it is.
    IntMap map;
    for (int32_t k = 0; k < 30; ++k)
        map.Insert(k * 7919, k);
    ASSERT_TRUE(map.Reserve(200));
    const auto* entries = map.entries;
    for (int32_t k = 30; k < 200; ++k)
        map.Insert(k * 7919, k);
    EXPECT_EQ(map.entries, entries);
    ASSERT_TRUE(map.Reserve(3));
    EXPECT_EQ(map.entries, entries);
    for (int32_t k = 0; k < 200; ++k)
        ASSERT_TRUE(map.Find(k * 7919) != nullptr && map.Find(k * 7919)->value == k) << k;
    map.Free();
}

TEST(HashMap, FindOrInsertMakesOnlyAbsentValues)
{
    // (Where entries land is checked against Find then Insert through the
    // object member maps, which use this.)
    IntMap map;
    int made = 0;
    auto make = [&made](int& value) { value = ++made * 10; return true; };
    for (int k : {4, 9, 4, 12, 9})
        ASSERT_NE(map.FindOrInsert(k, make), nullptr) << k;
    EXPECT_EQ(made, 3);
    EXPECT_EQ(map.used, 3);
    EXPECT_EQ(map.Find(9)->value, 20);
    // A value that cannot be made leaves the map as it was.
    EXPECT_EQ(map.FindOrInsert(5000, [](int&) { return false; }), nullptr);
    EXPECT_EQ(map.used, 3);
    EXPECT_EQ(map.Find(5000), nullptr);
    map.Free();
}

TEST(HashMap, KeyWhoseHashIsZeroIsKept)
{
    // The key with key x 0x9E3779B1 + 1 = 0 (mod 2^32) would be stored with hash 0.
    uint32_t inverse = 0x9E3779B1u;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 0x9E3779B1u * inverse;
    auto key = static_cast<int32_t>(0u - inverse);
    ASSERT_EQ(Hash_IntKey(key), 0u);
    IntMap map;
    map.Insert(key, 42);
    ASSERT_NE(map.Find(key), nullptr);
    EXPECT_EQ(map.Find(key)->value, 42);
    EXPECT_TRUE(map.Remove(key));
    EXPECT_EQ(map.used, 0);
    map.Free();
}

TEST(HashMap, StringAndPointerKeys)
{
    CHashStringMap<int> names;
    names.Init(128);
    names.Insert("alpha", 1);
    std::string copy = "alpha"; // texts compare by content
    ASSERT_NE(names.Find(copy.c_str()), nullptr);
    EXPECT_EQ(names.Find(copy.c_str())->value, 1);
    EXPECT_EQ(names.Find("alph"), nullptr);
    names.Free();

    int a = 0, b = 0;
    CHashPointerMap<int, int*> pointers;
    pointers.Init(16);
    pointers.Insert(&a, &a);
    EXPECT_NE(pointers.Find(&a), nullptr);
    EXPECT_EQ(pointers.Find(&b), nullptr);
    EXPECT_TRUE(pointers.Remove(&a));
    EXPECT_EQ(pointers.used, 0);
    pointers.Free();
}

TEST(HashMap, PtrListAddUnique)
{
    PtrList list;
    int a = 0, b = 0;
    EXPECT_EQ(PtrList_AddUnique(&list, &a), 0);
    EXPECT_EQ(PtrList_AddUnique(&list, &b), 1);
    EXPECT_EQ(PtrList_AddUnique(&list, &a), 0);
    EXPECT_EQ(list.count, 2);
    list.Free();
}

// Each slot layout (the key or the value first, by alignment) keeps every
// key with its own value through growth, replacement and removal, and takes
// no padding between the two: a text-to-int map's slot is 16 bytes.
template <class Map>
void ExpectLayoutKeepsPairs(typename Map::Key (*key)(int), decltype(Map::Entry::value) (*value)(int))
{
    Map map;
    ASSERT_TRUE(map.Init(8));
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(map.Insert(key(i), value(i)), nullptr) << i;
    for (int i = 0; i < 200; i += 3)
        map.Insert(key(i), value(i + 1000)); // replaced
    for (int i = 1; i < 200; i += 7)
        EXPECT_TRUE(map.Remove(key(i))) << i;
    for (int i = 0; i < 200; ++i) {
        auto* e = map.Find(key(i));
        if (i % 7 == 1) {
            EXPECT_EQ(e, nullptr) << i;
            continue;
        }
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->key, key(i)) << i;
        EXPECT_EQ(e->value, value(i % 3 == 0 ? i + 1000 : i)) << i;
    }
    map.Free();
}

namespace {
std::vector<std::string>& LayoutTexts()
{
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 1200; ++i)
            t.push_back("name_" + std::to_string(i));
        return t;
    }();
    return texts;
}
int g_Targets[1200];
} // namespace

TEST(HashMap, EachSlotLayoutKeepsEveryKeyWithItsValue)
{
    ExpectLayoutKeepsPairs<CHashStringMap<int32_t>>([](int i) { return LayoutTexts()[size_t(i)].c_str(); },
                                                    [](int i) { return int32_t(i * 3 + 1); });
    ExpectLayoutKeepsPairs<CHashIntMap<int*>>([](int i) { return int32_t(i * 5 - 400); },
                                              [](int i) { return &g_Targets[i]; });
    ExpectLayoutKeepsPairs<IntMap>([](int i) { return int32_t(i * 11); }, [](int i) { return -i; });
    ExpectLayoutKeepsPairs<CHashPointerMap<int, uint8_t>>([](int i) { return &g_Targets[i]; },
                                                          [](int i) { return uint8_t(i * 7); });
    EXPECT_EQ(sizeof(CHashStringMap<int32_t>::Entry), 16u);
    EXPECT_EQ(sizeof(CHashIntMap<int*>::Entry), 16u);
    EXPECT_EQ(sizeof(CHashPointerMap<int, uint8_t>::Entry), 16u);
}
