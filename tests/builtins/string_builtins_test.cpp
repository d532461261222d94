#include "builtin_support.h"

#include "builtins/string_builtins.h"

#include <string>
#include <vector>

// The file's helpers and tests keep to a namespace of their own inside the
// math group's, so a unity batch's other files see none of them.
namespace mathtest::string_builtins_test {

using StringBuiltins = BuiltinTest;

TEST_F(StringBuiltins, TextResultsFromTheSpecExamples)
{
    struct Case {
        const char* name;
        std::vector<Val> args;
        std::string expected;
    } cases[] = {
        {"string", {3}, "3"},
        {"string", {3.14159}, "3.14"},
        {"string", {-0.5}, "-0.50"},
        {"string", {Bool(true)}, "1"},
        {"string", {Arr({1, "x"})}, "[ 1,\"x\" ]"},
        {"string", {"{0} and {1}", 1, "x"}, "1 and x"},
        {"string", {"{2}", 1}, "{2}"},
        {"string", {"{1}{0}{01}{", "a", "b"}, "ba{01}{"},
        {"string_ext", {"<{0}|{1}>", Arr({"p", 2})}, "<p|2>"},
        {"string_char_at", {"abc", 0}, "a"},
        {"string_char_at", {"abc", 4}, ""},
        {"string_char_at", {"h\xC3\xA9llo", 2}, "\xC3\xA9"},
        {"string_copy", {"abcdef", 2, 3}, "bcd"},
        {"string_copy", {"abcdef", -5, 2}, "ab"},
        {"string_copy", {"abc", 4, 1}, ""},
        {"string_copy", {"abc", 1, 0}, ""},
        {"string_delete", {"abcdef", 2, 3}, "aef"},
        {"string_delete", {"abc", 0, 1}, "abc"},
        {"string_delete", {"abc", 2, 99}, "a"},
        {"string_insert", {"X", "abc", 2}, "aXbc"},
        {"string_insert", {"X", "abc", 9}, "abcX"},
        {"string_insert", {"X", "abc", -1}, "Xabc"},
        {"string_replace", {"aXbXc", "X", "--"}, "a--bXc"},
        {"string_replace_all", {"aXbXc", "X", "--"}, "a--b--c"},
        {"string_replace_all", {"abc", "", "-"}, "abc"},
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"},
        {"string_repeat", {"ab", 3}, "ababab"},
        {"string_repeat", {"ab", -1}, ""},
        {"string_lower", {"\xC3\x80" "B"}, "\xC3\xA0" "b"},
        {"string_upper", {"h\xC3\xA9llo"}, "H\xC3\x89LLO"},
        {"string_letters", {"a1-B2\xC3\xA9"}, "aB"},
        {"string_digits", {"a1-B2"}, "12"},
        {"string_lettersdigits", {"a1-B2 "}, "a1B2"},
        {"string_hash_to_newline", {"a#b\\#c"}, "a\r\nb#c"},
        {"string_trim", {"  hi\t\n"}, "hi"},
        {"string_trim_start", {"  hi "}, "hi "},
        {"string_trim_end", {"  hi \xE3\x80\x80"}, "  hi"},
        {"string_trim", {"xxhixx", Arr({"x"})}, "hi"},
        {"string_trim", {"abhiba", Arr({"", "a", "b"})}, "hi"},
        {"string_trim_end", {"hi!?!", Arr({"!", "?"})}, "hi"},
        {"string_format", {2, 3, 0}, "  2"},
        {"string_format", {-1.5, 0, 1}, "-1.5"},
        {"string_format", {"x", 9, 9}, "x"},
        {"string_format", {3.14159, 5, 2}, "    3.14"},
        {"chr", {0x20AC}, "\xE2\x82\xAC"},
        {"chr", {0}, ""},
        {"ansi_char", {0x141}, "A"},
        {"string_set_byte_at", {"abc", 2, 0x5A}, "aZc"},
        {"string_join", {", ", 1, "b", 2.5}, "1, b, 2.50"},
        {"string_join", {"-"}, ""},
        {"string_join_ext", {"-", Arr({1, 2, 3}), -1, -2}, "3-2"},
        {"string_concat", {"a", 1, Bool(false)}, "a10"},
        {"string_concat_ext", {Arr({"a", "b", "c"}), 1}, "bc"},
    };
    for (const Case& c : cases) {
        Val r = CallArgs(c.name, c.args);
        EXPECT_EQ(r.Kind(), KIND_STRING) << c.name << " " << c.expected;
        EXPECT_EQ(r.Text(), c.expected) << c.name;
    }
}

TEST_F(StringBuiltins, NumberResults)
{
    struct Case {
        const char* name;
        std::vector<Val> args;
        double expected;
    } cases[] = {
        {"string_length", {"h\xC3\xA9llo"}, 5},
        {"string_byte_length", {"h\xC3\xA9llo"}, 6},
        {"string_length", {3.5}, 4},
        {"ord", {"\xE2\x82\xAC"}, 8364},
        {"ord", {""}, 0},
        {"string_ord_at", {"abc", 4}, 0},
        {"string_ord_at", {"abc", 5}, -1},
        {"string_ord_at", {"abc", -3}, 'a'},
        {"string_byte_at", {"h\xC3\xA9", 2}, 0xC3},
        {"string_byte_at", {"abc", 0}, 'a'},
        {"string_byte_at", {"abc", 99}, 'c'},
        {"string_byte_at", {"", 1}, 0},
        {"string_pos", {"", "abc"}, 1},
        {"string_pos", {"c", "abcabc"}, 3},
        {"string_pos", {"\xC3\xA9", "h\xC3\xA9llo"}, 2},
        {"string_pos", {"abcd", "abc"}, 0},
        {"string_pos_ext", {"a", "abab", 2}, 3},
        {"string_pos_ext", {"a", "abab", -1}, 0},
        {"string_pos_ext", {"a", "abab", 0}, 1},
        {"string_last_pos", {"ab", "abab"}, 3},
        {"string_last_pos", {"x", "abab"}, 0},
        {"string_last_pos_ext", {"ab", "abab", 2}, 1},
        {"string_last_pos_ext", {"ab", "abab", -2}, 0},
        {"string_count", {"aa", "aaaa"}, 3},
        {"string_count", {"", "aaaa"}, 0},
        {"string_count", {"\xC3\xA9", "\xC3\xA9\xC3\xA9x"}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallArgs(c.name, c.args).Real(), c.expected) << c.name << " " << Show(c.args[0]);
    EXPECT_EQ(Num("string_starts_with", {"abc", ""}), 1);
    EXPECT_EQ(Num("string_starts_with", {"abc", "ab"}), 1);
    EXPECT_EQ(Num("string_starts_with", {"ab", "abc"}), 0);
    EXPECT_EQ(Num("string_ends_with", {"abc", "bc"}), 1);
    EXPECT_EQ(Num("string_ends_with", {"abc", "xabc"}), 0);
}

TEST_F(StringBuiltins, SplitKeepsOrDropsEmptyPieces)
{
    struct Case {
        std::vector<Val> args;
        const char* expected;
    } cases[] = {
        {{"a,,b", ","}, "[ \"a\",\"\",\"b\" ]"},
        {{"a,,b", ",", Bool(true)}, "[ \"a\",\"b\" ]"},
        {{"a,b,c", ",", Bool(false), 1}, "[ \"a\",\"b,c\" ]"},
        {{"a,b", ",", Bool(false), 0}, "[ \"a,b\" ]"},
        {{"abc", ""}, "[ \"abc\" ]"},
        {{",a,", ","}, "[ \"\",\"a\",\"\" ]"},
        {{",a,", ",", Bool(true)}, "[ \"a\" ]"},
        {{"a<>b<>", "<>"}, "[ \"a\",\"b\",\"\" ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(CallArgs("string_split", c.args)), c.expected) << Show(c.args[0]);
    EXPECT_EQ(Str("string_split_ext", {"a;b,c", Arr({";", ","})}), "[ \"a\",\"b\",\"c\" ]");
    EXPECT_EQ(Str("string_split_ext", {"a;b", Arr({"", ";"})}), "[ \"a\",\"b\" ]");
    EXPECT_EQ(Raised("string_split_ext", {"a", 1}), "string_split_ext :: argument 1 is not an array");
}

TEST_F(StringBuiltins, ErrorsWithTheirTexts)
{
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* message;
    } cases[] = {
        {"string_set_byte_at", {"abc", 4, 1}, "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {"abc", 0, 1}, "string_set_byte_at : index beyond end of string"},
        {"string_ext", {1, Arr({})}, "string_ext :: argument 0 is not a string"},
        {"string_ext", {"x", 1}, "string_ext :: argument 1 is not an array"},
        {"string_concat", {}, "string_concat :: needs at least 1 argument to operate on"},
        {"string_concat_ext", {"x"}, "string_build_ext :: argument 0 is not an array"},
        {"string_join_ext", {",", 3}, "string_build_ext :: argument 1 is not an array"},
        {"string_trim", {"a", Arr({1})}, "string_trim :: argument1 should be an array of strings"},
        {"string_trim", {"a", 3}, "string_trim :: argument1 should be an array of strings"},
        {"string_trim", {"a", Arr({}), 1}, "string_trim :: function expects either 1 or 2 arguments"},
        {"string_trim_start", {}, "string_trim_start:: function expects either 1 or 2 arguments"},
        {"string_trim_end", {"a", Arr({Bool(true)})}, "string_trim_end :: argument1 should be an array of strings"},
        {"string", {Raw(KIND_UNSET, 0)}, "STRING argument is unset"},
        {"string_length", {Raw(KIND_PTR, 0)}, "string_length argument 1 incorrect type (ptr) expecting a String (TBGS)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedMessage([&] { CallArgs(c.name, c.args); }), c.message) << c.name;
    // Suppressed, the trim leaves its result undefined and set_byte_at gives the copy.
    g_ErrorSuppress = true;
    EXPECT_TRUE(Call("string_trim", {"a", Arr({1})}).IsUndefined());
    EXPECT_EQ(Call("string_set_byte_at", {"abc", 9, 1}).Text(), "abc");
    g_ErrorSuppress = false;
}

TEST_F(StringBuiltins, HugeCountsAndWidthsStayBounded)
{
    EXPECT_EQ(Raised("string_repeat", {"abcd", 0x7FFFFFFF}), "string_repeat :: result is too long");
    EXPECT_EQ(Num("string_length", {Call("string_repeat", {"ab", 1000})}), 2000);
    EXPECT_LE(Call("string_format", {1, 0x7FFFFFFF, 0x7FFFFFFF}).Text().size(), 4096u + 340 + 2);
    EXPECT_EQ(Call("string_char_at", {"abc", 0x7FFFFFFF}).Text(), "");
    EXPECT_EQ(Call("string_copy", {"abc", 2, 0x7FFFFFFF}).Text(), "bc");
}

std::vector<std::string> g_seen;
void Record(RValue& r, TBObjectBase*, TBObjectBase*, int, RValue* args)
{
    g_seen.push_back(std::string(RValue_StringText(&args[0])) + "@" + std::to_string(int(args[1].real)));
}

TEST_F(StringBuiltins, ForeachWalksCharactersEitherWay)
{
    Val m = MethodOf(Record);
    struct Case {
        std::vector<Val> extra;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"a@1", "\xC3\xA9@2", "c@3"}},
        {{2}, {"\xC3\xA9@2", "c@3"}},
        {{2, -2}, {"\xC3\xA9@2", "a@1"}},
        {{-1, 1}, {"c@3"}},
        {{4, -2}, {"@4", "c@3"}},
        {{0, 1}, {"a@1"}},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        std::vector<Val> args{Val("a\xC3\xA9" "c"), m};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CallArgs("string_foreach", args);
        EXPECT_EQ(g_seen, c.expected) << c.extra.size();
    }
}

TEST(StringHelpers, PlaceholdersReplaceAndTrimBy)
{
    EXPECT_EQ(String_FormatPlaceholders("{0}{0}{1}", {"a", "b"}), "aab");
    EXPECT_EQ(String_FormatPlaceholders("{0}", {}), "{0}");
    EXPECT_EQ(String_FormatPlaceholders("\xC3\xA9{10}{1}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}),
              "\xC3\xA9ten1");
    EXPECT_EQ(String_Replace("h\xC3\xA9h\xC3\xA9", "\xC3\xA9", "e", true), "hehe");
    EXPECT_EQ(String_Replace("abc", "abcd", "x", true), "abc");
}

} // namespace mathtest::string_builtins_test
