#include "builtins/extension_builtins.h"

#include "code/extension.h"
#include "core/base64.h"
#include "value/convert.h"
#include "value/array.h"
#include "value/error.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <cstdlib>
#include <vector>

namespace {

// The package named by the first argument, or -1; false (reported) without one.
bool PackageArgument(const char* routine, int argc, RValue* args, int* package)
{
    if (argc < 1) {
        Error_Report("%s() - requires one argument to be passed in", routine);
        return false;
    }
    *package = Extension_FindPackage(RValue_GetStringArg(args, 0));
    return true;
}

// The package the first argument names, with its index; null (the result
// left undefined) when there is none.
const CExtensionPackage* PackageOrUndefined(const char* routine, int argc, RValue* args, int* package, RValue& result)
{
    RValue_Set(&result, KIND_UNDEFINED, 0);
    return PackageArgument(routine, argc, args, package) ? Extension_GetPackage(*package) : nullptr;
}

} // namespace

void Extension_FindOptionValue(int package, const char* option, RValue* result)
{
    RValue_Set(result, KIND_UNDEFINED, 0);
    const CExtensionPackage* p = Extension_GetPackage(package);
    if (p == nullptr)
        return;
    for (const auto& o : p->options) {
        if (o->name != option)
            continue;
        std::vector<char> text(o->value.size() * 3 / 4 + 4, 0);
        Base64_Decode(o->value.c_str(), int(text.size()) - 1, text.data(), false);
        switch (o->kind) {
        case 0: RValue_FromBool(result, std::string(text.data()) == "True"); break;
        case 1: RValue_FromReal(result, double(std::strtof(text.data(), nullptr))); break;
        case 2: RValue_SetString(result, text.data()); break;
        default: break;
        }
        return;
    }
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int package = -1;
    if (PackageArgument("extension_exists", argc, args, &package))
        RValue_FromReal(&result, package >= 0 ? 1 : 0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int package = -1;
    if (const CExtensionPackage* p = PackageOrUndefined("extension_get_version", argc, args, &package, result))
        RValue_SetString(&result, p->version.c_str());
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int package = -1;
    if (const CExtensionPackage* p = PackageOrUndefined("extension_get_option_count", argc, args, &package, result))
        RValue_FromReal(&result, double(p->options.size()));
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int package = -1;
    const CExtensionPackage* p = PackageOrUndefined("extension_get_options", argc, args, &package, result);
    if (p == nullptr)
        return;
    Struct_CreateObject(&result);
    for (const auto& o : p->options) {
        RValue value;
        Extension_FindOptionValue(package, o->name.c_str(), &value);
        result.obj->AddValue(o->name.c_str(), &value, kAttributesScript);
        RValue_FreeIfRef(&value);
    }
}

void F_ExtensionGetOptionNames(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    int package = -1;
    const CExtensionPackage* p = PackageOrUndefined("extension_get_option_names", argc, args, &package, result);
    if (p == nullptr)
        return;
    RValue_Set(&result, KIND_ARRAY, 0);
    result.arr = RefArray_Create();
    int index = 0;
    for (const auto& o : p->options) {
        RValue name;
        RValue_CreateString(&name, o->name.c_str());
        Array_SetOwnedValue(&result, &name, reinterpret_cast<TBObjectBase*>(self), index++);
        RValue_FreeIfRef(&name);
    }
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_Set(&result, KIND_UNDEFINED, 0);
    if (argc < 2) {
        Error_Report("extension_get_option_value() - requires two arguments to be passed in");
        return;
    }
    Extension_FindOptionValue(Extension_FindPackage(RValue_GetStringArg(args, 0)), RValue_GetStringArg(args, 1),
                              &result);
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    const int count = argc > 4 ? RValue_GetInt32Arg(args, 4) : -1;
    if (argc <= 4 || count != argc - 5) {
        Error_Report("Wrong number of arguments to external_define()");
        return;
    }
    if (count > 16) {
        Error_Report("DLL functions can have at most 16 arguments");
        return;
    }
    int text[16] = {};
    for (int i = 0; i < count; ++i)
        text[i] = RValue_GetInt32Arg(args, 5 + i) == 1;
    for (int i = 0; count > 4 && i < count; ++i)
        if (RValue_GetInt32Arg(args, 5 + i) != 0) {
            Error_Report("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
    const std::string file = RValue_GetStringArg(args, 0);
    const std::string function = RValue_GetStringArg(args, 1);
    const int index = DLL_Define(file.c_str(), function.c_str(), count, text, RValue_GetInt32Arg(args, 3) == 1);
    RValue_FromReal(&result, index);
    if (index < 0)
        Error_Report("Error defining an external function.");
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int index = argc > 0 ? RValue_GetInt32Arg(args, 0) : -1;
    if (index < 0) {
        RValue_FromReal(&result, -1);
        return;
    }
    DLL_CallFunction(reinterpret_cast<TBObjectBase*>(self), reinterpret_cast<TBObjectBase*>(other), index, argc - 1,
                     args + 1, &result);
}

void F_ExternalFree(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0);
    if (argc > 0)
        DLL_Free(RValue_GetStringArg(args, 0));
}
