// The fixture of the file-group tests: the sandbox's folders, the group
// registered into an empty built-in table, script errors thrown.
#pragma once

#include "ds_support.h"
#include "sandbox_support.h"

#include "data/file_builtins.h"

class FileTest : public Sandbox {
protected:
    void SetUp() override
    {
        Sandbox::SetUp();
        DS_FreeTables();
        BuiltinFunction_FreeTable();
        File_RegisterFunctions();
    }
    void TearDown() override
    {
        File_CloseAll();
        BuiltinFunction_FreeTable();
        DS_FreeTables();
        Sandbox::TearDown();
    }

    static DsValue Call(const char* name, std::initializer_list<DsValue> args = {}) { return CallByName(name, args); }
    // The message of the script error the call raises; "" when none.
    static std::string Raised(const char* name, std::initializer_list<DsValue> args = {})
    {
        return RaisedMessage([&] { CallByName(name, args); });
    }

    ReporterState reporter_;
};
