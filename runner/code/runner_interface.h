// The table of runner services handed to every native extension library at
// binding time (its TBExtensionInitialise export receives the table's address
// and size). The layout is fixed: pointer-sized slots in this order, new ones
// only appended, so a library built against an older header keeps working.
// Values, structs and buffers are opaque to the library: it reaches them only
// through these services. Plain C types, so the header serves C libraries too.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;
struct TBObjectBase;
struct HTTP_REQ_CONTEXT;
struct Buffer_Standard;

struct TBRunnerInterface {
    // 0-3: consoles and errors
    void (*DebugConsoleOutput)(const char* format, ...);
    void (*ReleaseConsoleOutput)(const char* format, ...);
    void (*ShowMessage)(const char* text);
    void (*YYError)(const char* format, ...);
    // 4-7: memory
    void* (*YYAlloc)(int size);
    void* (*YYRealloc)(void* block, int size);
    void (*YYFree)(const void* block);
    const char* (*YYStrDup)(const char* text);
    // 8-16: argument readers (argument array, index)
    bool (*YYGetBool)(const RValue* args, int index);
    float (*YYGetFloat)(const RValue* args, int index);
    double (*YYGetReal)(const RValue* args, int index);
    int32_t (*YYGetInt32)(const RValue* args, int index);
    uint32_t (*YYGetUint32)(const RValue* args, int index);
    int64_t (*YYGetInt64)(const RValue* args, int index);
    void* (*YYGetPtr)(const RValue* args, int index);
    intptr_t (*YYGetPtrOrInt)(const RValue* args, int index);
    const char* (*YYGetString)(const RValue* args, int index);
    // 17-24: value services
    bool (*BOOL_RValue)(const RValue* value);
    double (*REAL_RValue)(const RValue* value);
    void* (*PTR_RValue)(const RValue* value);
    int64_t (*INT64_RValue)(const RValue* value);
    int32_t (*INT32_RValue)(const RValue* value);
    int (*HASH_RValue)(const RValue* value);
    // Stores `value` into `target`, or into element `index` when target holds an array.
    void (*SET_RValue)(RValue* target, RValue* value, TBObjectBase* self, int index);
    // Reads `source`, or element `index` when it holds an array; false when there is none.
    bool (*GET_RValue)(RValue* out, RValue* source, TBObjectBase* self, int index);
    // 25-29
    void (*COPY_RValue)(RValue* target, const RValue* source);
    int (*KIND_RValue)(const RValue* value);
    void (*FREE_RValue)(RValue* value);
    void (*YYCreateString)(RValue* value, const char* text);
    void (*YYCreateArray)(RValue* value, int count, const double* numbers);
    // 30-32: scripts and functions by name
    int (*Script_Find_Id)(const char* name);
    void* reserved31;
    bool (*Code_Function_Find)(const char* name, int* id);
    // 33-37: HTTP; completion (record, user data, async map out) answers the event subtype
    int32_t (*HTTP_Get)(const char* url, int32_t (*completion)(HTTP_REQ_CONTEXT*, void*, int32_t*),
                        void (*cleanup)(HTTP_REQ_CONTEXT*), void* userData);
    int32_t (*HTTP_Post)(const char* url, const char* body, int32_t (*completion)(HTTP_REQ_CONTEXT*, void*, int32_t*),
                         void (*cleanup)(HTTP_REQ_CONTEXT*), void* userData);
    int32_t (*HTTP_Request)(const char* url, const char* method, const char* headers, const char* body,
                            int32_t (*completion)(HTTP_REQ_CONTEXT*, void*, int32_t*),
                            void (*cleanup)(HTTP_REQ_CONTEXT*), void* userData, int32_t bodySize);
    int32_t (*ASYNCFunc_SpriteAdd)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncMap);
    void (*ASYNCFunc_SpriteCleanup)(HTTP_REQ_CONTEXT* record);
    // 38: a new sprite from RGBA pixels (frames side by side); its index, or -1
    int32_t (*AddSpriteFromPixels)(const uint8_t* rgba, int width, int height, int frames, int xorigin, int yorigin);
    // 39-40: time in microseconds, sleep in milliseconds
    int64_t (*Timing_Time)();
    void (*Timing_Sleep)(int64_t milliseconds, bool precise);
    // 41-44: named locks
    void* (*YYNamedLockCreate)(const char* name);
    void (*YYNamedLockDestroy)(void* lock);
    bool (*YYNamedLockEnter)(void* lock);
    void (*YYNamedLockLeave)(void* lock);
    // 45-50: asynchronous events and maps
    void (*CreateAsyncEventWithDSMap)(int map, int subtype);
    void (*CreateAsyncEventWithDSMapAndBuffer)(int map, int buffer, int subtype);
    int (*CreateDsMap)(int pairs, ...);
    bool (*DsMapAddDouble)(int map, const char* key, double value);
    bool (*DsMapAddString)(int map, const char* key, const char* value);
    bool (*DsMapAddInt64)(int map, const char* key, int64_t value);
    // 51-55: buffers and counters
    bool (*BufferGetContent)(int buffer, void** data, int* size);
    int (*BufferWriteContent)(int buffer, int offset, const void* data, int size, bool grow, bool wrap);
    int (*CreateBuffer)(int size, int type, int alignment);
    volatile int* pLiveConnection;
    int* pHTTP_ID;
    // 56-60: data structures
    int (*DsListCreate)();
    void (*DsMapAddList)(int map, const char* key, int list);
    void (*DsListAddMap)(int list, int map);
    void (*DsMapClear)(int map);
    void (*DsListClear)(int list);
    // 61-66: files and base64
    bool (*BundleFileExists)(const char* name);
    bool (*BundleFileName)(char* out, int size, const char* name);
    bool (*SaveFileExists)(const char* name);
    bool (*SaveFileName)(char* out, int size, const char* name);
    bool (*Base64Encode)(const void* data, size_t length, void* out, size_t outSize);
    void (*DsListAddInt64)(int list, int64_t value);
    // 67-70: file whitelists
    void (*AddDirectoryToBundleWhitelist)(const char* path);
    void (*AddFileToBundleWhitelist)(const char* path);
    void (*AddDirectoryToSaveWhitelist)(const char* path);
    void (*AddFileToSaveWhitelist)(const char* path);
    // 71-74
    const char* (*KIND_NAME_RValue)(const RValue* value);
    void (*DsMapAddBool)(int map, const char* key, bool value);
    void (*DsMapAddRValue)(int map, const char* key, RValue* value);
    void (*DestroyDsMap)(int map);
    // 75-80: structs
    void (*StructCreate)(RValue* value);
    void (*StructAddBool)(RValue* value, const char* name, bool member);
    void (*StructAddDouble)(RValue* value, const char* name, double member);
    void (*StructAddInt)(RValue* value, const char* name, int member);
    void (*StructAddRValue)(RValue* value, const char* name, RValue* member);
    void (*StructAddString)(RValue* value, const char* name, const char* member);
    // 81-84: whitelist tests, directories
    bool (*WhitelistIsDirectoryIn)(const char* path);
    bool (*WhiteListIsFilenameIn)(const char* path);
    void (*WhiteListAddTo)(const char* path, bool directory);
    bool (*DirExists)(const char* path);
    // 85-88: buffer objects, the save folder
    Buffer_Standard* (*BufferGetFromGML)(int buffer);
    int (*BufferTELL)(Buffer_Standard* buffer);
    unsigned char* (*BufferGet)(Buffer_Standard* buffer);
    const char* (*FilePrePend)();
    // 89-93: more struct services
    void (*StructAddInt32)(RValue* value, const char* name, int32_t member);
    void (*StructAddInt64)(RValue* value, const char* name, int64_t member);
    RValue* (*StructGetMember)(RValue* value, const char* name);
    int (*StructGetKeys)(RValue* value, const char** names, int* count);
    RValue* (*YYGetStruct)(RValue* args, int index);
    // 94-98: extension options, the header flag, array length
    void (*extOptGetRValue)(RValue* result, const char* extension, const char* option);
    const char* (*extOptGetString)(const char* extension, const char* option);
    double (*extOptGetReal)(const char* extension, const char* option);
    bool (*isRunningFromIDE)();
    int (*YYArrayGetLength)(RValue* value);
    // 99: a download of the library's own into a new sprite: appends the slot
    // (its name found by name), writes its index and answers the user data for
    // HTTP_Get with ASYNCFunc_SpriteAdd and ASYNCFunc_SpriteCleanup (flags:
    // bit 0 precise, 1 remove background, 2 smooth, 3 preload)
    void* (*SpriteAddDownloadSlot)(int32_t* index, int32_t xorigin, int32_t yorigin, int32_t frames, uint32_t flags);
};

inline constexpr size_t kRunnerInterfaceSlots = 100;
static_assert(sizeof(TBRunnerInterface) == kRunnerInterfaceSlots * sizeof(void*), "one pointer per slot");
