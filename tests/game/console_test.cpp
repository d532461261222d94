// The developer console in a running game: its set-up from the console
// folder (command file and skins), the log and its file, dispatch and
// completion, the value printer and text helpers, the twelve commands, and
// the console object driven by typed text, keys and the wheel, with its
// frame read back.
#include "game_calls.h"
#include "game_cases.h"

#include "game_index.h"
#include "state.h"

#include "app/app.h"
#include "builtin_handles.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace console_test {

using namespace kit;

namespace {

using namespace cases;
using namespace code;

constexpr int32_t kKeyF1 = 112, kKeyTab = 9, kKeyBack = 8, kKeyDelete = 46, kKeyControl = 17, kKeyV = 86;
// The room is the window's size (the game's base picture): a window pixel is a room pixel.
constexpr int32_t kRoomW = 384, kRoomH = 216;

TBObjectBase* Console() { return f_instance_find(nullptr, obj::__ZiDevorav__, 0).Target(); }
Value ConsoleVar(const char* name) { return f_variable_instance_get(nullptr, Value(Console()), name); }
void SetVar(const char* name, const Value& v) { f_variable_instance_set(nullptr, Value(Console()), name, v); }

// The typed line and the runner's typed text, set as the console keeps them.
void SetLine(const char* text)
{
    SetVar("console_text_actual", text);
    f_variable_global_set(nullptr, "keyboard_string", text);
}

// A console operation called as the console object calls it: the console as self.
Value C(int32_t code, std::vector<Value> args = {})
{
    return CallScript(code, Console(), Console(), args.data(), int32_t(args.size()));
}

Value LogList() { return ConsoleVar("console_text_log"); }
int32_t LogSize() { return f_ds_list_size(nullptr, LogList()).Int(); }

// The log's entries from `from` on, each "<type>|<message>", one per line.
std::string LogFrom(int32_t from)
{
    std::string out;
    for (int32_t i = from; i < LogSize(); ++i) {
        const Value entry = f_ds_list_find_value(nullptr, LogList(), i);
        out += Show(Member(entry, "type")) + "|" + Member(entry, "message").Text() + "\n";
    }
    return OneLine(out);
}

// The entries a typed line adds: its echo first, then what the command logs.
std::string Typed(const std::string& line)
{
    const int32_t before = LogSize();
    SetVar("console_text_actual", line);
    C(ovl_Script_console_check_command, {line});
    return LogFrom(before);
}

std::string Blank(int n) { return std::string(size_t(n), ' '); }
std::string Pad(const std::string& s, int n) { return s + Blank(n - int(s.size())); }

// The shipped skin with some keys given other values ({"width", "0.5"}: JSON texts).
std::string Skin(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::string text = ReadHostFile(std::string(RUNNER_GAME_DIR) + "/OV-ZiDevorav/default-dark.skin");
    for (const auto& [key, value] : changes) {
        const std::string quoted = "\"" + key + "\"";
        for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at)) {
            size_t from = text.find_first_not_of(" \t\r\n", at + quoted.size());
            if (from == std::string::npos || text[from] != ':') {
                at += quoted.size();
                continue;
            }
            from = text.find_first_not_of(" \t\r\n", from + 1);
            const size_t end = text.find_first_of(",\n}", from);
            text.replace(from, end - from, value);
            at = from + value.size();
        }
    }
    return text;
}

// A game with the console placed in a room of its own, hidden as it starts.
struct ConsoleGame {
    harness::GameHarness h;
    harness::TestRoom* room = nullptr;
    ConsoleGame()
    {
        EXPECT_TRUE(h.Ready()) << h.Error();
        room = &h.AddRoom("r_test_console", kRoomW, kRoomH);
        room->Place(obj::__ZiDevorav__, 0, 0);
        // The window scale setting the backdrop copies at (the start-up's settings are not made here).
        h.Probe(0, "settings", [] {
            f_variable_global_set(nullptr, "Settings", Obj({{"VISUAL", Obj({{"screen_size", 1}})}}));
            return std::string();
        });
    }
    // A key pressed at `frame` and let go the next.
    void Key(int frame, int32_t key) { h.Press(frame, key, 1); }
    // Typed text as a keyboard sends it: a key goes down with it.
    void Type(int frame, const std::string& text)
    {
        h.Type(frame, text);
        Key(frame, kKeyA);
    }
    // Backspace as the window hands it on: the key and its control character.
    void Backspace(int frame)
    {
        Key(frame, kKeyBack);
        h.Type(frame, "\b");
    }
};

void ExpectClean(const harness::RunResult& r, const std::vector<std::string>& allowed = {})
{
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& line : harness::Unexpected(r.errors))
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const std::string& a) { return line.find(a) != std::string::npos; }))
            ADD_FAILURE() << "error line: " << line;
}

// Runs probes (name, read) after the start in a console game and compares them.
void RunProbes(ConsoleGame& g, const std::vector<Case>& cases, const std::vector<std::string>& allowed = {})
{
    for (const Case& c : cases)
        g.h.Probe(0, c.what, [call = c.call] {
            std::string text;
            try {
                text = Show(call());
            } catch (const TBOVLException& e) {
                text = "error: " + e.message;
                RValue held = e.value;
                RValue_FreeIfRef(&held);
            }
            return OneLine(text);
        });
    const harness::RunResult r = g.h.Run(1);
    ExpectClean(r, allowed);
    for (const Case& c : cases)
        EXPECT_EQ(r.Text(c.what), OneLine(c.expect)) << c.what;
}

// --- set-up and registry --------------------------------------------------------------------------------

TEST(Console, SetUpFillsTheRegistryFromTheCommandFileAndLoadsTheSkins)
{
    ConsoleGame g;
    RunProbes(g, {
        {"registry size", [] { return Value(f_variable_global_get(nullptr, "__ziDevorav_commands").Length()); }, "13"},
        {"commands",
         [] {
             const Value commands = C(ovl_Script_console_get_commands);
             Value names = Value::NewArray();
             for (int32_t i = 0; i < commands.Length(); ++i)
                 names[i] = Member(commands.At(i), "name");
             return names;
         },
         "[\"message\", \"game\", \"fullscreen\", \"help\", \"create\", \"instances\", \"set\", \"get\", \"delete\", "
         "\"clear\", \"fps\", \"overlay\"]"},
        {"header", [] { return f_variable_global_get(nullptr, "__ziDevorav_commands").At(0); },
         "{args: [\"ARGUMENT\"], args_desc: [\"VALUE\"], args_req: [true], callback: \"console_write_log\", desc: "
         "\"DESCRIPTION\", name: \"COMMAND\", short: \"SHORT\"}"},
        // Each callback became the handler's script id.
        {"callbacks resolved",
         [] {
             const Value commands = C(ovl_Script_console_get_commands);
             bool all = commands.Length() == 12;
             for (int32_t i = 0; i < commands.Length(); ++i)
                 all = all && Greater(Member(commands.At(i), "callback"), 0);
             return Value(all && Equal(Member(commands.At(3), "callback"),
                                       f_asset_get_index(nullptr, "console_command_help")));
         },
         "true"},
        {"selected", [] { return f_variable_global_get(nullptr, "__ziDevorav_skins_selected"); }, "\"default-dark\""},
        {"skin names", [] { return f_variable_struct_get_names(nullptr, f_variable_global_get(nullptr, "__ziDevorav_skins")); },
         "[\"default-dark\"]"},
        // The records are shared with the registry.
        {"shared",
         [] {
             SetMember(C(ovl_Script_console_get_commands).At(0), "desc", "changed");
             return Member(f_variable_global_get(nullptr, "__ziDevorav_commands").At(1), "desc");
         },
         "\"changed\""},
        {"fresh log", [] { return Value(LogFrom(0)); },
         "\"i2|=== OV Zi Devorav v1.2 ===<LF>Type \"help\" to start.<LF>\""},
        {"hidden", [] { return Value(ConsoleVar("visible").Bool()); }, "false"},
    });
}

// A command file of its own: repeated names, a callback naming nothing, a
// short form "-"; two skins of one name (the later found wins) and a skin
// stored under its "name", not its file name.
TEST(Console, RegistryAndSkinsFromFilesOfTheFolder)
{
    ConsoleGame g;
    g.h.GameFile("OV-ZiDevorav/default_commands.json", R"([
        {"name": "help", "short": "h", "desc": "first", "args": [], "args_req": [], "args_desc": [], "callback": "console_command_help"},
        {"name": "help", "short": "-", "desc": "second", "args": [], "args_req": [], "args_desc": [], "callback": "console_command_clear"},
        {"name": "nothing", "short": "-", "desc": "", "args": [], "args_req": [], "args_desc": [], "callback": "no_such_script", "extra": 7}
    ])");
    g.h.GameFile("OV-ZiDevorav/a.skin", R"({"name": "twin", "width": 1})");
    g.h.GameFile("OV-ZiDevorav/b.skin", R"({"name": "twin", "width": 2})");
    g.h.GameFile("OV-ZiDevorav/default-dark.skin",
                 Skin({{"width", "0.5"}, {"anchor", "3"}, {"text_color_common", "\"#FF8000\""},
                       {"text_color_error", "\"#010203\""}}));
    RunProbes(g, {
        {"size", [] { return Value(f_variable_global_get(nullptr, "__ziDevorav_commands").Length()); }, "4"},
        {"unresolved", [] { return Member(C(ovl_Script_console_get_commands).At(2), "callback"); }, "-1"},
        {"extra key kept", [] { return Member(C(ovl_Script_console_get_commands).At(2), "extra"); }, "7"},
        {"skins", [] {
             Value names = f_variable_struct_get_names(nullptr, f_variable_global_get(nullptr, "__ziDevorav_skins"));
             f_array_sort(nullptr, names, true);
             return names;
         }, "[\"default-dark\", \"twin\"]"},
        {"colours",
         [] {
             return Arr({C(ovl_Script_console_get_type_color, {Value(int64_t(7))}),
                         C(ovl_Script_console_get_type_color, {Value(int64_t(1))})});
         },
         "[i33023, i197121]"},
        // The skin size rule and the anchor at the bottom right.
        {"geometry",
         [] { return Arr({ConsoleVar("console_width"), ConsoleVar("console_height"), ConsoleVar("console_x"), ConsoleVar("console_y")}); },
         "[192, 108, 192, 108]"},
        {"the first of two names", [] { return Value(Typed("help")); },
         "\"i0|help<LF>i3|Type \"help <command>\" to get more information about the command.<LF>i3|COMMAND     SHORT   "
         "DESCRIPTION<LF>i3|help        h       first<LF>i3|help        -       second<LF>i3|nothing     -       <LF>\""},
        {"a hyphen", [] { return Value(Typed("-")); }, "\"i0|-<LF>i3|\"-\" is not a command.<LF>\""},
        {"short form", [] { return Value(Typed("h nothing")); },
         "\"i0|h nothing<LF>i2|nothing     <LF>i3|<LF><LF><LF>\""},
        {"no callback", [] { return Value(Typed("nothing")); },
         "\"i0|nothing<LF>i1|Callback for this command is not defined!<LF>\""},
    });
}

// The error is not caught by the set-up: it is the game's uncaught error.
TEST(Console, MissingCommandFileEndsTheSetUpAtTheParseError)
{
    ConsoleGame g;
    g.h.GameFile("OV-ZiDevorav/default_commands.json", std::nullopt);
    const harness::RunResult r = g.h.Run(1);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Failed to open file: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("JSON parse error"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ovl_GlobalScript_ziDevorav_init"), std::string::npos) << r.output;
}

// --- helpers ----------------------------------------------------------------------------------------------

TEST(Console, TextHelpersAndTheValuePrinter)
{
    ConsoleGame g;
    auto print = [](Value v, Value level = Value()) { return L(ovl_Script___ziDevorav_dep_value_to_string, {v, level}); };
    const std::string a30 = Blank(30);
    RunProbes(g, {
        {"pad right", [] { return L(ovl_Script___ziDevorav_dep_string_pad, {"abc", 8}); }, "\"abc     \""},
        {"pad long", [] { return L(ovl_Script___ziDevorav_dep_string_pad, {"abcdefghij", 8}); }, "\"abcdefghij\""},
        {"indent", [] { return L(ovl_Script___ziDevorav_dep_string_pad, {"ab", 4, false}); }, "\"    ab\""},
        {"hex", [] {
             Value out = Value::NewArray();
             int32_t i = 0;
             for (const Value& v : {Value("#FF8000"), Value("#ff8000"), Value("#FFF"), Value("FF0000"), Value()})
                 out[i++] = L(ovl_Script___ziDevorav_dep_hex_to_dec, {v});
             return out;
         }, "[i33023, i33023, i4095, i240, i-3]"},
        {"scalars", [=] { return Arr({print("ab"), print(3), print(true), print(Value::NewArray()), print(Value::NewStruct())}); },
         "[\"\"ab\"\", \"3\", \"true\", \"Array[0]\", \"Struct[0]\"]"},
        {"array", [=] { return print(Arr({1, "x"})); },
         "\"Array[2]\n" + a30 + "- [0] 1\n" + a30 + "- [1] \"x\"\""},
        {"struct", [=] { return Arr({print(Obj({{"a", 1}})), print(Obj({{"a", 1}}), 1)}); },
         "[\"Struct[1]\n.a" + Blank(30) + "1\", \"Struct[1]\n.a" + Blank(26) + "1\"]"},
        {"method", [=] { return print(f_method(nullptr, Value(), f_asset_get_index(nullptr, "console_get_commands"))); },
         "undefined"},
        {"array with a method",
         [=] { return print(Arr({f_method(nullptr, Value(), f_asset_get_index(nullptr, "console_get_commands"))})); },
         "error: unable to add a number to string"},
        // A struct that holds itself, and an array inside itself: printed once, the repeat marked.
        // Members print in the order of the struct's member table, which is not the order they
        // were added in: the expected lines follow the names as the struct lists them.
        {"cyclic struct",
         [=] {
             Value s = Obj({{"n", 1}});
             SetMember(s, "me", s);
             const Value text = print(s);
             const Value names = f_variable_struct_get_names(nullptr, s);
             SetMember(s, "me", 0); // let the collector have it
             std::string expect = "Struct[2]";
             for (int32_t i = 0; i < names.Length(); ++i)
                 expect += names.At(i).Text() == "n" ? "\n.n" + Blank(30) + "1"
                                                     : "\n.me" + Blank(29) + "Struct[2] <cycle>";
             return text.Text() == expect ? Value("in the listed order") : text;
         },
         "\"in the listed order\""},
        {"cyclic array",
         [=] {
             Value a = Arr({0});
             Value holder = Obj({{"a", a}});
             a[0] = holder;
             const Value text = print(holder);
             a[0] = 0;
             return text;
         },
         "\"Struct[1]\n.a" + Blank(30) + "Array[1]\n" + Blank(32) + "- [0] Struct[1] <cycle>\""},
        {"read -1", [] { return L(ovl_Script___ZiDevorav_dep_file_text_read_whole, {-1}); }, "\"\""},
        {"json -1", [] { return L(ovl_Script___ziDevorav_dep_file_json_read, {-1}); }, "error: JSON parse error"},
        {"skin size",
         [] {
             return Arr({L(ovl_Script_console_skin_get_width, {1}), L(ovl_Script_console_skin_get_width, {1.5}),
                         L(ovl_Script_console_skin_get_width, {0}), L(ovl_Script_console_skin_get_height, {0.5}),
                         L(ovl_Script_console_skin_get_width, {600})});
         },
         "[384, 2, 0, 108, 600]"},
    });
}

// --- log and messages ---------------------------------------------------------------------------------------

TEST(Console, MessagesTimeStampsAndTheLog)
{
    ConsoleGame g;
    RunProbes(g, {
        {"too few", [] { return C(ovl_Script_console_get_message, {1, "fps", 0, 1, 1}); }, "\"\"fps\" must to recieve at least 1 argument(s).\n(0 were given)\""},
        {"too many", [] { return C(ovl_Script_console_get_message, {2, "fps", 2, 0, 1}); }, "\"\"fps\" must to recieve 1 argument(s).\n(2 were given)\""},
        {"defaults", [] { return C(ovl_Script_console_get_message, {2, "x"}); }, "\"\"x\" must to recieve 1 argument(s).\n(0 were given)\""},
        {"kind 8", [] { return C(ovl_Script_console_get_message, {8}); }, "undefined"},
        {"stamps",
         [] {
             return Arr({C(ovl_Script_console_get_timestamp, {f_date_create_datetime(nullptr, 2024, 1, 1, 9, 5, 3)}),
                         C(ovl_Script_console_get_timestamp, {f_date_create_datetime(nullptr, 2024, 1, 1, 0, 0, 0)})});
         },
         "[\"<09:05:03> \", \"<00:00:00> \"]"},
        // Type 7 keeps its number and takes the common colour.
        {"type 7",
         [] {
             const Value e = C(ovl_Script_ConsoleLog, {"x", Value(int64_t(7))});
             return Arr({Member(e, "type"), Equal(Member(e, "color"), C(ovl_Script_console_get_type_color, {0})),
                         Member(e, "timestamp")});
         },
         "[i7, true, \"<09:07:05> \"]"},
        // A write empties the line being typed, calls the hook, points the history at the end.
        {"write",
         [] {
             SetVar("console_text_actual", "hal");
             SetVar("console_callback_on_log", f_method(nullptr, Value(), f_asset_get_index(nullptr, "console_set_invisible")));
             SetVar("visible", true);
             C(ovl_Script_console_write_log, {"a"});
             SetVar("console_callback_on_log", -1);
             return Arr({ConsoleVar("console_text_actual"), Value(ConsoleVar("visible").Bool()), ConsoleVar("console_nav_scroll"), Value(LogFrom(1))});
         },
         "[\"\", false, 2, \"i0|a<LF>\"]"},
        // A hook that fails: the error is traced, the entry is not added.
        {"failing hook",
         [] {
             SetVar("console_callback_on_log", "not callable");
             C(ovl_Script_console_write_log, {"b"});
             SetVar("console_callback_on_log", -1);
             return Value(LogSize());
         },
         "2"},
    });
}

// Two consoles each get the entry and each hook runs; the log of the first
// is saved when the game ends, one line per entry.
TEST(Console, EveryConsoleLogsAndTheLogIsSavedAtGameEnd)
{
    ConsoleGame g;
    g.room->Place(obj::__ZiDevorav__, 0, 0);
    g.h.Probe(0, "both", [] {
        TBObjectBase* second = f_instance_find(nullptr, obj::__ZiDevorav__, 1).Target();
        // The second one saves nothing.
        f_variable_instance_set(nullptr, Value(second), "console_callback_on_game_end", -1);
        C(ovl_Script_console_write_log, {"a"});
        C(ovl_Script_console_write_log, {"b\nc", Value(int64_t(3))});
        return std::to_string(LogSize()) + " " +
               std::to_string(f_ds_list_size(nullptr, f_variable_instance_get(nullptr, Value(second), "console_text_log")).Int());
    });
    // The program's end of the run: the game ends, its Game End events run.
    g.h.Probe(2, "end", [] {
        App_EndRun();
        return std::string();
    });
    const harness::RunResult r = g.h.Run(2);
    ExpectClean(r);
    EXPECT_EQ(r.Text("both"), "3 4");
    namespace fs = std::filesystem;
    std::vector<std::string> logs;
    for (const auto& e : fs::directory_iterator(r.saveFolder + "/LOGS"))
        logs.push_back(e.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("ziDevorav_logs_17096296", 0), 0u) << logs[0];
    std::string text = r.SavedFile("LOGS/" + logs[0]);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end()); // the runner writes its line ends
    EXPECT_EQ(text, "<09:07:05>  === OV Zi Devorav v1.2 ===\nType \"help\" to start.\n<09:07:05>  a\n<09:07:05>  b\nc\n");
}

// --- parsing, dispatch and completion -------------------------------------------------------------------------

Value Record(const char* name, const char* shortForm, std::vector<Value> args)
{
    Value list = Value::NewArray();
    for (size_t i = 0; i < args.size(); ++i)
        list[int32_t(i)] = args[i];
    return Obj({{"name", name}, {"short", shortForm}, {"desc", ""}, {"args", list}, {"callback", -1}});
}

// The registry the completion cases run over: help, hello, create [a, b].
void CompletionRegistry()
{
    f_variable_global_set(nullptr, "__ziDevorav_commands",
                          Arr({Record("COMMAND", "SHORT", {}), Record("help", "-", {}), Record("hello", "-", {}),
                               Record("create", "c", {"a", "b"})}));
}

TEST(Console, CompletionAndTypeAhead)
{
    ConsoleGame g;
    auto both = [](const char* line) {
        CompletionRegistry();
        return Arr({C(ovl_Script_console_get_suggestion, {line}), C(ovl_Script_console_get_typeahead, {line})});
    };
    RunProbes(g, {
        {"he", [=] { return both("he"); }, "[\"llo\", [\"help\", \"hello\"]]"},
        {"hel", [=] { return both("hel"); }, "[\"lo\", [\"help\", \"hello\"]]"},
        {"help", [=] { return both("help"); }, "[\"\", []]"},
        {"empty", [=] { return both(""); }, "[\"create\", [\"help\", \"hello\", \"create\"]]"},
        {"create blank", [=] { return both("create "); }, "[\"a b\", []]"},
        {"create x", [=] { return both("create x"); }, "[\" b\", []]"},
        {"create x blank", [=] { return both("create x "); }, "[\"b\", []]"},
        {"create x y", [=] { return both("create x y"); }, "[\"\", []]"},
        {"create x y z", [=] { return both("create x y z"); }, "[\"\", []]"},
        {"unknown", [=] { return both("zz "); }, "[\"\", []]"},
        {"short forms play no part", [=] { return both("c "); }, "[\"\", []]"},
    });
}

TEST(Console, DispatchAndTheCountCheck)
{
    ConsoleGame g;
    RunProbes(g, {
        {"help runs with no parameters", [] { return Value(Typed("help").substr(0, 52)); },
         "\"i0|help<LF>i3|Type \"help <command>\" to get more info\""},
        {"leading blank", [] { return Value(Typed(" help")); }, "\"i0| help<LF>i3|\"\" is not a command.<LF>\""},
        // Two blanks: an empty parameter before x, so help gets two words.
        {"two blanks", [] { return Value(Typed("help  x")); },
         "\"i0|help  x<LF>i3|\"help\" must to recieve 1 argument(s).<LF>(2 were given)<LF>\""},
        {"trailing blank", [] { return Value(Typed("help ")); },
         "\"i0|help <LF>i1|Command \"\" does not exists.<LF>\""},
        {"count ok", [] { return C(ovl_Script_console_check_params_count, {"fps", 1, 0, 1}); }, "true"},
        {"count high",
         [] {
             const int32_t before = LogSize();
             const Value ok = C(ovl_Script_console_check_params_count, {"fps", 2, 0, 1});
             return Arr({ok, Value(LogFrom(before))});
         },
         "[false, \"i3|\"fps\" must to recieve 1 argument(s).<LF>(2 were given)<LF>\"]"},
        {"anchors",
         [] {
             SetVar("console_width", 344);
             SetVar("console_height", 156);
             Value out = Value::NewArray();
             int32_t i = 0;
             for (const Value& anchor : {Value(3), Value(1.0), Value(2), Arr({5, 6})}) {
                 C(ovl_Script_console_position_set_by_anchor, {anchor});
                 out[i++] = Arr({ConsoleVar("console_x"), ConsoleVar("console_y")});
             }
             return out;
         },
         "[[40, 60], [40, 0], [0, 60], [5, 6]]"},
    });
}

// --- the commands -----------------------------------------------------------------------------------------

TEST(Console, CommandsHelpCreateAndInstances)
{
    ConsoleGame g;
    const std::string createArgs = "object  x  y  depth  ";
    RunProbes(g, {
        {"help create",
         [] { return Value(Typed("help c")); },
         "\"i0|help c<LF>i2|" + Pad("create", 12) + createArgs + "<LF>i2|" + Pad("c", 12) + createArgs +
             "<LF>i3|Creates an instance of an object.<LF><LF><LF>i3|ARGUMENT   VALUE<LF>i3|" + Pad("object", 12) +
             "the object's name<LF>i3|" + Pad("x", 12) + "x in the room (the mouse's by default)<LF>i3|" +
             Pad("y", 12) + "y in the room (the mouse's by default)<LF>i3|" + Pad("depth", 12) +
             "depth (-100 by default)<LF>\""},
        {"help header", [] { return Value(Typed("help COMMAND").find("i2|COMMAND     ARGUMENT  <LF>") != std::string::npos); }, "true"},
        {"help clear", [] { return Value(Typed("help clear")); },
         "\"i0|help clear<LF>i2|clear       <LF>i2|cls         <LF>i3|Empties the log.<LF><LF><LF>\""},
        {"help two words", [] { return Value(Typed("help a b")); },
         "\"i0|help a b<LF>i3|\"help\" must to recieve 1 argument(s).<LF>(2 were given)<LF>\""},
        {"help nothing", [] { return Value(Typed("help nothing")); },
         "\"i0|help nothing<LF>i1|Command \"nothing\" does not exists.<LF>\""},
        {"create at", [] {
             const std::string log = Typed("create o_setter_alarm 10 20 5");
             const Value made = f_instance_find(nullptr, obj::o_setter_alarm, 0);
             return Arr({Value(log.substr(0, 55)), ReadThrough(made, v_x, nullptr, nullptr),
                         ReadThrough(made, v_y, nullptr, nullptr), ReadThrough(made, v_depth, nullptr, nullptr),
                         Value(log.find(std::to_string(made.Int())) != std::string::npos)});
         },
         "[\"i0|create o_setter_alarm 10 20 5<LF>i3|Instance created\", 10, 20, 5, true]"},
        {"create default depth", [] {
             Typed("create o_setter_alarm 1 2");
             bool found = false;
             for (int32_t i = 0; i < f_instance_number(nullptr, obj::o_setter_alarm).Int(); ++i) {
                 const Value made = f_instance_find(nullptr, obj::o_setter_alarm, i);
                 found = found || (Equal(ReadThrough(made, v_x, nullptr, nullptr), 1) &&
                                   Equal(ReadThrough(made, v_depth, nullptr, nullptr), -100));
             }
             return Value(found);
         }, "true"},
        {"create ten", [] {
             const std::string log = Typed("create o_setter_alarm ten");
             return Arr({Value(log.find("i1|") != std::string::npos), f_instance_number(nullptr, obj::o_setter_alarm)});
         }, "[true, 2]"},
        {"create nothing", [] { return Value(Typed("create o_nothing")); },
         "\"i0|create o_nothing<LF>i1|There's no object named \"o_nothing\"!<LF>\""},
        {"create five words", [] { return Value(Typed("create a 1 2 3 4").substr(0, 40)); },
         "\"i0|create a 1 2 3 4<LF>i3|\"create\" must \""},
        // Three instances of one object: the title and a row each, the name as typed.
        {"instances of one", [] {
             f_instance_create_depth(nullptr, 12.5, 40, 0, obj::o_setter_alarm);
             const std::string log = Typed("instances o_setter_alarm");
             const std::string title = "i3|" + Pad("NAME", 32) + Pad("ID", 16) + Pad("POSITION", 24) + Pad("DEPTH", 8);
             size_t rows = 0;
             for (size_t at = log.find("i3|" + Pad("o_setter_alarm", 32)); at != std::string::npos;
                  at = log.find("i3|" + Pad("o_setter_alarm", 32), at + 1))
                 ++rows;
             return Arr({Value(log.find(title) != std::string::npos), Value(int32_t(rows)),
                         Value(log.find(Pad("(12.50, 40)", 24) + Pad("0", 8)) != std::string::npos),
                         Value(log.find(Pad("(10, 20)", 24) + Pad("5", 8)) != std::string::npos)});
         },
         "[true, 3, true, true]"},
        {"instances a b", [] { return Value(Typed("instances a b")); },
         "\"i0|instances a b<LF>i3|\"instances\" must to recieve 1 argument(s).<LF>(2 were given)<LF>\""},
        {"instances all", [] {
             const std::string log = Typed("instances");
             return Arr({Value(log.find("__ZiDevorav__") != std::string::npos), Value(log.find("ref") == std::string::npos)});
         }, "[true, true]"},
    });
}

TEST(Console, CommandsSetGetAndDelete)
{
    ConsoleGame g;
    // A store of variables: a number, a text and a bool.
    const int32_t store = g.room->Place(obj::o_setter_alarm, 0, 0, {{"n", 1.0}, {"t", std::string("x")}, {"b", true}});
    const std::string id = std::to_string(store);
    const std::string header = "i3|" + Pad("VARIABLE NAME", 32) + "VALUE<LF>";
    RunProbes(g, {
        {"set count", [] { return Value(Typed("set a b")); },
         "\"i0|set a b<LF>i3|\"set\" must to recieve at least 3 argument(s).<LF>(2 were given)<LF>\""},
        {"set number", [=] {
             const std::string log = Typed("set " + id + " n 12");
             return Arr({Value(log), f_variable_instance_get(nullptr, store, "n")});
         }, "[\"i0|set " + id + " n 12<LF>i3|Variable n set as 12 on instance " + id + ".<LF>\", 12]"},
        {"set by name", [=] {
             const std::string log = Typed("set o_setter_alarm n 12.5");
             return Arr({Value(log), f_variable_instance_get(nullptr, store, "n")});
         }, "[\"i0|set o_setter_alarm n 12.5<LF>i3|Variable n set as 12.50 on instance o_setter_alarm.<LF>\", 12.5]"},
        {"set text and bool", [=] {
             Typed("set " + id + " t 12");
             Typed("set " + id + " b 12");
             return Arr({f_variable_instance_get(nullptr, store, "t"), f_variable_instance_get(nullptr, store, "b")});
         }, "[\"12\", \"12\"]"},
        {"no instance", [] { return Arr({Value(Typed("set -1 n 1")), Value(Typed("set 1.5 n 1"))}); },
         "[\"i0|set -1 n 1<LF>i1|Instance -1 doesn't exists<LF>\", \"i0|set 1.5 n 1<LF>i1|Instance 1.5 doesn't exists<LF>\"]"},
        {"no variable", [=] { return Value(Typed("set " + id + " zz 1")); },
         "\"i0|set " + id + " zz 1<LF>i1|Variable zz doesn't exists on instance " + id + "<LF>\""},
        {"get one", [=] { return Value(Typed("get " + id + " t")); },
         "\"i0|get " + id + " t<LF>" + header + "i3|" + Pad("t", 32) + "\"12\"<LF>\""},
        {"get all", [=] { return Value(Typed("get " + id)); },
         "\"i0|get " + id + "<LF>" + header + "i3|" + Pad("b", 32) + "\"12\"<LF>i3|" + Pad("n", 32) +
             "12.50<LF>i3|" + Pad("t", 32) + "\"12\"<LF>\""},
        {"get missing", [=] { return Value(Typed("get " + id + " zz")); },
         "\"i0|get " + id + " zz<LF>i1|Variable zz doesn't exists on instance " + id + "<LF>\""},
        // Flag texts other than "1" and "true" destroy without the Destroy event.
        {"delete", [] {
             for (int i = 0; i < 2; ++i)
                 f_instance_create_depth(nullptr, 0, 0, 0, obj::o_setter_alarm);
             const std::string log = Typed("delete o_setter_alarm TRUE");
             return Arr({Value(log), f_instance_number(nullptr, obj::o_setter_alarm)});
         }, "[\"i0|delete o_setter_alarm TRUE<LF>i3|Instance \"o_setter_alarm\" destroyed.<LF>\", 0]"},
    });
}

TEST(Console, CommandsClearFpsOverlayGameAndFullscreen)
{
    ConsoleGame g;
    RunProbes(g, {
        {"clear", [] {
             for (int i = 0; i < 5; ++i)
                 C(ovl_Script_console_write_log, {"x"});
             Typed("clear");
             return Arr({Value(LogFrom(0)), ConsoleVar("console_nav_scroll"), ConsoleVar("console_surf_yoffset")});
         }, "[\"i2|=== OV Zi Devorav v1.2 ===<LF>Type \"help\" to start.<LF>\", 1, 0]"},
        {"clear with a word", [] { return Value(Typed("clear x").substr(0, 30)); }, "\"i0|clear x<LF>i3|\"clear\" must \""},
        {"fps flips", [] {
             const std::string a = Typed("fps"), b = Typed("fps");
             return Arr({Value(a), Value(b), ConsoleVar("console_fps_show")});
         }, "[\"i0|fps<LF>i2|FPS are now visible!<LF>\", \"i0|fps<LF>i2|FPS are now invisible!<LF>\", false]"},
        {"fps true twice", [] {
             Typed("fps true");
             return Arr({Value(Typed("fps true")), ConsoleVar("console_fps_show")});
         }, "[\"i0|fps true<LF>i2|FPS are now visible!<LF>\", true]"},
        {"fps TRUE", [] { return Arr({Value(Typed("fps TRUE")), ConsoleVar("console_fps_show")}); },
         "[\"i0|fps TRUE<LF>i1|Command \"fps\" has no param \"TRUE\".<LF>\", true]"},
        {"overlay", [] {
             const std::string a = Typed("overlay 1"), b = Typed("overlay");
             return Arr({Value(a), Value(b), ConsoleVar("console_debug_overlay_show")});
         }, "[\"i0|overlay 1<LF>i2|Debug overlay is now visible!<LF>\", \"i0|overlay<LF>i2|Debug overlay is now invisible!<LF>\", false]"},
        {"game word", [] { return Value(Typed("game Restart")); },
         "\"i0|game Restart<LF>i1|Command \"game\" has no param \"Restart\".<LF>\""},
        {"fullscreen on", [] {
             const std::string log = Typed("fullscreen on");
             return Value(log);
         }, "\"i0|fullscreen on<LF>i1|Command \"fullscreen\" has no param \"on\".<LF>\""},
        {"fullscreen counts", [] { return Value(Typed("fullscreen 1 2").substr(0, 40)); }, "\"i0|fullscreen 1 2<LF>i3|\"fullscreen\" mus\""},
        // Off: the skin's fractions of the window the console was made in.
        {"fullscreen off", [] {
             SetVar("__original_window_w", 1000);
             SetVar("__original_window_h", 400);
             const std::string log = Typed("fullscreen FALSE");
             return Arr({Value(log), ConsoleVar("console_width"), ConsoleVar("console_height")});
         }, "[\"i0|fullscreen FALSE<LF>i2|Fullscreen toggled OFF.<LF>\", 1000, 200]"},
        {"message", [] { return Value(Typed("message hello  world")); }, "\"i0|message hello  world<LF>\""},
    }, {"hello  world"});
}

// game restart and game end take effect through the runner's room change after the step.
TEST(Console, GameRestartsAndEnds)
{
    for (const char* word : {"restart", "end"}) {
        ConsoleGame g;
        g.h.Probe(1, "created", [] { return std::to_string(f_instance_create_depth(nullptr, 0, 0, 0, obj::o_setter_alarm).Int()); });
        g.h.Probe(2, "typed", [word] { return Typed(std::string("game ") + word + " now"); });
        g.h.Probe(4, "after", [] { return std::to_string(f_instance_number(nullptr, obj::o_setter_alarm).Int()); });
        const harness::RunResult r = g.h.Run(5);
        // A restart logs the start's progress again.
        ExpectClean(r, {"Done ", "Doing Persistent"});
        EXPECT_EQ(r.Text("typed"), std::string("i0|game ") + word + " now<LF>");
        if (std::string(word) == "restart") {
            EXPECT_EQ(r.Text("after"), "0") << "the room started again";
        } else {
            EXPECT_EQ(r.probes.count("after"), 0u) << "the game ended before frame 4";
            EXPECT_NE(r.output.find("###game_end###0"), std::string::npos);
        }
    }
}

// --- the console object ------------------------------------------------------------------------------

// F1 opens; typed text becomes the line; Enter submits; history and editing at the cursor.
TEST(Console, TypingEditingAndHistory)
{
    ConsoleGame g;
    auto line = [] { return ConsoleVar("console_text_actual").Text() + "|" + Show(ConsoleVar("console_nav_hor")); };
    g.Key(2, kKeyF1);
    g.h.Probe(2, "open", [] { return Show(ConsoleVar("visible").Bool()); });
    g.Type(4, "help");
    g.h.Probe(4, "typed", line);
    g.Key(6, kKeyEnter);
    g.h.Probe(6, "submitted", [] { return ConsoleVar("console_text_actual").Text() + "|" + LogFrom(1).substr(0, 12); });
    g.Type(8, "fps 1");
    g.Key(10, kKeyEnter);
    g.Type(12, "clea");
    g.Key(14, kKeyUp);
    g.h.Probe(14, "up 1", line);
    g.Key(16, kKeyUp);
    g.h.Probe(16, "up 2", line);
    g.Key(18, kKeyUp);
    g.h.Probe(18, "up 3", line);
    // Editing: "he", two lefts, x goes in before the cursor; a full stop goes to the end.
    g.h.Probe(19, "reset", [] {
        SetLine("");
        return std::string();
    });
    g.Type(20, "he");
    g.Key(22, kKeyLeft);
    g.Key(24, kKeyLeft);
    g.Type(26, "x");
    g.h.Probe(26, "insert", line);
    g.Type(28, ".");
    g.h.Probe(28, "full stop", line);
    // Backspace at the cursor of "help", then Delete there.
    g.h.Probe(29, "help", [] {
        SetLine("help");
        SetVar("console_nav_hor", -1);
        return std::string();
    });
    g.Backspace(30);
    g.h.Probe(30, "backspace", line);
    g.Key(32, kKeyDelete);
    g.h.Probe(32, "delete", line);
    // Ctrl+Backspace: the last word and the blank before it, wherever the cursor is.
    g.h.Probe(33, "set obj x", [] {
        SetLine("set obj x");
        SetVar("console_nav_hor", -5);
        return std::string();
    });
    g.h.KeyDown(34, kKeyControl);
    g.Backspace(34);
    g.h.KeyUp(35, kKeyControl);
    g.h.Probe(34, "word erase", line);
    g.Key(37, kKeyF1);
    g.h.Probe(37, "closed", [] { return Show(ConsoleVar("visible").Bool()); });
    const harness::RunResult r = g.h.Run(38);
    ExpectClean(r);
    EXPECT_EQ(r.Text("open"), "true");
    EXPECT_EQ(r.Text("typed"), "help|0");
    EXPECT_EQ(r.Text("submitted"), "|i0|help<LF>i");
    EXPECT_EQ(r.Text("up 1"), "fps 1|0");
    EXPECT_EQ(r.Text("up 2"), "help|0");
    EXPECT_EQ(r.Text("up 3"), "help|0");
    EXPECT_EQ(r.Text("insert"), "xhe|-2");
    EXPECT_EQ(r.Text("full stop"), "xhe.|-2");
    EXPECT_EQ(r.Text("backspace"), "hep|-1");
    EXPECT_EQ(r.Text("delete"), "he|0");
    EXPECT_EQ(r.Text("word erase"), "set obj|-5");
    EXPECT_EQ(r.Text("closed"), "false");
}

// Tab takes the inline suggestion; Down walks the completion box; a paste keeps its first line.
TEST(Console, CompletionBoxTabAndPaste)
{
    ConsoleGame g;
    // A clipboard for the headless run: SDL's own, on its dummy video driver.
    g.h.OnStart([] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    });
    auto state = [] {
        return ConsoleVar("console_text_actual").Text() + "|" + ConsoleVar("console_suggestion_text").Text() + "|" +
               Show(ConsoleVar("console_typeahead_elements")) + "|" + Show(ConsoleVar("console_typeahead_show")) + "|" +
               Show(ConsoleVar("console_typeahead_selected"));
    };
    g.Key(2, kKeyF1);
    g.Type(4, "he");
    g.h.Probe(4, "he", state);
    g.Key(6, kKeyTab);
    g.h.Probe(6, "tab", state);
    g.h.Probe(7, "reset", [] {
        SetLine("");
        return std::string();
    });
    // "f": fps and fullscreen; the bar is in the upper half, so Down goes away from it.
    g.Type(8, "f");
    g.h.Probe(8, "f", state);
    g.Key(10, kKeyDown);
    g.h.Probe(10, "down 1", state);
    g.Key(12, kKeyDown);
    g.Key(14, kKeyDown);
    g.h.Probe(14, "down 3", state);
    g.Key(16, kKeyUp);
    g.Key(18, kKeyUp);
    g.h.Probe(18, "up 2", state);
    // Ctrl+V with each clipboard text: CR LF, a lone LF, and one line with a tab.
    const std::pair<const char*, const char*> pastes[] = {{"pasted", "abc\r\ndef"}, {"pasted lf", "abc\ndef"},
                                                          {"pasted tab", "a\tb"}};
    int frame = 19;
    for (const auto& [key, clipboard] : pastes) {
        g.h.Probe(frame, std::string("before ") + key, [text = clipboard] {
            SetLine("");
            f_clipboard_set_text(nullptr, text);
            return std::string();
        });
        g.h.KeyDown(frame + 1, kKeyControl);
        g.Key(frame + 1, kKeyV);
        g.h.KeyUp(frame + 2, kKeyControl);
        g.h.Probe(frame + 1, key, [] { return ConsoleVar("console_text_actual").Text(); });
        frame += 3;
    }
    const harness::RunResult r = g.h.Run(28);
    ExpectClean(r);
    EXPECT_EQ(r.Text("he"), "he|lp|[\"help\"]|false|-1");
    EXPECT_EQ(r.Text("tab"), "help||[]|false|-1");
    EXPECT_EQ(r.Text("f"), "f|ps|[\"fullscreen\", \"fps\"]|true|-1");
    EXPECT_EQ(r.Text("down 1"), "f|ullscreen|[\"fullscreen\", \"fps\"]|true|0");
    EXPECT_EQ(r.Text("down 3"), "f|ps|[\"fullscreen\", \"fps\"]|true|1");
    EXPECT_EQ(r.Text("up 2"), "f|ullscreen|[\"fullscreen\", \"fps\"]|true|-1");
    EXPECT_EQ(r.Text("pasted"), "abc");
    EXPECT_EQ(r.Text("pasted lf"), "abc");
    EXPECT_EQ(r.Text("pasted tab"), "a\tb");
}

// The wheel over the window scrolls a log taller than its surface by 24 pixels a notch, clamped.
TEST(Console, WheelScrollsTheLog)
{
    ConsoleGame g;
    g.Key(2, kKeyF1);
    g.h.Probe(2, "fill", [] {
        for (int i = 0; i < 40; ++i)
            C(ovl_Script_console_write_log, {"line"});
        SetVar("console_surf_yoffset", ConsoleVar("console_log_total_h"));
        return Show(Greater(ConsoleVar("console_log_total_h"), 48));
    });
    g.h.Wheel(4, 1);
    g.h.Probe(4, "up", [] { return Show(ConsoleVar("console_log_total_h") - ConsoleVar("console_surf_yoffset")); });
    g.h.Wheel(6, -1);
    g.h.Wheel(8, -1);
    g.h.Probe(8, "down", [] { return Show(ConsoleVar("console_log_total_h") - ConsoleVar("console_surf_yoffset")); });
    g.h.Probe(9, "top", [] {
        SetVar("console_surf_yoffset", 10);
        return std::string();
    });
    g.h.Wheel(10, 1);
    g.h.Probe(10, "clamped", [] { return Show(ConsoleVar("console_surf_yoffset")); });
    // Outside the window the wheel does nothing. (Headless, the mouse's place on
    // the screen is its origin: the window moves away from it instead.)
    g.h.Probe(11, "away", [] {
        SetVar("console_x", 100);
        return std::string();
    });
    g.h.Wheel(12, -1);
    g.h.Probe(12, "outside", [] { return Show(ConsoleVar("console_surf_yoffset")); });
    const harness::RunResult r = g.h.Run(13);
    ExpectClean(r);
    EXPECT_EQ(r.Text("fill"), "true");
    EXPECT_EQ(r.Text("up"), "24");
    EXPECT_EQ(r.Text("down"), "0");
    EXPECT_EQ(r.Text("clamped"), "0");
    EXPECT_EQ(r.Text("outside"), "0");
}

// --- drawing ----------------------------------------------------------------------------------------------

// A room whose left half is white: the edge shows what the backdrop's blur does.
void WhiteHalf(ConsoleGame& g)
{
    const int32_t white = g.h.AddObject("o_test_white_half", {{"Draw_0", [](TBObjectBase* self, TBObjectBase*) {
                                                                   f_draw_set_colour(self, 0xFFFFFF);
                                                                   f_draw_set_alpha(self, 1);
                                                                   f_draw_rectangle(self, 0, 0, kRoomW / 2 - 1, kRoomH, false);
                                                               }}});
    g.room->Place(white, 0, 0);
    g.room->Background("Back", 1000, -1, 0x000000);
}

std::string Grey(int32_t x, int32_t y) { return harness::Pixel(x, y); }

// Closed: the game alone. Open: the screen dimmed, the window over the upper half.
TEST(Console, FrameReadBackClosedAndOpen)
{
    ConsoleGame g;
    WhiteHalf(g);
    g.h.Probe(1, "size", [] { return Show(Arr({f_window_get_width(nullptr), f_window_get_height(nullptr)})); });
    g.h.Probe(1, "closed", [] { return Grey(100, 30) + " " + Grey(300, 30) + " " + Grey(100, 190); });
    g.Key(2, kKeyF1);
    g.h.Probe(3, "open", [] { return Grey(100, 190) + " " + Grey(300, 190); });
    g.h.Probe(3, "window", [] { return Grey(300, 30); });
    g.h.Probe(3, "shot", [] { return harness::Screenshot("console_open"); });
    const harness::RunResult r = g.h.Run(3);
    ExpectClean(r);
    ASSERT_EQ(r.Text("size"), "[384, 216]");
    EXPECT_EQ(r.Text("closed"), "ffffff 000000 ffffff");
    // Below the window: the screen fill (black at 0.25) over white and over black.
    EXPECT_EQ(r.Text("open"), "c0c0c0 000000");
    // In the window over black: the fill, then #101418 at 0.85.
    EXPECT_EQ(r.Text("window"), "0e1114");
}

// A skin that shows the backdrop alone: the game behind the window comes
// through the blur shader (17), so the white edge is smeared into the black.
TEST(Console, TheBackdropIsTheGameBlurred)
{
    for (const bool blur : {true, false}) {
        ConsoleGame g;
        WhiteHalf(g);
        g.h.GameFile("OV-ZiDevorav/default-dark.skin",
                     Skin({{"bg_alpha", "0"}, {"text_alpha", "0"}, {"bar_color", "\"#000000\""},
                           {"blur_flag", blur ? "true" : "false"}, {"screenfill_flag", "false"}}));
        g.Key(2, kKeyF1);
        g.h.Probe(3, "edge", [] { return Grey(189, 60) + " " + Grey(196, 60) + " " + Grey(100, 60) + " " + Grey(300, 60); });
        const harness::RunResult r = g.h.Run(3);
        ExpectClean(r);
        if (blur) {
            const std::string edge = r.Text("edge");
            EXPECT_NE(edge.substr(0, 6), "ffffff") << edge;
            EXPECT_NE(edge.substr(7, 6), "000000") << edge;
            EXPECT_EQ(edge.substr(14), "ffffff 000000") << edge;
        } else {
            // Without the blur the window is see-through and the edge stays sharp.
            EXPECT_EQ(r.Text("edge"), "ffffff 000000 ffffff 000000");
        }
    }
}

// The frame-rate text at the top right, with the window at the bottom (over
// the window, the backdrop's copy would cover it).
// (A closed console is invisible, and the runner gives an invisible instance
// no draw events, so it draws nothing then.)
TEST(Console, FrameRateText)
{
    for (const bool shown : {true, false}) {
        ConsoleGame g;
        g.room->Background("Back", 1000, -1, 0x000000);
        g.h.GameFile("OV-ZiDevorav/default-dark.skin", Skin({{"anchor", "2"}}));
        g.h.Probe(1, "on", [shown] {
            SetVar("console_fps_show", shown);
            f_draw_set_font(nullptr, fnt::font_0); // the console sets none for these lines
            return std::string();
        });
        g.h.Probe(2, "closed", [] { return std::to_string(harness::PixelsUnlike(0, 0, kRoomW, kRoomH, "000000")); });
        g.Key(3, kKeyF1);
        g.h.Probe(4, "lit", [] { return std::to_string(harness::PixelsUnlike(kRoomW - 80, 0, 80, 40, "000000")); });
        const harness::RunResult r = g.h.Run(4);
        ExpectClean(r);
        EXPECT_EQ(r.Text("closed"), "0");
        if (shown)
            EXPECT_GT(std::stoi(r.Text("lit")), 20);
        else
            EXPECT_EQ(r.Text("lit"), "0");
    }
}

} // namespace

} // namespace console_test
