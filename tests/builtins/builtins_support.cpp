#include "builtins_support.h"

#include "builtins/method_builtins.h"

namespace builtintest {

void RegisterMethodRows()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"tbAsm", F_TbAsm, 1},
        {"method", F_Method, 2},
        {"method_get_index", F_MethodGetIndex, 1},
        {"method_get_self", F_MethodGetSelf, 1},
        {"method_call", F_MethodCall, -1},
        {"weak_ref_create", F_WeakRefCreate, 1},
        {"weak_ref_alive", F_WeakRefAlive, 1},
        {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
    };
    BuiltinFunction_RegisterAll(kRows);
    Method_InstallHooks();
}

} // namespace builtintest
