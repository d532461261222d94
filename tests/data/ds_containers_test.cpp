// The container classes: growth, queue compaction, priority ties, map
// buckets and iteration, grid areas, nested destroy and self-copies.
#include "ds_support.h"

#include "core/random.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const RValue* items, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const RValue& v = items[i];
        out.push_back(RValue_Kind(&v) == KIND_STRING ? std::string(RValue_StringText(&v))
                                                      : std::to_string(static_cast<long long>(v.real)));
    }
    return out;
}

} // namespace

using DsList = DsTest;

TEST_F(DsList, AddGrowsBySixteenThenByAnEighth)
{
    CDS_List list;
    std::vector<int> steps;
    DsValue one(1.0);
    for (int i = 0; i < 170; ++i) {
        list.Add(&one.v);
        if (steps.empty() || steps.back() != list.capacity)
            steps.push_back(list.capacity);
    }
    EXPECT_EQ(steps, (std::vector<int>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182}));
}

TEST_F(DsList, InsertSetAndDeleteAtTheEdges)
{
    CDS_List list;
    DsValue a("a"), b("b"), c("c");
    list.Insert(0, &a.v);
    list.Insert(1, &b.v); // at count: appends
    list.Insert(3, &c.v); // past count: nothing
    list.Insert(-1, &c.v);
    EXPECT_EQ(Texts(list.items, list.count), (std::vector<std::string>{"a", "b"}));

    CDS_List sparse;
    sparse.Set(10, &a.v, nullptr);
    EXPECT_EQ(sparse.count, 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sparse.items[i].kind, KIND_NUMBER) << i;
    EXPECT_EQ(RaisedMessage([&] { sparse.Set(-2, &a.v, nullptr); }), "DS_LIST index is negative (-2)\n");

    list.Delete(1);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.items[1].kind, KIND_NUMBER);
    EXPECT_EQ(list.items[1].real, 0.0);
    list.Delete(5); // out of range: nothing
    EXPECT_EQ(list.count, 1);

    // A cleared list's storage stays; its slots read undefined until written.
    sparse.Clear();
    sparse.Set(3, &b.v, nullptr);
    EXPECT_EQ(sparse.items[0].kind, KIND_UNDEFINED);
}

TEST_F(DsList, InsertingAnElementOfTheSameListBeforeItself)
{
    CDS_List list;
    DsValue s("shared");
    for (int i = 0; i < 16; ++i)
        list.Add(&s.v); // full: the insert below must grow first
    list.Insert(0, &list.items[15]);
    EXPECT_EQ(list.count, 17);
    EXPECT_EQ(std::string(RValue_StringText(&list.items[0])), "shared");
    EXPECT_EQ(s.v.str->count, 18);
}

TEST_F(DsList, FindUsesThePrecision)
{
    CDS_List list;
    DsValue stored(0.3), sought(0.1 + 0.2);
    list.Add(&stored.v);
    EXPECT_EQ(list.FindIndex(&sought.v), 0);
    DS_SetPrecision(-0.0);
    EXPECT_EQ(list.FindIndex(&sought.v), -1);
}

TEST_F(DsList, SortComparesStringsAsNumbersAgainstNumbers)
{
    CDS_List list;
    for (DsValue v : {DsValue(3), DsValue("10"), DsValue(2)})
        list.Add(&v.v);
    list.Sort(true);
    EXPECT_EQ(Texts(list.items, 3), (std::vector<std::string>{"2", "3", "10"}));
    list.Sort(false);
    EXPECT_EQ(Texts(list.items, 3), (std::vector<std::string>{"10", "3", "2"}));
}

TEST_F(DsList, SortKeepsEveryElementWhateverTheComparisonSays)
{
    // Mixed kinds compare without a consistent order; the sort must neither
    // lose nor duplicate an element, nor read outside the list.
    Random_SetSeed(7);
    CDS_List list;
    for (int i = 0; i < 500; ++i) {
        DsValue v = i % 3 == 0 ? DsValue(std::to_string(i % 7).c_str()) : i % 3 == 1 ? DsValue("x") : DsValue(i % 11);
        list.Add(&v.v);
    }
    list.Sort(true);
    list.Shuffle();
    list.Sort(false);
    int strings = 0;
    for (int i = 0; i < list.count; ++i)
        strings += RValue_Kind(&list.items[i]) == KIND_STRING;
    EXPECT_EQ(list.count, 500);
    EXPECT_EQ(strings, 334);
}

TEST_F(DsList, CopyOntoItselfAndFromAnother)
{
    CDS_List list, other;
    DsValue a("a"), b(2);
    list.Add(&a.v);
    list.Add(&b.v);
    list.Assign(&list);
    EXPECT_EQ(Texts(list.items, list.count), (std::vector<std::string>{"a", "2"}));
    other.Assign(&list);
    EXPECT_EQ(other.capacity, list.capacity);
    EXPECT_EQ(Texts(other.items, other.count), (std::vector<std::string>{"a", "2"}));
    EXPECT_EQ(a.v.str->count, 3);
    other.Assign(nullptr);
    EXPECT_EQ(other.count, 0);
    EXPECT_EQ(a.v.str->count, 2);
}

using DsQueue = DsTest;

TEST_F(DsQueue, CompactsOnceMoreThanHalfIsSpent)
{
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) {
        DsValue v(i);
        q.Enqueue(&v.v);
    }
    DsValue out;
    for (int i = 0; i < 17; ++i) {
        RValue_Set(&out.v, KIND_UNDEFINED, 0);
        ASSERT_TRUE(q.Dequeue(&out.v));
        EXPECT_EQ(out.Real(), i);
    }
    EXPECT_EQ(q.head, 17);
    EXPECT_EQ(q.tail, 40);
    for (int i = 17; i < 21; ++i)
        q.Dequeue(&out.v);
    EXPECT_EQ(out.Real(), 20);
    EXPECT_EQ(q.head, 0); // head 21 > 20
    EXPECT_EQ(q.tail, 19);
    EXPECT_EQ(q.Head()->real, 21);
    EXPECT_EQ(q.Tail()->real, 39);
    for (int i = 19; i < 40; ++i)
        EXPECT_EQ(q.items[i].kind, KIND_NUMBER);
}

TEST_F(DsQueue, DequeuedStringsOutliveTheQueue)
{
    auto* q = new CDS_Queue();
    auto* s = new CDS_Stack();
    DsValue text("kept");
    q->Enqueue(&text.v);
    s->Push(&text.v);
    DsValue fromQueue, fromStack;
    ASSERT_TRUE(q->Dequeue(&fromQueue.v));
    ASSERT_TRUE(s->Pop(&fromStack.v));
    delete q;
    delete s;
    EXPECT_EQ(text.v.str->count, 3);
    EXPECT_EQ(fromQueue.Text(), "kept");
    EXPECT_FALSE(CDS_Queue().Dequeue(&fromQueue.v));
}

using DsPriority = DsTest;

TEST_F(DsPriority, TiesGoToTheLowestSlot)
{
    CDS_Priority p;
    DsValue five("five"), seven1("seven-1"), seven2("seven-2");
    DsValue p5(5), p7(7);
    p.Add(&five.v, &p5.v);
    p.Add(&seven1.v, &p7.v);
    p.Add(&seven2.v, &p7.v);
    EXPECT_EQ(std::string(RValue_StringText(p.FindMax())), "seven-1");

    DsValue out;
    p.DeleteMin(&out.v);
    EXPECT_EQ(out.Text(), "five");
    // The last entry filled slot 0 and now wins the tie.
    EXPECT_EQ(std::string(RValue_StringText(&p.values[0])), "seven-2");
    DsValue max;
    p.DeleteMax(&max.v);
    EXPECT_EQ(max.Text(), "seven-2");

    DsValue absent("absent");
    p.DeleteValue(&absent.v);
    EXPECT_EQ(p.Size(), 1);
    DsValue empty;
    CDS_Priority none;
    none.DeleteMax(&empty.v);
    EXPECT_EQ(empty.Kind(), KIND_NUMBER);
    EXPECT_EQ(none.FindMax(), nullptr);
}

TEST_F(DsPriority, ChangeAndFindPriority)
{
    CDS_Priority p;
    DsValue a("a"), b("b"), one(1), nine(9);
    p.Add(&a.v, &one.v);
    p.Add(&b.v, &one.v);
    p.ChangePriority(&b.v, &nine.v);
    EXPECT_EQ(p.FindPriority(&b.v)->real, 9);
    EXPECT_EQ(std::string(RValue_StringText(p.FindMax())), "b");
    EXPECT_EQ(std::string(RValue_StringText(p.FindMin())), "a");
    EXPECT_EQ(p.FindPriority(&nine.v), nullptr);
}

using DsMap = DsTest;

TEST_F(DsMap, KeysFallInTheirCrcBuckets)
{
    struct Case {
        DsValue key;
        uint32_t bucket;
    };
    const Case cases[] = {{"a", 188}, {"b", 6}, {"c", 144}, {2, 6}, {0, 150}, {1, 22}, {5, 83}};
    for (const Case& c : cases)
        EXPECT_EQ(DS_HashKey(&c.key.v) & 255, c.bucket) << RValue_StringText(&c.key.v);
    EXPECT_EQ(DS_HashKey(Int32(5).Ptr()), DS_HashKey(DsValue(5).Ptr()));
    EXPECT_EQ(DS_HashKey(Int64(5).Ptr()), DS_HashKey(DsValue(5).Ptr()));
    EXPECT_EQ(DS_HashKey(Bool(true).Ptr()), DS_HashKey(DsValue(1).Ptr()));
    EXPECT_EQ(DS_HashKey(DsValue().Ptr()), 0u);
}

TEST_F(DsMap, IterationFollowsBucketsThenInsertion)
{
    for (bool numberFirst : {false, true}) {
        CDS_Map map;
        DsValue two(2), x(0);
        if (numberFirst)
            map.Add(&two.v, &x.v);
        for (const char* k : {"c", "a", "b"}) {
            DsValue key(k);
            map.Add(&key.v, &x.v);
        }
        if (!numberFirst)
            map.Add(&two.v, &x.v);
        std::vector<std::string> order;
        for (DS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->key))
            order.push_back(RValue_Kind(&e->key) == KIND_STRING ? RValue_StringText(&e->key) : "2");
        EXPECT_EQ(order, numberFirst ? (std::vector<std::string>{"2", "b", "c", "a"})
                                     : (std::vector<std::string>{"b", "2", "c", "a"}));
        EXPECT_EQ(std::string(RValue_StringText(&map.FindLast()->key)), "a");
        DsValue a("a"), b("b"), absent("z");
        EXPECT_EQ(map.FindNext(&a.v), nullptr);
        EXPECT_EQ(map.FindPrevious(numberFirst ? &two.v : &b.v), nullptr);
        EXPECT_EQ(map.FindNext(&absent.v), nullptr);
        EXPECT_EQ(map.FindPrevious(&absent.v), nullptr);
    }
}

// A default map holds its first entries in one chain until the bucket array
// is made: every order (forward, backward, ForEach) is the bucket order all
// along, through growth past the chain's limit, deletes and re-adds (600
// keys share buckets: deletes take the first, middle and last of chains).
TEST_F(DsMap, OrderIsTheBucketOrderBeforeAndAfterTheBucketsAreMade)
{
    for (int n : {1, 3, CDS_Map::kLooseLimit, CDS_Map::kLooseLimit + 1, 40, 600}) {
        CDS_Map map;
        std::vector<std::string> inserted;
        auto add = [&](const std::string& k) {
            DsValue key(k.c_str()), value(1);
            ASSERT_TRUE(map.Add(&key.v, &value.v));
            inserted.push_back(k);
        };
        auto check = [&](const char* when) {
            std::vector<std::string> expected = inserted;
            std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
                return (DS_HashKey(DsValue(a.c_str()).Ptr()) & 255) < (DS_HashKey(DsValue(b.c_str()).Ptr()) & 255);
            });
            std::vector<std::string> forward, backward, visited;
            for (DS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->key))
                forward.push_back(RValue_StringText(&e->key));
            for (DS_MapEntry* e = map.FindLast(); e != nullptr; e = map.FindPrevious(&e->key))
                backward.insert(backward.begin(), RValue_StringText(&e->key));
            map.ForEach([&](const DS_MapEntry& e) { visited.push_back(RValue_StringText(&e.key)); });
            EXPECT_EQ(forward, expected) << n << " keys, " << when;
            EXPECT_EQ(backward, expected) << n << " keys, " << when;
            EXPECT_EQ(visited, expected) << n << " keys, " << when;
            EXPECT_EQ(map.Size(), int32_t(expected.size()));
            for (const std::string& k : expected)
                EXPECT_TRUE(map.Exists(DsValue(k.c_str()).Ptr())) << k;
        };
        for (int i = 0; i < n; ++i)
            add("key" + std::to_string(i));
        check("added");
        for (int i = 0; i < n; i += 3) {
            map.Delete(DsValue(("key" + std::to_string(i)).c_str()).Ptr());
            inserted.erase(std::find(inserted.begin(), inserted.end(), "key" + std::to_string(i)));
        }
        check("deleted");
        for (int i = 0; i < 4; ++i)
            add("again" + std::to_string(i));
        check("added again");
        map.Clear();
        inserted.clear();
        add("after");
        check("cleared");
    }
}

// Entries added one after another lie one after another in memory even when
// the memory manager's free memory was handed back in another order first
// (lookups in the order of insertion then read memory in order), and the
// nodes of deleted entries take the next adds of their size: numbers and
// long texts take plain nodes, short texts nodes with room for their copy,
// which a deleted plain node never gives.
TEST_F(DsMap, EntriesLieInTheOrderAddedAndDeletedOnesMakeRoomForNewOnes)
{
    constexpr int kCount = 5000;
    const std::string longText(ChainedHashNode::kInlineText, 'x');
    struct Kind {
        const char* name;
        std::function<DsValue(int)> key;
        size_t nodeBytes;
    };
    const Kind numbers{"numbers", [](int i) { return DsValue(i); }, ChainedHashNode::kPlainBytes};
    const Kind shortTexts{"short texts", [](int i) { return DsValue(("k" + std::to_string(i)).c_str()); },
                          ChainedHashNode::kTextBytes};
    const Kind longTexts{"long texts", [&](int i) { return DsValue((longText + std::to_string(i)).c_str()); },
                         ChainedHashNode::kPlainBytes};
    for (const Kind* kind : {&numbers, &shortTexts, &longTexts}) {
        {
            CDS_Map scrap(4096);
            for (int i = 0; i < kCount; ++i)
                scrap.Add(kind->key(i).Ptr(), DsValue(i).Ptr());
            std::vector<DsValue> keys;
            scrap.ForEach([&](const DS_MapEntry& e) { keys.emplace_back(e.key); });
            for (DsValue& k : keys) // in bucket order, not in the order added
                scrap.Delete(k.Ptr());
        }
        CDS_Map map(4096);
        std::vector<const DS_MapEntry*> at;
        for (int i = 0; i < kCount; ++i) {
            map.Add(kind->key(i).Ptr(), DsValue(i).Ptr());
            at.push_back(map.Find(kind->key(i).Ptr()));
        }
        int breaks = 0;
        for (int i = 1; i < kCount; ++i)
            breaks += reinterpret_cast<const char*>(at[i]) - reinterpret_cast<const char*>(at[i - 1]) !=
                      ptrdiff_t(kind->nodeBytes);
        EXPECT_LE(breaks, 16) << kind->name; // one for each block of nodes at most
        if (kind == &shortTexts) // each node with room for a copy on a cache line of its own
            for (const DS_MapEntry* e : at)
                EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % ChainedHashNode::kLineBytes, 0u) << kind->name;

        std::vector<const DS_MapEntry*> freed;
        for (int i = 0; i < kCount; i += 7) {
            freed.push_back(at[i]);
            map.Delete(kind->key(i).Ptr());
        }
        // Short texts after the deletes: into the freed nodes when they have room, else new ones.
        const bool room = kind == &shortTexts;
        for (size_t j = 0; j < freed.size(); ++j) {
            const int i = kCount + int(j);
            map.Add(shortTexts.key(i).Ptr(), DsValue(i).Ptr());
            EXPECT_EQ(std::find(freed.begin(), freed.end(), map.Find(shortTexts.key(i).Ptr())) != freed.end(), room)
                << kind->name << " " << i;
        }
        EXPECT_EQ(map.Size(), kCount);
        for (int i = 0; i < kCount + int(freed.size()); ++i) {
            DsValue key = i < kCount ? kind->key(i) : shortTexts.key(i);
            const DS_MapEntry* e = map.Find(key.Ptr());
            const bool deleted = i < kCount && i % 7 == 0;
            EXPECT_EQ(e == nullptr, deleted) << kind->name << " " << i;
            if (e != nullptr) {
                EXPECT_EQ(e->value.real, i);
                EXPECT_TRUE(DS_Equal(&e->key, key.Ptr())) << kind->name << " " << i;
            }
        }
    }
}

// Adds without a lookup (a JSON object's members, a copy's entries) against
// plain adds of the same keys: the same order forward, backward and by
// ForEach, the same entries found, whether they start in the loose chain
// or after the buckets are made, on an empty map or one already holding
// entries in its chains, and with few buckets (long chains) or many.
TEST_F(DsMap, AppendsWithoutALookupMatchPlainAdds)
{
    auto key = [](int i) {
        if (i % 3 == 0)
            return DsValue(i);
        return DsValue(((i % 3 == 1 ? "k" : "a text longer than a node's copy ") + std::to_string(i)).c_str());
    };
    auto name = [](const RValue& k) {
        return RValue_Kind(&k) == KIND_STRING ? std::string(RValue_StringText(&k)) : std::to_string(k.real);
    };
    auto order = [&](const CDS_Map& map) {
        std::vector<std::string> forward, backward, visited;
        for (DS_MapEntry* e = map.FindFirst(); e != nullptr; e = map.FindNext(&e->key))
            forward.push_back(name(e->key));
        for (DS_MapEntry* e = map.FindLast(); e != nullptr; e = map.FindPrevious(&e->key))
            backward.insert(backward.begin(), name(e->key));
        map.ForEach([&](const DS_MapEntry& e) { visited.push_back(name(e.key)); });
        EXPECT_EQ(backward, forward);
        EXPECT_EQ(visited, forward);
        return forward;
    };
    for (int buckets : {CDS_Map::kDefaultBuckets, 4, 1024})
        for (int before : {0, 3, 20})
            for (int appended : {1, CDS_Map::kLooseLimit, CDS_Map::kLooseLimit + 1, 40, 600}) {
                const std::string when = std::to_string(buckets) + " buckets, " + std::to_string(before) + " added, " +
                                         std::to_string(appended) + " appended";
                CDS_Map plain(buckets), appends(buckets);
                for (int i = 0; i < before + appended; ++i)
                    plain.Add(key(i).Ptr(), DsValue(i).Ptr());
                for (int i = 0; i < before; ++i)
                    appends.Add(key(i).Ptr(), DsValue(i).Ptr());
                {
                    CDS_Map::Appender append(appends);
                    for (int i = before; i < before + appended; ++i)
                        append.Add(key(i).Ptr(), DsValue(i).Ptr());
                }
                CDS_Map copy(buckets == 4 ? 1024 : 4);
                copy.Assign(&plain);
                CDS_Map sameCopy(buckets);
                sameCopy.Assign(&plain);
                const std::vector<std::string> expected = order(plain);
                EXPECT_EQ(order(appends), expected) << when;
                EXPECT_EQ(order(sameCopy), expected) << when;
                order(copy);
                for (const CDS_Map* map : {&appends, &copy, &sameCopy}) {
                    EXPECT_EQ(map->Size(), before + appended) << when;
                    for (int i = 0; i < before + appended; ++i) {
                        const DS_MapEntry* e = map->Find(key(i).Ptr());
                        ASSERT_NE(e, nullptr) << when << ", key " << i;
                        EXPECT_EQ(e->value.real, i) << when;
                    }
                }
            }
}

TEST_F(DsMap, KeyIdentity)
{
    CDS_Map map;
    DsValue five(5), one(1), two(2), zero(0.0), negZero(-0.0);
    EXPECT_TRUE(map.Add(&five.v, &one.v));
    EXPECT_FALSE(map.Add(Int32(5).Ptr(), &two.v)); // the same key: the old value stays
    EXPECT_EQ(map.Find(&five.v)->value.real, 1);
    EXPECT_TRUE(map.Add(DsValue("5").Ptr(), &two.v)); // another key
    EXPECT_TRUE(map.Add(&zero.v, &one.v));
    EXPECT_TRUE(map.Add(&negZero.v, &two.v)); // 0 and -0 differ in their bytes
    EXPECT_EQ(map.Size(), 4);

    // Find and Exists test the hash, find-next does not.
    CDS_Map numbers;
    numbers.Add(&five.v, &one.v);
    numbers.Add(&two.v, &one.v);
    DsValue text5("5");
    EXPECT_FALSE(numbers.Exists(&text5.v));
    ASSERT_NE(numbers.FindPrevious(&text5.v), nullptr); // the key 2 (bucket 6) precedes 5 (bucket 83)
    EXPECT_EQ(numbers.FindPrevious(&text5.v)->key.real, 2);
}

// Lookups against the plain path: the first entry, in iteration order, whose
// key hashes as the asked key does and compares equal to it by the full
// comparison. Keys of every kind that compare equal across kinds (5 as int32,
// int64 and number; true and 1; "5" and 5, which hash apart), texts in
// fresh records and in the map's own, missing and deleted keys, in a map
// still holding its first entries in one chain, after its buckets are made,
// and with four buckets (long chains). "id09685295" and "id12060020" share
// their hash, and so do "tail_id_gsjdyob" and "tail_id_kolhxad", which part
// only after their first eight bytes, and "v4fwnddt_head" and
// "euxy0iit_head", which part only within them: only the texts tell them
// apart. Texts at the length of the
// nodes' own copies and one past it, a text whose record's length runs past
// a zero byte (it reads as "ab"), and keys replaced by Set with equal ones
// of another record or kind. Numbers: integers about 2^53 as numbers and as
// int64 (2^53 + 1 is no number), -3 as int32, int64 and number, NaN and the
// infinities, and numbers whose bytes differ by the CRC polynomial, so that
// they share their hash: 0.001's twin lies within the precision (one key),
// 1000.5's does not; each lookup also with the precision 0.
TEST_F(DsMap, LookupsMatchThePlainPath)
{
    auto twin = [](double d) {
        uint64_t bytes;
        std::memcpy(&bytes, &d, sizeof bytes);
        bytes ^= 0x1DB710641u; // the polynomial as 33 bits: a CRC of 0 added
        std::memcpy(&d, &bytes, sizeof bytes);
        return DsValue(d);
    };
    const double p53 = 9007199254740992.0, inf = std::numeric_limits<double>::infinity();
    const int64_t i53 = int64_t(1) << 53;
    const std::string longText(100, 'x');
    DsValue nullText;
    RValue_Set(&nullText.v, KIND_STRING, 0);
    const std::string atCopy(ChainedHashNode::kInlineText, 'c'), pastCopy = atCopy + "c";
    static const char kZeroInside[] = "ab\0cd";
    const TextRecord zeroInside{kZeroInside, 1, int32_t(5 | kTextConstant)};
    DsValue abZeroCd;
    RValue_SetStringRecord(&abZeroCd.v, &zeroInside);
    const std::vector<DsValue> stored = {DsValue(5),    DsValue(1),    DsValue(0.0),    DsValue(-0.0),
                                         DsValue(2.5),  DsValue("5"),  DsValue("alpha"), DsValue(""),
                                         DsValue("al"), DsValue(longText.c_str()), Int64(int64_t(1) << 40),
                                         DsValue(),     DsValue("player_1234567890"), DsValue("id09685295"),
                                         DsValue(atCopy.c_str()), DsValue(pastCopy.c_str()), abZeroCd,
                                         DsValue("tail_id_gsjdyob"), DsValue("v4fwnddt_head"), DsValue(0.001),
                                         DsValue(1000.5), DsValue(p53), Int64(i53 + 1), Int32(-3), Int64(-i53),
                                         DsValue(std::nan("")), DsValue(inf)};
    const std::vector<DsValue> asked = {
        DsValue(5), Int32(5), Int64(5), DsValue(5 + 1e-12), DsValue(1), Bool(true), Int32(1), DsValue(0.0), DsValue(-0.0),
        DsValue(2.5), DsValue("5"), DsValue("alpha"), DsValue("alphb"), DsValue("alph"), DsValue(""), nullText,
        DsValue("al"), DsValue(longText.c_str()), DsValue((longText + "y").c_str()), DsValue(double(int64_t(1) << 40)),
        DsValue(), DsValue("player_1234567890"), DsValue("player_1234567891"), DsValue(7), DsValue("missing"),
        DsValue("id09685295"), DsValue("id12060020"), DsValue(atCopy.c_str()), DsValue(pastCopy.c_str()),
        DsValue((pastCopy + "c").c_str()), DsValue(atCopy.substr(1).c_str()), DsValue("ab"), abZeroCd,
        DsValue("tail_id_gsjdyob"), DsValue("tail_id_kolhxad"), DsValue("v4fwnddt_head"), DsValue("euxy0iit_head"),
        DsValue(0.001), twin(0.001), DsValue(1000.5), twin(1000.5), DsValue(p53), Int64(i53), Int64(i53 + 1),
        Int64(i53 + 2), DsValue(p53 + 2), DsValue(p53 - 1), Int32(-3), Int64(-3), DsValue(-3), DsValue(-p53),
        Int64(-i53), Int64(-i53 - 1), DsValue(std::nan("")), DsValue(-std::nan("")), DsValue(inf), DsValue(-inf)};
    auto plain = [](const CDS_Map& map, const RValue* key) {
        const DS_MapEntry* found = nullptr;
        map.ForEach([&](const DS_MapEntry& e) {
            if (found == nullptr && DS_HashKey(&e.key) == DS_HashKey(key) &&
                RValue_Compare(&e.key, key, g_DSPrecision, COMPARE_EQUALITY) == 0)
                found = &e;
        });
        return found;
    };
    ASSERT_EQ(DS_HashKey(DsValue("id09685295").Ptr()), DS_HashKey(DsValue("id12060020").Ptr()));
    ASSERT_EQ(DS_HashKey(DsValue("tail_id_gsjdyob").Ptr()), DS_HashKey(DsValue("tail_id_kolhxad").Ptr()));
    ASSERT_EQ(DS_HashKey(DsValue("v4fwnddt_head").Ptr()), DS_HashKey(DsValue("euxy0iit_head").Ptr()));
    for (double d : {0.001, 1000.5})
        ASSERT_EQ(DS_HashKey(DsValue(d).Ptr()), DS_HashKey(twin(d).Ptr())) << d;
    ASSERT_LT(std::fabs(twin(0.001).Real() - 0.001), 1e-8);
    ASSERT_GT(std::fabs(twin(1000.5).Real() - 1000.5), 1e-8);
    for (int buckets : {CDS_Map::kDefaultBuckets, 4})
        for (size_t count : {size_t(3), stored.size()}) {
            CDS_Map map(buckets);
            for (size_t i = 0; i < count; ++i)
                map.Add(&stored[i].v, DsValue(int(i)).Ptr());
            auto check = [&](const char* when) {
                for (double precision : {1e-8, 0.0}) {
                    g_DSPrecision = precision;
                    for (const DsValue& a : asked) {
                        DsValue key(a);
                        EXPECT_EQ(map.Find(key.Ptr()), plain(map, key.Ptr()))
                            << when << ", " << buckets << " buckets, " << count << " keys, precision " << precision
                            << ", key " << RValue_KindName(key.Ptr()) << " "
                            << (key.Kind() == KIND_STRING ? key.Text() : std::to_string(key.Real()));
                    }
                    // Each stored key finds itself, through the map's own copy of it too (NaN only at precision 0).
                    map.ForEach([&](const DS_MapEntry& e) {
                        const bool nan = RValue_Kind(&e.key) == KIND_NUMBER && std::isnan(e.key.real);
                        EXPECT_EQ(map.Find(&e.key), nan && precision > 0 ? nullptr : &e) << when;
                    });
                }
                g_DSPrecision = 1e-8;
            };
            check("added");
            for (const char* gone : {"alpha", "5"})
                map.Delete(DsValue(gone).Ptr());
            map.Delete(DsValue(5).Ptr());
            check("deleted");
            map.Add(DsValue("alpha").Ptr(), DsValue(99).Ptr());
            check("added again");
            for (const DsValue& key : {DsValue(atCopy.c_str()), DsValue(pastCopy.c_str()), DsValue("ab"), Bool(true)})
                map.Set(DsValue(key).Ptr(), DsValue(7).Ptr(), nullptr);
            check("set");
        }
}

TEST_F(DsMap, AddReplaceSetAndTheirResults)
{
    CDS_Map map;
    DsValue k("k"), one(1), two(2);
    EXPECT_FALSE(map.Replace(&k.v, &one.v)); // absent: added
    EXPECT_TRUE(map.Replace(&k.v, &two.v));
    EXPECT_EQ(map.Find(&k.v)->value.real, 2);

    DsValue vec;
    RValue_Set(&vec.v, KIND_VEC3, 0);
    EXPECT_EQ(RaisedMessage([&] { map.Set(&vec.v, &one.v, nullptr); }), "Illegal key type for ds_map");
    EXPECT_TRUE(map.Add(&vec.v, &one.v)); // Add takes any key

    DsValue out;
    map.Set(&k.v, &one.v, &out.v);
    EXPECT_EQ(out.Real(), 2);
    DsValue fresh("fresh"), out2;
    map.Set(&fresh.v, &two.v, &out2.v);
    EXPECT_EQ(out2.Real(), 2);
    map.Delete(&fresh.v);
    map.Delete(&fresh.v);
    EXPECT_EQ(map.Size(), 2);
}

TEST_F(DsMap, CopyKeepsOrderMarksAndSelf)
{
    CDS_Map map(4), copy(4);
    for (int i = 0; i < 10; ++i) {
        DsValue k(i), v(i * 10);
        v.v.kind |= i == 3 ? DS_MARK_LIST : 0;
        map.Add(&k.v, &v.v);
    }
    map.Assign(&map);
    EXPECT_EQ(map.Size(), 10);
    copy.Assign(&map);
    std::vector<double> a, b;
    map.ForEach([&](const DS_MapEntry& e) { a.push_back(e.key.real); });
    copy.ForEach([&](const DS_MapEntry& e) { b.push_back(e.key.real); });
    EXPECT_EQ(b, a);
    DsValue three(3);
    EXPECT_EQ(copy.Find(&three.v)->value.kind, KIND_NUMBER | DS_MARK_LIST);
    copy.Find(&three.v)->value.kind = KIND_NUMBER; // this copy must not destroy list 30
}

using DsGrid = DsTest;

namespace {
// A copy of a cell; a value into a cell.
DsValue At(const CDS_Grid& g, int64_t x, int64_t y)
{
    DsValue v;
    g.Get(g.Index(x, y), &v.v);
    return v;
}
void Put(CDS_Grid& g, int64_t x, int64_t y, const DsValue& v) { g.Put(g.Index(x, y), &v.v); }

// The cells an area covers, as "x,y" texts in walk order.
std::vector<std::string> Covered(CDS_Grid& g, const DSGridArea& a)
{
    std::vector<std::string> out;
    DsValue one(1);
    for (int64_t i = 0; i < g.CellCount(); ++i)
        g.PutNumber(i, 0);
    g.AreaOperation(DS_GRID_SET, a, &one.v);
    for (int x = 0; x < g.width; ++x)
        for (int y = 0; y < g.height; ++y)
            if (At(g, x, y).Real() == 1)
                out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
}
} // namespace

TEST_F(DsGrid, DisksAndRegions)
{
    CDS_Grid g(6, 6);
    struct Case {
        DSGridArea area;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {g.Disk(2, 2, 1), {"1,2", "2,1", "2,2", "2,3", "3,2"}},
        {g.Disk(2, 2, 0), {"2,2"}},
        {g.Disk(2, 2, 1.5), {"1,1", "1,2", "1,3", "2,1", "2,2", "2,3", "3,1", "3,2", "3,3"}},
        {g.Disk(0, 0, 1), {"0,0", "0,1", "1,0"}},
        {g.Disk(NAN, 2, 1), {}},
        {g.Disk(2, 2, -1), {}},
        {g.Region(5, 5, 4, 3), {"4,3", "4,4", "4,5", "5,3", "5,4", "5,5"}},
        {g.Region(-3, -3, 0, 1), {"0,0", "0,1"}},
        {g.Region(7, 7, 9, 9), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Covered(g, c.area), c.cells);
}

// Disks take their cells a row (operations) or a column (statistics) at a
// time from a run worked out per line: the runs must hold exactly the cells
// the per-cell test accepts, for centres between cells, off the grid and
// huge, and for radii that end just beside a cell.
TEST_F(DsGrid, DiskRunsHoldExactlyTheCellsOfTheTest)
{
    CDS_Grid g(23, 17);
    std::vector<std::array<double, 3>> disks = {
        {11, 8, 5},       {10.5, 8.5, 4.5}, {0, 0, 30},       {-3, 4, 5},         {30, -2, 12.2},
        {11, 8, 1e300},   {1e300, 8, 1e301}, {11, 8, NAN},    {11.2, 7.9, 0.1},   {11, 8, std::sqrt(2.0)},
        {5, 5, std::nextafter(std::sqrt(8.0), 0.0)}, {22.5, 16.5, 0.7}, {-1e9, 3, 1e9 + 2},
    };
    Random_SetSeed(41);
    for (int i = 0; i < 300; ++i)
        disks.push_back({Random_Real(33) - 5, Random_Real(27) - 5, Random_Real(14)});
    DsValue one(1), out;
    for (const auto& [xm, ym, r] : disks) {
        DSGridArea disk = g.Disk(xm, ym, r);
        std::vector<std::string> expected;
        for (int x = disk.x0; x <= disk.x1; ++x)
            for (int y = disk.y0; y <= disk.y1; ++y)
                if (disk.Contains(x, y))
                    expected.push_back(std::to_string(x) + "," + std::to_string(y));
        ASSERT_EQ(Covered(g, disk), expected) << xm << " " << ym << " " << r;
        for (int64_t i = 0; i < g.CellCount(); ++i)
            g.PutNumber(i, 1);
        g.GetPlainSum(&out.v, disk, false);
        ASSERT_EQ(out.Real(), static_cast<double>(expected.size())) << xm << " " << ym << " " << r;
    }
}

TEST_F(DsGrid, CellOperationsByKind)
{
    CDS_Grid g(1, 1);
    struct Case {
        DsValue cell;
        int op;
        DsValue value;
        DsValue expected;
    };
    const Case cases[] = {
        {"cd", DS_GRID_ADD, "ab", "cdab"},
        {"cd", DS_GRID_ADD, 5, 5},
        {5, DS_GRID_ADD, "x", "x"},
        {2, DS_GRID_ADD, 3, 5},
        {Bool(true), DS_GRID_ADD, 3, 4},
        {"cd", DS_GRID_MULTIPLY, 3, "cd"},
        {4, DS_GRID_MULTIPLY, "3", 4},
        {4, DS_GRID_MULTIPLY, 2.5, 10},
        {4, 9, 2, 4},
    };
    // One cell, and the same cell as a region (numbers into a rectangle take a row loop of their own).
    for (bool region : {false, true})
        for (const Case& c : cases) {
            g.Put(0, &c.cell.v);
            if (region)
                g.AreaOperation(c.op, g.Region(0, 0, 0, 0), &c.value.v);
            else
                g.CellOp(c.op, 0, &c.value.v);
            DsValue got = At(g, 0, 0);
            ASSERT_EQ(got.Kind(), c.expected.Kind()) << region;
            if (c.expected.Kind() == KIND_STRING)
                EXPECT_EQ(got.Text(), c.expected.Text()) << region;
            else
                EXPECT_EQ(got.Real(), c.expected.Real()) << region;
        }
    std::string longText(3000, 'q');
    DsValue more(longText.c_str());
    g.Put(0, &more.v);
    g.CellOp(DS_GRID_ADD, 0, &more.v);
    EXPECT_EQ(At(g, 0, 0).Text().size(), 6000u);
    RValue scratch;
    g.CellOp(DS_GRID_ADD, 0, g.View(0, &scratch)); // a cell onto itself
    EXPECT_EQ(At(g, 0, 0).Text().size(), 12000u);
}

TEST_F(DsGrid, StatisticsAndSearches)
{
    ConsoleCapture lines;
    CDS_Grid g(5, 5);
    DsValue two(2), x("x"), four(4), seven(7);
    Put(g, 0, 0, two);
    Put(g, 1, 0, x);
    Put(g, 2, 0, four);
    Put(g, 3, 0, seven);
    Put(g, 1, 4, seven);

    DsValue out;
    g.GetPlainSum(&out.v, g.Region(0, 0, 2, 0), true);
    EXPECT_EQ(out.Real(), 3); // the string is skipped
    g.GetPlainSum(&out.v, g.Region(9, 9, 9, 9), true);
    EXPECT_EQ(out.Real(), 0);
    g.GetPlainSum(&out.v, g.Disk(1, 0, 1), false);
    EXPECT_EQ(out.Real(), 6);

    g.ValueFind(&out.v, g.Region(0, 0, 4, 4), &seven.v, 0);
    EXPECT_EQ(out.Real(), 1); // (1, 4) comes before (3, 0) column by column
    g.ValueFind(&out.v, g.Region(0, 0, 4, 4), &seven.v, 1);
    EXPECT_EQ(out.Real(), 4);
    g.ValueFind(&out.v, g.Region(0, 1, 4, 3), &seven.v, 0);
    EXPECT_EQ(out.Real(), -1);
    g.ValueFind(&out.v, g.Disk(3, 0, 0), &seven.v, 2);
    EXPECT_EQ(out.Real(), 1);

    // Numbers within the container precision are equal: the first stays.
    CDS_Grid near(3, 1);
    const double values[] = {1, 1 + 5e-9, 0.5};
    for (int x = 0; x < 3; ++x)
        near.PutNumber(x, values[x]);
    near.GetExtreme(&out.v, near.Region(0, 0, 2, 0), 1, "");
    EXPECT_EQ(out.Real(), 1);
    near.PutNumber(0, 0.5 + 5e-9);
    near.GetExtreme(&out.v, near.Region(0, 0, 2, 0), -1, "");
    EXPECT_EQ(out.Real(), 0.5 + 5e-9);

    DsValue untouched("untouched");
    g.GetExtreme(&untouched.v, g.Region(8, 8, 9, 9), 1, "mixed\n");
    EXPECT_EQ(untouched.Text(), "untouched");
    g.GetExtreme(&out.v, g.Region(0, 0, 3, 0), 1, "mixed\n");
    EXPECT_EQ(out.Real(), 7);
    EXPECT_EQ(lines.Text(), "mixed\n"); // once, however many mixed pairs
    g_DSChecked = false;
    g.GetExtreme(&out.v, g.Region(0, 0, 2, 0), -1, "mixed\n");
    EXPECT_EQ(lines.Text(), "mixed\n");
    EXPECT_EQ(out.Real(), 4); // "x" is no number: it compares above 2, then 4 below it

    std::string message = RaisedMessage([&] { g.GetSum(&out.v, g.Region(0, 0, 4, 4)); });
    EXPECT_NE(message.find("incorrect type (string) expecting a Number (TBGR)"), std::string::npos) << message;
    g.PutNumber(g.Index(1, 0), 1);
    g.GetSum(&out.v, g.Region(0, 0, 4, 4));
    EXPECT_EQ(out.Real(), 21);
}

TEST_F(DsGrid, OverlappingCopyWithinOneGrid)
{
    for (auto [xpos, ypos] : {std::pair{1, 1}, {-1, -1}, {2, 0}, {0, -2}, {-1, 2}}) {
        CDS_Grid g(5, 5), snapshot(5, 5);
        for (int i = 0; i < 25; ++i)
            g.PutNumber(i, i);
        snapshot.Assign(&g);
        CDS_Grid expected(5, 5);
        expected.Assign(&g);
        expected.GridRegionOperation(DS_GRID_SET, &snapshot, 0, 0, 2, 2, xpos, ypos);
        g.GridRegionOperation(DS_GRID_SET, &g, 0, 0, 2, 2, xpos, ypos);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(At(g, i % 5, i / 5).Real(), At(expected, i % 5, i / 5).Real())
                << xpos << "," << ypos << " cell " << i;
    }
    CDS_Grid g(3, 3);
    g.PutNumber(0, 5);
    g.GridRegionOperation(DS_GRID_ADD, &g, 0, 0, 0, 0, INT32_MIN, INT32_MAX); // far outside: nothing
    g.GridRegionOperation(DS_GRID_ADD, &g, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(At(g, 2, 2).Real(), 5);
}

namespace {
// A cell as text: its kind and value.
std::string CellText(const RValue* v)
{
    return RValue_Kind(v) == KIND_STRING ? std::string("s:") + RValue_StringText(v)
                                         : std::to_string(RValue_Kind(v)) + ":" + std::to_string(v->real);
}
} // namespace

// Rows of number pairs go a row at a time, the other rows in the column walk:
// each result must be what the walk gives one pair at a time, and an add that
// raises at a cell leaves exactly the cells before it in the walk changed.
TEST_F(DsGrid, RegionCopiesOfMixedKindsMatchTheCellWalk)
{
    for (int op : {DS_GRID_SET, DS_GRID_ADD, DS_GRID_MULTIPLY}) {
        CDS_Grid source(6, 5), dest(7, 6), expected(7, 6);
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 5; ++y)
                source.PutNumber(source.Index(x, y), x * 10 + y + 0.5);
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 6; ++y)
                dest.PutNumber(dest.Index(x, y), x - y);
        Put(source, 2, 1, "s");
        Put(source, 4, 3, "t");
        Put(dest, 3, 2, "d"); // under source (2, 1)
        Put(dest, 6, 1, "e"); // under a number
        expected.Assign(&dest);
        for (int x = 1; x <= 5; ++x)
            for (int y = 0; y <= 4; ++y)
                expected.CellOp(op, expected.Index(x + 1, y + 1), At(source, x, y).Ptr());
        dest.GridRegionOperation(op, &source, 1, 0, 5, 4, 2, 1);
        for (int i = 0; i < 42; ++i)
            EXPECT_EQ(CellText(At(dest, i % 7, i / 7).Ptr()), CellText(At(expected, i % 7, i / 7).Ptr()))
                << "op " << op << " cell " << i;
    }

    CDS_Grid source(3, 3), dest(3, 3);
    DsValue one(1);
    source.Clear(&one.v);
    dest.Clear(&one.v);
    Put(source, 1, 0, DsValue());
    EXPECT_NE(RaisedMessage([&] { dest.GridRegionOperation(DS_GRID_ADD, &source, 0, 0, 2, 2, 0, 0); }), "");
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(At(dest, x, y).Real(), x == 0 ? 2 : 1) << x << "," << y;
}

TEST_F(DsGrid, ResizeSortShuffleAndNoCells)
{
    CDS_Grid g(3, 3);
    DsValue text("cut");
    for (int i = 0; i < 9; ++i)
        g.PutNumber(i, i);
    Put(g, 2, 1, text);
    g.Resize(2, 4);
    EXPECT_EQ(text.v.str->count, 1); // the cut column released
    EXPECT_EQ(At(g, 1, 2).Real(), 7);
    EXPECT_EQ(At(g, 0, 3).Real(), 0);

    CDS_Grid rows(2, 4);
    const double keys[] = {3, 1, 2, 1};
    for (int y = 0; y < 4; ++y) {
        rows.PutNumber(rows.Index(0, y), keys[y]);
        rows.PutNumber(rows.Index(1, y), y);
    }
    rows.Sort(2, 1); // a column outside: nothing
    EXPECT_EQ(At(rows, 1, 0).Real(), 0);
    rows.Sort(0, -1);
    EXPECT_EQ(At(rows, 1, 0).Real(), 0);
    EXPECT_EQ(At(rows, 1, 1).Real(), 2);
    EXPECT_EQ(At(rows, 0, 3).Real(), 1);
    rows.Shuffle();
    double sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += At(rows, i % 2, i / 2).Real();
    EXPECT_EQ(sum, 7 + 6);

    // Negative sides keep their values but hold no cells.
    CDS_Grid none(-3, -4);
    EXPECT_EQ(none.CellCount(), 0);
    EXPECT_EQ(none.width, -3);
    DsValue one(1), out(9);
    none.Clear(&one.v);
    none.Shuffle();
    none.AreaOperation(DS_GRID_SET, none.Disk(0, 0, 5), &one.v);
    none.GetExtreme(&out.v, none.Region(-5, -5, 5, 5), 1, "");
    EXPECT_EQ(out.Real(), 9);
    none.Sort(0, 1);
}

using DsNested = DsTest;

TEST_F(DsNested, ClearingDestroysMarkedContainersOnce)
{
    int list = DS_List_CreateIndex();
    int inner = DS_List_CreateIndex();
    int map = DS_Map_NewIndex();
    g_DSMaps.slots[map] = new CDS_Map();
    CDS_List* l = g_DSLists.Get(list);

    // The list holds its own id, a nested list, a map that holds the list back.
    DsValue self(list), nested(inner), m(map);
    self.v.kind |= DS_MARK_LIST;
    nested.v.kind |= DS_MARK_LIST;
    m.v.kind |= DS_MARK_MAP;
    l->Add(&self.v);
    l->Add(&nested.v);
    l->Add(&m.v);
    l->Add(&m.v); // met twice
    DsValue key("back");
    g_DSMaps.Get(map)->Add(&key.v, &self.v);
    DsValue selfMap(map);
    selfMap.v.kind |= DS_MARK_MAP;
    g_DSMaps.Get(map)->Add(&selfMap.v, &selfMap.v); // and the map itself

    l->Clear();
    EXPECT_EQ(g_DSLists.Get(list), l); // a Clear never destroys its own list
    EXPECT_EQ(g_DSLists.Get(inner), nullptr);
    EXPECT_EQ(g_DSMaps.Get(map), nullptr);

    // Destroying by id: the entry is empty before the list's Clear meets its own id.
    l->Add(&self.v);
    DS_List_DestroyIndex(list);
    EXPECT_EQ(g_DSLists.Get(list), nullptr);

    // A mark on a value that is no id names nothing.
    CDS_List odd;
    DsValue text("0");
    text.v.kind |= DS_MARK_MAP;
    odd.Add(&text.v);
    odd.Clear();
}
