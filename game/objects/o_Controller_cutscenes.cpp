// o_Controller_cutscenes: the one cutscene prompt controller. The story's
// setters fill in a prompt (press, hold or mash a key, or pick an answer
// around a direction glyph before time runs out); the Step reads the keys
// and the timer and starts the story event that follows, the Draw GUI shows
// the prompt. Its user event 15 puts every prompt field back to its rest
// value (cutscene_start runs it before a new prompt).
#include "state.h"

#include <algorithm>

namespace o_Controller_cutscenes {

using namespace kit;

namespace {

constexpr int32_t kPress = 1, kHold = 2, kMash = 4;
constexpr int32_t kNoChoice = -4, kClosedSlot = -4;
constexpr int32_t kActionJump = 16;
constexpr double kChoiceGain = 0.66, kChoicePitch = 0.66;

// The choice slots: the direction that highlights each, in the order the
// highlight is updated (a later one wins), and where its text stands.
struct Slot {
    int32_t action;
    int32_t dx, dy;         // the text's anchor from the glyph, in units of the gap
    int32_t halign, valign; // of the text at its anchor
};
const Slot kSlots[] = {
    {1, -1, 0, 2, 1}, // left
    {3, 0, -1, 1, 2}, // up
    {2, 1, 0, 0, 1},  // right
    {4, 0, 1, 1, 0},  // down
};
constexpr double kSlotGap = 10;

Value Speed() { return global[v_room_speed].Get(); }

void Start(Self self, Other other, const Var& event)
{
    script::event_start(self, other, self[event].Get(), Value());
}

void ChoiceSound(Self self, Other other) { script::sfx_play(self, other, snd::snd_confirm, kChoiceGain, kChoicePitch); }

void Blink(Self self, double cycle, double pressed)
{
    self[v_keycheck_t] = Less(self[v_keycheck_t].Get(), Speed() * Value(cycle)) ? self[v_keycheck_t].Get() + Value(1)
                                                                                 : Value(0);
    self[v_KEY_INDEX] = GreaterEq(self[v_keycheck_t].Get(), Speed() * Value(pressed)) ? 1 : 0;
}

void PressPrompt(Self self, Other other)
{
    if (script::key_get_pressed(self, other, self[v_KEY].Get()).Bool())
        Start(self, other, v_NEXT_EVENT_ID);
    Blink(self, 1.25, 1);
}

void ChoicePrompt(Self self, Other other)
{
    if (self[v_CHOICE_LOCK].Bool())
        return;
    bool pressed[4];
    int32_t count = 0;
    for (int32_t s = 0; s < 4; ++s)
        count += pressed[s] = script::key_get_pressed(self, other, kSlots[s].action).Bool();
    const Value events = self[v_CHOICE_EVENT].Get();
    if (count % 2 == 1)
        for (int32_t s = 0; s < 4; ++s)
            if (pressed[s] && !Equal(events.At(s), kClosedSlot))
                self[v_CHOICE_KEY_SELECTED] = s;
    const Value selected = self[v_CHOICE_KEY_SELECTED].Get();
    if (Equal(selected, -1) || !script::key_get_pressed(self, other, kActionJump).Bool() ||
        Equal(events.At(selected.Int()), kClosedSlot))
        return;
    self[v_CHOICE_LOCK] = true;
    script::event_set_alarm(self, other, events.At(selected.Int()), Speed() * Value(1.25), Value());
    ChoiceSound(self, other);
}

void MashPrompt(Self self, Other other)
{
    const Value difficulty = global[v_DIFFICULTY].Get();
    const Value fall = self[v_KEY_MASH_FALL_FACTOR].Get() * Value(0.3) * difficulty;
    self[v_KEY_MASH_VALUE] = f_clamp(self, self[v_KEY_MASH_VALUE].Get() - fall, 0, 100);
    if (script::key_get_pressed(self, other, self[v_KEY].Get()).Bool())
        self[v_KEY_MASH_VALUE] = self[v_KEY_MASH_VALUE].Get() + Value(4) / difficulty;
    Blink(self, 0.2, 0.1);
}

void HoldPrompt(Self self, Other other)
{
    const Value difficulty = global[v_DIFFICULTY].Get();
    const bool held = script::key_get_hold(self, other, self[v_KEY].Get()).Bool();
    const Value value = self[v_KEY_HOLD_VALUE].Get();
    if (held && Less(value, 100))
        self[v_KEY_HOLD_VALUE] = f_clamp(self, value + Value(1) / difficulty, 0, 100);
    else if (held)
        self[v_KEY_HOLD_VALUE] = f_clamp(self, value + Value(1.0 / 30), 0, 101);
    else
        self[v_KEY_HOLD_VALUE] = f_clamp(self, value - Value(4) * difficulty, 0, 100);
    self[v_KEY_INDEX] = held;
}

// --- drawing -----------------------------------------------------------------------------------------

constexpr int32_t kWhite = 16777215, kTimeUp = 6306815, kChoosing = 6769487, kTaken = 5275647;
constexpr int32_t kSelectedShadow = 2097280, kShadow = 1967879;
constexpr double kW = 384, kH = 216;

void TimerBar(Self self)
{
    const Value p = self[v_TIMER].Get() / self[v_TIMER_MAX].Get();
    const Value half = Value(kW) * p / Value(2);
    if (!Greater(half, 0))
        return;
    f_draw_set_colour(self, f_merge_colour(self, kTimeUp, kWhite, f_max(self, p - Value(0.2), 0)));
    f_draw_rectangle(self, Value(kW / 2) - half, kH - 2, kW / 2, kH, false);
    f_draw_rectangle(self, kW / 2, kH - 2, Value(kW / 2) + half, kH, false);
}

void Highlight(Self self, const Slot& slot, const Value& tx, const Value& ty, const Value& text)
{
    const Value colour = self[v_CHOICE_LOCK].Bool() ? kTaken : kChoosing;
    const Value tw = f_string_width(self, text), th = f_string_height(self, text) - Value(1);
    // The box lies on the text's side of its anchor.
    const Value x1 = slot.halign == 2 ? tx - tw : slot.halign == 1 ? tx - tw / Value(2) : tx;
    const Value y1 = slot.valign == 2 ? ty - th : slot.valign == 1 ? ty - th / Value(2) : ty;
    const Value x2 = x1 + tw, y2 = y1 + th;
    f_draw_set_alpha(self, 0.33);
    f_gpu_set_blendmode(self, 1);
    f_draw_set_colour(self, colour);
    f_draw_rectangle(self, x1, y1, x2, y2, false);
    f_draw_rectangle_colour(self, x1 - Value(8), y1, x1 - Value(1), y2, 0, colour, colour, 0, false);
    f_draw_rectangle_colour(self, x2 + Value(1), y1, x2 + Value(8), y2, colour, 0, 0, colour, false);
    f_gpu_set_blendmode(self, 0);
    f_draw_set_alpha(self, 1);
}

void Choice(Self self, Other other, const Value& kx, const Value& ky)
{
    f_draw_set_font(self, script::font_get(self, other, 0));
    const Value texts = self[v_CHOICE_TEXT].Get();
    const Value selected = self[v_CHOICE_KEY_SELECTED].Get();
    for (int32_t s = 0; s < 4; ++s) {
        const Value text = texts.At(s);
        if (Equal(text, ""))
            continue;
        const Slot& slot = kSlots[s];
        const Value tx = kx + Value(slot.dx * kSlotGap), ty = ky + Value(slot.dy * kSlotGap);
        script::draw_set_align(self, other, slot.halign, slot.valign);
        const bool current = Equal(selected, s);
        if (current)
            Highlight(self, slot, tx, ty, text);
        script::draw_text_shadow(self, other, tx, ty, text, current ? kWhite : kChoosing, 1,
                                 current ? kSelectedShadow : kShadow);
    }
    const bool any = !Equal(selected, -1);
    script::draw_key(self, other, any ? kSlots[selected.Int()].action : 0, any, kx, ky);
}

// The recoloured top of the glyph, as high as the hold gauge is full.
void HoldFill(Self self, Other other, const Value& kx, const Value& ky)
{
    const Value full = self[v_KEY_HOLD_VALUE].Get() / Value(100);
    const int32_t shader = sh::sh_outline;
    f_shader_set(self, shader);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, shader, "u_newColour"), 0.15, 1.0, 0.85);
    f_shader_set_uniform_f(self, f_shader_get_uniform(self, shader, "f_newColour_alpha"), Value(0.125) * full);
    script::draw_key(self, other, self[v_KEY].Get(), self[v_KEY_INDEX].Get(), kx, ky, 16, Value(16) * full);
    f_shader_reset(self);
}

} // namespace

GAME_EVENT(o_Controller_cutscenes, Create_0) { f_event_user(self, 15); }

GAME_EVENT(o_Controller_cutscenes, Step_0)
{
    if (!self[v_ON].Bool())
        return;
    if (self[v_TIMER_ON].Bool() && Greater(self[v_TIMER_MAX].Get(), 0) && !self[v_CHOICE_LOCK].Bool()) {
        self[v_TIMER] = Greater(self[v_TIMER].Get(), 0) ? self[v_TIMER].Get() - Value(1) : Value(0);
        if (Equal(self[v_TIMER].Get(), 0) ||
            (Equal(self[v_KEY_TYPE].Get(), kHold) && GreaterEq(self[v_KEY_HOLD_VALUE].Get(), 101)))
            f_event_user(self, 0);
    }
    const Value type = self[v_KEY_TYPE].Get();
    if (Equal(type, kPress)) {
        if (Equal(self[v_CHOICE_ID].Get(), kNoChoice))
            PressPrompt(self, other);
        else
            ChoicePrompt(self, other);
    } else if (Equal(type, kMash)) {
        MashPrompt(self, other);
    } else if (Equal(type, kHold)) {
        HoldPrompt(self, other);
    }
}

// The prompt's time is up, or its hold complete: won, lost or answered.
GAME_EVENT(o_Controller_cutscenes, Other_10)
{
    self[v_TIMER_ON] = false;
    const Value type = self[v_KEY_TYPE].Get();
    const Value difficulty = global[v_DIFFICULTY].Get();
    if (Equal(type, kMash)) {
        Start(self, other, GreaterEq(self[v_KEY_MASH_VALUE].Get(), self[v_KEY_MASH_MIN].Get()) ? v_NEXT_EVENT_ID
                                                                                              : v_LOSE_EVENT_ID);
    } else if (Equal(type, kHold)) {
        Start(self, other, GreaterEq(self[v_KEY_HOLD_VALUE].Get(), Value(100) - Value(8) / difficulty)
                               ? v_NEXT_EVENT_ID
                               : v_LOSE_EVENT_ID);
    } else if (Equal(self[v_CHOICE_ID].Get(), kNoChoice)) {
        Start(self, other, v_LOSE_EVENT_ID);
    } else {
        Value slot = self[v_CHOICE_KEY_SELECTED].Get();
        if (Equal(slot, -1))
            slot = script::irand(self, other, 3);
        self[v_CHOICE_LOCK] = true;
        global[v_LAST_CHOICE] = slot;
        // Written as script code writes flags_choice[ACT][CHOICE_ID]: missing arrays are made.
        Value flags = global[v_flags_choice].Get();
        if (!flags.IsArray())
            flags = Value::NewArray();
        const int32_t act = global[v_ACT].Int();
        Value row = game::Element_Or(flags, act);
        if (!row.IsArray())
            row = Value::NewArray();
        row[self[v_CHOICE_ID].Int()] = slot;
        flags[act] = row;
        global[v_flags_choice] = flags;
        ChoiceSound(self, other);
        script::event_set_alarm(self, other, self[v_CHOICE_EVENT].Get().At(slot.Int()), Speed() * Value(1.5), Value());
    }
}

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

GAME_EVENT(o_Controller_cutscenes, Draw_64)
{
    if (!self[v_ON].Bool())
        return;
    script::GUI_init(self, other, 1);
    f_draw_set_alpha(self, 1);
    if (self[v_TIMER_ON].Bool() && self[v_TIMER_VISIBLE].Bool())
        TimerBar(self);
    const Value kx = script::wrap(self, other, self[v_KEY_X].Get(), kW, Value());
    const Value ky = script::wrap(self, other, self[v_KEY_Y].Get(), kH, Value());
    if (!Equal(self[v_CHOICE_ID].Get(), kNoChoice)) {
        Choice(self, other, kx, ky);
    } else {
        script::draw_key(self, other, self[v_KEY].Get(), self[v_KEY_INDEX].Get(), kx, ky);
        f_draw_set_font(self, script::font_get(self, other, 0));
        script::draw_set_align(self, other, 1, 0);
        script::draw_text_shadow(self, other, kx, ky + Value(9),
                                 script::key_get_state_name(self, other, self[v_KEY_TYPE].Get()), kWhite, 1, kShadow);
    }
    if (Equal(self[v_KEY_TYPE].Get(), kHold))
        HoldFill(self, other, kx, ky);
    script::GUI_init(self, other);
}

} // namespace o_Controller_cutscenes
