#include "room/game_variables.h"

#include "builtins/date_builtins.h"
#include "code/builtin_variables.h"
#include "code/code_entry.h"
#include "code/script_table.h"
#include "core/clock.h"
#include "core/event_dispatch.h"
#include "core/filesystem.h"
#include "core/game_builtins.h"
#include "room/room_switch.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/paths.h"
#include "gfx/window_geometry.h"
#include "room/background.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/view.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/memory.h"
#include "value/text.h"

#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

GameCaptionState g_GameCaptions;

namespace {

constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;
const char* const kNoArgument = "illegal access of argument, argument is not provided to script";

// --- conversions -------------------------------------------------------------------------------

bool Real(RValue* out, double value)
{
    RValue_FromReal(out, value);
    return true;
}

bool Text(RValue* out, const char* text)
{
    RValue_CreateString(out, text != nullptr ? text : "");
    return true;
}

bool Text(RValue* out, const std::string& text) { return Text(out, text.c_str()); }

// A string value held by the runner as a string value: a copy; anything else the empty string.
bool StringCopy(RValue* out, const RValue* held)
{
    if (RValue_Kind(held) == KIND_STRING) {
        RValue_CopyInit(out, held);
        return true;
    }
    return Text(out, "");
}

// A string written to a held string value shares its text record.
bool StoreString(RValue* held, const RValue* value)
{
    if (RValue_Kind(value) == KIND_STRING)
        RValue_Assign(held, value);
    return true;
}

double Number(const RValue* value) { return RValue_GetReal(value); }
int32_t Rounded(const RValue* value) { return Double_RoundToInt32(Number(value)); }
bool AtLeastOne(const RValue* value) { return Rounded(value) >= 1; }
int32_t Slot(int32_t index) { return index >= 0 && index < 8 ? index : 0; }

// A directory with its separator; an empty text stays empty (a relative path).
std::string WithSeparator(std::string directory)
{
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\')
        directory += '/';
    return directory;
}

// --- arguments and constants ----------------------------------------------------------------------

bool GetArgumentRelative(CInstance*, int32_t, RValue* out) { return Real(out, g_ArgumentRelative ? 1 : 0); }

bool ArgumentMissing(int32_t i)
{
    return g_CodeArguments->args == nullptr || i < 0 || i >= g_CodeArguments->argc;
}

bool GetArgument(CInstance*, int32_t index, RValue* out)
{
    if (ArgumentMissing(index)) {
        RValue_Set(out, KIND_UNDEFINED, 0);
        Error_Report("%s", kNoArgument);
        return false;
    }
    RValue_CopyInit(out, &g_CodeArguments->args[index]);
    return true;
}

bool SetArgument(CInstance* self, int32_t index, const RValue* value)
{
    const int32_t slot = index >= 0 && index <= 15 ? index : 0;
    // Only slots the running entry was given: nothing outside its arguments is written.
    if (ArgumentMissing(slot)) {
        Error_Report("%s", kNoArgument);
        return false;
    }
    RValue_WriteIndexed(&g_CodeArguments->args[slot], const_cast<RValue*>(value), self, kNoArrayIndex);
    return true;
}

template <int N>
bool GetArgumentN(CInstance* self, int32_t index, RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    if (ArgumentMissing(N))
        return true;
    if (index == kNoArrayIndex) {
        RValue_CopyInit(out, &g_CodeArguments->args[N]);
        return true;
    }
    return RValue_ReadIndexed(out, &g_CodeArguments->args[N], self, index, false, false);
}

template <int N>
bool SetArgumentN(CInstance* self, int32_t index, const RValue* value)
{
    if (ArgumentMissing(N)) {
        Error_Report("%s", kNoArgument);
        return false;
    }
    RValue_WriteIndexed(&g_CodeArguments->args[N], const_cast<RValue*>(value), self, index);
    return true;
}

bool GetArgumentCount(CInstance*, int32_t, RValue* out) { return Real(out, g_CodeArguments->argc); }

bool GetDebugMode(CInstance*, int32_t, RValue* out)
{
    return Real(out, (g_GameData.header.debugDisabled & 1) == 0 ? 1 : 0);
}

bool GetPointer(RValue* out, int64_t bits)
{
    RValue_Set(out, KIND_PTR, bits);
    return true;
}
bool GetPointerInvalid(CInstance*, int32_t, RValue* out) { return GetPointer(out, -1); }
bool GetPointerNull(CInstance*, int32_t, RValue* out) { return GetPointer(out, 0); }
bool GetUndefined(CInstance*, int32_t, RValue* out)
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    return true;
}
bool GetNaN(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::quiet_NaN()); }
bool GetInfinity(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::infinity()); }
bool GetOSType(CInstance*, int32_t, RValue* out) { return Real(out, 0); }

// --- the room -------------------------------------------------------------------------------------

bool GetRoom(CInstance*, int32_t, RValue* out) { return Real(out, g_RunnerGameState.roomIndex); }
bool SetRoom(CInstance*, int32_t, const RValue* value)
{
    // The request's refusal while the game ends and its report of a missing room hold here too.
    Room_Goto(Rounded(value));
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* out) { return Real(out, Room_OrderCount() > 0 ? Room_First() : -1); }
bool GetRoomLast(CInstance*, int32_t, RValue* out) { return Real(out, Room_OrderCount() > 0 ? Room_Last() : -1); }

bool GetTransitionKind(CInstance*, int32_t, RValue* out) { return Real(out, g_RunnerGameState.transitionKind); }
bool SetTransitionKind(CInstance*, int32_t, const RValue*)
{
    DebugLogConsole.Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_RunnerGameState.transitionKind = 0;
    return true;
}
bool GetTransitionSteps(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
bool SetTransitionSteps(CInstance*, int32_t, const RValue*) { return true; }

// A whole-number field of the running room: -1 to read without a room, a
// rounded write (nothing without a room).
template <int32_t CRoom::*Field>
bool GetRoomInt(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_RunRoom != nullptr ? g_RunRoom->*Field : -1);
}
template <int32_t CRoom::*Field>
bool SetRoomInt(CInstance*, int32_t, const RValue* value)
{
    const int32_t v = Rounded(value);
    if (g_RunRoom != nullptr)
        g_RunRoom->*Field = v;
    return true;
}
// A switch of the running room: -1 without a room; written by the at-least-one rule.
template <bool CRoom::*Field>
bool GetRoomFlag(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_RunRoom != nullptr ? (g_RunRoom->*Field ? 1 : 0) : -1);
}
template <bool CRoom::*Field>
bool SetRoomFlag(CInstance*, int32_t, const RValue* value)
{
    const bool on = AtLeastOne(value);
    if (g_RunRoom != nullptr)
        g_RunRoom->*Field = on;
    return true;
}

bool GetRoomCaption(CInstance*, int32_t, RValue* out)
{
    return Text(out, g_RunRoom != nullptr ? g_RunRoom->caption : nullptr);
}
bool SetRoomCaption(CInstance*, int32_t, const RValue* value)
{
    if (g_RunRoom == nullptr)
        return true;
    g_RunRoom->SetCaption(RValue_Kind(value) == KIND_STRING ? RValue_StringText(value) : nullptr);
    return true;
}

bool GetRoomSpeed(CInstance*, int32_t, RValue* out)
{
    if (g_GameData.layeredMode)
        return Real(out, FrameTimer_GetFPS(&g_GameSpeedTimer));
    return Real(out, g_RunRoom != nullptr ? g_RunRoom->speed : -1);
}
bool SetRoomSpeed(CInstance*, int32_t, const RValue* value)
{
    const double speed = Number(value);
    if (Double_RoundToInt32(speed) <= 0) {
        Error_Report("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (g_GameData.layeredMode)
        FrameTimer_SetFPS(&g_GameSpeedTimer, speed);
    else if (g_RunRoom != nullptr)
        g_RunRoom->speed = Double_ToInt32Trunc(speed);
    return true;
}

bool GetInstanceCount(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_RunRoom != nullptr ? g_RunRoom->active.count : -1);
}
bool GetInstanceId(CInstance*, int32_t index, RValue* out)
{
    const CInstance* found = nullptr;
    if (g_RunRoom != nullptr && index >= 0 && index < g_RunRoom->active.count) {
        found = g_RunRoom->active.first;
        for (int32_t i = 0; i < index && found != nullptr; ++i)
            found = found->next;
    }
    return Real(out, found != nullptr ? found->id : -4);
}

// --- score, lives, health and captions ---------------------------------------------------------

bool GetScore(CInstance*, int32_t, RValue* out) { return Real(out, g_RunnerGameState.score); }
bool SetScore(CInstance*, int32_t, const RValue* value)
{
    g_RunnerGameState.score = Rounded(value);
    return true;
}
bool GetLives(CInstance*, int32_t, RValue* out) { return Real(out, g_RunnerGameState.lives); }
bool SetLives(CInstance*, int32_t, const RValue* value)
{
    const int32_t old = g_RunnerGameState.lives;
    g_RunnerGameState.lives = Rounded(value);
    if (old > 0 && g_RunnerGameState.lives <= 0)
        Event_PerformAll(EVENT_OTHER, kOtherNoMoreLives);
    return true;
}
bool GetHealth(CInstance*, int32_t, RValue* out) { return Real(out, g_RunnerGameState.health); }
bool SetHealth(CInstance*, int32_t, const RValue* value)
{
    const double old = g_RunnerGameState.health;
    g_RunnerGameState.health = Number(value);
    if (old > 0 && g_RunnerGameState.health <= 0)
        Event_PerformAll(EVENT_OTHER, kOtherNoMoreHealth);
    return true;
}

template <bool GameCaptionState::*Field>
bool GetShow(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_GameCaptions.*Field ? 1 : 0);
}
template <bool GameCaptionState::*Field>
bool SetShow(CInstance*, int32_t, const RValue* value)
{
    g_GameCaptions.*Field = AtLeastOne(value);
    if (Field == &GameCaptionState::showScore)
        g_GameCaptions.showScoreChanged = true;
    return true;
}

template <RValue GameCaptionState::*Field>
bool GetCaption(CInstance*, int32_t, RValue* out)
{
    return StringCopy(out, &(g_GameCaptions.*Field));
}
template <RValue GameCaptionState::*Field>
bool SetCaption(CInstance*, int32_t, const RValue* value)
{
    return StoreString(&(g_GameCaptions.*Field), value);
}

// --- game identity and directories -----------------------------------------------------------------

bool GetGameId(CInstance*, int32_t, RValue* out) { return Real(out, g_GameData.header.gameId); }
bool GetGameDisplayName(CInstance*, int32_t, RValue* out)
{
    const char* name = g_GameData.header.displayName;
    return Text(out, name != nullptr ? name : "Made with Orvane");
}
bool GetGameProjectName(CInstance*, int32_t, RValue* out) { return Text(out, g_GameData.header.gameName); }
bool GetGameSaveId(CInstance*, int32_t, RValue* out) { return Text(out, WithSeparator(GetSaveDirectory())); }
// The folder of the game-data file as the loader found it.
bool GetWorkingDirectory(CInstance*, int32_t, RValue* out)
{
    return Text(out, WithSeparator(Path_GetDirectory(GameFile_Path(), true)));
}
bool GetTempDirectory(CInstance*, int32_t, RValue* out) { return Text(out, WithSeparator(TempDirectory_Get())); }
bool GetProgramDirectory(CInstance*, int32_t, RValue* out)
{
    return Text(out, WithSeparator(Path_GetDirectory(GetExecutablePath(), true)));
}

// --- background slots --------------------------------------------------------------------------------

RoomBackground* Background(int32_t index)
{
    return g_RunRoom != nullptr ? &g_RunRoom->backgrounds[Slot(index)] : nullptr;
}

bool GetBackgroundColour(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_RunRoom != nullptr ? double(g_RunRoom->colour) : -1.0);
}
bool SetBackgroundColour(CInstance*, int32_t, const RValue* value)
{
    const int32_t colour = Rounded(value);
    if (g_RunRoom != nullptr)
        g_RunRoom->colour = uint32_t(colour);
    return true;
}

template <bool RoomBackground::*Field>
bool GetBackgroundFlag(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* b = Background(index);
    return Real(out, b != nullptr ? (b->*Field ? 1 : 0) : -1);
}
template <bool RoomBackground::*Field>
bool SetBackgroundFlag(CInstance*, int32_t index, const RValue* value)
{
    const bool on = AtLeastOne(value);
    if (RoomBackground* b = Background(index))
        b->*Field = on;
    return true;
}
template <float RoomBackground::*Field>
bool GetBackgroundFloat(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* b = Background(index);
    return Real(out, b != nullptr ? b->*Field : -1);
}
template <float RoomBackground::*Field>
bool SetBackgroundFloat(CInstance*, int32_t index, const RValue* value)
{
    const float v = float(Number(value));
    if (RoomBackground* b = Background(index))
        b->*Field = v;
    return true;
}
bool GetBackgroundIndex(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* b = Background(index);
    return Real(out, b != nullptr ? b->index : -1);
}
bool SetBackgroundIndex(CInstance*, int32_t index, const RValue* value)
{
    const int32_t v = Rounded(value);
    if (RoomBackground* b = Background(index))
        b->index = v;
    return true;
}
bool GetBackgroundBlend(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* b = Background(index);
    return Real(out, b != nullptr ? int32_t(b->blend) : -1);
}
bool SetBackgroundBlend(CInstance*, int32_t index, const RValue* value)
{
    const int32_t v = Rounded(value);
    if (RoomBackground* b = Background(index))
        b->blend = uint32_t(v);
    return true;
}
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* b = Background(index);
    const CBackgroundImage* image = b != nullptr ? Background_Get(b->index) : nullptr;
    if (image == nullptr)
        return Real(out, 0);
    return Real(out, Width ? image->GetWidth() : image->GetHeight());
}

// --- views ---------------------------------------------------------------------------------------------

bool GetViewEnabled(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_RunRoom != nullptr ? (g_RunRoom->viewsEnabled ? 1 : 0) : -1);
}
bool SetViewEnabled(CInstance*, int32_t, const RValue* value)
{
    const bool on = AtLeastOne(value);
    if (g_RunRoom != nullptr)
        g_RunRoom->viewsEnabled = on;
    return true;
}
bool GetViewCurrent(CInstance*, int32_t, RValue* out) { return Real(out, g_RunRoom != nullptr ? g_CurrentView : -1); }

template <ViewField F>
bool GetView(CInstance*, int32_t index, RValue* out)
{
    return Real(out, View_GetField(F, index));
}
template <ViewField F>
bool SetView(CInstance*, int32_t index, const RValue* value)
{
    View_SetField(F, index, Number(value));
    return true;
}

// --- mouse, cursor, clock, events, errors, fonts --------------------------------------------------------

bool GetMouseX(CInstance*, int32_t, RValue* out) { return Real(out, Double_ToInt32Trunc(Window_GetMouseRoomX(0))); }
bool GetMouseY(CInstance*, int32_t, RValue* out) { return Real(out, Double_ToInt32Trunc(Window_GetMouseRoomY(0))); }

bool GetCursorSprite(CInstance*, int32_t, RValue* out) { return Real(out, g_RunnerGameState.cursorSprite); }
bool SetCursorSprite(CInstance*, int32_t, const RValue* value)
{
    g_RunnerGameState.cursorSprite = Rounded(value);
    return true;
}

bool GetFps(CInstance*, int32_t, RValue* out) { return Real(out, g_RunClocks.fps); }
bool GetFpsReal(CInstance*, int32_t, RValue* out) { return Real(out, g_RunClocks.fpsReal); }
bool GetCurrentTime(CInstance*, int32_t, RValue* out) { return Real(out, double(Timing_Time() / 1000)); }

// The current date and time, in the date built-ins' time zone.
template <int std::tm::*Field, int Offset>
bool GetDate(CInstance*, int32_t, RValue* out)
{
    const std::tm parts = Date_Now();
    return Real(out, parts.*Field + Offset);
}

bool GetEventType(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.type); }
bool GetEventNumber(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.subtype); }
bool GetEventObject(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.objectIndex); }
bool GetEventAction(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.actionIndex); }

bool GetErrorOccurred(CInstance*, int32_t, RValue* out) { return Real(out, g_ErrorOccurred ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int32_t, const RValue* value)
{
    g_ErrorOccurred = Number(value) >= 0.5;
    return true;
}
bool GetErrorLast(CInstance*, int32_t, RValue* out) { return StringCopy(out, &g_ErrorLast); }
bool SetErrorLast(CInstance*, int32_t, const RValue* value) { return StoreString(&g_ErrorLast, value); }

bool GetFontPageSize(CInstance*, int32_t, RValue* out)
{
    RValue_FromInt64(out, g_FontTexturePageSize);
    return true;
}
bool SetFontPageSize(CInstance*, int32_t, const RValue* value)
{
    g_FontTexturePageSize = RValue_GetInt32Arg(value, 0);
    return true;
}

// --- the table -----------------------------------------------------------------------------------------

constexpr const char* kArgumentNames[16] = {
    "argument0", "argument1", "argument2",  "argument3",  "argument4",  "argument5",  "argument6",  "argument7",
    "argument8", "argument9", "argument10", "argument11", "argument12", "argument13", "argument14", "argument15",
};

template <size_t... N>
constexpr std::array<BuiltinVariableRoutines, sizeof...(N)> ArgumentRoutines(std::index_sequence<N...>)
{
    return {{{kArgumentNames[N], GetArgumentN<int(N)>, SetArgumentN<int(N)>}...}};
}
constexpr auto kArgumentRoutines = ArgumentRoutines(std::make_index_sequence<16>());

constexpr BuiltinVariableRoutines kRoutines[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    {"argument_count", GetArgumentCount, nullptr},
    {"debug_mode", GetDebugMode, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"NaN", GetNaN, nullptr},
    {"infinity", GetInfinity, nullptr},
    {"os_type", GetOSType, nullptr},
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SetTransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"room_width", GetRoomInt<&CRoom::width>, SetRoomInt<&CRoom::width>},
    {"room_height", GetRoomInt<&CRoom::height>, SetRoomInt<&CRoom::height>},
    {"room_caption", GetRoomCaption, SetRoomCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomFlag<&CRoom::persistent>, SetRoomFlag<&CRoom::persistent>},
    {"background_color", GetBackgroundColour, SetBackgroundColour},
    {"background_colour", GetBackgroundColour, SetBackgroundColour},
    {"background_showcolor", GetRoomFlag<&CRoom::showColour>, SetRoomFlag<&CRoom::showColour>},
    {"background_showcolour", GetRoomFlag<&CRoom::showColour>, SetRoomFlag<&CRoom::showColour>},
    {"background_visible", GetBackgroundFlag<&RoomBackground::visible>, SetBackgroundFlag<&RoomBackground::visible>},
    {"background_foreground", GetBackgroundFlag<&RoomBackground::foreground>,
     SetBackgroundFlag<&RoomBackground::foreground>},
    {"background_index", GetBackgroundIndex, SetBackgroundIndex},
    {"background_x", GetBackgroundFloat<&RoomBackground::x>, SetBackgroundFloat<&RoomBackground::x>},
    {"background_y", GetBackgroundFloat<&RoomBackground::y>, SetBackgroundFloat<&RoomBackground::y>},
    {"background_width", GetBackgroundSize<true>, nullptr},
    {"background_height", GetBackgroundSize<false>, nullptr},
    {"background_htiled", GetBackgroundFlag<&RoomBackground::htiled>, SetBackgroundFlag<&RoomBackground::htiled>},
    {"background_vtiled", GetBackgroundFlag<&RoomBackground::vtiled>, SetBackgroundFlag<&RoomBackground::vtiled>},
    {"background_xscale", GetBackgroundFloat<&RoomBackground::xscale>, SetBackgroundFloat<&RoomBackground::xscale>},
    {"background_yscale", GetBackgroundFloat<&RoomBackground::yscale>, SetBackgroundFloat<&RoomBackground::yscale>},
    {"background_hspeed", GetBackgroundFloat<&RoomBackground::hspeed>, SetBackgroundFloat<&RoomBackground::hspeed>},
    {"background_vspeed", GetBackgroundFloat<&RoomBackground::vspeed>, SetBackgroundFloat<&RoomBackground::vspeed>},
    {"background_blend", GetBackgroundBlend, SetBackgroundBlend},
    {"background_alpha", GetBackgroundFloat<&RoomBackground::alpha>, SetBackgroundFloat<&RoomBackground::alpha>},
    {"view_enabled", GetViewEnabled, SetViewEnabled},
    {"view_current", GetViewCurrent, nullptr},
    {"view_visible", GetView<VIEW_VISIBLE>, SetView<VIEW_VISIBLE>},
    {"view_xview", GetView<VIEW_XVIEW>, SetView<VIEW_XVIEW>},
    {"view_yview", GetView<VIEW_YVIEW>, SetView<VIEW_YVIEW>},
    {"view_wview", GetView<VIEW_WVIEW>, SetView<VIEW_WVIEW>},
    {"view_hview", GetView<VIEW_HVIEW>, SetView<VIEW_HVIEW>},
    {"view_xport", GetView<VIEW_XPORT>, SetView<VIEW_XPORT>},
    {"view_yport", GetView<VIEW_YPORT>, SetView<VIEW_YPORT>},
    {"view_wport", GetView<VIEW_WPORT>, SetView<VIEW_WPORT>},
    {"view_hport", GetView<VIEW_HPORT>, SetView<VIEW_HPORT>},
    {"view_angle", GetView<VIEW_ANGLE>, SetView<VIEW_ANGLE>},
    {"view_hborder", GetView<VIEW_HBORDER>, SetView<VIEW_HBORDER>},
    {"view_vborder", GetView<VIEW_VBORDER>, SetView<VIEW_VBORDER>},
    {"view_hspeed", GetView<VIEW_HSPEED>, SetView<VIEW_HSPEED>},
    {"view_vspeed", GetView<VIEW_VSPEED>, SetView<VIEW_VSPEED>},
    {"view_object", GetView<VIEW_OBJECT>, SetView<VIEW_OBJECT>},
    {"view_surface_id", GetView<VIEW_SURFACE_ID>, SetView<VIEW_SURFACE_ID>},
    {"view_camera", GetView<VIEW_CAMERA>, SetView<VIEW_CAMERA>},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetShow<&GameCaptionState::showScore>, SetShow<&GameCaptionState::showScore>},
    {"show_lives", GetShow<&GameCaptionState::showLives>, SetShow<&GameCaptionState::showLives>},
    {"show_health", GetShow<&GameCaptionState::showHealth>, SetShow<&GameCaptionState::showHealth>},
    {"caption_score", GetCaption<&GameCaptionState::captionScore>, SetCaption<&GameCaptionState::captionScore>},
    {"caption_lives", GetCaption<&GameCaptionState::captionLives>, SetCaption<&GameCaptionState::captionLives>},
    {"caption_health", GetCaption<&GameCaptionState::captionHealth>, SetCaption<&GameCaptionState::captionHealth>},
    {"fps", GetFps, nullptr},
    {"fps_real", GetFpsReal, nullptr},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDate<&std::tm::tm_year, 1900>, nullptr},
    {"current_month", GetDate<&std::tm::tm_mon, 1>, nullptr},
    {"current_day", GetDate<&std::tm::tm_mday, 0>, nullptr},
    {"current_weekday", GetDate<&std::tm::tm_wday, 0>, nullptr},
    {"current_hour", GetDate<&std::tm::tm_hour, 0>, nullptr},
    {"current_minute", GetDate<&std::tm::tm_min, 0>, nullptr},
    {"current_second", GetDate<&std::tm::tm_sec, 0>, nullptr},
    {"event_type", GetEventType, nullptr},
    {"event_number", GetEventNumber, nullptr},
    {"event_object", GetEventObject, nullptr},
    {"event_action", GetEventAction, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"font_texture_page_size", GetFontPageSize, SetFontPageSize},
};

} // namespace

void GameVariables_Register()
{
    BuiltinVariable_Bind(kArgumentRoutines.data(), int32_t(kArgumentRoutines.size()));
    BuiltinVariable_BindAll(kRoutines);
}

void GameVariables_Start()
{
    GameVariables_Reset();
    g_GameCaptions.showScore = true;
    RValue_SetString(&g_GameCaptions.captionHealth, "Health: ");
}

void GameVariables_Reset()
{
    for (RValue* caption : {&g_GameCaptions.captionScore, &g_GameCaptions.captionLives, &g_GameCaptions.captionHealth})
        RValue_Reset(caption);
    g_GameCaptions = GameCaptionState{};
    g_FontTexturePageSize = 1024;
}
