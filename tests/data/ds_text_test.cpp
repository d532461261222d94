// The containers' text form: the hexadecimal texts, round trips of every
// kind, older versions, the map pair text, and refusal of damaged texts.
#include "ds_support.h"

#include "core/random.h"
#include "core/stream.h"

#include <string>

using DsText = DsTest;

namespace {
std::string Hex(const std::string& bytes)
{
    Stream s;
    Stream_Init(&s, 16);
    Stream_WriteBytes(&s, bytes.data(), static_cast<int64_t>(bytes.size()));
    return Stream_ToHex(&s);
}

// Little-endian fields for hand-made texts.
std::string LeI32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string LeF64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string LeStr(const std::string& t) { return LeI32(static_cast<int32_t>(t.size())) + t; }
} // namespace

TEST_F(DsText, TheWrittenTexts)
{
    CDS_List list;
    DsValue one(1), ab("ab");
    list.Add(&one.v);
    list.Add(&ab.v);
    EXPECT_EQ(list.WriteToString(), "2F0100000200000000000000000000000000F03F01000000020000006162");

    CDS_Map map;
    DsValue a("a");
    map.Add(&a.v, Int32(-5).Ptr());
    EXPECT_EQ(map.WriteToString(), "930100000100000001000000010000006107000000FBFFFFFF");

    EXPECT_EQ(CDS_Stack().WriteToString(), "6700000000000000");

    // A grid runs column by column.
    CDS_Grid wide(2, 1), tall(1, 2);
    wide.PutNumber(wide.Index(1, 0), 1);
    tall.PutNumber(tall.Index(0, 1), 1);
    EXPECT_EQ(wide.WriteToString(), Hex(LeI32(603) + LeI32(2) + LeI32(1) + LeI32(0) + LeF64(0) + LeI32(0) + LeF64(1)));
    EXPECT_EQ(tall.WriteToString(), Hex(LeI32(603) + LeI32(1) + LeI32(2) + LeI32(0) + LeF64(0) + LeI32(0) + LeF64(1)));

    // A queue writes every slot up to its capacity, spent ones included.
    CDS_Queue q;
    for (int i = 1; i <= 3; ++i)
        q.Enqueue(DsValue(i).Ptr());
    DsValue out;
    q.Dequeue(&out.v);
    std::string body = LeI32(203) + LeI32(3) + LeI32(1) + LeI32(16);
    for (int i = 0; i < 16; ++i)
        body += LeI32(0) + LeF64(i == 1 ? 2 : i == 2 ? 3 : 0);
    EXPECT_EQ(q.WriteToString(), Hex(body));
}

TEST_F(DsText, EveryKindRoundTrips)
{
    ConsoleCapture lines;
    RefDynamicArrayOfRValue* inner = RefArray_Create();
    inner->items = static_cast<RValue*>(Memory_Alloc(2 * sizeof(RValue), MEM_HERE, true));
    inner->length = 2;
    RValue_CreateString(&inner->items[1], "deep");
    DsValue array;
    RValue_Set(&array.v, KIND_ARRAY, 0);
    array.v.arr = inner;
    DsValue ptr;
    RValue_Set(&ptr.v, KIND_PTR, 0x1234);
    DsValue ref;
    RValue_Set(&ref.v, KIND_REF, 0x7FF8000000000000 | 100001);
    DsValue vec;
    RValue_Set(&vec.v, KIND_VEC3, 0);
    DsValue marked(3);
    marked.v.kind |= DS_MARK_MAP;
    const DsValue values[] = {1.5, "text", "", Bool(true), Int32(-7), Int64(1LL << 40), DsValue(), array, ptr, ref, marked, vec};

    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Map map;
    CDS_Grid grid(3, 4);
    for (size_t i = 0; i < std::size(values); ++i) {
        list.Add(&values[i].v);
        stack.Push(&values[i].v);
        queue.Enqueue(&values[i].v);
        priority.Add(&values[i].v, DsValue(static_cast<double>(i)).Ptr());
        map.Add(DsValue(static_cast<double>(i)).Ptr(), &values[i].v);
        grid.Put(static_cast<int64_t>(i), &values[i].v);
    }
    DsValue first;
    queue.Dequeue(&first.v);

    auto check = [&](const RValue* items, int n, int firstIndex) {
        for (int i = 0; i < n; ++i) {
            const RValue& got = items[i];
            const RValue& want = values[firstIndex + i].v;
            SCOPED_TRACE(firstIndex + i);
            if (RValue_Kind(&want) == KIND_VEC3) { // no text form: it comes back undefined
                EXPECT_EQ(got.kind, KIND_UNDEFINED);
                continue;
            }
            EXPECT_EQ(got.kind, want.kind & KIND_MASK); // marks are not written
            if (RValue_Kind(&want) == KIND_STRING)
                EXPECT_STREQ(RValue_StringText(&got), RValue_StringText(&want));
            else if (RValue_Kind(&want) == KIND_ARRAY) {
                ASSERT_EQ(got.arr->length, 2);
                EXPECT_EQ(got.arr->items[0].real, 0);
                EXPECT_STREQ(RValue_StringText(&got.arr->items[1]), "deep");
            } else
                EXPECT_EQ(got.i64, want.i64);
        }
    };

    CDS_List list2;
    ASSERT_TRUE(list2.ReadFromString(list.WriteToString().c_str(), false));
    check(list2.items, list2.count, 0);
    CDS_Stack stack2;
    ASSERT_TRUE(stack2.ReadFromString(stack.WriteToString().c_str(), false));
    check(stack2.items, stack2.count, 0);
    CDS_Queue queue2;
    ASSERT_TRUE(queue2.ReadFromString(queue.WriteToString().c_str(), false));
    EXPECT_EQ(queue2.head, 1);
    EXPECT_EQ(queue2.capacity, queue.capacity);
    check(queue2.items + 1, queue2.Size(), 1);
    CDS_Priority priority2;
    ASSERT_TRUE(priority2.ReadFromString(priority.WriteToString().c_str(), false));
    check(priority2.values, priority2.count, 0);
    EXPECT_EQ(priority2.priorities[5].real, 5);
    CDS_Grid grid2(1, 1);
    ASSERT_TRUE(grid2.ReadFromString(grid.WriteToString().c_str(), false));
    EXPECT_EQ(grid2.width, 3);
    std::vector<RValue> cells(std::size(values));
    for (size_t i = 0; i < cells.size(); ++i)
        grid2.Get(static_cast<int64_t>(i), &cells[i]);
    check(cells.data(), static_cast<int>(cells.size()), 0);
    for (RValue& cell : cells)
        RValue_FreeIfRef(&cell);
    CDS_Map map2;
    ASSERT_TRUE(map2.ReadFromString(map.WriteToString().c_str()));
    ASSERT_EQ(map2.Size(), map.Size());
    for (size_t i = 0; i < std::size(values); ++i)
        check(&map2.Find(DsValue(static_cast<double>(i)).Ptr())->value, 1, static_cast<int>(i));
    EXPECT_NE(lines.Text().find("Attempting to WriteValue for unsupported type 4\n"), std::string::npos);
    EXPECT_NE(lines.Text().find("Attempting to ReadValue for unsupported type 4\n"), std::string::npos);
}

TEST_F(DsText, ArraysInsideThemselvesAndDeepNesting)
{
    // An array met again inside itself is written empty.
    RefDynamicArrayOfRValue* a = RefArray_Create();
    a->items = static_cast<RValue*>(Memory_Alloc(2 * sizeof(RValue), MEM_HERE, true));
    a->length = 2;
    DsValue holder;
    RValue_Set(&holder.v, KIND_ARRAY, 0);
    holder.v.arr = a;
    RValue_CopyInit(&a->items[0], &holder.v);
    RValue_CopyInit(&a->items[1], &holder.v);
    CDS_List list;
    list.Add(&holder.v);
    CDS_List read;
    ASSERT_TRUE(read.ReadFromString(list.WriteToString().c_str(), false));
    const RefDynamicArrayOfRValue* outer = read.items[0].arr;
    ASSERT_EQ(outer->length, 2);
    EXPECT_EQ(outer->items[1].arr->length, 0);

    // Nesting up to the limit reads back; the writer empties what lies beyond it.
    DsValue deep;
    RValue_Set(&deep.v, KIND_ARRAY, 0);
    deep.v.arr = RefArray_Create();
    for (int i = 0; i < kDSMaxValueDepth + 5; ++i) {
        RefDynamicArrayOfRValue* wrap = RefArray_Create();
        wrap->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue), MEM_HERE, true));
        wrap->length = 1;
        wrap->items[0] = deep.v; // takes over the reference
        RValue_Set(&deep.v, KIND_ARRAY, 0);
        deep.v.arr = wrap;
    }
    CDS_List nested;
    nested.Add(&deep.v);
    ASSERT_TRUE(read.ReadFromString(nested.WriteToString().c_str(), false));
    int levels = 0;
    for (const RValue* v = &read.items[0]; RValue_Kind(v) == KIND_ARRAY && v->arr->length > 0; v = &v->arr->items[0])
        ++levels;
    EXPECT_EQ(levels, kDSMaxValueDepth);
}

TEST_F(DsText, ReadersTakeTheirOwnHeadersOnly)
{
    CDS_Stack stack;
    stack.Push(DsValue("kept").Ptr());
    CDS_List list;
    std::string listText = list.WriteToString();
    EXPECT_FALSE(stack.ReadFromString(listText.c_str(), false));
    EXPECT_EQ(stack.Size(), 1);
    EXPECT_FALSE(list.ReadFromString(Hex(LeI32(304) + LeI32(0)).c_str(), false));
    EXPECT_FALSE(list.ReadFromString("", false));
    EXPECT_FALSE(list.ReadFromString("zz", false));

    // A header followed by nothing is an empty list.
    list.Add(DsValue(1).Ptr());
    EXPECT_TRUE(list.ReadFromString("2F010000", false));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity, 0);

    // Lower case reads the same; older grid versions are taken.
    EXPECT_TRUE(list.ReadFromString("2f0100000100000000000000000000000000f03f", false));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0].real, 1);
    CDS_Grid grid(0, 0);
    for (int header : {601, 602})
        EXPECT_TRUE(grid.ReadFromString(Hex(LeI32(header) + LeI32(1) + LeI32(1) + LeI32(0) + LeF64(4)).c_str(), false));
    RValue scratch;
    EXPECT_EQ(grid.View(0, &scratch)->real, 4);
}

TEST_F(DsText, OlderVersionsAndTheLegacyLayout)
{
    // Version 2: n = 1 is a plain array, any other n rows of arrays.
    std::string plain = LeI32(302) + LeI32(1) + LeI32(2) + LeI32(1) + LeI32(3) + LeI32(0) + LeF64(1) + LeI32(0) + LeF64(2) + LeI32(0) + LeF64(3);
    std::string rows = LeI32(302) + LeI32(1) + LeI32(2) + LeI32(2) + LeI32(2) + LeI32(0) + LeF64(1) + LeI32(0) + LeF64(2) + LeI32(1) +
                       LeI32(1) + LeStr("x");
    CDS_List list;
    ASSERT_TRUE(list.ReadFromString(Hex(plain).c_str(), false));
    ASSERT_EQ(RValue_Kind(&list.items[0]), KIND_ARRAY);
    EXPECT_EQ(list.items[0].arr->length, 3);
    EXPECT_EQ(list.items[0].arr->items[2].real, 3);
    ASSERT_TRUE(list.ReadFromString(Hex(rows).c_str(), false));
    const RefDynamicArrayOfRValue* outer = list.items[0].arr;
    ASSERT_EQ(outer->length, 2);
    EXPECT_EQ(outer->items[0].arr->length, 2);
    EXPECT_STREQ(RValue_StringText(&outer->items[1].arr->items[0]), "x");

    // Version 1: arrays are always rows; kinds without a payload keep their kind.
    std::string v1 = LeI32(301) + LeI32(3) + LeI32(2) + LeI32(1) + LeI32(1) + LeI32(0) + LeF64(5) + LeI32(13) + LeI32(6);
    ASSERT_TRUE(list.ReadFromString(Hex(v1).c_str(), false));
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.items[0].arr->items[0].arr->items[0].real, 5);
    EXPECT_EQ(list.items[1].kind, KIND_BOOL);
    EXPECT_EQ(list.items[2].kind, KIND_UNDEFINED); // an object kind refers to nothing

    // Legacy: kind, double and string; strings stay strings, the rest numbers.
    std::string legacy = LeI32(303) + LeI32(2) + LeI32(1) + LeF64(0) + LeStr("s") + LeI32(0) + LeF64(2.5) + LeStr("ignored");
    ASSERT_TRUE(list.ReadFromString(Hex(legacy).c_str(), true));
    EXPECT_STREQ(RValue_StringText(&list.items[0]), "s");
    EXPECT_EQ(list.items[1].real, 2.5);
}

TEST_F(DsText, MapPairText)
{
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString("0:3FF0000000000000:4000000000000000"));
    EXPECT_EQ(map.Find(DsValue(1).Ptr())->value.real, 2);
    ASSERT_TRUE(map.ReadFromString("3:6B:76,1:61:3FF0000000000000"));
    EXPECT_EQ(map.Size(), 2);
    EXPECT_STREQ(RValue_StringText(&map.Find(DsValue("k").Ptr())->value), "v");
    EXPECT_EQ(map.Find(DsValue("a").Ptr())->value.real, 1);
    // A repeated key keeps its first entry.
    ASSERT_TRUE(map.ReadFromString("1:61:3FF0000000000000,1:61:4000000000000000"));
    EXPECT_EQ(map.Size(), 1);
    EXPECT_EQ(map.Find(DsValue("a").Ptr())->value.real, 1);
    // Pair texts take upper case only; damaged ones leave the map empty.
    for (const char* bad : {"3:6b:76", "4:61:61", "1:6:3FF0000000000000", "0:3FF00000:1", "1:61", "1:61:3FF00000000000"}) {
        map.Add(DsValue("x").Ptr(), DsValue(1).Ptr());
        EXPECT_FALSE(map.ReadFromString(bad)) << bad;
        EXPECT_EQ(map.Size(), 0) << bad;
    }
    EXPECT_FALSE(map.ReadFromString("9"));
    EXPECT_FALSE(map.ReadFromString(Hex(LeI32(404)).c_str()));
}

TEST_F(DsText, DamagedTextsAreRefusedWithoutHarm)
{
    // Every container's text, cut at every length and with bytes changed at
    // random: each read either succeeds or leaves the container as it was
    // (a map empty); none reads outside the text or sizes memory by it.
    CDS_List list;
    CDS_Map map;
    CDS_Grid grid(2, 2);
    CDS_Queue queue;
    CDS_Priority priority;
    for (const DsValue& v : {DsValue(1), DsValue("two"), Int64(3), DsValue()}) {
        list.Add(&v.v);
        map.Add(&v.v, &v.v);
        queue.Enqueue(&v.v);
        priority.Add(&v.v, &v.v);
    }
    grid.Put(0, DsValue("g").Ptr());
    const std::string texts[] = {list.WriteToString(), map.WriteToString(), grid.WriteToString(),
                                 queue.WriteToString(), priority.WriteToString()};

    auto readAll = [](const std::string& text) {
        CDS_List l;
        l.Add(DsValue("before").Ptr());
        if (!l.ReadFromString(text.c_str(), false)) {
            EXPECT_EQ(l.count, 1);
        }
        CDS_Stack s;
        s.ReadFromString(text.c_str(), text.size() % 2 == 0);
        CDS_Queue q;
        if (q.ReadFromString(text.c_str(), false)) {
            EXPECT_TRUE(0 <= q.head && q.head <= q.tail && q.tail <= q.capacity);
        }
        CDS_Priority p;
        p.ReadFromString(text.c_str(), false);
        CDS_Grid g(1, 1);
        if (!g.ReadFromString(text.c_str(), false)) {
            EXPECT_EQ(g.width, 1);
        }
        CDS_Map m;
        m.Add(DsValue("x").Ptr(), DsValue(1).Ptr());
        if (!m.ReadFromString(text.c_str())) {
            EXPECT_EQ(m.Size(), 0);
        }
    };
    Random_SetSeed(12345);
    for (const std::string& text : texts) {
        for (size_t cut = 0; cut < text.size(); cut += 2)
            readAll(text.substr(0, cut));
        for (int round = 0; round < 300; ++round) {
            std::string changed = text;
            for (int k = 0; k < 3; ++k)
                changed[Random_IRandom(static_cast<int32_t>(changed.size()))] = "0123456789ABCDEF"[Random_IRandom(16)];
            readAll(changed);
        }
    }
    // A list cut after its count, or anywhere in its values, is refused.
    for (size_t cut = 16; cut < texts[0].size(); ++cut) {
        CDS_List l;
        EXPECT_FALSE(l.ReadFromString(texts[0].substr(0, cut).c_str(), false)) << cut;
    }
    // Counts far beyond the text, negative counts and arrays nested past the limit.
    const std::string huge[] = {
        Hex(LeI32(303) + LeI32(0x7FFFFFFF)),
        Hex(LeI32(303) + LeI32(-1)),
        Hex(LeI32(603) + LeI32(0x10000) + LeI32(0x10000)),
        Hex(LeI32(203) + LeI32(5) + LeI32(6) + LeI32(10)),
        Hex(LeI32(503) + LeI32(0x40000000)),
        Hex(LeI32(303) + LeI32(1) + LeI32(2) + LeI32(0x7FFFFFFF)),
        Hex(LeI32(303) + LeI32(1) + LeI32(1) + LeI32(-3)),
        "00000080", // the header words at the ends of the range, less a version
        "FFFFFF7F",
    };
    for (const std::string& text : huge)
        readAll(text);
    std::string nested = LeI32(303) + LeI32(1);
    for (int i = 0; i < 200; ++i)
        nested += LeI32(2) + LeI32(1);
    readAll(Hex(nested));
}
