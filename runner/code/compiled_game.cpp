#include "code/compiled_game.h"

#include <cstring>

CompiledGameInfo* g_pCompiledGameInfo = nullptr;

namespace {

CompiledName* const kNoNames[] = {nullptr};
const CompiledGameInfo kEmptyGame = {nullptr, 0, 0, 0, 0, kNoNames, kNoNames, nullptr, nullptr};
const CompiledGameInfo* g_Linked = &kEmptyGame;

} // namespace

void CompiledGame_Link(const CompiledGameInfo* game)
{
    g_Linked = game != nullptr ? game : &kEmptyGame;
}

void InitCompiledGameInfo(CompiledGameInfo* info)
{
    *info = *g_Linked;
    if (info->variables == nullptr)
        info->variables = kNoNames;
    if (info->functions == nullptr)
        info->functions = kNoNames;
    if (info->scripts == nullptr)
        info->scriptCount = 0;
    info->callStackHead = &g_pCallStack;
}

bool CompiledScript_IsScriptStyle(const char* name)
{
    return name != nullptr &&
           (std::strncmp(name, "ovl_Script", 10) == 0 || std::strncmp(name, "ovl_GlobalScript", 16) == 0);
}

const CompiledScriptEntry* CompiledScript_Get(int codeIndex)
{
    const CompiledGameInfo* g = g_pCompiledGameInfo;
    if (g == nullptr || codeIndex < 0 || codeIndex >= g->scriptCount)
        return nullptr;
    return &g->scripts[codeIndex];
}
