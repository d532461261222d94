// o_Controller_cutscenes: the one cutscene prompt controller. Its user
// event 15 puts every prompt field back to its rest value (cutscene_start
// runs it before a new prompt).
#include "state.h"

using namespace kit;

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
