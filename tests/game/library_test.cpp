// The game's script library in a running game: each function called as the
// game calls it (the global struct as self), its results read back in the
// child and compared here as tables; the files it writes read from disk.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "value/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace library_test {

using namespace kit;

namespace {

using namespace cases;

// --- every function is bound to its global at start --------------------------------------------------

TEST(Library, EveryFunctionIsBoundToItsGlobalAsAMethod)
{
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    std::vector<std::string> names;
    for (const gamegen::ScriptFile& f : h.Manifest().scripts)
        if (f.init)
            names.insert(names.end(), f.functions.begin(), f.functions.end());
    ASSERT_GT(names.size(), 100u);
    h.Probe(0, "unbound", [names] {
        std::string unbound;
        for (const std::string& name : names) {
            const Value v = f_variable_global_get(nullptr, name);
            if (f_typeof(nullptr, v).Text() != "method")
                unbound += name + " ";
        }
        return unbound;
    });
    // Through the global, as the game's code calls them.
    h.Probe(0, "via global", [] {
        const Value rgb = f_variable_global_get(nullptr, "rgb");
        return Show(CallValue(rgb, g_pGlobalObject, g_pGlobalObject, {256, -1, 255}));
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> unexpected = harness::Unexpected(r.errors); // the boot's placeholders
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    EXPECT_EQ(r.Text("unbound"), "");
    EXPECT_EQ(r.Text("via global"), "16776705");
}

// --- maths ------------------------------------------------------------------------------------------

TEST(Library, MathsHelpers)
{
    using namespace code;
    const double inf = std::numeric_limits<double>::infinity();
    RunCases({
        {"near epsilon", [] { return L(ovl_Script_near, {5.000001, 5, 0}); }, "true"},
        {"near equal", [] { return L(ovl_Script_near, {5, 5, 0}); }, "true"},
        {"near negative tolerance", [] { return L(ovl_Script_near, {3, 5, -2}); }, "true"},
        {"near outside", [] { return L(ovl_Script_near, {3, 5, 1.9}); }, "false"},
        {"between closed", [] { return L(ovl_Script_between, {3, 3, 3}); }, "true"},
        {"between reversed bounds", [] { return L(ovl_Script_between, {5, 10, 0}); }, "false"},
        {"wrap 256", [] { return L(ovl_Script_wrap, {256, 0, 255}); }, "1"},
        {"wrap -1", [] { return L(ovl_Script_wrap, {-1, 0, 255}); }, "254"},
        {"wrap 255", [] { return L(ovl_Script_wrap, {255, 0, 255}); }, "255"},
        {"wrap swapped", [] { return L(ovl_Script_wrap, {7, 10, 0}); }, "7"},
        {"wrap default max", [] { return L(ovl_Script_wrap, {-3, 5}); }, "2"},
        {"wrap two passes", [] { return L(ovl_Script_wrap, {600, 0, 255}); }, "90"},
        {"wrap far", [] { return L(ovl_Script_wrap, {255e9 + 3, 0, 255}); }, "3"},
        {"wrap infinite", [inf] { return L(ovl_Script_wrap, {inf, 0, 255}); }, "inf"},
        {"wrap equal bounds", [] { return L(ovl_Script_wrap, {9, 4, 4}); }, "9"},
        {"range 5", [] { return L(ovl_Script_range, {5}); }, "[0, 1, 2, 3, 4, 5]"},
        {"range 0", [] { return L(ovl_Script_range, {0}); }, "[0]"},
        {"range 2 2", [] { return L(ovl_Script_range, {2, 2}); }, "[2]"},
        {"range 3 1", [] { return L(ovl_Script_range, {3, 1}); }, "[1, 2, 3]"},
        {"range quarters", [] { return L(ovl_Script_range, {1, 0, 0.25}); }, "[0, 0.25, 0.5, 0.75, 1]"},
        {"range empty", [] { return L(ovl_Script_range, {1, 3}); }, "[]"},
        {"range -1", [] { return L(ovl_Script_range, {-1}); }, "[]"},
        {"range zero step", [] { return L(ovl_Script_range, {3, 1, 0}); }, "[]"},
        {"range 31", [] { return L(ovl_Script_get_size, {L(ovl_Script_range, {31, 1})}); }, "31"},
        {"round_dec 2.5", [] { return L(ovl_Script_round_dec, {2.5}); }, "2"},
        {"round_dec 3.5", [] { return L(ovl_Script_round_dec, {3.5}); }, "4"},
        {"round_dec 0.125", [] { return L(ovl_Script_round_dec, {0.125, 2}); }, "0.12"},
        {"round_dec undefined places", [] { return L(ovl_Script_round_dec, {7.25, Value()}); }, "7"},
        {"round_dec hundreds", [] { return L(ovl_Script_round_dec, {1250, -2}); }, "1200"},
        {"choice_weighted empty", [] { return L(ovl_Script_choice_weighted, {Arr({}), Arr({})}); }, "-4"},
        {"choice_weighted no array", [] { return L(ovl_Script_choice_weighted, {"a", Arr({1})}); }, "-4"},
        {"choice_weighted certain", [] { return L(ovl_Script_choice_weighted, {Arr({"a"}), Arr({1})}); }, "\"a\""},
        {"rng 0", [] { return L(ovl_Script_rng, {0}); }, "false"},
        {"rng no chance", [] { return L(ovl_Script_rng); }, "false"},
        {"rng above 1", [] { return L(ovl_Script_rng, {1.5}); }, "true"},
        // The intended surprise: the roll has density 2x, so rng(p) holds about p^2 of the time.
        {"rng 0.5 in 4000",
         [] {
             int hits = 0;
             for (int i = 0; i < 4000; ++i)
                 hits += L(ovl_Script_rng, {0.5}).Bool();
             return Value(hits > 850 && hits < 1150);
         },
         "true"},
        {"choice_weighted halves favour the second",
         [] {
             int first = 0;
             for (int i = 0; i < 4000; ++i)
                 first += L(ovl_Script_choice_weighted, {Arr({"a", "b"}), Arr({0.5, 0.5})}).Text() == "a";
             return Value(first > 850 && first < 1150);
         },
         "true"},
        {"random_linear 4 below 2",
         [] {
             bool below = true;
             for (int i = 0; i < 200; ++i)
                 below = below && L(ovl_Script_random_linear, {4}).Real() < 2;
             return Value(below);
         },
         "true"},
        {"uuid_v4",
         [] {
             const std::string id = L(ovl_Script_uuid_v4).Text();
             return Value(id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos);
         },
         "true"},
    });
}

// --- strings, structs, shortcuts and arrays ------------------------------------------------------------

TEST(Library, StringHelpers)
{
    using namespace code;
    RunCases({
        {"contains empty in empty", [] { return L(ovl_Script_string_contains, {"", ""}); }, "true"},
        {"contains part", [] { return L(ovl_Script_string_contains, {"abc", "bc"}); }, "true"},
        {"contains not", [] { return L(ovl_Script_string_contains, {"abc", "d"}); }, "false"},
        {"title words", [] { return L(ovl_Script_string_title, {"hello world"}); }, "\"Hello World\""},
        {"title keeps case", [] { return L(ovl_Script_string_title, {"hELLO"}); }, "\"HELLO\""},
        {"title two blanks", [] { return L(ovl_Script_string_title, {"a  b"}); }, "\"A  b\""},
        {"title three blanks", [] { return L(ovl_Script_string_title, {"a   b"}); }, "\"A   B\""},
        {"title one leading blank", [] { return L(ovl_Script_string_title, {" ab"}); }, "\" ab\""},
        {"title two leading blanks", [] { return L(ovl_Script_string_title, {"  ab"}); }, "\"  Ab\""},
        {"title tab", [] { return L(ovl_Script_string_title, {"ab\tcd ef"}); }, "\"Ab\tcd Ef\""},
        {"title utf-8", [] { return L(ovl_Script_string_title, {"élan vital"}); }, "\"Élan Vital\""},
        {"remove in turn", [] { return L(ovl_Script_string_remove, {"abba", Arr({"ab", "b"})}); }, "\"a\""},
        {"remove nested", [] { return L(ovl_Script_string_remove, {"abcd", Arr({"a", Arr({"b", "c"})})}); },
         "\"d\""},
        {"remove all", [] { return L(ovl_Script_string_remove, {"abcabc", "b"}); }, "\"acac\""},
        {"remove empty", [] { return L(ovl_Script_string_remove, {"x", ""}); }, "\"x\""},
        {"pad number", [] { return L(ovl_Script_string_pad_left, {5, "0", 2}); }, "\"05\""},
        {"pad long enough", [] { return L(ovl_Script_string_pad_left, {"abc", "0", 2}); }, "\"abc\""},
        {"pad whole pads", [] { return L(ovl_Script_string_pad_left, {"x", "ab", 3}); }, "\"ababx\""},
        {"pad fractional count", [] { return L(ovl_Script_string_pad_left, {"x", "0", 2.5}); }, "\"00x\""},
        {"pad right", [] { return L(ovl_Script_string_pad_right, {"ab", "-", 4}); }, "\"ab--\""},
        {"pad right empty pad", [] { return L(ovl_Script_string_pad_right, {"x", "", 5}); }, "\"x\""},
    });
}

TEST(Library, StructHelpers)
{
    using namespace code;
    RunCases({
        {"keys of empty", [] { return L(ovl_Script_struct_keys, {Value::NewStruct()}); }, "[]"},
        {"key holding undefined exists",
         [] { return L(ovl_Script_struct_key_exists, {Obj({{"a", Value()}}), "a"}); }, "true"},
        {"key absent", [] { return L(ovl_Script_struct_key_exists, {Obj({{"a", 1}}), "b"}); }, "false"},
        {"equal itself",
         [] {
             const Value s = Obj({{"a", 1}, {"b", "x"}});
             return L(ovl_Script_struct_equal, {s, s});
         },
         "true"},
        {"equal within epsilon",
         [] { return L(ovl_Script_struct_equal, {Obj({{"a", 1}}), Obj({{"a", 1.000001}})}); }, "true"},
        {"unequal value", [] { return L(ovl_Script_struct_equal, {Obj({{"a", 1}}), Obj({{"a", 1.1}})}); }, "false"},
        {"unequal size",
         [] { return L(ovl_Script_struct_equal, {Obj({{"a", 1}}), Obj({{"a", 1}, {"b", 2}})}); }, "false"},
        {"undefined member never equal",
         [] {
             const Value s = Obj({{"a", Value()}});
             return L(ovl_Script_struct_equal, {s, s});
         },
         "false"},
        {"shallow",
         [] { return L(ovl_Script_struct_equal, {Obj({{"a", Arr({1})}}), Obj({{"a", Arr({1})}})}); }, "false"},
        {"merge adds",
         [] { return L(ovl_Script_struct_merge, {Obj({{"a", 1}, {"b", 2}}), Obj({{"b", 3}, {"c", 4}})}); },
         "{a: 1, b: 3, c: 4}"},
        {"merge without adding",
         [] { return L(ovl_Script_struct_merge, {Obj({{"a", 1}, {"b", 2}}), Obj({{"b", 3}, {"c", 4}}), false}); },
         "{a: 1, b: 3}"},
        {"merge undefined",
         [] { return L(ovl_Script_struct_merge, {Obj({{"a", 1}}), Obj({{"a", Value()}})}); }, "{a: undefined}"},
        {"merge changes the target",
         [] {
             const Value target = Obj({{"a", 1}});
             L(ovl_Script_struct_merge, {target, Obj({{"z", 2}})});
             return target;
         },
         "{a: 1, z: 2}"},
    });
}

TEST(Library, ShortcutsAndArrayHelpers)
{
    using namespace code;
    const harness::RunResult r = RunCases({
        {"size array", [] { return L(ovl_Script_get_size, {Arr({1, 2, 3})}); }, "3"},
        {"size struct", [] { return L(ovl_Script_get_size, {Obj({{"a", 1}, {"b", 2}})}); }, "2"},
        {"size string", [] { return L(ovl_Script_get_size, {"héllo"}); }, "5"},
        {"size 0", [] { return L(ovl_Script_get_size, {0}); }, "1"},
        {"size 100", [] { return L(ovl_Script_get_size, {100}); }, "3"},
        {"size 2.25", [] { return L(ovl_Script_get_size, {2.25}); }, "4"},
        {"size -3", [] { return L(ovl_Script_get_size, {-3}); }, "2"},
        {"size bool", [] { return L(ovl_Script_get_size, {true}); }, "1"},
        {"size undefined", [] { return L(ovl_Script_get_size, {Value()}); }, "-1"},
        {"int -2.5", [] { return L(ovl_Script_int, {-2.5}); }, "-3"},
        {"int text", [] { return L(ovl_Script_int, {"7.9"}); }, "7"},
        {"trace",
         [] {
             L(ovl_Script_trace, {"a", 5, " ", true});
             return L(ovl_Script_trace);
         },
         "undefined"},
        {"fill in place",
         [] {
             const Value a = Arr({1, 2, 3});
             L(ovl_Script_array_fill, {a, 0});
             return a;
         },
         "[0, 0, 0]"},
        {"clear in place",
         [] {
             const Value a = Arr({1, 2, 3});
             L(ovl_Script_array_clear, {a});
             return a;
         },
         "[]"},
        {"empty", [] { return L(ovl_Script_array_empty, {Arr({})}); }, "true"},
        {"not empty", [] { return L(ovl_Script_array_empty, {Arr({1})}); }, "false"},
        {"empty of a number", [] { return L(ovl_Script_array_empty, {5}); }, "false"},
        {"find first", [] { return L(ovl_Script_array_find_index_by_value, {Arr({5, 7, 5}), 5}); }, "0"},
        {"find none", [] { return L(ovl_Script_array_find_index_by_value, {Arr({5, 7, 5}), 9}); }, "-1"},
        {"find epsilon", [] { return L(ovl_Script_array_find_index_by_value, {Arr({7}), 7.000001}); }, "0"},
        {"to struct", [] { return L(ovl_Script_array_to_struct, {Arr({"a", "b"})}); }, "{0: \"a\", 1: \"b\"}"},
        {"write", [] { return L(ovl_Script_array_write, {Arr({1, "ab", 2.5})}); }, "\"[1,\"ab\",2.50]\""},
        {"write nested", [] { return L(ovl_Script_array_write, {Arr({1, "x", Arr({2})})}); },
         "\"[1,\"x\",[ 2 ]]\""},
        {"write empty", [] { return L(ovl_Script_array_write, {Arr({})}); }, "\"[]\""},
        {"list round trip",
         [] { return L(ovl_Script_ds_list_to_array, {L(ovl_Script_array_to_ds_list, {Arr({1, "b"})})}); },
         "[1, \"b\"]"},
        {"shuffle one", [] { return L(ovl_Script_array_shuffle, {Arr({7})}); }, "[7]"},
        {"shuffle keeps the elements",
         [] {
             const Value a = L(ovl_Script_array_shuffle, {Arr({1, 2, 3, 4, 5})});
             std::vector<double> items;
             for (int32_t i = 0; i < a.Length(); ++i)
                 items.push_back(a.At(i).Real());
             std::sort(items.begin(), items.end());
             return Value(items == std::vector<double>{1, 2, 3, 4, 5});
         },
         "true"},
    });
    EXPECT_NE(r.output.find("a5 1\n"), std::string::npos) << r.output;
}

// --- colours --------------------------------------------------------------------------------------

TEST(Library, ColourHelpers)
{
    using namespace code;
    RunCases({
        {"rgb red", [] { return L(ovl_Script_rgb, {255, 0, 0}); }, "255"},
        {"rgb blue", [] { return L(ovl_Script_rgb, {0, 0, 255}); }, "16711680"},
        {"rgb wraps", [] { return L(ovl_Script_rgb, {256, -1, 255}); }, "16776705"},
        {"rgb just above 255", [] { return L(ovl_Script_rgb, {255.9, 0, 0}); }, "0"},
        {"rgb truncates", [] { return L(ovl_Script_rgb, {12.7, 0, 0}); }, "12"},
        {"get_rgb", [] { return L(ovl_Script_color_get_rgb, {16776705}); }, "[1, 254, 255]"},
        {"alpha", [] { return L(ovl_Script_color_get_alpha, {2164260863.0}); }, "0.50196078431372548"},
        {"alpha of 24 bits", [] { return L(ovl_Script_color_get_alpha, {16777215}); }, "0"},
        {"rgba white", [] { return L(ovl_Script_dec_rgb2rgba, {16777215}); }, "i4294967295"},
        {"rgba half", [] { return L(ovl_Script_dec_rgb2rgba, {0x123456, 0.5}); }, "i2131899478"},
        {"hex FF", [] { return L(ovl_Script_dec2hex, {255}); }, "\"FF\""},
        {"hex padded", [] { return L(ovl_Script_dec2hex, {255, 4}); }, "\"00FF\""},
        {"hex 0", [] { return L(ovl_Script_dec2hex, {0}); }, "\"0\""},
        {"hex longer than length", [] { return L(ovl_Script_dec2hex, {4096, 2}); }, "\"1000\""},
        {"hex truncates", [] { return L(ovl_Script_dec2hex, {10.7}); }, "\"A\""},
        {"hex -1", [] { return L(ovl_Script_dec2hex, {-1}); }, "\"F\""},
        {"hex -1 padded", [] { return L(ovl_Script_dec2hex, {-1, 4}); }, "\"000F\""},
        {"hex -16", [] { return L(ovl_Script_dec2hex, {-16}); }, "\"F0\""},
        {"hex -255", [] { return L(ovl_Script_dec2hex, {-255}); }, "\"F01\""},
        {"text half", [] { return L(ovl_Script_rgba_dec2hex, {0x123456, 0.5}); }, "\"$7F123456\""},
        {"text red", [] { return L(ovl_Script_rgba_dec2hex, {255}); }, "\"$FF0000FF\""},
        {"text none", [] { return L(ovl_Script_rgba_dec2hex, {0, 0}); }, "\"$00000000\""},
        {"groups reversed", [] { return L(ovl_Script_hex_rgba2abgr, {"AABBCCDD"}); }, "\"DDCCBBAA\""},
        {"odd character dropped", [] { return L(ovl_Script_hex_rgba2abgr, {"ABC"}); }, "\"AB\""},
        {"hsv wraps",
         [] { return Value(Equal(L(ovl_Script_hsv, {510, 255, 255}), f_make_colour_hsv(nullptr, 255, 255, 255))); },
         "true"},
        {"get_hsv", [] { return L(ovl_Script_color_get_hsv, {255}); }, "[0, 255, 255]"},
    });
}

// --- time ----------------------------------------------------------------------------------------

TEST(Library, TimeFormatsInUtc)
{
    using namespace code;
    const harness::RunResult r = RunCases({
        {"epoch", [] { return L(ovl_Script_unix_timestamp_format, {0}); }, "\"1970-01-01 00:00:00\""},
        {"sunday", [] { return L(ovl_Script_unix_timestamp_format, {86400 * 3, "%dd %d"}); }, "\"Sunday Sun\""},
        {"monday", [] { return L(ovl_Script_unix_timestamp_format, {86400 * 4, "%dd %d"}); }, "\"Monday Mon\""},
        {"thursday", [] { return L(ovl_Script_unix_timestamp_format, {0, "%dd %d"}); }, "\"Thrusday Thr\""},
        {"short forms", [] { return L(ovl_Script_unix_timestamp_format, {1709629620, "%YY/%M/%D %H:%NN"}); },
         "\"24/3/5 9:07\""},
        {"month names", [] { return L(ovl_Script_unix_timestamp_format, {1709629620, "%mm %m %YYYY"}); },
         "\"March Mar 2024\""},
        {"no tokens", [] { return L(ovl_Script_unix_timestamp_format, {0, "100%"}); }, "\"100%\""},
        {"stamp of the epoch", [] { return L(ovl_Script_unix_timestamp, {25569}); }, "0"},
        {"a day later", [] { return L(ovl_Script_unix_timestamp, {25570}); }, "86400"},
        {"a day before", [] { return L(ovl_Script_unix_timestamp, {25568}); }, "86400"},
        {"now", [] { return L(ovl_Script_now); }, std::to_string(harness::kUnixStart)},
        {"clock stamp", [] { return L(ovl_Script_datetime_get_timestamp); }, "\"<09:07:05>\""},
        {"to datetime and back",
         [] { return L(ovl_Script_unix_timestamp, {L(ovl_Script_unix_to_datetime, {1709629620})}); },
         "1709629620"},
        {"time_performance",
         [] {
             const Value now = f_variable_global_get(nullptr, "now");
             return L(ovl_Script_time_performance, {now, Arr({1, "a"}), 0});
         },
         "undefined"},
    });
    EXPECT_NE(r.output.find("[Iterations: 0] Function "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" with arguments [ 1,\"a\" ] finished in 0ms.\n"), std::string::npos) << r.output;
}

// --- the logger ------------------------------------------------------------------------------------

TEST(Library, LoggerLinesAtAFixedTimeAndLocale)
{
    using namespace code;
    const harness::RunResult r = RunCases({
        {"lines",
         [] {
             L(ovl_Script_log_write, {"a", 1.5});
             L(ovl_Script_log_write, {"a", 2});
             L(ovl_Script_log_write);
             L(ovl_Script_log_warning);
             L(ovl_Script_log_error, {"x", true, Value()});
             L(ovl_Script_log_warning, {Arr({1, 2}), "two\nlines"});
             L(ovl_Script_log_write, {std::string(2000, 'x')});
             return L(ovl_Script_log_get_timestamp);
         },
         "\"<09:07:05>\""},
    });
    for (const char* line : {"\n<09:07:05> a 1.50\n", "\n<09:07:05> a 2\n", "\n<09:07:05> \n", "\n<09:07:05> /!\\ \n",
                             "\n<09:07:05> [!] x 1 undefined\n", "\n<09:07:05> /!\\ [ 1,2 ] two\nlines\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << "missing line " << line << " in\n" << r.output;
    EXPECT_NE(r.output.find("\n<09:07:05> " + std::string(2000, 'x') + "\n"), std::string::npos);
}

// --- files and the JSON writers -------------------------------------------------------------------------

// The game's own worked example: sorted names, tab indentation, a nested struct.
const char kExampleText[] =
    "{\n\t\"items\": [ 1,2 ],\n\t\"name\": \"Ana\",\n\t\"on\": 1,\n\t\"stats\": {\n\t\t\"hp\": 10,\n\t\t\"speed\": 1.5\n\t}\n}";

Value Example()
{
    return Obj({{"name", "Ana"}, {"stats", Obj({{"hp", 10}, {"speed", 1.5}})}, {"items", Arr({1, 2})}, {"on", true}});
}

// Every kind that used to come out as text json_parse refused.
Value Awkward()
{
    Value v = Obj({{"s", "a\"b\\c\nd\te\r"},
                   {"Z", 1},
                   {"_", 2},
                   {"a", Arr({Arr({1, 2}), Arr({}), Obj({{"k", "v"}})})},
                   {"u", Value()},
                   {"n", 0.1},
                   {"big", 1e20},
                   {"nan", std::nan("")},
                   {"i", int64_t(5)},
                   {"q\"k", true}});
    return v;
}

const char kAwkwardText[] = "{\n\t\"Z\": 1,\n\t\"_\": 2,\n\t\"a\": [ [ 1,2 ],[  ],{\n\t\t\"k\": \"v\"\n\t} ],\n"
                            "\t\"big\": 1e+20,\n\t\"i\": 5,\n\t\"n\": 0.1,\n\t\"nan\": \"@@nan$$\",\n\t\"q\\\"k\": 1,\n"
                            "\t\"s\": \"a\\\"b\\\\c\\nd\\te\\r\",\n\t\"u\": null\n}";

std::string Crlf(std::string text)
{
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    return text;
}

Value ReadBack(int32_t reader, const char* path)
{
    const Value file = f_file_text_open_read(nullptr, path);
    const Value v = L(reader, {file});
    f_file_text_close(nullptr, file);
    return v;
}

TEST(Library, Json2fileWritesSortedTabbedJsonThatReadsBack)
{
    using namespace code;
    RunCases({
        {"example", [] { return L(ovl_Script_json2file, {"saves/example.json", Example()}); },
         std::string("\"") + kExampleText + "\""},
        {"example read back", [] { return ReadBack(ovl_Script_file_json_read, "saves/example.json"); },
         "{items: [1, 2], name: \"Ana\", on: 1, stats: {hp: 10, speed: 1.5}}"},
        {"whole text keeps its CR", [] { return ReadBack(ovl_Script_file_text_read_whole, "saves/example.json"); },
         "\"" + Crlf(kExampleText) + "\""},
        {"lines", [] { return L(ovl_Script_get_size, {ReadBack(ovl_Script_file_text_get_lines_array, "saves/example.json")}); },
         "9"},
        {"no file", [] { return L(ovl_Script_file_text_read_whole, {-1}); }, "\"\""},
        {"no file lines", [] { return L(ovl_Script_file_text_get_lines_array, {-1}); }, "[]"},
        {"no arguments", [] { return L(ovl_Script_json2file); }, "\"{\n}\""},
        {"an array is no struct", [] { return L(ovl_Script_json2file, {"saves/array.json", Arr({1})}); }, "\"\""},
        {"depth", [] { return L(ovl_Script_json2file, {"", Obj({{"a", Value::NewStruct()}}), 1}); },
         "\"{\n\t\t\"a\": {\n\t\t}\n\t}\""},
        {"awkward", [] { return L(ovl_Script_json2file, {"", Awkward()}); }, std::string("\"") + kAwkwardText + "\""},
        {"awkward read back", [] { return f_json_parse(nullptr, L(ovl_Script_json2file, {"", Awkward()})); },
         "{Z: 1, _: 2, a: [[1, 2], [], {k: \"v\"}], big: 1e+20, i: 5, n: 0.10000000000000001, nan: nan, "
         "q\"k: 1, s: \"a\"b\\c\nd\te\r\", u: ptr}"},
    }, [](const harness::RunResult& r) {
        EXPECT_EQ(r.SavedFile("saves/example.json"), Crlf(kExampleText));
        EXPECT_FALSE(std::filesystem::exists(r.saveFolder + "/saves/array.json"));
    });
}

// The project-file dialect: listed names back to true/false, whole numbers without a point, plain slashes.
TEST(Library, Json2tbWritesTheProjectFileDialect)
{
    using namespace code;
    auto compact = [](std::string text) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; }),
                   text.end());
        return Value(text);
    };
    const char* source = R"({"visible":true,"depth":100,"x":0.5,"frozen":0.4,"ignore":0.6,"name":"___true___",)"
                         R"("path":"a/b","tag":"7","list":[{"visible":false,"n":[3,4.5]}],"e":[]})";
    // The JSON writer keeps the struct's member order, so the members are looked for one by one.
    RunCases({
        {"dialect",
         [&] {
             const std::string text = compact(L(ovl_Script_json2tb, {f_json_parse(nullptr, source)}).Text()).Text();
             std::string missing;
             for (const char* member : {"\"depth\":100", "\"e\":[]", "\"frozen\":false", "\"ignore\":true",
                                        "\"visible\":false", "\"n\":[3,4.5]", "\"name\":true", "\"path\":\"a/b\"",
                                        "\"tag\":\"7\"", "\"visible\":true", "\"x\":0.5"})
                 if (text.find(member) == std::string::npos)
                     missing += member;
             return Value(text.front() == '{' ? missing : text);
         },
         "\"\""},
        {"twice the same",
         [&] {
             const Value v = f_json_parse(nullptr, source);
             const std::string first = L(ovl_Script_json2tb, {v}).Text();
             return Value(first == L(ovl_Script_json2tb, {v}).Text());
         },
         "true"},
    });
}

// --- easing ----------------------------------------------------------------------------------------

struct Point {
    int32_t curve;
    std::vector<double> args; // progress, start, end, ...; NaN: undefined
    double expect;
};

TEST(Library, EasingCurvesAtChosenPoints)
{
    using namespace code;
    const double u = std::nan("");
    const std::vector<Point> points = {
        {ovl_Script_anim_easeInQuad, {0.5}, 0.25},
        {ovl_Script_anim_easeInQuad, {0.5, 10, 20}, 12.5},
        {ovl_Script_anim_easeInQuad, {0.5, u, 20}, 5},
        {ovl_Script_anim_easeInQuad, {0.5, 0, 1, 99}, 0.25},
        {ovl_Script_anim_easeInQuad, {2}, 4},
        {ovl_Script_anim_easeOutSine, {0.5}, 0.7071067811865475},
        {ovl_Script_anim_easeInOutSine, {0.25}, 0.1464466094067262},
        {ovl_Script_anim_easeInOutCubic, {0.25, 10, 20}, 10.625},
        {ovl_Script_anim_easeInOutQuart, {0.25}, 0.03125},
        {ovl_Script_anim_easeInOutQuad, {0.75}, 0.875},
        {ovl_Script_anim_easeInOutQuad, {0.499995}, 0.49998999995},
        {ovl_Script_anim_easeInBack, {0.5, 0, 100}, -8.76975},
        {ovl_Script_anim_easeOutBack, {0.5}, 1.0876975},
        {ovl_Script_anim_easeInOutBack, {0.25}, -0.0996818},
        {ovl_Script_anim_easeInExpo, {0, 3, 7}, 3},
        {ovl_Script_anim_easeInExpo, {0.000005, 3, 7}, 3},
        {ovl_Script_anim_easeInExpo, {0.5}, 0.03125},
        {ovl_Script_anim_easeOutExpo, {1, 3, 7}, 7},
        {ovl_Script_anim_easeInOutExpo, {0.5}, 0.5},
        {ovl_Script_anim_easeInCirc, {0, 10, 20}, 10},
        {ovl_Script_anim_easeInCirc, {1, 10, 20}, 20},
        {ovl_Script_anim_easeInOutCirc, {2, 0, 10}, 5},
        {ovl_Script_anim_easeInOutElastic, {0.25}, 0.0119694},
        {ovl_Script_anim_easeInOutElastic, {0.75}, 0.9880306},
        {ovl_Script_anim_easeInOutElastic, {0.5}, 0.5},
        {ovl_Script_anim_easeOutBounce, {0.2}, 0.3025},
        {ovl_Script_anim_easeOutBounce, {0.2, 10, 20}, 13.025},
        {ovl_Script_anim_easeOutBounce, {0.5}, 0.765625},
        {ovl_Script_anim_easeOutBounce, {0.8}, 0.94},
        {ovl_Script_anim_easeOutBounce, {0.95}, 0.98453125},
        {ovl_Script_anim_easeInBounce, {0.5}, 0.234375},
        {ovl_Script_anim_easeInOutBounce, {0.25}, 0.1171875},
    };
    harness::GameHarness h;
    ASSERT_TRUE(h.Ready()) << h.Error();
    auto call = [](int32_t curve, std::vector<double> args) {
        std::vector<Value> values;
        for (double a : args)
            values.push_back(std::isnan(a) ? Value() : Value(a));
        return Lib(curve, values).Real();
    };
    for (size_t i = 0; i < points.size(); ++i)
        h.Probe(0, std::to_string(i), [p = points[i], call] {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", call(p.curve, p.args));
            return std::string(text);
        });
    // Every curve meets start at 0 and end at 1 (to rounding), on a range of its own.
    h.Probe(0, "ends", [call] {
        std::string off;
        for (int32_t c = ovl_Script_anim_easeInSine; c <= ovl_Script_anim_easeInOutBounce; ++c)
            if (std::fabs(call(c, {0, 3, 7}) - 3) > 1e-9 || std::fabs(call(c, {1, 3, 7}) - 7) > 1e-9)
                off += std::to_string(c) + " ";
        return off;
    });
    const harness::RunResult r = h.Run(1);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> unexpected = harness::Unexpected(r.errors); // the boot's placeholders
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(r.Number(std::to_string(i)), points[i].expect, 1e-6) << "point " << i;
    EXPECT_EQ(r.Text("ends"), "");
}

// The error a call raises: the last line of the runner's report, "none" without one.
Value Raised(const std::function<Value()>& call)
{
    std::string message;
    if (game::Script_Try([&] { call(); }, &message))
        return "none";
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return message.substr(message.rfind('\n') + 1);
}


// --- launch parameters and errors ----------------------------------------------------------------
// The harness starts the runner as "runner -game data.win -headless -output errors.log".

TEST(Library, LaunchParametersAndThrowingAnError)
{
    using namespace code;
    RunCases(
        {
            {"params", [] { return L(ovl_Script_game_params); },
             "[\"runner\", \"-game\", \"data.win\", \"-headless\", \"-output\", \"errors.log\"]"},
            {"value after", [] { return L(ovl_Script_game_get_param_value, {"-game"}); }, "\"data.win\""},
            {"value of the last", [] { return L(ovl_Script_game_get_param_value, {"errors.log"}); },
             "\"errors.log\""},
            {"value absent", [] { return L(ovl_Script_game_get_param_value, {"-level"}); }, "0"},
            {"value exact case", [] { return L(ovl_Script_game_get_param_value, {"-Game"}); }, "0"},
            {"exists", [] { return L(ovl_Script_game_get_param_exists, {"-headless"}); }, "true"},
            {"exists token 0", [] { return L(ovl_Script_game_get_param_exists, {"runner"}); }, "true"},
            {"exists exact case", [] { return L(ovl_Script_game_get_param_exists, {"-Headless"}); }, "false"},
            {"throw", [] { return Raised([] { return L(ovl_Script_game_throw_error, {"disk full"}); }); },
             "\"Error: disk full\""},
        },
        {}, {}, {"Error: disk full"});
}

// --- instances and events ----------------------------------------------------------------------

Var v_hp{"hp"}, v_create_hp{"create_hp"}, v_user1{"user1"}, v_user2{"user2"}, v_user_other{"user_other"};
const Builtin tb_instance_find{"instance_find"};

// The instance that makes and asks in the cases below (depth 40), and the objects it works on.
int32_t g_CallerId = -1, g_Made = -1, g_Lone = -1, g_Never = -1;

KIT_EVENT(o_test_made, PreCreate_0)
{
    self[v_hp] = 1;
}

KIT_EVENT(o_test_made, Create_0)
{
    self[v_create_hp] = self[v_hp].Get();
    self[v_user1] = 0;
    self[v_user2] = 0;
    self[v_user_other] = -1;
}

KIT_EVENT(o_test_made, Other_11)
{
    self[v_user1] = self[v_user1].Get() + Value(1);
}

KIT_EVENT(o_test_made, Other_12)
{
    self[v_user2] = self[v_user2].Get() + Value(1);
    self[v_user_other] = other[v_x].Get();
}

using game_calls::Of_On;

// A library function called by the caller instance (self and other).
Value ByCaller(int32_t code, std::vector<Value> args = {})
{
    for (Self caller : With(g_CallerId))
        return CallScript(code, caller, caller, args.data(), int32_t(args.size()));
    return Value();
}

// A stand-in with the four bounding-box members the room test reads.
Value Box(double left, double right, double top, double bottom)
{
    return Obj({{"bbox_left", left}, {"bbox_right", right}, {"bbox_top", top}, {"bbox_bottom", bottom}});
}

Value GlobalFunction(const char* name)
{
    return f_variable_global_get(nullptr, name);
}

// The given member of every instance of the object, in with-order.
Value Each(int32_t object, const Var& v)
{
    const Value out = Value::NewArray();
    for (Self s : With(object))
        f_array_push(nullptr, out, s[v].Get());
    return out;
}

TEST(Library, InstanceAndEventHelpers)
{
    using namespace code;
    auto prepare = [](harness::GameHarness& h) {
        g_Made = h.AddObject("o_test_made", {{"PreCreate_0", ovl_Object_o_test_made_PreCreate_0},
                                              {"Create_0", ovl_Object_o_test_made_Create_0},
                                              {"Other_11", ovl_Object_o_test_made_Other_11},
                                              {"Other_12", ovl_Object_o_test_made_Other_12}});
        g_Lone = h.AddObject("o_test_lone", {});
        g_Never = h.AddObject("o_test_never", {});
        const int32_t caller = h.AddObject("o_test_caller", {});
        harness::TestRoom& room = h.AddRoom("r_test_instances", 320, 240);
        room.Tiles("Ground", 250, ts::ts_7, {{1}});
        g_CallerId = room.Place(caller, 100, 100, {{"depth", 40.0}});
        room.Place(g_Made, 64, 64);
        // Twelve blocks (16-pixel masks): the six left of x = 0 lie wholly outside the room.
        room.Row(obj::o_Block, -192, 200, 12, 32, 0);
    };
    const Value noone = -4;
    RunCases(
        {
            {"create at the caller's depth",
             [] {
                 const Value made = ByCaller(ovl_Script_instance_create, {10, 20, g_Made});
                 return Arr({Of_On(made, "x"), Of_On(made, "y"), Of_On(made, "depth"), Of_On(made, "create_hp")});
             },
             "[10, 20, 40, 1]"},
            {"create on a layer",
             [] { return Of_On(ByCaller(ovl_Script_instance_create, {0, 0, g_Made, "Ground"}), "depth"); }, "250"},
            {"create at a depth",
             [] { return Of_On(ByCaller(ovl_Script_instance_create, {0, 0, g_Made, -100}), "depth"); }, "-100"},
            {"start values reach Create over Pre-Create",
             [] {
                 const Value made =
                     ByCaller(ovl_Script_instance_create, {0, 0, g_Made, Value(), Obj({{"hp", 5}})});
                 return Arr({Of_On(made, "create_hp"), Of_On(made, "hp")});
             },
             "[5, 5]"},
            {"create unique finds the first",
             [] {
                 const Value before = f_instance_number(nullptr, g_Made);
                 const Value first = tb_instance_find(nullptr, g_Made, 0);
                 const Value found = ByCaller(ovl_Script_instance_create_unique,
                                              {99, 99, g_Made, -100, Obj({{"hp", 9}})});
                 return Arr({Equal(found, first), f_instance_number(nullptr, g_Made) - before, Of_On(found, "x"),
                             Of_On(found, "hp")});
             },
             "[true, 0, 0, 5]"},
            {"create unique makes one",
             [] {
                 const Value made = ByCaller(ovl_Script_instance_create_unique, {5, 6, g_Lone});
                 return Arr({f_instance_number(nullptr, g_Lone), Of_On(made, "x"), Of_On(made, "depth")});
             },
             "[1, 5, 40]"},
            {"any exists of nothing", [] { return L(ovl_Script_instance_any_exists); }, "false"},
            {"any exists noone, made", [noone] { return L(ovl_Script_instance_any_exists, {noone, g_Made}); },
             "true"},
            {"any exists noone, never", [noone] { return L(ovl_Script_instance_any_exists, {noone, g_Never}); },
             "false"},
            {"in room touching the left", [] { return L(ovl_Script_instance_in_room, {Box(-10, 0, 5, 5)}); }, "true"},
            {"in room left of it", [] { return L(ovl_Script_instance_in_room, {Box(-10, -1, 5, 5)}); }, "false"},
            {"in room touching the right", [] { return L(ovl_Script_instance_in_room, {Box(320, 330, 5, 5)}); },
             "true"},
            {"in room right of it", [] { return L(ovl_Script_instance_in_room, {Box(321, 330, 5, 5)}); }, "false"},
            {"in room touching the top", [] { return L(ovl_Script_instance_in_room, {Box(5, 5, -9, 0)}); }, "true"},
            {"in room above it", [] { return L(ovl_Script_instance_in_room, {Box(5, 5, -9, -1)}); }, "false"},
            {"in room touching the bottom", [] { return L(ovl_Script_instance_in_room, {Box(5, 5, 240, 250)}); },
             "true"},
            {"in room below it", [] { return L(ovl_Script_instance_in_room, {Box(5, 5, 241, 250)}); }, "false"},
            {"in room without an argument", [] { return Raised([] { return L(ovl_Script_instance_in_room); }); },
             "\"Cannot compare unset variables\""},
            {"in room of no live instance",
             [] {
                 return Value(Raised([] { return L(ovl_Script_instance_in_room, {g_Never}); }).Text() ==
                              "Unable to find any instance for object index '" + std::to_string(g_Never) +
                                  "' name 'o_test_never'");
             },
             "true"},
            {"in room of a text", [] { return Raised([] { return L(ovl_Script_instance_in_room, {"a"}); }); },
             "\"Cannot compare unset variables\""},
            {"all of none", [] { return L(ovl_Script_instance_get_all, {g_Never}); }, "[]"},
            {"all twelve, none repeated",
             [] {
                 const Value all = L(ovl_Script_instance_get_all, {obj::o_Block});
                 std::vector<double> ids;
                 for (int32_t i = 0; i < all.Length(); ++i)
                     ids.push_back(Of_On(all.At(i), "id").Real());
                 std::sort(ids.begin(), ids.end());
                 return Arr({all.Length(), std::unique(ids.begin(), ids.end()) == ids.end()});
             },
             "[12, true]"},
            {"count where always true",
             [] { return L(ovl_Script_instance_number_if, {obj::o_Block, GlobalFunction("instance_any_exists")}); },
             "12"},
            {"those where always true",
             [] { return L(ovl_Script_instance_get_if, {obj::o_Block, GlobalFunction("instance_any_exists")}); },
             "[]"},
            {"count where never true",
             [] { return L(ovl_Script_instance_number_if, {obj::o_Block, GlobalFunction("array_empty")}); }, "0"},
            {"those where never true",
             [] {
                 return Value(
                     L(ovl_Script_instance_get_if, {obj::o_Block, GlobalFunction("array_empty")}).Length());
             },
             "12"},
            {"count in the room",
             [] { return L(ovl_Script_instance_number_if, {obj::o_Block, GlobalFunction("instance_in_room")}); },
             "6"},
            {"those not in the room",
             [] {
                 const Value out =
                     L(ovl_Script_instance_get_if, {obj::o_Block, GlobalFunction("instance_in_room")});
                 const Value xs = Value::NewArray();
                 for (int32_t i = 0; i < out.Length(); ++i)
                     f_array_push(nullptr, xs, Of_On(out.At(i), "x"));
                 return xs;
             },
             "[-32, -64, -96, -128, -160, -192]"},
            {"a predicate that is no function",
             [] { return Raised([] { return L(ovl_Script_instance_number_if, {obj::o_Block, "x"}); }); },
             "\"argument is not a method, unable to call\""},
            {"user event on noone",
             [noone] {
                 ByCaller(ovl_Script_event_user_exec, {noone, 2});
                 return Each(g_Made, v_user2);
             },
             "[0, 0, 0, 0, 0]"},
            {"user event 2 on every one, other the caller",
             [] {
                 const Value result = ByCaller(ovl_Script_event_user_exec, {g_Made, 2});
                 return Arr({result, Each(g_Made, v_user2), Each(g_Made, v_user_other)});
             },
             "[undefined, [1, 1, 1, 1, 1], [100, 100, 100, 100, 100]]"},
            {"user event 1.7 on one instance",
             [] {
                 ByCaller(ovl_Script_event_user_exec, {tb_instance_find(nullptr, g_Made, 0), 1.7});
                 return Arr({Each(g_Made, v_user1), Each(g_Made, v_user2)});
             },
             "[[0, 0, 0, 0, 1], [1, 1, 1, 1, 1]]"},
            {"create of no object", [] { return Raised([] { return ByCaller(ovl_Script_instance_create, {0, 0, 9999}); }); },
             "\"Creating instance for non-existing object: 9999\""},
            {"create on no layer", [] { return Raised([] { return ByCaller(ovl_Script_instance_create, {0, 0, g_Made, "nope"}); }); },
             "\"instance_create_layer :: specified layer \"nope\" does not exist\""},
            {"start values that are no struct",
             [] { return Raised([] { return ByCaller(ovl_Script_instance_create, {0, 0, g_Made, 0, 5}); }); },
             "\"argument 5 needs to be a struct\""},
        },
        {}, prepare,
        {"Cannot compare unset variables", "Unable to find any instance", "argument is not a method", "non-existing object", "does not exist",
         "needs to be a struct"});
}

// --- image loops and obsolete names ------------------------------------------------------------

const Builtin tb_file_text_open_write{"file_text_open_write"}, tb_file_text_open_read{"file_text_open_read"},
    tb_file_text_write_string{"file_text_write_string"}, tb_file_text_close{"file_text_close"};

Value LoopFrom(double index, std::vector<Value> args)
{
    for (Self caller : With(g_CallerId)) {
        caller[v_image_index] = index;
        return CallScript(code::ovl_Script_image_loop_index, caller, caller, args.data(), int32_t(args.size()));
    }
    return Value();
}

TEST(Library, ImageLoopsAndObsoleteWrappers)
{
    using namespace code;
    auto prepare = [](harness::GameHarness& h) {
        const int32_t caller = h.AddObject("o_test_caller", {});
        g_CallerId = h.AddRoom("r_test_images", 64, 64).Place(caller, 0, 0);
    };
    const harness::RunResult r = RunCases(
        {
            {"loop wraps at last", [] { return LoopFrom(3, {0, 4, 1}); }, "0"},
            {"loop climbs", [] { return LoopFrom(2, {0, 4, 1}); }, "3"},
            {"loop quarter steps", [] { return LoopFrom(3.5, {0, 4, 0.25}); }, "3.75"},
            {"loop quarter step onto last", [] { return LoopFrom(3.75, {0, 4, 0.25}); }, "0"},
            {"loop below first climbs", [] { return LoopFrom(0, {2, 6, 1}); }, "1"},
            {"loop back to exactly first", [] { return LoopFrom(9.875, {5, 10, 0.25}); }, "5"},
            {"loop does not write the index",
             [] {
                 LoopFrom(2, {0, 4, 1});
                 for (Self caller : With(g_CallerId))
                     return caller[v_image_index].Get();
                 return Value();
             },
             "2"},
            {"fill zero left", [] { return L(ovl_Script_string_fill_zero, {7, 3}); }, "\"007\""},
            {"fill zero right", [] { return L(ovl_Script_string_fill_zero, {7, 3, false}); }, "\"700\""},
            {"struct copy is deep",
             [] {
                 const Value original = Obj({{"list", Arr({1, 2})}});
                 const Value copy = L(ovl_Script_struct_copy, {original});
                 Value list = Member(copy, "list");
                 list[0] = 9;
                 return Arr({original, copy});
             },
             "[{list: [1, 2]}, {list: [9, 2]}]"},
            {"file to json",
             [] {
                 const Value out = tb_file_text_open_write(nullptr, "old.json");
                 tb_file_text_write_string(nullptr, out, "{\"a\": [1, 2]}");
                 tb_file_text_close(nullptr, out);
                 const Value in = tb_file_text_open_read(nullptr, "old.json");
                 const Value read = L(ovl_Script_file_to_json, {in});
                 tb_file_text_close(nullptr, in);
                 return read;
             },
             "{a: [1, 2]}"},
        },
        {}, prepare);
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = r.output.find(text); at != std::string::npos; at = r.output.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("(OVL-Extended) - WARNING! Function 'string_fill_zero' is obsolete and will be deprecated. "
                    "Try using 'string_pad_left or string_pad_right'.\n"),
              2u)
        << r.output;
    EXPECT_EQ(count("WARNING! Function 'struct_copy' is obsolete and will be deprecated. Try using 'variable_clone'."),
              1u);
    EXPECT_EQ(count("WARNING! Function 'file_to_json' is obsolete and will be deprecated. Try using 'file_json_read'."),
              1u);
}

// --- layers --------------------------------------------------------------------------------------

const Builtin tb_layer_create{"layer_create"}, tb_layer_tilemap_create{"layer_tilemap_create"},
    tb_layer_tilemap_get_id{"layer_tilemap_get_id"}, tb_instance_create_layer{"instance_create_layer"},
    tb_layer_get_element_type{"layer_get_element_type"};

TEST(Library, FirstElementOfATypeOnALayer)
{
    using namespace code;
    auto prepare = [](harness::GameHarness& h) {
        harness::TestRoom& room = h.AddRoom("r_test_layers", 64, 64);
        room.Tiles("Ground", 250, ts::ts_7, {{1, 2}});
    };
    RunCases(
        {
            {"the one tilemap",
             [] {
                 return Value(Equal(L(ovl_Script_layer_get_element_ids_fixed, {"Ground"}),
                                    tb_layer_tilemap_get_id(nullptr, "Ground")));
             },
             "true"},
            {"no element of the type", [] { return L(ovl_Script_layer_get_element_ids_fixed, {"Ground", 6}); },
             "-1"},
            {"an instance, then two tilemaps",
             [] {
                 const Value layer = tb_layer_create(nullptr, 300, "Mixed");
                 tb_instance_create_layer(nullptr, 0, 0, layer, obj::o_Block);
                 tb_layer_tilemap_create(nullptr, layer, 0, 0, ts::ts_7, 2, 2);
                 tb_layer_tilemap_create(nullptr, layer, 0, 0, ts::ts_7, 2, 2);
                 // The first tilemap in the layer's own order (the runner puts the newer one first).
                 const Value all = f_layer_get_all_elements(nullptr, layer);
                 const Value types = Value::NewArray();
                 for (int32_t i = 0; i < all.Length(); ++i)
                     f_array_push(nullptr, types, tb_layer_get_element_type(nullptr, all.At(i)));
                 return Arr({types, Equal(L(ovl_Script_layer_get_element_ids_fixed, {layer}), all.At(1)),
                             Equal(L(ovl_Script_layer_get_element_ids_fixed, {layer, Value()}), all.At(1)),
                             Equal(L(ovl_Script_layer_get_element_ids_fixed, {layer, 2}), all.At(0))});
             },
             "[[2, 5, 5], true, true, true]"},
            {"an empty layer",
             [] { return L(ovl_Script_layer_get_element_ids_fixed, {tb_layer_create(nullptr, 310, "Empty")}); },
             "-1"},
            {"no such layer", [] { return Raised([] { return L(ovl_Script_layer_get_element_ids_fixed, {"nope"}); }); },
             "\"trying to index variable that is not an array\""},
        },
        [](const harness::RunResult& r) {
            EXPECT_NE(r.output.find("layer_get_all_elements() - can't find specified layer\n"), std::string::npos)
                << r.output;
        },
        prepare, {"trying to index variable that is not an array"});
}

} // namespace

} // namespace library_test
