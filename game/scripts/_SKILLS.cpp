// _SKILLS: the twelve skill definitions, their texts in the current
// language, and the one active skill shown by the HUD.
#include "state.h"

#include <string>

using namespace kit;

namespace {

Builtin f_ds_list_create{"ds_list_create"}, f_ds_list_set{"ds_list_set"}, f_ds_list_find_value{"ds_list_find_value"},
    f_variable_struct_get{"variable_struct_get"}, f_string{"string"}, f_file_exists{"file_exists"};
BuiltinVar v_working_directory{"working_directory"};
Var v_skills_list{"skills_list"}, v_Skill{"Skill"}, m_NAME{"NAME"}, m_DESC{"DESC"}, m_COST{"COST"}, m_ESP{"ESP"},
    m_ENG{"ENG"}, h_skill_active{"skill_active"}, h_skill_name{"skill_name"}, h_skill_cost{"skill_cost"},
    h_skill_time{"skill_time"};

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
    return f_variable_struct_get(self, Data(self, id).Get(group),
                                 Call(code::ovl_Script_language_get_prefix, self, self));
}

} // namespace

GAME_SCRIPT(skills_set_list) { return game::List_Build(self, kSkillCount, code::ovl_Script_skills_get_struct); }

GAME_SCRIPT(skills_get_struct)
{
    Value r;
    if (!game::Record_Read(self, "SKILLS/", args[0], &r))
        return kNoone;
    auto texts = [&](const Var& group) {
        return game::Struct_Of({{&m_ESP, r.Get(group).Get(m_ESP)}, {&m_ENG, r.Get(group).Get(m_ENG)}});
    };
    return game::Struct_Of({{&m_NAME, texts(m_NAME)}, {&m_DESC, texts(m_DESC)}, {&m_COST, r.Get(m_COST)}});
}

GAME_SCRIPT(skills_get_data) { return Data(self, args[0]); }
GAME_SCRIPT(skills_get_name) { return Text(self, args[0], m_NAME); }
GAME_SCRIPT(skills_get_desc) { return Text(self, args[0], m_DESC); }

// Every owned skill becomes inactive; the skill becomes the active one when
// owned, or granted when forced.
GAME_SCRIPT(skills_set_active)
{
    const Value id = args[0];
    const bool force = Or(args[1], false).Bool();
    Value skills = global[v_Skill].Get();
    for (int32_t i = 0; i < skills.Length(); ++i)
        skills.Set(i, Greater(skills.At(i), -1) ? 0 : -1);
    for (Self hud : With(obj::o_GUI_HUD))
        hud[h_skill_time] = 0;
    if (Greater(game::Element_Or(skills, id.Int()), -1) || force) {
        skills.Set(id.Int(), 1);
        for (Self hud : With(obj::o_GUI_HUD)) {
            hud[h_skill_active] = id;
            hud[h_skill_name] = Call(code::ovl_Script_skills_get_name, self, other, id);
            hud[h_skill_cost] = Data(self, id).Get(m_COST);
        }
    }
    global[v_Skill] = skills;
    return Value();
}

GAME_GLOBAL_SCRIPT(_SKILLS)
{
    Globals_Bind({{"skills_set_list", ovl_Script_skills_set_list},
                  {"skills_get_struct", ovl_Script_skills_get_struct},
                  {"skills_get_data", ovl_Script_skills_get_data},
                  {"skills_get_name", ovl_Script_skills_get_name},
                  {"skills_get_desc", ovl_Script_skills_get_desc},
                  {"skills_set_active", ovl_Script_skills_set_active}});
    return Value();
}
