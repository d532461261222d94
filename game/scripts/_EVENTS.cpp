// _EVENTS: story events by id. event_start runs one at once, a custom alarm
// (an o_setter_alarm and its alarm 0) starts one later, a queue starts
// several, and an alert shows a short timed message box. The table holds
// every id the game starts: the world, system and save events, the prompt
// endings and quick-time chains, and the story of acts 0 and 1.
#include "state.h"

#include <cmath>

namespace _EVENTS {

using namespace kit;

namespace {

constexpr double kNoone = -4;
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
    game::Call_After(self, 1, data.At(0), args);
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

// --- level-up, hit and quick-time events ----------------------------------------------------------

constexpr int32_t kPress = 1, kHold = 2, kMash = 4;
constexpr double kLose = -2;

Value GoodEnd(Self self, const Value&)
{
    script::log_write(self, self, "Good event");
    script::player_levelup(self, self);
    script::cutscene_set_borders(self, self, 0);
    script::cutscene_end(self, self);
    return Value();
}

// A hit that ignores defence and has no source, so no critical multiplication.
Value BadEnd(Self self, const Value&)
{
    script::log_write(self, self, "Bad event");
    const Value player = Player(self);
    if (player.Target() != nullptr)
        script::player_get_hit(self, self, 25, player, kNoone, true);
    script::camera_set_zoom(self, self, 1);
    script::cutscene_set_borders(self, self, 0);
    script::cutscene_end(self, self);
    return Value();
}

// A prompt of a chain: the key, its kind and the event it leads to, and its
// shown timer with the chain's lose event.
void Prompt(Self self, const Value& action, const Value& type, double next, const Value& seconds)
{
    script::cutscene_set_key(self, self, action, type, next);
    script::cutscene_set_timer(self, self, seconds, kLose, true);
}

// One random prompt of the endless chain; each one met draws again. Its
// prompts are the three kinds the prompt controller judges: press, hold
// and mash.
Value RandomPrompt(Self self, const Value&)
{
    if (Less(f_random(self, 100), 10)) {
        script::event_start(self, self, -1);
        return Value();
    }
    const Value type = f_choose(self, kPress, kHold, kMash);
    const Value action = script::irand(self, self, 0, 12);
    script::cutscene_set_key(self, self, action, type, -3);
    if (Equal(type, kMash))
        script::cutscene_set_mash(self, self, 50, 85);
    else
        script::cutscene_set_hold(self, self, 0);
    script::cutscene_set_key_position(self, self, 192, 96);
    script::cutscene_set_timer(self, self, script::irand(self, self, 3, 6), kLose, true);
    return Value();
}

void PlayerSettles()
{
    for (Self p : With(obj::parent_Player))
        p[v_state] = int64_t(12);
}

Value ChainPrompt1(Self self, const Value&)
{
    script::cutscene_start(self, self);
    script::cutscene_set_borders(self, self);
    script::camera_set_zoom(self, self, 0.5);
    script::cutscene_set_key(self, self, 3, kPress, -4.01);
    script::cutscene_set_key_position(self, self, 192, 24);
    script::cutscene_set_timer(self, self, 3, kLose, true);
    return Value();
}

Value ChainPrompt2(Self self, const Value&)
{
    PlayerSettles();
    Prompt(self, 1, kPress, -4.02, 2.5);
    return Value();
}

Value ChainPrompt3(Self self, const Value&)
{
    PlayerSettles();
    Prompt(self, 2, kPress, -4.03, 2);
    return Value();
}

Value ChainPrompt4(Self self, const Value&)
{
    PlayerSettles();
    script::cutscene_set_key(self, self, 4, kHold, -4.04);
    script::cutscene_set_hold(self, self, 33);
    script::cutscene_set_timer(self, self, 3, kLose, true);
    return Value();
}

Value ChainPrompt5(Self self, const Value&)
{
    PlayerSettles();
    script::cutscene_set_key(self, self, 5, kMash, -4.05);
    script::cutscene_set_mash(self, self, 50, 85);
    script::cutscene_set_timer(self, self, 5, kLose, true);
    return Value();
}

Value ChainWon(Self self, const Value&)
{
    PlayerSettles();
    script::camera_set_zoom(self, self, 1, obj::parent_Player, 0.05);
    Later(self, -4.06, Seconds(0.75));
    script::cutscene_end(self, self);
    return Value();
}

// Every enemy blows up: the explosion, and its record's health at 0, so
// its own step ends it as any death does.
Value ChainFinale(Self self, const Value&)
{
    for (Self enemy : With(obj::parent_Enemy)) {
        script::vfx_create(enemy, enemy, enemy[v_x].Get(), enemy[v_y].Get() - Value(16), obj::o_vfx_explotion_40x40,
                           false);
        Value record = enemy[v_DATA].Get();
        if (record.IsStruct())
            record.Set(v_HP, 0);
    }
    script::camera_reset(self, self);
    script::cutscene_set_borders(self, self, 0);
    return Value();
}

// --- act 0 ----------------------------------------------------------------------------------------

constexpr double kIntroProgress = 2;

// The NPC that stands for the player character (-4 when there is none).
Value PlayerNpc()
{
    for (Self npc : With(obj::o_NPC_Varaz))
        if (npc[v_is_player].Bool())
            return Value(npc);
    return kNoone;
}

// Skippable once the intro has been seen through its flash.
Value Subtitle(Self self, const char* dialogue, bool skippable)
{
    const Value box = script::textbox_subt_create(self, self, dialogue);
    if (skippable)
        if (const Self b(box.Target()); b)
            b[v_can_skip] = Greater(script::flag_persistent_get(self, self, kIntroProgress), 0);
    return box;
}

Value IntroFraming(Self self, const Value&)
{
    const Self intro(f_instance_find(self, obj::o_vfx_player_intro, 0).Target());
    if (!intro) {
        Later(self, 19, 1);
        return Value();
    }
    script::camera_set_config(self, self, false, 384, 108, intro[v_xstart].Get() - Value(16), 108, 0.25);
    Later(self, 20, Seconds(3.5));
    return Value();
}

Value IntroSubtitle(Self self, const Value&)
{
    Subtitle(self, "DIALOG_A0_00", true);
    return Value();
}

Value IntroTakeOver(Self self, const Value&)
{
    if (const Self npc(PlayerNpc().Target()); npc) {
        script::instance_create(self, self, npc[v_x].Get(), npc[v_y].Get(), obj::o_Player_Zode);
        script::del(self, self, Value(npc));
    }
    script::camera_set_config(self, self, true);
    script::cutscene_set_borders(self, self, 0, false);
    script::HUD_set_visible(self, self, false);
    return Value();
}

Value IntroCutscene(Self self, const char* dialogue)
{
    script::cutscene_start(self, self);
    script::cutscene_set_borders(self, self);
    Subtitle(self, dialogue, true);
    return Value();
}

Value IntroCutscene1(Self self, const Value&) { return IntroCutscene(self, "DIALOG_A0_01"); }
Value IntroCutscene2(Self self, const Value&) { return IntroCutscene(self, "DIALOG_A0_02"); }

Value BordersOutHudHidden(Self self, const Value&)
{
    script::cutscene_set_borders(self, self, 0, false);
    return Value();
}

// The subtitles that only show their line; the dialogue's end leads on.
constexpr const char* kPlainSubtitles[] = {"DIALOG_A0_03", "DIALOG_A0_04", "DIALOG_A0_05", "DIALOG_A0_07"};

template <int N>
Value PlainSubtitle(Self self, const Value&)
{
    Subtitle(self, kPlainSubtitles[N], false);
    return Value();
}

Value FloatUp(Self self, const Value&)
{
    if (const Self particles(f_instance_find(self, obj::o_rm_particle_system, 0).Target()); particles)
        particles[v_yspd_offset] = -3;
    if (const Self npc(script::player_set_npc(self, self, 10, Value(), Value(), true).Target()); npc)
        npc[v_grav] = -0.08;
    for (Self bg : With(obj::o_rm_background_corrupted))
        bg[v_alpha_cover] = 1;
    script::shaders_glitch_set_intensity(self, self, 2);
    Later(self, 26, Seconds(1.66));
    return Value();
}

Value ThresholdCrossed(Self self, const Value&)
{
    Later(self, 32, Seconds(0.33));
    return Value();
}

void Autosave(Self self) { script::instance_create(self, self, 0, 0, obj::o_sp_autosave); }

Value FlashIntoFirstArea(Self self, const Value&)
{
    script::sfx_play(self, self, snd::snd_crash, 0.66, 0.75);
    script::room_goto_ext(self, self, "FLASH", rm::r_Zeruzadu_C_00);
    script::flag_persistent_set(self, self, kIntroProgress, 1);
    Autosave(self);
    return Value();
}

Value WalkOff(Self self, const Value&)
{
    script::player_set_npc(self, self, int64_t(5), -1000, Value(), true);
    Later(self, 49, Seconds(2.66));
    script::flag_persistent_set(self, self, kIntroProgress, 2);
    Autosave(self);
    return Value();
}

Value Credits(Self self, const Value&)
{
    script::cutscene_set_borders(self, self);
    script::HUD_set_visible(self, self, false);
    script::player_set_can_move(self, self, false);
    script::sfx_play(self, self, snd::snd_skill_get, 1, 1.25);
    script::shaders_glitch_set_intensity(self, self, 8);
    script::instance_create(self, self, 0, 0, obj::o_cutscene_credits_roll);
    return Value();
}

// The NPC is asked to stand up first; the swap comes a third of a second later.
Value StandUp(Self self, const Value&)
{
    const Self npc(PlayerNpc().Target());
    if (!npc)
        return Value();
    if (!npc[v_duck_to_idle].Bool()) {
        npc[v_duck_to_idle] = true;
        Later(self, 35, Seconds(0.33));
        return Value();
    }
    script::instance_create_unique(self, self, npc[v_x].Get(), npc[v_y].Get(), obj::o_Player_Zode);
    script::del(self, self, Value(npc));
    script::camera_set_config(self, self, true);
    script::flag_set(self, self, 11, 0, 1);
    script::game_save_file(self, self, kSaveKindAutosave);
    script::HUD_set_visible(self, self, true);
    return Value();
}

Value BossArrives(Self self, const Value&)
{
    f_instance_create_depth(self, 80, 160, -9, obj::o_cs_boss_tutorial_intro);
    return Value();
}

Value Boss(Self self) { return f_instance_find(self, obj::o_enm_boss_Tutorial, 0); }

Value KnockedDown(Self self, const Value&)
{
    if (const Self npc(script::player_set_npc(self, self, int64_t(19), Value(), Value(), true).Target()); npc)
        npc[v_object_to_watch] = obj::o_enm_boss_Tutorial;
    return Value();
}

Value BossBeaten(Self self, const Value&)
{
    if (const Self boss(Boss(self).Target()); boss)
        if (const Self bar(boss[v_HUD].Get().Target()); bar)
            bar[v_state] = int64_t(28);
    script::player_set_can_move(self, self, false);
    script::cutscene_set_borders(self, self);
    Later(self, 39, Seconds(1.33));
    return Value();
}

Value StepUpToBoss(Self self, const Value&)
{
    const Self npc(script::player_set_npc(self, self).Target());
    if (npc) {
        npc[v_object_to_watch] = obj::o_enm_boss_Tutorial;
        const Value x = npc[v_x].Get();
        const Self boss(Boss(self).Target());
        if (boss && script::is_between(self, self, x, 96, 288).Bool()) {
            npc[v_xTo] = x + f_sign(self, boss[v_x].Get() - x) * Value(4);
        } else {
            npc[v_xTo] = 188;
            npc[v_state] = int64_t(5);
        }
    }
    Later(self, 40, Seconds(1.33));
    return Value();
}

Value BossJumps(Self self, const Value&)
{
    if (const Self boss(Boss(self).Target()); boss) {
        boss[v_pogo_jump_count] = 1;
        boss[v_state] = int64_t(8);
        boss[v_yspd] = -2.25;
    }
    return Value();
}

Value ActOneBegins(Self self, const Value&)
{
    if (const Self npc(script::player_set_npc(self, self).Target()); npc) {
        npc[v_state] = int64_t(19);
        npc[v_yspd] = -0.66;
        npc[v_xspd] = npc[v_image_xscale].Get() * Value(-0.66);
    }
    global[v_ACT] = 1;
    Later(self, 42, Seconds(2.33));
    return Value();
}

// --- act 1 ----------------------------------------------------------------------------------------

constexpr int32_t kFollowNothing = -4;

KIT_FUNCTION(ActBannerShake, "__story_act_banner_shake")
{
    script::camera_set_shake(self, other, 25);
    script::camera_set_config(self, other, true, 192, 96, Value(), 400, 0.033);
    script::sfx_play(self, other, snd::snd_explosion, 0.66, 0.85);
    return Value();
}

KIT_FUNCTION(NpcStandsUp, "__story_npc_stands_up")
{
    if (const Self npc(PlayerNpc().Target()); npc)
        npc[v_duck_to_idle] = true;
    return Value();
}

// The playable character takes the NPC's place, pose and facing, in `state`.
void NpcBecomesPlayer(Self self, const Self& npc, int64_t state)
{
    const Self p(f_instance_create_depth(self, npc[v_x].Get(), npc[v_y].Get(), -10, obj::o_Player_Zode).Target());
    p[v_state] = state;
    p[v_image_index] = npc[v_image_index].Get();
    p[v_image_xscale] = npc[v_image_xscale].Get();
    script::del(self, self, Value(npc));
    script::cutscene_set_borders(self, self, 0, true);
}

KIT_FUNCTION(NpcTakesOver, "__story_npc_takes_over")
{
    if (const Self npc(PlayerNpc().Target()); npc)
        NpcBecomesPlayer(self, npc, 4);
    return Value();
}

KIT_FUNCTION(TourStart, "__story_tour_start")
{
    script::camera_set_by_view_id(self, other, 9);
    script::camera_set_config(self, other, false, Value(), 544, Value(), 544, 0.5);
    script::camera_set_object_to_follow(self, other, kFollowNothing);
    return Value();
}

KIT_FUNCTION(TourAcross, "__story_tour_across")
{
    script::camera_move_to(self, other, 480, 544, 0.66);
    return Value();
}

KIT_FUNCTION(TourDown, "__story_tour_down")
{
    script::camera_move_to(self, other, 576, 1400, 0.66);
    return Value();
}

// Back on the player in the view region given, with the quest's progress.
Value TourEnd(Self self, const Value& view)
{
    script::camera_set_config(self, self, true, Value(), Value(), Value(), Value(), 1);
    script::camera_set_by_view_id(self, self, view);
    script::cutscene_set_borders(self, self, 0, true);
    script::quest_set_value(self, self, 1, 3.0 / 7.0, true);
    return Value();
}

KIT_FUNCTION(TourEndLower, "__story_tour_end_lower") { return TourEnd(self, 1); }

KIT_FUNCTION(DropStart, "__story_drop_start")
{
    script::camera_set_by_view_id(self, other, 9);
    script::camera_set_config(self, other, false, 576, 500, 560, 500, 0.16);
    script::camera_set_object_to_follow(self, other, kFollowNothing);
    return Value();
}

KIT_FUNCTION(DropDown, "__story_drop_down")
{
    script::camera_move_to(self, other, 576, global[v_room_height].Get() + Value(192), 0.16);
    return Value();
}

KIT_FUNCTION(DropEnd, "__story_drop_end") { return TourEnd(self, 7); }

KIT_FUNCTION(NpcWalksTo, "__story_npc_walks_to")
{
    if (const Self npc(args[0].Target()); npc) {
        npc[v_state] = int64_t(3);
        npc[v_xTo] = args[1];
    }
    return Value();
}

KIT_FUNCTION(NpcGivesBack, "__story_npc_gives_back")
{
    if (const Self npc(args[0].Target()); npc)
        NpcBecomesPlayer(self, npc, 3);
    return Value();
}

// Event 0 calls f with the arguments one step after `frames`.
void DeferredCall(Self self, const Value& frames, std::initializer_list<Value> call)
{
    Later(self, 0, frames, game::Arr(call));
}

Value ActBanner(Self self, const Value&)
{
    script::camera_set_borders(self, self, game::Arr({0, global[v_room_width].Get()}),
                               game::Arr({0, global[v_room_height].Get()}));
    f_call_later(self, 2.66, 0, Method_Of(ActBannerShake, self));
    const Self logo(f_instance_create_depth(self, 0, 0, -995, obj::o_vfx_act_logo).Target());
    logo[v_ROOM_NEXT] = rm::r_Zeruzadu_HQ_00_00;
    return Value();
}

Value ActOneSettled(Self self, const Value&)
{
    script::camera_set_config(self, self, true);
    script::flag_set(self, self, Value(), 1, true);
    return Value();
}

Value FirstDialogue(Self self, const Value&)
{
    const char* dialogue = script::flag_get(self, self, 1, 3).Bool()   ? "DIALOG_A1_00_A"
                           : script::flag_get(self, self, 1, 4).Bool() ? "DIALOG_A1_00_C"
                                                                      : "DIALOG_A1_00_B";
    script::textbox_create(self, self, dialogue, false);
    return Value();
}

// The NPC that stands for no one: the first one that is not the player's.
Value OtherNpc()
{
    for (Self npc : With(obj::parent_NPC))
        if (!npc[v_is_player].Bool())
            return Value(npc);
    return kNoone;
}

Value AfterFirstDialogue(Self self, const Value&)
{
    if (script::flag_get(self, self, 1, 3).Bool()) {
        DeferredCall(self, Seconds(1.33), {Method_Of(NpcStandsUp, self)});
        DeferredCall(self, Seconds(3.33), {Method_Of(NpcTakesOver, self)});
        if (const Self npc(OtherNpc().Target()); npc) {
            npc[v_state] = int64_t(5);
            npc[v_xTo] = -64;
        }
    } else {
        script::room_goto_ext(self, self, "DTOP", rm::r_Zeruzadu_HQ_00, 1375, 1444, true, false, 8);
    }
    script::flag_set(self, self, 1, 8, true);
    return Value();
}

Value TourLower(Self self, const Value&)
{
    script::cutscene_set_borders(self, self);
    DeferredCall(self, Seconds(0.16), {Method_Of(TourStart, self)});
    DeferredCall(self, Seconds(1), {Method_Of(TourAcross, self)});
    DeferredCall(self, Seconds(5.5), {Method_Of(TourDown, self)});
    DeferredCall(self, Seconds(13), {Method_Of(TourEndLower, self)});
    script::flag_set(self, self, 1, 9, true);
    return Value();
}

Value TourDrop(Self self, const Value&)
{
    script::cutscene_set_borders(self, self);
    DeferredCall(self, 2, {Method_Of(DropStart, self)});
    DeferredCall(self, Seconds(1.66), {Method_Of(DropDown, self)});
    DeferredCall(self, Seconds(10), {Method_Of(DropEnd, self)});
    script::flag_set(self, self, 1, 9, true);
    return Value();
}

Value WalkToSpot(Self self, const Value& data)
{
    script::cutscene_set_borders(self, self);
    const Value npc = script::player_set_npc(self, self, Value(), Value(), Value(), true);
    DeferredCall(self, Seconds(0.33), {Method_Of(NpcWalksTo, self), npc, data.At(0)});
    DeferredCall(self, Seconds(2.33), {Method_Of(NpcGivesBack, self), npc});
    return Value();
}

// --- the table ------------------------------------------------------------------------------------

using Handler = Value (*)(Self self, const Value& data);

struct StoryEvent {
    double id;
    Handler handler;
};

constexpr StoryEvent kStoryEvents[] = {
    {0, Deferred},           {1, Nothing},             {2, SaveChain1},          {3, SaveChain2},
    {4, SaveChain3},         {5, SaveChain4},          {6, SaveChain5},          {7, PadAlarmEnd},
    {8, BordersOut},         {9, ArtifactFocus},       {10, CallElevator},       {11, ArtifactZoomOut},
    {12, ArtifactInfo},      {13, SavePaintedRoom},    {14, AutotileTime},       {15, RoomDarkness},
    {16, MoveWater},         {17, LampsOn},            {18, LampsOff},
    {-1, GoodEnd},           {-2, BadEnd},             {-3, RandomPrompt},       {-4, ChainPrompt1},
    {-4.01, ChainPrompt2},   {-4.02, ChainPrompt3},    {-4.03, ChainPrompt4},    {-4.04, ChainPrompt5},
    {-4.05, ChainWon},       {-4.06, ChainFinale},
    {19, IntroFraming},      {20, IntroSubtitle},      {21, IntroTakeOver},      {22, IntroCutscene1},
    {23, BordersOutHudHidden}, {24, IntroCutscene2},   {25, BordersOutHudHidden}, {26, PlainSubtitle<0>},
    {27, PlainSubtitle<1>},  {28, PlainSubtitle<2>},   {29, PlainSubtitle<3>},   {30, FloatUp},
    {31, ThresholdCrossed},  {32, FlashIntoFirstArea}, {33, WalkOff},            {35, StandUp},
    {36, BossArrives},       {37, KnockedDown},        {38, BossBeaten},         {39, StepUpToBoss},
    {40, BossJumps},         {41, ActOneBegins},       {42, ActBanner},          {43, ActOneSettled},
    {44, FirstDialogue},     {45, AfterFirstDialogue}, {46, TourLower},          {47, TourDrop},
    {48, WalkToSpot},        {49, Credits},
};

} // namespace

// A custom alarm: story event ev_id starts `frames` steps from now. The
// runner keeps whole steps; a delay that truncates below one step fires on
// the next step (an alarm of 0 would never run). The alarm is persistent:
// it lives until it fires, across a room change (the act banner schedules
// event 43, which settles act 1, as it leaves for act 1's first room).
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
        return e.handler(self, data);
    }
    game::Log_Line(code::ovl_Script_log_warning, self, {"Event " + f_string(self, id).Text() + " not found"});
    return Value();
}

GAME_GLOBAL_SCRIPT(_EVENTS)
{
}

} // namespace _EVENTS
