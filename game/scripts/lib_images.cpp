// lib_images: playing a range of a sprite's frames in a loop.
#include "game_index.h"
#include "kit/kit.h"

using namespace kit;

namespace {

Builtin f_floor{"floor"};
BuiltinVar v_image_index{"image_index"};

} // namespace

// The next index from image_index + speed; at or past last, exactly first
// (not first plus what went past). The caller assigns it.
GAME_SCRIPT(image_loop_index)
{
    const Value next = self[v_image_index].Get() + args[2];
    return Less(f_floor(self, next), args[1]) ? next : args[0];
}

GAME_GLOBAL_SCRIPT(lib_images)
{
    Globals_Bind({{"image_loop_index", ovl_Script_image_loop_index}});
    return Value();
}
