// The debugger link through the program's own start-up ("-debugport 0"): a
// test client on 127.0.0.1, on a thread of the game's process while its main
// loop runs, pauses, steps and resumes the game and reads the dumps of an
// instance's values of every kind, a struct, an array and a ds_map; broken
// requests end the connection and addresses that name no live object are
// answered as missing.
#include "core/byte_code_game.h"

#include "code/debug_client.h"
#include "code/debugger.h"
#include "core/process.h"
#include "gamedata/assembler.h"
#include "platform/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <map>
#include <thread>

namespace {

std::atomic<int> g_draws{0};
std::atomic<bool> g_clientDone{false};

// Reads a reply body field by field.
struct Body {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    template <class T>
    T Get()
    {
        T v{};
        if (at + sizeof(T) <= b.size())
            std::memcpy(&v, b.data() + at, sizeof(T));
        at += sizeof(T);
        return v;
    }
    std::string Text()
    {
        const uint32_t n = Get<uint32_t>();
        std::string t = at + n <= b.size() && n > 0 ? std::string(reinterpret_cast<const char*>(b.data() + at), n - 1) : "";
        at += n;
        return t;
    }
    // A value dump as text: "kind:payload".
    std::string Value()
    {
        const uint32_t kind = Get<uint32_t>() & 0xFFFFFF;
        switch (kind) {
        case 0: case 13: return std::to_string(kind) + ":" + std::to_string(Get<double>());
        case 1: return "1:" + Text();
        case 2: case 3: case 10: case 15: return std::to_string(kind) + ":" + std::to_string(Get<uint64_t>());
        case 6: {
            const uint64_t address = Get<uint64_t>();
            return "6:" + std::to_string(address) + ":" + std::to_string(Get<int32_t>());
        }
        case 7: return "7:" + std::to_string(Get<int32_t>());
        default: return std::to_string(kind) + ":";
        }
    }
};

// A container request (sub-command 13) for one container: the body after its type, handle and start.
std::vector<uint8_t> Container(DebugClient& c, uint32_t type, uint32_t handle, int32_t start)
{
    c.Request(13, DebugWords({1, type, handle, uint32_t(start)}));
    std::vector<uint8_t> body = c.Reply();
    return body.size() >= 16 ? std::vector<uint8_t>(body.begin() + 16, body.end()) : std::vector<uint8_t>{};
}

// "total page v1 v2 ..." of a paged container reply.
std::string Paged(const std::vector<uint8_t>& body, bool priorities = false)
{
    Body r{body};
    if (body.size() == 4)
        return "missing";
    const uint32_t total = r.Get<uint32_t>(), page = r.Get<uint32_t>();
    std::string out = std::to_string(total) + " " + std::to_string(page);
    for (uint32_t k = 0; k < page && k < 3; ++k) {
        out += " " + r.Value();
        if (priorities)
            out += "@" + std::to_string(int(r.Get<double>()));
    }
    return out;
}

// A snippet: name, code, variable and function fix-ups from the assembler's references;
// with `texts`, every `push.i` becomes a push of the snippet's text of its operand.
void PutSnippet(CReplyWriter& q, const char* text, const std::vector<std::string>& texts = {})
{
    const gamedata::AssembledCode code = gamedata::Assemble(text);
    q.Text("watch");
    q.U32(uint32_t(code.words.size() * 4));
    q.Raw(code.words.data(), code.words.size() * 4);
    uint32_t variables = 0, functions = 0;
    for (const gamedata::CodeReference& r : code.references)
        ++(r.function ? functions : variables);
    q.U32(variables);
    for (const gamedata::CodeReference& r : code.references)
        if (!r.function) {
            q.Text(r.name.c_str());
            q.U32(1);
            q.U32(0);
            q.U32(r.word * 4);
        }
    q.U32(functions);
    for (const gamedata::CodeReference& r : code.references)
        if (r.function) {
            q.Text(r.name.c_str());
            q.U32(1);
            q.U32(r.word * 4);
        }
    q.U32(uint32_t(texts.size()));
    for (const std::string& t : texts)
        q.Text(t.c_str());
    std::vector<uint32_t> relocations;
    for (size_t k = 0; !texts.empty() && k < code.words.size(); ++k)
        if ((code.words[k] & 0xFFFF0000u) == 0xC0020000u)
            relocations.push_back(uint32_t(k + 1) * 4);
    q.U32(uint32_t(relocations.size()));
    for (uint32_t offset : relocations)
        q.U32(offset);
}

// The client's lines of a run's output.
std::string DebugLines(const std::string& output)
{
    std::string lines;
    for (size_t at = output.find("dbg "); at != std::string::npos; at = output.find("dbg ", at + 1))
        if (at == 0 || output[at - 1] == '\n')
            lines += output.substr(at, output.find('\n', at) - at + 1);
    return lines;
}

// Status of a layered game: paused, and the print buffer's text.
uint32_t StatusText(DebugClient& c, std::string* text)
{
    c.Request(1, DebugWords({0, 0}));
    const std::vector<uint8_t> body = c.Reply();
    Body r{body};
    const uint32_t paused = r.Get<uint32_t>();
    r.Get<uint32_t>();
    r.at += 4 * r.Get<uint32_t>(); // frame-rate samples
    r.Get<int32_t>();
    r.Get<uint32_t>();
    r.Get<uint64_t>();
    const uint16_t queued = r.Get<uint16_t>();
    for (uint16_t k = 0; k < queued; ++k) {
        r.Get<uint16_t>();
        r.Text();
    }
    *text = r.Text();
    return paused;
}

// Status: the paused word.
uint32_t Paused(DebugClient& c)
{
    c.Request(1, DebugWords({77, 0}));
    const std::vector<uint8_t> body = c.Reply();
    Body r{body};
    const uint32_t paused = r.Get<uint32_t>();
    std::printf("dbg echo %u\n", r.Get<uint32_t>());
    return paused;
}

// The instance dump's own variables, by name.
std::map<std::string, std::string> Variables(DebugClient& c)
{
    c.Request(7, DebugWords({1, 100001}));
    const std::vector<uint8_t> body = c.Reply();
    Body r{body};
    std::map<std::string, std::string> out;
    if (r.Get<uint32_t>() != 1 || r.Get<uint32_t>() != 100001 || r.Get<uint32_t>() != 1)
        return out;
    r.at += 4 * (2 + 11 + 9 + 12 + 7 + 7 + 4 + 4 + 18 + 5 + 1); // the fixed fields of a layered game
    r.Value();                                                  // sequence_instance
    const uint32_t n = r.Get<uint32_t>();
    for (uint32_t k = 0; k < n && r.at < body.size(); ++k) {
        r.Get<int32_t>();
        const std::string name = r.Text();
        out[name] = r.Value();
    }
    return out;
}

void RunClient(uint16_t port)
{
    DebugClient c(port);
    std::printf("dbg answer %d\n", c.Hello());
    std::printf("dbg running %u\n", Paused(c));
    c.Request(3, {}); // pause
    std::printf("dbg paused %u\n", Paused(c));
    const int held = g_draws.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::printf("dbg held %d\n", Paused(c) == 1 && g_draws.load() == held);
    c.Request(6, DebugWords({0})); // a step without byte code lets the game go on
    std::printf("dbg stepped %u\n", Paused(c));
    c.Request(3, {});
    Paused(c);

    const std::map<std::string, std::string> v = Variables(c);
    for (const auto& [name, value] : v)
        std::printf("dbg var %s %s\n", name.c_str(), value.substr(0, value.find(':')).c_str());
    if (v.count("v_number"))
        std::printf("dbg number %s\n", v.at("v_number").c_str());
    if (v.count("v_string"))
        std::printf("dbg string %s\n", v.at("v_string").c_str());
    if (v.count("v_struct")) { // 6:address:kind
        const std::string s = v.at("v_struct").substr(2);
        const uint64_t address = std::stoull(s.substr(0, s.find(':')));
        CReplyWriter q;
        q.U32(2);
        q.U64(address);
        q.U64(address ^ 0x10); // no live object there
        c.Request(8, q);
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        r.Get<uint32_t>();
        r.Get<uint64_t>();
        const uint32_t found = r.Get<uint32_t>();
        const uint32_t members = r.Get<uint32_t>();
        const std::string name = r.Text();
        const std::string value = r.Value();
        r.Get<uint64_t>();
        std::printf("dbg struct %u %u %s %s missing %u\n", found, members, name.c_str(), value.c_str(),
                    r.Get<uint32_t>());
    }
    if (v.count("v_array")) {
        CReplyWriter q;
        q.U32(1);
        q.U64(std::stoull(v.at("v_array").substr(2)));
        q.U32(0);
        c.Request(12, q);
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        r.Get<uint32_t>();
        r.Get<uint64_t>();
        const uint32_t n = r.Get<uint32_t>();
        r.Get<uint32_t>();
        r.Get<uint32_t>();
        std::string items;
        for (uint32_t k = 0; k < n && k < 8; ++k)
            items += r.Value() + " ";
        std::printf("dbg array %u %s\n", n, items.c_str());
    }
    if (v.count("v_map")) {
        const uint32_t handle = uint32_t(std::stod(v.at("v_map").substr(2)));
        c.Request(13, DebugWords({1, 1, handle, 0xFFFFFFFFu}));
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        r.Get<uint32_t>();
        const uint32_t type = r.Get<uint32_t>();
        r.Get<uint32_t>();
        r.Get<uint32_t>();
        const uint32_t total = r.Get<uint32_t>(), page = r.Get<uint32_t>();
        const std::string key = r.Value();
        std::printf("dbg map %u %u %u %s %s\n", type, total, page, key.c_str(), r.Value().c_str());
    }
    uint32_t command = 0;
    c.Request(19, DebugWords({0})); // an empty batch
    const std::vector<uint8_t> batch = c.Reply(&command);
    std::printf("dbg batch %u %zu\n", command, batch.size());
    c.Request(2, {});
    const std::vector<uint8_t> description = c.Reply(&command);
    const std::string d(description.begin(), description.end());
    std::printf("dbg description %u %d\n", command, d.find("ovl_o_draw_Draw_0") != std::string::npos);
    c.Request(9, DebugWords({0}));
    c.Request(4, {}); // resume
    std::printf("dbg resumed %u\n", Paused(c));
    CReplyWriter broken = DebugWords({0xBADC0DE, 44, 16, 1});
    c.Send(broken.Bytes());
    std::printf("dbg closed %d\n", c.Closed());
    g_clientDone = true;
}

// Runs a one-drawer game on "-debugport 0" whose draw event runs `draw` once,
// with `client` on a thread from the first frame; the client ends the game.
GameFrame RunDebugged(const char* name, void (*draw)(TBObjectBase* self), void (*client)(uint16_t port),
                      std::atomic<bool>* done)
{
    gamedata::GameProject p = Game_OneDrawer(name, 32, 32);
    p.header.debugDisabled = 0;
    static void (*s_draw)(TBObjectBase*);
    static void (*s_client)(uint16_t);
    static std::atomic<bool>* s_done;
    static std::thread thread;
    s_draw = draw, s_client = client, s_done = done;
    return Game_Run(
        p,
        {{"ovl_o_draw_Draw_0",
          [](TBObjectBase* self, TBObjectBase*) {
              if (g_draws++ == 0)
                  s_draw(self);
          }}},
        1 << 30, // ended by the client: a held game's frames pass quickly here
        [](int frame) {
            if (frame == 1)
                thread = std::thread(s_client, Debugger_Port());
            if (*s_done && thread.joinable()) {
                thread.join();
                std::fflush(stdout); // the process ends without flushing
                g_Process.gameRunning = false;
            }
        },
        {}, "runner -game data.win -headless -noaudio -debugport 0");
}

TEST(Debugger, ATestClientPausesStepsResumesAndReadsTheDumps)
{
    const GameFrame f = RunDebugged(
        "Debugged",
        [](TBObjectBase* self) {
            const RValue id = N(100001);
            auto set = [&](const char* name, CallArg value) { // a value made for it is released after
                Builtin("variable_instance_set", {id, S(name), value}, self);
            };
            set("v_number", N(1.5));
            set("v_string", S("hi"));
            set("v_bool", Builtin("bool", {N(1)}, self));
            set("v_int64", Builtin("int64", {N(5)}, self));
            set("v_array", Builtin("json_parse", {S("[1,2]")}, self));
            set("v_struct", Builtin("json_parse", {S("{\"a\":1}")}, self));
            const RValue map = Builtin("ds_map_create", {}, self);
            Builtin("ds_map_add", {map, S("k"), N(7)}, self);
            set("v_map", map);
        },
        RunClient, &g_clientDone);
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line :
         {"Debugger listening on 127.0.0.1:", "Debugger connected\n", "dbg answer 1\n", "dbg running 0\n",
          "dbg paused 1\n", "dbg held 1\n", "dbg stepped 0\n", "dbg echo 77\n", "dbg var v_number 0\n",
          "dbg var v_string 1\n", "dbg var v_array 2\n", "dbg var v_int64 10\n", "dbg var v_bool 13\n",
          "dbg var v_struct 6\n", "dbg number 0:1.500000\n", "dbg string 1:hi\n", "dbg struct 1 1 a 0:1.000000 missing 0\n",
          "dbg array 2 0:1.000000 0:2.000000 \n", "dbg map 1 1 1 1:k 0:7.000000\n", "dbg batch 19 4\n",
          "dbg description 2 1\n", "dbg resumed 0\n",
          "a malformed request ended the connection", "dbg closed 1\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
}

std::atomic<bool> g_dataDone{false};
std::map<std::string, uint32_t> g_handles;

// Containers, edits, buffers, the game state and watches, paused and running.
void RunDataClient(uint16_t port)
{
    DebugClient c(port);
    c.Hello();
    std::printf("dbg list -1 %s\n", Paged(Container(c, 0, g_handles["list"], -1)).c_str());
    std::printf("dbg list 100 %s\n", Paged(Container(c, 0, g_handles["list"], 100)).c_str());
    std::printf("dbg stack %s\n", Paged(Container(c, 2, g_handles["stack"], -1)).c_str());
    std::printf("dbg queue %s\n", Paged(Container(c, 3, g_handles["queue"], -1)).c_str());
    std::printf("dbg priority %s\n", Paged(Container(c, 4, g_handles["priority"], -1), true).c_str());
    std::printf("dbg no stack %s\n", Paged(Container(c, 2, 999, -1)).c_str());
    auto grid = [&](int32_t start) {
        const std::vector<uint8_t> body = Container(c, 5, g_handles["grid"], start);
        Body r{body};
        const uint32_t width = r.Get<uint32_t>();
        std::string out = std::to_string(width) + "x" + std::to_string(r.Get<uint32_t>());
        const uint32_t columns = r.Get<uint32_t>();
        out += " " + std::to_string(columns);
        while (r.at < body.size())
            out += " " + r.Value();
        return out;
    };
    std::printf("dbg grid %s\n", grid(-1).c_str());
    std::printf("dbg grid col 2 %s\n", grid(2).c_str());
    std::printf("dbg grid col 3 %s\n", grid(3).c_str());

    // Element edits: {type, handle, position, row, kind, value}.
    auto edit = [&](uint32_t type, uint32_t handle, uint32_t position, uint32_t row, const char* text, double number) {
        CReplyWriter q = DebugWords({type, handle, position, row, text != nullptr ? 1u : 0u});
        if (text != nullptr)
            q.Text(text);
        else
            q.F64(number);
        c.Request(17, q);
        const std::vector<uint8_t> body = c.Reply();
        return Body{body}.Get<uint32_t>();
    };
    std::printf("dbg edits %u %u %u %u %u %u\n", edit(0, g_handles["list"], 100, 0, "edited", 0),
                edit(0, g_handles["list"], 120, 0, nullptr, 1), edit(5, g_handles["grid"], 2, 1, nullptr, 9),
                edit(5, g_handles["grid"], 1, 2, nullptr, 9), edit(2, g_handles["stack"], 0, 0, nullptr, 30),
                edit(3, 999, 0, 0, nullptr, 1));
    std::printf("dbg after list %s\n", Paged(Container(c, 0, g_handles["list"], 100)).c_str());
    std::printf("dbg after stack %s\n", Paged(Container(c, 2, g_handles["stack"], -1)).c_str());
    std::printf("dbg after grid %s\n", grid(2).c_str());

    // A buffer of 2,500 bytes at page 7: the last page, from 2,048.
    c.Request(16, DebugWords({2, g_handles["buffer"], 7, 999, 0}));
    {
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        r.Get<uint32_t>();
        r.Get<uint32_t>();
        const uint32_t size = r.Get<uint32_t>(), type = r.Get<uint32_t>(), align = r.Get<uint32_t>();
        r.Get<uint32_t>();
        const uint32_t offset = r.Get<uint32_t>(), n = r.Get<uint32_t>();
        const uint8_t first = n > 0 ? body[r.at] : 0;
        r.at += n;
        r.Get<uint32_t>();
        std::printf("dbg buffer %u %u %u %u %u %u missing %x\n", size, type, align, offset, n, first,
                    r.Get<uint32_t>());
    }
    // Texture page 0 read back whole, and a surface that does not exist.
    c.Request(18, DebugWords({2, 0, 1, 77, 0}));
    {
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        r.Get<uint32_t>();
        const int32_t texture = r.Get<int32_t>(), surface = r.Get<int32_t>();
        const uint32_t width = r.Get<uint32_t>(), height = r.Get<uint32_t>(), bytes = r.Get<uint32_t>();
        r.at += bytes;
        std::printf("dbg texture %d %d %d %d\n", texture, surface, bytes == width * height * 4 && bytes > 0,
                    r.Get<int32_t>());
    }

    // Watches: a number, an instance variable, an unknown function, the snippet's
    // own texts joined, a text index past its texts.
    CReplyWriter w;
    w.U32(5);
    w.U32(11);
    PutSnippet(w, "push.d 42\nconv.d.v\nret.v");
    w.U32(12);
    PutSnippet(w, "push.v 100001.$v_watched\nret.v");
    w.U32(13);
    PutSnippet(w, "call.i $no_such_function 0\nret.v");
    w.U32(14);
    PutSnippet(w, "push.i 0\nconv.s.v\npush.i 1\nconv.s.v\nadd.v.v\nret.v", {"hel", "lo"});
    w.U32(15);
    PutSnippet(w, "push.i 2\nconv.s.v\nret.v", {"hel", "lo"});
    c.Request(10, w);
    {
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        const uint32_t n = r.Get<uint32_t>();
        std::string out = std::to_string(n);
        for (uint32_t k = 0; k < n; ++k) {
            out += " " + std::to_string(r.Get<uint32_t>());
            out += "=" + r.Value();
        }
        std::printf("dbg watches %s\n", out.c_str());
    }

    // The game state, running and then paused (flags: instances, globals, textures).
    auto state = [&]() {
        c.Request(11, DebugWords({1 | 4 | 8}));
        const std::vector<uint8_t> body = c.Reply();
        Body r{body};
        const uint32_t paused = r.Get<uint32_t>();
        std::string out = "paused " + std::to_string(paused);
        if (paused) {
            r.Get<uint32_t>();
            r.Get<uint64_t>();
            out += " run " + std::to_string(r.Get<uint64_t>() == ~uint64_t(0));
        }
        const uint32_t globals = r.Get<uint32_t>();
        for (uint32_t k = 0; k < globals; ++k) {
            out += " g" + std::to_string(r.Get<int32_t>());
            out += "=" + r.Value();
        }
        if (paused)
            out += " print " + std::to_string(r.Text().find("Debugger connected") != std::string::npos);
        out += " counts";
        for (int k = 0; k < 6; ++k)
            out += " " + std::to_string(r.Get<uint32_t>());
        const uint32_t instances = r.Get<uint32_t>();
        out += " instances " + std::to_string(instances);
        r.at += 8 * instances;
        if (paused) {
            out += " render " + std::to_string(r.Get<uint32_t>());
            const uint32_t pages = r.Get<uint32_t>(), surfaces = r.Get<uint32_t>();
            r.at += 4 * pages + 8 * surfaces;
            out += " error '" + r.Text() + "'";
        }
        out += " rest " + std::to_string(body.size() - r.at);
        return out;
    };
    std::printf("dbg state %s\n", state().c_str());
    c.Request(3, {});
    std::printf("dbg state %s\n", state().c_str());
    c.Request(2, {});
    const std::vector<uint8_t> description = c.Reply();
    const std::string d(description.begin(), description.end());
    std::printf("dbg sections %d %d %d %d\n", d.find("_JBO") != std::string::npos, d.find("TRCS") != std::string::npos,
                d.find("DOCC") != std::string::npos, d.find("NLMT") != std::string::npos);
    c.Request(4, {});
    g_dataDone = true;
}

TEST(Debugger, ContainersEditsBuffersWatchesAndTheGameState)
{
    const GameFrame f = RunDebugged(
        "DebuggedData",
        [](TBObjectBase* self) {
            auto make = [&](const char* kind, RValue handle) { g_handles[kind] = uint32_t(Num(handle)); };
            const RValue list = Builtin("ds_list_create", {}, self);
            for (int k = 0; k < 120; ++k)
                Builtin("ds_list_add", {list, N(k)}, self);
            make("list", list);
            const RValue stack = Builtin("ds_stack_create", {}, self);
            Builtin("ds_stack_push", {stack, N(1), N(2), N(3)}, self);
            make("stack", stack);
            const RValue queue = Builtin("ds_queue_create", {}, self);
            Builtin("ds_queue_enqueue", {queue, N(1), N(2), N(3), N(4), N(5)}, self);
            Builtin("ds_queue_dequeue", {queue}, self);
            Builtin("ds_queue_dequeue", {queue}, self);
            make("queue", queue);
            const RValue priority = Builtin("ds_priority_create", {}, self);
            Builtin("ds_priority_add", {priority, S("p"), N(4)}, self);
            make("priority", priority);
            const RValue grid = Builtin("ds_grid_create", {N(3), N(2)}, self);
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 2; ++y)
                    Builtin("ds_grid_set", {grid, N(x), N(y), N(10 * x + y)}, self);
            make("grid", grid);
            const RValue buffer = Builtin("buffer_create", {N(2500), N(0), N(1)}, self);
            Builtin("buffer_fill", {buffer, N(0), N(1), N(7), N(2500)}, self);
            make("buffer", buffer);
            Builtin("variable_instance_set", {N(100001), S("v_watched"), N(6.5)}, self);
            Builtin("variable_global_set", {S("g_seen"), S("yes")}, self);
        },
        RunDataClient, &g_dataDone);
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line :
         {"dbg list -1 120 0\n", "dbg list 100 120 20 0:100.000000 0:101.000000 0:102.000000\n",
          "dbg stack 3 3 0:3.000000 0:2.000000 0:1.000000\n", "dbg queue 3 3 0:3.000000 0:4.000000 0:5.000000\n",
          "dbg priority 1 1 1:p@4\n", "dbg no stack missing\n",
          "dbg grid 3x2 3 0:0.000000 0:1.000000 0:10.000000 0:11.000000 0:20.000000 0:21.000000\n",
          "dbg grid col 2 3x2 1 0:20.000000 0:21.000000\n", "dbg grid col 3 3x2 0\n", "dbg edits 1 0 1 0 1 0\n",
          "dbg after list 120 20 1:edited 0:101.000000 0:102.000000\n",
          "dbg after stack 3 3 0:30.000000 0:2.000000 0:1.000000\n", "dbg after grid 3x2 1 0:20.000000 0:9.000000\n",
          "dbg buffer 2500 0 1 2048 452 7 missing ffffffff\n", "dbg texture 0 -1 1 -1\n",
          "dbg watches 5 11=0:42.000000 12=0:6.500000 13=1:Unable to evaluate 14=1:hello 15=1:Unable to evaluate\n", "dbg sections 1 1 1 1\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << f.output;
    // Running: globals, counts, instances; paused: memory, no byte code, the console's text, the error text.
    EXPECT_NE(f.output.find("dbg state paused 0 g"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("=1:yes counts 1 1 "), std::string::npos) << f.output;
    EXPECT_NE(f.output.find(" 1 1 1 instances 1 rest 0\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("dbg state paused 1 run 1 g"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find(" 1 1 1 instances 1 render 0 error '' rest 0\n"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("print 1 counts 1 1 "), std::string::npos) << f.output;
}

gamedata::GameProject DebuggedByteCodeGame()
{
    gamedata::GameProject p = ByteCodeGame();
    p.header.debugDisabled = 0;
    return p;
}

// Line information for the step event and the script: three lines of the
// step (offsets 0, 32 and 40), two of the script (0 and 16).
gamedata::DebugInfoRecord ByteCodeDebugInfo()
{
    gamedata::DebugInfoRecord debug;
    debug.lineTables = {std::nullopt, std::nullopt, {{0, 0, 32, 3, 40, 6}}, {{0, 0, 16, 3}}};
    debug.sources = {std::nullopt, std::nullopt, {"s1\ns2\ns3"}, {"a1\na2"}};
    return debug;
}

// Code addresses from the game description: an object's event (type, subtype) and a script's start.
struct CodeAddresses {
    std::map<std::string, uint64_t> events; // "object type subtype"
    std::map<std::string, uint64_t> scripts;
};
CodeAddresses Describe(DebugClient& c)
{
    c.Request(2, {});
    const std::vector<uint8_t> body = c.Reply();
    Body r{body};
    CodeAddresses a;
    r.at += 12; // VER_ 17 0
    r.Get<uint32_t>(); // CODE
    for (uint32_t n = r.Get<uint32_t>(), k = 0; k < n; ++k) {
        r.Get<uint32_t>();
        r.Text();
    }
    r.Get<uint32_t>(); // OBJ_
    for (uint32_t n = r.Get<uint32_t>(), k = 0; k < n && r.at < body.size(); ++k) {
        r.at += 24;
        const std::string object = r.Text();
        for (int type = 0; type < 15; ++type)
            for (uint32_t events = r.Get<uint32_t>(), e = 0; e < events; ++e) {
                const uint32_t subtype = r.Get<uint32_t>();
                r.Get<uint32_t>();
                a.events[object + " " + std::to_string(type) + " " + std::to_string(subtype)] = r.Get<uint64_t>();
                r.Text();
            }
    }
    r.Get<uint32_t>(); // SCRT
    for (uint32_t n = r.Get<uint32_t>(), k = 0; k < n && r.at < body.size(); ++k) {
        uint64_t start = 0;
        if (r.Get<uint32_t>() != 0xFFFFFFFFu) {
            start = r.Get<uint64_t>();
            r.Get<uint64_t>();
        }
        a.scripts[r.Text()] = start;
    }
    return a;
}

// The held position from the game state (flags: locals, self's dump, call stack):
// "code+pc self argc [caller code+pc argc]...", code addresses named by `names`.
std::string Held(DebugClient& c, const std::map<uint64_t, std::string>& names)
{
    c.Request(11, DebugWords({16 | 64}));
    const std::vector<uint8_t> body = c.Reply();
    Body r{body};
    if (r.Get<uint32_t>() != 1)
        return "running";
    r.Get<uint32_t>();
    r.Get<uint64_t>();
    auto where = [&](uint64_t address, uint32_t pc) {
        const auto n = names.find(address);
        return (n != names.end() ? n->second : "?") + "+" + std::to_string(pc);
    };
    auto scope = [&]() {
        const uint32_t id = r.Get<uint32_t>();
        if (id == 0xFFFFFFFFu)
            return "(" + r.Value() + ")";
        return std::to_string(id);
    };
    auto members = [&]() {
        for (uint32_t n = r.Get<uint32_t>(), k = 0; k < n; ++k) {
            r.Get<int32_t>();
            r.Value();
        }
    };
    const uint64_t code = r.Get<uint64_t>();
    if (code == ~uint64_t(0))
        return "no run";
    std::string out = where(code, r.Get<uint32_t>());
    out += " " + scope();
    scope();
    members();
    if (r.Get<uint32_t>() != 0)
        return out + " self dumped";
    const uint32_t argc = r.Get<uint32_t>();
    out += " " + std::to_string(argc);
    for (uint32_t k = 0; k < argc; ++k)
        out += ":" + r.Value();
    for (uint32_t n = r.Get<uint32_t>(), k = 0; k < n; ++k) {
        const uint64_t caller = r.Get<uint64_t>();
        out += " [" + where(caller, r.Get<uint32_t>());
        scope();
        scope();
        const uint32_t callerArgc = r.Get<uint32_t>();
        for (uint32_t a = 0; a < callerArgc; ++a)
            r.Value();
        members();
        out += " " + std::to_string(callerArgc) + "]";
    }
    return out;
}

// Waits until the game is held (true) or a second passed.
bool WaitHeld(DebugClient& c)
{
    std::string text;
    for (int k = 0; k < 100; ++k) {
        if (StatusText(c, &text) == 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Breakpoint requests: {address, enable, condition snippet or none}.
void Breakpoint(DebugClient& c, uint64_t address, bool enable, const char* condition = nullptr)
{
    CReplyWriter q;
    q.U32(1);
    q.U64(address);
    q.U32(enable ? 1 : 0);
    if (condition == nullptr) {
        q.U32(0);
    } else {
        CReplyWriter snippet;
        PutSnippet(snippet, condition);
        q.U32(uint32_t(snippet.Size()));
        q.Raw(snippet.Bytes().data(), snippet.Size());
    }
    c.Request(9, q);
}

void BreakpointsAndSteps(DebugClient& c)
{
    CodeAddresses a = Describe(c);
    const uint64_t step = a.events["o_draw 3 0"], script = a.scripts["scr_add"];
    std::printf("dbg addresses %d %d\n", step != 0, script != 0);
    const std::map<uint64_t, std::string> names = {{step, "step"}, {script, "scr_add"}};
    // A breakpoint whose condition is false never holds the game; then one without a condition does.
    Breakpoint(c, step + 40, true, "push.d 0\nconv.d.v\nret.v");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("dbg false condition %d\n", WaitHeld(c));
    Breakpoint(c, step + 40, false);
    Breakpoint(c, step + 12, true);
    Breakpoint(c, step + 13, true); // not an instruction's start: refused
    const bool held = WaitHeld(c);
    std::printf("dbg breakpoint %d %s\n", held, Held(c, names).c_str());
    Breakpoint(c, step + 12, false);
    const int32_t modes[] = {0, 2, 1}; // into the script, out of it, over the next line
    for (int32_t mode : modes) {
        c.Request(6, DebugWords({uint32_t(mode)}));
        const bool stepped = WaitHeld(c);
        std::printf("dbg step %d %d %s\n", mode, stepped, Held(c, names).c_str());
    }
    c.Request(4, {});
    std::string text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("dbg resumed %u\n", StatusText(c, &text));
}

std::atomic<bool> g_byteCodeDone{false};
std::atomic<bool> g_traced{false};

void RunByteCodeClient(uint16_t port)
{
    DebugClient c(port);
    c.Hello();
    // The disassembly of the entries that run reaches the debugger with the console's text.
    std::string text, seen;
    for (int k = 0; k < 100 && seen.find("pop.v.v   $seen$") == std::string::npos; ++k) {
        StatusText(c, &text);
        seen += text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("dbg disassembly %d\n", seen.find("push.v    $counter$") != std::string::npos &&
                                            seen.find("call.i") != std::string::npos &&
                                            seen.find("pop.v.v   $seen$") != std::string::npos);
    g_traced = true;
    // The debug-information file as the runner read it.
    c.Request(21, {});
    {
        uint8_t head[8];
        c.ReadExactly(head, 8);
        uint32_t length;
        std::memcpy(&length, head + 4, 4);
        std::vector<uint8_t> file(length >= 8 ? length - 8 : 0);
        c.ReadExactly(file.data(), file.size());
        std::printf("dbg debug file %d\n", file == gamedata::DebugInfo_Build(ByteCodeDebugInfo()));
    }
    BreakpointsAndSteps(c);
    g_byteCodeDone = true;
}

TEST(Debugger, ByteCodeGameUnderTheDebugger)
{
    const std::string debugFile = testing::TempDir() + "debugger_" + std::to_string(getpid()) + "/data.tbdebug";
    std::filesystem::create_directories(std::filesystem::path(debugFile).parent_path());
    WriteBytes(debugFile, gamedata::DebugInfo_Build(ByteCodeDebugInfo()));
    static std::thread client;
    const GameFrame f = Game_Run(
        DebuggedByteCodeGame(), {}, 1 << 30,
        [](int frame) {
            if (frame == 1) {
                Builtin("debug_event", {S("VMTraceOn")});
                client = std::thread(RunByteCodeClient, Debugger_Port());
            }
            if (g_traced.exchange(false))
                Builtin("debug_event", {S("VMTraceOff")});
            if (g_byteCodeDone && client.joinable()) {
                client.join();
                std::fflush(stdout); // the process ends without flushing
                g_Process.gameRunning = false;
            }
        },
        {debugFile}, "runner -game data.win -headless -noaudio -debugport 0", false);
    if (std::getenv("RUNNER_GAME_RUN_DIR") != nullptr)
        return;
    ASSERT_EQ(f.exitCode, 0) << f.output;
    std::filesystem::remove_all(std::filesystem::path(debugFile).parent_path());
    // Stepped into the script: held at its start with its two arguments (the counter and 1),
    // called from the step event's call.
    const size_t into = f.output.find("dbg step 0 1 scr_add+0 100001 2:0:");
    EXPECT_NE(into, std::string::npos) << DebugLines(f.output);
    EXPECT_EQ(f.output.find(":0:1.000000 [step+24 0]\n", into), f.output.find('\n', into) - 23) << DebugLines(f.output);
    for (const char* line : {"dbg disassembly 1\n", "dbg debug file 1\n", "dbg addresses 1 1\n",
                             "dbg false condition 0\n", "dbg breakpoint 1 step+12 100001 0\n",
                             "dbg step 2 1 step+32 100001 0\n", "dbg step 1 1 step+40 100001 0\n", "dbg resumed 0\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << "\n" << DebugLines(f.output);
}

// A socket of the type bound to a port of 127.0.0.1 that the system picks.
int LoopbackBound(int type, uint16_t* port)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    *port = ntohs(a.sin_port);
    return fd;
}

// Whether a datagram "OVS:Ping" arrives within the time.
bool PingWithin(int fd, int milliseconds)
{
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, milliseconds) > 0) {
        char b[64];
        const ssize_t n = recv(fd, b, sizeof b, 0);
        if (n == 8 && std::memcmp(b, "OVS:Ping", 8) == 0)
            return true;
    }
    return false;
}

// The address a socket is bound to.
std::string BoundAddress(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return "none";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

// The ping's socket is bound to loopback from the start: a first send to an
// unbound socket would bind it to every interface.
TEST(Debugger, ThePingSocketIsBoundToLoopbackOnly)
{
    uint16_t port = 0;
    const int receiver = LoopbackBound(SOCK_DGRAM, &port);
    CLoopbackDatagram ping;
    ASSERT_TRUE(ping.Open(port));
    EXPECT_EQ(BoundAddress(ping.Handle()), "127.0.0.1");
    EXPECT_EQ(ping.Send("OVS:Ping", 8), 8);
    EXPECT_EQ(BoundAddress(ping.Handle()), "127.0.0.1");
    EXPECT_TRUE(PingWithin(receiver, 2000));
    close(receiver);
}

// "-debugwait" holds the start until a debugger has attached and sent its
// breakpoints; "-debugping" announces the runner meanwhile, and stops once a
// debugger has attached. The client runs in this process; the game in its own.
TEST(Debugger, TheStartWaitsForADebuggerThatThePingCalls)
{
    gamedata::GameProject p = Game_OneDrawer("Waits", 32, 32);
    p.objects[0].events[0].push_back(gamedata::ObjectEventEntry{0, 1}); // Create: code 1
    const bool parent = std::getenv("RUNNER_GAME_RUN_DIR") == nullptr;
    int ping = -1;
    std::thread client;
    struct {
        bool pinged = false, answered = false, pingAfterAttach = true;
    } seen;
    if (parent) {
        uint16_t pingPort = 0, port = 0;
        ping = LoopbackBound(SOCK_DGRAM, &pingPort);
        close(LoopbackBound(SOCK_STREAM, &port)); // free again for the runner
        setenv("RUNNER_TEST_DEBUG_PORTS", (std::to_string(port) + " " + std::to_string(pingPort)).c_str(), 1);
        client = std::thread([&seen, ping, port] {
            // The child's start takes what the machine's load makes it: the
            // client waits for the ping it needs (a cap only for a runner that
            // never pings), and a late answer is not taken for none.
            seen.pinged = PingWithin(ping, 120000);
            DebugClient c(port);
            c.SetTimeout(30000);
            seen.answered = c.Hello();
            c.SetTimeout(2000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            while (PingWithin(ping, 0)) {
            }
            c.Request(22, {}); // logged: shows where the start stood
            seen.pingAfterAttach = PingWithin(ping, 800);
            c.Request(9, DebugWords({0})); // no breakpoints: the game starts
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
    }
    const char* ports = std::getenv("RUNNER_TEST_DEBUG_PORTS");
    std::string debugPort = ports != nullptr ? ports : "0 0";
    const std::string pingPort = debugPort.substr(debugPort.find(' ') + 1);
    debugPort.resize(debugPort.find(' '));
    const std::string command =
        "runner -game data.win -headless -noaudio -debugwait -debugport " + debugPort + " -debugping " + pingPort;
    const GameFrame f = Game_Run(
        p,
        {{"ovl_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
         {"ovl_o_draw_Create_0",
          [](TBObjectBase*, TBObjectBase*) {
              std::printf("dbg created\n");
              std::fflush(stdout);
          }}},
        3, {}, {}, command.c_str());
    if (!parent)
        return;
    client.join();
    close(ping);
    unsetenv("RUNNER_TEST_DEBUG_PORTS");
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_TRUE(seen.pinged);
    EXPECT_TRUE(seen.answered);
    EXPECT_FALSE(seen.pingAfterAttach);
    size_t at = 0;
    for (const std::string& line :
         {std::string("Waiting for debugger to connect...\n"), "PingIP 127.0.0.1 Port:" + pingPort + "\n",
          std::string("DebuggerDestroyIPSocket "), std::string("Debugger connected\n"),
          std::string("ProcessDebugPacket called with unknown command 22\n"), std::string("dbg created\n")}) {
        const size_t next = f.output.find(line, at);
        EXPECT_NE(next, std::string::npos) << "not after the previous line: " << line << "\n" << f.output;
        at = next == std::string::npos ? at : next;
    }
}

} // namespace
