// Extension packages and the external library functions behind them: the
// package table read from the game data, the extension function ids (500000
// and up for the game's code), the table of external functions that
// external_define fills, and the calls into native libraries with numbers
// and texts. Libraries load from the game's folder only (the hook below);
// libraries linked into the program itself are registered by name and serve
// a package whose file names them, before any file is looked for.
#pragma once

#include "code/game_image.h"
#include "code/hashed_name.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;
struct TBObjectBase;

struct CExtensionFunction {
    virtual ~CExtensionFunction() = default;
    std::string name;         // the name the game's code calls
    std::string externalName; // the symbol looked up in the library
    int32_t callKind = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;
    int32_t argumentKinds[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}; // 1: text
    int32_t resultKind = 2;
    int32_t package = -1;
};

struct CExtensionFile {
    virtual ~CExtensionFile() = default;
    std::string name;
    int32_t kind = 0;
    std::string initialise;
    std::string finalise;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
};

struct CExtensionOption {
    virtual ~CExtensionOption() = default;
    std::string name;
    std::string value; // base64 of the value text
    int32_t kind = 0;  // 0 bool, 1 number, 2 text
};

struct CExtensionPackage {
    virtual ~CExtensionPackage() = default;
    std::string identity;
    std::string name;
    std::string version;
    std::string fourth;
    std::vector<std::unique_ptr<CExtensionFile>> files;
    std::vector<std::unique_ptr<CExtensionOption>> options;

    const CExtensionFunction* FindFunction(const char* name) const;
    const CExtensionFile* GetFile(int index) const;
};

struct TBRunnerInterface;

// What the start-up gives the extension tables: where native libraries load
// from (the game's folder), the runner services handed to each library, the
// temporary instance that initialisation and finalisation run in, and the
// "-ext" switch (calls of native functions then leave 0 and call nothing).
struct ExtensionHooks {
    std::string (*libraryFolder)() = nullptr;
    const TBRunnerInterface* (*runnerInterface)() = nullptr;
    TBObjectBase* (*temporaryInstance)() = nullptr;
    void (*freeTemporaryInstance)(TBObjectBase* instance) = nullptr;
    bool (*callsOff)() = nullptr;
};
extern ExtensionHooks g_ExtensionHooks;

// A library linked into the program: its file name as packages and
// external_define give it, and its exported symbols.
struct InProcessSymbol {
    const char* name;
    void* address;
};
void Extension_RegisterInProcess(const char* file, const InProcessSymbol* symbols, int count);

// Reads the package table from an EXTN chunk body. False, with the reason,
// for a record that leaves the file or a second EXTN chunk.
bool Extension_LoadPackages(const GameDataSpan& chunk, const GameDataImage& image, std::string* error);
// Binds every package function to its external function.
void Extension_DefineFunctions();
// Empties the package and external-function tables (a new game, tests).
void Extension_Reset();

int Extension_PackageCount();
const CExtensionPackage* Extension_GetPackage(int index);
// The index of the first package of that name, or -1.
int Extension_FindPackage(const char* name);

// The id of the extension function of that name (searched package by
// package), or -1.
int Extension_FindFunction(const char* name);
int Extension_FindFunction(const HashedName& name); // the same, the name hashed already
// 0 when `index` is a bound extension function, else -1.
int Extension_FunctionKind(int index);
void Extension_CallExternal(int index, TBObjectBase* self, TBObjectBase* other, int argc, RValue* args, RValue* result);

// Each file's initialisation (finalisation) function, once per game: the
// script "ovl_Script_<name>" when the game has one, else the package's
// function of that name; false when neither exists or the script fails.
bool Extension_Initialize();
bool Extension_Finalize();

// external_define: the index of the external function, or -1 (reported).
int DLL_Define(const char* file, const char* function, int argc, const int* textArgs, bool textResult);
// external_call: the result is the number 0 unless the call is made.
void DLL_CallFunction(TBObjectBase* self, TBObjectBase* other, int index, int argc, RValue* args, RValue* result);
// external_free: unloads the library of that file name.
void DLL_Free(const char* file);
