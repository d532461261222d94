// The game's headless test harness. A harness holds the game's data file as
// the manifest makes it, plus what a test adds: objects of its own (with
// events written on the kit, appended after the manifest's objects and code
// entries so every real index stays), test rooms built from the manifest's
// real objects, and placed instances with their variables. Run() starts the
// runner in a child process through the program's own start-up, headless,
// with a stepped clock (every frame advances time by one frame, waits never
// spin) whose calendar time starts at 2024-03-05 09:07:05 UTC, a fixed
// random seed, the C locale, a temporary save folder and time zone UTC; it
// applies the scripted keyboard, text, mouse and gamepad input before each
// frame (through the window procedure, as the window hands it on) and
// answers the probes taken after the frames they name, among them the
// pixels of the frame drawn. A run's error log comes back with it: a test
// fails on any error line.
#pragma once

#include "gamegen/manifest.h"
#include "kit/kit.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace harness {

using Scalar = std::variant<double, bool, std::string>;

// The calendar time a run starts at: 2024-03-05 09:07:05 UTC.
constexpr int64_t kUnixStart = 1709629625;

struct Placement {
    int32_t object = 0;
    int32_t x = 0, y = 0;
    int32_t id = 0; // given by the harness
    std::vector<std::pair<std::string, Scalar>> variables;
};

class TestRoom {
public:
    // Places an instance of object (an obj:: index or a test object) and
    // answers its instance id; the variables are set before its Create event,
    // and the creation code (a code index) runs after it. A pre-create code
    // (a room's routine) runs before Create in place of the variables.
    int32_t Place(int32_t object, int32_t x, int32_t y, std::vector<std::pair<std::string, Scalar>> variables = {},
                  int32_t creationCode = -1, int32_t preCreateCode = -1);
    // A row of `count` instances of object from (x, y) stepping by (dx, dy).
    void Row(int32_t object, int32_t x, int32_t y, int32_t count, int32_t dx, int32_t dy);
    // A tile layer of a tile set: each row's tile numbers (0 empty), one cell
    // a tile; the rows may differ in length (the shorter are padded with 0).
    // Answers the layer's id.
    int32_t Tiles(const std::string& layer, int32_t depth, int32_t tileset,
                  const std::vector<std::vector<uint32_t>>& rows);
    // A background layer: a sprite (-1 for none: the colour alone) in a
    // colour 0xBBGGRR, tiled or stretched. Answers the layer's id.
    int32_t Background(const std::string& layer, int32_t depth, int32_t sprite, uint32_t colour = 0xFFFFFF,
                       bool htiled = false, bool vtiled = false, bool stretch = false);
    // View `view` (0..7) shows the room area (x, y, w, h) in the port
    // (0, 0, portW, portH), following `follow` (an object) when not -1; a
    // room with a view has views enabled.
    void View(int32_t view, int32_t x, int32_t y, int32_t w, int32_t h, int32_t portW, int32_t portH,
              int32_t follow = -1);
    int32_t Index() const { return index_; }

private:
    friend class GameHarness;
    TestRoom(class GameHarness* owner, int32_t index) : owner_(owner), index_(index) {}
    gamedata::RoomLayerRecord& AddLayer(const std::string& name, int32_t depth, int32_t type);
    GameHarness* owner_;
    int32_t index_;
};

// The standard gamepad's buttons (bit numbers) and stick range.
enum PadButton : uint16_t {
    PAD_UP = 1 << 0, PAD_DOWN = 1 << 1, PAD_LEFT = 1 << 2, PAD_RIGHT = 1 << 3, PAD_START = 1 << 4,
    PAD_BACK = 1 << 5, PAD_LSTICK = 1 << 6, PAD_RSTICK = 1 << 7, PAD_LB = 1 << 8, PAD_RB = 1 << 9,
    PAD_A = 1 << 12, PAD_B = 1 << 13, PAD_X = 1 << 14, PAD_Y = 1 << 15,
};

// One standard pad's whole state: triggers 0..255, sticks -32768..32767 with
// up positive.
struct PadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};
constexpr int kScriptedPads = 4;

// Mouse buttons as the window numbers them.
enum MouseButton : int { MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 3 };

// One call the audio recorder saw (GameHarness::RecordAudio): a function of
// the audio extension or one of the runner's sound built-ins that the game's
// sound code calls, in call order.
struct AudioCall {
    int frame = 0;            // the frame it was made in; 0: the start-up
    std::string function;
    std::vector<double> args; // numbers; a text argument is NaN here and in `text`
    std::string text;         // a text argument or a text reply
    double result = 0;
};

struct RunResult {
    int exitCode = -1;
    std::string output;                       // the child's standard output
    std::vector<std::string> errors;          // the lines of the run's error log
    std::map<std::string, std::string> probes; // key -> text
    std::string saveFolder;                   // the game's save area (files it wrote)
    std::vector<AudioCall> audio;             // what the audio recorder saw
    int played = 0;                           // the frames the run played

    double Number(const std::string& key) const;
    std::string Text(const std::string& key) const;
    // A file the game wrote into its save area, empty when absent.
    std::string SavedFile(const std::string& relative) const;
    // The recorded calls of one function, in order.
    std::vector<AudioCall> AudioCalls(const std::string& function) const;
};

class GameHarness {
public:
    // The manifest from game/assets (or another folder of the same files).
    GameHarness();
    explicit GameHarness(const std::string& assets);
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    const gamegen::Manifest& Manifest() const { return *manifest_; }
    // Whether the manifest read and its data file built; Error() says why not.
    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // A test object after the manifest's objects: events by name
    // ("Create_0", "Step_0", ...) bound to kit-written functions.
    int32_t AddObject(const std::string& name, const std::vector<std::pair<std::string, kit::EventFunction>>& events,
                      int32_t sprite = -1, int32_t parent = -1);
    // A test script after every code entry: answers its code index (for kit::Call).
    int32_t AddScript(const std::string& name, kit::ScriptFunction function);
    // A script of the manifest that is not written yet (a routine another
    // piece of the game owns) answers through `function` in this run; once
    // the entry is written its own function runs and the stand-in is unused.
    void StandIn(const std::string& entry, kit::ScriptFunction function);
    // A written script of the manifest runs as if nobody had written it (its
    // placeholder), to check what an unwritten entry does.
    void Unwrite(const std::string& entry);
    // A test room after the manifest's rooms, started first when `start`.
    TestRoom& AddRoom(const std::string& name, int32_t width, int32_t height, bool start = true);

    // Input applied before frame n runs (frame 1 is the first tick; its
    // latch starts from the state the start-up's scripts left, so what is
    // typed, pressed or clicked before it is not seen: script from frame 2).
    void KeyDown(int frame, int32_t key);
    void KeyUp(int frame, int32_t key);
    void Press(int frame, int32_t key, int frames); // down at frame, up `frames` later
    // Typed text (UTF-8), handed on as the window hands on what is typed.
    void Type(int frame, const std::string& text);
    // The mouse moves to a window position; buttons go down and up where it
    // is; the wheel turns `notches` (above 0 away from the user).
    void MouseMove(int frame, int32_t x, int32_t y);
    void MouseDown(int frame, int button);
    void MouseUp(int frame, int button);
    void Wheel(int frame, int notches);
    // Pad `pad` (0..3; pad 0 is attached from the start, the others once
    // connected) takes this state until the next; the short form sets the
    // buttons and the left stick of pad 0.
    void Pad(int frame, uint16_t buttons, int16_t leftX = 0, int16_t leftY = 0);
    void Pad(int frame, const PadState& state, int pad = 0);
    // A pad is plugged in or pulled out: the device change reaches the
    // runner as the window's event would bring it.
    void PadConnect(int frame, int pad);
    void PadDisconnect(int frame, int pad);
    // A file laid beside the data file before the run (a path under the
    // game's folder: "OV-ZiDevorav/x.skin"), or, with no text, one of the
    // build's files taken away.
    void GameFile(const std::string& relative, std::optional<std::string> text);
    // The screen the run has: headless there is none (a size of 0 x 0).
    void Display(int32_t width, int32_t height);
    // The run opens the game's window, as the program does on a desktop,
    // when the environment has a display (DISPLAY); headless otherwise.
    void Windowed() { windowed_ = true; }

    // A probe run after frame n (0: after the start-up entered the first room;
    // kLastFrame: after the last frame the run plays, however it ended).
    void Probe(int frame, const std::string& key, std::function<std::string()> read);
    static constexpr int kLastFrame = -1;
    // Ends the run after the first frame (its probes answered) on which
    // `done` answers true, in the child: a run that waits for an event plays
    // no frame past it. Run's count stays the most it may play.
    void Until(std::function<bool(int frame)> done) { until_ = std::move(done); }
    // Runs after every frame, before its probes, in the child, with the
    // frame's number: a watch over the whole run. It may add input for a
    // later frame (input for the frame just run or an earlier one is never
    // applied).
    void EachFrame(std::function<void(int frame)> watch) { eachFrame_ = std::move(watch); }
    // The frames with input scheduled plus those with probes: what Press,
    // Probe and their kin have added. A run adds none for the frames it passes.
    size_t ScheduledFrames() const { return input_.size() + probes_.size(); }

    // One of the manifest's rooms, to place instances in it as in a test room.
    TestRoom& GameRoom(int32_t index);

    // Leaves the object's events out of the data file: a plain store of
    // variables for tests of the scripts that keep their records on it.
    void BareObject(int32_t object);

    // Runs in the child before the game's table is linked (handles made here
    // take part in the load's name check).
    void OnStart(std::function<void()> setup) { setup_ = std::move(setup); }
    // The data file's records, for tests that damage them.
    gamedata::GameProject& Project() { return project_; }

    // Records every call of the audio extension's functions (from the
    // start-up on) and of the sound built-ins (from the game data's load on).
    void RecordAudio() { recordAudio_ = true; }

    // Lays no external records file beside the data file (the build lays
    // one there), for tests of the import's own file handling.
    void WithoutExternalRecords() { externalRecords_ = false; }

    // Runs `frames` frames and collects the result.
    RunResult Run(int frames);

    // What the harness needs from the child's side; public for its routines.
    std::vector<Placement> placements_;

private:
    void Prepare(const std::string& assets);
    std::string folder_;
    std::string error_;
    std::shared_ptr<const gamegen::Manifest> manifest_; // shared by every harness of the program
    gamedata::GameProject project_;
    std::vector<kit::TableEntry> extra_;
    std::vector<std::unique_ptr<TestRoom>> rooms_;
    std::vector<std::string> names_; // owns the extra entries' names
    std::map<int, std::vector<std::function<void()>>> input_;
    std::map<std::string, kit::ScriptFunction> standIns_; // by entry name ("ovl_Script_...")
    std::set<std::string> unwritten_;
    std::map<int, std::vector<std::pair<std::string, std::function<std::string()>>>> probes_;
    std::function<void()> setup_;
    std::function<void(int)> eachFrame_;
    std::function<bool(int)> until_;
    std::vector<std::pair<std::string, std::optional<std::string>>> gameFiles_;
    int32_t startRoom_ = -1;
    int32_t nextId_ = 100001;
    int32_t placementCode_ = -1;
    int32_t displayWidth_ = 0, displayHeight_ = 0;
    bool recordAudio_ = false;
    bool externalRecords_ = true;
    bool windowed_ = false;
    friend class TestRoom;
};

// The error lines of a run's error log (what -output copies): its start-up
// progress, banners and shut-down line left out.
std::vector<std::string> ErrorLines(const std::string& log);
// The error lines that are not placeholders' (SplitPlaceholders' others).
std::vector<std::string> Unexpected(const std::vector<std::string>& lines);

// A run's error lines split into the placeholders of game code not written
// yet ("<entry> is not written yet", each kept once in `unwritten`; a second
// report of one goes to `repeated`) and every other line (`others`).
struct ErrorSplit {
    std::vector<std::string> others;
    std::set<std::string> unwritten;
    std::vector<std::string> repeated;
};
ErrorSplit SplitPlaceholders(const std::vector<std::string>& errors);

// Probes: values as text ("undefined" for none; numbers as %.17g).
std::string InstanceVar(int32_t instanceId, const char* name);
std::string ObjectVar(int32_t object, const char* name); // the object's first instance
std::string Global(const char* path);                   // "Settings.GAME.sfx_vol": a global, then members
std::string CurrentRoom();                              // the room index
int32_t InstanceCount(int32_t object);
// The frame drawn last (the back buffer at the window's size): one pixel as
// "rrggbb" ("none" outside it or when nothing can be read), and the whole
// frame as "<name>.png" in the test's output folder (answers the file's path,
// empty when it could not be written).
std::string Pixel(int32_t x, int32_t y);
// Whether this program's runs discard their pixels: started with the
// software driver's no-op form (GALLIUM_NOOP=true), which takes every GL call
// and draws nothing. The game tests whose checks read no picture run so
// (tests/game/discard_pixels.txt): their frames cost a fraction. The pixel
// probes read nothing then.
bool DiscardsPixels();
// How many pixels of the rectangle (x, y, w, h) of that frame differ from
// the colour "rrggbb" (one read of the frame, however large the rectangle);
// -1 when no frame could be read.
int32_t PixelsUnlike(int32_t x, int32_t y, int32_t w, int32_t h, const std::string& colour);
std::string Screenshot(const std::string& name);
// The running test's own folder under the build tree's "test_output",
// made when missing: what a test leaves there stays for a person to look at.
std::string OutputFolder();

} // namespace harness
