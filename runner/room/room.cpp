#include "room/room.h"

#include "core/game_data.h"
#include "room/background.h"
#include "room/camera.h"
#include "room/layer_build.h"
#include "room/record_view.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "value/console.h"
#include "value/convert.h"
#include "value/memory.h"
#include "value/text.h"

#include <algorithm>
#include <vector>

RoomHooks g_RoomHooks;

// --- record lists -------------------------------------------------------------------------

template <class T>
RoomRecordList<T>* RoomRecordList_Create(int32_t count)
{
    // One block: the header, count pointers, count records.
    const size_t bytes = sizeof(RoomRecordList<T>) + size_t(count) * (sizeof(T*) + sizeof(T));
    auto* list = static_cast<RoomRecordList<T>*>(Memory_Alloc(bytes, MEM_HERE, true));
    list->refs = 1;
    list->count = count;
    list->items = reinterpret_cast<T**>(list + 1);
    return list;
}

namespace {
template <class T>
T* RecordSlot(RoomRecordList<T>* list, int32_t i)
{
    return reinterpret_cast<T*>(list->items + list->count) + i;
}
} // namespace

template <class T>
RoomRecordList<T>* RoomRecordList_Copy(const RoomRecordList<T>* list)
{
    const int32_t count = list != nullptr ? list->count : 0;
    RoomRecordList<T>* copy = RoomRecordList_Create<T>(count);
    for (int32_t i = 0; i < count; ++i)
        if (list->items[i] != nullptr) {
            copy->items[i] = RecordSlot(copy, i);
            *copy->items[i] = *list->items[i];
        }
    return copy;
}

template <class T>
RoomRecordList<T>* RoomRecordList_Share(RoomRecordList<T>* list)
{
    if (list != nullptr)
        ++list->refs;
    return list;
}

template <class T>
void RoomRecordList_Release(RoomRecordList<T>** list)
{
    if (*list != nullptr && --(*list)->refs == 0)
        Memory_Free(*list);
    *list = nullptr;
}

template RoomInstanceList* RoomRecordList_Create(int32_t);
template RoomTileList* RoomRecordList_Create(int32_t);
template RoomInstanceList* RoomRecordList_Copy(const RoomInstanceList*);
template RoomTileList* RoomRecordList_Copy(const RoomTileList*);
template RoomInstanceList* RoomRecordList_Share(RoomInstanceList*);
template RoomTileList* RoomRecordList_Share(RoomTileList*);
template void RoomRecordList_Release(RoomInstanceList**);
template void RoomRecordList_Release(RoomTileList**);

// --- shared helpers ----------------------------------------------------------------------------

bool GameData_Contains(const void* pointer)
{
    const GameDataImage& image = g_GameData.image;
    const auto* p = static_cast<const uint8_t*>(pointer);
    return p != nullptr && image.data != nullptr && p >= image.data && p < image.data + image.size;
}

bool Room_GameCarriesCode()
{
    return g_GameData.codeChunkPresent ||
           (g_RoomHooks.compiledCodeBuiltIn != nullptr && g_RoomHooks.compiledCodeBuiltIn());
}

namespace {

bool g_LayersOnFirstUse = true;

// A new code-table entry for a code index; -1 until the code table is wired.
int32_t AddCodeEntry(int32_t codeIndex)
{
    return g_RoomHooks.codeTableAdd != nullptr ? g_RoomHooks.codeTableAdd(codeIndex) : -1;
}

// The creation code's text of a room whose game carries code: empty, one
// text for every loaded room and never freed.
constexpr char kCarriedCodeText[] = "";

void FreeText(const char** text)
{
    if (*text != kCarriedCodeText)
        Memory_Free(const_cast<char*>(*text));
    *text = nullptr;
}

void DestroyPhysicsWorld(PhysicsWorld** world)
{
    if (*world != nullptr && g_RoomHooks.physicsDestroy != nullptr)
        g_RoomHooks.physicsDestroy(*world);
    *world = nullptr;
}

RoomTile TileFromRecord(const RoomTileRecord& r)
{
    return RoomTile{float(r.x), float(r.y), r.index, r.left, r.top, r.width, r.height, float(r.depth), r.id,
                    r.xscale, r.yscale, r.colour & 0xFFFFFF, float(r.colour >> 24) / 255.0f, true};
}

void ReserveTiles(CRoom* room, int32_t count)
{
    Memory_Free(room->tiles);
    room->tiles = count > 0 ? static_cast<RoomTile*>(Memory_Alloc(sizeof(RoomTile) * size_t(count), MEM_HERE, true))
                            : nullptr;
    room->tileCapacity = count;
    room->tileCount = 0;
}

// Offsets of the ROOM record.
enum : uint32_t {
    kRoomName = 0, kRoomCaption = 4, kRoomWidth = 8, kRoomHeight = 12, kRoomSpeed = 16, kRoomPersistent = 20,
    kRoomColour = 24, kRoomShowColour = 28, kRoomCreationCode = 32, kRoomFlags = 36, kRoomVersion = 38,
    kRoomBackgrounds = 40, kRoomViews = 44, kRoomInstances = 48, kRoomTiles = 52, kRoomPhysics = 56,
    kRoomGravityX = 76, kRoomGravityY = 80, kRoomPixelsToMetres = 84, kRoomLayers = 88, kRoomSequences = 92,
};
constexpr uint32_t kBackgroundEntrySize = 40;
constexpr uint32_t kViewEntrySize = 56;
constexpr uint32_t kInstanceEntrySize = 48;
constexpr uint32_t kTileEntrySize = 48;

// Reads a list of fixed-size entries: f(index, entry) for each entry whose
// offset is not 0, at most `limit` of them. An absent list (offset 0) is empty.
template <class F>
const char* ForEachEntry(const GameDataImage& image, uint32_t listAt, uint32_t entrySize, uint32_t limit, F&& f)
{
    if (listAt == 0)
        return nullptr;
    ListView list;
    if (!List_At(image, listAt, &list))
        return "lies outside the file";
    for (uint32_t i = 0; i < list.count && i < limit; ++i) {
        const uint32_t at = list.Entry(i);
        if (at == 0)
            continue;
        RecordView entry;
        if (!Record_At(image, at, entrySize, &entry))
            return "has an entry outside the file";
        f(i, entry);
    }
    return nullptr;
}

// Decodes a list of 48-byte records into a record list of its own; entries
// of offset 0 stay null.
template <class T, class Decode>
const char* ReadRecordList(const GameDataImage& image, uint32_t listAt, RoomRecordList<T>** out, Decode&& decode)
{
    ListView list;
    if (!List_At(image, listAt, &list))
        return "lies outside the file";
    RoomRecordList<T>* records = RoomRecordList_Create<T>(int32_t(list.count));
    const char* error = ForEachEntry(image, listAt, sizeof(T), list.count, [&](uint32_t i, const RecordView& e) {
        records->items[i] = RecordSlot(records, int32_t(i));
        decode(e, records->items[i]);
    });
    if (error != nullptr) {
        RoomRecordList_Release(&records);
        return error;
    }
    *out = records;
    return nullptr;
}

// Room and view-port sizes from the file: beyond this the window and the
// back buffer would be sized by them, and their sums overflow.
constexpr int32_t kRoomMaxSide = 1 << 24;
bool SideInRange(int32_t side) { return side >= 0 && side <= kRoomMaxSide; }
bool PlaceInRange(int32_t at) { return at >= -kRoomMaxSide && at <= kRoomMaxSide; }

// The record's texts and lists, each refused with the part named.
struct LoadProblem {
    const char* part = nullptr;
    const char* what = nullptr;
    bool Set(const char* p, const char* w)
    {
        if (w == nullptr)
            return false;
        part = p, what = w;
        return true;
    }
};

} // namespace

// --- CRoom ---------------------------------------------------------------------------------------

// The members' initialisers are the cleared room's settings, so a new room
// is empty without a Clear (the id hashes get their slots at their first insert).
CRoom::CRoom() = default;

CRoom::~CRoom()
{
    CRoom* const previous = g_RunRoom;
    g_RunRoom = this;
    CRoom_ReleaseInstances(this); // Clean Up events, carried instances unlinked
    RoomRecordList_Release(&instanceRecords);
    RoomRecordList_Release(&tileRecords);
    Clear();
    DestroyPhysicsWorld(&physicsWorld);
    createdIds.Free();
    sequenceElementIds.Free();
    effectLayerIds.Free();
    g_RunRoom = previous == this ? nullptr : previous;
}

void CRoom::ResetSettings()
{
    hasRecord = false;
    RoomRecordList_Release(&instanceRecords);
    RoomRecordList_Release(&tileRecords);
    SetCaption(nullptr);
    FreeText(&creationCodeText);
    creationCode = -1;
    width = 640;
    height = 480;
    speed = 30;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    physics = false;
    for (RoomBackground& b : backgrounds)
        b = RoomBackground{};
    const bool layerMode = g_GameData.layeredMode;
    for (RoomView& v : views) {
        const int32_t surface = v.surface;
        const int32_t camera = v.camera;
        v = RoomView{};
        v.surface = surface;
        if (!layerMode)
            v.camera = camera;
    }
    viewsEnabled = clearViewports = clearDisplay = false;
}

void CRoom::Clear()
{
    Empty(false);
}

void CRoom::Empty(bool keepIdHashes)
{
    ResetSettings();
    deferredLayersAt = 0;
    deferredInstancesAt = 0;
    CRoom_FreeAllInstances(this);
    createdIds.Clear();
    Memory_Free(tiles);
    tiles = nullptr;
    tileCount = tileCapacity = 0;
    lastTileIndex = -1;
    if (keepIdHashes)
        Layer_EmptyRoomLayers(this);
    else
        Layer_ClearRoomLayers(this);
    elementCache = nullptr;
    sequenceElementIds.Clear();
}

int32_t Rooms_CodePositions(const uint8_t* data, uint32_t size, const GameDataImage& image)
{
    // At most a creation code per room and two codes per placed instance; a
    // record or list that does not fit is the load's to refuse, and counts none.
    const GameDataSpan chunk{data, size};
    uint32_t rooms = 0;
    if (!chunk.Read(0, &rooms) || rooms > (size - 4) / 4)
        return 0;
    // Each placed instance has its own record, so the file's size bounds them
    // however many rooms share a list.
    const uint64_t most = 2 * (uint64_t(image.size) / kInstanceEntrySize) + rooms;
    uint64_t positions = 0;
    for (uint32_t i = 0; i < rooms && positions < most; ++i) {
        uint32_t at = 0;
        RecordView r;
        ListView instances;
        chunk.Read(4 + 4 * i, &at);
        if (at == 0 || !Record_At(image, at, kRoomInstances + 4, &r))
            continue;
        positions += 1;
        if (List_At(image, r.U32(kRoomInstances), &instances))
            positions += 2 * uint64_t(instances.count);
    }
    return int32_t(std::min<uint64_t>({positions, most, uint64_t(INT32_MAX / 2)}));
}

bool CRoom::LoadFromChunk(const GameDataImage& image, uint32_t offset)
{
    Empty(true); // the id hashes (if any) are emptied to serve the load
    name = nullptr;
    DestroyPhysicsWorld(&physicsWorld);

    const uint8_t formatVersion = g_GameData.header.version;
    RecordView r;
    LoadProblem problem;
    auto refuse = [&]() {
        return GameData_Refuse("Error attempting to load wad file: room record at %u: %s %s\n", offset, problem.part,
                               problem.what);
    };
    if (!Record_At(image, offset, kRoomPhysics, &r))
        return problem.Set("the record", "lies outside the file"), refuse();
    int16_t version;
    std::memcpy(&version, r.p + kRoomVersion, 2);
    // The fields a record holds grow with the data format (physics) and its own version (layers, sequences).
    const uint32_t recordSize = version > 2 ? 96u : version > 1 ? 92u : formatVersion > 5 ? 88u : uint32_t(kRoomPhysics);
    if (!Record_At(image, offset, recordSize, &r))
        return problem.Set("the record", "lies outside the file"), refuse();

    const char* text = nullptr;
    if (!image.Text(r.U32(kRoomName), &text) || text == nullptr)
        return problem.Set("the name", "lies outside the file"), refuse();
    // The record's texts are read in place: the rooms are loaded from the game data's image alone.
    name = text;
    if (!image.Text(r.U32(kRoomCaption), &text))
        return problem.Set("the caption", "lies outside the file"), refuse();
    caption = text;
    hasRecord = true;
    width = r.I32(kRoomWidth);
    height = r.I32(kRoomHeight);
    if (!SideInRange(width) || !SideInRange(height))
        return problem.Set("the size", "lies outside 0 to 16777216"), refuse();
    speed = r.I32(kRoomSpeed);
    persistent = r.Flag(kRoomPersistent);
    colour = r.U32(kRoomColour);
    showColour = r.Flag(kRoomShowColour);

    if (Room_GameCarriesCode()) {
        creationCodeText = kCarriedCodeText;
        const int32_t index = r.I32(kRoomCreationCode);
        creationCode = index == -1 ? -1 : AddCodeEntry(index);
    }

    uint16_t flags;
    std::memcpy(&flags, r.p + kRoomFlags, 2);
    viewsEnabled = (flags & 1) != 0;
    clearViewports = (flags & 2) != 0;
    clearDisplay = (flags & 4) == 0;

    if (formatVersion > 5) {
        physics = r.Flag(kRoomPhysics);
        gravityX = Double_ToInt32Trunc(r.F32(kRoomGravityX));
        gravityY = Double_ToInt32Trunc(r.F32(kRoomGravityY));
        pixelsToMetres = r.F32(kRoomPixelsToMetres);
        if (physics && g_RoomHooks.physicsCreate != nullptr) {
            const GameHeader& h = g_GameData.header;
            // Layer mode steps the world at the game speed (the rate the header
            // gives from format 14 on); otherwise at the room speed.
            const int32_t updateSpeed =
                g_GameData.layeredMode && h.hasGameSpeed ? Double_ToInt32Trunc(h.gameSpeed) : speed;
            physicsWorld = g_RoomHooks.physicsCreate(pixelsToMetres, updateSpeed);
            if (physicsWorld != nullptr && g_RoomHooks.physicsSetGravity != nullptr)
                g_RoomHooks.physicsSetGravity(physicsWorld, float(gravityX), float(gravityY));
        }
    }

    const char* error = ForEachEntry(image, r.U32(kRoomBackgrounds), kBackgroundEntrySize, 8,
                                     [&](uint32_t i, const RecordView& e) {
        RoomBackground& b = backgrounds[i];
        b.visible = e.Flag(0);
        b.foreground = e.Flag(4);
        b.index = e.I32(8);
        b.x = float(e.I32(12));
        b.y = float(e.I32(16));
        b.htiled = e.Flag(20);
        b.vtiled = e.Flag(24);
        b.hspeed = float(e.I32(28));
        b.vspeed = float(e.I32(32));
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
        if (const CBackgroundImage* stretched = e.Flag(36) ? Background_Get(b.index) : nullptr) {
            if (stretched->GetWidth() > 0)
                b.xscale = float(width) / float(stretched->GetWidth());
            if (stretched->GetHeight() > 0)
                b.yscale = float(height) / float(stretched->GetHeight());
        }
    });
    if (problem.Set("the background list", error))
        return refuse();

    bool portsInRange = true;
    error = ForEachEntry(image, r.U32(kRoomViews), kViewEntrySize, 8, [&](uint32_t i, const RecordView& e) {
        RoomView& v = views[i];
        v.visible = e.Flag(0);
        v.viewX = float(e.I32(4));
        v.viewY = float(e.I32(8));
        v.viewWidth = float(e.I32(12));
        v.viewHeight = float(e.I32(16));
        v.portX = e.I32(20);
        v.portY = e.I32(24);
        v.portWidth = e.I32(28);
        v.portHeight = e.I32(32);
        portsInRange = portsInRange && PlaceInRange(v.portX) && PlaceInRange(v.portY) && SideInRange(v.portWidth) &&
                       SideInRange(v.portHeight);
        v.angle = 0.0f;
        v.borderH = e.I32(36);
        v.borderV = e.I32(40);
        v.speedH = e.I32(44);
        v.speedV = e.I32(48);
        v.objectFollowed = e.I32(52);
        if (g_GameData.layeredMode)
            v.camera = Camera_CreateFromRoomView(v);
    });
    if (problem.Set("the view list", error) ||
        problem.Set("a view port", portsInRange ? nullptr : "lies outside -16777216 to 16777216"))
        return refuse();

    // The instance list is checked here and read here or with the layers.
    const uint32_t instancesAt = r.U32(kRoomInstances);
    uint32_t placed = 0; // its records (entries of offset 0 hold none)
    bool instancesRead = false;
    error = ForEachEntry(image, instancesAt, kInstanceEntrySize, UINT32_MAX,
                         [&](uint32_t, const RecordView&) { ++placed; });
    if (problem.Set("the instance list", error))
        return refuse();
    if (const uint32_t listAt = r.U32(kRoomTiles); listAt != 0) {
        error = ReadRecordList(image, listAt, &tileRecords,
                               [](const RecordView& e, RoomTileRecord* out) { std::memcpy(out, e.p, kTileEntrySize); });
        if (problem.Set("the tile list", error))
            return refuse();
    }

    if (version > 1) {
        // A room with a sequence list builds at load: that list's layer takes
        // the next new layer id and joins the record's layers.
        const uint32_t layersAt = r.U32(kRoomLayers);
        const bool sequenceList = version > 2 && r.U32(kRoomSequences) != 0;
        int32_t elements = 0;
        LayerCheck check = LayerCheck::BuildNow;
        if (g_LayersOnFirstUse && layersAt != 0 && !sequenceList)
            check = Layer_CheckRoomData(image, layersAt, &elements);
        if (check == LayerCheck::Refused)
            return false;
        const int32_t first = check == LayerCheck::Checked ? Layer_ReserveElementIds(elements) : -1;
        if (first >= 0) {
            deferredLayersAt = layersAt;
            deferredFirstElementId = first;
            // Their instances' records wait with them (the layers' build reads
            // them) when their codes are compiled: a byte-code entry's
            // checks of its record refuse the file at load.
            const bool compiled = g_RoomHooks.compiledCodeBuiltIn != nullptr && g_RoomHooks.compiledCodeBuiltIn();
            if (instancesAt != 0 && compiled && g_RoomHooks.codeTableReserve != nullptr &&
                g_RoomHooks.codeTableSet != nullptr && placed <= uint32_t(INT32_MAX / 2)) {
                deferredInstancesAt = instancesAt;
                deferredFirstCode = g_RoomHooks.codeTableReserve(int32_t(2 * placed), &deferredFirstPlace);
            }
        } else {
            ReadInstanceRecords(image, instancesAt);
            instancesRead = true;
            if (!Layer_BuildFromRoomData(this, image, layersAt))
                return false;
        }
    }
    if (!instancesRead && deferredInstancesAt == 0)
        ReadInstanceRecords(image, instancesAt);
    if (version > 2 && r.U32(kRoomSequences) != 0) {
        ListView list;
        if (!List_At(image, r.U32(kRoomSequences), &list))
            return problem.Set("the sequence list", "lies outside the file"), refuse();
        if (list.count > 0 && g_RoomHooks.addRoomSequences != nullptr) {
            std::vector<int32_t> sequences(list.count);
            for (uint32_t i = 0; i < list.count; ++i)
                sequences[i] = int32_t(list.Entry(i));
            g_RoomHooks.addRoomSequences(this, sequences.data(), int32_t(list.count));
        }
    }
    return true;
}

void Room_SetLayersOnFirstUse(bool onFirstUse)
{
    g_LayersOnFirstUse = onFirstUse;
}

// The placed instances' records (checked at load), each creation and
// pre-creation code an entry of the code table: added now, or set at the
// positions the load set aside.
void CRoom::ReadInstanceRecords(const GameDataImage& image, uint32_t listAt)
{
    if (listAt == 0)
        return; // a count of 0 leaves the room without an instance record list
    int32_t position = deferredFirstCode;
    const uint64_t place = deferredFirstPlace;
    const bool reserved = deferredInstancesAt != 0;
    const auto entry = [&](int32_t codeIndex) {
        if (!reserved)
            return AddCodeEntry(codeIndex);
        g_RoomHooks.codeTableSet(position, codeIndex, place + uint64_t(position - deferredFirstCode));
        return position++;
    };
    ReadRecordList(image, listAt, &instanceRecords, [&](const RecordView& e, RoomInstanceRecord* out) {
        std::memcpy(out, e.p, kInstanceEntrySize);
        out->creationCode = entry(out->creationCode);
        out->preCreateCode = entry(out->preCreateCode);
    });
    if (instanceRecords->count == 0)
        RoomRecordList_Release(&instanceRecords);
}

void CRoom::BuildDeferredLayers()
{
    if (deferredInstancesAt != 0) {
        ReadInstanceRecords(g_GameData.image, deferredInstancesAt);
        deferredInstancesAt = 0;
    }
    if (deferredLayersAt == 0)
        return;
    const uint32_t at = deferredLayersAt;
    deferredLayersAt = 0;
    // The load's check passed these records, so the build meets nothing it refuses.
    if (!Layer_BuildDeferred(this, g_GameData.image, at, deferredFirstElementId))
        ErrorConsole.Output("Room %s: its layers could not be built\n", name != nullptr ? name : "");
}

void CRoom::CreateEmptyRecord()
{
    RoomRecordList_Release(&instanceRecords);
    RoomRecordList_Release(&tileRecords);
    instanceRecords = RoomRecordList_Create<RoomInstanceRecord>(0);
    tileRecords = RoomRecordList_Create<RoomTileRecord>(0);
    hasRecord = true;
}

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex)
{
    // The list may be shared with running rooms: the new one is this room's own.
    const int32_t count = instanceRecords != nullptr ? instanceRecords->count : 0;
    RoomInstanceList* grown = RoomRecordList_Create<RoomInstanceRecord>(count + 1);
    for (int32_t i = 0; i < count; ++i)
        if (instanceRecords->items[i] != nullptr) {
            grown->items[i] = RecordSlot(grown, i);
            *grown->items[i] = *instanceRecords->items[i];
        }
    const int32_t id = Room_NextInstanceId();
    grown->items[count] = RecordSlot(grown, count);
    // No creation codes: -1 names no code-table entry (0 would run the first one).
    *grown->items[count] = RoomInstanceRecord{Double_ToInt32Trunc(x), Double_ToInt32Trunc(y), objectIndex, id, -1,
                                              1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f, -1};
    RoomRecordList_Release(&instanceRecords);
    instanceRecords = grown;
    return id;
}

void CRoom::FreeInstanceRecords() { RoomRecordList_Release(&instanceRecords); }

void CRoom::SetCaption(const char* text)
{
    char* copy = String_Duplicate(text);
    if (!GameData_Contains(caption))
        Memory_Free(const_cast<char*>(caption));
    caption = copy;
}

namespace {
void AddUnique(CGrowList<int32_t>& list, int32_t id)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list[i] == id)
            return;
    list.Push(id);
}
void RemoveBySwap(CGrowList<int32_t>& list, int32_t id)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list[i] == id) {
            list[i] = list[--list.count];
            return;
        }
}
} // namespace

void CRoom::AddEffectLayerId(int32_t id) { AddUnique(effectLayerIds, id); }
void CRoom::RemoveEffectLayerId(int32_t id) { RemoveBySwap(effectLayerIds, id); }
void CRoom::AddSequenceElementId(int32_t id) { AddUnique(sequenceElementIds, id); }
void CRoom::RemoveSequenceElementId(int32_t id) { RemoveBySwap(sequenceElementIds, id); }

void CRoom::InstantiateFrom(CRoom* room, const CRoom* source, bool clearFirst, bool createInstances)
{
    if (room == nullptr)
        return;
    if (clearFirst)
        room->Clear();
    if (source == nullptr)
        return;

    room->SetCaption(source->caption);
    FreeText(&room->creationCodeText);
    room->creationCodeText = source->creationCodeText == kCarriedCodeText ? kCarriedCodeText
                                                                          : String_Duplicate(source->creationCodeText);
    room->creationCode = source->creationCode; // shared with the template
    room->width = source->width;
    room->height = source->height;
    room->speed = source->speed;
    room->persistent = source->persistent;
    room->colour = source->colour;
    room->showColour = source->showColour;
    room->physics = source->physics;
    room->gravityX = source->gravityX;
    room->gravityY = source->gravityY;
    room->pixelsToMetres = source->pixelsToMetres;
    std::copy(std::begin(source->backgrounds), std::end(source->backgrounds), room->backgrounds);
    room->viewsEnabled = source->viewsEnabled;
    room->clearViewports = source->clearViewports;
    room->clearDisplay = source->clearDisplay;
    std::copy(std::begin(source->views), std::end(source->views), room->views);
    if (g_GameData.layeredMode)
        for (RoomView& v : room->views)
            v.camera = Camera_Clone(v.camera);

    DestroyPhysicsWorld(&room->physicsWorld);
    if (source->physicsWorld != nullptr && g_RoomHooks.physicsCopy != nullptr)
        room->physicsWorld = g_RoomHooks.physicsCopy(source->physicsWorld);

    Layer_CopyRoomLayers(room, source);

    RoomRecordList_Release(&room->instanceRecords);
    RoomRecordList_Release(&room->tileRecords);
    if (!room->ownsRecordCopy) {
        room->hasRecord = source->hasRecord;
        room->instanceRecords = RoomRecordList_Share(source->instanceRecords);
        room->tileRecords = RoomRecordList_Share(source->tileRecords);
    } else {
        room->hasRecord = true;
        room->instanceRecords = RoomRecordList_Copy(source->instanceRecords);
        room->tileRecords = RoomRecordList_Copy(source->tileRecords);
    }

    if (createInstances && source->hasRecord) {
        CRoom_CreatePlacedInstances(room, source, g_CarriedInstances.items, g_CarriedInstances.count);
        const RoomTileList* tileSource = source->tileRecords;
        ReserveTiles(room, tileSource != nullptr ? tileSource->count : 0);
        for (int32_t i = 0; tileSource != nullptr && i < tileSource->count; ++i)
            if (const RoomTileRecord* t = tileSource->items[i])
                room->tiles[room->tileCount++] = TileFromRecord(*t);
    } else if (!room->ownsRecordCopy) {
        ReserveTiles(room, source->tileCount);
        if (source->tiles != nullptr)
            std::copy(source->tiles, source->tiles + source->tileCount, room->tiles);
        room->tileCount = source->tiles != nullptr ? source->tileCount : 0;
    }
    CRoom_CloneTemplateInstances(room, source); // a template holds some only after room_assign
}
