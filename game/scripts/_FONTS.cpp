// _FONTS: the font of a text role, with its own set for Japanese.
#include "game.h"

#include <cmath>

using namespace kit;

namespace {

struct FontRole {
    int32_t role;
    int32_t font;
    int32_t japanese;
};
// Any other role is general text.
const FontRole kRoles[] = {{1, 4, 3}, {2, 5, 2}, {3, 0, 2}, {4, 9, 2}};
const FontRole kGeneral = {0, 1, 2};

} // namespace

GAME_SCRIPT(font_get)
{
    const bool japanese =
        args[1].IsUndefined() ? Equal(script::language_get_prefix(self, other), "JAP") : args[1].Bool();
    const FontRole* row = &kGeneral;
    for (const FontRole& r : kRoles)
        if (std::fabs(args[0].Real() - r.role) <= 0.00001)
            row = &r;
    return japanese ? row->japanese : row->font;
}

GAME_GLOBAL_SCRIPT(_FONTS) {}
