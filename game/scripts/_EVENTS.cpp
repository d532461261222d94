// _EVENTS: story events by id. event_start runs one at once, a custom alarm
// (an o_setter_alarm and its alarm 0) starts one later, a queue starts
// several, and an alert shows a short timed message box. The table holds
// every id the game starts; the world, system and save events are written
// here, the others report that they are not written yet.
#include "state.h"

#include <cmath>

using namespace kit;

namespace {


constexpr double kNoone = -4;
constexpr int32_t kTimeSourceGame = 1, kUnitsFrames = 1;
constexpr int32_t kSaveKindAutosave = 7;

Value Seconds(double s) { return global[v_room_speed].Get() * Value(s); }

Value Later(Self self, double id, const Value& frames, const Value& data = Value())
{
    return script::event_set_alarm(self, self, id, frames, data);
}

Value Player(Self self) { return f_instance_find(self, obj::parent_Player, 0); }

// --- world, system and save events ----------------------------------------------------------------

// Calls data[0] with the rest of data as its arguments one step later.
Value Deferred(Self self, const Value& data)
{
    Value args = Value::NewArray();
    for (int32_t i = 1; Less(i, script::get_size(self, self, data)); ++i)
        args[i - 1] = data.At(i);
    const Value source = f_time_source_create(self, kTimeSourceGame, 1, kUnitsFrames, data.At(0), args);
    f_time_source_start(self, source);
    return Value();
}

Value Nothing(Self, const Value&) { return Value(); }

Value SaveChain1(Self self, const Value&)
{
    script::shaders_radial_activate(self, self, Seconds(5), -0.2, 1.05, 0.01);
    Later(self, 3, Seconds(1.75));
    return Value();
}

Value SaveChain2(Self self, const Value&)
{
    script::game_save_file(self, self, kSaveKindAutosave);
    Later(self, 4, Seconds(0.5));
    return Value();
}

Value SaveChain3(Self self, const Value&)
{
    for (Self particle : With(obj::o_vfx_save_particle))
        particle[v_state] = 28;
    script::sfx_play(self, self, 50, 1, 0.9);
    script::shaders_radial_deactivate(self, self);
    script::shaders_chroma_set_stable(self, self);
    Later(self, 5, Seconds(1));
    return Value();
}

Value SaveChain4(Self self, const Value&)
{
    for (Self book : With(obj::o_sp_book))
        book[v_state] = 28;
    script::event_create_alert(self, self,
         script::common_get(self, self, "UI_MSG_GAMESAVED_0"));
    Later(self, 6, Seconds(0.5));
    script::cutscene_set_borders(self, self, 0);
    return Value();
}

Value SaveChain5(Self self, const Value&)
{
    script::player_set_can_move(self, self, true);
    script::HUD_set_visible(self, self, true);
    return Value();
}

Value PadAlarmEnd(Self, const Value&) { return -1; }

Value BordersOut(Self self, const Value&)
{
    script::cutscene_set_borders(self, self, 0);
    return Value();
}

Value ArtifactFocus(Self self, const Value& data)
{
    script::player_set_can_move(self, self, false);
    script::camera_set_zoom(self, self, 0.5, obj::parent_Player, 0.01);
    const Self player(Player(self).Target());
    script::camera_move_to(self, self, player[v_x].Get(), player[v_y].Get() - Value(24));
    const Self grabber(data.At(0).Target());
    if (grabber)
        grabber[v_state] = 28;
    return Value();
}

Value CallElevator(Self self, const Value& data)
{
    const Value player = Player(self);
    TBObjectBase* p = player.Target();
    if (p == nullptr)
        return Value();
    const Value feet = Self(p)[v_bbox_bottom].Get();
    for (Self elevator : With(obj::o_interact_elevator)) {
        if (!Equal(elevator[v_elevator_id].Get(), data) || !Equal(elevator[v_state].Get(), 3))
            continue;
        const Value top = elevator[v_bbox_top].Get();
        if (script::near(elevator, elevator, top, feet, 32).Bool())
            continue;
        const bool up = Less(feet, top);
        elevator[v_go_up] = up;
        const Value allowed = elevator[v_can_go].Get();
        if (allowed.At(up ? 0 : 1).Bool()) {
            elevator[v_state] = 5;
            elevator[v_image_index] = 1;
            script::sfx_play_at(elevator, elevator, 26, elevator[v_x].Get(),
                 elevator[v_y].Get() - Value(53), 64, 432, 0.95, 0.85);
        }
    }
    return Value();
}

Value ArtifactZoomOut(Self self, const Value& data)
{
    script::camera_set_zoom(self, self, 1, Value(), 0.005);
    Later(self, 12, Seconds(2.33), data);
    return Value();
}

Value ArtifactInfo(Self self, const Value& data)
{
    script::artifact_show_info(self, self, data);
    return Value();
}

Value Autotile() { return game::ObjectVar_Get(obj::o_Controller_main, v_room_autotile); }

Value SavePaintedRoom(Self self, const Value&)
{
    script::autotile_save_room(self, self, global[v_room].Get(), Autotile().Get(v_layers).Get(v_name));
    if (f_instance_exists(self, obj::parent_Environment).Bool())
        script::autotile_save_props(self, self, global[v_room].Get(), obj::parent_Environment);
    script::event_start(self, self, 14);
    return Value();
}

Value AutotileTime(Self self, const Value&)
{
    const Value ms = (f_get_timer(self) - Autotile().Get(v_timer)) / Value(1000);
    game::Log(self, {"Autotile finished on " + f_string(self, ms).Text() + " ms."});
    return Value();
}

Value RoomDarkness(Self, const Value& data)
{
    global[v_ROOM_DARK] = data / Value(100);
    return Value();
}

Value MoveWater(Self, const Value& data)
{
    for (Self water : With(obj::o_Block_Water))
        if (water[v_is_foreground].Bool() && !water[v_is_filler].Bool()) {
            water[v_in_move] = true;
            water[v_yTo] = data.At(0);
            water[v_ySpeed] = data.At(1);
        }
    return Value();
}

// Lamps whose id matches (every lamp for -1) and that are not already in
// the final state begin to switch, with their sound.
Value SwitchLamps(const Value& data, double skip, double next, int32_t sound, double pitch)
{
    for (Self lamp : With(obj::o_env_break_lamp)) {
        if (Equal(lamp[v_state].Get(), skip))
            continue;
        if (!Equal(lamp[v_lamp_id].Get(), data) && !Equal(data, -1))
            continue;
        lamp[v_state] = next;
        script::sfx_play_at(lamp, lamp, sound, lamp[v_x].Get(), lamp[v_y].Get(), 216, 128, 0.75, pitch);
    }
    return Value();
}

Value LampsOn(Self, const Value& data) { return SwitchLamps(data, 3, 27, 22, 1.15); }
Value LampsOff(Self, const Value& data) { return SwitchLamps(data, 24, 28, 27, 0.9); }

// --- the table ------------------------------------------------------------------------------------

using Handler = Value (*)(Self self, const Value& data);

struct StoryEvent {
    double id;
    Handler handler; // null: not written yet
};

// Every id the game starts. The level-up, hit and quick-time events and the
// two acts' story are written with their own pieces of the game.
constexpr StoryEvent kStoryEvents[] = {
    {0, Deferred},       {1, Nothing},          {2, SaveChain1},    {3, SaveChain2},      {4, SaveChain3},
    {5, SaveChain4},     {6, SaveChain5},       {7, PadAlarmEnd},   {8, BordersOut},      {9, ArtifactFocus},
    {10, CallElevator},  {11, ArtifactZoomOut}, {12, ArtifactInfo}, {13, SavePaintedRoom}, {14, AutotileTime},
    {15, RoomDarkness},  {16, MoveWater},       {17, LampsOn},      {18, LampsOff},
    {-1, nullptr},       {-2, nullptr},         {-3, nullptr},      {-4, nullptr},        {-4.01, nullptr},
    {-4.02, nullptr},    {-4.03, nullptr},      {-4.04, nullptr},   {-4.05, nullptr},     {-4.06, nullptr},
    {19, nullptr},       {20, nullptr},         {21, nullptr},      {22, nullptr},        {23, nullptr},
    {24, nullptr},       {25, nullptr},         {26, nullptr},      {27, nullptr},        {28, nullptr},
    {29, nullptr},       {30, nullptr},         {31, nullptr},      {32, nullptr},        {33, nullptr},
    {35, nullptr},       {36, nullptr},         {37, nullptr},      {38, nullptr},        {39, nullptr},
    {40, nullptr},       {41, nullptr},         {42, nullptr},      {43, nullptr},        {44, nullptr},
    {45, nullptr},       {46, nullptr},         {47, nullptr},      {48, nullptr},        {49, nullptr},
};

} // namespace

// A custom alarm: story event ev_id starts `frames` steps from now. The
// runner keeps whole steps; a delay that truncates below one step fires on
// the next step (an alarm of 0 would never run).
GAME_SCRIPT(event_set_alarm)
{
    const Value id = args[0], data = Or(args[2], kNoone);
    Value frames = args[1];
    const Value alarm = script::instance_create(self, other, 0, 0, obj::o_setter_alarm);
    const Self instance(alarm.Target());
    instance[v_ev_id] = id;
    instance[v_tgr_data] = data;
    const bool number = frames.Kind() == KIND_NUMBER || frames.Kind() == KIND_INT32 || frames.Kind() == KIND_INT64;
    instance[v_alarm][0] = number && std::trunc(frames.Real()) < 1 ? Value(1) : frames;
    game::Log(self, {f_string(self, "CUSTOM ALARM INDEX {0} IN {1} FRAMES. ({2} seconds)", id, frames,
                              frames / global[v_room_speed].Get())});
    return alarm;
}

// Every event counts its delay from now: delays are not added up.
GAME_SCRIPT(event_set_queue)
{
    const Value events = args[0], times = args[1];
    const bool each = f_is_array(self, times).Bool();
    for (int32_t i = 0; Less(i, f_array_length(self, events)); ++i)
        script::event_set_alarm(self, other, events.At(i), each ? times.At(i) : times, Value());
    return Value();
}

GAME_SCRIPT(event_create_alert)
{
    const Value seconds = Or(args[1], 2);
    const Value box = script::instance_create(self, other, 0, 0, obj::o_popup_event_box, -1000);
    const Self instance(box.Target());
    instance[v_text] = args[0];
    instance[v_t] = global[v_room_speed].Get() * seconds;
    return box;
}

GAME_SCRIPT(event_start)
{
    const Value id = args[0], data = Or(args[1], kNoone);
    for (const StoryEvent& e : kStoryEvents) {
        if (!Equal(id, e.id))
            continue;
        if (e.handler == nullptr) {
            game::Not_Written("story_event_" + f_string(self, e.id).Text());
            return Value();
        }
        return e.handler(self, data);
    }
    game::Log_Line(code::ovl_Script_log_warning, self, {"Event " + f_string(self, id).Text() + " not found"});
    return Value();
}

GAME_GLOBAL_SCRIPT(_EVENTS)
{
}
