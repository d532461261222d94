// The game's script library in a running game: each function called as the
// game calls it (the global struct as self), its results read back in the
// child and compared here as tables; the files it writes read from disk.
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
             for (const char* member : {"\"depth\":100,", "\"e\":[]", "\"frozen\":false", "\"ignore\":true",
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

} // namespace
