#include "harness.h"

#include "core/child_process.h"
#include "core/headless_start.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "code/compiled_game.h"
#include "core/clock.h"
#include "core/instance.h"
#include "core/process.h"
#include "core/random.h"
#include "input/gamepad.h"
#include "input/gamepad_devices.h"
#include "input/io_window.h"
#include "value/code_hooks.h"
#include "value/object.h"
#include "value/variables.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace harness {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSeed = 20240601;
constexpr int kFrameRate = 60;
GameHarness* g_Active = nullptr; // the child's harness

kit::Builtin f_instance_find{"instance_find"}, f_instance_number{"instance_number"};
kit::BuiltinVar v_room{"room"};

std::string ValueText(const kit::Value& v)
{
    if (v.IsUndefined())
        return "undefined";
    if (v.IsString())
        return v.Text();
    if (RValue_IsNumericKind(v.Kind()) || v.IsInstanceRef()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", v.Real());
        return text;
    }
    return v.Text();
}

// The id the game's code and the name built-ins give the name.
int32_t VariableId(const char* name)
{
    return Variable_SlotForName(nullptr, name);
}

// Sets a placed instance's variables before its Create event.
void PlacementRoutine(TBObjectBase* self, TBObjectBase*)
{
    if (g_Active == nullptr)
        return;
    const int32_t id = static_cast<CInstance*>(self)->id;
    for (const Placement& p : g_Active->placements_)
        if (p.id == id)
            for (const auto& [name, value] : p.variables) {
                const kit::Value v = std::visit([](const auto& s) { return kit::Value(s); }, value);
                kit::Ref(self, VariableId(name.c_str())).Set(v);
            }
}

// --- the scripted gamepad: one standard pad ---------------------------------------------------

PlatformPadStandard g_PadState{};
int g_PadToken = 0;

GamepadDeviceCalls ScriptedPad()
{
    GamepadDeviceCalls c{};
    c.start = [] { return true; };
    c.stop = [] {};
    c.update = [] {};
    c.count = [] { return 1; };
    c.info = [](int index, PlatformPadInfo* out) {
        if (index != 0)
            return false;
        *out = PlatformPadInfo{};
        out->id = 1;
        out->standard = true;
        out->subtype = 1;
        std::snprintf(out->name, sizeof out->name, "Scripted pad");
        return true;
    };
    c.open = [](int index) { return index == 0 ? reinterpret_cast<PlatformPad*>(&g_PadToken) : nullptr; };
    c.close = [](PlatformPad*) {};
    c.readStandard = [](PlatformPad*, PlatformPadStandard* out) {
        *out = g_PadState;
        return true;
    };
    c.counts = [](PlatformPad*) { return PlatformPadCounts{16, 6, 0}; };
    c.readRaw = [](PlatformPad*, uint8_t*, int, int16_t*, int, uint8_t*, int) { return false; };
    c.rumble = [](PlatformPad*, uint16_t, uint16_t) {};
    return c;
}

} // namespace

// --- rooms ----------------------------------------------------------------------------------------

int32_t TestRoom::Place(int32_t object, int32_t x, int32_t y, std::vector<std::pair<std::string, Scalar>> variables,
                        int32_t creationCode, int32_t preCreateCode)
{
    gamedata::RoomRecord& room = owner_->project_.rooms[size_t(index_)];
    gamedata::RoomInstanceEntry e;
    e.x = x, e.y = y, e.objectIndex = object, e.id = owner_->nextId_++, e.creationCode = creationCode;
    e.preCreateCode = !variables.empty() ? owner_->placementCode_ : preCreateCode;
    room.instances.push_back(e);
    room.layers[0].instances.push_back(e.id);
    owner_->project_.header.lastInstanceId = uint32_t(e.id);
    owner_->placements_.push_back({object, x, y, e.id, std::move(variables)});
    return e.id;
}

void TestRoom::Row(int32_t object, int32_t x, int32_t y, int32_t count, int32_t dx, int32_t dy)
{
    for (int32_t i = 0; i < count; ++i)
        Place(object, x + i * dx, y + i * dy);
}

// --- results ----------------------------------------------------------------------------------------

double RunResult::Number(const std::string& key) const
{
    auto it = probes.find(key);
    if (it == probes.end())
        ADD_FAILURE() << "no probe " << key;
    return it == probes.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
}

std::string RunResult::Text(const std::string& key) const
{
    auto it = probes.find(key);
    if (it == probes.end())
        ADD_FAILURE() << "no probe " << key;
    return it == probes.end() ? "" : it->second;
}

std::string RunResult::SavedFile(const std::string& relative) const
{
    return ReadText(saveFolder + "/" + relative);
}

// --- the harness -----------------------------------------------------------------------------

GameHarness::GameHarness() : GameHarness(std::string(RUNNER_SOURCE_DIR) + "/game/assets") {}

GameHarness::GameHarness(const std::string& assets)
{
    static int serial = 0;
    folder_ = testing::TempDir() + "game_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    fs::remove_all(folder_);
    fs::create_directories(folder_ + "/save");
    fs::create_directories(folder_ + "/game");
    Prepare(assets);
}

GameHarness::~GameHarness()
{
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void GameHarness::Prepare(const std::string& assets)
{
    // The manifest's project is built once per test program and copied.
    struct Built {
        std::string assets, error;
        gamegen::Manifest manifest;
        gamedata::GameProject project;
    };
    static Built built;
    if (built.assets != assets) {
        built = Built{assets, "", {}, {}};
        if (gamegen::Manifest_Read(assets, &built.manifest, &built.error))
            gamegen::Manifest_BuildProject(built.manifest, gamegen::kDefaultFontFile, &built.project, &built.error);
    }
    manifest_ = built.manifest;
    project_ = built.project;
    nextId_ = int32_t(project_.header.lastInstanceId) + 1; // after the game's own rooms' instances
    error_ = built.error;
    if (!error_.empty())
        return;
    // One shared routine sets every placed instance's variables.
    names_.push_back("ovl_RoomCC_harness_placement_PreCreate");
    placementCode_ = int32_t(project_.code.entries->size());
    project_.code.entries->push_back(gamedata::CodeRecord{names_.back(), {}, 0, 0, {}});
    extra_.push_back({nullptr, nullptr, PlacementRoutine, nullptr, nullptr});
}

int32_t GameHarness::AddObject(const std::string& name,
                               const std::vector<std::pair<std::string, kit::EventFunction>>& events, int32_t sprite,
                               int32_t parent)
{
    gamedata::ObjectRecord r;
    r.name = name;
    r.parent = parent;
    r.sprite = sprite;
    r.events.resize(15);
    for (const auto& [event, function] : events) {
        const size_t cut = event.rfind('_');
        const int32_t type = gamegen::EventType_FromName(event.substr(0, cut));
        if (type < 0 || cut == std::string::npos) {
            ADD_FAILURE() << "no event " << event;
            continue;
        }
        names_.push_back("ovl_Object_" + name + "_" + event);
        r.events[size_t(type)].push_back({std::stoi(event.substr(cut + 1)), int32_t(project_.code.entries->size())});
        project_.code.entries->push_back(gamedata::CodeRecord{names_.back(), {}, 0, 0, {}});
        extra_.push_back({nullptr, nullptr, function, nullptr, nullptr});
    }
    project_.objects.push_back(std::move(r));
    return int32_t(project_.objects.size() - 1);
}

int32_t GameHarness::AddScript(const std::string& name, kit::ScriptFunction function)
{
    names_.push_back("ovl_Script_" + name);
    project_.code.entries->push_back(gamedata::CodeRecord{names_.back(), {}, 0, 0, {}});
    extra_.push_back({nullptr, function, nullptr, nullptr, nullptr});
    return int32_t(project_.code.entries->size() - 1);
}

TestRoom& GameHarness::AddRoom(const std::string& name, int32_t width, int32_t height, bool start)
{
    gamedata::RoomRecord r;
    r.name = name;
    r.width = width, r.height = height, r.speed = kFrameRate;
    r.layers.push_back({});
    r.layers.back().name = "Instances";
    r.layers.back().id = 1;
    const int32_t index = int32_t(project_.rooms.size());
    project_.rooms.push_back(std::move(r));
    project_.header.roomOrder.push_back(uint32_t(index));
    if (start)
        startRoom_ = index;
    rooms_.push_back(std::unique_ptr<TestRoom>(new TestRoom(this, index)));
    return *rooms_.back();
}

TestRoom& GameHarness::GameRoom(int32_t index)
{
    rooms_.push_back(std::unique_ptr<TestRoom>(new TestRoom(this, index)));
    return *rooms_.back();
}

void GameHarness::BareObject(int32_t object)
{
    for (auto& events : project_.objects[size_t(object)].events)
        events.clear();
}

void GameHarness::KeyDown(int frame, int32_t key)
{
    input_[frame].push_back([key] { IO_KeyDownHandler(key, 0, false); });
}

void GameHarness::KeyUp(int frame, int32_t key)
{
    input_[frame].push_back([key] { IO_KeyUpHandler(key, 0); });
}

void GameHarness::Press(int frame, int32_t key, int frames)
{
    KeyDown(frame, key);
    KeyUp(frame + frames, key);
}

void GameHarness::Pad(int frame, uint16_t buttons, int16_t leftX, int16_t leftY)
{
    input_[frame].push_back([=] {
        g_PadState = PlatformPadStandard{};
        g_PadState.buttons = buttons;
        g_PadState.thumbs[0] = leftX;
        g_PadState.thumbs[1] = leftY;
    });
}

void GameHarness::Probe(int frame, const std::string& key, std::function<std::string()> read)
{
    probes_[frame].emplace_back(key, std::move(read));
}

RunResult GameHarness::Run(int frames)
{
    RunResult result;
    if (!Ready()) {
        ADD_FAILURE() << "the game harness is not ready: " << error_;
        return result;
    }
    // The chosen room goes first in the room order.
    std::vector<uint32_t>& order = project_.header.roomOrder;
    if (startRoom_ >= 0) {
        order.erase(std::find(order.begin(), order.end(), uint32_t(startRoom_)));
        order.insert(order.begin(), uint32_t(startRoom_));
    }
    for (size_t i = 0; i < names_.size(); ++i)
        extra_[i].name = names_[i].c_str();
    // The game's folder and the save area lie apart, as a program's folder and the user's data do.
    WriteBytes(folder_ + "/game/data.win", gamedata::GameData_Build(project_));
    // The files that lie beside the data file: audio-group files, and the
    // streams the build's gamegen encoded (this program links the decoder,
    // whose names the encoder shares).
    for (size_t g = 1; g < project_.audioGroups.size(); ++g)
        WriteBytes(folder_ + "/game/audiogroup" + std::to_string(g) + ".dat",
                   gamedata::AudioGroupFile_Build(project_, int32_t(g)));
    for (const gamegen::StreamFile& stream : gamegen::Manifest_Streams(manifest_)) {
        std::error_code ec;
        fs::copy_file(std::string(RUNNER_GAME_DIR) + "/" + stream.file, folder_ + "/game/" + stream.file,
                      fs::copy_options::overwrite_existing, ec);
    }
    const std::string errors = folder_ + "/game/errors.log";
    result.saveFolder = folder_ + "/save/" + project_.header.gameName;

    const ChildRun run = RunInChild([&] {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("LC_ALL", "C", 1); // the locale the date texts are written in
        Timing_SetSteppedUnixStart(kUnixStart);
        g_Active = this;
        // A run the game ends (a refused file, an uncaught error) leaves the
        // child at once with its code: the collector's leftovers are no finding.
        g_ValueCodeHooks.endProcess = [](int code) {
            std::fflush(stdout);
            _exit(code);
        };
        g_GamepadDeviceCalls = ScriptedPad();
        Timing_UseSteppedClock(true);
        Random_SetSeed(kSeed);
        if (setup_)
            setup_();
        // The process entry's run without its loop, which the harness ticks itself.
        if (const int failed = Game_StartHeadlessHere(folder_ + "/game",
                                                      kit::Game_Info(kit::g_GameTable, kit::g_GameTableCount, extra_),
                                                      (folder_ + "/save").c_str(),
                                                      "runner -game data.win -headless -output errors.log"))
            return failed;
        Random_SetSeed(kSeed);
        // The scripted pad arrives as a device change would bring it.
        if (g_Gamepads.count == 0)
            XInput_ClassifyPads(0);
        else
            XInput_PollPads();
        auto report = [&](int frame) {
            for (const auto& [key, read] : probes_[frame])
                // On a line of its own: the runner's console lines do not all end theirs.
                std::printf("\nprobe\t%s\t%s\n", key.c_str(), read().c_str());
        };
        report(0);
        for (int frame = 1; frame <= frames && g_Process.gameRunning; ++frame) {
            for (const auto& apply : input_[frame])
                apply();
            Timing_Step(1000000 / kFrameRate);
            MainLoop_Tick();
            report(frame);
        }
        std::fflush(stdout);
        return 0;
    });
    result.exitCode = run.ExitCode();
    result.output = run.output;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("probe\t", 0) != 0)
            continue;
        const size_t tab = line.find('\t', 6);
        result.probes[line.substr(6, tab - 6)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    result.errors = ErrorLines(ReadText(errors));
    return result;
}

std::vector<std::string> ErrorLines(const std::string& text)
{
    // The error console also carries the start-up's progress, the main
    // loop's banner and the shut-down's line: every other line, from the
    // first room's start on, is an error.
    std::vector<std::string> errors;
    std::istringstream log(text);
    bool started = false;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("About to startroom", 0) == 0) {
            started = true;
            continue;
        }
        const bool banner = line.empty() || line.rfind("Peak memory used", 0) == 0 || line.rfind("*****", 0) == 0 ||
                            line == "Entering main loop." || line.rfind("Script_Free called with", 0) == 0;
        if (started && !banner)
            errors.push_back(line);
        else if (!started && line.find("ERROR") != std::string::npos)
            errors.push_back(line);
    }
    return errors;
}

// --- probes ---------------------------------------------------------------------------------

std::string InstanceVar(int32_t instanceId, const char* name)
{
    CInstance* instance = Instance_FindById(instanceId);
    if (instance == nullptr)
        return "no instance";
    return ValueText(kit::Ref(instance, VariableId(name)).Get());
}

std::string ObjectVar(int32_t object, const char* name)
{
    TBObjectBase* instance = f_instance_find(nullptr, object, 0).Target();
    if (instance == nullptr)
        return "no instance";
    return ValueText(kit::Ref(instance, VariableId(name)).Get());
}

std::string Global(const char* path)
{
    std::string p = path;
    size_t dot = p.find('.');
    kit::Value v = kit::Ref(g_pGlobalObject, VariableId(p.substr(0, dot).c_str())).Get();
    while (dot != std::string::npos) {
        const size_t next = p.find('.', dot + 1);
        const std::string member = p.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
        v = v.IsStruct() ? kit::Ref(v.Object(), VariableId(member.c_str())).Get() : kit::Value();
        dot = next;
    }
    return ValueText(v);
}

bool IsPlaceholderLine(const std::string& line)
{
    const std::string tail = " is not written yet";
    return line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
           line.find(' ') == line.size() - tail.size();
}

std::vector<std::string> Unexpected(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (!IsPlaceholderLine(line))
            out.push_back(line);
    return out;
}

std::string CurrentRoom()
{
    return ValueText(kit::Ref(nullptr, v_room.Id()).Get());
}

int32_t InstanceCount(int32_t object)
{
    return f_instance_number(nullptr, object).Int();
}

} // namespace harness
