// _FONTS: the font of a text role, with a font set of its own for Japanese.
#include "state.h"

namespace _FONTS {

using namespace kit;

namespace {

struct RoleFonts {
    double role;
    int32_t other, japanese;
};
// The last row is every other role's, 0 included.
const RoleFonts kRoles[] = {{1, fnt::font_4, fnt::font_3}, {2, fnt::font_5, fnt::font_2},
                            {3, fnt::font_0, fnt::font_2}, {4, fnt::font_9, fnt::font_2}};
const RoleFonts kGeneral = {0, fnt::font_1, fnt::font_2};

} // namespace

GAME_SCRIPT(font_get)
{
    const bool japanese =
        args[1].IsUndefined() ? script::language_get_prefix(self, other).Text() == "JAP" : args[1].Bool();
    RoleFonts pick = kGeneral;
    for (const RoleFonts& r : kRoles)
        if (Equal(args[0], r.role)) {
            pick = r;
            break;
        }
    return japanese ? pick.japanese : pick.other;
}

GAME_GLOBAL_SCRIPT(_FONTS)
{
}

} // namespace _FONTS
