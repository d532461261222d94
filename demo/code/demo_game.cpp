// The demo's objects: a title that moves on after a second, a player that
// walks a wavy path through the forest rooms (the rooms' views follow it)
// and trees. The code reaches the runner only through built-in variables and
// functions, by the ids the load gives the names below.
#include "demo/code/demo_game.h"

#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "code/calls.h"
#include "core/variable_access.h"
#include "value/convert.h"

#include <cmath>
#include <initializer_list>

namespace {

// --- names the load resolves ------------------------------------------------------------------

CompiledName v_x{"x", -1}, v_y{"y", -1}, v_ystart{"ystart", -1}, v_hspeed{"hspeed", -1}, v_alarm{"alarm", -1},
    v_image_xscale{"image_xscale", -1}, v_room{"room", -1}, v_room_width{"room_width", -1},
    v_room_first{"room_first", -1}, v_room_last{"room_last", -1};
CompiledName* const kVariables[] = {&v_x, &v_y, &v_ystart, &v_hspeed, &v_alarm, &v_image_xscale, &v_room,
                                    &v_room_width, &v_room_first, &v_room_last, nullptr};

// The drawing built-ins may be missing from the runner: their ids stay -1
// and the calls are skipped.
CompiledName f_room_goto{"room_goto", 0}, f_room_goto_next{"room_goto_next", 0},
    f_draw_set_colour{"draw_set_colour", 0}, f_draw_rectangle{"draw_rectangle", 0},
    f_draw_circle{"draw_circle", 0};
CompiledName* const kFunctions[] = {&f_room_goto, &f_room_goto_next, &f_draw_set_colour, &f_draw_rectangle,
                                    &f_draw_circle, nullptr};

// --- access by id -----------------------------------------------------------------------------

bool IsGlobal(const CompiledName& v)
{
    return v.id >= BuiltinVariable_FirstGlobalId() && v.id < kBuiltinVariableIdLimit;
}

double Get(TBObjectBase* self, const CompiledName& v, int32_t index = kNoArrayIndex)
{
    if (v.id < 0)
        return 0.0;
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    if (IsGlobal(v))
        BuiltinVariable_Read(nullptr, v.id, index, &out);
    else
        Variable_Read(self, v.id, index, &out, false, false);
    const double value = RValue_IsNumericKind(RValue_Kind(&out)) ? RValue_GetReal(&out) : 0.0;
    RValue_FreeIfRef(&out);
    return value;
}

void Set(TBObjectBase* self, const CompiledName& v, double value, int32_t index = kNoArrayIndex)
{
    if (v.id < 0)
        return;
    RValue in;
    RValue_FromReal(&in, value);
    if (IsGlobal(v))
        BuiltinVariable_Write(nullptr, v.id, index, &in);
    else
        Variable_Write(self, v.id, index, &in);
}

// A built-in with number arguments; one the runner lacks is skipped.
void Call(TBObjectBase* self, const CompiledName& f, std::initializer_list<double> args = {})
{
    constexpr int kMaxArgs = 8;
    if (f.id < 0 || f.id >= BuiltinFunction_Count() || args.size() > kMaxArgs)
        return;
    RValue values[kMaxArgs];
    RValue* pointers[kMaxArgs];
    int32_t n = 0;
    for (double a : args) {
        RValue_FromReal(&values[n], a);
        pointers[n] = &values[n];
        ++n;
    }
    RValue result;
    RValue_Set(&result, KIND_UNDEFINED, 0);
    Call_BuiltinFunction(self, self, &result, n, f.id, pointers);
    RValue_FreeIfRef(&result);
}

constexpr double kWhite = 0xFFFFFF, kYellow = 0x00FFFF, kGreen = 0x228B22; // 0xBBGGRR
constexpr double kFilled = 0;

// --- o_title ----------------------------------------------------------------------------------

void TitleCreate(TBObjectBase* self, TBObjectBase*)
{
    Set(self, v_alarm, 60, 0); // a second at the game's speed
}

void TitleAlarm0(TBObjectBase* self, TBObjectBase*)
{
    Call(self, f_room_goto_next);
}

void TitleDraw(TBObjectBase* self, TBObjectBase*)
{
    const double x = Get(self, v_x), y = Get(self, v_y);
    Call(self, f_draw_set_colour, {kWhite});
    Call(self, f_draw_rectangle, {x - 160, y - 24, x + 160, y + 24, kFilled});
}

// --- o_player ---------------------------------------------------------------------------------

constexpr double kPlayerSpeed = 4;
constexpr double kEdge = 32;

void PlayerCreate(TBObjectBase* self, TBObjectBase*)
{
    Set(self, v_hspeed, kPlayerSpeed); // the runner's motion moves it
}

// A wave around the start height; at the room's right edge the next room,
// from the last one back to the first.
void PlayerStep(TBObjectBase* self, TBObjectBase*)
{
    const double x = Get(self, v_x);
    Set(self, v_y, Get(self, v_ystart) + 48 * std::sin(x / 80));
    if (x < Get(self, v_room_width) - kEdge)
        return;
    if (Get(self, v_room) == Get(self, v_room_last))
        Call(self, f_room_goto, {Get(self, v_room_first)});
    else
        Call(self, f_room_goto_next);
}

void PlayerDraw(TBObjectBase* self, TBObjectBase*)
{
    const double x = Get(self, v_x), y = Get(self, v_y);
    Call(self, f_draw_set_colour, {kYellow});
    Call(self, f_draw_rectangle, {x - 12, y - 12, x + 12, y + 12, kFilled});
}

// --- o_tree -----------------------------------------------------------------------------------

void TreeDraw(TBObjectBase* self, TBObjectBase*)
{
    Call(self, f_draw_set_colour, {kGreen});
    Call(self, f_draw_circle, {Get(self, v_x), Get(self, v_y), 24 * Get(self, v_image_xscale), kFilled});
}

// The big tree of r_forest_02.
void TreeInstanceCreate(TBObjectBase* self, TBObjectBase*)
{
    Set(self, v_image_xscale, 2);
}

// --- the table --------------------------------------------------------------------------------

// In the order of game.json's "code" list: the position is the code index.
const CompiledScriptEntry kScripts[] = {
    {"ovl_o_title_Create_0", {.event = TitleCreate}, nullptr},
    {"ovl_o_title_Alarm_0", {.event = TitleAlarm0}, nullptr},
    {"ovl_o_title_Draw_0", {.event = TitleDraw}, nullptr},
    {"ovl_o_player_Create_0", {.event = PlayerCreate}, nullptr},
    {"ovl_o_player_Step_0", {.event = PlayerStep}, nullptr},
    {"ovl_o_player_Draw_0", {.event = PlayerDraw}, nullptr},
    {"ovl_o_tree_Draw_0", {.event = TreeDraw}, nullptr},
    {"ovl_o_tree_inst_Create", {.event = TreeInstanceCreate}, nullptr},
};

const CompiledGameInfo kGame = {
    nullptr, 0, 0, 0, int32_t(std::size(kScripts)), kVariables, kFunctions, kScripts, nullptr,
};

} // namespace

const CompiledGameInfo* DemoGame_Info()
{
    return &kGame;
}
