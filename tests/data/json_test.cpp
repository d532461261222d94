// JSON conversion: json_stringify and json_parse over values, json_encode and
// json_decode over ds_map and ds_list, the marker texts, cycles, the nesting
// limit and the runner's own entry points.
#include "ds_support.h"
#include "routine_call.h"

#include "data/json.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/variables.h"

#include <json-c/json.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

class Json : public DsTest {
protected:
    Json() { Variable_InitNameTables(0, 0, 0); }
    ~Json() override
    {
        DS_FreeTables(); // the containers let go of the arrays and structs first
        GC_DestroyAll();
        Variable_FreeNameTables();
        g_ObjectRuntimeHooks = {};
    }

    static DsValue Run(TRoutine routine, std::initializer_list<DsValue> args) { return CallRoutine(routine, args); }
    static std::string Stringify(const DsValue& v, bool pretty = false)
    {
        return pretty ? Run(F_JsonStringify, {v, Bool(true)}).Text() : Run(F_JsonStringify, {v}).Text();
    }
    static DsValue Parse(const char* text) { return Run(F_JsonParse, {text}); }
    static int Decode(const DsValue& v) { return static_cast<int>(Run(F_JsonDecode, {v}).Real()); }
    static std::string Encode(int map, bool pretty = false) { return Run(F_JsonEncode, {map, Bool(pretty)}).Text(); }

    // A struct value with the members in order.
    static DsValue Struct(std::initializer_list<std::pair<const char*, DsValue>> members)
    {
        DsValue s;
        Struct_CreateObject(&s.v);
        for (const auto& [name, value] : members)
            s.v.obj->AddValue(name, &value.v, kAttributesScript);
        return s;
    }
    static DsValue Member(const DsValue& s, const char* name)
    {
        RValue* cell = TBObjectBase_FindMember(s.v.obj, name);
        return cell != nullptr ? DsValue(*cell) : DsValue();
    }
    static DsValue Array(std::initializer_list<DsValue> items)
    {
        DsValue a;
        RefDynamicArrayOfRValue* array = RefArray_Create();
        RValue_Set(&a.v, KIND_ARRAY, 0);
        a.v.arr = array;
        array->items = static_cast<RValue*>(Memory_Alloc(sizeof(RValue) * (items.size() + 1), MEM_HERE, true));
        for (const DsValue& item : items)
            RValue_CopyInit(&array->items[array->length++], &item.v);
        return a;
    }
    static DsValue Marked(int id, uint32_t mark)
    {
        DsValue v(id);
        v.v.kind |= mark;
        return v;
    }
    static DsValue Ptr(void* p)
    {
        DsValue v;
        RValue_Set(&v.v, KIND_PTR, 0);
        v.v.ptr = p;
        return v;
    }
    static const DS_MapEntry* Find(int map, const char* key);
    static std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
};

const DS_MapEntry* Json::Find(int map, const char* key)
{
    CDS_Map* m = g_DSMaps.Get(map);
    return m != nullptr ? m->Find(DsValue(key).Ptr()) : nullptr;
}

TEST_F(Json, StringifyScalarsByKind)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        DsValue value;
        const char* text;
    } cases[] = {
        {1, "1.0"},
        {-3, "-3.0"},
        {0.1, "0.10000000000000001"},
        {nan, "\"@@nan$$\""},
        {inf, "\"@@infinity$$\""},
        {-inf, "\"@@-infinity$$\""},
        {Int32(-5), "-5"},
        {Int64(-1), "-1"},
        {Int64(2147483646), "2147483646"},
        {Int64(-2147483647), "-2147483647"},
        {Int64(2147483647), "2147483647.0"},      // outside the integer range: an exact double
        {Int64(int64_t(1) << 40), "1099511627776.0"},
        {Int64((int64_t(1) << 62) + 1), "\"@i64@4000000000000001$i64$\""},
        {Int64(INT64_MAX), "\"@i64@7fffffffffffffff$i64$\""},
        {Int64(INT64_MIN), "-9.2233720368547758e+18"},
        {Int64(-((int64_t(1) << 62) + 1)), "\"@i64@bfffffffffffffff$i64$\""}, // two's complement bits
        {Bool(true), "true"},
        {Bool(false), "false"},
        {"x", "\"x\""},
        {"a/b", "\"a\\/b\""},
        {"q\"\\\b\f\n\r\t", "\"q\\\"\\\\\\b\\f\\n\\r\\t\""},
        {"\x01\x1f\xc3\xa9", "\"\\u0001\\u001f\xc3\xa9\""},
        {DsValue(), "null"},
        {Ptr(nullptr), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stringify(c.value), c.text) << c.text;
}

TEST_F(Json, StringifyPointerAsItsAddressText)
{
    int target = 0;
    char expected[32];
    std::snprintf(expected, sizeof expected, "\"%p\"", static_cast<void*>(&target));
    EXPECT_EQ(Stringify(Ptr(&target)), expected);
}

TEST_F(Json, StringifyStructPlainAndPretty)
{
    DsValue s = Struct({{"a", 1}, {"b", "x"}});
    EXPECT_EQ(Stringify(s), "{\"a\":1.0,\"b\":\"x\"}");
    EXPECT_EQ(Stringify(s, true), "{\n  \"a\":1.0,\n  \"b\":\"x\"\n}");

    DsValue nested = Struct({{"list", Array({1, Array({}), Struct({})})}});
    EXPECT_EQ(Stringify(nested), "{\"list\":[1.0,[],{}]}");
    EXPECT_EQ(Stringify(nested, true), "{\n  \"list\":[\n    1.0,\n    [\n    ],\n    {\n    }\n  ]\n}");
}

TEST_F(Json, StringifyPrototypeMembersAfterOwnAndSkipsMethods)
{
    DsValue proto = Struct({{"p", 2}, {"a", 9}});
    DsValue s = Struct({{"a", 1}});
    s.v.obj->prototype = proto.v.obj;
    // A name met again up the chain replaces the earlier value.
    EXPECT_EQ(Stringify(s), "{\"a\":9.0,\"p\":2.0}");

    DsValue withMethod = Struct({{"n", 1}});
    RValue method;
    RValue_FromCachedObject(&method, Function_CreateNative([](RValue&, TBObjectBase*, TBObjectBase*, int, RValue*) {}, 0,
                                                           false));
    withMethod.v.obj->AddValue("f", &method, kAttributesScript);
    EXPECT_EQ(Stringify(withMethod), "{\"n\":1.0}");
}

TEST_F(Json, CyclesBecomeNullWhereTheyRecur)
{
    DsValue s = Struct({{"n", 1}});
    s.v.obj->AddValue("self", &s.v, kAttributesScript);
    EXPECT_EQ(Stringify(s), "{\"n\":1.0,\"self\":null}");

    DsValue a = Array({1, 2});
    RValue_CopyInit(&a.v.arr->items[a.v.arr->length++], &a.v); // the array holds itself
    EXPECT_EQ(Stringify(a), "[1.0,2.0,null]");

    // The same array twice side by side is no cycle.
    DsValue shared = Array({7});
    EXPECT_EQ(Stringify(Array({shared, shared})), "[[7.0],[7.0]]");

    // A map that holds itself, and two lists that hold each other.
    const int map = static_cast<int>(Call("ds_map_create").Real());
    Call("ds_map_add_map", {map, "me", map});
    const int l0 = static_cast<int>(Call("ds_list_create").Real());
    const int l1 = static_cast<int>(Call("ds_list_create").Real());
    Call("ds_list_add", {l0, l1});
    Call("ds_list_add", {l1, l0});
    Call("ds_list_mark_as_list", {l0, 0});
    Call("ds_list_mark_as_list", {l1, 0});
    EXPECT_EQ(Encode(map), "{\"me\":null}");
    EXPECT_EQ(Stringify(Marked(l0, DS_MARK_LIST)), "[[null]]");
}

TEST_F(Json, StringifyWithoutArgumentIsAnError)
{
    EXPECT_EQ(RaisedMessage([] { Run(F_JsonStringify, {}); }), "json_stringify expects a parameter");
}

TEST_F(Json, EncodeMapsWithNestedContainersAndKeysOfAnyKind)
{
    const int map = static_cast<int>(Call("ds_map_create").Real());
    const int inner = static_cast<int>(Call("ds_map_create").Real());
    const int list = static_cast<int>(Call("ds_list_create").Real());
    Call("ds_list_add", {list, 1, "two"});
    Call("ds_map_add", {inner, "k", Bool(false)});
    Call("ds_map_add_map", {map, "m", inner});
    Call("ds_map_add_list", {map, "l", list});
    Call("ds_map_add", {map, 5, "five"});
    Call("ds_map_add", {map, 2.5, "half"});
    Call("ds_map_add", {map, "dead", Marked(99, DS_MARK_MAP)});
    Call("ds_map_add", {map, "negative", Marked(-1, DS_MARK_LIST)});

    json_object* root = json_tokener_parse(Encode(map).c_str());
    ASSERT_NE(root, nullptr);
    // The map's own order is its hash order: compare member by member.
    EXPECT_EQ(json_object_object_length(root), 6);
    auto member = [root](const char* key) {
        json_object* m = nullptr;
        return json_object_object_get_ex(root, key, &m) ? std::string(json_object_to_json_string_ext(m, 0))
                                                        : std::string("<missing>");
    };
    EXPECT_EQ(member("m"), "{\"k\":false}");
    EXPECT_EQ(member("l"), "[1.0,\"two\"]");
    EXPECT_EQ(member("5"), "\"five\"");
    EXPECT_EQ(member("2.50"), "\"half\"");
    EXPECT_EQ(member("dead"), "null");
    EXPECT_EQ(member("negative"), "null");
    json_object_put(root);

    EXPECT_EQ(Encode(inner, true), "{\n  \"k\":false\n}");
    RValue spaced;
    RValue_Set(&spaced, KIND_UNDEFINED, 0);
    JSON_DsMapToText(inner, &spaced);
    EXPECT_STREQ(RValue_StringText(&spaced), "{ \"k\": false }");
    RValue_FreeIfRef(&spaced);
}

TEST_F(Json, EncodeOfNoMapIsEmptyText)
{
    const int map = static_cast<int>(Call("ds_map_create").Real());
    Call("ds_map_destroy", {map});
    for (int index : {-1, map, 7})
        EXPECT_EQ(Encode(index), "") << index;
    EXPECT_EQ(Run(F_JsonEncode, {}).Text(), "");
}

TEST_F(Json, ParseScalarsAndMarkers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        uint32_t kind;
        double real; // numbers
        int64_t i64; // 64-bit integers
        const char* string;
    } cases[] = {
        {"7", KIND_NUMBER, 7, 0, nullptr},
        {"-2147483647", KIND_NUMBER, -2147483647.0, 0, nullptr},
        {"2147483647", KIND_NUMBER, 2147483647.0, 0, nullptr},
        {"-2147483648", KIND_INT64, 0, -2147483648LL, nullptr},
        {"3000000000", KIND_INT64, 0, 3000000000LL, nullptr},
        {"1.5", KIND_NUMBER, 1.5, 0, nullptr},
        {"true", KIND_NUMBER, 1, 0, nullptr},
        {"false", KIND_NUMBER, 0, 0, nullptr},
        {"\"@i64@4000000000000001$i64$\"", KIND_INT64, 0, (int64_t(1) << 62) + 1, nullptr},
        {"\"@i64@ffffffffffffffff$i64$\"", KIND_INT64, 0, -1, nullptr},
        {"\"@i64@1$i64$\"", KIND_INT64, 0, 1, nullptr},
        {"\"@i64@$i64$\"", KIND_STRING, 0, 0, "@i64@$i64$"}, // nothing between the ends
        {"\"@i64@12\"", KIND_STRING, 0, 0, "@i64@12"},
        {"\"@@nan$$\"", KIND_NUMBER, nan, 0, nullptr},
        {"\"@@infinity$$\"", KIND_NUMBER, std::numeric_limits<double>::infinity(), 0, nullptr},
        {"\"@@-infinity$$\"", KIND_NUMBER, -std::numeric_limits<double>::infinity(), 0, nullptr},
        {"\"@@nan$$ \"", KIND_STRING, 0, 0, "@@nan$$ "},
        {"\"a\\/b\"", KIND_STRING, 0, 0, "a/b"},
    };
    for (const auto& c : cases) {
        DsValue v = Parse(c.text);
        ASSERT_EQ(v.Kind(), c.kind) << c.text;
        if (c.kind == KIND_INT64)
            EXPECT_EQ(v.v.i64, c.i64) << c.text;
        else if (c.kind == KIND_STRING)
            EXPECT_EQ(v.Text(), c.string) << c.text;
        else if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(v.Real())) << c.text;
        else
            EXPECT_EQ(v.Real(), c.real) << c.text;
    }
}

// The forms the JSON reader takes beyond strict JSON, and the numbers and
// texts where a reader could go wrong, through json_parse.
TEST_F(Json, ParseReadsLenientTextsNumbersAndEscapes)
{
    const struct {
        const char* text;
        const char* stringified; // the value written back
    } cases[] = {
        {"'single'", "\"single\""},
        {"[1,]", "[1.0]"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3.0,\"b\":2.0}"}, // first place, last value
        {"/* c */ [TRUE, False] // c", "[1.0,0.0]"},
        {"[NaN, -Infinity]", "[\"@@nan$$\",\"@@-infinity$$\"]"},
        {"[1e+, 1.5e3, -0.0, 007]", "[1.0,1500.0,-0.0,7.0]"},
        {"\"\\ud83d\\ude00 \\u00e9 \\ud800 \\t\"", "\"\xf0\x9f\x98\x80 \xc3\xa9 \xef\xbf\xbd \\t\""},
        {"\"a\\u0000b\"", "\"a\""}, // a text ends at a NUL it holds
        {"{\"k\\u0000x\":1}", "{\"k\":1.0}"},
        {"{\"a\":[2]} trailing", "{\"a\":[2.0]}"},
        {"[[1] /* the text ends inside a comment", "[1.0]"},
        {"18446744073709551616", "\"@i64@7fffffffffffffff$i64$\""}, // saturated
        {"-9223372036854775809", "-9.2233720368547758e+18"},
        {"[2147483648, -2147483648, 2147483647]", "[2147483648.0,-2147483648.0,2147483647.0]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stringify(Parse(c.text)), c.stringified) << c.text;
    EXPECT_EQ(Parse("2147483648").Kind(), KIND_INT64);
    EXPECT_EQ(Parse("[2147483648]").v.arr->items[0].kind, KIND_INT64);
    for (const char* bad : {"[1 /* closed */", "1 /x", "[1x]", "\"\\q\"", "[,]", "nul"})
        EXPECT_EQ(RaisedMessage([bad] { Parse(bad); }), "JSON parse error") << bad;
}

TEST_F(Json, ParseBuildsStructsAndArrays)
{
    DsValue v = Parse("{\"a\":[1,{\"b\":null},[]],\"c\":\"x\"}");
    ASSERT_EQ(v.Kind(), KIND_OBJECT);
    EXPECT_STREQ(v.v.obj->className, "___struct___");
    EXPECT_EQ(Member(v, "c").Text(), "x");
    DsValue a = Member(v, "a");
    ASSERT_EQ(a.Kind(), KIND_ARRAY);
    ASSERT_EQ(a.v.arr->length, 3);
    EXPECT_EQ(a.v.arr->items[0].real, 1);
    DsValue inner(a.v.arr->items[1]);
    ASSERT_EQ(inner.Kind(), KIND_OBJECT);
    DsValue b = Member(inner, "b");
    EXPECT_EQ(b.Kind(), KIND_PTR);
    EXPECT_EQ(b.v.ptr, nullptr);
    EXPECT_EQ(RValue_Kind(&a.v.arr->items[2]), KIND_ARRAY);
    EXPECT_EQ(a.v.arr->items[2].arr->length, 0);

    // Back to text: a round trip keeps the member order.
    EXPECT_EQ(Stringify(v), "{\"a\":[1.0,{\"b\":null},[]],\"c\":\"x\"}");
}

TEST_F(Json, ParseRefusesBadTextNullAndNonStrings)
{
    const char* bad[] = {"null", "", "{", "[1,", "{\"a\" 1}", "\"unterminated"};
    for (const char* text : bad)
        EXPECT_EQ(RaisedMessage([text] { Parse(text); }), "JSON parse error") << text;
    EXPECT_EQ(RaisedMessage([] { Run(F_JsonParse, {5}); }), "json_parse : expects a string argument");
    EXPECT_EQ(RaisedMessage([] { Run(F_JsonParse, {}); }), "json_parse : expects a string argument");

    // A string value without text gives undefined.
    DsValue none;
    RValue_CreateString(&none.v, nullptr);
    EXPECT_TRUE(Run(F_JsonParse, {none}).IsUndefined());
}

TEST_F(Json, NestingLimitIs128Levels)
{
    EXPECT_EQ(Parse(Nested(128).c_str()).Kind(), KIND_ARRAY);
    EXPECT_EQ(RaisedMessage([this] { Parse(Nested(129).c_str()); }), "JSON parse error");
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    EXPECT_FALSE(JSON_ParseValue(Nested(129).c_str(), &out));
    EXPECT_EQ(JSON_ToDsMap(("{\"a\":" + Nested(127) + "}").c_str(), -1), 0);
    EXPECT_EQ(JSON_ToDsMap(("{\"a\":" + Nested(128) + "}").c_str(), -1), -1);
}

TEST_F(Json, DecodeWrapsWhatIsNoObject)
{
    // A JSON array: one member "default" holding a marked list.
    int map = Decode("[1,null,{\"k\":2}]");
    ASSERT_EQ(map, 0);
    const DS_MapEntry* e = Find(map, "default");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.kind & DS_MARKS, DS_MARK_LIST);
    CDS_List* list = g_DSLists.Get(static_cast<int>(e->value.real));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->GetItem(0)->real, 1);
    EXPECT_EQ(list->GetItem(1)->kind, KIND_UNDEFINED); // a null element
    EXPECT_EQ(list->GetItem(2)->kind & DS_MARKS, DS_MARK_MAP);

    const struct {
        DsValue input;
        const char* member;
    } texts[] = {
        {"abc", "abc"},
        {"", ""},
        {"  [not json  ", "  [not json  "},
        {"{bad}", "{bad}"}, // enclosed but not parsing: wrapped once more
        {5, "5.00"},
        {Bool(true), "1.00"},
        {-0.126, "-0.13"},
    };
    for (const auto& t : texts) {
        int m = Decode(t.input);
        ASSERT_GE(m, 0) << t.member;
        const DS_MapEntry* d = Find(m, "default");
        ASSERT_NE(d, nullptr) << t.member;
        EXPECT_EQ(RValue_StringText(&d->value), std::string(t.member));
    }
}

TEST_F(Json, DecodeObjectsByMemberKind)
{
    int map = Decode("\xEF\xBB\xBF \t{\"n\":3000000000,\"m\":-3000000000,\"i\":7,\"o\":null,\"b\":true,"
                     "\"d\":0.5,\"x\":\"@i64@4000000000000001$i64$\",\"s\":\"t\",\"sub\":{\"z\":[]}}\n");
    ASSERT_GE(map, 0);
    EXPECT_EQ(Find(map, "n")->value.real, 2147483647.0);
    EXPECT_EQ(Find(map, "m")->value.real, -2147483648.0);
    EXPECT_EQ(Find(map, "i")->value.real, 7);
    EXPECT_EQ(Find(map, "o")->value.kind, KIND_PTR); // a null member, unlike a null element
    EXPECT_EQ(Find(map, "o")->value.ptr, nullptr);
    EXPECT_EQ(Find(map, "b")->value.kind, KIND_NUMBER);
    EXPECT_EQ(Find(map, "b")->value.real, 1);
    EXPECT_EQ(Find(map, "d")->value.real, 0.5);
    EXPECT_EQ(Find(map, "x")->value.kind, KIND_INT64);
    EXPECT_EQ(Find(map, "x")->value.i64, (int64_t(1) << 62) + 1);
    EXPECT_STREQ(RValue_StringText(&Find(map, "s")->value), "t");
    const RValue& sub = Find(map, "sub")->value;
    EXPECT_EQ(sub.kind & DS_MARKS, DS_MARK_MAP);
    const int subMap = static_cast<int>(sub.real);
    EXPECT_GT(subMap, map); // the parent's index comes first
    EXPECT_EQ(Encode(subMap), "{\"z\":[]}");

    // Destroying the decoded map takes the nested containers with it.
    Call("ds_map_destroy", {map});
    EXPECT_EQ(g_DSMaps.Get(subMap), nullptr);
}

TEST_F(Json, DecodeMakesContainersOnlyForTheValuesKept)
{
    // A member named twice: only the last value's containers are made, numbered after the parent's.
    const int map = Decode("{\"a\":{\"x\":[1]},\"b\":[],\"a\":{\"y\":2}}");
    ASSERT_EQ(map, 0);
    EXPECT_EQ(g_DSMaps.count, 2);
    EXPECT_EQ(Find(map, "a")->value.real, 1);
    EXPECT_EQ(Encode(1), "{\"y\":2.0}");
    EXPECT_EQ(g_DSLists.count, 1); // "b" alone
    EXPECT_EQ(g_DSLists.Get(0)->Size(), 0);

    // A text that does not parse near its end makes nothing.
    const std::string deep = "{\"a\":{\"b\":[1,2]},\"c\":" + Nested(128) + "}";
    EXPECT_EQ(Decode(deep.c_str()), -1);
    EXPECT_EQ(g_DSMaps.count, 2);
    EXPECT_EQ(g_DSLists.count, 1);
}

// One object of many members, some named twice (a later value wins, the
// first place stays): the map and the struct hold each name once with its
// last value, however many members share the map's fixed buckets.
TEST_F(Json, ManyMembersAndRepeatedNamesKeepOneEntryEach)
{
    constexpr int kKeys = 5000;
    std::string text = "{";
    for (int i = 0; i < kKeys; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    for (int i = 0; i < kKeys; i += 7) // again, with the value negated
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(-i) + ",";
    text.back() = '}';
    const int map = Decode(text.c_str());
    ASSERT_GE(map, 0);
    EXPECT_EQ(g_DSMaps.Get(map)->Size(), kKeys);
    const DsValue parsed = Parse(text.c_str());
    ASSERT_EQ(RValue_Kind(&parsed.v), KIND_OBJECT);
    for (int i = 0; i < kKeys; ++i) {
        const std::string key = "k" + std::to_string(i);
        const double expected = i % 7 == 0 ? -i : i;
        const DS_MapEntry* e = Find(map, key.c_str());
        ASSERT_NE(e, nullptr) << key;
        EXPECT_EQ(e->value.real, expected) << key;
        EXPECT_EQ(Member(parsed, key.c_str()).Real(), expected) << key;
    }
}

TEST_F(Json, DecodeGivesMinusOneWhenNothingParses)
{
    const std::string deep = Nested(129);
    for (const char* in : {"a\"b", deep.c_str()})
        EXPECT_EQ(Decode(in), -1) << in;
    DsValue none;
    RValue_CreateString(&none.v, nullptr);
    EXPECT_EQ(Decode(none), -1);
    EXPECT_EQ(g_DSMaps.count, 0); // no map was made on the way
}

TEST_F(Json, EncodeAfterDecodeKeepsTheValues)
{
    const char* text = "{\"a\":[1.0,\"x\",{\"b\":\"@@nan$$\"}],\"c\":null,\"d\":\"@i64@4000000000000001$i64$\"}";
    int map = Decode(text);
    json_object* expected = json_tokener_parse(text);
    json_object* actual = json_tokener_parse(Encode(map).c_str());
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    EXPECT_TRUE(json_object_equal(expected, actual)) << Encode(map);
    json_object_put(expected);
    json_object_put(actual);
}

TEST_F(Json, RunnerEntryPoints)
{
    RValue v;
    RValue_Set(&v, KIND_UNDEFINED, 0);
    EXPECT_TRUE(JSON_ParseValue(nullptr, &v));
    EXPECT_EQ(v.kind, KIND_UNDEFINED);
    EXPECT_FALSE(JSON_ParseValue("{", &v));
    ASSERT_TRUE(JSON_ParseValue("[2]", &v));
    ASSERT_EQ(RValue_Kind(&v), KIND_ARRAY);
    EXPECT_EQ(v.arr->items[0].real, 2);
    RValue_FreeIfRef(&v);

    EXPECT_EQ(JSON_ToDsMap("{", -1), -1);
    const int map = JSON_ToDsMap("{\"a\":1}", -1);
    ASSERT_EQ(map, 0);
    // Into an existing map: new keys are added, present keys keep their value.
    EXPECT_EQ(JSON_ToDsMap("{\"a\":2,\"b\":{\"c\":3}}", map), -1);
    EXPECT_EQ(Find(map, "a")->value.real, 1);
    EXPECT_EQ(Find(map, "b")->value.kind & DS_MARKS, DS_MARK_MAP);
    EXPECT_EQ(g_DSMaps.count, 2); // the rejected value made no container
    EXPECT_EQ(JSON_ToDsMap("{\"z\":1}", 42), -1);
}

} // namespace
