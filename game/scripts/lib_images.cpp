// lib_images: playing a range of a sprite's frames in a loop.
#include "game.h"

namespace lib_images {

using namespace kit;

// The next index from image_index + speed; at or past last, exactly first
// (not first plus what went past). The caller assigns it.
GAME_SCRIPT(image_loop_index)
{
    const Value next = self[v_image_index].Get() + args[2];
    return Less(f_floor(self, next), args[1]) ? next : args[0];
}

GAME_GLOBAL_SCRIPT(lib_images) {}

} // namespace lib_images
