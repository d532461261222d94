// Extension packages through the game-data load: a writer-made EXTN chunk
// names a native library built beside these tests (testext.so) or one linked
// into this program, and the game's calls reach it by id and by name.
#include "builtins/extension_builtins.h"
#include "code/builtin_functions.h"
#include "code/calls.h"
#include "code/extension.h"
#include "core/load_support.h"
#include "gamedata/writer.h"
#include "platform/dynlib.h"
#include "value/convert.h"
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
        g_ExtensionHooks.libraryFolder = [] { return std::string(EXTLIB_DIR); };
    }
    void TearDown() override
    {
        Extension_Reset();
        g_ExtensionHooks = ExtensionHooks{};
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

TEST_F(Extensions, InProcessPackageAnswersTheSameWay)
{
    static const InProcessSymbol kSymbols[] = {
        {"triple", reinterpret_cast<void*>(&InProcessTriple)},
        {"?join@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z", reinterpret_cast<void*>(&InProcessJoin)},
    };
    Extension_RegisterInProcess("inproc.dll", kSymbols, 2);
    ExtensionPackageRecord p;
    p.name = "InProc";
    ExtensionFileRecord f;
    f.name = "inproc.dll";
    f.functions = {Fn("in_triple", "triple", 0, 2, {2}), Fn("in_join", "join", 1, 1, {1, 1})};
    p.files.push_back(f);
    ASSERT_TRUE(Load({p}));
    EXPECT_EQ(Call("in_triple", {Num(7)}).real, 21);
    EXPECT_EQ(Text(Call("in_join", {Str("a"), Str("b"), Str("c")})), "abc");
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
