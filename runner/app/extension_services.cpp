// What the extension tables get from the rest of the program: the folder
// native libraries load from, the runner services handed to each library, the
// temporary instance that initialisation and finalisation run in and the
// "-ext" switch. The services are thin doors onto the modules that own them.
#include "app/app.h"

#include "builtins/extension_builtins.h"
#include "code/builtin_functions.h"
#include "code/extension.h"
#include "code/runner_interface.h"
#include "code/script_table.h"
#include "core/base64.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/filesystem.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/objects.h"
#include "core/paths.h"
#include "core/window.h"
#include "data/async_request.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_map.h"
#include "data/ds_registry.h"
#include "data/http.h"
#include "data/sandbox.h"
#include "draw/graphics_builtins.h"
#include "draw/sprite.h"
#include "value/array.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/memory.h"
#include "value/named_lock.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/text.h"
#include "value/variables.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- consoles and errors --------------------------------------------------------------
void DebugPrint(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugLogConsole.Output("%s", text);
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

void ErrorPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    ErrorConsole.Output("%s", text.c_str());
}

void ErrorRaise(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Error_Report("%s", text.c_str());
}

// --- argument readers ---------------------------------------------------------------
void* PointerArgument(const RValue* args, int index)
{
    if (RValue_Kind(&args[index]) == KIND_PTR)
        return args[index].ptr;
    Error_Report("%s argument %d incorrect type (%s) expecting a Pointer", "extension function", index + 1,
                 RValue_KindName(&args[index]));
    return nullptr;
}

RValue* StructArgument(RValue* args, int index)
{
    if (RValue_Kind(&args[index]) == KIND_OBJECT)
        return &args[index];
    Error_Report("%s argument %d incorrect type (%s) expecting a struct (object)", "extension function", index + 1,
                 RValue_KindName(&args[index]));
    return nullptr;
}

// --- structs ----------------------------------------------------------------------------
void AddMember(RValue* target, const char* name, RValue* member)
{
    if (RValue_Kind(target) == KIND_OBJECT && target->obj != nullptr)
        target->obj->AddValue(name, member, kAttributesScript);
    RValue_FreeIfRef(member);
}

template <class T, void (*kMake)(RValue*, T)>
void AddTyped(RValue* target, const char* name, T value)
{
    RValue member;
    kMake(&member, value);
    AddMember(target, name, &member);
}

void MakeReal(RValue* v, double d) { RValue_FromReal(v, d); }
void MakeBool(RValue* v, bool b) { RValue_FromBool(v, b); }
void MakeInt(RValue* v, int i) { RValue_FromReal(v, double(i)); }
void MakeInt32(RValue* v, int32_t i) { RValue_FromReal(v, double(i)); }
void MakeInt64(RValue* v, int64_t i) { RValue_FromInt64(v, i); }
void MakeText(RValue* v, const char* text) { RValue_CreateString(v, text != nullptr ? text : ""); }
void MakeCopy(RValue* v, RValue* source) { RValue_CopyInit(v, source); }

int MemberNames(RValue* value, const char** names, int* count)
{
    if (RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr || !TBObjectBase_HasMembers(value->obj)) {
        *count = 0;
        return 0;
    }
    const int room = *count;
    int filled = 0, total = 0;
    TBObjectBase_ForEachMember(value->obj, [&](const MemberMap::Entry& e) {
        if (filled < room)
            names[filled++] = Variable_GetName(e.key);
        ++total;
    });
    *count = filled;
    return total;
}

// --- options ------------------------------------------------------------------------------
void OptionValue(RValue* result, const char* package, const char* option)
{
    Extension_FindOptionValue(Extension_FindPackage(package), option, result);
}

const char* OptionText(const char* package, const char* option)
{
    RValue value;
    OptionValue(&value, package, option);
    const char* text = String_Duplicate(RValue_Kind(&value) == KIND_STRING ? TextRecord_Text(value.str) : "");
    RValue_FreeIfRef(&value);
    return text;
}

double OptionNumber(const char* package, const char* option)
{
    RValue value;
    OptionValue(&value, package, option);
    const double number = RValue_IsNumericKind(RValue_Kind(&value)) ? RValue_GetReal(&value) : 0.0;
    RValue_FreeIfRef(&value);
    return number;
}

// --- files --------------------------------------------------------------------------------
bool CopyPath(char* out, int size, const std::string& path)
{
    if (path.empty() || out == nullptr || size <= 0 || path.size() >= size_t(size))
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

void AddToWhitelist(int list, const char* path, int kind)
{
    if (kind == WHITELIST_DIRECTORY ? LoadSave_IsInWhitelistedDir(list, path) : LoadSave_IsWhitelisted(list, path))
        return;
    LoadSave_AddWhitelistEntry(list, path, kind);
}

volatile int g_NoLiveConnection = 0;

TBRunnerInterface MakeInterface()
{
    TBRunnerInterface r{};
    r.DebugConsoleOutput = DebugPrint;
    r.ReleaseConsoleOutput = ErrorPrint;
    r.ShowMessage = [](const char* text) { ShowMessageBox(text); };
    r.YYError = ErrorRaise;
    r.YYAlloc = [](int size) { return Memory_Alloc(size_t(size > 0 ? size : 0), MEM_HERE, false); };
    r.YYRealloc = [](void* block, int size) { return Memory_Realloc(block, size_t(size > 0 ? size : 0), MEM_HERE); };
    r.YYFree = [](const void* block) { Memory_Free(const_cast<void*>(block)); };
    r.YYStrDup = [](const char* text) -> const char* { return String_Duplicate(text); };
    r.YYGetBool = RValue_GetBoolArg;
    r.YYGetFloat = RValue_GetFloatArg;
    r.YYGetReal = RValue_GetDoubleArg;
    r.YYGetInt32 = RValue_GetInt32Arg;
    r.YYGetUint32 = RValue_GetUInt32Arg;
    r.YYGetInt64 = RValue_GetInt64Arg;
    r.YYGetPtr = PointerArgument;
    r.YYGetPtrOrInt = [](const RValue* args, int index) {
        return RValue_Kind(&args[index]) == KIND_PTR ? intptr_t(args[index].ptr)
                                                     : intptr_t(RValue_GetInt64Arg(args, index));
    };
    r.YYGetString = RValue_GetStringArg;
    r.BOOL_RValue = RValue_GetBool;
    r.REAL_RValue = RValue_GetReal;
    r.PTR_RValue = RValue_GetPtr;
    r.INT64_RValue = RValue_GetInt64;
    r.INT32_RValue = RValue_GetInt32;
    r.HASH_RValue = [](const RValue* value) { return int(RValue_Hash(value)); };
    r.SET_RValue = RValue_WriteIndexed;
    r.GET_RValue = [](RValue* out, RValue* source, TBObjectBase* self, int index) {
        return RValue_ReadIndexed(out, source, self, index, false, false);
    };
    r.COPY_RValue = [](RValue* target, const RValue* source) { RValue_Assign(target, source); };
    r.KIND_RValue = [](const RValue* value) { return int(RValue_Kind(value)); };
    r.FREE_RValue = [](RValue* value) {
        RValue_FreeIfRef(value);
        RValue_Set(value, KIND_UNDEFINED, 0);
    };
    r.YYCreateString = [](RValue* value, const char* text) { RValue_SetString(value, text); };
    r.YYCreateArray = [](RValue* value, int count, const double* numbers) {
        RValue_FreeIfRef(value);
        RValue_Set(value, KIND_ARRAY, 0);
        value->arr = RefArray_Create();
        for (int i = count - 1; i >= 0; --i) { // the last first: the array is sized once
            RValue item;
            RValue_FromReal(&item, numbers[i]);
            Array_SetOwnedValue(value, &item, nullptr, i);
        }
    };
    r.Script_Find_Id = [](const char* name) { return int(Script_FindIndex(name)); };
    r.Code_Function_Find = FunctionId_FindByName;
    r.HTTP_Get = Http_Get;
    r.HTTP_Post = Http_Post;
    r.HTTP_Request = [](const char* url, const char* method, const char* headers, const char* body,
                        HTTP_REQ_CONTEXT::Completion completion, HTTP_REQ_CONTEXT::Callback cleanup,
                        void* userData, int32_t bodySize) {
        return Http_Request(url, method, headers, body, completion, cleanup, userData, bodySize, false);
    };
    r.ASYNCFunc_SpriteAdd = Sprite_DownloadCompleted;
    r.ASYNCFunc_SpriteCleanup = Sprite_DownloadCleanup;
    r.AddSpriteFromPixels = [](const uint8_t* rgba, int width, int height, int frames, int xorigin, int yorigin) {
        return Sprite_AddFromPixels(rgba, width, height, frames, xorigin, yorigin);
    };
    r.Timing_Time = Timing_Time;
    r.Timing_Sleep = [](int64_t milliseconds, bool precise) { Timing_Sleep(milliseconds * 1000, precise); };
    r.YYNamedLockCreate = [](const char* name) -> void* { return NamedLock_Create(nullptr, name); };
    r.YYNamedLockDestroy = [](void* lock) { NamedLock_Destroy(static_cast<NamedLock*>(lock)); };
    r.YYNamedLockEnter = [](void* lock) { return NamedLock_Enter(static_cast<NamedLock*>(lock)); };
    r.YYNamedLockLeave = [](void* lock) { NamedLock_Leave(static_cast<NamedLock*>(lock)); };
    r.CreateAsyncEventWithDSMap = Async_Post;
    r.CreateAsyncEventWithDSMapAndBuffer = Async_PostWithBuffer;
    r.CreateDsMap = DS_Map_CreateWithPairs;
    r.DsMapAddDouble = DS_Map_AddRealLocked;
    r.DsMapAddString = DS_Map_AddStringLocked;
    r.DsMapAddInt64 = DS_Map_AddInt64Locked;
    r.BufferGetContent = Buffer_GetContent;
    r.BufferWriteContent = [](int buffer, int offset, const void* data, int size, bool grow, bool wrap) {
        return Buffer_SetContent(buffer, data, size, offset, grow, wrap);
    };
    r.CreateBuffer = Buffer_Create;
    r.pLiveConnection = &g_NoLiveConnection;
    r.pHTTP_ID = AsyncRequest_IdCounter();
    r.DsListCreate = DS_List_CreateIndex;
    r.DsMapAddList = DS_Map_AddListLocked;
    r.DsListAddMap = DS_List_AddMapLocked;
    r.DsMapClear = DS_Map_ClearLocked;
    r.DsListClear = DS_List_ClearLocked;
    r.BundleFileExists = LoadSave_BundleFileExists;
    r.BundleFileName = [](char* out, int size, const char* name) {
        return CopyPath(out, size, LoadSave_BundlePath(name));
    };
    r.SaveFileExists = LoadSave_SaveFileExists;
    r.SaveFileName = [](char* out, int size, const char* name) {
        return CopyPath(out, size, LoadSave_SavePath(name));
    };
    r.Base64Encode = [](const void* data, size_t length, void* out, size_t outSize) {
        if (length > size_t(INT32_MAX) || outSize > size_t(INT32_MAX))
            return false;
        return base64_encode(data, int(length), static_cast<char*>(out), int(outSize));
    };
    r.DsListAddInt64 = DS_List_AddInt64;
    r.AddDirectoryToBundleWhitelist = [](const char* path) { AddToWhitelist(WHITELIST_READ, path, WHITELIST_DIRECTORY); };
    r.AddFileToBundleWhitelist = [](const char* path) { AddToWhitelist(WHITELIST_READ, path, WHITELIST_FILE); };
    r.AddDirectoryToSaveWhitelist = [](const char* path) {
        AddToWhitelist(WHITELIST_WRITE, path, WHITELIST_DIRECTORY);
    };
    r.AddFileToSaveWhitelist = [](const char* path) { AddToWhitelist(WHITELIST_WRITE, path, WHITELIST_FILE); };
    r.KIND_NAME_RValue = RValue_KindName;
    r.DsMapAddBool = [](int map, const char* key, bool value) { DS_Map_AddBoolLocked(map, key, value); };
    r.DsMapAddRValue = [](int map, const char* key, RValue* value) { DS_Map_AddValueLocked(map, key, value); };
    r.DestroyDsMap = DS_Map_DestroyIndex;
    r.StructCreate = [](RValue* value) {
        RValue_FreeIfRef(value);
        Struct_CreateObject(value);
    };
    r.StructAddBool = AddTyped<bool, MakeBool>;
    r.StructAddDouble = AddTyped<double, MakeReal>;
    r.StructAddInt = AddTyped<int, MakeInt>;
    r.StructAddRValue = AddTyped<RValue*, MakeCopy>;
    r.StructAddString = AddTyped<const char*, MakeText>;
    r.WhitelistIsDirectoryIn = [](const char* path) { return LoadSave_IsInWhitelistedDir(WHITELIST_READ, path); };
    r.WhiteListIsFilenameIn = [](const char* path) { return LoadSave_IsWhitelisted(WHITELIST_WRITE, path); };
    r.WhiteListAddTo = [](const char* path, bool directory) {
        LoadSave_AddWhitelistEntry(WHITELIST_READ, path, directory ? WHITELIST_DIRECTORY : WHITELIST_FILE);
    };
    r.DirExists = [](const char* path) { return path != nullptr && Directory_Exists(path); };
    r.BufferGetFromGML = Buffer_Get;
    r.BufferTELL = [](Buffer_Standard* buffer) { return buffer != nullptr ? int(buffer->position) : 0; };
    r.BufferGet = [](Buffer_Standard* buffer) { return buffer != nullptr ? buffer->data : nullptr; };
    r.FilePrePend = [] { return GetSaveDirectory().c_str(); };
    r.StructAddInt32 = AddTyped<int32_t, MakeInt32>;
    r.StructAddInt64 = AddTyped<int64_t, MakeInt64>;
    r.StructGetMember = [](RValue* value, const char* name) -> RValue* {
        return RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr ? TBObjectBase_FindMember(value->obj, name)
                                                                          : nullptr;
    };
    r.StructGetKeys = MemberNames;
    r.YYGetStruct = StructArgument;
    r.extOptGetRValue = OptionValue;
    r.extOptGetString = OptionText;
    r.extOptGetReal = OptionNumber;
    r.isRunningFromIDE = [] { return (g_GameData.header.flags & GameFlag_Extension) != 0; };
    r.YYArrayGetLength = [](RValue* value) { return int(Array_Length(value)); };
    r.SpriteAddDownloadSlot = Sprite_AddDownloadSlot;
    return r;
}

const TBRunnerInterface* RunnerInterface()
{
    static const TBRunnerInterface services = MakeInterface();
    return &services;
}

} // namespace

void App_InstallExtensionHooks()
{
    ExtensionHooks& h = g_ExtensionHooks;
    // Native libraries load from the game's folder only, never the writable save area.
    h.libraryFolder = [] {
        const std::string& game = GetGameDirectory();
        if (!game.empty())
            return game;
        const std::string& program = GetExecutablePath();
        return program.substr(0, program.rfind('/') + 1);
    };
    h.runnerInterface = RunnerInterface;
    // A bare instance of the internal object at (0, 0), never in a room,
    // rooted while it runs; the collector takes it afterwards.
    h.temporaryInstance = [] {
        auto* instance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        GC_AddRootObject(instance);
        return static_cast<TBObjectBase*>(instance);
    };
    h.freeTemporaryInstance = [](TBObjectBase* instance) { GC_RemoveRootObject(instance); };
    h.callsOff = [] { return g_CommandLine.extensionCallsOff; };
}
