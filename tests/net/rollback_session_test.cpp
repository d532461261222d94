// Rollback sessions inside running writer-made games: the whole game state
// saved, changed and restored with its instances, the diff and the
// reference check naming what they find, and sync-test sessions started by
// the game's own rollback_create_game, replaying their recorded inputs.
#include "core/game_run_support.h"
#include "value/value_support.h"
#include "net/rollback_support.h"

#include "core/event_dispatch.h"
#include "core/instance.h"
#include "core/instance_builtins.h"
#include "input/io.h"
#include "code/builtin_variables.h"
#include "value/exception.h"
#include "net/rollback_diff.h"
#include "net/rollback_input.h"
#include "net/rollback_session.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/running_room.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kUnit = 1; // the managed object

// o_draw (unmanaged, id 100001) and two placed instances of the managed
// o_unit (100002, 100003); o_draw's Step is code 1, o_unit's Step code 2 and
// o_draw's Create code 3 (when `create`).
gamedata::GameProject RollbackGame(bool create)
{
    gamedata::GameProject p = Game_OneDrawer("Rollback", 32, 32);
    p.objects[0].events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{0, 1});
    if (create)
        p.objects[0].events[EVENT_CREATE].push_back(gamedata::ObjectEventEntry{0, 3});
    gamedata::ObjectRecord unit;
    unit.name = "o_unit";
    unit.managed = true;
    unit.events.resize(9);
    unit.events[EVENT_STEP].push_back(gamedata::ObjectEventEntry{0, 2});
    p.objects.push_back(unit);
    p.header.lastInstanceId = 100003;
    for (int32_t id : {100002, 100003}) {
        gamedata::RoomInstanceEntry i;
        i.objectIndex = kUnit;
        i.id = id;
        p.rooms[0].instances.push_back(i);
        p.rooms[0].layers[0].instances.push_back(id);
    }
    return p;
}

void Nothing(TBObjectBase*, TBObjectBase*) {}

RValue Ref(int32_t id)
{
    RValue v;
    RValue_Set(&v, KIND_REF, int64_t(uint64_t(uint32_t(id)) | 0x7FF8000000000000ull));
    return v;
}

std::string Units()
{
    std::string text;
    for (int32_t id : {100002, 100003}) {
        CInstance* i = Instance_FindById(id);
        char fields[64];
        std::snprintf(fields, sizeof fields, "%d x %g alarm %d: ", id, i->x, i->alarm[2]);
        text += fields + Dump(ObjectValue(i)) + "\n";
    }
    return text;
}

// Saved, changed, compared and restored, once.
void SaveChangeRestore(TBObjectBase*, TBObjectBase*)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CInstance *a = Instance_FindById(100002), *b = Instance_FindById(100003);
    a->x = 10;
    a->alarm[2] = 4;
    a->AddReal("hp", 5, 0);
    TBObjectBase* inv = NewObject();
    RValue items = ArrayOf({N(1), N(2), N(3)});
    inv->AddValue("items", &items, 0);
    a->AddObject("inv", inv, 0);
    a->AddValue("shared", &items, 0);
    b->AddValue("shared", &items, 0);
    RValue friendRef = Ref(b->id);
    a->AddValue("friend", &friendRef, 0);
    // An unmanaged instance referred to from an array inside a struct.
    TBObjectBase* bag = NewObject();
    RValue list = ArrayOf({Ref(100001)});
    bag->AddValue("list", &list, 0);
    b->AddObject("bag", bag, 0);
    b->flags |= INSTANCE_PERSISTENT; // the check looks at persistent instances
    std::printf("before\n%s", Units().c_str());

    ReferenceCheck check(RollbackState_SavedInstances());
    check.CheckInstance(b);
    check.CheckInstance(b); // walked once per check

    std::vector<uint8_t> first, second;
    RollbackIdList ids, secondIds;
    Rollback_Listener()->SaveGameState(&first, &ids);
    std::printf("ids %zu %d %d %d header %02x%02x%02x%02x%02x%02x%02x%02x %02x%02x%02x%02x\n", ids.size(), ids[0],
                ids[1], ids[2], first[0], first[1], first[2], first[3], first[4], first[5], first[6], first[7],
                first[8], first[9], first[10], first[11]);

    a->x = 50;
    a->alarm[2] = 0;
    a->AddString("hp", "dead", 0);
    RValue_FromReal(RefArray_Item(items.arr, 1), 9);
    std::printf("changed\n%s", Units().c_str());
    Rollback_Listener()->SaveGameState(&second, &secondIds);
    CInstance* extra = CRoom_CreateInstance(g_RunRoom, 0, 0, kUnit); // made after the saved frame
    b->AddReal("hp", 1, 0);                                         // gained after it
    std::printf("diff\n");
    Rollback_Listener()->CompareStates(first.data(), int32_t(first.size()), second.data(), int32_t(second.size()));
    std::printf("same\n");
    Rollback_Listener()->CompareStates(first.data(), int32_t(first.size()), first.data(), int32_t(first.size()));
    std::printf("end\n");

    Rollback_Listener()->LoadGameState(first.data(), int32_t(first.size()), &ids);
    std::printf("after\n%s", Units().c_str());
    std::printf("extra destroyed %d shared %d\n", (extra->flags & INSTANCE_DESTROYED) != 0,
                TBObjectBase_FindMember(a, "shared")->arr == TBObjectBase_FindMember(b, "shared")->arr);
    RValue_FreeIfRef(&items);
    RValue_FreeIfRef(&list);
    Object_SetRoot(inv, false);
    Object_SetRoot(bag, false);
}

// The lines after the line `from` up to the next line that begins with `to`.
std::string Section(const std::string& output, const std::string& from, const std::string& to)
{
    const size_t start = output.find(from + "\n");
    const size_t end = output.find("\n" + to, start);
    return start == std::string::npos || end == std::string::npos
               ? ""
               : output.substr(start + from.size() + 1, end + 1 - start - from.size() - 1);
}

TEST(RollbackSession, TheGameStateComesBackWholeAndTheDiffNamesWhatChanged)
{
    const GameFrame f = Game_Run(RollbackGame(false), {{"draw", Nothing}, {"step", SaveChangeRestore}, {"unit", Nothing}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    const std::string before = Section(f.output, "before", "Warning!");
    ASSERT_NE(before.find("100002 x 10 alarm 4"), std::string::npos) << f.output;
    EXPECT_NE(Section(f.output, "changed", "diff"), before);
    // As before, but for the reference to the unmanaged instance, which reads back as undefined.
    std::string restored = before;
    restored.replace(restored.find("ref:100001"), 10, "undefined:0");
    EXPECT_EQ(Section(f.output, "after", "extra"), restored) << f.output;
    EXPECT_NE(f.output.find("extra destroyed 1 shared 1"), std::string::npos) << f.output;
    // Frame 0 and room 0 first; the saved ids with their count.
    EXPECT_NE(f.output.find("ids 3 2 100002 100003 header 0000000000000000 00000000"), std::string::npos) << f.output;

    const std::string warning = "Warning! Object referenced in variable 'list' does not exist in the current room.";
    const size_t at = f.output.find(warning);
    EXPECT_NE(at, std::string::npos) << f.output;
    EXPECT_EQ(f.output.find(warning, at + 1), std::string::npos) << f.output;

    const std::string diff = Section(f.output, "diff", "same");
    for (const char* line : {"Instance 0 (o_unit) diff in i_x: 10.000000 50.000000\n",
                             "Instance 0 (o_unit) diff in timer[]: 4 0\n",
                             "Instance 0 (o_unit) diff in kind of rvalues of varMap.hp: 0 1\n",
                             "Instance 0 (o_unit) diff in varMap.inv.varMap.items[1]: 2.000000 9.000000\n",
                            })
        EXPECT_NE(diff.find(line), std::string::npos) << line << diff;
    // The shared array was compared once: its change shows under the first path only.
    EXPECT_EQ(diff.find("varMap.shared[1]"), std::string::npos) << diff;
    const std::string same = Section(f.output, "same", "end");
    EXPECT_EQ(same.find("diff in"), std::string::npos) << same;
    EXPECT_NE(same.find("Diff at byte position"), std::string::npos) << same;
}

} // namespace

namespace {

// o_draw's Create: a two-player sync test whose players are o_unit.
void StartSyncTest(TBObjectBase* self, TBObjectBase*)
{
    Builtin("rollback_define_player", {N(kUnit)}, self);
    Builtin("rollback_create_game", {N(2)}, self);
}

// o_unit's Step: players move by their inputs (player 1's are the sync
// test's random ones), every unit draws a random number and keeps a trail.
void UnitStep(TBObjectBase* self, TBObjectBase*)
{
    auto* i = static_cast<CInstance*>(self);
    if (TBObjectBase_HasMember(self, "player_id")) {
        RValue input = Builtin("rollback_get_input", {}, self);
        for (const char* key : {"left", "right", "up_pressed", "space_released"})
            if (TBObjectBase_HasMember(input.obj, key))
                i->x += float(RValue_GetReal(TBObjectBase_FindMember(input.obj, key)));
        i->flags |= INSTANCE_BBOX_DIRTY; // as the x setter does
        RValue_FreeIfRef(&input);
    }
    const double hp = TBObjectBase_HasMember(self, "hp") ? RValue_GetReal(TBObjectBase_FindMember(self, "hp")) : 0;
    self->AddReal("hp", hp + Num(Builtin("irandom", {N(10)})), 0);
}

// The same, with a value kept outside the game state on the first unit.
void DriftingStep(TBObjectBase* self, TBObjectBase* other)
{
    UnitStep(self, other);
    static int drift = 0;
    if (static_cast<CInstance*>(self)->id == 100002)
        self->AddReal("drift", drift++, 0);
}

void Report(int frame)
{
    if (frame != 300)
        return;
    std::printf("frame %g confirmed %g running %g\n", Global("rollback_current_frame"),
                Global("rollback_confirmed_frame"), Global("rollback_game_running"));
    for (CInstance* i = g_RunRoom->active.first; i != nullptr; i = i->next)
        if (TBObjectBase_HasMember(i, "player_name"))
            std::printf("player %s %s x %g\n", RValue_StringText(TBObjectBase_FindMember(i, "player_name")),
                        RValue_StringText(TBObjectBase_FindMember(i, "player_type")), i->x);
}

TEST(RollbackSession, ASyncTestOf300FramesReplaysItsInputsWithAgreeingChecksums)
{
    const GameFrame f = Game_Run(RollbackGame(true),
                                 {{"draw", Nothing}, {"step", Nothing}, {"unit", UnitStep}, {"create", StartSyncTest}},
                                 300, Report);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("Starting in local synctest mode, all events will fire twice."), std::string::npos);
    EXPECT_NE(f.output.find("frame 300 confirmed 299 running 1"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("player player 0 User x "), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("player player 1 Guest x "), std::string::npos) << f.output;
    EXPECT_EQ(f.output.find("Diff"), std::string::npos) << f.output;
}

TEST(RollbackSession, ASyncTestReportsANonDeterministicValueWithItsFrameAndField)
{
    const GameFrame drift = Game_Run(
        RollbackGame(true), {{"draw", Nothing}, {"step", Nothing}, {"unit", DriftingStep}, {"create", StartSyncTest}},
        3);
    ASSERT_EQ(drift.exitCode, 0) << drift.output;
    // The first frame after the start is not checked; the second is.
    const size_t summary = drift.output.find("current frame: 2, current room: 0");
    EXPECT_NE(summary, std::string::npos) << drift.output;
    EXPECT_NE(drift.output.find("Instance 0 (o_unit) diff in varMap.drift: 1.000000 2.000000", summary),
              std::string::npos)
        << drift.output;
}

} // namespace

namespace {

std::string InputText(int32_t player)
{
    RValue input;
    RollbackInput_Get(player, false, &input);
    std::vector<std::pair<std::string, double>> members;
    TBObjectBase_ForEachMember(input.obj,
        [&](const auto& e) { members.emplace_back(Variable_GetName(e.key), RValue_GetReal(e.value)); });
    std::sort(members.begin(), members.end());
    std::string text;
    for (const auto& [name, value] : members) {
        char item[64];
        std::snprintf(item, sizeof item, "%s=%g ", name.c_str(), value);
        text += item;
    }
    return text;
}

// The synced bytes of one frame for one player, stored as the session does.
void Frame(std::initializer_list<uint8_t> bytes)
{
    RollbackInput_SyncedBuffer().assign(bytes);
    RollbackInput_StoreSynced();
}

void Inputs(TBObjectBase*, TBObjectBase*)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto define = [](std::initializer_list<std::pair<const char*, RValue>> members) {
        TBObjectBase* o = NewObject();
        for (const auto& [name, value] : members)
            o->AddValue(name, &value, 0);
        RValue v = ObjectValue(o);
        const std::string error = RaisedMessage([&] { RollbackInput_Define(&v); });
        std::printf("bytes %d %s\n", RollbackInput_BytesPerPlayer(), error.c_str());
        Object_SetRoot(o, false);
    };
    define({{"a", N(65)}, {"b", N(65)}});
    define({{"where", N(40960)}});
    define({{"stick", N(32785)}, {"trigger", N(32775)}});
    // Trigger (8 bits) first, then the stick (9 bits) at rest: 250, top bit first.
    RollbackInput_Init(1);
    Frame({0x00, 0xBE, 0x00});
    std::printf("analog %s\n", InputText(0).c_str());

    define({{"left", ArrayOf({N(37), N(65)})}, {"jump", N(32)}});
    RollbackInput_Init(2);
    // Bit 0 jump (32), bit 1 left (37), bit 2 left (65): A held for two frames, then let go.
    for (uint8_t a : {0x04, 0x04, 0x00}) {
        Frame({a, 0x01});
        std::printf("frame %s| %s\n", InputText(0).c_str(), InputText(1).c_str());
    }
    std::printf("range %s\n", RaisedMessage([] { InputText(2); }).c_str());

    define({{"mx", N(40962)}});
    RollbackInput_Init(1);
    g_IOStep.mouseX[0] = 20000;
    const std::vector<uint8_t> sample = RollbackInput_Sample();
    Frame({sample[0], sample[1]});
    std::printf("mouse %s\n", InputText(0).c_str());
}

TEST(RollbackSession, InputsPackIntoBitsAndComeBackWithTheirEdges)
{
    gamedata::GameProject p = RollbackGame(false);
    const GameFrame f = Game_Run(p, {{"draw", Nothing}, {"step", Inputs}, {"unit", Nothing}}, 1);
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line :
         {"bytes 0 Input definition contains constant 65 twice which is not allowed.\n", "bytes 4 \n", "bytes 3 \n",
          "analog stick=0 trigger=0 \n",
          "frame jump=0 jump_pressed=0 jump_released=0 left=1 left_pressed=1 left_released=0 | jump=1 jump_pressed=1 "
          "jump_released=0 left=0 left_pressed=0 left_released=0 \n",
          "frame jump=0 jump_pressed=0 jump_released=0 left=1 left_pressed=0 left_released=0 | jump=1 jump_pressed=0 "
          "jump_released=0 left=0 left_pressed=0 left_released=0 \n",
          "frame jump=0 jump_pressed=0 jump_released=0 left=0 left_pressed=0 left_released=1 | jump=1 jump_pressed=0 "
          "jump_released=0 left=0 left_pressed=0 left_released=0 \n",
          "range Input player_id 2 is out of range.\n", "mouse mx=3616 \n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << f.output;
}

} // namespace

namespace {

std::string GlobalText(const char* name)
{
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup(name), kNoArrayIndex, &out);
    const std::string text = RValue_Kind(&out) == KIND_STRING ? RValue_StringText(&out) : "";
    RValue_FreeIfRef(&out);
    return text;
}

void Say(const char* what, const std::string& message)
{
    std::printf("%s: %s\n", what, message.c_str());
}

// o_draw's Step: the refusals before the session, then, once it runs, the
// player records and the locked seed; it leaves the game on a later frame.
void SessionStep(TBObjectBase* self, TBObjectBase*)
{
    static int stage = 0;
    if (stage == 0) {
        stage = 1;
        Builtin("rollback_define_player", {N(kUnit)}, self);
        Say("zero", RaisedMessage([&] { Builtin("rollback_create_game", {N(0)}, self); }));
        Say("five", RaisedMessage([&] { Builtin("rollback_create_game", {N(5)}, self); }));
        Say("network", RaisedMessage([&] { Builtin("rollback_create_game", {N(2), N(0)}, self); }));
        Say("same player", RaisedMessage([&] { Builtin("rollback_define_player", {N(kUnit)}, self); }));
        Say("other player", RaisedMessage([&] { Builtin("rollback_define_player", {N(0)}, self); }));
        Builtin("rollback_create_game", {N(2)}, self);
        Say("early info", RaisedMessage([&] { Builtin("rollback_get_info", {N(0)}, self); }));
        Say("api", GlobalText("rollback_api_server"));
        return;
    }
    if (stage == 1 && Global("rollback_game_running") != 0) {
        stage = 2;
        Say("info 7", RaisedMessage([&] { Builtin("rollback_get_info", {N(7)}, self); }));
        RValue info = Builtin("rollback_get_info", {N(1)}, self);
        Say("info 1", RValue_StringText(TBObjectBase_FindMember(info.obj, "player_name")) + std::string(" ") +
                          RValue_StringText(TBObjectBase_FindMember(info.obj, "player_type")));
        RValue_FreeIfRef(&info);
        Say("seed", RaisedMessage([&] { Builtin("random_set_seed", {N(3)}, self); }));
        return;
    }
    if (stage == 2 && Global("rollback_current_frame") >= 5) {
        stage = 3;
        Builtin("rollback_leave_game", {}, self);
    }
}

// o_draw's Draw while the session runs: managed instances are read-only.
void SessionDraw(TBObjectBase* self, TBObjectBase*)
{
    static bool done = false;
    if (done || Global("rollback_game_running") == 0)
        return;
    done = true;
    Say("draw write", RaisedMessage([&] { Builtin("variable_instance_set", {N(100002), S("hp"), N(1)}, self); }));
}

TEST(RollbackSession, TheBuiltInsSetUpASessionAndRefuseWhatTheyMust)
{
    const GameFrame f = Game_Run(RollbackGame(false), {{"draw", SessionDraw}, {"step", SessionStep}, {"unit", Nothing}},
                                 9, {}, {}, "runner -game data.win -headless -noaudio api_env=games.example");
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line :
         {"zero: rollback_create_game, number of players set to 0 but must be in the range 1 to 4.\n",
          "five: rollback_create_game, number of players set to 5 but must be in the range 1 to 4.\n",
          "same player: \n",
          "other player: rollback_define_player must be called before rollback_create_game and rollback_join_game.\n",
          "early info: Do not read player info before the game has started. Call to rollback_get_info().\n",
          "api: https://games.example\n", "info 7: Info player_id 7 is out of range.\n", "info 1: player 1 Guest\n",
          "seed: The random number seed is set to be read-only\n",
          "draw write: Writing to variable 'hp' in managed object 'o_unit' which is read-only. Managed object can't "
          "be changed during the draw event\n",
          "Resetting the game state\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << f.output;
    EXPECT_NE(f.output.find("network: Multiplayer rollback games over the network are not supported"),
              std::string::npos);
}

} // namespace

namespace {

// o_draw's Create: preferences for every player, set when the session is made.
void StartWithPrefs(TBObjectBase* self, TBObjectBase*)
{
    Say("too large", RaisedMessage([&] { Builtin("rollback_use_player_prefs", {S(std::string(900, 'x').c_str())}, self); }));
    TBObjectBase* prefs = NewObject();
    prefs->AddString("colour", "red", 0);
    Builtin("rollback_use_player_prefs", {ObjectValue(prefs)}, self);
    Object_SetRoot(prefs, false);
    Builtin("rollback_create_game", {N(2)}, self);
    RValue param;
    RValue_Set(&param, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(nullptr, BuiltinVariable_Lookup("rollback_event_param"), kNoArrayIndex, &param);
    std::printf("event %g param %s\n", Global("rollback_event_id"), Dump(param).c_str());
    RValue_FreeIfRef(&param);
}

void PrefsStep(TBObjectBase* self, TBObjectBase*)
{
    static int frames = 0;
    if (++frames == 2) {
        std::printf("waiting %g\n", Global("rollback_game_running"));
        RValue prefs = Builtin("rollback_get_player_prefs", {N(1)}, self);
        std::printf("prefs of 1 %s\n", Dump(prefs).c_str());
        Builtin("rollback_start_game", {N(0)}, self);
    }
}

TEST(RollbackSession, PlayerPreferencesReachEveryPlayerAndHoldTheStart)
{
    const GameFrame f = Game_Run(RollbackGame(true),
                                 {{"draw", Nothing}, {"step", PrefsStep}, {"unit", Nothing}, {"create", StartWithPrefs}},
                                 4, [](int frame) {
                                     if (frame == 4)
                                         std::printf("running %g\n", Global("rollback_game_running"));
                                 });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    for (const char* line : {"too large: Player preferences take 905 bytes, more than the 800 bytes allowed.\n",
                             "Preferences set for player 0.\n", "Preferences set for player 1.\n",
                             "event 1014 param #1{player_id:number:1 preferences:#2{colour:\"red\" } }\n",
                             "waiting 0\n", "prefs of 1 #1{colour:\"red\" }\n", "running 1\n"})
        EXPECT_NE(f.output.find(line), std::string::npos) << line << f.output;
    std::vector<uint8_t> abc = {'a', 'b', 'c'};
    EXPECT_EQ(Fletcher32(abc.data(), 3), 0xC52562C4u);
    EXPECT_EQ(Fletcher32(nullptr, 0), 0xFFFFFFFFu);
}

} // namespace
