// Drawing a writer-made room on the headless OpenGL device, read back pixel
// by pixel: the room colour, views with their ports and cameras, layers
// from the deepest, draw events in frame order, the layer wrapping of each
// event pass, element skipping rules and the view following rule.
#include "core/load_support.h"
#include "gfx/pixel_colours.h"

#include "code/code_entry.h"
#include "core/event_dispatch.h"
#include "core/game_loading.h"
#include "core/instance.h"
#include "core/main_loop.h"
#include "core/objects.h"
#include "core/process.h"
#include "room/room_switch.h"
#include "core/time_source.h"
#include "gamedata/writer.h"
#include "core/object_events.h"
#include "gfx/batch.h"
#include "gfx/device_matrices.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "gfx/window_geometry.h"
#include "draw/sprite.h"
#include "draw/surface.h"
#include "room/camera.h"
#include "room/layer_proxy.h"
#include "room/layers.h"
#include "value/object.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/room_table.h"

#include <string>
#include <vector>

namespace {

// The game's code: one native routine per entry; the index is the code index.
enum Code : int32_t { DRAW_RED, DRAW_GREEN, DRAW_BEGIN, DRAW_END, PRE_DRAW, POST_DRAW, GUI_BEGIN, GUI, GUI_END, kCodeCount };
const char* const kLabels[kCodeCount] = {"red", "green", "begin", "end", "pre", "post", "guibegin", "gui", "guiend"};
enum : int32_t { O_RED, O_GREEN, O_EVENTS, O_GUI };

// Colour words are 0xAABBGGRR.
constexpr uint32_t kGrey = 0xFF808080, kMarker = 0xFFFF00FF, kWindow = 0xFF402010;

struct Logged {
    std::string label;
    GRViewportRect port;
};
std::vector<Logged>& Log()
{
    static std::vector<Logged> log;
    return log;
}
std::vector<std::string> Labels()
{
    std::vector<std::string> out;
    for (const Logged& l : Log())
        out.push_back(l.label);
    return out;
}

struct V16 {
    float x, y, z;
    uint32_t colour;
};

// A 4 x 4 quad at the instance's position, in room coordinates.
void Quad(const CInstance* i, uint32_t colour)
{
    auto* v = static_cast<V16*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6));
    const float x0 = i->x, y0 = i->y, x1 = x0 + 4, y1 = y0 + 4;
    v[0] = {x0, y0, 0, colour};
    v[1] = {x1, y0, 0, colour};
    v[2] = {x1, y1, 0, colour};
    v[3] = v[2];
    v[4] = {x0, y1, 0, colour};
    v[5] = v[0];
}

template <int N>
void Native(TBObjectBase* self, TBObjectBase*)
{
    CInstance* i = Instance_From(self);
    Log().push_back({kLabels[N], Graphics_GetViewport()});
    if (N == DRAW_RED || N == GUI)
        Quad(i, kRed);
    if (N == DRAW_GREEN)
        Quad(i, kGreen);
}

template <int... N>
struct Table {
    static inline FunctionSlot slots[sizeof...(N)];
    static inline const CompiledScriptEntry entries[sizeof...(N)] = {{kLabels[N], {.event = Native<N>}, &slots[N]}...};
};
template <int... N>
Table<N...> MakeTable(std::integer_sequence<int, N...>);
using GameTable = decltype(MakeTable(std::make_integer_sequence<int, kCodeCount>()));

gamedata::RoomInstanceEntry Placed(int32_t object, int32_t id, int32_t x, int32_t y)
{
    gamedata::RoomInstanceEntry e;
    e.objectIndex = object;
    e.id = id;
    e.x = x;
    e.y = y;
    return e;
}

gamedata::RoomLayerRecord InstanceLayer(int32_t id, int32_t depth, std::vector<int32_t> ids)
{
    gamedata::RoomLayerRecord l;
    l.name = "Layer" + std::to_string(id);
    l.id = id;
    l.depth = depth;
    l.instances = std::move(ids);
    return l;
}

gamedata::RoomViewEntry View(int32_t vx, int32_t vy, int32_t vw, int32_t vh, int32_t px, int32_t py, int32_t pw,
                             int32_t ph)
{
    gamedata::RoomViewEntry v;
    v.visible = true;
    v.viewX = vx, v.viewY = vy, v.viewWidth = vw, v.viewHeight = vh;
    v.portX = px, v.portY = py, v.portWidth = pw, v.portHeight = ph;
    return v;
}

// A layered game of four objects and one 64 x 48 grey room, to be filled by each test.
gamedata::GameProject Game()
{
    gamedata::GameProject p;
    p.header.gameName = "RoomDraw";
    p.header.lastInstanceId = 100100;
    p.header.roomOrder = {0};
    gamedata::ObjectRecord red, green, events, gui;
    red.name = "o_red";
    AddEvent(&red, EVENT_DRAW, 0, DRAW_RED);
    green.name = "o_green";
    AddEvent(&green, EVENT_DRAW, 0, DRAW_GREEN);
    events.name = "o_events";
    const std::pair<int32_t, int32_t> draws[] = {{72, DRAW_BEGIN}, {73, DRAW_END}, {76, PRE_DRAW}, {77, POST_DRAW},
                                                 {74, GUI_BEGIN},  {64, GUI},      {75, GUI_END}};
    for (auto [subtype, code] : draws)
        AddEvent(&events, EVENT_DRAW, subtype, code);
    gui.name = "o_gui";
    AddEvent(&gui, EVENT_DRAW, 64, GUI);
    p.objects = {red, green, events, gui};
    p.rooms.resize(1);
    gamedata::RoomRecord& room = p.rooms[0];
    room.name = "r_draw";
    room.width = 64;
    room.height = 48;
    room.colour = 0x808080;
    return p;
}

class RoomDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Display = GRDisplay{};
        Display_SetDriver(GRDriver_Headless);
        Display_SetMaxSize(64, 48);
        Graphics_InitDisplay(nullptr, 64, 48, 0);
        g_RenderStateManager.depth = 0;
        ASSERT_NE(GR_Device, nullptr) << "no headless OpenGL 3.3 device";
        Window_SetColour(kWindow & 0xFFFFFF);
        Log().clear();
        g_LayerDrawHooks = {};
        g_GameLoadHooks = {};
        Room_InstallLoaders();
        g_RoomHooks = {};
        g_RoomHooks.codeTableAdd = [](int32_t code) { return CodeTable_Add(code, 0); };
        g_RoomHooks.compiledCodeBuiltIn = [] { return true; };
        static CompiledName* none[] = {nullptr};
        static CompiledGameInfo game;
        game = CompiledGameInfo{nullptr, 0, 0, 0, kCodeCount, none, none, GameTable::entries, nullptr};
        CompiledGame_Link(&game);
        g_pCompiledGameInfo = static_cast<CompiledGameInfo*>(Memory_Alloc(sizeof(CompiledGameInfo), MEM_HERE, true));
        InitCompiledGameInfo(g_pCompiledGameInfo);
    }

    void TearDown() override
    {
        {
            ConsoleCapture quiet;
            g_PendingRoomCode = -1;
            Run_EndGame();
            PersistentInstances_Free();
            Camera_Shutdown();
            Room_Shutdown();
            Objects_FreeAll();
            Object_FreeEventLists();
            TimeSources_Free();
            CodeTable_Free();
        }
        CompiledGame_Link(nullptr);
        Memory_Free(g_pCompiledGameInfo);
        g_pCompiledGameInfo = nullptr;
        LoadedGame_Reset();
        GameData_SetChunkReader(GameData_Tag("BGND"), nullptr);
        GameData_SetChunkReader(GameData_Tag("ROOM"), nullptr);
        g_GameLoadHooks = {};
        g_RoomHooks = {};
        g_LayerDrawHooks = {};
        g_Process.gameRunning = false;
        Log().clear();
        Surfaces_ReleaseAll(); // the application surface is made again by the next test's first frame
        g_RoomAppSurface = RoomAppSurface{};
        Graphics_Shutdown();
        Display_SetDriver(GRDriver_Default);
        g_Display = GRDisplay{};
    }

    // Loads the game and enters its first room, as the start-up does.
    void Start(const gamedata::GameProject& project)
    {
        const LoadResult r = LoadFile(gamedata::GameData_Build(project), &keep_);
        ASSERT_TRUE(r.walk && !r.exited) << r.log;
        g_Process.gameRunning = true;
        ConsoleCapture quiet;
        Run_StartGame();
        ASSERT_NE(g_RunRoom, nullptr);
    }

    // One frame's room drawing over a back buffer cleared to the marker colour.
    static void Frame()
    {
        ASSERT_TRUE(Start_Frame());
        GR_Clear(kMarker, 1.0f, 3);
        Log().clear();
        DrawRoom();
        GR_Batch_Flush();
    }

    static uint32_t Pixel(int x, int y)
    {
        uint32_t c = 0;
        EXPECT_TRUE(Graphics_GetPixel(x, y, &c));
        return c;
    }

    std::unique_ptr<uint8_t[]> keep_;
};

} // namespace

TEST_F(RoomDrawTest, TheRoomColourWindowColourOrNothingClearsTheFrame)
{
    Start(Game());
    // The clears as the back buffer sees them: the application surface
    // keeps what the last frame drew where nothing clears it.
    g_RoomAppSurface.enabled = false;
    struct Case {
        bool showColour, clearDisplay;
        uint32_t want;
    };
    const Case cases[] = {
        {true, true, kGrey},    // the room colour
        {true, false, kGrey},   // the colour alone still clears
        {false, true, kWindow}, // the display cleared with the window colour before the views
        {false, false, kMarker}, // nothing clears
    };
    for (const Case& c : cases) {
        g_RunRoom->showColour = c.showColour;
        g_RunRoom->clearDisplay = c.clearDisplay;
        Frame();
        EXPECT_EQ(Pixel(0, 0), c.want) << c.showColour << c.clearDisplay;
        EXPECT_EQ(Pixel(63, 47), c.want) << c.showColour << c.clearDisplay;
    }
}

// The tiled sprite and surface forms cover the running room, and draw nothing without one.
TEST_F(RoomDrawTest, TheDrawingSideReadsTheRunningRoomsSize)
{
    Start(Game()); // 64 x 48
    bool (*const sizes[])(float*, float*) = {g_DrawRoomArea, g_SurfaceViewHooks.roomSize};
    for (auto size : sizes) {
        ASSERT_NE(size, nullptr);
        float w = -1, h = -1;
        EXPECT_TRUE(size(&w, &h));
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
    }
    CRoom* running = g_RunRoom;
    g_RunRoom = nullptr;
    for (auto size : sizes) {
        float w = -1, h = -1;
        EXPECT_FALSE(size(&w, &h));
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
    g_RunRoom = running;
}

TEST_F(RoomDrawTest, EachViewDrawsItsCameraIntoItsPort)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.width = 200;
    room.flags = 1; // views enabled
    // View 0: room (0, 0, 32, 48) 1:1 into the left half; view 1: room
    // (100, 0, 16, 24) zoomed 2:1 into the right half.
    room.views = {View(0, 0, 32, 48, 0, 0, 32, 48), View(100, 0, 16, 24, 32, 0, 32, 48)};
    room.instances = {Placed(O_RED, 100001, 4, 4), Placed(O_GREEN, 100002, 104, 4)};
    room.layers = {InstanceLayer(1, 0, {100001, 100002})};
    Start(p);
    Frame();
    EXPECT_EQ(Pixel(5, 5), kRed);     // view 0 shows the red quad where it is
    EXPECT_EQ(Pixel(20, 20), kGrey);  // and the room colour around it
    EXPECT_EQ(Pixel(31, 5), kGrey);   // not the green one (room x 104 is outside it)
    EXPECT_EQ(Pixel(33, 5), kGrey);   // view 1 starts at room x 100
    EXPECT_EQ(Pixel(41, 9), kGreen);  // room (104.5, 4.5) doubled: port (9, 9)
    EXPECT_EQ(Pixel(47, 15), kGreen); // room (107.5, 7.5)
    EXPECT_EQ(Pixel(49, 17), kGrey);  // room (108.5, 8.5): past the quad
    // Every instance draws in every view, each view in its own port.
    ASSERT_EQ(Labels(), (std::vector<std::string>{"red", "green", "red", "green"}));
    EXPECT_EQ(Log()[1].port.x, 0);
    EXPECT_EQ(Log()[1].port.width, 32);
    EXPECT_EQ(Log()[2].port.x, 32);
    EXPECT_EQ(Log()[2].port.width, 32);
}

TEST_F(RoomDrawTest, LayersDrawFromTheDeepestBetweenTheFrameEventsInOrder)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.instances = {Placed(O_RED, 100001, 10, 10), Placed(O_GREEN, 100002, 12, 12), Placed(O_EVENTS, 100003, 0, 0)};
    // The nearer layer comes first in the record: the depth decides.
    room.layers = {InstanceLayer(1, 0, {100002, 100003}), InstanceLayer(2, 100, {100001})};
    Start(p);
    Frame();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"pre", "begin", "red", "green", "end", "post", "guibegin", "gui",
                                                  "guiend"}));
    EXPECT_EQ(Pixel(11, 11), kRed);
    EXPECT_EQ(Pixel(13, 13), kGreen); // the overlap: the nearer layer drew last
    EXPECT_EQ(Pixel(30, 30), kGrey);
    EXPECT_EQ(Draw_GetCurrentDepth(), 0.0f); // back to 0 for the GUI
}

TEST_F(RoomDrawTest, EventPassesWrapOnlyTheLayersTheyNeed)
{
    // Each layer's shader is its id: the shader calls show which layers a pass wrapped.
    struct Case {
        std::vector<int32_t> guiInstancesOnLayers;
        std::vector<std::string> want;
    };
    const std::vector<std::string> layers = {"set3", "reset", "set2", "reset", "set1", "reset"};
    const Case cases[] = {
        // One instance of the one object with the event: only its layer.
        {{1}, {"set1", "gui", "reset"}},
        // Two instances: every visible layer, with the events on theirs.
        {{1, 2}, {"set3", "reset", "set2", "gui", "reset", "set1", "gui", "reset"}},
    };
    for (const Case& c : cases) {
        gamedata::GameProject p = Game();
        gamedata::RoomRecord& room = p.rooms[0];
        room.layers = {InstanceLayer(1, 10, {}), InstanceLayer(2, 20, {}), InstanceLayer(3, 30, {})};
        int32_t id = 100001;
        for (int32_t layer : c.guiInstancesOnLayers) {
            room.instances.push_back(Placed(O_GUI, id, 0, 0));
            room.layers[size_t(layer - 1)].instances.push_back(id++);
        }
        Start(p);
        ASSERT_EQ(Layer_ScriptInstance(), nullptr); // no layer script has run
        for (int32_t l = 1; l <= 3; ++l)
            Layer_Find(g_RunRoom, l)->shader = l;
        g_LayerDrawHooks.shaderSet = [](int32_t shader) { Log().push_back({"set" + std::to_string(shader), {}}); };
        g_LayerDrawHooks.shaderReset = [] { Log().push_back({"reset", {}}); };
        Frame();
        // No object has Draw Begin, Draw End or the others: only the layer walk and the GUI pass wrap.
        std::vector<std::string> want = layers;
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(Labels(), want) << c.guiInstancesOnLayers.size() << " instances";
        TearDown();
        SetUp();
    }
}

TEST_F(RoomDrawTest, ElementsOfInstancesThatMayNotDrawAreSkipped)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.instances = {Placed(O_RED, 100001, 0, 0), Placed(O_GREEN, 100002, 0, 0)};
    room.layers = {InstanceLayer(1, 0, {100001, 100002})};
    Start(p);
    CInstance* first = Instance_FindById(100001);
    ASSERT_NE(first, nullptr);
    const uint32_t flags = first->flags;
    constexpr uint32_t kBothSequenceBits = 0x800000 | INSTANCE_DRAWN_BY_SEQUENCE;
    struct Case {
        const char* what;
        uint32_t set, clear;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"as made", 0, 0, {"red", "green"}},
        {"invisible", 0, INSTANCE_VISIBLE, {"green"}},
        {"deleted", INSTANCE_DESTROYED, 0, {"green"}},
        {"pending destruction", INSTANCE_DESTROY_PENDING, 0, {"green"}},
        {"driven and drawn by a sequence", kBothSequenceBits, 0, {"green"}},
        {"one sequence bit", 0x800000, INSTANCE_DRAWN_BY_SEQUENCE, {"red", "green"}},
        {"deactivated: the walk ends", INSTANCE_DEACTIVATED, 0, {}},
    };
    for (const Case& c : cases) {
        first->flags = (flags | c.set) & ~c.clear;
        Log().clear();
        Room_DrawLayers({0, 0, 64, 48});
        EXPECT_EQ(Labels(), c.want) << c.what;
    }
    first->flags = flags;
}

TEST_F(RoomDrawTest, ABackgroundWithoutASpriteFillsThePortWhateverTheView)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.width = 400;
    room.height = 300;
    room.flags = 1;
    room.views = {View(50, 20, 64, 48, 0, 0, 64, 48)};
    gamedata::RoomLayerRecord background;
    background.name = "Background";
    background.id = 2;
    background.type = gamedata::RoomLayerRecord::Background;
    background.depth = 100;
    background.background.sprite = -1;
    background.background.colour = 0xFF2080C0;
    room.instances = {Placed(O_RED, 100001, 52, 22)};
    room.layers = {InstanceLayer(1, 0, {100001}), background};
    Start(p);
    Frame();
    EXPECT_EQ(Pixel(0, 0), 0xFF2080C0u);
    EXPECT_EQ(Pixel(63, 47), 0xFF2080C0u);
    EXPECT_EQ(Pixel(3, 3), kRed); // the instance layer above it, through the view's camera
}

TEST_F(RoomDrawTest, PortScaleFollowsTheVisiblePortsAndTheWindowFitsThem)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.width = 1000;
    room.height = 1000;
    room.flags = 1;
    room.views = {View(0, 0, 320, 240, 0, 0, 320, 240), View(500, 0, 320, 240, 320, 0, 320, 240)};
    room.instances = {Placed(O_RED, 100001, 510, 10)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    Display_SetMaxSize(2000, 2000);
    Start(p);
    int w = 0, h = 0;
    Graphics_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 640); // the room start sized the back buffer to the ports
    EXPECT_EQ(h, 240);
    // A back buffer twice the ports' size scales every port by 2.
    Graphics_ResizeBackbuffer(1280, 480);
    Frame();
    EXPECT_EQ(g_RoomDrawState.portScaleX, 2.0f);
    EXPECT_EQ(g_RoomDrawState.portScaleY, 2.0f);
    ASSERT_EQ(Labels(), (std::vector<std::string>{"red", "red"}));
    EXPECT_EQ(Log()[0].port.width, 640); // view 0
    const GRViewportRect port = Log()[1].port; // view 1
    EXPECT_EQ(port.x, 640);
    EXPECT_EQ(port.y, 0);
    EXPECT_EQ(port.width, 640);
    EXPECT_EQ(port.height, 480);
    EXPECT_TRUE(g_WindowGeometry.slots[1].set);
    EXPECT_EQ(g_WindowGeometry.slots[1].portX, 320.0f);
    EXPECT_FALSE(g_WindowGeometry.slots[2].set);
}

TEST_F(RoomDrawTest, TheGuiDrawsInWindowPixelsOrItsOwnSizeWhateverTheView)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.width = 400;
    room.flags = 1;
    room.views = {View(200, 0, 32, 24, 0, 0, 64, 48)}; // the room zoomed 2:1 from x 200
    room.instances = {Placed(O_GUI, 100001, 4, 4)};
    room.layers = {InstanceLayer(1, 0, {100001})};
    Start(p);
    Frame();
    EXPECT_EQ(Pixel(5, 5), kRed); // GUI (4, 4) to (8, 8) is window pixels, not the view's
    EXPECT_EQ(Pixel(9, 9), kGrey);
    // A GUI half the window's size doubles.
    g_RoomDrawState.guiWidth = 32;
    g_RoomDrawState.guiHeight = 24;
    Frame();
    EXPECT_EQ(Pixel(7, 7), kGrey);
    EXPECT_EQ(Pixel(9, 9), kRed);
    EXPECT_EQ(Pixel(15, 15), kRed);
    EXPECT_EQ(Pixel(17, 17), kGrey);
    const RoomVisibleRect& shown = g_RoomFrameDraw.visible; // what the GUI pass was given
    EXPECT_EQ(shown.left, 0.0f);
    EXPECT_EQ(shown.top, 0.0f);
    EXPECT_EQ(shown.right, 32.0f);
    EXPECT_EQ(shown.bottom, 24.0f);
}

namespace {
// What a layer's begin script saw of its self and the running event.
struct ScriptRun {
    int32_t type, subtype, object;
    bool layerFlag;
    int32_t layer;
};
std::vector<ScriptRun> g_ScriptRuns;
void RecordScriptRun(RValue&, TBObjectBase* self, TBObjectBase*, int, RValue*)
{
    const CInstance* i = Instance_From(self);
    ASSERT_NE(i, nullptr);
    g_ScriptRuns.push_back({CurrentEvent.type, CurrentEvent.subtype, CurrentEvent.objectIndex,
                            (i->flags & 0x400) != 0, i->layer});
}
} // namespace

TEST_F(RoomDrawTest, ALayerScriptRunsAroundEveryPassWithTheLayerPublished)
{
    gamedata::GameProject p = Game();
    gamedata::RoomRecord& room = p.rooms[0];
    room.instances = {Placed(O_EVENTS, 100001, 0, 0)};
    room.layers = {InstanceLayer(7, 0, {100001})};
    Start(p);
    RValue method;
    RValue_FromCachedObject(&method, Function_CreateNative(RecordScriptRun, 0, false));
    Layer_SetScriptBegin(Layer_Find(g_RunRoom, 7), &method);
    g_ScriptRuns.clear();
    CurrentEvent.type = 3;
    Frame();
    std::vector<int32_t> subtypes;
    for (const ScriptRun& r : g_ScriptRuns) {
        subtypes.push_back(r.subtype);
        EXPECT_EQ(r.type, EVENT_DRAW);
        EXPECT_EQ(r.object, 7); // the layer id stands for the object
        EXPECT_TRUE(r.layerFlag);
        EXPECT_EQ(r.layer, 7);
    }
    // Pre-Draw, Draw Begin, the layer walk, Draw End, Post-Draw and the three GUI events.
    EXPECT_EQ(subtypes, (std::vector<int32_t>{76, 72, 0, 73, 77, 74, 64, 75}));
    CInstance* self = Layer_ScriptInstance();
    ASSERT_NE(self, nullptr); // made on first use
    EXPECT_EQ(self->flags & 0x400, 0u);
    EXPECT_EQ(self->layer, -1);
    EXPECT_EQ(CurrentEvent.type, 3); // restored
    g_ScriptRuns.clear();
}

TEST(ViewFollow, OneAxisKeepsTheTargetInsideTheBorderAndTheRoom)
{
    struct Case {
        float current, size, border, speed, target, room, want;
    };
    const Case cases[] = {
        {500, 400, 32, -1, 1000, 1200, 632}, // pushed by the right border
        {500, 400, 32, -1, 1190, 1200, 800}, // 822 held inside the room
        {500, 400, 32, 50, 1000, 1200, 550}, // at most the speed
        {500, 400, 32, -1, 510, 1200, 478},  // pushed by the left border
        {500, 400, 32, -1, 700, 1200, 500},  // inside the borders: stays
        {500, 60, 32, -1, 700, 1200, 670},   // too small for both borders: centred
        {10, 400, 32, -1, 20, 1200, 0},      // never below 0
        {0, 400, 32, -1, 100, 300, -100},    // a room narrower than the view: the upper bound wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(Camera_FollowAxis(c.current, c.size, c.border, c.speed, c.target, c.room), c.want)
            << c.current << " " << c.target;
}
