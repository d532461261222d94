#include "room/room_table.h"

#include "code/code_entry.h"
#include "code/game_image.h"
#include "core/command_line.h"
#include "core/game_builtins.h"
#include "core/game_data.h"
#include "core/instance.h"
#include "core/spatial_index.h"
#include "room/background.h"
#include "room/camera.h"
#include "room/record_view.h"
#include "room/resource_table.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_switch.h"
#include "room/running_room.h"
#include "value/error.h"

#include <cstdio>
#include <vector>

CRoom* g_RunRoom = nullptr;
RoomDrawState g_RoomDrawState;

namespace {

// The tables are made once and never destroyed by a static destructor:
// rooms are freed by Room_Shutdown, while the collector and the layer pools
// still exist.
CResourceTable<CRoom>& Rooms()
{
    static auto* rooms = new CResourceTable<CRoom>;
    return *rooms;
}
std::vector<CRoom*>& RunningRooms()
{
    static auto* running = new std::vector<CRoom*>;
    return *running;
}
std::vector<int32_t> g_RoomOrder;
int32_t g_LastTileId = 0;

// Where the room order's count lies in the header chunk, by format version.
struct RoomOrderLayout {
    uint8_t fromVersion;
    uint32_t countAt;
};
constexpr RoomOrderLayout kRoomOrderLayouts[] = {
    {14, 128}, {13, 124}, {12, 120}, {11, 112}, {10, 104}, {8, 100}, {0, 44},
};

// "__newroom%d" with the index, as rooms made at run time are named.
int32_t AppendNewRoom(std::unique_ptr<CRoom> room)
{
    char name[128];
    std::snprintf(name, sizeof name, "__newroom%d", Room_Count());
    return Rooms().Append(std::move(room), name);
}

void FreeRunningRooms()
{
    for (CRoom*& room : RunningRooms()) {
        delete room;
        room = nullptr;
    }
    RunningRooms().clear();
}

} // namespace

bool Rooms_Load(const uint8_t* data, uint32_t size, const GameDataImage& image)
{
    // Rooms keep names and tilemap cells in place and free what lies outside
    // the loaded game data: the image must be that data.
    if (image.data != g_GameData.image.data)
        return GameData_Refuse("Error attempting to load wad file: ROOM read from an image other than the loaded game "
                               "data\n");
    if (g_RoomHooks.codeTableExpect != nullptr)
        g_RoomHooks.codeTableExpect(Rooms_CodePositions(data, size, image));
    const bool ok = Rooms().LoadSlots(data, size, "ROOM", [&](uint32_t, uint32_t at, const char** name) {
        auto room = std::make_unique<CRoom>();
        if (!room->LoadFromChunk(image, at)) // refused with the reason
            return std::unique_ptr<CRoom>();
        *name = room->name; // in the image, as the room's own
        return room;
    }, true);
    Camera_SetSearchStartAfterLast();
    return ok;
}

bool RoomOrder_Load(const GameDataSpan& header)
{
    uint8_t version = 0;
    header.Read(1, &version);
    uint32_t countAt = 0;
    for (const RoomOrderLayout& l : kRoomOrderLayouts)
        if (version >= l.fromVersion) {
            countAt = l.countAt;
            break;
        }
    uint32_t count = 0;
    if (!header.Read(countAt, &count) || count > (header.size - countAt - 4) / 4)
        return GameData_Refuse("Error attempting to load wad file: the header (version %d, %u bytes) cannot hold "
                               "its room order of %u rooms at offset %u\n", version, header.size, count, countAt);
    g_RoomOrder.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        header.Read(countAt + 4 + 4 * i, &g_RoomOrder[i]);
    if (count == 0)
        std::vector<int32_t>().swap(g_RoomOrder);
    return true;
}

void RoomOrder_Check()
{
    // A file without rooms (tools, tests) has nothing to start; Room_Start refuses the missing room itself.
    if (Room_CountUsed() == 0)
        return;
    for (size_t i = 0; i < g_RoomOrder.size(); ++i)
        if (!Room_Exists(g_RoomOrder[i]))
            GameData_Fatal("Error attempting to load wad file: place %zu of the room order names room %d, which the "
                           "file does not hold\n", i, g_RoomOrder[i]);
}

// Instance ids have one counter, the instances' own.
void Room_SetLastInstanceId(int32_t id) { Instance_SetLastId(id); }
void Room_SetLastTileId(int32_t id) { g_LastTileId = id; }
int32_t Room_NextInstanceId() { return Instance_NextId(); }
int32_t Room_NextTileId() { return ++g_LastTileId; }
int32_t Room_LastInstanceId() { return Instance_LastId(); }
int32_t Room_LastTileId() { return g_LastTileId; }

CRoom* Room_Get(int32_t index)
{
    CRoom* room = Rooms().Get(index);
    if (room != nullptr)
        room->BuildDeferredLayers();
    return room;
}
bool Room_Exists(int32_t index) { return Rooms().Exists(index); }
int32_t Room_Count() { return Rooms().Count(); }

int32_t Room_CountUsed()
{
    int32_t used = 0;
    for (int32_t i = 0; i < Room_Count(); ++i)
        used += Room_Exists(i) ? 1 : 0;
    return used;
}

const char* Room_GetName(int32_t index) { return Rooms().Name(index); }
int32_t Room_FindByName(const char* name) { return Rooms().FindByName(name); }

int32_t Room_OrderCount() { return int32_t(g_RoomOrder.size()); }
int32_t Room_OrderAt(int32_t position)
{
    return position >= 0 && position < Room_OrderCount() ? g_RoomOrder[size_t(position)] : -1;
}
int32_t Room_First() { return Room_OrderAt(0); }
int32_t Room_Last() { return Room_OrderAt(Room_OrderCount() - 1); }

int32_t Room_Next(int32_t room)
{
    const int32_t n = Room_OrderCount();
    if (n < 2)
        return -1;
    int32_t i = n - 2;
    while (i > 0 && g_RoomOrder[size_t(i)] != room)
        --i;
    return g_RoomOrder[size_t(i) + 1];
}

int32_t Room_Previous(int32_t room)
{
    const int32_t n = Room_OrderCount();
    if (n < 2)
        return -1;
    int32_t i = 1;
    while (i < n - 1 && g_RoomOrder[size_t(i)] != room)
        ++i;
    return g_RoomOrder[size_t(i) - 1];
}

int32_t Room_Add()
{
    auto room = std::make_unique<CRoom>();
    room->CreateEmptyRecord();
    return AppendNewRoom(std::move(room));
}

bool Room_Assign(int32_t index, int32_t source)
{
    if (!Room_Exists(index) || !Room_Exists(source))
        return false;
    // Built before it takes the slot: the source may be the room it replaces.
    auto room = std::make_unique<CRoom>();
    CRoom::InstantiateFrom(room.get(), Room_Get(source), false, true);
    Rooms().Replace(index, std::move(room)); // the old room is deleted
    return true;
}

int32_t Room_Duplicate(int32_t source)
{
    if (!Room_Exists(source))
        return -1;
    auto room = std::make_unique<CRoom>();
    room->ownsRecordCopy = true;
    CRoom::InstantiateFrom(room.get(), Room_Get(source), false, false);
    return AppendNewRoom(std::move(room));
}

void Rooms_FreeAll()
{
    Rooms().Clear();
    std::vector<int32_t>().swap(g_RoomOrder);
    g_RoomDrawState = RoomDrawState{};
}

void Room_Shutdown()
{
    g_RunRoom = nullptr;
    FreeRunningRooms();
    Rooms().Clear();
    std::vector<int32_t>().swap(g_RoomOrder);
}

bool Room_RunningSize(float* width, float* height)
{
    if (g_RunRoom == nullptr)
        return false;
    *width = float(g_RunRoom->width);
    *height = float(g_RunRoom->height);
    return true;
}

CRoom* Room_GetRunning(int32_t index)
{
    const std::vector<CRoom*>& running = RunningRooms();
    return index >= 0 && size_t(index) < running.size() ? running[size_t(index)] : nullptr;
}

void Room_InstallLoaders()
{
    // A refused chunk has been reported; the load cannot go on.
    static constexpr ChunkReader kBackgrounds = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Background_Load(chunk.data, chunk.size, image))
            GameData_Fatal("Error attempting to load wad file: the BGND chunk was refused\n");
    };
    static constexpr ChunkReader kRooms = [](const GameDataSpan& chunk, const GameDataImage& image) {
        if (!Rooms_Load(chunk.data, chunk.size, image))
            GameData_Fatal("Error attempting to load wad file: the ROOM chunk was refused\n");
    };
    GameData_SetChunkReader(GameData_Tag("BGND"), kBackgrounds);
    GameData_SetChunkReader(GameData_Tag("ROOM"), kRooms);
    GameLoadHooks& hooks = g_GameLoadHooks;
    RunningRoom_InstallHooks();
    GameBuiltins_AddTable(RoomRequestBuiltins_Table);
    RoomDraw_InstallHooks();
    hooks.backgroundDeleteAll = Background_DeleteAll;
    hooks.backgroundInitTextures = Background_InitTextures;
    hooks.roomsFreeAll = Rooms_FreeAll;
    hooks.roomSetLastInstanceId = [](uint32_t id) { Room_SetLastInstanceId(int32_t(id)); };
    hooks.roomSetLastTileId = [](uint32_t id) { Room_SetLastTileId(int32_t(id)); };
    hooks.roomOrderCheck = RoomOrder_Check;
    hooks.roomOrderLoad = [](const GameHeader& header) {
        if (!RoomOrder_Load(header.chunk))
            GameData_Fatal("Error attempting to load wad file: the room order was refused\n");
    };
    hooks.roomResetDefaults = Room_ResetDefaults;
    // The placed instances' creation and pre-creation codes become entries of the code table.
    g_RoomHooks.codeTableAdd = [](int32_t codeIndex) { return CodeTable_Add(codeIndex, 0); };
    g_RoomHooks.codeTableReserve = CodeTable_Reserve;
    g_RoomHooks.codeTableExpect = CodeTable_Expect;
    g_RoomHooks.codeTableSet = [](int32_t position, int32_t codeIndex, uint64_t place) {
        CodeTable_Set(position, codeIndex, 0, place);
    };
    g_RoomHooks.compiledCodeBuiltIn = [] { return !g_ByteCodeMode; };
}

void Room_ResetDefaults()
{
    // "-noerrors" holds for the whole run, as the options' reset keeps it.
    g_ShowErrorDialog = !g_CommandLine.noErrors;
    g_AbortOnError = false;
    CollideAllMode = false;
    RTree_Reset();
    RTree_Rebuild(false);
}

void Room_SetRunning(int32_t index, CRoom* room)
{
    if (index < 0)
        return;
    std::vector<CRoom*>& running = RunningRooms();
    if (size_t(index) >= running.size())
        running.resize(size_t(index) + 1, nullptr);
    if (running[size_t(index)] != room)
        delete running[size_t(index)];
    running[size_t(index)] = room;
}
