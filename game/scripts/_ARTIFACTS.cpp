// _ARTIFACTS: the 24 artifacts' texts by language, whether any is owned,
// and the artifact information window.
#include "state.h"

#include <string>

namespace _ARTIFACTS {

using namespace kit;

namespace {

constexpr int32_t kArtifactCount = 24;
constexpr int32_t kNoone = -4;

// A text of the artifact in the current language (English where the record
// has none in it); undefined when the artifact's record was missing.
Value Text(Self self, const Value& id, const Var& group)
{
    const Value entry = game::Element_Or(game::ObjectVar_Get(obj::o_Controller_main, v_artifacts_list), id.Int());
    return game::Language_Text(self, entry.Get(group));
}

} // namespace

GAME_SCRIPT(artifact_show_info)
{
    const Value window = f_instance_create_depth(self, 0, 0, -1000, obj::o_GUI_info_artifact);
    if (TBObjectBase* w = window.Target())
        Ref(w, v_ART_ID.Id()).Set(args[0]);
    return window;
}

GAME_SCRIPT(artifact_init)
{
    Value list = game::Array_Filled(kArtifactCount, Value::NewStruct());
    for (int32_t i = 0; i < kArtifactCount; ++i)
        list[i] = script::artifact_get_struct(self, other, i);
    return list;
}

// The record's language objects regrouped by text kind.
GAME_SCRIPT(artifact_get_struct)
{
    Value r;
    if (!game::Record_Read(self, "ARTIFACTS/", args[0], &r))
        return kNoone;
    const Value result = game::Struct_Of(
        {{&v_NAME, Value::NewStruct()}, {&v_DESC_SHORT, Value::NewStruct()}, {&v_DESC_LONG, Value::NewStruct()}});
    const Value languages = script::struct_keys(self, other, r);
    for (int32_t i = 0; i < languages.Length(); ++i) {
        const Value k = languages.At(i);
        const Value texts = f_variable_struct_get(self, r, k);
        for (const Var* group : {&v_NAME, &v_DESC_SHORT, &v_DESC_LONG})
            f_variable_struct_set(self, result.Get(*group), k, texts.Get(*group));
    }
    return result;
}

GAME_SCRIPT(artifact_get_name) { return Text(self, args[0], v_NAME); }
GAME_SCRIPT(artifact_get_desc_short) { return Text(self, args[0], v_DESC_SHORT); }
GAME_SCRIPT(artifact_get_desc_long) { return Text(self, args[0], v_DESC_LONG); }

GAME_SCRIPT(artifact_get_tab_unlocked)
{
    const Value owned = global[v_Artifact].Get();
    for (int32_t i = 0; i < kArtifactCount; ++i)
        if (Greater(game::Element_Or(owned, i), -1))
            return true;
    return false;
}

GAME_GLOBAL_SCRIPT(_ARTIFACTS) {}

} // namespace _ARTIFACTS
