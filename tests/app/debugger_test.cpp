// The debugger link through the program's own start-up ("-debugport 0"): a
// test client on 127.0.0.1, on a thread of the game's process while its main
// loop runs, pauses, steps and resumes the game and reads the dumps of an
// instance's values of every kind, a struct, an array and a ds_map; broken
// requests end the connection and addresses that name no live object are
// answered as missing.
#include "core/game_run_support.h"

#include "code/debug_client.h"
#include "code/debugger.h"
#include "core/process.h"

#include <gtest/gtest.h>

#include <atomic>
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

TEST(Debugger, ATestClientPausesStepsResumesAndReadsTheDumps)
{
    gamedata::GameProject p = Game_OneDrawer("Debugged", 32, 32);
    p.header.debugDisabled = 0;
    static std::thread client;
    const GameFrame f = Game_Run(
        p,
        {{"ovl_o_draw_Draw_0",
          [](TBObjectBase* self, TBObjectBase*) {
              if (g_draws++ > 0)
                  return;
              const RValue id = N(100001);
              auto set = [&](const char* name, RValue value) {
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
          }}},
        600,
        [](int frame) {
            if (frame == 1)
                client = std::thread(RunClient, Debugger_Port());
            if (g_clientDone && client.joinable()) {
                client.join();
                g_Process.gameRunning = false;
            }
        },
        {}, "runner -game data.win -headless -noaudio -debugport 0");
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

} // namespace
