#include "data/saved_game.h"

#include "code/builtin_functions.h"
#include "code/script_table.h"
#include "core/game_builtins.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "room/room_switch.h"
#include "core/spatial_index.h"
#include "anim/timeline.h"
#include "core/objects.h"
#include "core/variable_access.h"
#include "data/buffer_registry.h"
#include "data/sandbox.h"
#include "draw/shader.h"
#include "draw/sprite.h"
#include "motion/path.h"
#include "room/background.h"
#include "room/camera.h"
#include "room/game_variables.h"
#include "room/layers.h"
#include "room/room.h"
#include "room/room_save.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

SavedGameHooks g_SavedGameHooks{};

namespace {

// The queued load: the buffer by id and address (a script may delete its
// buffer before the step; the load then finds it gone), and the buffer a
// file load made, deleted once the load is applied.
struct QueuedLoad {
    int id = -1;
    const Buffer_Standard* buffer = nullptr;
};
QueuedLoad g_QueuedLoad;
int g_QueuedFileBuffer = -1;
std::string g_LoadRequest;

void DebuggerOutput(const char* text)
{
    if (g_GameData.layeredMode && !g_ConsoleSettings.quiet && g_RoomSwitchHooks.debuggerOutput != nullptr)
        g_RoomSwitchHooks.debuggerOutput(text);
}

// Deletes a registry buffer when the scope ends, also when a script error leaves it.
struct BufferDeleter {
    int id;
    ~BufferDeleter()
    {
        if (id >= 0)
            Buffer_Delete(id);
    }
};

// --- the game-state section ---------------------------------------------------------------------------

struct GameStateValues {
    int32_t gameId, room, pending, transition, score;
    bool showScore, showScoreChanged;
    std::string captionScore;
    int32_t lives;
    bool showLives;
    std::string captionLives;
    double health;
    bool showHealth;
    std::string captionHealth;
    int32_t cursorSprite, framesDrawn;
    bool drawEnabled;
};

// A caption as saved: empty when none.
const char* CaptionText(const RValue& caption)
{
    const char* text = RValue_Kind(&caption) == KIND_STRING ? RValue_StringText(&caption) : nullptr;
    return text != nullptr ? text : "";
}

// False for a tag other than 852 (the reader still succeeds) or a section cut short.
bool ParseState(SavedStateReader& r, GameStateValues* s)
{
    if (r.S32() != kSavedGameTag)
        return false;
    s->gameId = r.S32();
    s->room = r.S32();
    s->pending = r.S32();
    s->transition = r.S32();
    s->score = r.S32();
    s->showScore = r.Flag();
    s->showScoreChanged = r.Flag();
    s->captionScore = r.Text();
    s->lives = r.S32();
    s->showLives = r.Flag();
    s->captionLives = r.Text();
    s->health = r.F64();
    s->showHealth = r.Flag();
    s->captionHealth = r.Text();
    s->cursorSprite = r.S32();
    s->framesDrawn = r.S32();
    s->drawEnabled = r.Flag();
    return r.Ok();
}

void ApplyState(const GameStateValues& s)
{
    g_GameData.header.gameId = uint32_t(s.gameId);
    RunnerGameState& g = g_RunnerGameState;
    g.roomIndex = s.room;
    g_PendingRoomCode = s.pending;
    g.transitionKind = s.transition;
    g.score = s.score;
    g.lives = s.lives;
    g.health = s.health;
    g.cursorSprite = s.cursorSprite;
    g.cursorImageIndex = s.framesDrawn;
    GameCaptionState& c = g_GameCaptions;
    c.showScore = s.showScore;
    c.showScoreChanged = s.showScoreChanged;
    c.showLives = s.showLives;
    c.showHealth = s.showHealth;
    RValue_SetString(&c.captionScore, s.captionScore.c_str());
    RValue_SetString(&c.captionLives, s.captionLives.c_str());
    RValue_SetString(&c.captionHealth, s.captionHealth.c_str());
    g_RunState.drawEnabled = s.drawEnabled;
}

// --- the rooms section ---------------------------------------------------------------------------------

void DiscardRoom(CRoom* room)
{
    if (room == nullptr)
        return;
    CRoom_DiscardSavedInstances(room);
    delete room;
}

// The rooms read, by room index (none for a room the game had not run).
struct ParsedRooms {
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    std::vector<CRoom*> rooms;

    ParsedRooms() = default;
    ParsedRooms(const ParsedRooms&) = delete;
    ParsedRooms& operator=(const ParsedRooms&) = delete;
    ~ParsedRooms()
    {
        for (CRoom* room : rooms)
            DiscardRoom(room);
    }
};

// The section must hold a room at the current room's index.
bool ParseRooms(SavedStateReader& r, int32_t currentRoom, ParsedRooms* out)
{
    int32_t count = 0;
    r.Count(&count);
    out->lastInstanceId = r.S32();
    out->lastTileId = r.S32();
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        if (r.S32() == 0 || !r.Ok()) {
            out->rooms.push_back(nullptr);
            continue;
        }
        auto* room = new CRoom();
        out->rooms.push_back(room);
        if (!room->ReadFromBuffer(r.Buffer()))
            r.Fail();
    }
    if (currentRoom < 0 || size_t(currentRoom) >= out->rooms.size() || out->rooms[size_t(currentRoom)] == nullptr)
        r.Fail();
    return r.Ok();
}

void ApplyRooms(ParsedRooms* parsed, int32_t currentRoom)
{
    // The instances of the game being replaced leave without events.
    if (CRoom* old = g_RunRoom) {
        CRoom_FreeActiveInstances(old);
        CRoom_FreeDeactivatedInstances(old);
    }
    Instance_ClearIdMap();
    g_RunRoom = nullptr;
    Room_SetLastInstanceId(parsed->lastInstanceId);
    Room_SetLastTileId(parsed->lastTileId);
    const int32_t count = int32_t(parsed->rooms.size());
    const int32_t end = std::max(count, Room_Count());
    for (int32_t i = 0; i < end; ++i) {
        if (CRoom* existing = Room_GetRunning(i)) {
            // Its cameras are left to the cameras section.
            if (g_GameData.layeredMode)
                for (RoomView& v : existing->views)
                    v.camera = -1;
            CRoom_FreeAllInstances(existing);
            Room_SetRunning(i, nullptr); // deletes it
        }
        if (i < count)
            Room_SetRunning(i, std::exchange(parsed->rooms[size_t(i)], nullptr));
    }
    g_RunRoom = Room_GetRunning(currentRoom);
    for (int32_t i = 0; i < count; ++i)
        if (CRoom* room = Room_GetRunning(i))
            CRoom_AdoptSavedInstances(room, i == currentRoom);
    if (g_InstanceHooks.activeListsChanged != nullptr)
        g_InstanceHooks.activeListsChanged();
    RTree_Rebuild(false);
    if (g_GameData.layeredMode)
        Camera_StartRoom(); // the fixed slots follow the room's views
    if (g_RoomSwitchHooks.updateWindowSize != nullptr)
        g_RoomSwitchHooks.updateWindowSize();
}

// --- the input-state section ------------------------------------------------------------------------------

void WriteInput(IBuffer* b)
{
    if (g_SavedGameHooks.inputWrite != nullptr) {
        g_SavedGameHooks.inputWrite(b);
        return;
    }
    // The table of a runner without virtual keys: every record unused, its index set.
    SavedState_PutS32(b, kSavedGameTag);
    SavedState_PutS32(b, kVirtualKeyCount);
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
        SavedState_Put(b, BUFFER_S16, 0);
        SavedState_Put(b, BUFFER_S16, i);
        for (int k = 0; k < 10; ++k)
            SavedState_PutS32(b, 0);
    }
}

// The section's tag, a count the table can hold and every record.
bool CheckInput(SavedStateReader& r)
{
    int32_t count = 0;
    if (r.S32() != kSavedGameTag || !r.Count(&count, kVirtualKeyCount))
        return false;
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        r.S16();
        r.S16();
        for (int k = 0; k < 10; ++k)
            r.S32();
    }
    return r.Ok();
}

// --- the indexes a saved game names ----------------------------------------------------------------------

// Every resource a saved game names must be one this game has: a saved game
// of another game, or a damaged one, would otherwise load and then fail at
// each frame that uses the index (a layer's shader raises its error every
// frame). -1 is "none" wherever a kind allows one.
struct IndexKind {
    const char* what;
    bool (*exists)(int32_t);
    bool noneAllowed;
};
bool ScriptExists(int32_t id) { return Script_IsValid(id); }
constexpr IndexKind kObject{"object", Object_Exists, false};
constexpr IndexKind kSprite{"sprite", Sprite_Exists, true};
constexpr IndexKind kBackground{"background", Background_Exists, true};
constexpr IndexKind kShader{"shader", Shader_Exists, true};
constexpr IndexKind kPath{"path", Path_Exists, true};
constexpr IndexKind kTimeline{"timeline", TimeLine_Exists, true};
constexpr IndexKind kScript{"script", ScriptExists, true};
constexpr IndexKind kRoom{"room", Room_Exists, false};

// The first bad index found, for the refusal's message.
struct IndexCheck {
    const char* what = nullptr;
    int64_t index = 0;

    bool Ok() const { return what == nullptr; }
    void Check(const IndexKind& kind, int32_t index)
    {
        if (what == nullptr && !(kind.noneAllowed && index == -1) && !kind.exists(index))
            Bad(kind.what, index);
    }
    void Bad(const char* kind, int64_t at)
    {
        if (what == nullptr)
            what = kind, index = at;
    }
    // A follow target: none, an object (below 100000) or an instance id (which may be gone).
    void Target(int32_t target)
    {
        if (target >= 0 && target < 100000)
            Check(kObject, target);
        else if (target < -1)
            Bad("object", target);
    }
    // A script slot as a value: a number names a script; a method or no script is fine.
    void Script(const RValue* slot)
    {
        if (RValue_IsNumericKind(slot->kind))
            Check(kScript, RValue_GetInt32(slot));
    }
};

void CheckLayer(IndexCheck& c, const CLayer* layer)
{
    c.Check(kShader, layer->shader);
    c.Script(&layer->beginScript);
    c.Script(&layer->endScript);
    for (const CLayerElementBase* e = layer->first; e != nullptr && c.Ok(); e = e->next)
        switch (e->kind) {
        case kLayerElementBackground:
            if (const CLayerBackground* g = static_cast<const CLayerBackgroundElement*>(e)->background)
                c.Check(kSprite, g->sprite);
            break;
        case kLayerElementTilemap:
            c.Check(kBackground, static_cast<const CLayerTilemapElement*>(e)->tileset);
            break;
        case kLayerElementSprite:
            c.Check(kSprite, static_cast<const CLayerSpriteElement*>(e)->sprite);
            break;
        case kLayerElementTile:
            c.Check(kSprite, static_cast<const CLayerTileElement*>(e)->sprite);
            break;
        default:
            break;
        }
}

void CheckInstance(IndexCheck& c, const CRoom* room, const CInstance* i)
{
    c.Check(kObject, i->object_index);
    c.Check(kSprite, i->sprite_index);
    c.Check(kSprite, i->mask_index);
    if (const PathTimelineState* p = i->pathState) {
        c.Check(kPath, p->path_index);
        c.Check(kTimeline, p->timeline_index);
    }
    if (i->layer != -1 && Layer_Find(const_cast<CRoom*>(room), i->layer) == nullptr)
        c.Bad("layer", i->layer);
}

void CheckRoom(IndexCheck& c, const CRoom* room)
{
    for (const RoomBackground& g : room->backgrounds)
        c.Check(kBackground, g.index);
    for (const RoomView& v : room->views)
        c.Target(v.objectFollowed);
    for (int32_t t = 0; t < room->tileCount && c.Ok(); ++t)
        c.Check(kBackground, room->tiles[t].index);
    for (const CLayer* l = room->layerFirst; l != nullptr && c.Ok(); l = l->next)
        CheckLayer(c, l);
    for (const RoomInstanceChain* chain : {&room->active, &room->deactivated})
        for (const CInstance* i = chain->first; i != nullptr && c.Ok(); i = i->next)
            CheckInstance(c, room, i);
}

// --- the whole saved game ---------------------------------------------------------------------------------

void WriteSections(IBuffer* b)
{
    Game_WriteState(b);
    Variable_Global_Serialise(b);
    Camera_WriteAllToBuffer(b);
    Rooms_WriteToBuffer(b);
    WriteInput(b);
}

// Everything a saved game holds, read apart from the running game; what
// is not applied is freed with it.
struct ParsedGame {
    GameStateValues state{};
    SavedGlobals globals;
    std::vector<CCamera*> cameras;
    ParsedRooms rooms;
    int inputAt = -1;

    ParsedGame() = default;
    ParsedGame(const ParsedGame&) = delete;
    ParsedGame& operator=(const ParsedGame&) = delete;
    ~ParsedGame()
    {
        Variable_Global_FreeSaved(&globals);
        for (CCamera* c : cameras)
            delete c;
    }
};

IndexCheck CheckIndexes(ParsedGame& game)
{
    IndexCheck c;
    const GameStateValues& s = game.state;
    c.Check(kRoom, s.room);
    if (s.pending >= 0) // below 0: none, or one of the runner's own requests
        c.Check(kRoom, s.pending);
    c.Check(kSprite, s.cursorSprite);
    for (CCamera* camera : game.cameras) {
        c.Target(camera->target);
        for (const RValue* script : {&camera->beginScript, &camera->endScript, &camera->updateScript})
            c.Script(script);
    }
    for (size_t i = 0; i < game.rooms.rooms.size() && c.Ok(); ++i)
        if (const CRoom* room = game.rooms.rooms[i]) {
            c.Check(kRoom, int32_t(i));
            CheckRoom(c, room);
        }
    return c;
}

// Reads the whole saved game at the view's position, then applies it.
bool LoadSections(Buffer_Standard* view)
{
    SavedStateReader r(view);
    ParsedGame game;
    if (!ParseState(r, &game.state)) {
        DebugLogConsole.Output(r.Ok() ? "WARNING: Game load failed, the data is not a saved game\n"
                                      : "WARNING: Game load failed, the saved game is cut short in its game state\n");
        return false;
    }
    const char* failed = nullptr;
    if (!Variable_Global_ReadSaved(view, &game.globals))
        failed = "global variables";
    else if (!Camera_ReadSaved(view, &game.cameras))
        failed = "cameras";
    else if (!ParseRooms(r, game.state.room, &game.rooms))
        failed = "rooms";
    else if (game.inputAt = view->position; !CheckInput(r))
        failed = "input state";
    if (failed != nullptr) {
        DebugLogConsole.Output("WARNING: Game load failed, the saved game is cut short or damaged in its %s\n", failed);
        return false;
    }
    const IndexCheck check = CheckIndexes(game);
    if (!check.Ok()) {
        DebugLogConsole.Output("WARNING: Game load failed, the saved game names %s %lld, which this game does not have\n",
                               check.what, static_cast<long long>(check.index));
        return false;
    }
    ApplyState(game.state);
    Variable_Global_ApplySaved(&game.globals);
    Camera_InstallSaved(&game.cameras);
    ApplyRooms(&game.rooms, game.state.room);
    if (g_SavedGameHooks.inputRead != nullptr) {
        const int end = view->position;
        view->Seek(0, game.inputAt);
        g_SavedGameHooks.inputRead(view);
        view->Seek(0, end);
    }
    return true;
}

// Loads run over a fixed view of the buffer's used bytes: the reads end
// where the saved game can end, also for a buffer that wraps.
bool LoadFromBuffer(Buffer_Standard* buffer)
{
    if (buffer->position != 0)
        buffer->Seek(0, 0);
    Buffer_Standard view;
    view.InitOverData(buffer->data, buffer->usedSize, BUFFER_FIXED, buffer->alignment, false);
    const bool ok = LoadSections(&view);
    buffer->position = view.position;
    return ok;
}

bool LoadAlreadyQueued()
{
    if (g_QueuedLoad.buffer == nullptr)
        return false;
    DebugLogConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
    return true;
}

// --- built-ins ---------------------------------------------------------------------------------------------

#define ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args
void F_GameSave(ARGS)
{
    UNUSED_ARGS;
    Game_Save(RValue_GetStringArg(args, 0));
}
void F_GameLoad(ARGS)
{
    UNUSED_ARGS;
    Game_Load(RValue_GetStringArg(args, 0));
}
void F_GameSaveBuffer(ARGS)
{
    UNUSED_ARGS;
    Game_SaveToBuffer(RValue_GetInt32Arg(args, 0));
}
void F_GameLoadBuffer(ARGS)
{
    UNUSED_ARGS;
    Game_LoadFromBuffer(RValue_GetInt32Arg(args, 0));
}
#undef UNUSED_ARGS
#undef ARGS

constexpr BuiltinFunctionDef kSavedGameBuiltins[] = {
    {"game_save", F_GameSave, 1},
    {"game_load", F_GameLoad, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
};

} // namespace

// --- sections -----------------------------------------------------------------------------------------------

void Game_WriteState(IBuffer* b)
{
    const RunnerGameState& g = g_RunnerGameState;
    const GameCaptionState& c = g_GameCaptions;
    SavedState_PutS32(b, kSavedGameTag);
    SavedState_PutS32(b, int32_t(g_GameData.header.gameId));
    SavedState_PutS32(b, g.roomIndex);
    SavedState_PutS32(b, g_PendingRoomCode);
    SavedState_PutS32(b, g.transitionKind);
    SavedState_PutS32(b, g.score);
    SavedState_PutFlag(b, c.showScore);
    SavedState_PutFlag(b, c.showScoreChanged);
    SavedState_PutText(b, CaptionText(c.captionScore));
    SavedState_PutS32(b, g.lives);
    SavedState_PutFlag(b, c.showLives);
    SavedState_PutText(b, CaptionText(c.captionLives));
    SavedState_Put(b, BUFFER_F64, g.health);
    SavedState_PutFlag(b, c.showHealth);
    SavedState_PutText(b, CaptionText(c.captionHealth));
    SavedState_PutS32(b, g.cursorSprite);
    SavedState_PutS32(b, g.cursorImageIndex);
    SavedState_PutFlag(b, g_RunState.drawEnabled);
}

bool Game_ReadState(IBuffer* buffer)
{
    SavedStateReader r(buffer);
    GameStateValues s{};
    if (!ParseState(r, &s))
        return false;
    ApplyState(s);
    return true;
}

void Rooms_WriteToBuffer(IBuffer* b)
{
    const int32_t count = Room_Count();
    SavedState_PutS32(b, count);
    SavedState_PutS32(b, Room_LastInstanceId());
    SavedState_PutS32(b, Room_LastTileId());
    for (int32_t i = 0; i < count; ++i) {
        CRoom* room = Room_GetRunning(i);
        SavedState_PutFlag(b, room != nullptr);
        if (room != nullptr)
            room->WriteToBuffer(b);
    }
}

bool Rooms_ReadFromBuffer(IBuffer* buffer)
{
    SavedStateReader r(buffer);
    ParsedRooms parsed;
    const int32_t current = g_RunnerGameState.roomIndex;
    if (!ParseRooms(r, current, &parsed))
        return false;
    ApplyRooms(&parsed, current);
    return true;
}

// --- saving and loading --------------------------------------------------------------------------------------

void Game_Save(const char* name)
{
    const int id = Buffer_Create(131072, BUFFER_GROW, 1);
    BufferDeleter deleter{id};
    if (Game_SaveToBuffer(id)) {
        Buffer_Standard* buffer = Buffer_Get(id);
        buffer->Save(name, 0, buffer->position);
    }
}

bool Game_SaveToBuffer(int bufferId)
{
    Buffer_Standard* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr)
        return false;
    WriteSections(buffer);
    DebuggerOutput("Save game");
    return true;
}

void Game_Load(const char* name)
{
    if (name == nullptr) {
        DebugLogConsole.Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    std::string path;
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_SaveReadPath(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_BundlePath(name);
    int size = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (bytes == nullptr) {
        DebugLogConsole.Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    const int id = Buffer_CreateFromData(bytes, size, true, BUFFER_GROW, 1);
    if (LoadAlreadyQueued()) {
        Buffer_Delete(id);
        return;
    }
    g_QueuedLoad = QueuedLoad{id, Buffer_Get(id)};
    g_QueuedFileBuffer = id;
    DebuggerOutput("Load game");
}

bool Game_LoadFromBuffer(int bufferId)
{
    if (LoadAlreadyQueued())
        return false;
    const Buffer_Standard* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) {
        DebugLogConsole.Output("WARNING: No buffer available for %d\n", bufferId);
        return false;
    }
    g_QueuedLoad = QueuedLoad{bufferId, buffer};
    DebuggerOutput("Load game");
    return true;
}

bool Game_LoadQueued() { return g_QueuedLoad.buffer != nullptr; }

bool Game_ApplyQueuedLoad()
{
    if (g_QueuedLoad.buffer == nullptr)
        return false;
    const QueuedLoad queued = std::exchange(g_QueuedLoad, QueuedLoad{});
    BufferDeleter fileBuffer{std::exchange(g_QueuedFileBuffer, -1)};
    Buffer_Standard* buffer = Buffer_Get(queued.id);
    if (buffer != queued.buffer) {
        DebugLogConsole.Output("WARNING: Game load failed, buffer %d no longer exists\n", queued.id);
        return false;
    }
    return LoadFromBuffer(buffer);
}

void SavedGame_SetLoadRequest(const char* name) { g_LoadRequest = name != nullptr ? name : ""; }

const BuiltinFunctionDef* SavedGame_BuiltinTable(int* count)
{
    *count = int(std::size(kSavedGameBuiltins));
    return kSavedGameBuiltins;
}

void SavedGame_Install()
{
    GameBuiltins_AddTable(SavedGame_BuiltinTable);
    g_FrameHooks.applyQueuedLoad = [] { Game_ApplyQueuedLoad(); };
    g_RoomSwitchHooks.gameLoad = [] { Game_Load(g_LoadRequest.empty() ? nullptr : g_LoadRequest.c_str()); };
}
