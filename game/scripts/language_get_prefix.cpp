// language_get_prefix: the member name the records keep a language's texts under.
#include "state.h"

namespace language_get_prefix {

using namespace kit;

// 1 "ESP", 2 "FRA", 3 "JAP"; every other index, 0 included, "ENG".
GAME_SCRIPT(language_get_prefix)
{
    const Value language = Or(args[0], global[v_Settings].Get()[v_GAME].Get()[v_language].Get());
    for (int32_t i = 1; i < 4; ++i)
        if (Equal(language, i))
            return game::kLanguagePrefixes[i];
    return game::kLanguagePrefixes[0];
}

GAME_GLOBAL_SCRIPT(language_get_prefix) {}

} // namespace language_get_prefix
