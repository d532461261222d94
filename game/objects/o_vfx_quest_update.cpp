// o_vfx_quest_update: the banner that tells a quest started, ended or moved
// on. Its title fades in over a faint backdrop, then the quest's name below
// it; it holds two and a half seconds, fades out and goes. The quest's id
// and new progress value come as start values from quest_set_value.
#include "state.h"

namespace o_vfx_quest_update {

using namespace kit;

namespace {

constexpr int64_t kAppearing = 27, kOpen = 3, kClosing = 28;
constexpr int32_t kAmber = 46076, kDarkRed = 2097280, kWhite = 16777215, kNavy = 1967879;
constexpr double kX = 192;

// The title by the quest's new value: 0 started, 1 ended, any other moved on.
const char* Title_Key(const Value& status)
{
    if (Equal(status, 0))
        return "UI_QUEST_START";
    if (Equal(status, 1))
        return "UI_QUEST_END";
    return "UI_QUEST_UPDATED";
}

Value Alpha(Self self, int32_t i) { return self[v_alpha].Get().At(i); }
void Alpha_Set(Self self, int32_t i, const Value& v)
{
    Value alpha = self[v_alpha].Get();
    alpha[i] = v;
    self[v_alpha] = alpha;
}

} // namespace

GAME_EVENT(o_vfx_quest_update, PreCreate_0)
{
    f_event_inherited(self);
    self[v_QUEST_ID] = 0;
    self[v_UPDATE_STATUS] = 0;
}

GAME_EVENT(o_vfx_quest_update, Create_0)
{
    self[v_depth] = -1000;
    self[v_state] = Value(kAppearing);
    self[v_alpha] = game::Arr({0, 0});
    self[v_text_title] = script::common_get(self, other, Title_Key(self[v_UPDATE_STATUS].Get()));
    self[v_text_quest_name] = script::quests_get_data(self, other, self[v_QUEST_ID].Get(), "NAME");
    self[v_t] = 0;
}

GAME_EVENT(o_vfx_quest_update, Step_0)
{
    const Value state = self[v_state].Get();
    if (Equal(state, kAppearing)) {
        Alpha_Set(self, 0, Alpha(self, 0) + Value(0.025));
        if (GreaterEq(Alpha(self, 0), 1))
            self[v_state] = Value(kOpen);
    } else if (Equal(state, kOpen)) {
        self[v_t] += 1;
        Alpha_Set(self, 1, f_clamp(self, Alpha(self, 1) + Value(0.025), 0, 1));
        if (GreaterEq(self[v_t].Get(), global[v_room_speed].Get() * Value(2.5)))
            self[v_state] = Value(kClosing);
    } else if (Equal(state, kClosing)) {
        Alpha_Set(self, 0, Alpha(self, 0) - Value(0.01));
        Alpha_Set(self, 1, Alpha(self, 1) - Value(0.01));
        if (LessEq(Alpha(self, 0), 0))
            script::del(self, other);
    }
}

// The title rises as it fades in, the name sinks into place below it.
GAME_EVENT(o_vfx_quest_update, Draw_64)
{
    const Value title = Alpha(self, 0), name = Alpha(self, 1);
    script::GUI_init(self, other);
    f_draw_set_halign(self, 1);
    f_draw_set_alpha(self, title / Value(4));
    f_draw_sprite(self, spr::s_quest_banner, 0, kX, 66);
    f_draw_set_alpha(self, title);
    f_draw_set_valign(self, 2);
    f_draw_set_font(self, script::font_get(self, other, 4));
    script::draw_text_shadow(self, other, kX, Value(68) - Value(5) * title, self[v_text_title].Get(), kAmber, 1,
                             kDarkRed);
    f_draw_set_alpha(self, name);
    f_draw_set_valign(self, 0);
    f_draw_set_font(self, script::font_get(self, other, 0));
    script::draw_text_shadow(self, other, kX, Value(61) + Value(5) * name, self[v_text_quest_name].Get(), kWhite, 1,
                             kNavy);
    f_draw_set_alpha(self, 1);
}

} // namespace o_vfx_quest_update
