// _OTHER_FUNCTIONS: the drawing library's small helpers. The list filler is
// written; the drawing routines stay on the table's placeholder.
#include "state.h"

using namespace kit;

// A new list of `size` copies of the value (none for a size of 0 or less).
GAME_SCRIPT(ds_list_fill)
{
    const Value list = f_ds_list_create(self);
    for (int32_t i = 0; Less(i, args[0]); ++i)
        f_ds_list_set(self, list, i, args[1]);
    return list;
}
