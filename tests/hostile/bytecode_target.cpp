// The byte-code target: damaged code entries run through the interpreter
// inside a running writer-made game (no native code), with an instance as
// self. A watchdog allowance of branches ends code that would loop for ever;
// calls of built-ins by index are kept to a harmless set, since damaged code
// could otherwise name any built-in.
#include "hostile/targets.h"

#include "app/app.h"
#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/code_entry.h"
#include "code/vm.h"
#include "core/child_process.h"
#include "core/headless_start.h"
#include "gamedata/assembler.h"
#include "value/exception.h"
#include "value/text.h"

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

std::string Folder() { return testing::TempDir() + "hostile_bytecode_" + std::to_string(getpid()) + "/"; }

// The built-ins damaged code may call: call.i K calls entry K (modulo their count).
const char* const kHarmless[] = {"@@NewObject@@",   "@@NewOVLArray@@", "@@try_hook@@", "@@try_unhook@@",
                                 "@@throw@@",       "@@finish_catch@@", "abs",         "max",
                                 "string_length",   "array_length",    "is_string",   "string"};
std::vector<int> g_Harmless;

gamedata::GameProject Game()
{
    gamedata::GameProject p;
    p.header.gameName = "ByteCodeHostile";
    p.header.windowWidth = 32;
    p.header.windowHeight = 32;
    p.header.roomOrder = {0};
    gamedata::ObjectRecord o;
    o.name = "o_thing";
    p.objects = {o};
    gamedata::RoomRecord room;
    room.name = "r_one";
    room.width = room.height = 32;
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (int32_t id : {100001, 100002, 100003}) {
        gamedata::RoomInstanceEntry i;
        i.objectIndex = 0;
        i.id = id;
        room.instances.push_back(i);
        layer.instances.push_back(uint32_t(id));
    }
    room.layers = {layer};
    p.rooms = {room};
    p.code.strings = {"a", "b", "12", "true"};
    p.code.entries = std::vector<gamedata::CodeRecord>{
        gamedata::Assemble_Entry("ovl_Script_scr_one", "push.v arg.0\npush.v arg.1\nadd.v.v\nret.v\n", 4, 2)};
    p.code.scripts = std::vector<std::optional<gamedata::ScriptRecord>>{gamedata::ScriptRecord{"scr_one", 0}};
    p.code.variables = gamedata::VariablesRecord{3, 0, 0, {{"hp", -1, 0}, {"tag", -1, 1}, {"pad", -1, 2}}};
    return p;
}

// Points every built-in call at the harmless set.
void KeepCallsHarmless(std::vector<uint8_t>& code)
{
    for (size_t at = 0; at + 4 <= code.size();) {
        uint32_t w;
        std::memcpy(&w, code.data() + at, 4);
        const uint32_t op = w >> 24;
        const size_t length = 4 + ((op & 0x40) != 0 ? size_t(VM_ValueTypeSize((w >> 16) & 15)) : 0);
        if (op == 0xD9 && at + 8 <= code.size() && !g_Harmless.empty()) {
            int32_t index;
            std::memcpy(&index, code.data() + at + 4, 4);
            if (index >= 0 && index < 100000) {
                index = g_Harmless[size_t(index) % g_Harmless.size()];
                std::memcpy(code.data() + at + 4, &index, 4);
            }
        }
        at += length;
    }
}

} // namespace

void Hostile_StartByteCode()
{
    const std::string dir = Folder();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WriteBytes(dir + "data.win", gamedata::GameData_Build(Game()));
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (const int failed = Game_StartHeadlessHere(dir, nullptr, "save"))
        Fuzz_End(failed);
    g_Harmless.clear();
    for (const char* name : kHarmless) {
        int id = -1;
        if (FunctionId_FindByName(name, &id) && id >= 0 && id < 100000)
            g_Harmless.push_back(id);
    }
}

void Hostile_StopByteCode()
{
    App_EndRun();
    std::filesystem::remove_all(Folder());
}

void Hostile_RunByteCode(const MutatedBytes& input)
{
    std::vector<uint8_t> code(input);
    KeepCallsHarmless(code);
    CCode entry(-1, 0);
    entry.name = "hostile";
    entry.localCount = 4;
    entry.byteCode = new VMBuffer(code.data(), int32_t(code.size()), 4, 0, true);
    TBObjectBase* self = g_WithHooks.findInstance != nullptr ? g_WithHooks.findInstance(100001) : nullptr;
    TBObjectBase* other = g_WithHooks.findInstance != nullptr ? g_WithHooks.findInstance(100002) : nullptr;
    RValue args[2];
    RValue_FromReal(&args[0], 3);
    RValue_Set(&args[1], KIND_UNDEFINED, 0);
    RValue_SetString(&args[1], "x");
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    g_VMBranchLimit = 20000;
    try {
        VM_Run(&entry, self, other, &result, nullptr, 2, args);
    } catch (const TBOVLException&) {
        Exception_FinishCatch();
    }
    g_VMBranchLimit = -1;
    Code_SetPendingError(nullptr);
    RValue_FreeIfRef(&result);
    RValue_FreeIfRef(&args[0]);
    RValue_FreeIfRef(&args[1]);
}

// Programs that reach every kind of instruction; call.i K names harmless built-in K.
std::vector<MutatedBytes> Hostile_ByteCodeSeeds()
{
    const char* const programs[] = {
        // A counting loop over a local, typed and value arithmetic, comparisons.
        "push.d 0\nconv.d.v\npop.v.v local.0\ntop:\npush.v local.0\npush.d 10\nconv.d.v\nset.v.v lt\nbf end\n"
        "push.v local.0\npush.d 1\nconv.d.v\nadd.v.v\npop.v.v local.0\nb top\nend:\npush.v local.0\nret.v\n",
        // Strings, conversions, duplication, swaps and moves.
        "push.s 0\nconv.s.v\npush.s 1\nconv.s.v\nadd.v.v\npush.i 3\npush.i 4\nmul.i.i\nconv.i.s\nconv.s.d\n"
        "conv.d.v\ndup.v 0\ndup.v 0x8801\nadd.v.v\nneg.v\npop.e.v 0x04\npopz.v\nnot.v 1\nconv.v.i\npush.l 9\n"
        "conv.l.d\nshl.d.i\nconv.d.v\nret.v\n",
        // Calls: a script, built-ins, a value call, a try record and a throw.
        "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i 2 2\npopz.v\npush.v arg.0\npush.v arg.0\n"
        "call.i 100000 2\ncall.i 6 1\npush.d 1\nconv.d.v\npush.d 2\nconv.d.v\npushi -1\nconv.i.v\n"
        "push.d 100000\nconv.d.v\ncall.v 2\ncall.i 4 1\npopz.v\ncatch:\ncall.i 5 0\npopz.v\npush.d 1\n"
        "conv.d.v\nret.v\n",
        // With-blocks over all instances, an object and an instance id.
        "pushi -3\npushenv d1\nt1:\npush.d 1\nconv.d.v\npop.v.v self.100000\nd1:\npopenv t1\npushi 0\n"
        "pushenv d2\nt2:\npush.v other.100000\npop.v.v self.100001\nd2:\npopenv t2\npush.i 100002\n"
        "pushenv d3\nt3:\npush.v self.100001\npopz.v\nd3:\npopenv t3\nexit.e\n",
        // Arrays, structs by key, and the scopes read and written.
        "push.d 5\nconv.d.v\ncall.i 1 1\npop.v.v local.1\npush.v local.1\npush.i 0\nchkindex\npushaf\n"
        "pop.v.v global.100002\ncall.i 0 0\npop.v.v local.2\npush.d 7\nconv.d.v\npush.s 0\nconv.s.v\n"
        "push.v local.2\npopv.v.v -10\npush.s 0\nconv.s.v\npush.v local.2\npushv.v -10\npop.v.v static.100000\n"
        "push.v static.100000\npush.v global.100002\nadd.v.v\npush.v arg.1\nisnullish\npopz.b\npopz.v\n"
        "setstatic\nisstaticok\nconv.b.v\npopz.v\nret.v\n",
        // Nested array writes through element designators, a member delete, a move that drops,
        // fused operand runs, and an enclosing function's argument (none here: the run stops).
        "push.d 7\nconv.d.v\npush.i 1\npush.v &self.100000\npush.i 2\npushac\npush.i 3\npopaf\n"
        "push.i 1\npush.v self.100000[]\npush.i 2\npushaf\npush.i 3\npushaf\npopz.v\n"
        "call.i 0 0\npop.v.v local.0\npush.v local.0\npushi -9\npop.v.~ stack.100001\npopz.v\n"
        "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.d 3\nconv.d.v\npop.e.v 0x0404\nsub.v.v\npopz.v\n"
        "push.v arg.0\npush.d 2\nsub.d.v\npop.v.v local.1\ntop:\npush.v local.1\npush.d 0\nset.d.v gt\n"
        "bf end\npush.v local.1\npush.d 1\nsub.d.v\npop.v.v local.1\nb top\nend:\npush.v arg.0x101\nret.v\n",
    };
    std::vector<MutatedBytes> seeds;
    for (const char* text : programs) {
        const std::vector<uint32_t> words = gamedata::Assemble(text).words;
        MutatedBytes bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        seeds.push_back(bytes);
    }
    return seeds;
}
