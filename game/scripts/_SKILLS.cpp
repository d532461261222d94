// _SKILLS: the twelve skill definitions, their texts in the current
// language, and the one active skill shown by the HUD.
#include "state.h"

#include <string>

namespace _SKILLS {

using namespace kit;

namespace {

constexpr int32_t kSkillCount = 12;
constexpr int32_t kNoone = -4;

Value Data(Self self, const Value& id)
{
    return f_ds_list_find_value(self, game::ObjectVar_Get(obj::o_Controller_main, v_skills_list), id);
}

// A text group of the definition in the current language; undefined for a
// skill whose record was missing.
Value Text(Self self, const Value& id, const Var& group)
{
    return game::Language_Text(self, Data(self, id).Get(group));
}

} // namespace

GAME_SCRIPT(skills_set_list) { return game::List_Build(self, kSkillCount, code::ovl_Script_skills_get_struct); }

GAME_SCRIPT(skills_get_struct)
{
    Value r;
    if (!game::Record_Read(self, "SKILLS/", args[0], &r))
        return kNoone;
    auto texts = [&](const Var& group) {
        return game::Struct_Of({{&v_ESP, r.Get(group).Get(v_ESP)}, {&v_ENG, r.Get(group).Get(v_ENG)}});
    };
    return game::Struct_Of({{&v_NAME, texts(v_NAME)}, {&v_DESC, texts(v_DESC)}, {&v_COST, r.Get(v_COST)}});
}

GAME_SCRIPT(skills_get_data) { return Data(self, args[0]); }
GAME_SCRIPT(skills_get_name) { return Text(self, args[0], v_NAME); }
GAME_SCRIPT(skills_get_desc) { return Text(self, args[0], v_DESC); }

// Every owned skill becomes inactive; the skill becomes the active one when
// owned, or granted when forced.
GAME_SCRIPT(skills_set_active)
{
    const Value id = args[0];
    const bool force = Or(args[1], false).Bool();
    Value skills = global[v_Skill].Get();
    for (int32_t i = 0; i < skills.Length(); ++i)
        skills[i] = Greater(skills.At(i), -1) ? 0 : -1;
    for (Self hud : With(obj::o_GUI_HUD))
        hud[v_skill_time] = 0;
    if (Greater(game::Element_Or(skills, id.Int()), -1) || force) {
        skills[id.Int()] = 1;
        for (Self hud : With(obj::o_GUI_HUD)) {
            hud[v_skill_active] = id;
            hud[v_skill_name] = script::skills_get_name(self, other, id);
            hud[v_skill_cost] = Data(self, id).Get(v_COST);
        }
    }
    global[v_Skill] = skills;
    return Value();
}

GAME_GLOBAL_SCRIPT(_SKILLS) {}

} // namespace _SKILLS
