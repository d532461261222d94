#include "net/rollback_session.h"

#include "code/script_table.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/event_dispatch.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/random.h"
#include "core/rollback.h"
#include "core/spatial_index.h"
#include "core/update_phases.h"
#include "core/variable_access.h"
#include "data/buffer.h"
#include "draw/sprite.h"
#include "net/rollback.h"
#include "net/rollback_diff.h"
#include "net/rollback_input.h"
#include "net/rollback_instances.h"
#include "net/rollback_state.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/console.h"
#include "value/error.h"
#include "value/gc.h"
#include "value/object.h"
#include "value/object_runtime.h"
#include "value/rvalue.h"
#include "value/text.h"

#include <algorithm>
#include <cstring>

RollbackSessionState g_Rollback;
RollbackFrameSteps g_RollbackFrameSteps;

namespace {

// What the core reads of the session (mode, lock, destroy deferral, frame).
RollbackSession g_CoreSession;
RandomState g_SimRandom;

constexpr int32_t kEventRollbackStart = 77;
constexpr int32_t kEventRollback = 78;

Backend* SessionBackend()
{
    return g_Rollback.session != nullptr ? g_Rollback.session->backend() : nullptr;
}

void SetSimFrame(int64_t frame)
{
    Run_SetSimFrame(frame);
    g_CoreSession.frame = int32_t(frame);
}

struct ManagedLock {
    explicit ManagedLock(const char* reason)
    {
        ++g_CoreSession.managedObjectLock;
        g_CoreSession.reason = reason;
    }
    ~ManagedLock() { --g_CoreSession.managedObjectLock; }
};

// --- the event payload ------------------------------------------------------------------------------

TBObjectBase* NewPayload()
{
    RValue v;
    Struct_CreateObject(&v);
    return v.obj;
}

void SetLastEvent(int64_t code, TBObjectBase* payload)
{
    if (g_Rollback.lastEventPayload != nullptr)
        GC_RemoveRootObject(g_Rollback.lastEventPayload);
    g_Rollback.lastEventCode = code;
    g_Rollback.lastEventPayload = payload;
    if (payload != nullptr)
        GC_AddRootObject(payload);
}

void PerformStartEvent(bool firstStart, bool lateJoin)
{
    TBObjectBase* payload = NewPayload();
    payload->AddReal("num_players", g_Rollback.playerCount, 0);
    payload->AddReal("player_id", g_Rollback.localPlayer, 0);
    payload->AddBool("first_start", firstStart, 0);
    payload->AddBool("late_join", lateJoin, 0);
    SetLastEvent(0, payload);
    Event_PerformAll(EVENT_OTHER, kEventRollbackStart);
}

// --- player objects ------------------------------------------------------------------------------------

const char* PlayerLayerName()
{
    return g_Rollback.playerLayer.empty() ? "Instances" : g_Rollback.playerLayer.c_str();
}

void CreatePlayerObject(CLayer* layer, int32_t player)
{
    DebugLogConsole.Output("Creating player object for player %d.\n", player);
    const int32_t object = g_Rollback.playerObject;
    if (object == -1) {
        DebugLogConsole.Output(
            "If player objects are created manually, make sure they are managed or multiplayer may not work "
            "correctly.\n");
        return;
    }
    if (!Object_Exists(object)) {
        DebugLogConsole.Output("Could not find the provided player object: %d.\n", object);
        return;
    }
    CInstance* i = Room_CreateInstanceOnLayer(g_RunRoom, 0.0f, 0.0f, layer, object);
    if (i == nullptr)
        return;
    if ((i->flags & INSTANCE_MANAGED) == 0)
        Error_Report("Player objects must be managed when running multiplayer games.");
    g_Rollback.playerObjects[player] = i->id;
    const auto info = g_Rollback.playerInfo.find(player);
    const bool local = g_Rollback.kind == SESSION_SINGLE || g_Rollback.kind == SESSION_SYNC_TEST;
    const std::string name = info != g_Rollback.playerInfo.end() ? info->second.name
                                                                 : (local ? "local player " : "player ") +
                                                                       std::to_string(player);
    i->AddString("player_name", name.c_str(), 0);
    i->AddReal("player_id", player, 0);
    i->AddBool("player_local", player == g_Rollback.localPlayer, 0);
    const RollbackPlayerInfo none;
    const RollbackPlayerInfo& p = info != g_Rollback.playerInfo.end() ? info->second : none;
    i->AddString("player_avatar_url", p.avatarUrl.c_str(), 0);
    i->AddReal("player_avatar_sprite", p.avatarSprite, 0);
    i->AddString("player_type", p.guest ? "Guest" : "User", 0);
    i->AddString("player_user_id", p.userId.c_str(), 0);
    RValue prefs;
    RValue_Set(&prefs, KIND_UNDEFINED, 0);
    if (const auto at = g_Rollback.playerPrefs.find(player); at != g_Rollback.playerPrefs.end() && at->second.set)
        at->second.ToValue(&prefs);
    i->AddValue("player_prefs", &prefs, 0);
    RValue_FreeIfRef(&prefs);
    Event_Perform(i, i, EVENT_PRE_CREATE, 0);
    Event_Perform(i, i, EVENT_CREATE, 0);
    i->flags |= INSTANCE_CREATED;
}

void CreatePlayerObjects()
{
    DebugLogConsole.Output("Creating %d player objects in room.\n", int(g_Rollback.playerObjects.size()));
    CLayer* layer = g_RunRoom != nullptr ? Layer_FindByName(g_RunRoom, PlayerLayerName()) : nullptr;
    if (layer == nullptr) {
        Error_Report("Could not get the layer to create players. You should pass layer name to the "
                     "rollback_define_player function or create Instances layer.");
        return;
    }
    std::vector<int32_t> players;
    for (const auto& [player, id] : g_Rollback.playerObjects)
        players.push_back(player);
    for (int32_t player : players)
        CreatePlayerObject(layer, player);
}

void CheckManagedReferences()
{
    const std::vector<CInstance*> saved = RollbackState_SavedInstances();
    ReferenceCheck check(saved);
    for (CInstance* i : saved)
        if ((i->flags & INSTANCE_PERSISTENT) != 0)
            check.CheckInstance(i);
}

// --- the frame ----------------------------------------------------------------------------------------------

bool AdvanceFrame()
{
    Backend* session = SessionBackend();
    std::vector<uint8_t>& synced = RollbackInput_SyncedBuffer();
    int32_t flags = 0;
    if (session == nullptr || session->SyncInput(synced.data(), int32_t(synced.size()), &flags) != BACKEND_OK)
        return false;
    RollbackInput_StoreSynced();
    Run_Update();
    if (g_Rollback.endRequested)
        return false;
    if (g_PendingRoomCode != ROOM_CHANGE_NONE) {
        if (session->SyncOnFrame(1) != BACKEND_OK) {
            DebugLogConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                   long(g_Rollback.currentFrame), g_PendingRoomCode);
            g_PendingRoomCode = ROOM_CHANGE_NONE;
            return false;
        }
        DebugLogConsole.Output("Success sync_on_frame: %ld, change room to %d.\n", long(g_Rollback.currentFrame),
                               g_PendingRoomCode);
    }
    ++g_Rollback.currentFrame;
    SetSimFrame(g_Rollback.currentFrame);
    Run_SetSyncFrame(session->GetConfirmedFrame());
    if (g_PendingRoomCode != ROOM_CHANGE_NONE) {
        if (g_RollbackFrameSteps.checkRoomChange != nullptr && g_RollbackFrameSteps.checkRoomChange())
            return false;
        CheckManagedReferences();
        CreatePlayerObjects();
        PerformStartEvent(false, false);
    }
    session->IncrementFrame();
    return true;
}

void ResetSession()
{
    DebugLogConsole.Output("Resetting the game state\n");
    RollbackSessionState& s = g_Rollback;
    s.session.reset();
    SetLastEvent(0, nullptr);
    s.kind = SESSION_NONE;
    s.configLocked = s.endRequested = s.gameRunning = s.connected = s.lateJoin = s.startEventSent = false;
    s.createPlayers = true;
    s.playerCount = 0;
    s.localPlayer = -1;
    s.playerObjects.clear();
    s.playerInfo.clear();
    s.playerPrefs.clear();
    s.defaultPrefs = RollbackPlayerPrefs{};
    s.usePlayerPrefs = false;
    s.currentFrame = 0;
    s.randomSeed = 0;
    Run_SetFrameHook(nullptr);
    Rollback_SetFrameHookValue(0);
    RollbackInput_Reset();
    g_RandomSeedReadOnly = false;
}

// --- the listener ---------------------------------------------------------------------------------------------

void WriteRandom(IBuffer* b, const RandomState& r)
{
    for (uint32_t word : r.state)
        RollbackState_Write(b, BUFFER_U32, word);
    RollbackState_Write(b, BUFFER_U32, r.index);
    RollbackState_Write(b, BUFFER_U32, r.seed);
}
bool ReadRandom(IBuffer* b, RandomState* r)
{
    double v;
    for (uint32_t& word : r->state) {
        if (!RollbackState_Read(b, BUFFER_U32, &v))
            return false;
        word = uint32_t(v);
    }
    if (!RollbackState_Read(b, BUFFER_U32, &v))
        return false;
    r->index = uint32_t(v);
    if (!RollbackState_Read(b, BUFFER_U32, &v))
        return false;
    r->seed = uint32_t(v);
    return true;
}

// A state's header, instance section and tail for the summary.
void DumpStateSummary(const uint8_t* state, int32_t size)
{
    Buffer_Standard b(size, BUFFER_FIXED, 1);
    std::memcpy(b.data, state, size_t(size));
    uint64_t frame = 0;
    int32_t room = 0;
    RollbackState_ReadU64(&b, &frame);
    RollbackState_ReadS32(&b, &room);
    DebugLogConsole.Output("** state summary **\n");
    DebugLogConsole.Output("current frame: %d, current room: %d\n", int(frame), room);
    DebugLogConsole.Output("size: %d bytes\n\n", size);
    std::vector<CInstance*> copies;
    if (RollbackState_ReadInstances(&b, &copies)) {
        DebugLogConsole.Output("number of instances: %d\n", int(copies.size()));
        for (const CInstance* i : copies)
            DebugLogConsole.Output("- %s, x: %4f, y: %4f\n", Object_GetName(i->object_index), double(i->x),
                                   double(i->y));
        DebugLogConsole.Output("\n");
        std::vector<uint8_t> inputs(RollbackInput_LastSyncedBuffer().size());
        b.Read(inputs.data(), 1, int(inputs.size()));
        DebugLogConsole.Output("\ninput data:\n");
        for (uint8_t byte : inputs)
            DebugLogConsole.Output("%02x ", byte);
        DebugLogConsole.Output("\n");
        RandomState r{};
        ReadRandom(&b, &r);
        DebugLogConsole.Output("random state:\n");
        DebugLogConsole.Output("seed: %d\n", int(r.seed));
        DebugLogConsole.Output("index: %d\n", int(r.index));
        DebugLogConsole.Output("state: ");
        for (uint32_t word : r.state)
            DebugLogConsole.Output("%04x ", word);
        DebugLogConsole.Output("\n");
    }
    RollbackState_FreeDetached(&copies);
}

class OVSessionListener : public SessionListener {
public:
    bool SaveGameState(std::vector<uint8_t>* state, RollbackIdList* ids) override
    {
        // Written straight into the caller's vector, sized as the last state
        // was so that a frame's save neither grows it step by step nor copies it.
        static int lastSize = 128;
        if (state->size() < size_t(lastSize))
            state->resize(size_t(lastSize));
        Buffer_Standard b;
        b.InitOverData(state->data(), int(state->size()), BUFFER_GROW, 1, false);
        RollbackState_WriteU64(&b, uint64_t(g_Rollback.currentFrame));
        RollbackState_Write(&b, BUFFER_S32, g_RunnerGameState.roomIndex);
        const bool saved = RollbackState_SaveInstances(&b, ids);
        if (saved) {
            const std::vector<uint8_t>& inputs = RollbackInput_LastSyncedBuffer();
            if (!inputs.empty())
                b.Write(inputs.data(), 1, int(inputs.size()));
            RandomState r;
            Random_SaveState(&r);
            WriteRandom(&b, r);
        }
        // A state that outgrew the vector was moved into a block of the buffer's own.
        if (!saved)
            state->clear();
        else if (b.data != state->data())
            state->assign(b.data, b.data + b.position);
        else
            state->resize(size_t(b.position));
        lastSize = std::max(128, b.position);
        return saved;
    }

    bool LoadGameState(const uint8_t* state, int32_t size, const RollbackIdList* ids) override
    {
        // Read in place: the buffer neither owns nor writes the state.
        Buffer_Standard b;
        b.InitOverData(const_cast<uint8_t*>(state), size, BUFFER_FIXED, 1, false);
        uint64_t frame;
        int32_t room;
        if (!RollbackState_ReadU64(&b, &frame) || !RollbackState_ReadS32(&b, &room))
            return false;
        g_Rollback.currentFrame = int64_t(frame);
        SetSimFrame(g_Rollback.currentFrame);
        if (ids == nullptr) {
            if (room != g_RunnerGameState.roomIndex)
                SwitchRoom(room);
            CRoom_FreeManagedInstances(g_RunRoom);
        }
        if (!RollbackState_LoadInstances(&b, ids))
            return false;
        std::vector<uint8_t>& inputs = RollbackInput_LastSyncedBuffer();
        if (!inputs.empty() && b.Read(inputs.data(), 1, int(inputs.size())) != int(inputs.size()))
            return false;
        RandomState r;
        if (!ReadRandom(&b, &r))
            return false;
        Random_RestoreState(&r);
        return true;
    }

    bool LogGameState(const char*, const uint8_t* state, int32_t size) override
    {
        DebugLogConsole.Output("--------------------------\n");
        DumpStateSummary(state, size);
        DebugLogConsole.Output("\n");
        for (int32_t k = 0; k < size; ++k)
            DebugLogConsole.Output((k + 1) % 32 == 0 ? "%02x \n" : "%02x ", state[k]);
        DebugLogConsole.Output("\n--------------------------\n");
        return false;
    }

    bool CompareStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize) override
    {
        StateDiff diff;
        RollbackState_Diff(&diff, first, firstSize, second, secondSize);
        return true;
    }

    bool AdvanceFrame() override { return ::AdvanceFrame(); }

    bool OnEvent(const SessionEvent& e) override
    {
        RollbackSessionState& s = g_Rollback;
        TBObjectBase* payload = NewPayload();
        switch (e.code) {
        case SESSION_RUNNING:
            DebugLogConsole.Output("Game is running! You are player %u.\n", unsigned(s.localPlayer));
            if (!s.lateJoin) {
                if (s.kind == SESSION_SYNC_TEST)
                    for (int32_t p = 0; p < s.playerCount; ++p)
                        s.playerObjects[p] = -1;
                else
                    s.playerObjects[s.localPlayer] = -1;
            }
            RollbackInput_Init(s.playerCount);
            s.gameRunning = true;
            SetSimFrame(s.currentFrame);
            if (!s.lateJoin) {
                Random_SetSeed(uint32_t(s.randomSeed));
                if (g_RunRoom != nullptr)
                    for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
                        if ((i->flags & INSTANCE_MANAGED) != 0 && (i->flags & INSTANCE_GONE) == 0)
                            i->image_index = 0;
            }
            return true; // no script event
        case SESSION_CHAT: {
            payload->AddString("message", e.text.c_str(), 0);
            payload->AddReal("from", e.player, 0);
            payload->AddReal("to", e.count, 0);
            char line[256];
            if (e.count == -1)
                std::snprintf(line, sizeof line, "Received chat message from player %d to everyone: \"%s\".",
                              e.player, e.text.c_str());
            else
                std::snprintf(line, sizeof line, "Received chat message from player %d to %d: \"%s\".", e.player,
                              e.count, e.text.c_str());
            DebugLogConsole.Output("%s\n", line);
            Rollback_DisplayEvent(line);
            break;
        }
        case SESSION_PREFERENCES: {
            DebugLogConsole.Output("Preferences set for player %d.\n", e.player);
            RollbackPlayerPrefs prefs;
            prefs.size = e.count;
            prefs.set = true;
            prefs.data = e.data;
            RValue value;
            RValue_InitUnset(&value);
            prefs.ToValue(&value);
            payload->AddValue("preferences", &value, 0);
            RValue_FreeIfRef(&value);
            payload->AddReal("player_id", e.player, 0);
            s.playerPrefs[e.player] = std::move(prefs);
            break;
        }
        default: break; // the network codes: only their script event here
        }
        SetLastEvent(e.code, payload);
        Event_PerformAll(EVENT_OTHER, kEventRollback);
        return true;
    }
};
OVSessionListener g_Listener;

// --- variable-access checks -------------------------------------------------------------------------------------

bool ManagedChecks()
{
    return Rollback_Running();
}
const char* ManagedReadOnly()
{
    const char* reason;
    return Rollback_ManagedObjectGuard(&reason) ? reason : nullptr;
}

} // namespace

// --- the state's records ----------------------------------------------------------------------------------------

void RollbackPlayerPrefs::ToValue(RValue* out) const
{
    RValue_Set(out, KIND_UNDEFINED, 0);
    if (!set || size <= 0)
        return;
    Buffer_Standard b(size, BUFFER_FIXED, 1);
    std::memcpy(b.data, data.data(), size_t(size));
    StateReader reader({});
    RValue_InitUnset(out);
    if (!DeserialiseRValue(reader, &b, nullptr, nullptr, out))
        RValue_Set(out, KIND_UNDEFINED, 0);
}

bool Rollback_PrefsFromValue(const RValue* value, RollbackPlayerPrefs* prefs)
{
    Buffer_Standard b(64, BUFFER_GROW, 1);
    StateWriter writer({});
    if (!SerialiseRValue(writer, &b, nullptr, value))
        return false;
    if (b.position > kRollbackPrefsMax) {
        Error_Report("Player preferences take %d bytes, more than the %d bytes allowed.", b.position,
                     kRollbackPrefsMax);
        return false;
    }
    prefs->size = b.position;
    prefs->set = true;
    prefs->data.assign(b.data, b.data + b.position);
    return true;
}

// --- the session ------------------------------------------------------------------------------------------------------

void Rollback_SetMode(bool on)
{
    g_CoreSession.running = on;
    g_RollbackSession = &g_CoreSession;
    if (on)
        Collision_ExcludeManagedInstances();
    else
        Collision_IncludeManagedInstances();
}

void Rollback_LockForSession()
{
    Rollback_SetMode(true);
    g_Rollback.configLocked = true;
    g_RandomSeedReadOnly = true;
}

void Rollback_SetFrameHookValue(int32_t value)
{
    Run_SetFrameHookValue(value);
    g_CoreSession.deferDestroys = value != 0;
    g_RollbackSession = &g_CoreSession;
    // The simulation's generator starts from the game's, so that frames run
    // before the session reports it runs never meet an empty state.
    Random_SaveState(&g_SimRandom);
}

SessionListener* Rollback_Listener()
{
    return &g_Listener;
}

void Rollback_FrameStep(void*)
{
    RollbackSessionState& s = g_Rollback;
    if (s.endRequested) {
        ResetSession();
        return;
    }
    Backend* session = SessionBackend();
    if (session == nullptr)
        return;
    const RollbackFrameSteps& steps = g_RollbackFrameSteps;
    RandomState local;
    Random_SaveState(&local);
    Random_RestoreState(&g_SimRandom);
    g_RandomSeedReadOnly = true;
    if (steps.begin != nullptr)
        steps.begin();
    session->Poll();
    bool simulate = true;
    if (s.waitUntil != 0) {
        if (Timing_Time() < s.waitUntil)
            simulate = false;
        else
            s.waitUntil = 0;
    }
    if (simulate) {
        if (steps.input != nullptr)
            steps.input();
        if (!s.gameRunning) {
            ManagedLock lock("Managed object can't be changed before the game has started");
            Run_Update();
        }
        else {
            bool advance = true;
            if (!s.startEventSent) {
                s.startEventSent = true;
                PerformStartEvent(true, s.lateJoin);
                advance = g_PendingRoomCode == ROOM_CHANGE_NONE;
            }
            if (advance && s.createPlayers) {
                s.createPlayers = false;
                CheckManagedReferences();
                if (!s.lateJoin)
                    CreatePlayerObjects();
            }
            if (advance && s.localPlayer != -1) {
                const std::vector<uint8_t>& sample = RollbackInput_Sample();
                advance = session->AddLocalInput(s.localPlayer, sample.data(), int32_t(sample.size())) == BACKEND_OK;
            }
            if (advance)
                AdvanceFrame();
        }
        g_RandomSeedReadOnly = false;
        Random_SaveState(&g_SimRandom);
        Random_RestoreState(&local);
        {
            ManagedLock lock("Managed object can't be changed during the draw event");
            if (steps.draw != nullptr)
                steps.draw();
        }
        Random_SaveState(&local);
        Random_RestoreState(&g_SimRandom);
        g_RandomSeedReadOnly = true;
    }
    if (steps.collect != nullptr)
        steps.collect();
    g_RandomSeedReadOnly = false;
    Random_SaveState(&g_SimRandom);
    Random_RestoreState(&local);
}

void Rollback_AddLocalPlayerInfo(int32_t id, bool guest)
{
    RollbackPlayerInfo& info = g_Rollback.playerInfo[id];
    info.id = id;
    info.name = "player " + std::to_string(id);
    info.avatarUrl.clear();
    info.guest = guest;
    info.userId.clear();
    // A filled white circle of radius 32.
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = float(x) + 0.5f - 32.0f, dy = float(y) + 0.5f - 32.0f;
            if (dx * dx + dy * dy <= 32.0f * 32.0f)
                std::memset(&pixels[size_t(y * 64 + x) * 4], 0xFF, 4);
        }
    info.avatarSprite = Sprite_AddFromPixels(pixels.data(), 64, 64, 1, 0, 0);
}

void Rollback_PlayerInfoStruct(int32_t id, RValue* out)
{
    Struct_CreateObject(out);
    if (id < 0 || id >= g_Rollback.playerCount) {
        Error_Report("Info player_id %d is out of range.", id);
        return;
    }
    const auto at = g_Rollback.playerInfo.find(id);
    TBObjectBase* o = out->obj;
    if (at == g_Rollback.playerInfo.end()) {
        o->AddString("player_name", ("local player " + std::to_string(id)).c_str(), 0);
        return;
    }
    const RollbackPlayerInfo& p = at->second;
    o->AddString("player_name", p.name.c_str(), 0);
    o->AddString("player_avatar_url", p.avatarUrl.c_str(), 0);
    o->AddReal("player_avatar_sprite", p.avatarSprite, 0);
    o->AddString("player_type", p.guest ? "Guest" : "User", 0);
    o->AddString("player_user_id", p.userId.c_str(), 0);
}

std::string Rollback_GetLaunchParameter(const char* name)
{
    const size_t length = std::strlen(name);
    for (int k = 1; k < CommandLine_ParameterCount(); ++k) {
        const char* p = CommandLine_Parameter(k);
        if (p == nullptr || std::strncmp(p, name, length) != 0)
            continue;
        if (const char* eq = std::strchr(p, '='))
            return eq + 1;
    }
    return "";
}

void Rollback_DisplayEvent(const char*) {}

void Rollback_InstallHooks()
{
    g_VariableAccessHooks.managedChecks = ManagedChecks;
    g_VariableAccessHooks.managedReadOnly = ManagedReadOnly;
}
