#include "builtins/misc_functions.h"

#include "builtins/date_builtins.h"
#include "builtins/debug_builtins.h"
#include "builtins/event_builtins.h"
#include "builtins/extension_builtins.h"
#include "builtins/gif_recording.h"
#include "builtins/shell_builtins.h"
#include "builtins/variable_builtins.h"
#include "code/builtin_functions.h"
#include "core/command_line.h"
#include "core/game_data.h"

namespace {

void ExternalFunctions_Register()
{
    if (g_CommandLine.steam || (g_GameData.header.flags & GameFlag_NoExternalLibraries))
        return;
    static constexpr BuiltinFunctionDef kRows[] = {
        {"external_define", F_ExternalDefine, -1},
        {"external_call", F_ExternalCall, -1},
        {"external_free", F_ExternalFree, 1},
    };
    BuiltinFunction_RegisterAll(kRows);
}

void ExtensionFunctions_Register()
{
    static constexpr BuiltinFunctionDef kRows[] = {
        {"extension_exists", F_ExtensionExists, 1},
        {"extension_get_version", F_ExtensionGetVersion, 1},
        {"extension_get_options", F_ExtensionGetOptions, 1},
        {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
        {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
        {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
    };
    BuiltinFunction_RegisterAll(kRows);
}

// The group's order: each family's table, with the families that exist
// only for game data of major version 2 or later marked.
constexpr struct {
    void (*registrar)();
    bool newer;
} kMiscOrder[] = {
    {EventFunctions_Register, false},   {ExternalFunctions_Register, false}, {WindowHandleFunctions_Register, false},
    {DebugFunctions_Register, false},   {CallstackFunctions_Register, false}, {GifFunctions_Register, true},
    {AlarmFunctions_Register, false},   {VariableFunctions_Register, false}, {CollectorFunctions_Register, true},
    {ClipboardFunctions_Register, false}, {DateFunctions_Register, false},  {GameSpeedFunctions_Register, false},
    {ExtensionFunctions_Register, false},
};

} // namespace

void MiscFunctions_Register()
{
    for (const auto& family : kMiscOrder)
        if (g_GameData.layeredMode || !family.newer)
            family.registrar();
}
