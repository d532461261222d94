// Extension packages through the game-data load: a writer-made EXTN chunk
// names a native library built beside these tests (testext.so) or one linked
// into this program, and the game's calls reach it by id and by name.
#include "app/app.h"
#include "builtins/extension_builtins.h"
#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/extension.h"
#include "core/command_line.h"
#include "core/game_run_support.h"
#include "core/load_support.h"
#include "core/options.h"
#include "core/paths.h"
#include "data/ds_registry.h"
#include "gamedata/writer.h"
#include "platform/dynlib.h"
#include "value/convert.h"
#include "value/object.h"
#include "value/text.h"

#include <gtest/gtest.h>

#include <random>

using gamedata::ExtensionFileRecord;
using gamedata::ExtensionFunctionRecord;
using gamedata::ExtensionPackageRecord;
using gamedata::GameProject;

namespace {

ExtensionFunctionRecord Fn(const char* name, const char* symbol, int id, int result, std::vector<int32_t> args)
{
    ExtensionFunctionRecord f;
    f.name = name;
    f.externalName = symbol;
    f.id = id;
    f.resultKind = result;
    f.argumentKinds = std::move(args);
    return f;
}

// One package whose file is `file`, with the test library's functions.
ExtensionPackageRecord Package(const char* name, const char* file)
{
    ExtensionPackageRecord p;
    p.name = name;
    p.version = "2.5.1";
    ExtensionFileRecord f;
    f.name = file;
    f.initialise = "test_init";
    f.finalise = "test_final";
    f.functions = {Fn("test_add", "ext_add", 0, 2, {2, 2}), Fn("test_greet", "ext_greet", 1, 1, {1, 2}),
                   Fn("test_weigh", "ext_weigh", 2, 2, {2, 2, 2, 2, 2, 2}), Fn("test_init", "ext_init", 3, 2, {}),
                   Fn("test_final", "ext_final", 4, 2, {}), Fn("test_counts", "ext_counts", 5, 2, {})};
    p.files.push_back(f);
    p.options = {{"flag", "VHJ1ZQ==", 0}, {"lower", "dHJ1ZQ==", 0}, {"speed", "MTIuNQ==", 1},
                 {"title", "aGVsbG8=", 2}, {"odd", "aGVsbG8=", 3}};
    return p;
}

class Extensions : public ::testing::Test {
protected:
    void SetUp() override
    {
        Extension_Reset();
        App_InstallExtensionHooks();
        g_ExtensionHooks.libraryFolder = [] { return std::string(EXTLIB_DIR); };
    }
    void TearDown() override
    {
        Extension_Reset();
        g_ExtensionHooks = ExtensionHooks{};
        g_CommandLine.extensionCallsOff = false;
    }

    // Loads a game holding these packages; the console's text in *log.
    bool Load(std::vector<ExtensionPackageRecord> packages, std::string* log = nullptr)
    {
        GameProject p;
        p.extensions = std::move(packages);
        file_ = gamedata::GameData_Build(p);
        const LoadResult r = LoadFile(file_, &keep_, false);
        if (log != nullptr)
            *log = r.log;
        return r.prescan;
    }

    // Calls the game's function `name` with numbers and texts, as its code does.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int id = -1;
        EXPECT_TRUE(FunctionId_FindByName(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (RValue& a : args)
            pointers.push_back(&a);
        RValue result;
        RValue_Set(&result, KIND_UNDEFINED, 0);
        Call_ExtensionFunction(nullptr, nullptr, &result, int32_t(args.size()), id, pointers.data());
        for (RValue& a : args)
            RValue_FreeIfRef(&a);
        return result;
    }
    static RValue Num(double d)
    {
        RValue v;
        RValue_FromReal(&v, d);
        return v;
    }
    static RValue Str(const char* text)
    {
        RValue v;
        RValue_CreateString(&v, text);
        return v;
    }
    static std::string Text(RValue v)
    {
        EXPECT_EQ(RValue_Kind(&v), uint32_t(KIND_STRING));
        std::string t = TextRecord_Text(v.str);
        RValue_FreeIfRef(&v);
        return t;
    }

    std::vector<uint8_t> file_;
    std::unique_ptr<uint8_t[]> keep_;
};

TEST_F(Extensions, NativePackageAnswersByIdAndName)
{
    ASSERT_TRUE(Load({Package("TestExt", "testext.dll")}));
    int id = -1;
    ASSERT_TRUE(FunctionId_FindByName("test_greet", &id));
    EXPECT_EQ(id, 500001);
    EXPECT_EQ(Call("test_add", {Num(2), Num(3.5)}).real, 5.5);
    EXPECT_EQ(Text(Call("test_greet", {Str("ship"), Num(3)})), "ship x3");
    EXPECT_EQ(Call("test_weigh", {Num(1), Num(1), Num(1), Num(1), Num(1), Num(10)}).real, 75);
    // A call with the wrong number of arguments leaves the number 0.
    EXPECT_EQ(Call("test_add", {Num(2)}).real, 0);

    ASSERT_TRUE(Extension_Initialize());
    ASSERT_TRUE(Extension_Finalize());
    EXPECT_EQ(Call("test_counts", {}).real, 11);
}

// Finding a function by name answers what a walk of the packages, files and
// functions in order answers: the first of a name wins, across files and
// packages, and a name no package has is not found.
TEST_F(Extensions, AFunctionNameFindsTheFirstFunctionOfThatName)
{
    ExtensionPackageRecord first = Package("TestExt", "testext.dll");
    ExtensionFileRecord second;
    second.name = "other.ovl";
    second.functions = {Fn("test_add", "ext_add", 20, 2, {2, 2}), Fn("only_second_file", "ext_add", 21, 2, {})};
    first.files.push_back(second);
    ExtensionPackageRecord later = Package("Later", "later.ovl");
    later.files[0].functions = {Fn("test_greet", "ext_greet", 30, 1, {1}), Fn("only_later", "ext_add", 31, 2, {})};
    ASSERT_TRUE(Load({first, later}));
    const auto walk = [](const char* name) {
        for (int i = 0; i < Extension_PackageCount(); ++i)
            if (const CExtensionPackage* p = Extension_GetPackage(i))
                if (const CExtensionFunction* f = p->FindFunction(name))
                    return f->id;
        return -1;
    };
    const struct {
        const char* name;
        int id;
    } kCases[] = {
        {"test_add", 0},          {"test_greet", 1},  {"test_counts", 5}, {"only_second_file", 21},
        {"only_later", 31},       {"test_ad", -1},    {"test_add ", -1},  {"", -1},
        {"draw_sprite", -1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Extension_FindFunction(c.name), c.id) << c.name;
        EXPECT_EQ(Extension_FindFunction(c.name), walk(c.name)) << c.name;
        // The name hashed once, as the function lookup does it.
        EXPECT_EQ(Extension_FindFunction(HashedName{c.name}), c.id) << c.name;
        int id = -1;
        if (c.id >= 0) {
            EXPECT_TRUE(FunctionId_FindByName(c.name, &id));
            EXPECT_EQ(id, c.id + 500000) << c.name;
        }
    }
    Extension_Reset();
    EXPECT_EQ(Extension_FindFunction("test_add"), -1) << "the packages' names go with them";
}

TEST_F(Extensions, LibrariesReachTheRunnerThroughItsServices)
{
    ExtensionPackageRecord p = Package("TestExt", "testext.dll");
    p.files[0].functions.push_back(Fn("ext_probe_fn", "ext_probe", 6, 2, {1, 2}));
    ASSERT_TRUE(Load({p}));
    ConsoleCapture capture;
    RValue r = Call("ext_probe_fn", {Str("hi"), Num(4)});
    ASSERT_EQ(RValue_Kind(&r), uint32_t(KIND_OBJECT)) << "the runner form fills its result through the services";
    const auto member = [&](const char* name) { return TBObjectBase_FindMember(r.obj, name); };
    EXPECT_EQ(member("size")->real, 800) << "the table is handed with its size in bytes";
    EXPECT_EQ(member("twice")->real, 8);
    EXPECT_EQ(RValue_Kind(member("found")), uint32_t(KIND_BOOL));
    EXPECT_EQ(member("id")->real, 500006);
    EXPECT_EQ(RValue_Kind(member("text")), uint32_t(KIND_ARRAY));
    EXPECT_EQ(member("length")->real, 3);
    EXPECT_EQ(TextRecord_Text(member("option")->str), std::string("hello"));
    EXPECT_TRUE(capture.Has("probe called with 2 arguments")) << capture.text;
    RValue_FreeIfRef(&r);
}

TEST_F(Extensions, TheExtSwitchLeavesNativeCallsAtZero)
{
    ExtensionPackageRecord p = Package("TestExt", "testext.dll");
    p.files[0].functions.push_back(Fn("ext_probe_fn", "ext_probe", 6, 2, {1, 2}));
    ASSERT_TRUE(Load({p}));
    g_CommandLine.extensionCallsOff = true;
    EXPECT_EQ(Call("test_add", {Num(2), Num(3)}).real, 0);
    RValue text = Call("test_greet", {Str("a"), Num(1)});
    EXPECT_EQ(RValue_Kind(&text), uint32_t(KIND_NUMBER)) << "a text function leaves the number 0";
    EXPECT_EQ(text.real, 0);
    // The runner form is no plain library call: it still runs.
    RValue r = Call("ext_probe_fn", {Str("hi"), Num(4)});
    EXPECT_EQ(RValue_Kind(&r), uint32_t(KIND_OBJECT));
    RValue_FreeIfRef(&r);
    g_CommandLine.extensionCallsOff = false;
    EXPECT_EQ(Call("test_add", {Num(2), Num(3)}).real, 5);
}

TEST_F(Extensions, OptionsAndPackageQueries)
{
    ASSERT_TRUE(Load({Package("TestExt", "testext.dll")}));
    RValue a[2];
    const struct {
        const char* option;
        uint32_t kind;
        double real;
        const char* text;
    } kCases[] = {
        {"flag", KIND_BOOL, 1, nullptr},   {"lower", KIND_BOOL, 0, nullptr},  {"speed", KIND_NUMBER, 12.5, nullptr},
        {"title", KIND_STRING, 0, "hello"}, {"odd", KIND_UNDEFINED, 0, nullptr}, {"missing", KIND_UNDEFINED, 0, nullptr},
    };
    for (const auto& c : kCases) {
        RValue_CreateString(&a[0], "TestExt");
        RValue_CreateString(&a[1], c.option);
        RValue r;
        F_ExtensionGetOptionValue(r, nullptr, nullptr, 2, a);
        EXPECT_EQ(RValue_Kind(&r), c.kind) << c.option;
        if (c.text != nullptr) {
            EXPECT_EQ(Text(r), c.text) << c.option;
        } else if (c.kind != KIND_UNDEFINED) {
            EXPECT_EQ(r.real, c.real) << c.option;
        }
        RValue_FreeIfRef(&a[0]);
        RValue_FreeIfRef(&a[1]);
    }
    RValue name = Str("TestExt"), r;
    F_ExtensionExists(r, nullptr, nullptr, 1, &name);
    EXPECT_EQ(r.real, 1);
    F_ExtensionGetOptionNames(r, nullptr, nullptr, 1, &name);
    ASSERT_EQ(RValue_Kind(&r), uint32_t(KIND_ARRAY));
    std::string names;
    for (int i = 0; i < RefArray_Length(r.arr); ++i)
        names += TextRecord_Text(RefArray_Item(r.arr, i)->str) + std::string(" ");
    EXPECT_EQ(names, "flag lower speed title odd ");
    RValue_FreeIfRef(&r);
    F_ExtensionGetOptions(r, nullptr, nullptr, 1, &name);
    ASSERT_EQ(RValue_Kind(&r), uint32_t(KIND_OBJECT));
    EXPECT_EQ(RValue_Kind(TBObjectBase_FindMember(r.obj, "flag")), uint32_t(KIND_BOOL));
    EXPECT_EQ(TBObjectBase_FindMember(r.obj, "speed")->real, 12.5);
    EXPECT_EQ(TextRecord_Text(TBObjectBase_FindMember(r.obj, "title")->str), std::string("hello"));
    EXPECT_EQ(RValue_Kind(TBObjectBase_FindMember(r.obj, "odd")), uint32_t(KIND_UNDEFINED));
    RValue_FreeIfRef(&r);
    F_ExtensionGetVersion(r, nullptr, nullptr, 1, &name);
    EXPECT_EQ(Text(r), "2.5.1");
    RValue_FreeIfRef(&name);
    name = Str("Other");
    F_ExtensionExists(r, nullptr, nullptr, 1, &name);
    EXPECT_EQ(r.real, 0);
    RValue_FreeIfRef(&name);
}

TEST_F(Extensions, ExternalDefineAndCallOnTheSameLibrary)
{
    // external_define(library, function, convention, result kind, count, kinds...)
    std::vector<RValue> args = {Str("testext.dll"), Str("ext_greet"), Num(0), Num(1), Num(2), Num(1), Num(0)};
    RValue index;
    F_ExternalDefine(index, nullptr, nullptr, int(args.size()), args.data());
    ASSERT_GE(index.real, 0);
    RValue again;
    F_ExternalDefine(again, nullptr, nullptr, int(args.size()), args.data());
    EXPECT_EQ(again.real, index.real);
    for (RValue& a : args)
        RValue_FreeIfRef(&a);

    RValue call[3] = {index, Str("ok"), Num(2)};
    RValue r;
    RValue_Set(&r, KIND_UNDEFINED, 0);
    F_ExternalCall(r, nullptr, nullptr, 3, call);
    EXPECT_EQ(Text(r), "ok x2");
    RValue lib = Str("testext.dll");
    F_ExternalFree(r, nullptr, nullptr, 1, &lib);
    F_ExternalCall(r, nullptr, nullptr, 3, call);
    EXPECT_EQ(RValue_Kind(&r), uint32_t(KIND_NUMBER));
    EXPECT_EQ(r.real, 0);
    RValue_FreeIfRef(&call[1]);
    RValue_FreeIfRef(&lib);
}

TEST_F(Extensions, LibrariesLoadOnlyFromTheGameFolder)
{
    for (const char* file : {"../extlib/testext.dll", "/tmp/testext.dll", "sub\\testext.dll", "C:testext.dll"}) {
        std::string log;
        ConsoleCapture capture;
        ASSERT_TRUE(Load({Package("Outside", file)}, &log)) << file;
        EXPECT_EQ(Call("test_add", {Num(1), Num(2)}).real, 0) << file;
    }
    EXPECT_EQ(DynLib_FileName("../x.dll"), "");
    EXPECT_EQ(DynLib_FileName("Audio.DLL"), "Audio.so");
    EXPECT_EQ(DynLib_FileName("lib.so"), "lib.so");
}

TEST_F(Extensions, FailuresNameThePackageFileAndFunction)
{
    std::string log;
    ExtensionPackageRecord p = Package("Broken", "missing.dll");
    ASSERT_TRUE(Load({p}, &log));
    EXPECT_NE(log.find("Extension package \"Broken\": library \"missing.dll\" for function \"ext_add\""),
              std::string::npos) << log;
    EXPECT_EQ(Call("test_add", {Num(1), Num(2)}).real, 0);

    p = Package("NoSymbol", "testext.dll");
    p.files[0].functions[0].externalName = "ext_nothing";
    ASSERT_TRUE(Load({p}, &log));
    EXPECT_NE(log.find("\"NoSymbol\": could not find function \"ext_nothing\" in \"testext.dll\""), std::string::npos)
        << log;
    ConsoleCapture capture;
    EXPECT_EQ(Call("test_greet", {Num(1), Num(1)}).real, 0) << "a number where a text belongs";
    EXPECT_TRUE(capture.Has("\"NoSymbol\", file \"testext.dll\": function \"test_greet\" argument 1 should be a string"))
        << capture.text;
}

double InProcessTriple(double x)
{
    return 3 * x;
}

// The runner form: the function reads the game's values itself.
void InProcessJoin(RValue& result, TBObjectBase*, TBObjectBase*, int argc, RValue* args)
{
    std::string joined;
    for (int i = 0; i < argc; ++i)
        joined += RValue_GetStringArg(args, i);
    RValue_SetString(&result, joined.c_str());
}

double InProcessHalf(double x)
{
    return x / 2;
}

// An export is found under its plain name, else its decorated one (its
// arguments' stack bytes), else the runner form; the plain name wins over
// a decorated export of the same function.
TEST_F(Extensions, InProcessPackageAnswersTheSameWay)
{
    static const InProcessSymbol kSymbols[] = {
        {"triple", reinterpret_cast<void*>(&InProcessTriple)},
        {"?join@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z", reinterpret_cast<void*>(&InProcessJoin)},
        {"_half@8", reinterpret_cast<void*>(&InProcessHalf)},
        {"_triple@8", reinterpret_cast<void*>(&InProcessHalf)},
    };
    Extension_RegisterInProcess("inproc.dll", kSymbols, 4);
    ExtensionPackageRecord p;
    p.name = "InProc";
    ExtensionFileRecord f;
    f.name = "inproc.dll";
    f.functions = {Fn("in_triple", "triple", 0, 2, {2}), Fn("in_join", "join", 1, 1, {1, 1}),
                   Fn("in_half", "half", 2, 2, {2})};
    p.files.push_back(f);
    ASSERT_TRUE(Load({p}));
    EXPECT_EQ(Call("in_triple", {Num(7)}).real, 21);
    EXPECT_EQ(Text(Call("in_join", {Str("a"), Str("b"), Str("c")})), "abc");
    EXPECT_EQ(Call("in_half", {Num(7)}).real, 3.5);
}

TEST_F(Extensions, MissingInitialisationStopsThePass)
{
    ExtensionPackageRecord p = Package("TestExt", "testext.dll");
    p.files[0].initialise = "not_there";
    ASSERT_TRUE(Load({p}));
    g_ErrorAborting = false;
    ConsoleCapture capture;
    try {
        EXPECT_FALSE(Extension_Initialize());
    } catch (...) {
    }
    EXPECT_TRUE(capture.Has("Could not locate initialization function not_there")) << capture.text;
}

TEST_F(Extensions, DamagedChunksAreRefused)
{
    GameProject g;
    g.extensions = {Package("TestExt", "testext.dll")};
    std::vector<uint8_t> good = gamedata::GameData_Build(g);
    const size_t extn = ChunkAt(good, "EXTN");
    // A package offset past the end of the file.
    std::vector<uint8_t> bad = good;
    SetU32(bad, extn + 12, uint32_t(bad.size()) + 100);
    LoadResult r = LoadFile(bad, &keep_, false);
    EXPECT_FALSE(r.prescan);
    EXPECT_NE(r.log.find("EXTN"), std::string::npos) << r.log;
    // A package count that the chunk cannot hold.
    bad = good;
    SetU32(bad, extn + 8, 0x40000000u);
    EXPECT_FALSE(LoadFile(bad, &keep_, false).prescan);

    // Seeded damage anywhere in the chunk: refused or read, never a crash.
    std::mt19937 random(24);
    const uint32_t size = U32At(good, extn + 4);
    for (int round = 0; round < 300; ++round) {
        bad = good;
        for (int k = 0; k < 4; ++k)
            bad[extn + 8 + random() % size] = uint8_t(random());
        LoadFile(bad, &keep_, false);
        Extension_Reset();
    }
}

TEST_F(Extensions, ASecondPackageTableIsRefused)
{
    GameProject g;
    g.extensions = {Package("TestExt", "testext.dll")};
    std::vector<uint8_t> file = gamedata::GameData_Build(g);
    const size_t extn = ChunkAt(file, "EXTN");
    const uint32_t size = U32At(file, extn + 4);
    // Repeat the chunk right after itself; its offsets still point at the first copy's records.
    std::vector<uint8_t> copy(file.begin() + long(extn), file.begin() + long(extn + 8 + size));
    file.insert(file.begin() + long(extn + 8 + size), copy.begin(), copy.end());
    SetU32(file, 4, uint32_t(file.size() - 8));
    const LoadResult r = LoadFile(file, &keep_, false);
    EXPECT_FALSE(r.prescan);
    EXPECT_NE(r.log.find("chunk EXTN appears twice"), std::string::npos) << r.log;
}

} // namespace

// --- through the program's start-up -----------------------------------------------------

namespace {

RValue* OverlayBoot(TBObjectBase* self, TBObjectBase*, RValue* result, int, RValue**)
{
    std::printf("overlay boot ran in %s\n", self != nullptr ? "an instance" : "nothing");
    return result;
}

void CreateCallsTheExtension(TBObjectBase*, TBObjectBase*)
{
    int id = -1;
    RValue result, args[2];
    RValue_FromReal(&result, 0);
    RValue_FromReal(&args[0], 20);
    RValue_FromReal(&args[1], 22);
    RValue* pointers[2] = {&args[0], &args[1]};
    if (FunctionId_FindByName("test_add", &id))
        Call_ExtensionFunction(nullptr, nullptr, &result, 2, id, pointers);
    std::printf("test_add gave %g\n", result.real);
    RValue_FromReal(&result, 0);
    if (FunctionId_FindByName("test_counts", &id))
        Call_ExtensionFunction(nullptr, nullptr, &result, 0, id, nullptr);
    std::printf("counts %g\n", result.real);
}

} // namespace

TEST(ExtensionGame, PackagesBindAndInitialiseThroughTheStartUp)
{
    gamedata::GameProject p = Game_OneDrawer("ext_game", 32, 32);
    p.objects[0].events[0].push_back(gamedata::ObjectEventEntry{0, 1}); // Create: code 1
    ExtensionPackageRecord package = Package("TestExt", "testext.dll");
    // A script file whose initialisation is a script of the game: never bound, still run.
    ExtensionFileRecord overlay;
    overlay.name = "helpers.ovl";
    overlay.initialise = "boot";
    overlay.functions = {Fn("not_bound", "nothing", 9, 2, {})};
    package.files.push_back(overlay);
    p.extensions = {package};
    p.code.scripts = {{{"ovl_Script_boot", 2}}};
    const GameFrame f = Game_Run(p,
                                 {{"ovl_Object_o_draw_Draw_0", [](TBObjectBase*, TBObjectBase*) {}},
                                  {"ovl_Object_o_draw_Create_0", CreateCallsTheExtension},
                                  {"ovl_Script_boot", nullptr, OverlayBoot}},
                                 2, {}, {std::string(EXTLIB_DIR) + "/testext.so"});
    EXPECT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("overlay boot ran in an instance"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("test_add gave 42"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("counts 10"), std::string::npos) << "the library's initialisation ran once" << f.output;
}

TEST(PreGraphicsLibrary, TheFirstListedFileBesideTheProgramIsCalled)
{
    // The program's directory is this test's: the library is put there for the call.
    const std::string besides = std::filesystem::path(GetExecutablePath()).parent_path().string() + "/pregfx_test.so";
    std::filesystem::copy_file(std::string(EXTLIB_DIR) + "/testext.so", besides,
                               std::filesystem::copy_options::overwrite_existing);
    testing::internal::CaptureStdout();
    const int rc = Extension_CallPreGraphicsInit("missing.dll||pregfx_test.dll", "ext_pregraphics", "early");
    const int noEntry = Extension_CallPreGraphicsInit("pregfx_test.dll", "no_such_entry", "");
    const std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::remove(besides);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(noEntry, -1);
    EXPECT_NE(out.find("pre-graphics entry given \"early\""), std::string::npos) << out;
}

TEST_F(Extensions, CallbackRegistrationGetsTheEventServices)
{
    std::vector<RValue> args = {Str("testext.dll"), Str("ext_RegisterCallbacks"), Num(0), Num(0), Num(4),
                                Num(0),           Num(0),                     Num(0), Num(0)};
    RValue index;
    F_ExternalDefine(index, nullptr, nullptr, int(args.size()), args.data());
    ASSERT_GE(index.real, 0);
    std::vector<RValue> make = {Str("testext.dll"), Str("ext_make_map"), Num(0), Num(0), Num(0)};
    RValue makeIndex;
    F_ExternalDefine(makeIndex, nullptr, nullptr, int(make.size()), make.data());
    RValue r;
    RValue_Set(&r, KIND_UNDEFINED, 0);
    F_ExternalCall(r, nullptr, nullptr, 1, &makeIndex);
    EXPECT_GE(r.real, 0) << "the library made a map through the service it was handed";
    EXPECT_TRUE(DS_Exists(int32_t(r.real), 1));
    for (auto* list : {&args, &make})
        for (RValue& a : *list)
            RValue_FreeIfRef(&a);
}

TEST(LibraryFiles, LoadFailuresAreDiagnosedByLookingAtTheFile)
{
    const std::string dir = testing::TempDir() + "diagnose_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir + "folder.so");
    const auto write = [&](const char* name, std::vector<uint8_t> bytes) {
        bytes.resize(std::max<size_t>(bytes.size(), 0));
        WriteBytes(dir + name, bytes);
    };
    std::vector<uint8_t> elf(128, 0);
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[18] = 183;
    std::vector<uint8_t> pe(128, 0);
    pe[0] = 'M', pe[1] = 'Z';
    std::vector<uint8_t> odd = elf;
    odd[18] = 40;
    write("empty.so", {});
    write("tiny.so", std::vector<uint8_t>(40, 1));
    write("windows.so", pe);
    write("arm64.so", elf);
    write("arm.so", odd);
    const struct {
        const char* file;
        const char* finding;
    } kCases[] = {
        {"missing.so", "File doesn't exist."},
        {"folder.so", "Path points to a directory, not a file."},
        {"empty.so", "The file is empty."},
        {"tiny.so", "The file is too small to be a valid library."},
        {"windows.so", "expected a 0x7f454c46 signature, got 0x4d5a0000). Looks like a Windows binary (DLL)."},
        {"arm64.so", "Machine type mismatch - library is type 183 (ARM64), game is type 62 (x64/AMD64)."},
        {"arm.so", "Possible machine type mismatch - library is type 40 (ARM)"},
    };
    for (const auto& c : kCases)
        EXPECT_NE(DynLib_Diagnose(dir + c.file).find(c.finding), std::string::npos) << c.file << ": "
                                                                                   << DynLib_Diagnose(dir + c.file);
    EXPECT_EQ(DynLib_Diagnose(std::string(EXTLIB_DIR) + "/testext.so"), "");

    // A name that does not load tries "lib<name>_x64.so" and the other forms beside it.
    std::filesystem::copy_file(std::string(EXTLIB_DIR) + "/testext.so", dir + "libalt_x64.so");
    std::string why;
    void* library = DynLib_Open(dir, "alt.dll", &why);
    EXPECT_NE(library, nullptr) << why;
    EXPECT_NE(DynLib_Symbol(library, "ext_add"), nullptr);
    DynLib_Close(library);
    EXPECT_EQ(DynLib_Open(dir, "altnodot", &why), nullptr) << "a name without a dot gets no other names";
    std::filesystem::remove_all(dir);
}
