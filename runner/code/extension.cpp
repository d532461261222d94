#include "code/extension.h"

#include "code/runner_interface.h"
#include "code/script_table.h"
#include "platform/dynlib.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <array>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

ExtensionHooks g_ExtensionHooks;

namespace {

// One defined external function; its index in g_Functions is the number
// external_define returns.
struct DLL_RFunction {
    std::string path;     // the library's file name as defined
    void* module = nullptr;
    bool inProcess = false;
    std::string name;
    void* address = nullptr;
    int32_t callKind = 0; // 0 plain name, 1 decorated name, 2 runner form
    int32_t argumentCount = 0;
    int32_t argumentKinds[16] = {};
    int32_t resultKind = 0;
};

std::vector<std::unique_ptr<CExtensionPackage>> g_Packages;
bool g_PackagesRead = false;
// Function name to the first package's (and file's) function of that name:
// the load resolves each of the game's function names, most of them
// built-ins, against every extension function first; the names' presence
// answers most of those without the map.
struct FunctionNames {
    NameMap<const CExtensionFunction*> map;
    NamePresence presence;
    void Clear()
    {
        map.clear();
        presence.Clear();
    }
    void Add(const CExtensionFunction* f) // an earlier one keeps the name
    {
        presence.Add(Name_Hash(f->name.data(), f->name.size()));
        map.emplace(f->name, f);
    }
    int Find(const HashedName& name) const
    {
        if (!presence.MayHold(uint32_t(name.hash)))
            return -1;
        const auto at = map.find(name);
        return at != map.end() ? at->second->id : -1;
    }
};
FunctionNames g_FunctionByName;
std::vector<int32_t> g_ExternalIndex; // per extension id
std::vector<int32_t> g_CallPath;      // per extension id: 0 external, -1 none
std::vector<const CExtensionFunction*> g_ById; // and the file that holds each
std::vector<const CExtensionFile*> g_FileById;
std::vector<std::unique_ptr<DLL_RFunction>> g_Functions;
// Found by the caller's text as it is (std::less<>): each of a load's
// definitions looks its file and export up, and a text made into a key
// first was a copy for every look-up.
using SymbolTable = std::map<std::string, void*, std::less<>>;
std::map<std::string, SymbolTable, std::less<>> g_InProcess; // file name -> symbols
std::map<std::string, void*, std::less<>> g_Loaded;          // file name -> module

// The names of the package whose function is being bound, for messages.
struct BindingContext {
    const char* package = nullptr;
    const char* file = nullptr;
    const char* function = nullptr;
};

// The last library path examined after a failed load, and what was found:
// a path that keeps failing is not examined again.
std::string g_LastDiagnosedPath;
std::string g_LastDiagnosis;

void ReportLoadFailure(const BindingContext& c, const std::string& folder, const char* file, const char* function,
                       const std::string& why)
{
    const std::string path = folder + DynLib_FileName(file);
    if (path != g_LastDiagnosedPath) {
        g_LastDiagnosedPath = path;
        g_LastDiagnosis = DynLib_Diagnose(path);
    }
    const char* gap = g_LastDiagnosis.empty() ? "" : ". ";
    if (c.package != nullptr)
        ErrorConsole.Output("Extension package \"%s\": library \"%s\" for function \"%s\" failed to load (%s)%s%s\n",
                            c.package, file, function, why.c_str(), gap, g_LastDiagnosis.c_str());
    else
        ErrorConsole.Output("External library \"%s\" for function \"%s\" failed to load (%s)%s%s\n", file, function,
                            why.c_str(), gap, g_LastDiagnosis.c_str());
}

// The module of a file: an in-process library first, then one already loaded.
void* DLL_Load(const char* file, const char* function, bool* inProcess, const BindingContext& c)
{
    *inProcess = false;
    if (auto it = g_InProcess.find(std::string_view(file)); it != g_InProcess.end()) {
        *inProcess = true;
        return &it->second;
    }
    if (auto it = g_Loaded.find(std::string_view(file)); it != g_Loaded.end())
        return it->second;
    std::string why;
    std::string folder = g_ExtensionHooks.libraryFolder != nullptr ? g_ExtensionHooks.libraryFolder() : "";
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    void* module = DynLib_Open(folder, file, &why);
    if (module == nullptr) {
        ReportLoadFailure(c, folder, file, function, why);
        return nullptr;
    }
    g_Loaded[file] = module;
    return module;
}

void* FindSymbol(void* module, bool inProcess, const char* name)
{
    if (!inProcess)
        return DynLib_Symbol(module, name);
    const auto& symbols = *static_cast<SymbolTable*>(module);
    auto it = symbols.find(std::string_view(name));
    return it != symbols.end() ? it->second : nullptr;
}

// The export under its plain, decorated or runner-form name.
void* DLL_FindExport(void* module, bool inProcess, const char* path, const char* function, int32_t* callKind,
                     int argc, const int* textArgs, const BindingContext& c)
{
    // The plain name first: most exports have it, and the other two forms
    // are made only when it is missing.
    if (void* address = FindSymbol(module, inProcess, function)) {
        *callKind = 0;
        return address;
    }
    int stack = 0;
    for (int i = 0; i < argc; ++i)
        stack += textArgs != nullptr && textArgs[i] ? 4 : 8;
    char decorated[512];
    std::snprintf(decorated, sizeof decorated, "_%s@%d", function, stack);
    const std::string runnerForm = std::string("?") + function + "@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z";
    const char* names[] = {decorated, runnerForm.c_str()};
    for (int32_t kind = 1; kind < 3; ++kind)
        if (void* address = FindSymbol(module, inProcess, names[kind - 1])) {
            *callKind = kind;
            return address;
        }
    if (textArgs != nullptr) {
        std::string kinds;
        for (int i = 0; i < argc; ++i)
            kinds += (i ? ", " : "") + std::to_string(textArgs[i] ? 1 : 0);
        if (c.package != nullptr)
            ErrorConsole.Output("Extension package \"%s\": could not find function \"%s\" in \"%s\" with argument "
                                "types [%s].\n", c.package, function, path, kinds.c_str());
        else
            ErrorConsole.Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", function, path,
                                kinds.c_str());
    }
    return nullptr;
}

int DefineWith(const char* file, const char* function, int argc, const int* textArgs, bool textResult,
               const BindingContext& c)
{
    if (argc > 16) {
        DebugLogConsole.Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                               function, argc);
        return -1;
    }
    for (int i = 0; argc > 4 && i < argc; ++i)
        if (textArgs[i] != 0) {
            DebugLogConsole.Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not "
                                   "all numbers\n", function);
            return -1;
        }
    bool inProcess = false;
    void* module = DLL_Load(file, function, &inProcess, c);
    if (module == nullptr)
        return -1;
    int index = -1;
    for (size_t i = 0; i < g_Functions.size(); ++i)
        if (g_Functions[i]->path == file && g_Functions[i]->name == function && g_Functions[i]->module != nullptr)
            index = int(i);
    if (index < 0) {
        auto f = std::make_unique<DLL_RFunction>();
        f->address = DLL_FindExport(module, inProcess, file, function, &f->callKind, argc, textArgs, c);
        if (f->address == nullptr)
            return -1;
        f->path = file;
        f->name = function;
        f->module = module;
        f->inProcess = inProcess;
        g_Functions.push_back(std::move(f));
        index = int(g_Functions.size()) - 1;
    }
    DLL_RFunction& f = *g_Functions[size_t(index)];
    f.argumentCount = argc;
    for (int i = 0; i < 16; ++i)
        f.argumentKinds[i] = i < argc && textArgs != nullptr && textArgs[i] ? 1 : 0;
    f.resultKind = textResult ? 1 : 0;
    // A library's callback registration gets the services that post
    // asynchronous events with maps, at once.
    if (std::strstr(function, "RegisterCallbacks") != nullptr && g_ExtensionHooks.runnerInterface != nullptr)
        if (const TBRunnerInterface* r = g_ExtensionHooks.runnerInterface())
            reinterpret_cast<void (*)(void*, void*, void*, void*)>(f.address)(
                reinterpret_cast<void*>(r->CreateAsyncEventWithDSMap), reinterpret_cast<void*>(r->CreateDsMap),
                reinterpret_cast<void*>(r->DsMapAddDouble), reinterpret_cast<void*>(r->DsMapAddString));
    return index;
}

// --- calling with numbers and texts ------------------------------------------------
struct Marshalled {
    double d[16] = {};
    const char* p[16] = {};
    const int32_t* kinds = nullptr;
    int n = 0;
};

template <class T>
T Pick(const Marshalled& m, size_t i)
{
    if constexpr (std::is_same_v<T, double>)
        return m.d[i];
    else
        return m.p[i];
}

template <class R, class... Ts, size_t... I>
R Invoke(void* fn, const Marshalled& m, std::index_sequence<I...>)
{
    return reinterpret_cast<R (*)(Ts...)>(fn)(Pick<Ts>(m, I)...);
}

// Up to 4 arguments, each a number or a text: the call form picked one
// argument at a time.
template <class R, class... Ts>
R CallMixed(void* fn, const Marshalled& m)
{
    constexpr size_t k = sizeof...(Ts);
    if (k == size_t(m.n))
        return Invoke<R, Ts...>(fn, m, std::index_sequence_for<Ts...>{});
    if constexpr (k < 4)
        return m.kinds[k] == 1 ? CallMixed<R, Ts..., const char*>(fn, m) : CallMixed<R, Ts..., double>(fn, m);
    else
        return R{};
}

template <size_t>
using Double = double;

template <class R, size_t... I>
R CallNumbers(void* fn, const Marshalled& m, std::index_sequence<I...>)
{
    return reinterpret_cast<R (*)(Double<I>...)>(fn)(m.d[I]...);
}

template <class R, size_t... N>
constexpr auto NumberForms(std::index_sequence<N...>)
{
    return std::array<R (*)(void*, const Marshalled&), sizeof...(N)>{
        [](void* fn, const Marshalled& m) { return CallNumbers<R>(fn, m, std::make_index_sequence<N>{}); }...};
}

template <class R>
R CallNative(void* fn, const Marshalled& m)
{
    if (m.n <= 4)
        return CallMixed<R>(fn, m);
    static constexpr auto kForms = NumberForms<R>(std::make_index_sequence<17>{});
    return kForms[size_t(m.n)](fn, m);
}

using RunnerForm = void (*)(RValue&, TBObjectBase*, TBObjectBase*, int, RValue*);

void Call(const DLL_RFunction& f, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args, RValue* result)
{
    if (f.callKind == 2) {
        reinterpret_cast<RunnerForm>(f.address)(*result, self, other, argc, args);
        return;
    }
    if (argc != f.argumentCount)
        return;
    Marshalled m;
    m.kinds = f.argumentKinds;
    m.n = argc;
    for (int i = 0; i < argc; ++i) {
        const RValue& a = args[i];
        if (RValue_IsNumericKind(a.kind))
            m.d[i] = RValue_ToReal(&a);
        else if (RValue_Kind(&a) == KIND_PTR)
            m.p[i] = static_cast<const char*>(a.ptr);
        else if (RValue_Kind(&a) == KIND_STRING)
            m.p[i] = a.str != nullptr ? a.str->text : nullptr;
    }
    if (f.resultKind == 1) {
        const char* text = CallNative<const char*>(f.address, m);
        RValue_SetString(result, text != nullptr ? text : "");
    } else {
        RValue_FromReal(result, CallNative<double>(f.address, m));
    }
}

bool ValidId(int index)
{
    return index >= 0 && size_t(index) < g_CallPath.size() && g_CallPath[size_t(index)] == 0;
}

// The reserved package: its functions are never bound.
constexpr const char* kReservedPackage = "runner.reserved";

// Runs the game's script "ovl_Script_<name>" in a temporary instance: false
// when there is none; *ok false when it failed (reported).
bool RunOverlayScript(const std::string& name, bool* ok)
{
    const int32_t index = Script_FindByName(("ovl_Script_" + name).c_str());
    if (index < 0)
        return false;
    TBObjectBase* instance = g_ExtensionHooks.temporaryInstance != nullptr ? g_ExtensionHooks.temporaryInstance() : nullptr;
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    *ok = Script_RunByIndex(index + kScriptIdBase, instance, instance, 0, &result, nullptr);
    RValue_FreeIfRef(&result);
    if (instance != nullptr && g_ExtensionHooks.freeTemporaryInstance != nullptr)
        g_ExtensionHooks.freeTemporaryInstance(instance);
    if (!*ok)
        Error_Report("Extension function %s failed", name.c_str());
    return true;
}

bool RunFileFunctions(bool initialise)
{
    for (const auto& p : g_Packages) {
        if (p == nullptr)
            continue;
        for (const auto& file : p->files) {
            const std::string& name = initialise ? file->initialise : file->finalise;
            if (file == nullptr || name.empty())
                continue;
            bool ok = true;
            if (RunOverlayScript(name, &ok)) {
                if (!ok)
                    return false;
                continue;
            }
            const CExtensionFunction* f = p->FindFunction(name.c_str());
            if (f == nullptr) {
                Error_Report(initialise ? "Could not locate initialization function %s"
                                        : "Could not locate finalization function %s",
                             name.c_str());
                return false;
            }
            RValue result;
            RValue_FromReal(&result, 0);
            if (ValidId(f->id))
                DLL_CallFunction(nullptr, nullptr, g_ExternalIndex[size_t(f->id)], 0, nullptr, &result);
            RValue_FreeIfRef(&result);
        }
    }
    return true;
}

// Hands the runner services to a library's TBExtensionInitialise export,
// when it has one (looked for under its three decorated forms, silently).
void InitialiseLibrary(const char* file)
{
    static const char* const kForms[] = {
        "?TBExtensionInitialise@@YAXPEBUTBRunnerInterface@@_K@Z",
        "?TBExtensionInitialise@@YA_NPEBUTBRunnerInterface@@_K@Z",
        "?TBExtensionInitialise@@YANPEBUTBRunnerInterface@@_K@Z",
    };
    bool inProcess = false;
    void* module = DLL_Load(file, "TBExtensionInitialise", &inProcess, BindingContext{});
    for (const char* form : kForms) {
        void* entry = module != nullptr ? FindSymbol(module, inProcess, form) : nullptr;
        if (entry == nullptr)
            continue;
        const TBRunnerInterface* services =
            g_ExtensionHooks.runnerInterface != nullptr ? g_ExtensionHooks.runnerInterface() : nullptr;
        if (services != nullptr)
            reinterpret_cast<void (*)(const TBRunnerInterface*, size_t)>(entry)(services, sizeof(TBRunnerInterface));
        return;
    }
}

// True when `count` words from `at` lie inside the span.
bool Words(const GameDataSpan& span, uint32_t at, uint32_t count)
{
    return count <= span.size / 4 && span.Has(at, count * 4);
}

// Bounded reads of the chunk's records: every offset and count checked against the file.
struct Reader {
    const GameDataImage& image;
    std::string* error;

    bool Fail(const char* what, uint32_t at)
    {
        *error = std::string("EXTN: ") + what + " at offset " + std::to_string(at) + " lies outside the file";
        return false;
    }
    bool Word(uint32_t at, uint32_t* out) { return image.Read(at, out) || Fail("a record", at); }
    bool Text(uint32_t at, std::string* out)
    {
        uint32_t offset = 0;
        const char* text = nullptr;
        if (!Word(at, &offset))
            return false;
        if (offset != 0 && !image.Text(offset, &text))
            return Fail("a text", offset);
        *out = text != nullptr ? text : "";
        return true;
    }
    // A list {count, offsets}: the offsets' place, its count checked against the file.
    bool List(uint32_t at, uint32_t* count, uint32_t* first)
    {
        uint32_t offset = 0;
        *count = 0;
        if (!Word(at, &offset))
            return false;
        if (offset == 0)
            return true;
        if (!Word(offset, count))
            return false;
        *first = offset + 4;
        return Words(image, *first, *count) || Fail("a list", offset);
    }
};

bool ReadFunction(Reader& r, uint32_t at, CExtensionFunction* f)
{
    uint32_t id = 0, callKind = 0, resultKind = 0, argc = 0;
    if (!r.Text(at, &f->name) || !r.Word(at + 4, &id) || !r.Word(at + 8, &callKind) ||
        !r.Word(at + 12, &resultKind) || !r.Text(at + 16, &f->externalName) || !r.Word(at + 20, &argc))
        return false;
    f->id = int32_t(id);
    f->callKind = int32_t(callKind);
    f->resultKind = int32_t(resultKind);
    f->argumentCount = int32_t(argc);
    for (uint32_t i = 0; i < argc && i < 16; ++i) {
        uint32_t kind = 0;
        if (!r.Word(at + 24 + 4 * i, &kind))
            return false;
        f->argumentKinds[i] = int32_t(kind);
    }
    return true;
}

bool ReadFile(Reader& r, uint32_t at, CExtensionFile* file)
{
    uint32_t kind = 0, count = 0;
    if (!r.Text(at, &file->name) || !r.Text(at + 4, &file->finalise) || !r.Text(at + 8, &file->initialise) ||
        !r.Word(at + 12, &kind) || !r.Word(at + 16, &count))
        return false;
    file->kind = int32_t(kind);
    if (!Words(r.image, at + 20, count))
        return r.Fail("a function list", at);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        file->functions.push_back(std::make_unique<CExtensionFunction>());
        if (!r.Word(at + 20 + 4 * i, &offset) || (offset != 0 && !ReadFunction(r, offset, file->functions.back().get())))
            return false;
    }
    return true;
}

bool ReadPackage(Reader& r, uint32_t at, CExtensionPackage* p)
{
    if (!r.Text(at, &p->identity) || !r.Text(at + 4, &p->name) || !r.Text(at + 8, &p->version) ||
        !r.Text(at + 12, &p->fourth))
        return false;
    uint32_t count = 0, first = 0, offset = 0;
    if (!r.List(at + 16, &count, &first))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        p->files.push_back(std::make_unique<CExtensionFile>());
        if (!r.Word(first + 4 * i, &offset) || (offset != 0 && !ReadFile(r, offset, p->files.back().get())))
            return false;
    }
    if (!r.List(at + 20, &count, &first))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto o = std::make_unique<CExtensionOption>();
        uint32_t kind = 0;
        if (!r.Word(first + 4 * i, &offset))
            return false;
        if (offset != 0 && (!r.Text(offset, &o->name) || !r.Text(offset + 4, &o->value) || !r.Word(offset + 8, &kind)))
            return false;
        o->kind = int32_t(kind);
        p->options.push_back(std::move(o));
    }
    return true;
}

} // namespace

const CExtensionFunction* CExtensionPackage::FindFunction(const char* text) const
{
    for (const auto& file : files)
        for (const auto& f : file->functions)
            if (f->name == text)
                return f.get();
    return nullptr;
}

const CExtensionFile* CExtensionPackage::GetFile(int index) const
{
    return index >= 0 && size_t(index) < files.size() ? files[size_t(index)].get() : nullptr;
}

void Extension_RegisterInProcess(const char* file, const InProcessSymbol* symbols, int count)
{
    auto& table = g_InProcess[file];
    for (int i = 0; i < count; ++i)
        table[symbols[i].name] = symbols[i].address;
}

bool Extension_LoadPackages(const GameDataSpan& chunk, const GameDataImage& image, std::string* error)
{
    if (g_PackagesRead) {
        *error = "EXTN: the game data holds a second package table";
        return false;
    }
    g_PackagesRead = true;
    Reader r{image, error};
    uint32_t count = 0;
    if (!chunk.Read(0, &count) || !Words(chunk, 4, count)) {
        *error = "EXTN: the package list does not fit its chunk";
        return false;
    }
    g_Packages.clear();
    g_FunctionByName.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        chunk.Read(4 + 4 * i, &offset);
        if (offset == 0) {
            g_Packages.push_back(nullptr);
            continue;
        }
        g_Packages.push_back(std::make_unique<CExtensionPackage>());
        if (!ReadPackage(r, offset, g_Packages.back().get())) {
            g_Packages.clear();
            return false;
        }
    }
    for (const auto& p : g_Packages)
        if (p != nullptr)
            for (const auto& file : p->files)
                for (const auto& f : file->functions)
                    g_FunctionByName.Add(f.get());
    return true;
}

void Extension_DefineFunctions()
{
    int32_t largest = 0;
    for (const auto& p : g_Packages)
        if (p != nullptr && p->identity != kReservedPackage)
            for (const auto& file : p->files)
                for (const auto& f : file->functions)
                    largest = std::max(largest, f->id);
    // Ids come from the file: a table past what the game's functions can number is damage, not a game.
    largest = std::min(largest, int32_t(1) << 20);
    g_ExternalIndex.assign(size_t(largest) + 1, -1);
    g_CallPath.assign(size_t(largest) + 1, -1);
    g_ById.assign(size_t(largest) + 1, nullptr);
    g_FileById.assign(size_t(largest) + 1, nullptr);
    for (size_t pi = 0; pi < g_Packages.size(); ++pi) {
        const auto& p = g_Packages[pi];
        if (p == nullptr || p->identity == kReservedPackage)
            continue;
        for (const auto& file : p->files) {
            const size_t dot = file->name.rfind('.');
            if (dot != std::string::npos && file->name.compare(dot + 1, 3, "ovl") == 0)
                continue;
            for (const auto& f : file->functions) {
                f->package = int32_t(pi);
                if (f->id < 0 || f->id > largest)
                    continue;
                int text[16] = {};
                const int argc = std::min(std::max(f->argumentCount, 0), 16 + 1);
                for (int i = 0; i < argc && i < 16; ++i)
                    text[i] = f->argumentKinds[i] == 1;
                const BindingContext c{p->name.c_str(), file->name.c_str(), f->name.c_str()};
                g_ExternalIndex[size_t(f->id)] = DefineWith(file->name.c_str(), f->externalName.c_str(), argc, text,
                                                            f->resultKind == 1, c);
                g_CallPath[size_t(f->id)] = 0;
                g_ById[size_t(f->id)] = f.get();
                g_FileById[size_t(f->id)] = file.get();
            }
            InitialiseLibrary(file->name.c_str());
        }
    }
}

void Extension_Reset()
{
    g_Packages.clear();
    g_FunctionByName.Clear();
    g_PackagesRead = false;
    g_ExternalIndex.clear();
    g_CallPath.clear();
    g_ById.clear();
    g_FileById.clear();
    g_Functions.clear();
    for (auto& [name, module] : g_Loaded)
        DynLib_Close(module);
    g_Loaded.clear();
}

int Extension_PackageCount()
{
    return int(g_Packages.size());
}

const CExtensionPackage* Extension_GetPackage(int index)
{
    return index >= 0 && size_t(index) < g_Packages.size() ? g_Packages[size_t(index)].get() : nullptr;
}

int Extension_FindPackage(const char* name)
{
    for (size_t i = 0; i < g_Packages.size(); ++i)
        if (g_Packages[i] != nullptr && g_Packages[i]->name == name)
            return int(i);
    return -1;
}

int Extension_FindFunction(const char* name)
{
    return g_FunctionByName.Find(HashedName{name});
}

int Extension_FindFunction(const HashedName& name)
{
    return g_FunctionByName.Find(name);
}

int Extension_FunctionKind(int index)
{
    return ValidId(index) ? 0 : -1;
}

// A value of the wrong kind for a native argument (a text where a number
// belongs, or the reverse): its position, or -1 when all fit.
int WrongArgument(const CExtensionFunction& f, int argc, const RValue* args)
{
    for (int i = 0; i < argc && i < 16 && f.callKind != 2; ++i) {
        const uint32_t kind = RValue_Kind(&args[i]);
        const bool fits = f.argumentKinds[i] == 1 ? kind == KIND_STRING || kind == KIND_PTR : RValue_IsNumericKind(kind);
        if (!fits)
            return i;
    }
    return -1;
}

void Extension_CallExternal(int index, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args, RValue* result)
{
    if (!ValidId(index))
        return;
    const CExtensionFunction* f = g_ById[size_t(index)];
    const int32_t external = g_ExternalIndex[size_t(index)];
    if (f != nullptr && external >= 0 && size_t(external) < g_Functions.size() &&
        g_Functions[size_t(external)]->callKind != 2) {
        if (const int wrong = WrongArgument(*f, argc, args); wrong >= 0) {
            const CExtensionPackage* p = Extension_GetPackage(f->package);
            const CExtensionFile* file = g_FileById[size_t(index)];
            ErrorConsole.Output("Extension package \"%s\", file \"%s\": function \"%s\" argument %d should be %s\n",
                                p != nullptr ? p->name.c_str() : "", file != nullptr ? file->name.c_str() : "",
                                f->name.c_str(), wrong + 1, f->argumentKinds[wrong] == 1 ? "a string" : "a number");
            RValue_FreeIfRef(result);
            RValue_FromReal(result, 0);
            return;
        }
    }
    DLL_CallFunction(self, other, external, argc, args, result);
}

bool Extension_Initialize()
{
    return RunFileFunctions(true);
}

bool Extension_Finalize()
{
    return RunFileFunctions(false);
}

int DLL_Define(const char* file, const char* function, int argc, const int* textArgs, bool textResult)
{
    return DefineWith(file, function, argc, textArgs, textResult, BindingContext{});
}

void DLL_CallFunction(TBObjectBase* self, TBObjectBase* other, int index, int argc, RValue* args, RValue* result)
{
    RValue_FreeIfRef(result);
    RValue_FromReal(result, 0);
    if (index < 0 || size_t(index) >= g_Functions.size() || g_Functions[size_t(index)]->module == nullptr)
        return;
    if (g_Functions[size_t(index)]->callKind != 2 && g_ExtensionHooks.callsOff != nullptr && g_ExtensionHooks.callsOff())
        return;
    Call(*g_Functions[size_t(index)], self, other, argc, args, result);
}

void DLL_Free(const char* file)
{
    void* module = nullptr;
    for (auto& f : g_Functions)
        if (f->path == file && f->module != nullptr) {
            if (!f->inProcess)
                module = f->module;
            f->module = nullptr;
        }
    if (auto it = g_Loaded.find(file); it != g_Loaded.end() && it->second == module) {
        DynLib_Close(module);
        g_Loaded.erase(it);
    }
}
