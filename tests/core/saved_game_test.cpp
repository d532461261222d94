// Saved games of a writer-made game: the file's layout, queued loads applied
// at the next step, the round trip of instances, variables, layers and
// cameras, and saved games cut short or damaged refused with the running
// game left as it was. They drive the frame step and the Game group, so
// they live with the frame fixture.
#include "builtin_call_support.h"
#include "frame_support.h"

#include "core/command_line.h"
#include "core/game_builtins.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/variable_access.h"
#include "data/buffer_registry.h"
#include "data/saved_game.h"
#include "data/sandbox.h"
#include "room/game_variables.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "room/room_save.h"
#include "room/running_room.h"
#include "value/array.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

using namespace frame;

namespace {

int LiveBuffers()
{
    int highest, capacity;
    return Buffer_CountUsed(&highest, &capacity);
}

class SavedGameTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        char pattern[] = "/tmp/saved_game_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        Directory_Create(root_ + "/game");
        cwd_ = GetWorkingDirectory();
        ASSERT_EQ(chdir((root_ + "/game").c_str()), 0);
        const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg_ = xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt;
        setenv("XDG_DATA_HOME", (root_ + "/xdg").c_str(), 1);
        gameFile_ = g_CommandLine.gameFile;
        g_CommandLine.gameFile = root_ + "/game/data.win";
        Paths_ResetRun();
        {
            ConsoleCapture quiet;
            GetSaveDirectory(); // logs where it is
        }
        SavedGame_Install();
        // The group may have been registered before the saved games handed over their routines.
        int probe;
        if (!FunctionId_FindByName("move_random", &probe))
            Function_Game_Register();
        int n = 0;
        const BuiltinFunctionDef* defs = SavedGame_BuiltinTable(&n);
        for (int i = 0; i < n; ++i)
            BuiltinFunction_Replace(defs[i].name, defs[i].routine);
    }
    void TearDown() override
    {
        {
            ConsoleCapture quiet;
            Game_ApplyQueuedLoad(); // nothing may stay queued for the next test
        }
        Buffer_DeleteAll();
        g_FrameHooks.applyQueuedLoad = nullptr;
        g_RoomSwitchHooks.gameLoad = nullptr;
        SavedGame_SetLoadRequest(nullptr);
        FrameTest::TearDown();
        ASSERT_EQ(chdir(cwd_.c_str()), 0);
        if (xdg_)
            setenv("XDG_DATA_HOME", xdg_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        g_CommandLine.gameFile = gameFile_;
        Paths_ResetRun();
        Directory_Delete(root_);
    }

    static void CallWithText(const char* name, const char* text)
    {
        RValue arg = String(text);
        CallBuiltin(name, nullptr, {arg});
        RValue_FreeIfRef(&arg);
    }
    // A new grow buffer holding a saved game of the running game.
    static int SaveToNewBuffer(int alignment = 1)
    {
        const int id = Buffer_Create(1024, BUFFER_GROW, alignment);
        CallBuiltin("game_save_buffer", nullptr, Nums({double(id)}));
        return id;
    }
    // A fixed buffer of the first `length` bytes of another.
    static int CopyPrefix(int from, int length)
    {
        const Buffer_Standard* source = Buffer_Get(from);
        const int id = Buffer_Create(length, BUFFER_FIXED, source->alignment);
        Buffer_Standard* b = Buffer_Get(id);
        std::memcpy(b->data, source->data, size_t(length));
        b->usedSize = length;
        return id;
    }
    static int32_t Int32At(const uint8_t* bytes, int at)
    {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    }
    // Where the rooms section starts: after the game state, the global variables and the cameras.
    static int RoomsSectionAt()
    {
        Buffer_Standard b(64, BUFFER_GROW, 1);
        Game_WriteState(&b);
        Variable_Global_Serialise(&b);
        Camera_WriteAllToBuffer(&b);
        return b.position;
    }
    static bool Frame()
    {
        DoAStep();
        return Run_HandleRoomChange();
    }

    std::string root_, cwd_;
    std::optional<std::string> xdg_, gameFile_;
};

TEST_F(SavedGameTest, FileOfATwoRoomGameStartsWithTheTagAndItsRoomsSectionWithTwo)
{
    gamedata::GameProject two = Game();
    two.rooms.resize(2);
    two.header.roomOrder = {R_FIRST, R_SECOND};
    Start(two);
    CallWithText("game_save", "two.sav");
    int size = 0;
    uint8_t* file = LoadSave_ReadSaveFile("two.sav", &size);
    ASSERT_NE(file, nullptr);
    const int rooms = RoomsSectionAt();
    ASSERT_GT(size, rooms + 8);
    EXPECT_EQ(Int32At(file, 0), 852);
    EXPECT_EQ(Int32At(file, rooms), 2);
    EXPECT_EQ(Int32At(file, rooms + 4), Room_LastInstanceId());
    Memory_Free(file);
    EXPECT_EQ(LiveBuffers(), 0); // the file form's buffer lives only during the save
}

TEST_F(SavedGameTest, LoadsReportTheirProblemsAsWarnings)
{
    Start();
    GetSaveDirectory(); // its first use logs the folder, which is not what this test reads
    ConsoleCapture capture;
    Game_Load(nullptr);
    CallWithText("game_load", "missing.sav");
    CallBuiltin("game_load_buffer", nullptr, Nums({17}));
    EXPECT_EQ(capture.text, "WARNING: Game load failed, null filename passed\n"
                            "WARNING: Game load failed,  not found\n"
                            "WARNING: No buffer available for 17\n");
    EXPECT_FALSE(Game_LoadQueued());
    EXPECT_EQ(LiveBuffers(), 0);
}

TEST_F(SavedGameTest, TwoLoadsInOneFrameApplyTheFirstAndIgnoreTheSecond)
{
    Start();
    CallWithText("game_save", "a.sav");
    ConsoleCapture capture;
    CallWithText("game_load", "a.sav");
    EXPECT_EQ(LiveBuffers(), 1);
    CallWithText("game_load", "a.sav");
    EXPECT_EQ(capture.text, "WARNING: Load game being ignored due to load game already queued\n");
    EXPECT_EQ(LiveBuffers(), 1); // the second one's buffer went at once
    const int buffer = SaveToNewBuffer();
    EXPECT_FALSE(Game_LoadFromBuffer(buffer));
    EXPECT_TRUE(Game_LoadQueued());
    Frame();
    EXPECT_FALSE(Game_LoadQueued());
    EXPECT_EQ(LiveBuffers(), 1); // the file's buffer is deleted once applied; the script's stays
}

TEST_F(SavedGameTest, RoundTripRestoresInstancesVariablesLayersAndCameras)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    a->x = 21.0f;
    a->SetAlarm(3, 9);
    RValue v = String("kept");
    RValue_Assign(a->GetOwnMemberRef(2), &v);
    RValue_FreeIfRef(&v);
    CInstance* p = Instance_FindById(100002);
    p->Deactivate();
    CRoom_UpdateActiveLists(g_RunRoom);
    CLayer* layer = Layer_FindByName(g_RunRoom, "Instances");
    ASSERT_NE(layer, nullptr);
    const int32_t layerId = layer->id;
    layer->visible = false;
    CCamera* camera = Camera_Create();
    const int32_t cameraId = camera->id;
    camera->viewX = 33.0f;
    g_RunnerGameState.score = 120;
    RValue caption = String("Points: ");
    RValue_Assign(&g_GameCaptions.captionScore, &caption);
    RValue_FreeIfRef(&caption);
    const bool hasGlobals = g_pGlobalObject != nullptr && g_pGlobalObject->slotCount > 0;
    if (hasGlobals) {
        RValue g = Number(5);
        Variable_Global_SetElement(0, kNoArrayIndex, &g);
    }
    const int32_t lastId = Room_LastInstanceId();
    const int saved = SaveToNewBuffer();

    // Everything changes after the save: a move, a new instance, another room.
    a->x = 99.0f;
    CRoom_CreateInstance(g_RunRoom, 0, 0, O_A);
    layer->visible = true;
    Camera_Find(cameraId)->viewX = -1.0f;
    g_RunnerGameState.score = 0;
    if (hasGlobals) {
        RValue g = Number(6);
        Variable_Global_SetElement(0, kNoArrayIndex, &g);
    }
    g_PendingRoomCode = R_SECOND;
    Frame();
    ASSERT_EQ(g_RunnerGameState.roomIndex, R_SECOND);

    ASSERT_TRUE(Game_LoadFromBuffer(saved));
    Buffer_Get(saved)->Seek(0, 7); // the load starts at 0 all the same
    Frame();
    EXPECT_NE(Buffer_Get(saved), nullptr);

    EXPECT_EQ(g_RunnerGameState.roomIndex, R_FIRST);
    ASSERT_EQ(g_RunRoom, Room_GetRunning(R_FIRST));
    EXPECT_EQ(Room_LastInstanceId(), lastId);
    CInstance* back = Instance_FindById(100001);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->x, 99.0f);
    EXPECT_EQ(back->GetAlarm(3), 9);
    EXPECT_STREQ(RValue_StringText(back->GetOwnMemberRef(2)), "kept");
    EXPECT_NE(back->flags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(Instance_FindById(lastId + 1), nullptr);
    EXPECT_EQ(Instance_FindById(100003), nullptr); // r_second's
    ASSERT_EQ(g_RunRoom->deactivated.count, 1);
    EXPECT_EQ(g_RunRoom->deactivated.first->id, 100002);
    EXPECT_EQ(g_RunRoom->active.count, 1);
    RValue n = CallBuiltin("instance_number", nullptr, Nums({O_A}));
    EXPECT_EQ(n.real, 1.0);
    CLayer* restored = Layer_Find(g_RunRoom, layerId);
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->visible);
    ASSERT_NE(Camera_Find(cameraId), nullptr);
    EXPECT_EQ(Camera_Find(cameraId)->viewX, 33.0f);
    EXPECT_EQ(g_RunnerGameState.score, 120);
    EXPECT_STREQ(RValue_StringText(&g_GameCaptions.captionScore), "Points: ");
    if (hasGlobals) {
        RValue g;
        RValue_InitUnset(&g);
        ASSERT_TRUE(Variable_Global_GetElement(0, kNoArrayIndex, &g, false, false));
        EXPECT_EQ(g.real, 5.0);
    }
    EXPECT_EQ(g_PendingRoomCode, -1);
    EXPECT_FALSE(Frame()); // the restored game runs on
}

TEST_F(SavedGameTest, CutOrDamagedSavedGamesLeaveTheRunningGameAsItWas)
{
    Start();
    const int saved = SaveToNewBuffer();
    const int full = Buffer_Get(saved)->position;
    const int rooms = RoomsSectionAt();
    CInstance* a = Instance_FindById(100001);
    a->x = 77.0f;
    g_RunnerGameState.score = 3;
    CRoom* room = g_RunRoom;
    const int32_t cameras = Camera_Capacity();

    auto refused = [&](int id, const char* what) {
        ConsoleCapture capture;
        ASSERT_TRUE(Game_LoadFromBuffer(id)) << what;
        EXPECT_FALSE(Game_ApplyQueuedLoad()) << what;
        EXPECT_NE(capture.text.find("WARNING: Game load failed"), std::string::npos) << what << ": " << capture.text;
        EXPECT_EQ(Instance_FindById(100001), a) << what;
        EXPECT_EQ(a->x, 77.0f) << what;
        EXPECT_EQ(g_RunnerGameState.score, 3) << what;
        EXPECT_EQ(g_RunRoom, room) << what;
        EXPECT_EQ(Camera_Capacity(), cameras) << what;
        Buffer_Delete(id);
    };
    // Cut at every section boundary and around it, and at a stride through the rest.
    std::vector<int> cuts = {0, 3, 4, 70, rooms - 1, rooms, rooms + 4, rooms + 13, full - 1};
    for (int at = 1; at < full; at += 53)
        cuts.push_back(at);
    for (int length : cuts)
        refused(CopyPrefix(saved, length), ("cut at " + std::to_string(length)).c_str());

    // Damaged values: a tag other than 852, a current room the saved game
    // does not hold, a room count that runs past the data.
    struct Damage {
        const char* what;
        int at;
        int32_t value;
    } const damages[] = {{"tag", 0, 853}, {"current room", 8, R_PERSIST}, {"room count", rooms, 0x7FFFFFFF}};
    for (const Damage& d : damages) {
        const int id = CopyPrefix(saved, full);
        std::memcpy(Buffer_Get(id)->data + d.at, &d.value, 4);
        refused(id, d.what);
    }
    // The whole saved game still loads.
    ASSERT_TRUE(Game_LoadFromBuffer(saved));
    EXPECT_TRUE(Game_ApplyQueuedLoad());
    EXPECT_NE(Instance_FindById(100001)->x, 77.0f);
}

TEST_F(SavedGameTest, AlignedBufferPadsEveryValueAndLoadsBack)
{
    Start();
    g_RunnerGameState.lives = 4;
    RValue_Reset(&g_GameCaptions.captionScore);
    const int id = SaveToNewBuffer(4);
    const Buffer_Standard* b = Buffer_Get(id);
    EXPECT_EQ(b->position % 4, 0);
    // Eight int32 values, then caption_score (an empty text, 1 byte) padded to 4: lives at 36.
    EXPECT_EQ(Int32At(b->data, 0), 852);
    EXPECT_EQ(b->data[32], 0);
    EXPECT_EQ(Int32At(b->data, 36), 4);
    g_RunnerGameState.lives = 1;
    ASSERT_TRUE(Game_LoadFromBuffer(id));
    EXPECT_TRUE(Game_ApplyQueuedLoad());
    EXPECT_EQ(g_RunnerGameState.lives, 4);
}

TEST_F(SavedGameTest, PhysicsRoomRaisesTheErrorAndLeavesNoBuffer)
{
    Start();
    ReporterState reporter;
    int world = 0;
    g_RunRoom->physicsWorld = reinterpret_cast<PhysicsWorld*>(&world);
    RValue name = String("p.sav");
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("game_save", nullptr, {name}); }),
              "ERROR: game_save unavailable for rooms using physics");
    RValue_FreeIfRef(&name);
    g_RunRoom->physicsWorld = nullptr;
    EXPECT_EQ(LiveBuffers(), 0);
    EXPECT_FALSE(LoadSave_SaveFileExists("p.sav"));
}

TEST_F(SavedGameTest, PendingCodeLoadQueuesTheRequestedSave)
{
    Start();
    CallWithText("game_save", "req.sav");
    SavedGame_SetLoadRequest("req.sav");
    g_PendingRoomCode = ROOM_CHANGE_LOAD_GAME;
    EXPECT_FALSE(Run_HandleRoomChange());
    EXPECT_TRUE(Game_LoadQueued());
    EXPECT_TRUE(Game_ApplyQueuedLoad());
    EXPECT_EQ(LiveBuffers(), 0);
}

TEST_F(SavedGameTest, ABufferDeletedWhileItsLoadWaitsIsNotRead)
{
    Start();
    const int id = SaveToNewBuffer();
    ASSERT_TRUE(Game_LoadFromBuffer(id));
    Buffer_Delete(id);
    ConsoleCapture capture;
    EXPECT_FALSE(Game_ApplyQueuedLoad());
    EXPECT_EQ(capture.text, "WARNING: Game load failed, buffer " + std::to_string(id) + " no longer exists\n");
    EXPECT_NE(Instance_FindById(100001), nullptr);
}

// An array value holding `item` at index 0.
RValue ArrayOf(RValue* item)
{
    RValue array;
    RValue_Set(&array, KIND_ARRAY, 0);
    array.arr = RefArray_Create();
    Array_SetOwnedValue(&array, item, nullptr, 0);
    return array;
}

// Saves nested past any bound, and saves of another game's global count,
// are refused like damaged ones: a warning, no error, the game unchanged.
TEST_F(SavedGameTest, DeepAndMismatchedSavesAreRefusedWithTheGameUnchanged)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    RValue five = Number(5);
    RValue inner = ArrayOf(&five);
    RValue middle = ArrayOf(&inner);
    RValue outer = ArrayOf(&middle);
    RValue_Assign(a->GetOwnMemberRef(3), &outer);
    for (RValue* v : {&inner, &middle, &outer})
        RValue_FreeIfRef(v);
    const int saved = SaveToNewBuffer();
    const Buffer_Standard* source = Buffer_Get(saved);
    const std::vector<uint8_t> bytes(source->data, source->data + source->position);
    a->x = 77.0f;

    // The three nested arrays, made 100,000 deep by repeating their head.
    const uint8_t head[8] = {KIND_ARRAY, 0, 0, 0, 1, 0, 0, 0};
    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i)
        three.insert(three.end(), head, head + 8);
    const auto at = std::search(bytes.begin(), bytes.end(), three.begin(), three.end());
    ASSERT_NE(at, bytes.end());
    std::vector<uint8_t> deep(bytes.begin(), at);
    for (int i = 0; i < 100000; ++i)
        deep.insert(deep.end(), head, head + 8);
    deep.insert(deep.end(), at, bytes.end());
    // Another game's global variable count, right after the game state.
    Buffer_Standard state(64, BUFFER_GROW, 1);
    Game_WriteState(&state);
    std::vector<uint8_t> globals = bytes;
    const int32_t count = Int32At(bytes.data(), state.position) + 1;
    std::memcpy(globals.data() + state.position, &count, 4);

    ReporterState reporter;
    for (const auto& [what, data] : {std::pair{"deep", &deep}, std::pair{"global count", &globals}}) {
        const int id = Buffer_Create(int(data->size()), BUFFER_FIXED, 1);
        std::memcpy(Buffer_Get(id)->data, data->data(), data->size());
        Buffer_Get(id)->usedSize = int(data->size());
        ConsoleCapture capture;
        ASSERT_TRUE(Game_LoadFromBuffer(id));
        EXPECT_EQ(RaisedMessage([] { EXPECT_FALSE(Game_ApplyQueuedLoad()); }), "") << what;
        EXPECT_NE(capture.text.find("WARNING: Game load failed"), std::string::npos) << what << capture.text;
        EXPECT_EQ(Instance_FindById(100001), a) << what;
        EXPECT_EQ(a->x, 77.0f) << what;
        Buffer_Delete(id);
    }
    ASSERT_TRUE(Game_LoadFromBuffer(saved));
    EXPECT_TRUE(Game_ApplyQueuedLoad()); // the save as written loads
    EXPECT_NE(Instance_FindById(100001)->x, 77.0f);
}

// An array that holds itself is reported when saved, not followed forever.
TEST_F(SavedGameTest, AnArrayThatHoldsItselfIsAnErrorWhenSaved)
{
    Start();
    RValue zero = Number(0);
    RValue cycle = ArrayOf(&zero);
    Array_SetOwnedValue(&cycle, &cycle, nullptr, 0);
    RValue_Assign(Instance_FindById(100001)->GetOwnMemberRef(3), &cycle);
    RValue_FreeIfRef(&cycle);
    ReporterState reporter;
    RValue name = String("cycle.sav");
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("game_save", nullptr, {name}); }),
              "Cannot write an array that contains itself");
    RValue_FreeIfRef(&name);
    EXPECT_EQ(LiveBuffers(), 0);
    EXPECT_FALSE(LoadSave_SaveFileExists("cycle.sav"));
}

// Every value kind goes through a saved game and back. pointer_null and
// pointer_invalid keep their kind; an address means nothing to another run
// and is written as undefined (with a warning); no member read back carries
// the owned mark.
TEST_F(SavedGameTest, EveryValueKindRoundTripsAndAnAddressComesBackUndefined)
{
    Start();
    int local = 0;
    RValue five = Number(5);
    struct Case {
        const char* what;
        RValue value;
        uint32_t kindBack;
    };
    std::vector<Case> cases = {
        {"number", Number(2.5), KIND_NUMBER},
        {"string", String("text"), KIND_STRING},
        {"array", ArrayOf(&five), KIND_ARRAY},
        {"undefined", {}, KIND_UNDEFINED},
        {"int32", {}, KIND_INT32},
        {"int64", {}, KIND_INT64},
        {"bool", {}, KIND_BOOL},
        {"ref", {}, KIND_REF},
        {"null", {}, KIND_NULL},
        {"pointer_null", {}, KIND_PTR},
        {"pointer_invalid", {}, KIND_PTR},
        {"address", {}, KIND_UNDEFINED},
    };
    RValue_Set(&cases[3].value, KIND_UNDEFINED, 0);
    RValue_Set(&cases[4].value, KIND_INT32, 0);
    cases[4].value.i32 = -7;
    RValue_FromInt64(&cases[5].value, 0x1122334455667788);
    RValue_FromBool(&cases[6].value, true);
    RValue_Set(&cases[7].value, KIND_REF, int64_t(0x7FF8000000000000) | 100001);
    RValue_Set(&cases[8].value, KIND_NULL, 0);
    RValue_Set(&cases[9].value, KIND_PTR, 0);
    RValue_Set(&cases[10].value, KIND_PTR, -1);
    RValue_Set(&cases[11].value, KIND_PTR, 0);
    cases[11].value.ptr = &local;
    CInstance* a = Instance_FindById(100001);
    constexpr int kFirst = 20;
    for (size_t i = 0; i < cases.size(); ++i)
        RValue_Assign(a->GetOwnMemberRef(kFirst + int(i)), &cases[i].value);
    int saved = -1;
    {
        ConsoleCapture capture;
        saved = SaveToNewBuffer();
        EXPECT_EQ(capture.text, "WARNING: a pointer value is written as undefined\n");
    }
    ASSERT_TRUE(Game_LoadFromBuffer(saved));
    ASSERT_TRUE(Game_ApplyQueuedLoad());
    CInstance* back = Instance_FindById(100001);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, a);
    for (size_t i = 0; i < cases.size(); ++i) {
        const RValue* v = back->GetOwnMemberRef(kFirst + int(i));
        const Case& c = cases[i];
        EXPECT_EQ(RValue_Kind(v), c.kindBack) << c.what;
        EXPECT_EQ(v->flags & RVALUE_FLAG_OWNED, 0u) << c.what;
        if (c.kindBack == RValue_Kind(&c.value) && RValue_Kind(v) != KIND_STRING && RValue_Kind(v) != KIND_ARRAY) {
            EXPECT_EQ(v->i64, c.value.i64) << c.what;
        }
    }
    EXPECT_STREQ(RValue_StringText(back->GetOwnMemberRef(kFirst + 1)), "text");
    const RValue* array = back->GetOwnMemberRef(kFirst + 2);
    ASSERT_EQ(array->arr->length, 1);
    EXPECT_EQ(array->arr->items[0].real, 5.0);
    for (Case& c : cases)
        RValue_FreeIfRef(&c.value);
}

// A saved game whose value claims to be a pointer to an address of the
// file's choosing is refused whole: the runner never follows or frees it.
TEST_F(SavedGameTest, ACraftedPointerValueIsRefused)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    RValue marker;
    RValue_FromInt64(&marker, 0x1122334455667788);
    RValue_Assign(a->GetOwnMemberRef(20), &marker);
    const int saved = SaveToNewBuffer();
    const Buffer_Standard* source = Buffer_Get(saved);
    std::vector<uint8_t> bytes(source->data, source->data + source->position);
    const uint8_t kindAndPayload[12] = {KIND_INT64, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    const auto at = std::search(bytes.begin(), bytes.end(), kindAndPayload, kindAndPayload + 12);
    ASSERT_NE(at, bytes.end());
    a->x = 77.0f;
    for (const uint32_t flagBits : {0u, 0x08000000u}) { // the kind word's upper byte travels along
        const uint32_t kind = KIND_PTR | flagBits;
        std::memcpy(&*at, &kind, 4);
        const int id = Buffer_Create(int(bytes.size()), BUFFER_FIXED, 1);
        std::memcpy(Buffer_Get(id)->data, bytes.data(), bytes.size());
        Buffer_Get(id)->usedSize = int(bytes.size());
        ConsoleCapture capture;
        ASSERT_TRUE(Game_LoadFromBuffer(id));
        EXPECT_FALSE(Game_ApplyQueuedLoad());
        EXPECT_EQ(capture.text, "WARNING: Game load failed, the saved game is cut short or damaged in its rooms\n");
        EXPECT_EQ(Instance_FindById(100001), a);
        EXPECT_EQ(a->x, 77.0f);
        Buffer_Delete(id);
    }
    EXPECT_FALSE(Frame()); // the game runs on
}

// Every resource index a saved game names is checked before anything
// changes: a bad one refuses the save with a message naming it, and the
// running game goes on as it was (a layer's bad shader would otherwise
// raise "Illegal shader handle" at every frame).
TEST_F(SavedGameTest, ABadIndexInASavedGameRefusesItAndTheGameRunsOn)
{
    Start();
    CInstance* a = Instance_FindById(100001);
    CLayer* layer = Layer_FindByName(g_RunRoom, "Instances");
    ASSERT_NE(layer, nullptr);
    struct Case {
        const char* message;
        std::function<void()> damage, mend;
    };
    const Case cases[] = {
        {"shader 99", [&] { layer->shader = 99; }, [&] { layer->shader = -1; }},
        {"sprite 4000", [&] { a->sprite_index = 4000; }, [&] { a->sprite_index = -1; }},
        {"sprite -2", [&] { a->mask_index = -2; }, [&] { a->mask_index = -1; }},
        {"object 77", [&] { a->object_index = 77; }, [&] { a->object_index = O_A; }},
        {"path 3", [&] { a->SetPathIndex(3); }, [&] { a->SetPathIndex(-1); }},
        {"layer 123456", [&] { a->layer = 123456; }, [&, was = a->layer] { a->layer = was; }},
        {"background 9", [&] { g_RunRoom->backgrounds[2].index = 9; }, [&] { g_RunRoom->backgrounds[2].index = -1; }},
        {"script 500", [&] { RValue s = Number(500); Layer_SetScriptBegin(layer, &s); },
         [&] { RValue s = Number(-1); Layer_SetScriptBegin(layer, &s); }},
    };
    for (const Case& c : cases) {
        c.damage();
        const int saved = SaveToNewBuffer();
        c.mend();
        a->x = 55.0f;
        ReporterState reporter;
        ConsoleCapture capture;
        ASSERT_TRUE(Game_LoadFromBuffer(saved));
        EXPECT_EQ(RaisedMessage([] { EXPECT_FALSE(Game_ApplyQueuedLoad()); }), "") << c.message;
        EXPECT_EQ(capture.text, std::string("WARNING: Game load failed, the saved game names ") + c.message +
                                    ", which this game does not have\n");
        EXPECT_EQ(Instance_FindById(100001), a) << c.message;
        EXPECT_EQ(a->x, 55.0f) << c.message;
        EXPECT_EQ(RaisedMessage([] { EXPECT_FALSE(Frame()); }), "") << c.message; // runs on, no error
        Buffer_Delete(saved);
    }
    // Mended, the same game saves and loads.
    const int saved = SaveToNewBuffer();
    ASSERT_TRUE(Game_LoadFromBuffer(saved));
    EXPECT_TRUE(Game_ApplyQueuedLoad());
}

// Reading a room back places its layers in linear time: 160,000 of them load.
TEST_F(SavedGameTest, ARoomWithManyLayersLoadsBack)
{
    Start();
    constexpr int kLayers = 160000;
    const int32_t before = g_RunRoom->layerCount;
    for (int i = 0; i < kLayers; ++i)
        Layer_Create(g_RunRoom, i, nullptr);
    const int saved = SaveToNewBuffer();
    CLayer* last = g_RunRoom->layerLast;
    const int32_t lastId = last->id;
    last->depth = -5;
    ASSERT_TRUE(Game_LoadFromBuffer(saved));
    ASSERT_TRUE(Game_ApplyQueuedLoad());
    EXPECT_EQ(g_RunRoom->layerCount, before + kLayers);
    EXPECT_EQ(g_RunRoom->layerLast->id, lastId);
    EXPECT_EQ(g_RunRoom->layerLast->depth, kLayers - 1);
    int32_t depth = INT32_MIN;
    for (const CLayer* l = g_RunRoom->layerFirst; l != nullptr; l = l->next) {
        ASSERT_LE(depth, l->depth);
        depth = l->depth;
    }
}

} // namespace
