// lib_layers: the first element of a type on a room layer.
#include "game.h"

namespace lib_layers {

using namespace kit;

namespace {

constexpr int32_t kTilemapElement = 5;

} // namespace

// The first element of the type (default tilemap) in the layer's order, else -1.
GAME_SCRIPT(layer_get_element_ids_fixed)
{
    const Value type = Or(args[1], kTilemapElement);
    const Value elements = f_layer_get_all_elements(self, args[0]);
    const int32_t n = script::get_size(self, other, elements).Int();
    for (int32_t i = 0; i < n; ++i) {
        const Value element = elements.At(i);
        if (Equal(f_layer_get_element_type(self, element), type))
            return element;
    }
    return -1;
}

GAME_GLOBAL_SCRIPT(lib_layers) {}

} // namespace lib_layers
