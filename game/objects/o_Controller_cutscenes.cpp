// o_Controller_cutscenes: the one cutscene prompt controller. Its user
// event 15 puts every prompt field back to its rest value (cutscene_start
// runs it before a new prompt).
#include "state.h"

using namespace kit;

namespace {

BuiltinVar v_depth{"depth"};
Var v_ON{"ON"}, v_KEY{"KEY"}, v_KEY_TYPE{"KEY_TYPE"}, v_NEXT_EVENT_ID{"NEXT_EVENT_ID"}, v_KEY_X{"KEY_X"},
    v_KEY_Y{"KEY_Y"}, v_KEY_INDEX{"KEY_INDEX"}, v_KEY_MASH_VALUE{"KEY_MASH_VALUE"}, v_KEY_MASH_MIN{"KEY_MASH_MIN"},
    v_KEY_MASH_FALL_FACTOR{"KEY_MASH_FALL_FACTOR"}, v_KEY_HOLD_VALUE{"KEY_HOLD_VALUE"}, v_TIMER_MAX{"TIMER_MAX"},
    v_TIMER{"TIMER"}, v_TIMER_ON{"TIMER_ON"}, v_TIMER_VISIBLE{"TIMER_VISIBLE"}, v_LOSE_EVENT_ID{"LOSE_EVENT_ID"},
    v_CHOICE_ID{"CHOICE_ID"}, v_CHOICE_TEXT{"CHOICE_TEXT"}, v_CHOICE_EVENT{"CHOICE_EVENT"},
    v_CHOICE_KEY_SELECTED{"CHOICE_KEY_SELECTED"}, v_CHOICE_LOCK{"CHOICE_LOCK"}, v_keycheck_t{"keycheck_t"};

} // namespace

GAME_EVENT(o_Controller_cutscenes, Other_25)
{
    self[v_depth] = -1000;
    self[v_ON] = false;
    self[v_KEY] = -1;
    self[v_KEY_TYPE] = -1;
    self[v_NEXT_EVENT_ID] = -1;
    self[v_KEY_X] = 0;
    self[v_KEY_Y] = 0;
    self[v_KEY_INDEX] = 0;
    self[v_KEY_MASH_VALUE] = 50;
    self[v_KEY_MASH_MIN] = 0;
    self[v_KEY_MASH_FALL_FACTOR] = 1;
    self[v_KEY_HOLD_VALUE] = 0;
    self[v_TIMER_MAX] = -1;
    self[v_TIMER] = -1;
    self[v_TIMER_ON] = false;
    self[v_TIMER_VISIBLE] = true;
    self[v_LOSE_EVENT_ID] = -1;
    self[v_CHOICE_ID] = -4;
    self[v_CHOICE_TEXT] = game::Arr({"", "", "", ""});
    self[v_CHOICE_EVENT] = game::Arr({-1, -1, -1, -1});
    self[v_CHOICE_KEY_SELECTED] = -1;
    self[v_CHOICE_LOCK] = false;
    self[v_keycheck_t] = 0;
}
