// _QUESTS: the quest definitions read from their records, a quest's fields
// in the current language, the quest tab's lists (filtered, sorted) and
// progress with its banner.
#include "state.h"

#include <cmath>
#include <string>

namespace _QUESTS {

using namespace kit;

namespace {

constexpr int32_t kQuestCount = 100;
constexpr int32_t kNoone = -4;

Value Progress(int32_t id) { return game::Element_Or(global[v_flags_quests].Get(), id); }

} // namespace

GAME_SCRIPT(quests_set_list) { return game::List_Build(self, kQuestCount, code::ovl_Script_quests_get_struct); }

// Records group texts by language; the definition regroups them by field.
// A record that is missing or no JSON object leaves -4.
GAME_SCRIPT(quests_get_struct)
{
    Value r;
    if (!game::Record_Read(self, "QUESTS/", args[0], &r))
        return kNoone;
    auto texts = [&](const Var& field) {
        return game::Struct_Of({{&v_ESP, r.Get(v_ESP).Get(field)}, {&v_ENG, r.Get(v_ENG).Get(field)}});
    };
    return game::Struct_Of({{&v_NAME, texts(v_NAME)}, {&v_DESC, texts(v_DESC)}, {&v_NPC, r.Get(v_NPC)},
                            {&v_LVL, r.Get(v_LVL)}, {&v_MAIN, r.Get(v_MAIN)}});
}

// For an id outside 0 to 99 the answer is the same as for an id without a record.
GAME_SCRIPT(quests_get_data)
{
    const Value id = args[0];
    const std::string key = args[1].Text();
    const Value entry =
        f_ds_list_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_quests_list), id);
    if (entry.IsStruct()) {
        Value v = f_variable_struct_get(self, entry, args[1]);
        if (key == "NAME" || key == "DESC")
            v = game::Language_Text(self, v);
        return v;
    }
    if (key == "MAIN")
        return std::fabs(std::fmod(id.Real(), 10)) < 0.00001 ? 1 : 0;
    return "NO INFO FROM QUEST " + f_string(self, id).Text();
}

GAME_SCRIPT(quests_get_id_all)
{
    const Value state = Or(args[0], kNoone), sort = Or(args[1], kNoone), main = Or(args[2], kNoone);
    Value list = f_ds_list_create(self);
    f_ds_list_clear(self, list);
    for (int32_t i = 0; i < kQuestCount; ++i) {
        const Value p = Progress(i);
        if (Equal(state, kNoone) ? Greater(p, -1) : Equal(Value(std::floor(p.Real())), state))
            f_ds_list_add(self, list, i);
    }
    // The sort and the filter each make a new list; the one it replaces goes.
    const auto replace = [self](Value& current, const Value& made) {
        f_ds_list_destroy(self, current);
        current = made;
    };
    if (!Equal(sort, kNoone))
        replace(list, script::quests_sort(self, other, list, sort));
    if (!Equal(main, kNoone))
        replace(list, script::quests_filter(self, other, list, main));
    return list;
}

// By progress to the hundredth (a half to the even neighbour), equal
// progress keeping the list's order; progress outside 0 to 1 is left out.
GAME_SCRIPT(quests_sort)
{
    const Value list = args[0];
    const bool ascending = args[1].Bool();
    const Value out = f_ds_list_create(self);
    const int32_t n = f_ds_list_size(self, list).Int();
    for (int32_t step = 0; step <= 100; ++step) {
        const int32_t p = ascending ? step : 100 - step;
        for (int32_t j = 0; j < n; ++j) {
            const Value id = f_ds_list_find_value(self, list, j);
            if (f_round(self, Progress(id.Int()).Real() * 100).Real() == p)
                f_ds_list_add(self, out, id);
        }
    }
    return out;
}

GAME_SCRIPT(quests_filter)
{
    const Value list = args[0];
    const Value out = f_ds_list_create(self);
    for (int32_t i = 0; i < f_ds_list_size(self, list).Int(); ++i) {
        const Value id = f_ds_list_find_value(self, list, i);
        if (Equal(script::quests_get_data(self, other, id, "MAIN"), args[1]))
            f_ds_list_add(self, out, id);
    }
    return out;
}

GAME_SCRIPT(quest_set_value)
{
    const Value id = args[0], value = args[1];
    if (Or(args[2], true).Bool()) {
        const Value banner = f_instance_create_depth(self, 0, 0, -990, obj::o_vfx_quest_update,
                                                     game::Struct_Of({{&v_QUEST_ID, id}, {&v_UPDATE_STATUS, value}}));
        (void)banner;
    }
    Value flags = global[v_flags_quests].Get();
    flags[id.Int()] = value;
    global[v_flags_quests] = flags;
    return Value();
}

GAME_SCRIPT(quest_get_tab_unlocked)
{
    for (int32_t i = 0; i < kQuestCount; ++i)
        if (Greater(Progress(i), -1))
            return true;
    return false;
}

GAME_GLOBAL_SCRIPT(_QUESTS) {}

} // namespace _QUESTS
