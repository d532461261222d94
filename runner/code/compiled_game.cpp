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
    // Compared here, a character at a time: every code entry made asks, and
    // two library compares were most of an event entry's making at the load.
    const auto startsWith = [](const char* text, const char* prefix) {
        for (; *prefix != '\0'; ++text, ++prefix)
            if (*text != *prefix)
                return false; // a text that ends first differs at its terminator
        return true;
    };
    return name != nullptr && startsWith(name, "ovl_") &&
           (startsWith(name + 4, "Script") || startsWith(name + 4, "GlobalScript"));
}

const CompiledScriptEntry* CompiledScript_Get(int codeIndex)
{
    const CompiledGameInfo* g = g_pCompiledGameInfo;
    if (g == nullptr || codeIndex < 0 || codeIndex >= g->scriptCount)
        return nullptr;
    return &g->scripts[codeIndex];
}
