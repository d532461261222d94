// The game's headless test harness. A harness holds the game's data file as
// the manifest makes it, plus what a test adds: objects of its own (with
// events written on the kit, appended after the manifest's objects and code
// entries so every real index stays), test rooms built from the manifest's
// real objects, and placed instances with their variables. Run() starts the
// runner in a child process through the program's own start-up, headless,
// with a stepped clock (every frame advances time by one frame, waits never
// spin) whose calendar time starts at 2024-03-05 09:07:05 UTC, a fixed
// random seed, the C locale, a temporary save folder and time zone UTC; it
// applies the scripted keyboard and gamepad input before each frame and
// answers the probes taken after the frames they name. A run's error log
// comes back with it: a test fails on any error line.
#pragma once

#include "gamegen/manifest.h"
#include "kit/kit.h"

#include <cstdint>
#include <functional>
#include <map>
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
    int32_t Index() const { return index_; }

private:
    friend class GameHarness;
    TestRoom(class GameHarness* owner, int32_t index) : owner_(owner), index_(index) {}
    GameHarness* owner_;
    int32_t index_;
};

// The standard gamepad's buttons (bit numbers) and stick range.
enum PadButton : uint16_t {
    PAD_UP = 1 << 0, PAD_DOWN = 1 << 1, PAD_LEFT = 1 << 2, PAD_RIGHT = 1 << 3, PAD_START = 1 << 4,
    PAD_A = 1 << 12, PAD_B = 1 << 13, PAD_X = 1 << 14, PAD_Y = 1 << 15,
};

struct RunResult {
    int exitCode = -1;
    std::string output;                       // the child's standard output
    std::vector<std::string> errors;          // the lines of the run's error log
    std::map<std::string, std::string> probes; // key -> text
    std::string saveFolder;                   // the game's save area (files it wrote)

    double Number(const std::string& key) const;
    std::string Text(const std::string& key) const;
    // A file the game wrote into its save area, empty when absent.
    std::string SavedFile(const std::string& relative) const;
};

class GameHarness {
public:
    // The manifest from game/assets (or another folder of the same files).
    GameHarness();
    explicit GameHarness(const std::string& assets);
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    const gamegen::Manifest& Manifest() const { return manifest_; }
    // Whether the manifest read and its data file built; Error() says why not.
    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // A test object after the manifest's objects: events by name
    // ("Create_0", "Step_0", ...) bound to kit-written functions.
    int32_t AddObject(const std::string& name, const std::vector<std::pair<std::string, kit::EventFunction>>& events,
                      int32_t sprite = -1, int32_t parent = -1);
    // A test script after every code entry: answers its code index (for kit::Call).
    int32_t AddScript(const std::string& name, kit::ScriptFunction function);
    // A test room after the manifest's rooms, started first when `start`.
    TestRoom& AddRoom(const std::string& name, int32_t width, int32_t height, bool start = true);

    // Input applied before frame n runs (frame 1 is the first tick).
    void KeyDown(int frame, int32_t key);
    void KeyUp(int frame, int32_t key);
    void Press(int frame, int32_t key, int frames); // down at frame, up `frames` later
    void Pad(int frame, uint16_t buttons, int16_t leftX = 0, int16_t leftY = 0);

    // A probe run after frame n (0: after the start-up entered the first room).
    void Probe(int frame, const std::string& key, std::function<std::string()> read);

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

    // Runs `frames` frames and collects the result.
    RunResult Run(int frames);

    // What the harness needs from the child's side; public for its routines.
    std::vector<Placement> placements_;

private:
    void Prepare(const std::string& assets);
    std::string folder_;
    std::string error_;
    gamegen::Manifest manifest_;
    gamedata::GameProject project_;
    std::vector<kit::TableEntry> extra_;
    std::vector<std::unique_ptr<TestRoom>> rooms_;
    std::vector<std::string> names_; // owns the extra entries' names
    std::map<int, std::vector<std::function<void()>>> input_;
    std::map<int, std::vector<std::pair<std::string, std::function<std::string()>>>> probes_;
    std::function<void()> setup_;
    int32_t startRoom_ = -1;
    int32_t nextId_ = 100001;
    int32_t placementCode_ = -1;
    friend class TestRoom;
};

// The error lines of a run's error log (what -output copies): its start-up
// progress, banners and shut-down line left out.
std::vector<std::string> ErrorLines(const std::string& log);
// A placeholder's line ("<name> is not written yet"): code a later piece of
// the game writes, expected on the error console while it is missing.
bool IsPlaceholderLine(const std::string& line);
// The error lines that are not placeholders'.
std::vector<std::string> Unexpected(const std::vector<std::string>& lines);

// Probes: values as text ("undefined" for none; numbers as %.17g).
std::string InstanceVar(int32_t instanceId, const char* name);
std::string ObjectVar(int32_t object, const char* name); // the object's first instance
std::string Global(const char* path);                   // "Settings.GAME.sfx_vol": a global, then members
std::string CurrentRoom();                              // the room index
int32_t InstanceCount(int32_t object);

} // namespace harness
