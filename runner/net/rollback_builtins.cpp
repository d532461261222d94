// The rollback_* built-in functions and variables.
#include "code/builtin_functions.h"
#include "code/builtin_variables.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "net/rollback.h"
#include "net/rollback_input.h"
#include "net/rollback_session.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/error.h"
#include "value/object.h"
#include "value/rvalue.h"
#include "value/text.h"

namespace {

using Args = RValue*;

// Refuses a configuring built-in once the session is made; true when refused.
bool Locked(const char* name)
{
    if (!g_Rollback.configLocked)
        return false;
    Error_Report("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

void F_UseManualStart(RValue&, CInstance*, CInstance*, int, Args)
{
    if (!Locked("rollback_use_manual_start"))
        g_Rollback.manualStart = true;
}

void F_UseLateJoin(RValue&, CInstance*, CInstance*, int, Args)
{
    if (!Locked("rollback_use_late_join"))
        g_Rollback.lateJoinAllowed = true;
}

void F_UsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (Locked("rollback_use_player_prefs"))
        return;
    g_Rollback.usePlayerPrefs = true;
    if (argc > 0)
        Rollback_PrefsFromValue(&a[0], &g_Rollback.defaultPrefs);
}

Backend* Session()
{
    return g_Rollback.session != nullptr ? g_Rollback.session->backend() : nullptr;
}

void F_SetPlayerPrefs(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (!g_Rollback.usePlayerPrefs) {
        Error_Report("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
        return;
    }
    if (g_Rollback.gameRunning) {
        Error_Report("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    RValue none;
    RValue_Set(&none, KIND_UNDEFINED, 0);
    RollbackPlayerPrefs prefs;
    if (!Rollback_PrefsFromValue(argc > 0 ? &a[0] : &none, &prefs))
        return;
    Backend* session = Session();
    if (session == nullptr) {
        g_Rollback.defaultPrefs = prefs;
        return;
    }
    if (session->SetPrefs(prefs.data.data(), prefs.size) != BACKEND_OK)
        Error_Report("rollback_set_player_prefs failed to set the preferences.");
}

void F_GetPlayerPrefs(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    RValue_Set(&r, KIND_UNDEFINED, 0);
    if (!g_Rollback.usePlayerPrefs) {
        Error_Report("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
        return;
    }
    const int32_t player = argc > 0 ? RValue_GetInt32Arg(a, 0) : g_Rollback.localPlayer;
    const auto at = g_Rollback.playerPrefs.find(player);
    if (at != g_Rollback.playerPrefs.end() && at->second.set)
        at->second.ToValue(&r);
}

void F_DefinePlayer(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    const int32_t object = RValue_GetInt32Arg(a, 0);
    if (g_Rollback.configLocked && object != g_Rollback.playerObject) {
        Locked("rollback_define_player");
        return;
    }
    if (argc > 1 && RValue_Kind(&a[1]) == KIND_STRING)
        g_Rollback.playerLayer = RValue_StringText(&a[1]);
    g_Rollback.playerObject = object;
}

void F_DefineInput(RValue&, CInstance*, CInstance*, int, Args a)
{
    if (!Locked("rollback_define_input") && RValue_Kind(&a[0]) == KIND_OBJECT)
        RollbackInput_Define(&a[0]);
}

void F_DefineMockInput(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (!Locked("rollback_define_mock_input") && argc > 1 && RValue_Kind(&a[1]) == KIND_OBJECT)
        RollbackInput_DefineMock(int32_t(RValue_GetReal(&a[0])), &a[1]);
}

void F_DefineFrameDelay(RValue&, CInstance*, CInstance*, int, Args a)
{
    g_Rollback.frameDelay = RValue_GetInt32Arg(a, 0);
    if (Backend* session = Session())
        session->SetFrameDelay(g_Rollback.frameDelay);
}

void F_DefineExtraLatency(RValue&, CInstance*, CInstance*, int, Args a)
{
    g_Rollback.extraLatency = RValue_GetInt32Arg(a, 0);
    if (Backend* session = Session())
        session->SetExtraLatency(g_Rollback.extraLatency);
}

void SetDefaultPrefs(Backend* session, int32_t player, bool perPlayer)
{
    const RollbackPlayerPrefs& prefs = g_Rollback.defaultPrefs;
    if (!prefs.set)
        return;
    const int32_t answer = perPlayer ? session->SetPlayerPrefs(prefs.data.data(), prefs.size, player)
                                     : session->SetPrefs(prefs.data.data(), prefs.size);
    if (answer != BACKEND_OK)
        Error_Report("rollback_create_game failed to set the default player preferences.");
}

void F_CreateGame(RValue&, CInstance* self, CInstance*, int argc, Args a)
{
    RollbackSessionState& s = g_Rollback;
    Rollback_LockForSession();
    if (self == nullptr || (self->flags & INSTANCE_MANAGED) == 0)
        DebugLogConsole.Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    if (const std::string host = Rollback_GetLaunchParameter("api_env"); !host.empty())
        s.apiHost = host;
    const int32_t players = RValue_GetInt32Arg(a, 0);
    if (players < 1 || players > 4) {
        Error_Report("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
        return;
    }
    s.kind = argc < 2 || RValue_GetBoolArg(a, 1) ? SESSION_SYNC_TEST : players == 1 ? SESSION_SINGLE : SESSION_NETWORK;
    if (argc > 2)
        (void)RValue_GetStringArg(a, 2); // the session name: no effect on local sessions
    if (s.kind == SESSION_NETWORK) {
        s.kind = SESSION_NONE;
        Error_Report("Multiplayer rollback games over the network are not supported by this runner; use a "
                     "single-player or sync-test session.");
        return;
    }
    RollbackInput_DefineDefault();
    s.playerCount = players;
    s.session = std::make_unique<RollbackSessionHandle>();
    const char* banner = s.kind == SESSION_SYNC_TEST ? "Starting in local synctest mode, all events will fire twice."
                                                     : "Starting in single player mode.";
    DebugLogConsole.Output("%s\n", banner);
    Rollback_DisplayEvent(banner);
    if (s.kind == SESSION_SYNC_TEST)
        s.session->StartSyncTest(Rollback_Listener(), players, RollbackInput_BytesPerPlayer(), s.manualStart,
                                 s.usePlayerPrefs);
    else
        s.session->StartSinglePlayer(Rollback_Listener(), s.manualStart, s.usePlayerPrefs);
    Backend* session = s.session->backend();
    if (s.kind == SESSION_SYNC_TEST)
        session->SetRandomInput(s.randomInput);
    Run_SetFrameHook(Rollback_FrameStep);
    Rollback_SetFrameHookValue(s.kind == SESSION_SYNC_TEST ? 1 : 0);
    s.localPlayer = 0;
    for (int32_t p = 0; p < players; ++p) {
        Rollback_AddLocalPlayerInfo(p, p != 0);
        int32_t handle;
        session->AddPlayer(RollbackPlayerRecord{p == 0 ? 0 : 1, p + 1}, &handle);
        SetDefaultPrefs(session, p, s.kind == SESSION_SYNC_TEST);
    }
}

void F_JoinGame(RValue& r, CInstance*, CInstance*, int, Args)
{
    RValue_FromBool(&r, false);
    Rollback_LockForSession();
    DebugLogConsole.Output("Warning: multiplayer rollback games can not be joined with this runner.\n");
}

void F_StartGame(RValue&, CInstance*, CInstance*, int, Args)
{
    if (Backend* session = Session(); session != nullptr && !g_Rollback.gameRunning)
        session->StartGame();
}

void F_LeaveGame(RValue&, CInstance*, CInstance*, int, Args)
{
    Rollback_SetMode(false);
    g_Rollback.endRequested = true;
    g_Rollback.gameRunning = false;
}

// The player id of rollback_get_info and rollback_get_input; false when reported missing.
int32_t PlayerArgument(CInstance* self, int argc, Args a, const char* function)
{
    if (argc > 0)
        return RValue_GetInt32Arg(a, 0);
    if (self == nullptr || !TBObjectBase_HasMember(self, "player_id")) {
        Error_Report("Could not find player_id on this instance, you need to pass it in to %s().", function);
        return 0;
    }
    return int32_t(RValue_GetReal(TBObjectBase_FindMember(self, "player_id")));
}

void F_GetInput(RValue& r, CInstance* self, CInstance*, int argc, Args a)
{
    RValue_Set(&r, KIND_UNDEFINED, 0);
    if (!g_Rollback.gameRunning) {
        Error_Report("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int32_t player = PlayerArgument(self, argc, a, "rollback_get_input");
    RollbackInput_Get(player, g_Rollback.kind == SESSION_SYNC_TEST, &r);
}

void F_GetInfo(RValue& r, CInstance* self, CInstance*, int argc, Args a)
{
    RValue_Set(&r, KIND_UNDEFINED, 0);
    if (!g_Rollback.gameRunning) {
        Error_Report("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    Rollback_PlayerInfoStruct(PlayerArgument(self, argc, a, "rollback_get_info"), &r);
}

void F_UseRandomInput(RValue&, CInstance*, CInstance*, int, Args a)
{
    g_Rollback.randomInput = RValue_GetBoolArg(a, 0);
    if (Backend* session = Session())
        session->SetRandomInput(g_Rollback.randomInput);
}

void F_DisplayEvents(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    g_Rollback.displayEvents = argc == 0 || RValue_GetBoolArg(a, 0);
}

void F_SyncOnFrame(RValue& r, CInstance*, CInstance*, int, Args)
{
    Backend* session = Session();
    RValue_FromBool(&r, session != nullptr && session->SyncOnFrame(0) == BACKEND_OK);
}

void F_Chat(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (g_Rollback.kind == SESSION_NETWORK && !g_Rollback.connected) {
        Error_Report("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                     "rollback_game_info event.");
        return;
    }
    (void)RValue_GetStringArg(a, 0);
    if (argc > 1)
        (void)RValue_GetInt32Arg(a, 1); // local sessions send nothing
}

bool GetCurrentFrame(CInstance*, int32_t, RValue* out)
{
    RValue_FromInt64(out, g_Rollback.currentFrame);
    return true;
}
bool GetConfirmedFrame(CInstance*, int32_t, RValue* out)
{
    Backend* session = Session();
    RValue_FromInt64(out, session != nullptr ? session->GetConfirmedFrame() : -1);
    return true;
}
bool GetEventId(CInstance*, int32_t, RValue* out)
{
    RValue_FromInt64(out, g_Rollback.lastEventCode);
    return true;
}
bool GetEventParam(CInstance*, int32_t, RValue* out)
{
    if (g_Rollback.lastEventPayload != nullptr)
        RValue_FromCachedObject(out, g_Rollback.lastEventPayload);
    else
        RValue_Set(out, KIND_UNDEFINED, 0);
    return true;
}
bool GetGameRunning(CInstance*, int32_t, RValue* out)
{
    RValue_FromBool(out, g_Rollback.gameRunning);
    return true;
}
bool GetApiServer(CInstance*, int32_t, RValue* out)
{
    const std::string host = Rollback_GetLaunchParameter("api_env");
    RValue_Set(out, KIND_UNDEFINED, 0);
    RValue_SetString(out, ("https://" + (host.empty() ? g_Rollback.apiHost : host)).c_str());
    return true;
}

constexpr BuiltinFunctionDef kRollbackFunctions[] = {
    {"rollback_use_manual_start", F_UseManualStart, 0},
    {"rollback_use_late_join", F_UseLateJoin, 0},
    {"rollback_use_player_prefs", F_UsePlayerPrefs, 1},
    {"rollback_set_player_prefs", F_SetPlayerPrefs, 1},
    {"rollback_get_player_prefs", F_GetPlayerPrefs, 1},
    {"rollback_define_player", F_DefinePlayer, 1},
    {"rollback_define_input", F_DefineInput, 1},
    {"rollback_define_mock_input", F_DefineMockInput, 1},
    {"rollback_define_input_frame_delay", F_DefineFrameDelay, 1},
    {"rollback_define_extra_network_latency", F_DefineExtraLatency, 1},
    {"rollback_create_game", F_CreateGame, 1},
    {"rollback_join_game", F_JoinGame, 1},
    {"rollback_start_game", F_StartGame, 1},
    {"rollback_leave_game", F_LeaveGame, 1},
    {"rollback_get_input", F_GetInput, 1},
    {"rollback_get_info", F_GetInfo, 1},
    {"rollback_use_random_input", F_UseRandomInput, 1},
    {"rollback_display_events", F_DisplayEvents, 1},
    {"rollback_sync_on_frame", F_SyncOnFrame, 1},
    {"rollback_chat", F_Chat, 2},
};
constexpr BuiltinVariableRoutines kRollbackVariables[] = {
    {"rollback_current_frame", GetCurrentFrame, nullptr}, {"rollback_confirmed_frame", GetConfirmedFrame, nullptr},
    {"rollback_event_id", GetEventId, nullptr},           {"rollback_event_param", GetEventParam, nullptr},
    {"rollback_game_running", GetGameRunning, nullptr},   {"rollback_api_server", GetApiServer, nullptr},
};

} // namespace

void Rollback_RegisterFunctions()
{
    BuiltinFunction_RegisterAll(kRollbackFunctions);
    BuiltinVariable_BindAll(kRollbackVariables);
}
