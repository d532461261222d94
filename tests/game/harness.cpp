#include "harness.h"

#include "core/child_process.h"
#include "core/headless_start.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "audio/music_extension.h"
#include "code/builtin_functions.h"
#include "code/compiled_game.h"
#include "core/clock.h"
#include "core/instance.h"
#include "core/process.h"
#include "core/random.h"
#include "core/window.h"
#include "draw/graphics_builtins.h"
#include "gfx/frame.h"
#include "gfx/image_codec.h"
#include "input/gamepad.h"
#include "input/gamepad_devices.h"
#include "input/io_window.h"
#include "platform/events.h"
#include "platform/window.h"
#include "value/code_hooks.h"
#include "value/convert.h"
#include "value/exception.h"
#include "value/object.h"
#include "value/variables.h"
#include "builtin_handles.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace harness {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSeed = 20240601;
constexpr int kFrameRate = 60;
GameHarness* g_Active = nullptr; // the child's harness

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

// --- the scripted gamepads: standard pads, pad 0 attached from the start ------------------------

struct ScriptedPads {
    bool attached[kScriptedPads] = {true};
    PlatformPadStandard state[kScriptedPads] = {};
    int token[kScriptedPads] = {}; // a pad's device handle is its token's address
};
ScriptedPads g_Pads;

// The pad behind the index-th attached device, -1 past them.
int AttachedPad(int index)
{
    for (int pad = 0; pad < kScriptedPads; ++pad)
        if (g_Pads.attached[pad] && index-- == 0)
            return pad;
    return -1;
}

int PadOf(PlatformPad* device)
{
    return int(reinterpret_cast<int*>(device) - g_Pads.token);
}

GamepadDeviceCalls ScriptedPad()
{
    GamepadDeviceCalls c{};
    c.start = [] { return true; };
    c.stop = [] {};
    c.update = [] {};
    c.count = [] {
        int n = 0;
        for (bool attached : g_Pads.attached)
            n += attached ? 1 : 0;
        return n;
    };
    c.info = [](int index, PlatformPadInfo* out) {
        const int pad = AttachedPad(index);
        if (pad < 0)
            return false;
        *out = PlatformPadInfo{};
        out->id = pad + 1;
        out->standard = true;
        out->subtype = 1;
        std::snprintf(out->name, sizeof out->name, "Scripted pad %d", pad);
        return true;
    };
    c.open = [](int index) {
        const int pad = AttachedPad(index);
        return pad < 0 ? nullptr : reinterpret_cast<PlatformPad*>(&g_Pads.token[pad]);
    };
    c.close = [](PlatformPad*) {};
    c.readStandard = [](PlatformPad* device, PlatformPadStandard* out) {
        const int pad = PadOf(device);
        if (!g_Pads.attached[pad])
            return false;
        *out = g_Pads.state[pad];
        return true;
    };
    c.counts = [](PlatformPad*) { return PlatformPadCounts{16, 6, 0}; };
    c.readRaw = [](PlatformPad*, uint8_t*, int, int16_t*, int, uint8_t*, int) { return false; };
    c.rumble = [](PlatformPad*, uint16_t, uint16_t) {};
    return c;
}

// An event as the window procedure receives it from the window.
void Send(PlatformEvent e)
{
    Window_Proc(e);
}

PlatformEvent Event(PlatformEventType type, int x = 0, int y = 0)
{
    PlatformEvent e{};
    e.type = type;
    e.x = x, e.y = y;
    return e;
}

// --- the audio recorder: lines "audio\t<frame>\t<function>\t<result>\t<text>\t<args...>" ---------

int g_Frame = 0; // the frame being run, 0 during the start-up

void PrintAudio(const char* function, const std::vector<double>& args, const std::string& text, double result)
{
    std::printf("\naudio\t%d\t%s\t%.17g\t%s", g_Frame, function, result, text.c_str());
    for (double a : args)
        std::printf("\t%.17g", a);
    std::printf("\n");
}

// The sound built-ins the game's sound code calls, each wrapped by a
// recorder that calls the runner's routine and prints what it got.
constexpr const char* kRecordedBuiltins[] = {
    "audio_play_sound",        "audio_play_sound_on",    "audio_sound_gain",      "audio_sound_pitch",
    "audio_emitter_create",    "audio_emitter_position", "audio_emitter_falloff", "audio_listener_position",
    "audio_falloff_set_model",
};
constexpr size_t kRecordedCount = std::size(kRecordedBuiltins);
TRoutine g_RecordedRoutines[kRecordedCount] = {};

template <size_t N>
void RecordedBuiltin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    std::vector<double> numbers;
    std::string text;
    for (int i = 0; i < argc; ++i) {
        const bool number = RValue_IsNumericKind(args[i].kind);
        numbers.push_back(number ? RValue_ToReal(&args[i]) : std::nan(""));
        if (!number)
            text = kit::Value::CopyOf(&args[i]).Text();
    }
    g_RecordedRoutines[N](result, self, other, argc, args);
    PrintAudio(kRecordedBuiltins[N], numbers, text, RValue_IsNumericKind(result.kind) ? RValue_ToReal(&result) : 0);
}

template <size_t... N>
void WrapBuiltins(std::index_sequence<N...>)
{
    const TRoutine wrappers[] = {RecordedBuiltin<N>...};
    for (size_t i = 0; i < kRecordedCount; ++i) {
        int id = -1;
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        if (FunctionId_FindByName(kRecordedBuiltins[i], &id) && BuiltinFunction_GetEntry(id, &entry, &routine, &argc)) {
            g_RecordedRoutines[i] = routine;
            entry->routine = wrappers[i];
        }
    }
}

// The game's record with a name check that first wraps the sound built-ins:
// the check runs once they are registered, before any of the game's code.
CompiledGameInfo g_RecordedGame;
const char* (*g_GameCheck)() = nullptr;

const CompiledGameInfo* RecordingGame(const CompiledGameInfo* game)
{
    MusicExtension_SetRecorder([](const MusicCall& c) { PrintAudio(c.function, c.args, c.text, c.result); });
    g_RecordedGame = *game;
    g_GameCheck = game->checkNames;
    g_RecordedGame.checkNames = [] {
        WrapBuiltins(std::make_index_sequence<kRecordedCount>{});
        return g_GameCheck != nullptr ? g_GameCheck() : nullptr;
    };
    return &g_RecordedGame;
}

AudioCall ParseAudio(const std::string& line)
{
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            break;
        at = tab + 1;
    }
    AudioCall call;
    if (fields.size() < 5)
        return call;
    call.frame = std::atoi(fields[1].c_str());
    call.function = fields[2];
    call.result = std::strtod(fields[3].c_str(), nullptr);
    call.text = fields[4];
    for (size_t i = 5; i < fields.size(); ++i)
        call.args.push_back(std::strtod(fields[i].c_str(), nullptr));
    return call;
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

gamedata::RoomLayerRecord& TestRoom::AddLayer(const std::string& name, int32_t depth, int32_t type)
{
    std::vector<gamedata::RoomLayerRecord>& layers = owner_->project_.rooms[size_t(index_)].layers;
    gamedata::RoomLayerRecord layer;
    layer.name = name;
    layer.depth = depth;
    layer.type = type;
    for (const gamedata::RoomLayerRecord& other : layers)
        layer.id = std::max(layer.id, other.id + 1);
    layers.push_back(std::move(layer));
    return layers.back();
}

int32_t TestRoom::Tiles(const std::string& layer, int32_t depth, int32_t tileset,
                        const std::vector<std::vector<uint32_t>>& rows)
{
    gamedata::RoomLayerRecord& l = AddLayer(layer, depth, gamedata::RoomLayerRecord::Tilemap);
    size_t width = 0;
    for (const std::vector<uint32_t>& row : rows)
        width = std::max(width, row.size());
    l.tileset = tileset;
    l.tilemapWidth = int32_t(width);
    l.tilemapHeight = int32_t(rows.size());
    for (const std::vector<uint32_t>& row : rows) {
        l.cells.insert(l.cells.end(), row.begin(), row.end());
        l.cells.resize(l.cells.size() + width - row.size(), 0);
    }
    return l.id;
}

int32_t TestRoom::Background(const std::string& layer, int32_t depth, int32_t sprite, uint32_t colour, bool htiled,
                             bool vtiled, bool stretch)
{
    gamedata::RoomLayerRecord& l = AddLayer(layer, depth, gamedata::RoomLayerRecord::Background);
    l.background.sprite = sprite;
    l.background.colour = 0xFF000000u | (colour & 0xFFFFFFu);
    l.background.htiled = htiled, l.background.vtiled = vtiled, l.background.stretch = stretch;
    return l.id;
}

void TestRoom::View(int32_t view, int32_t x, int32_t y, int32_t w, int32_t h, int32_t portW, int32_t portH,
                    int32_t follow)
{
    gamedata::RoomRecord& room = owner_->project_.rooms[size_t(index_)];
    if (room.views.size() < 8)
        room.views.resize(8);
    gamedata::RoomViewEntry& v = room.views.at(size_t(view));
    v.visible = true;
    v.viewX = x, v.viewY = y, v.viewWidth = w, v.viewHeight = h;
    v.portX = 0, v.portY = 0, v.portWidth = portW, v.portHeight = portH;
    v.objectFollowed = follow;
    room.flags |= 1; // views enabled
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

std::vector<AudioCall> RunResult::AudioCalls(const std::string& function) const
{
    std::vector<AudioCall> out;
    for (const AudioCall& c : audio)
        if (c.function == function)
            out.push_back(c);
    return out;
}

namespace {

// Maps the software GL driver and the libraries it loads into this process,
// once, before the first game child starts: each child (a fork) then finds
// them mapped and relocated instead of loading them again (about 0.4 s of a
// test under the sanitizers). The display is ended again, so each child
// still starts its own display and context as the runner does.
void MapTheGLDriver()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return;
    const EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return;
    // Ending the display unloads the driver (the libraries under it stay):
    // a reference of our own keeps every mapped "_dri.so" loaded.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
    eglTerminate(display);
}

// Maps every writable segment of the program and its libraries (their data
// and zero-filled parts) into this process, once, before the first game
// child starts. A fork copies the mappings of segments already mapped here,
// so a child's leak check, which reads all of them for pointers, no longer
// faults each page in again (some 50 MB in this program).
void MapTheWritableSegments()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) == 0)
                    continue;
                const uintptr_t begin = (info->dlpi_addr + ph.p_vaddr) & ~(page - 1);
                const uintptr_t end = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz + page - 1) & ~(page - 1);
#ifdef MADV_POPULATE_READ
                madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
#endif
            }
            return 0;
        },
        nullptr);
}

} // namespace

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
    // The manifest's project is built once per test program and copied, since
    // a test changes its records; the manifest, which no test changes, is
    // shared.
    struct Built {
        std::string assets, error;
        std::shared_ptr<const gamegen::Manifest> manifest;
        gamedata::GameProject project;
    };
    static Built built;
    if (built.assets != assets || built.manifest == nullptr) {
        auto manifest = std::make_shared<gamegen::Manifest>();
        built = Built{assets, "", manifest, {}};
        if (gamegen::Manifest_Read(assets, manifest.get(), &built.error))
            gamegen::Manifest_BuildProject(*manifest, gamegen::kDefaultFontFile, &built.project, &built.error);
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

void GameHarness::StandIn(const std::string& entry, kit::ScriptFunction function)
{
    standIns_[entry] = function;
}

void GameHarness::Unwrite(const std::string& entry)
{
    unwritten_.insert(entry);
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

void GameHarness::Type(int frame, const std::string& text)
{
    input_[frame].push_back([text] {
        // The window hands typed text on in pieces of its event's size.
        constexpr size_t kPiece = sizeof PlatformEvent::text - 1;
        for (size_t at = 0; at < text.size();) {
            size_t n = std::min(kPiece, text.size() - at);
            while (at + n < text.size() && n > 0 && (uint8_t(text[at + n]) & 0xC0) == 0x80)
                --n; // a character is never split
            PlatformEvent e = Event(PlatformEvent_Text);
            text.copy(e.text, n, at);
            Send(e);
            at += n;
        }
    });
}

void GameHarness::GameFile(const std::string& relative, std::optional<std::string> text)
{
    gameFiles_.emplace_back(relative, std::move(text));
}

void GameHarness::MouseMove(int frame, int32_t x, int32_t y)
{
    input_[frame].push_back([=] { Send(Event(PlatformEvent_MouseMove, x, y)); });
}

void GameHarness::MouseDown(int frame, int button)
{
    input_[frame].push_back([=] {
        PlatformEvent e = Event(PlatformEvent_ButtonDown, g_Window.mouseX, g_Window.mouseY);
        e.button = button;
        Send(e);
    });
}

void GameHarness::MouseUp(int frame, int button)
{
    input_[frame].push_back([=] {
        PlatformEvent e = Event(PlatformEvent_ButtonUp, g_Window.mouseX, g_Window.mouseY);
        e.button = button;
        Send(e);
    });
}

void GameHarness::Wheel(int frame, int notches)
{
    input_[frame].push_back([=] {
        PlatformEvent e = Event(PlatformEvent_Wheel, g_Window.mouseX, g_Window.mouseY);
        e.wheel = notches;
        Send(e);
    });
}

void GameHarness::Pad(int frame, uint16_t buttons, int16_t leftX, int16_t leftY)
{
    PadState state;
    state.buttons = buttons;
    state.leftX = leftX, state.leftY = leftY;
    Pad(frame, state, 0);
}

void GameHarness::Pad(int frame, const PadState& state, int pad)
{
    input_[frame].push_back([=] {
        PlatformPadStandard& s = g_Pads.state[pad];
        s.buttons = state.buttons;
        s.leftTrigger = state.leftTrigger, s.rightTrigger = state.rightTrigger;
        s.thumbs[0] = state.leftX, s.thumbs[1] = state.leftY, s.thumbs[2] = state.rightX, s.thumbs[3] = state.rightY;
    });
}

void GameHarness::PadConnect(int frame, int pad)
{
    input_[frame].push_back([=] {
        g_Pads.attached[pad] = true;
        Send(Event(PlatformEvent_DeviceChange));
    });
}

void GameHarness::PadDisconnect(int frame, int pad)
{
    input_[frame].push_back([=] {
        g_Pads.attached[pad] = false;
        g_Pads.state[pad] = PlatformPadStandard{};
        Send(Event(PlatformEvent_DeviceChange));
    });
}

void GameHarness::Display(int32_t width, int32_t height)
{
    displayWidth_ = width;
    displayHeight_ = height;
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
    // The files that lie beside the data file: audio-group files, the
    // streams the build's gamegen encoded (this program links the decoder,
    // whose names the encoder shares) and the game's external records, which
    // the start-up object imports.
    for (size_t g = 1; g < project_.audioGroups.size(); ++g)
        WriteBytes(folder_ + "/game/audiogroup" + std::to_string(g) + ".dat",
                   gamedata::AudioGroupFile_Build(project_, int32_t(g)));
    for (const gamegen::StreamFile& stream : gamegen::Manifest_Streams(*manifest_)) {
        std::error_code ec;
        fs::copy_file(std::string(RUNNER_GAME_DIR) + "/" + stream.file, folder_ + "/game/" + stream.file,
                      fs::copy_options::overwrite_existing, ec);
    }
    if (externalRecords_) {
        std::error_code ec;
        fs::copy_file(std::string(RUNNER_GAME_DIR) + "/data_external", folder_ + "/game/data_external",
                      fs::copy_options::overwrite_existing, ec);
    }
    {
        // The developer console's folder ships with the game, records or not; then the files a test
        // lays beside the data file.
        std::error_code ec;
        fs::copy(std::string(RUNNER_GAME_DIR) + "/OV-ZiDevorav", folder_ + "/game/OV-ZiDevorav",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    for (const auto& [relative, text] : gameFiles_) {
        const fs::path path = fs::path(folder_) / "game" / relative;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (text.has_value())
            WriteBytes(path.string(), std::vector<uint8_t>(text->begin(), text->end()));
        else
            fs::remove(path, ec);
    }
    const std::string errors = folder_ + "/game/errors.log";
    result.saveFolder = folder_ + "/save/" + project_.header.gameName;

    MapTheGLDriver();
    MapTheWritableSegments();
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
        g_Pads = ScriptedPads{};
        g_GamepadDeviceCalls = ScriptedPad();
        PlatformDisplay_SetHeadless(displayWidth_, displayHeight_);
        Timing_UseSteppedClock(true);
        Random_SetSeed(kSeed);
        if (setup_)
            setup_();
        // The process entry's run without its loop, which the harness ticks itself.
        // The table with the stand-ins in the places of the entries nobody has written yet.
        std::vector<kit::TableEntry> table(kit::g_GameTable, kit::g_GameTable + kit::g_GameTableCount);
        for (kit::TableEntry& e : table) {
            if (unwritten_.count(e.name) != 0 && e.missingScript != nullptr)
                e.script = nullptr;
            if (auto it = standIns_.find(e.name); it != standIns_.end() && e.script == nullptr && e.missingScript != nullptr)
                e.script = it->second;
        }
        const CompiledGameInfo* game = kit::Game_Info(table.data(), int32_t(table.size()), extra_);
        const bool window = windowed_ && std::getenv("DISPLAY") != nullptr;
        if (const int failed = Game_StartHeadlessHere(folder_ + "/game", recordAudio_ ? RecordingGame(game) : game,
                                                      (folder_ + "/save").c_str(),
                                                      window ? "runner -game data.win -output errors.log"
                                                             : "runner -game data.win -headless -output errors.log"))
            return failed;
        Random_SetSeed(kSeed);
        // The scripted pad arrives as a device change would bring it.
        if (g_Gamepads.count == 0)
            XInput_ClassifyPads(0);
        else
            XInput_PollPads();
        // What a frame has scheduled, looked up without adding an empty entry
        // for it: a long run would otherwise grow both maps by a node a frame.
        auto report = [&](int frame) {
            const auto probes = probes_.find(frame);
            if (probes == probes_.end())
                return;
            for (const auto& [key, read] : probes->second) {
                std::string text;
                try {
                    text = read();
                } catch (const TBOVLException& e) {
                    // A script error in a probe ends the run as one that escapes a
                    // frame does: it must not unwind into the test in the child.
                    Exception_Unhandled(e);
                }
                // On a line of its own: the runner's console lines do not all end theirs.
                std::printf("\nprobe\t%s\t%s\n", key.c_str(), text.c_str());
            }
        };
        report(0);
        int played = 0;
        for (int frame = 1; frame <= frames && g_Process.gameRunning; ++frame) {
            if (const auto input = input_.find(frame); input != input_.end())
                for (const auto& apply : input->second)
                    apply();
            g_Frame = frame;
            Timing_Step(1000000 / kFrameRate);
            MainLoop_Tick();
            if (eachFrame_) {
                try {
                    eachFrame_(frame);
                } catch (const TBOVLException& e) {
                    Exception_Unhandled(e); // as a probe's
                }
            }
            report(frame);
            played = frame;
            if (until_) {
                bool done = false;
                try {
                    done = until_(frame);
                } catch (const TBOVLException& e) {
                    Exception_Unhandled(e); // as a probe's
                }
                if (done)
                    break;
            }
        }
        report(kLastFrame);
        std::printf("\nplayed\t%d\n", played);
        std::fflush(stdout);
        return 0;
    });
    result.exitCode = run.ExitCode();
    result.output = run.output;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("audio\t", 0) == 0)
            result.audio.push_back(ParseAudio(line));
        if (line.rfind("played\t", 0) == 0)
            result.played = std::atoi(line.c_str() + 7);
        if (line.rfind("probe\t", 0) != 0)
            continue;
        const size_t tab = line.find('\t', 6);
        result.probes[line.substr(6, tab - 6)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    result.errors = ErrorLines(ReadText(errors));
    return result;
}

ErrorSplit SplitPlaceholders(const std::vector<std::string>& errors)
{
    static const std::string placeholder = " is not written yet";
    ErrorSplit split;
    for (const std::string& line : errors) {
        const bool isPlaceholder = line.size() > placeholder.size() &&
                                   line.compare(line.size() - placeholder.size(), placeholder.size(), placeholder) == 0 &&
                                   line.find(' ') == line.size() - placeholder.size();
        if (!isPlaceholder)
            split.others.push_back(line);
        else if (!split.unwritten.insert(line).second)
            split.repeated.push_back(line);
    }
    return split;
}

std::vector<std::string> ErrorLines(const std::string& text)
{
    // The error console also carries the start-up's progress, the main
    // loop's banner and the shut-down's lines (the memory report, whose rows
    // a build prints when its numbers are not zero: an instrumented heap
    // leaves the first two out): every other line, from the first room's
    // start on, is an error.
    static constexpr const char* kBanners[] = {
        "*****",           "Entering main loop.", "Script_Free called with", "Total memory used = ",
        "Free memory = ", "Peak memory used = ",
    };
    std::vector<std::string> errors;
    std::istringstream log(text);
    bool started = false;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("About to startroom", 0) == 0) {
            started = true;
            continue;
        }
        bool banner = line.empty();
        for (const char* prefix : kBanners)
            banner = banner || line.rfind(prefix, 0) == 0;
        if (started && !banner)
            errors.push_back(line);
        else if (!started && line.find("ERROR") != std::string::npos)
            errors.push_back(line);
    }
    return errors;
}

// --- probes ---------------------------------------------------------------------------------

namespace {

// The frame drawn last, as RGBA rows top first (empty when nothing can be read).
std::vector<uint32_t> FramePixels(int* width, int* height)
{
    int w = 0, h = 0, format = 0;
    *width = *height = 0;
    if (harness::DiscardsPixels())
        return {}; // the no-op driver keeps none
    Graphics_GetDisplaySize(&w, &h);
    uint8_t* pixels = w > 0 && h > 0 ? GR_ReadBackBuffer(0, 0, &w, &h, &format) : nullptr;
    std::vector<uint32_t> out;
    if (pixels != nullptr && format == SurfaceFormat_RGBA8) {
        out.resize(size_t(w) * size_t(h));
        std::memcpy(out.data(), pixels, out.size() * 4);
    }
    std::free(pixels);
    *width = out.empty() ? 0 : w;
    *height = out.empty() ? 0 : h;
    return out;
}

} // namespace

bool DiscardsPixels()
{
    const char* noop = std::getenv("GALLIUM_NOOP");
    return noop != nullptr && (std::strcmp(noop, "true") == 0 || std::strcmp(noop, "1") == 0);
}

std::string Pixel(int32_t x, int32_t y)
{
    int w = 0, h = 0;
    const std::vector<uint32_t> frame = FramePixels(&w, &h);
    if (x < 0 || y < 0 || x >= w || y >= h)
        return "none";
    const uint32_t p = frame[size_t(y) * size_t(w) + size_t(x)]; // bytes r, g, b, a
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
    return text;
}

int32_t PixelsUnlike(int32_t x, int32_t y, int32_t w, int32_t h, const std::string& colour)
{
    int fw = 0, fh = 0;
    const std::vector<uint32_t> frame = FramePixels(&fw, &fh);
    if (frame.empty())
        return -1; // nothing read: no count
    const uint32_t c = uint32_t(std::stoul(colour, nullptr, 16));
    const uint32_t rgb = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16); // bytes r, g, b
    int32_t count = 0;
    for (int32_t j = std::max(y, 0); j < std::min(y + h, fh); ++j)
        for (int32_t i = std::max(x, 0); i < std::min(x + w, fw); ++i)
            count += (frame[size_t(j) * size_t(fw) + size_t(i)] & 0xFFFFFFu) != rgb;
    return count;
}

std::string Screenshot(const std::string& name)
{
    int w = 0, h = 0;
    std::vector<uint32_t> frame = FramePixels(&w, &h);
    if (frame.empty())
        return "";
    for (uint32_t& p : frame)
        p |= 0xFF000000u; // the frame as shown: opaque
    const std::string path = OutputFolder() + "/" + name + ".png";
    // Written where the test's output lies, not into the game's save area.
    auto* const saveArea = Image_WriteSaveFile;
    Image_WriteSaveFile = nullptr;
    const bool written = write_png_file(path.c_str(), reinterpret_cast<uint8_t*>(frame.data()), w, h);
    Image_WriteSaveFile = saveArea;
    return written ? path : "";
}

std::string OutputFolder()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(RUNNER_TEST_OUTPUT) + "/game";
    if (test != nullptr) {
        std::string own = std::string(test->test_suite_name()) + "." + test->name();
        std::replace(own.begin(), own.end(), '/', '_'); // a parameterised test's name holds slashes
        folder += "/" + own;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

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

std::vector<std::string> Unexpected(const std::vector<std::string>& lines)
{
    return SplitPlaceholders(lines).others;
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
