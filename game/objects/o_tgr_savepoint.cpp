// o_tgr_savepoint: the save point's trigger. Used while the save book rests
// closed, it opens the book and the save-point menu and takes the player's
// control and the HUD away; its own sprite shows only while the book is closed.
#include "state.h"

namespace o_tgr_savepoint {

using namespace kit;

namespace {

constexpr double kClosed = 3, kOpening = 27;

bool BookClosed() { return Equal(game::ObjectVar_Get(obj::o_sp_book, v_state), kClosed); }

} // namespace

GAME_EVENT(o_tgr_savepoint, Other_10)
{
    if (!BookClosed())
        return;
    game::ObjectVar_Set(obj::o_sp_book, v_state, kOpening);
    script::player_set_can_move(self, other, false);
    script::HUD_set_visible(self, other, false);
    f_instance_create_depth(self, 0, 0, -1000, obj::o_sp_menu);
}

GAME_EVENT(o_tgr_savepoint, Draw_0)
{
    if (BookClosed())
        f_event_inherited(self);
}

} // namespace o_tgr_savepoint
