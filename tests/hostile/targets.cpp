#include "hostile/targets.h"

#include "app/app.h"
#include "app/main_loop.h"
#include "builtins/video.h"
#include "builtins/video_support.h"
#include "platform/media.h"
#include "audio/audio_group.h"
#include "audio/audio_main.h"
#include "audio/device.h"
#include "audio/mixer.h"
#include "audio/ogg.h"
#include "audio/sync_group.h"
#include "audio/play_request.h"
#include "audio/sound.h"
#include "code/builtin_functions.h"
#include "code/compiled_game.h"
#include "code/game_image.h"
#include "core/builtin_call_support.h"
#include "core/child_process.h"
#include "core/command_line.h"
#include "core/game_data.h"
#include "core/game_loading.h"
#include "core/headless_start.h"
#include "core/hiscore.h"
#include "core/run_command.h"
#include "core/stream.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_csv.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queue.h"
#include "data/ds_registry.h"
#include "data/ini_file.h"
#include "data/json.h"
#include "json_dump.h"
#include "data/saved_game.h"
#include "gamedata/code_records.h"
#include "gamedata/curve_records.h"
#include "gamedata/effect_records.h"
#include "gamedata/extension_records.h"
#include "gamedata/font_records.h"
#include "gamedata/object_records.h"
#include "gamedata/particle_records.h"
#include "gamedata/path_records.h"
#include "gamedata/room_records.h"
#include "gamedata/shader_records.h"
#include "gamedata/sound_records.h"
#include "gamedata/sprite_records.h"
#include "gamedata/tag_records.h"
#include "gamedata/timeline_records.h"
#include "gamedata/vector_records.h"
#include "app/app.h"
#include "code/debugger.h"
#include "data/ds_map.h"
#include "draw/sprite.h"
#include "input/gamepad_mapping.h"
#include "input/input_capture.h"
#include "input/input_record.h"
#include "input/io.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "sequence/sequence.h"
#include "skeleton/skeleton_kit.h"
#include "value/code_hooks.h"
#include "value/memory.h"
#include "value/convert.h"
#include "value/rvalue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>
#include <zip.h>

using namespace gamedata;

namespace {

MutatedBytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// The input as a zero-ended text (any zero inside ends it early).
std::string AsText(const MutatedBytes& input) { return {input.begin(), input.end()}; }

// --- the game-data file ------------------------------------------------------------------------

std::vector<MutatedBytes> GameDataSeeds()
{
    // The current code format and the older one with its record layouts.
    return {GameData_Build(Hostile_SeedGame(15)), GameData_Build(Hostile_SeedGame(14))};
}

// --- container text ----------------------------------------------------------------------------

// The containers' texts are hexadecimal: the bytes are damaged, then written as hex.
std::string Hex(const MutatedBytes& bytes)
{
    Stream s;
    Stream_Init(&s, int64_t(bytes.size()) + 16);
    Stream_WriteBytes(&s, bytes.data(), int64_t(bytes.size()));
    std::string text = Stream_ToHex(&s);
    Stream_Free(&s);
    return text;
}

MutatedBytes Unhex(const std::string& text)
{
    Stream s;
    Stream_FromHex(&s, text.c_str());
    MutatedBytes bytes(s.data, s.data + s.size);
    Stream_Free(&s);
    return bytes;
}

struct Value {
    RValue v;
    explicit Value(double d) { RValue_FromReal(&v, d); }
    explicit Value(const char* text) { RValue_CreateString(&v, text); }
    ~Value() { RValue_FreeIfRef(&v); }
};

std::vector<MutatedBytes> DsTextSeeds()
{
    Value one(1.5), text("two"), big(0.0);
    RValue_FromInt64(&big.v, int64_t(1) << 40);
    CDS_List list;
    CDS_Map map;
    CDS_Grid grid(2, 2);
    CDS_Queue queue;
    CDS_Stack stack;
    CDS_Priority priority;
    for (RValue* v : {&one.v, &text.v, &big.v}) {
        list.Add(v);
        map.Add(v, v);
        queue.Enqueue(v);
        stack.Push(v);
        priority.Add(v, &one.v);
    }
    grid.Put(0, &text.v);
    std::vector<MutatedBytes> seeds;
    for (const std::string& t : {list.WriteToString(), map.WriteToString(), grid.WriteToString(),
                                 queue.WriteToString(), stack.WriteToString(), priority.WriteToString()})
        seeds.push_back(Unhex(t));
    return seeds;
}

void ReadDsText(const MutatedBytes& input)
{
    const std::string text = Hex(input);
    const bool legacy = !input.empty() && (input.back() & 1) != 0;
    CDS_List list;
    list.ReadFromString(text.c_str(), legacy);
    CDS_Map map;
    map.ReadFromString(text.c_str());
    CDS_Grid grid(1, 1);
    grid.ReadFromString(text.c_str(), legacy);
    CDS_Queue queue;
    queue.ReadFromString(text.c_str(), legacy);
    CDS_Stack stack;
    stack.ReadFromString(text.c_str(), legacy);
    CDS_Priority priority;
    priority.ReadFromString(text.c_str(), legacy);
    DS_DestroyAll(); // nested containers the texts made
}

// --- JSON, INI, CSV ----------------------------------------------------------------------------

// Debugger requests: every command with its fields, a batch of data
// requests and breakpoints; read as the link hands them on, against a live
// map and the link's own reply hooks.
MutatedBytes DebugRequest(uint32_t command, std::initializer_list<uint32_t> words)
{
    CReplyWriter w;
    w.U32(kDebugMagic);
    w.U32(44);
    w.U32(uint32_t(16 + 4 * words.size()));
    w.U32(command);
    for (uint32_t v : words)
        w.U32(v);
    return {w.Bytes().begin(), w.Bytes().end()};
}

std::vector<MutatedBytes> DebuggerSeeds()
{
    return {DebugRequest(1, {7, 3}),
            DebugRequest(19, {5, 1, 9, 0, 7, 2, 100001, 4, 13, 2, 1, 0, 0, 1, 0, 5, 12, 1, 64, 0, 0}),
            DebugRequest(8, {2, 0x1000, 0, 0, 0}),
            DebugRequest(13, {3, 0, 0, 0, 1, 0, 0xFFFFFFFFu, 1, 7, 3}),
            DebugRequest(11, {0xFF}),
            DebugRequest(6, {1}),
            DebugRequest(9, {2, 0x100, 0, 1, 0, 0x200, 0, 0, 4, 1}),
            DebugRequest(2, {}),
            DebugRequest(21, {}),
            // stacks, queues, priorities and grids from -1 and past their end
            DebugRequest(13, {4, 2, 0, 0xFFFFFFFFu, 3, 0, 1, 4, 0, 0, 5, 0, 0xFFFFFFFFu}),
            DebugRequest(19, {2, 13, 1, 5, 0, 2, 13, 1, 0, 0, 90}),
            // element edits: a number into a grid cell, a text into a list
            DebugRequest(17, {5, 0, 1, 1, 0, 0, 0x40220000u}),
            DebugRequest(17, {0, 0, 2, 0, 1, 3, 0x00616263u}),
            DebugRequest(17, {1, 0, 0, 0, 0, 0, 0}),
            DebugRequest(17, {2, 0, 0, 0, 0, 0, 0}),
            DebugRequest(17, {3, 0, 1, 0, 0, 0, 0}),
            DebugRequest(17, {4, 0, 0, 0, 0, 0, 0}),
            // buffer pages, textures and surfaces
            DebugRequest(16, {2, 0, 0, 0, 3}),
            DebugRequest(18, {2, 0, 1, 0, 0}),
            // a watch: name, code, a variable, a function, a text and a relocation
            DebugRequest(10, {1, 5, 4, 0x63746177u, 12, 0xC0000000u | (0 << 16) | (5 << 20), 0, 0x9C000000u | (5 << 16),
                              1, 4, 0x76767676u, 1, 0, 0, 1, 4, 0x6E676973u, 1, 4, 1, 4, 0x74747474u, 1, 8}),
            // a watch that returns its own text: push.i made a push of text 0, ret.s
            DebugRequest(10, {1, 6, 4, 0x63746177u, 12, 0xC0020000u, 0, 0x9C060000u, 0, 0, 1, 4, 0x74747474u, 1, 4})};
}

void StartDebugger()
{
    App_InstallDebuggerHooks();
    const int map = DS_Map_CreateWithPairs(0);
    DS_Map_AddReal(map, "k", 7);
    static bool made = false;
    if (made)
        return;
    made = true;
    RValue one;
    RValue_FromReal(&one, 1);
    const int list = DS_List_CreateIndex();
    for (int k = 0; k < 3; ++k)
        DS_List_AddInt64(list, k);
    auto* stack = new CDS_Stack();
    stack->Push(&one);
    const int32_t stackId = g_DSStacks.NewIndex();
    g_DSStacks.slots[stackId] = stack;
    auto* queue = new CDS_Queue();
    queue->Enqueue(&one);
    queue->Enqueue(&one);
    const int32_t queueId = g_DSQueues.NewIndex();
    g_DSQueues.slots[queueId] = queue;
    auto* priority = new CDS_Priority();
    priority->Add(&one, &one);
    const int32_t priorityId = g_DSPriorities.NewIndex();
    g_DSPriorities.slots[priorityId] = priority;
    DS_Grid_Create(2, 2);
    Buffer_Create(1500, 1, 1);
    std::atexit([] { Buffer_DeleteAll(); });
}

void ReadDebugRequest(const MutatedBytes& input)
{
    CReplyWriter out;
    ProcessDebugPacket(input.data(), input.size(), out);
}

std::vector<MutatedBytes> JsonSeeds()
{
    return {Text(R"({"name":"hero","hp":100,"pos":[1.5,-2e3,{"deep":[[],{}]}],"ok":true,"none":null})"),
            Text(R"([1,2,3,"\u00e9\n\"",9007199254740993,-0.0,{"a":{"b":{"c":[1]}}}])"),
            Text(R"("just a string")")};
}

void ReadJson(const MutatedBytes& input)
{
    const std::string text = AsText(input);
    RValue value;
    RValue_Set(&value, KIND_UNDEFINED, 0);
    JSON_ParseValue(text.c_str(), &value);
    RValue_FreeIfRef(&value);
    JSON_ToDsMap(text.c_str(), -1);
    DS_DestroyAll();
}

// The JSON reader against the library scripts read JSON with before: a text
// read differently ends the case (a failure of the run).
std::vector<MutatedBytes> JsonReaderSeeds()
{
    return {Text("/* c */ {'k':[1e+,-Infinity,NaN,tRUE,null,007,-0.0,18446744073709551616,] // c\n,\"k\":\"\\ud83d\\ude00"
                 "\\ud800\\u0041\\/\\u0000x\",\"n\":{\"a\":{},\"a\":[[]]},}"),
            Text("[1 /* a value, then the text ends inside a comment"),
            Text(std::string(126, '[') + "1.5e3" + std::string(126, ']') + " trailing")};
}

void CompareJsonReader(const MutatedBytes& input)
{
    const std::string text = AsText(input);
    if (JsonReaderDump(text.c_str()) != JsonLibraryDump(text.c_str())) {
        std::fprintf(stderr, "the JSON reader reads differently: %s\n", text.c_str());
        std::abort();
    }
}

std::vector<MutatedBytes> IniSeeds()
{
    return {Text("[player]\r\nname=\"hero\"\r\nhp=100\r\n; a comment\r\n[world]\r\nseed = 42 ; trailing\r\n"
                 "[player]\r\nname=again\r\n"),
            Text("key_before_any_section=1\n[a]\n=no name\n[]\nx=\"unclosed\n")};
}

void ReadIni(const MutatedBytes& input)
{
    IniFile file;
    if (file.LoadFromText(AsText(input).c_str())) {
        file.FindKey("player", "name");
        file.ToText();
    }
}

std::vector<MutatedBytes> CsvSeeds()
{
    return {Text("a,b,c\n1,\"two, quoted\",3\n\"multi\nline\",\"\"\"\",\n"), Text("x\r\n\r\n,,,,\r\n\"")};
}

void ReadCsv(const MutatedBytes& input)
{
    Csv_GridFromText(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    DS_DestroyAll();
}

// --- buffers read from files ---------------------------------------------------------------------

std::vector<MutatedBytes> BufferSeeds()
{
    Buffer_Standard b(0, BUFFER_GROW, 1);
    Value number(3.25), text("saved text");
    for (int type : {BUFFER_U8, BUFFER_S16, BUFFER_F32, BUFFER_F64, BUFFER_U64})
        b.WriteTyped(type, &number.v);
    b.WriteTyped(BUFFER_STRING, &text.v);
    b.WriteTyped(BUFFER_TEXT, &text.v);
    MutatedBytes plain(b.data, b.data + b.usedSize);
    int length = 0;
    uint8_t* packed = b.Compress(0, b.usedSize, &length);
    MutatedBytes compressed(packed, packed + length);
    Memory_Free(packed);
    return {plain, compressed};
}

// A file's bytes in a buffer, read through with every type, then unpacked.
void ReadBuffer(const MutatedBytes& input)
{
    Buffer_Standard b(int(input.size()), BUFFER_FIXED, 1);
    if (!input.empty())
        b.Write(input.data(), 1, int(input.size()));
    b.Seek(0, 0);
    static constexpr int kTypes[] = {BUFFER_U8,  BUFFER_S8,  BUFFER_U16, BUFFER_S16, BUFFER_U32, BUFFER_S32,
                                     BUFFER_F16, BUFFER_F32, BUFFER_F64, BUFFER_BOOL, BUFFER_STRING, BUFFER_U64,
                                     BUFFER_TEXT};
    RValue value;
    RValue_Set(&value, KIND_UNDEFINED, 0);
    for (int i = 0; b.position < b.usedSize && i < 4096; ++i) {
        RValue_FreeIfRef(&value);
        RValue_Set(&value, KIND_UNDEFINED, 0);
        if (b.ReadTyped(kTypes[(input.size() + size_t(i)) % std::size(kTypes)], &value) != 0)
            break;
    }
    RValue_FreeIfRef(&value);
    int length = 0;
    if (uint8_t* unpacked = b.Decompress(&length))
        Memory_Free(unpacked);
}

// --- saved games ---------------------------------------------------------------------------------

// A game without code whose rooms have instances, layers and views: what a
// saved game holds. It runs headless in the child through the program's
// start-up; each case is loaded into it and a frame runs on what was loaded.
gamedata::GameProject SavesGame()
{
    GameProject p;
    p.header.gameName = "hostile_saves";
    p.header.roomOrder = {0, 1};
    ObjectRecord a, b;
    a.name = "o_a";
    b.name = "o_b";
    b.parent = 0;
    b.persistent = true;
    p.objects = {a, b};
    RoomRecord one;
    one.name = "r_one";
    one.flags = 1;
    one.views = {RoomViewEntry{}};
    one.views[0].visible = true;
    one.instances = {RoomInstanceEntry{}, RoomInstanceEntry{}, RoomInstanceEntry{}};
    for (int32_t i = 0; i < 3; ++i) {
        one.instances[size_t(i)].id = 100001 + i;
        one.instances[size_t(i)].x = 16 * i;
        one.instances[size_t(i)].objectIndex = i % 2;
    }
    RoomLayerRecord instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {100001, 100002, 100003};
    RoomLayerRecord background;
    background.name = "Background";
    background.id = 2;
    background.type = RoomLayerRecord::Background;
    one.layers = {instances, background};
    RoomRecord two = one;
    two.name = "r_two";
    two.persistent = true;
    two.instances.clear();
    two.layers[0].instances.clear();
    p.rooms = {one, two};
    return p;
}

// SDL's sound-card search takes up to a second a process; the game's sounds
// are still prepared for the dummy device.
void UseDummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

std::string SavesFolder() { return testing::TempDir() + "hostile_saves_" + std::to_string(getpid()) + "/"; }

void StartSavesGame()
{
    const std::string dir = SavesFolder();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    WriteBytes(dir + "data.win", gamedata::GameData_Build(SavesGame()));
    UseDummyAudio();
    if (const int failed = Game_StartHeadlessHere(dir, nullptr, "save"))
        Fuzz_End(failed);
}

void StopSavesGame()
{
    App_EndRun();
    std::filesystem::remove_all(SavesFolder());
}

// The saved games of the running game: as it starts, and after a frame in its second room.
std::vector<MutatedBytes> SavedGameSeeds()
{
    const std::string file = testing::TempDir() + "hostile_saves_seed.bin";
    const ChildRun run = RunInChild([&] {
        Fuzz_Quiet();
        StartSavesGame();
        std::vector<uint8_t> both;
        for (int room : {0, 1}) {
            if (room == 1) {
                Room_Goto(1);
                MainLoop_Tick();
            }
            const int id = Buffer_Create(1024, BUFFER_GROW, 1);
            Game_SaveToBuffer(id);
            const Buffer_Standard* b = Buffer_Get(id);
            const uint32_t size = uint32_t(b->usedSize);
            both.insert(both.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
            both.insert(both.end(), b->data, b->data + b->usedSize);
            Buffer_Delete(id);
        }
        WriteBytes(file, both);
        StopSavesGame();
        return 0;
    });
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
    const std::vector<uint8_t> both = ReadBytes(file);
    std::filesystem::remove(file);
    std::vector<MutatedBytes> seeds;
    for (size_t at = 0; at + 4 <= both.size();) {
        uint32_t size;
        std::memcpy(&size, both.data() + at, 4);
        at += 4;
        if (size > both.size() - at)
            break;
        seeds.emplace_back(both.begin() + long(at), both.begin() + long(at + size));
        at += size;
    }
    return seeds;
}

void LoadSavedGame(const MutatedBytes& input)
{
    const int id = Buffer_Create(int(std::max<size_t>(input.size(), 1)), BUFFER_FIXED, 1);
    Buffer_Standard* b = Buffer_Get(id);
    if (!input.empty())
        b->Write(input.data(), 1, int(input.size()));
    b->Seek(0, 0);
    if (Game_LoadFromBuffer(id) && Game_ApplyQueuedLoad())
        MainLoop_Tick(); // a frame on what was loaded
    Buffer_Delete(id);
}

// --- zip archives --------------------------------------------------------------------------------

std::string ZipFolder() { return testing::TempDir() + "hostile_zip_" + std::to_string(getpid()) + "/"; }

// An archive with a stored and a deflated file, one in a folder, and a
// deflated file longer than the piece the extraction copies at a time.
std::vector<MutatedBytes> ZipSeeds()
{
    const std::string path = testing::TempDir() + "hostile_seed.zip";
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return {};
    static const char kText[] = "saved text, saved text, saved text, saved text";
    static const uint8_t kBytes[] = {0, 1, 2, 3, 250, 251, 252, 253};
    const zip_int64_t text =
        zip_file_add(archive, "notes.txt", zip_source_buffer(archive, kText, sizeof kText - 1, 0), ZIP_FL_OVERWRITE);
    zip_dir_add(archive, "data", 0);
    const zip_int64_t bytes =
        zip_file_add(archive, "data/raw.bin", zip_source_buffer(archive, kBytes, sizeof kBytes, 0), ZIP_FL_OVERWRITE);
    static const std::string kLong(200 * 1024, 'z');
    const zip_int64_t longer = zip_file_add(
        archive, "data/long.txt", zip_source_buffer(archive, kLong.data(), kLong.size(), 0), ZIP_FL_OVERWRITE);
    zip_set_file_compression(archive, zip_uint64_t(text), ZIP_CM_DEFLATE, 9);
    zip_set_file_compression(archive, zip_uint64_t(bytes), ZIP_CM_STORE, 0);
    zip_set_file_compression(archive, zip_uint64_t(longer), ZIP_CM_DEFLATE, 9);
    zip_close(archive);
    std::vector<MutatedBytes> seeds = {ReadBytes(path)};
    std::filesystem::remove(path);
    return seeds;
}

// The archive extracted into a fresh folder, which then goes.
void ReadZip(const MutatedBytes& input)
{
    const std::string dir = ZipFolder();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "out");
    WriteBytes(dir + "in.zip", input);
    Run_Unzip((dir + "in.zip").c_str(), (dir + "out/").c_str());
    std::filesystem::remove_all(dir);
}

// --- input record files ---------------------------------------------------------------------------

// Two steps of typed text, keys and buttons, and the same cut inside its second record.
std::vector<MutatedBytes> InputRecordSeeds()
{
    IOStepState step{};
    const char32_t typed[] = U"r\u00e9cord";
    for (int i = 0; typed[i] != 0; ++i)
        step.text[i] = uint32_t(typed[i]);
    step.lastChar = 'd';
    step.lastKey = step.currentKey = 68;
    step.keyHeld[68] = step.keyPressed[68] = 1;
    step.mouseButton[0] = 1;
    step.mouseHeld[0] = 1;
    step.recordedMouseX = 40;
    MutatedBytes file(2 * kInputRecordSize);
    InputRecord_Encode(step, file.data());
    step.keyReleased[68] = 1;
    step.wheelUp[3] = 1;
    InputRecord_Encode(step, file.data() + kInputRecordSize);
    return {file, MutatedBytes(file.begin(), file.begin() + kInputRecordSize + 700)};
}

// Plays the bytes back as a "-playback" file, step by step to its end, and
// reads the typed text the steps left.
void ReadInputRecord(const MutatedBytes& input)
{
    const std::string path = testing::TempDir() + "hostile_input_" + std::to_string(getpid()) + ".rec";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    InputRecordFile_Open(nullptr, path.c_str());
    for (size_t step = 0; step <= input.size() / kInputRecordSize + 1; ++step)
        InputRecordFile_ReadStep();
    RValue text;
    IO_GetKeyboardString(&text);
    RValue_FreeIfRef(&text);
    InputRecordFile_Close();
    std::remove(path.c_str());
}

// --- input captures (the qvd_* playback files) ----------------------------------------------------

// Plain captures: a header and frames of device 0 with the keyboard, and of
// all ten devices; the read compresses them as the save does, so the
// mutations reach the capture's own layout.
std::vector<MutatedBytes> InputCaptureSeeds()
{
    std::vector<MutatedBytes> seeds;
    for (int32_t flags : {kCaptureDevice0 | kCaptureKeyboard, kCaptureAllDevices}) {
        const int32_t frames = 3;
        std::vector<int32_t> words = {kInputCaptureVersion, 42, 5};
        for (uint32_t w = 0; w < 16; ++w)
            words.push_back(int32_t(w * 2654435761u));
        words.insert(words.end(), {0, frames, flags});
        MutatedBytes bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        for (char c : std::string("walk"))
            bytes.push_back(uint8_t(c));
        bytes.push_back(0);
        for (int32_t f = 0; f < frames * InputCapture_FrameBytes(flags) / 4; ++f) {
            const int32_t v = f % 7 == 0 ? 1 : f % 11;
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
        }
        seeds.push_back(bytes);
    }
    return seeds;
}

// Saves the bytes compressed as a capture of the game's folder, loads and
// plays it to its end (or 4,096 steps).
void ReadInputCapture(const MutatedBytes& input)
{
    Buffer_Standard plain(int(std::max<size_t>(input.size(), 1)), BUFFER_FIXED, 1);
    if (!input.empty())
        plain.Write(input.data(), 1, int(input.size()));
    int length = 0;
    uint8_t* packed = plain.Compress(0, plain.usedSize, &length);
    WriteBytes(SavesFolder() + "capture.qvd", std::vector<uint8_t>(packed, packed + length));
    Memory_Free(packed);
    InputPlayback_Load("capture.qvd");
    InputPlayback_Start();
    for (int step = 0; step < 4096 && InputCapture_Playing(); ++step)
        InputPlayback_Frame();
    InputCapture_Free();
}

// --- high scores, gamepad mappings ---------------------------------------------------------------

std::vector<MutatedBytes> HighScoreSeeds()
{
    HighScore_Clear();
    HighScore_Add("first", 300);
    HighScore_Add("second", 200);
    return {HighScore_Encode()};
}

void ReadHighScores(const MutatedBytes& input)
{
    HighScoreEntry table[kHighScoreCount];
    std::string reason;
    HighScore_Decode(input, table, &reason);
}

std::vector<MutatedBytes> MappingSeeds()
{
    return {Text("03000000de280000ff11000001000000,Test Pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,dpup:h0.1,"
                 "lefttrigger:+a4,righttrigger:-a5~,platform:Linux,\n# comment\n"
                 "05000000de280000ff11000002000000,Other,a:b10,back:b6,guide:b8,start:b7,platform:Linux,\n")};
}

void ReadMappings(const MutatedBytes& input)
{
    GamepadMapping_AddDatabase(reinterpret_cast<const char*>(input.data()), input.size());
    GamepadMapping_FreeDatabase();
}

// Vector sprite payloads (as ".tbs" files hold them) in the formats that
// differ: with and without fringes, bitmaps inline or by page entry.
std::vector<MutatedBytes> VectorSeeds()
{
    std::vector<MutatedBytes> seeds;
    for (int32_t version : {4, 6, 8}) {
        VectorArt art = Hostile_VectorArt();
        art.version = version;
        seeds.push_back(VectorArt_Payload(art));
    }
    return seeds;
}

void ReadVector(const MutatedBytes& input)
{
    CSprite sprite;
    const char* error = nullptr;
    sprite.ReadData(input.data(), input.size(), 1, 2, &error);
}

// --- font files ---------------------------------------------------------------------------------

// A face from the system's font package (the one the game's fonts come from).
std::vector<MutatedBytes> FontFileSeeds() { return {ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")}; }

// The file added as a font in the running game, measured, drawn (its glyphs
// rasterised into the cache) and deleted.
void ReadFontFile(const MutatedBytes& input)
{
    WriteBytes(SavesFolder() + "hostile.ttf", input);
    RValue name;
    RValue_InitUnset(&name);
    RValue_SetString(&name, "hostile.ttf");
    const RValue font = CallBuiltin("font_add", nullptr, {name, Num(14), Num(0), Num(0), Num(32), Num(127)});
    if (RValue_GetReal(&font) >= 0) {
        RValue text;
        RValue_InitUnset(&text);
        RValue_SetString(&text, "Wg{|}~ Hostile 0123 AV To");
        CallBuiltin("draw_set_font", nullptr, {font});
        CallBuiltin("string_width", nullptr, {text});
        CallBuiltin("draw_text", nullptr, {Num(4), Num(4), text});
        CallBuiltin("draw_text_transformed", nullptr, {Num(8), Num(8), text, Num(2), Num(2), Num(30)});
        CallBuiltin("font_delete", nullptr, {font});
        RValue_FreeIfRef(&text);
    }
    RValue_FreeIfRef(&name);
}

// --- audio ------------------------------------------------------------------------------------

// A mixing-library context on a null device whose thread never starts, and the
// audio front end on it, once per child.
void StartAudio()
{
    auto* device = new ALCdevice_null();
    device->format = AL_FORMAT_STEREO16;
    ConfigureDeviceChannelLayout(device);
    alcMakeContextCurrent(alcCreateContext(device));
    Audio_Init();
}

void StopAudio() { Audio_Shutdown(); }

std::vector<MutatedBytes> WavSeeds()
{
    MutatedBytes listed = Wav_Make(2, 11025, 16, MutatedBytes(40, 0x22));
    // A LIST chunk of odd size with its pad byte between "fmt " and "data".
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    listed.insert(listed.begin() + 36, std::begin(list), std::end(list));
    return {Wav_Make(1, 22050, 16, MutatedBytes(64, 0x10)), Wav_Make(2, 8000, 8, MutatedBytes(33, 0x80)), listed};
}

void ReadWav(const MutatedBytes& input)
{
    ALuint buffer = Audio_MakeWavBuffer(input.data(), uint32_t(input.size()));
    if (buffer != 0)
        alDeleteBuffers(1, &buffer);
}

// Tones the encoder program makes (the runner's decoder is all this binary has).
MutatedBytes OggTone(int rate, int channels, int frames)
{
    char folder[] = "/tmp/hostile_ogg_XXXXXX";
    const std::string path = std::string(mkdtemp(folder) != nullptr ? folder : "/tmp") + "/tone.ogg";
    const std::string command = std::string(MKOGG_PATH) + " " + path + " " + std::to_string(rate) + " " +
                                std::to_string(channels) + " " + std::to_string(frames) + " 440";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    MutatedBytes bytes{std::istreambuf_iterator<char>(in), {}};
    std::remove(path.c_str());
    std::remove(folder);
    return bytes;
}

std::vector<MutatedBytes> OggSeeds() { return {OggTone(22050, 1, 3000), OggTone(44100, 2, 2000)}; }

void ReadOgg(const MutatedBytes& input)
{
    cAudio_Sound sound;
    sound.compressed = true;
    sound.compressedData = input.data();
    sound.compressedSize = uint32_t(input.size());
    if (const ALuint buffer = DecompressOgg(&sound)) {
        BufferSetOwnsData(buffer);
        sound.buffer = int32_t(buffer); // deleted with the record
    }
}

// The bytes as a compressed sound in a looping sync group: started, mixed
// through a few passes on this thread, destroyed.
void PlaySyncGroup(const MutatedBytes& input)
{
    cAudio_Sound sound;
    sound.compressed = true;
    sound.compressedData = input.data();
    sound.compressedSize = uint32_t(input.size());
    g_OggPollingMode = true;
    const int32_t group = g_OggAudio.CreateSyncGroup(true);
    g_OggAudio.PlayInSyncGroup(&sound, group);
    g_OggAudio.PlayInSyncGroup(&sound, group);
    g_OggAudio.SyncGroupCommand(group, SYNC_CMD_START);
    ALCdevice_struct* device = alcGetCurrentContext()->device;
    std::vector<int16_t> out(2 * 8192);
    for (int pass = 0; pass < 4; ++pass) {
        g_OggAudio.UpdateSyncGroups();
        MixDeviceBuffer(device, out.data(), 8192, true);
        AdvancePlayingSources(device, 8192);
        g_OggAudio.GetSyncGroupPosition(group);
    }
    g_OggAudio.DestroySyncGroup(group);
}

// Two groups; assets 1 (WAV) and 2 (Ogg decoded on load) belong to group 1,
// whose file holds their bytes as entries 0 and 1.
void StartAudioGroups()
{
    StartAudio();
    g_AudioAssets.SetLength(3);
    for (int32_t i = 0; i < 3; ++i) {
        auto* sound = new cAudio_Sound();
        sound->group = i == 0 ? 0 : 1;
        sound->audoIndex = i - 1;
        sound->decompressOnLoad = i == 2;
        g_AudioAssets.Set(i, sound);
    }
    static const uint32_t kTwoGroups[] = {2, 0, 0};
    GameDataImage none;
    AudioGroup_Load(GameDataSpan{reinterpret_cast<const uint8_t*>(kTwoGroups), sizeof kTwoGroups}, none);
    AudioGroup_CollectSounds();
}

void StopAudioGroups() { StopAudio(); }

std::vector<MutatedBytes> AudioGroupSeeds()
{
    GameProject p;
    p.audioGroups = {std::string("audiogroup_default"), std::string("music")};
    SoundRecord wav;
    wav.group = 1;
    wav.bytes = Wav_Make(2, 22050, 8, MutatedBytes(32, 0x80));
    SoundRecord ogg;
    ogg.group = 1;
    ogg.kind = 103;
    ogg.bytes = OggTone(22050, 1, 2000);
    p.sounds = {wav, ogg};
    return {AudioGroupFile_Build(p, 1)};
}

// Loads group 1 from the bytes, waits for the load thread, plays what it
// prepared for a block, then unloads.
void ReadAudioGroup(const MutatedBytes& input)
{
    auto* bytes = static_cast<uint8_t*>(Memory_Alloc(std::max<size_t>(input.size(), 1), MEM_HERE, false));
    std::memcpy(bytes, input.data(), input.size());
    if (!AudioGroup_StartLoadFrom(1, bytes, int(input.size()), "audiogroup1.dat"))
        return;
    while (AudioGroup_GetState(1) != AUDIOGROUP_LOADED) {
        AudioGroup_Tick();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    SoundPlayRequest request;
    SoundPlayRequest_InitPlain(&request, 2, 1.0f, false);
    Audio_PlayVoice(request);
    std::vector<int16_t> out(2 * 256);
    MixDeviceBuffer(alcGetCurrentContext()->device, out.data(), 256, true);
    AdvancePlayingSources(alcGetCurrentContext()->device, 256);
    AudioGroup_Unload(1);
    while (AudioGroup_GetState(1) != AUDIOGROUP_UNLOADED)
        Audio_Tick();
}

} // namespace

VectorArt Hostile_VectorArt()
{
    VectorArt art;
    art.jpegTables = {0xFF, 0xD8, 0xFF, 0xD9, 1};
    VectorArtItem shape;
    shape.id = 7;
    VectorArtSubshape sub;
    VectorArtFill solid;
    solid.colour = 0xFF3366CCu;
    VectorArtFill linear;
    linear.type = 2;
    linear.stops = {{0, 0xFF0000FFu}, {128, 0x80FFFFFFu}, {255, 0xFF00FF00u}};
    VectorArtFill radial = linear;
    radial.gradientKind = 1;
    VectorArtFill bitmap;
    bitmap.type = 3;
    bitmap.bitmapId = 3;
    sub.fills = {solid, linear, radial, bitmap};
    sub.lines = {0xFFFFFFFFu};
    for (int32_t f = 0; f < 4; ++f) {
        VectorArtPath path;
        path.fill = f;
        path.line = f == 0 ? 0 : -1;
        path.fillVerts = {0, 0, 200, 0, 0, 200};
        path.fillTris = {0, 1, 2};
        path.fillEdges = {0, 1, 1, 2};
        path.fillOffsets = {-1, -1, 1, -1, -1, 1};
        path.lineVerts = {0, 0, 20, 0, 0, 20};
        path.lineTris = {0, 1, 2};
        path.lineEdges = {0, 2};
        path.lineOffsets = {0, 1, 1, 0, 1, 1};
        sub.paths.push_back(path);
    }
    shape.subshapes = {sub};
    VectorArtItem raw;
    raw.type = 2;
    raw.id = 3;
    raw.bitmapKind = 6;
    raw.width = raw.height = 2;
    raw.data = std::vector<uint8_t>(16, 0x7F);
    VectorArtItem palette = raw;
    palette.id = 4;
    palette.bitmapKind = 5;
    palette.data = {0, 1, 0, 0, 1, 0, 0, 0};
    palette.palette = {1, 2, 3, 255, 4, 5, 6, 255};
    art.items = {raw, palette, shape};
    art.bounds = {0, 200, 0, 200};
    VectorArtFrame frame;
    frame.bounds = art.bounds;
    VectorArtObject mask;
    mask.item = 2;
    mask.depth = 1;
    mask.clipDepth = 3;
    VectorArtObject clipped = mask;
    clipped.depth = 2;
    clipped.clipDepth = 0;
    clipped.multiply = {128, 256, 256, 200};
    clipped.add = {10, 0, -10, 0};
    frame.objects = {mask, clipped};
    art.frames = {frame, frame};
    art.maskWidth = art.maskHeight = 10;
    art.masks = {std::vector<std::string>(10, "##....####")};
    return art;
}

// --- the seed game ---------------------------------------------------------------------------------

namespace {

// An atlas text and a skeleton JSON text using every attachment kind
// (unweighted and weighted vertices) and timeline kind.
std::pair<std::string, std::string> SkeletonSeedTexts()
{
    const std::string atlas = "\nhero.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                              "arm\n  rotate: false\n  xy: 0, 0\n  size: 32, 16\n  orig: 34, 18\n  offset: 1, 1\n"
                              "  index: -1\nskin\n  rotate: true\n  xy: 32, 0\n  size: 16, 8\n  orig: 16, 8\n"
                              "  offset: 0, 0\n  index: 2\n";
    const std::string json = R"({"skeleton": {"spine": "3.8.99", "width": 40, "height": 20},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 20, "rotation": 5,
            "scaleX": 1.5, "shearY": 3, "transform": "onlyTranslation"},
           {"name": "hand", "parent": "arm", "x": 20}],
 "slots": [{"name": "arm", "bone": "arm", "attachment": "arm", "color": "ff8000ff", "dark": "102030",
            "blend": "additive"},
           {"name": "skin", "bone": "hand", "attachment": "skin"},
           {"name": "box", "bone": "arm", "attachment": "box"},
           {"name": "clip", "bone": "root", "attachment": "clip"}],
 "skins": [{"name": "default", "attachments": {
   "arm": {"arm": {"x": 16, "rotation": 10, "width": 32, "height": 16, "color": "ffffff80"},
           "tip": {"type": "point", "x": 3}},
   "skin": {"skin": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 2], "hull": 3,
                     "vertices": [2, 1, 0, 0, 0.5, 2, 1, 1, 0.5, 1, 2, 5, 5, 1, 1, 1, 0, 0, 1]}},
   "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 10, 0, 5, 5]}},
   "clip": {"clip": {"type": "clipping", "end": "box", "vertexCount": 3, "vertices": [0, 0, 9, 0, 0, 9]},
            "path": {"type": "path", "vertexCount": 2, "vertices": [0, 0, 4, 4]}}}},
   {"name": "alt", "attachments": {"arm": {"arm": {"path": "skin", "width": 16, "height": 8}}}}],
 "events": {"hit": {"int": 3, "float": 0.5, "string": "ouch"}},
 "animations": {"wave": {
   "bones": {"arm": {"rotate": [{"time": 0, "angle": 0, "curve": [0.2, 0, 0.8, 1]}, {"time": 1, "angle": 270}],
                     "translate": [{"time": 0, "x": 1, "y": 2, "curve": "stepped"}, {"time": 0.5, "x": 3}],
                     "scale": [{"time": 0, "x": 2, "y": 2, "curve": 0.25, "c2": 0, "c3": 0.75, "c4": 1}, {"time": 1}],
                     "shear": [{"time": 0.2, "x": 4}]}},
   "slots": {"arm": {"attachment": [{"time": 0.5, "name": null}, {"time": 0.75, "name": "arm"}],
                     "color": [{"time": 0, "color": "ff0000ff"}, {"time": 1, "color": "00ff0080"}]}},
   "events": [{"time": 0.5, "name": "hit", "float": 1.5}, {"time": 1, "name": "hit", "string": "again"}],
   "drawOrder": [{"time": 0.25, "offsets": [{"slot": "arm", "offset": 2}]}, {"time": 0.8}]}}})";
    return {atlas, json};
}

} // namespace

GameProject Hostile_SeedGame(uint8_t version)
{
    GameProject p;
    HeaderRecord& h = p.header;
    h.version = version;
    h.gameName = "hostile";
    h.displayName = "Hostile";
    h.roomOrder = {0, 1};
    p.options = OptionsRecord{};
    p.options->constants = {{"@@Hostile", "1"}};
    p.options->flags |= uint64_t(1) << 2; // audio groups from the game data

    CodeProject& c = p.code;
    c.strings = {"first string"};
    c.features = {{"feature_a"}};
    c.scripts = {{{"scr_first", 0}}, {{"scr_second", 1}}};
    c.globalInit = {0};
    c.gameEnd = {1};
    constexpr uint32_t kPushV = 0x45050000, kCallI = 0x59020000;
    // A function reference names the call's operand in the new format, the call itself in the old.
    const uint32_t call = version >= 15 ? 1 : 0;
    CodeRecord a{"gml_Script_scr_first", {kPushV, 0, kPushV, 0, kCallI, 0}, 1, 1, {}};
    a.references = {{0, "score", false, 0x60000000}, {2, "lives"}, {4 + call, "show_message", true}};
    CodeRecord b{"gml_Object_o_hero_Create_0", {kPushV, 0, kCallI, 0}, 0, 0, {}};
    b.references = {{0, "score", false, 0x60000000}, {2 + call, "scr_first", true}};
    c.entries = {a, b};
    c.variables = VariablesRecord{2, 1, 0, {{"score", -1, 0}, {"lives", -1, 1}, {"speed_x", -6, 0}}};
    c.functions = FunctionsRecord{{"show_message", "scr_first"}, {{"gml_Script_scr_first", {"i"}}}};
    c.texturePages = {{0, 0, 32, 32, 0, MutatedBytes{'Q', 'O', 'I', 'F', 0, 0, 0, 1}, 0},
                      {1, 0, 16, 16, 1, std::nullopt, 0}};
    c.texturePageEntries = {{{0, 0, 16, 16, 0, 0, 16, 16, 16, 16}, 0}, {{16, 0, 16, 16, 0, 0, 16, 16, 16, 16}, 0},
                            {{0, 16, 32, 16, 0, 0, 32, 16, 32, 16}, 0}, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16}, 1}};
    c.textureGroups = TextureGroupsRecord{1, {{"Default", std::nullopt, std::nullopt, 0, {0}, {0}, {0}, {0}},
                                              {"extra", std::string("tex"), std::string(".png"), 1, {1}, {}, {}, {}}}};
    c.embeddedImages = {{"fallbacktexture_main", 0}};

    SpriteRecord sprite;
    sprite.name = "spr_hero";
    sprite.frames = {0, 1};
    sprite.masks = {SpriteMask_FromRows(std::vector<std::string>(16, "################"))};
    sprite.nineSlice = std::array<int32_t, 10>{2, 2, 2, 2, 1, 0, 0, 0, 0, 0};
    SpriteRecord box = sprite;
    sprite.sequenceRecord = SequenceRecord_EveryTrackKind();
    box.name = "spr_box";
    box.collisionKind = 2;
    box.extended = false;
    box.masks.clear();
    SpriteRecord vector;
    vector.name = "spr_vector";
    vector.kind = 1;
    vector.payload = VectorArt_SpritePayload(Hostile_VectorArt());
    SpriteRecord skeleton;
    skeleton.name = "spr_skeleton";
    skeleton.kind = 2;
    const auto [atlas, json] = SkeletonSeedTexts();
    skeleton.payload = SkeletonPayload_Make(json, atlas, {{64, 32}});
    p.sprites = {sprite, box, vector, skeleton};

    BackgroundRecord tiles;
    tiles.name = "bg_tiles";
    tiles.texturePageEntry = 3;
    tiles.tileCount = 2;
    tiles.framesPerTile = 2;
    tiles.frames = {0, 1, 1, 0};
    tiles.frameTime = 100000;
    p.backgrounds = {tiles};

    FontRecord font;
    font.name = "fnt_main";
    font.entry = 2;
    FontGlyphRecord glyph;
    glyph.ch = 'a';
    glyph.width = 5;
    glyph.height = 8;
    glyph.shift = 6;
    glyph.kerning = {{'b', -1}};
    FontGlyphRecord space = glyph;
    space.ch = ' ';
    space.kerning.clear();
    font.glyphs = {space, glyph};
    p.fonts = {font};

    SoundRecord sound;
    sound.name = "snd_hit";
    sound.fileName = "hit.wav";
    sound.bytes = Wav_Make(1, 22050, 16, MutatedBytes(64, 0x10));
    SoundRecord streamed;
    streamed.name = "snd_music";
    streamed.kind = 100;
    streamed.fileName = "music.ogg";
    SoundRecord grouped;
    grouped.name = "snd_theme";
    grouped.group = 1;
    grouped.bytes = Wav_Make(2, 22050, 8, MutatedBytes(32, 0x80));
    p.sounds = {sound, streamed, grouped};
    p.audioGroups = {std::string("audiogroup_default"), std::string("music")};

    PathRecord path;
    path.name = "pth_loop";
    path.kind = 1;
    path.closed = 1;
    path.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
    p.paths = {path};

    TimelineRecord timeline;
    timeline.name = "tl_intro";
    timeline.moments = {{0, 0}, {30, 1}, {60, std::nullopt}};
    p.timelines = {timeline};

    AnimCurveRecord curve;
    curve.name = "ac_ease";
    curve.channels = {{"x", 2, 16, {{0, 0, 0, 0, 0.1f, 0.2f}, {1, 1, -0.1f, 0, 0, 0}}}};
    p.curves = {curve};
    SequenceRecord emptySlot;
    emptySlot.emptySlot = true;
    p.sequences = {SequenceRecord_EveryTrackKind(), emptySlot};

    ParticleEmitterRecord spark;
    spark.name = "pe_spark";
    spark.mode = 1;
    spark.number = 5;
    p.particleEmitters = {spark, spark};
    p.particleSystems = {ParticleSystemRecord{"ps_sparks", 4, 4, 0, {1, 0}}};

    ObjectRecord hero;
    hero.name = "o_hero";
    hero.sprite = 0;
    hero.events.resize(4);
    hero.events[0] = {{0, 1}};    // Create
    hero.events[3] = {{0, 0}};    // Step
    ObjectRecord child = hero;
    child.name = "o_child";
    child.parent = 0;
    child.usesPhysics = true;
    child.vertices = {{0, 0}, {8, 0}, {8, 8}};
    p.objects = {hero, child};

    RoomRecord first;
    first.name = "r_first";
    first.flags = 1;
    first.views = {RoomViewEntry{}};
    first.views[0].visible = true;
    first.views[0].objectFollowed = 0;
    first.backgrounds = {RoomBackgroundEntry{}};
    first.instances = {RoomInstanceEntry{}, RoomInstanceEntry{}};
    first.instances[1].objectIndex = 1;
    first.instances[1].id = 100002;
    first.instances[1].creationCode = 0;
    first.tiles = {RoomTileEntry{}};
    RoomLayerRecord instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {100001, 100002};
    RoomLayerRecord assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = RoomLayerRecord::Assets;
    assets.tiles = {RoomTileEntry{}};
    assets.sprites = {LayerSpriteEntry{"graphic_1"}};
    RoomLayerRecord map;
    map.name = "Tiles";
    map.id = 3;
    map.type = RoomLayerRecord::Tilemap;
    map.tileset = 0;
    map.tilemapWidth = 3;
    map.tilemapHeight = 2;
    map.cells = {0, 1, 2, 1, 0, 0x10000001};
    RoomLayerRecord background;
    background.name = "Background";
    background.id = 4;
    background.type = RoomLayerRecord::Background;
    background.background.sprite = 1;
    RoomLayerRecord effect;
    effect.name = "Effect";
    effect.id = 5;
    effect.type = RoomLayerRecord::Effect;
    effect.effectType = "_filter_tintfilter";
    effect.effectParams = {{1, "g_TintCol", std::string("#FF00FF00")}};
    first.layers = {instances, assets, map, background, effect};
    ShaderResourceRecord shader;
    shader.name = "sh_tint";
    shader.vertexSource = "attribute vec3 in_Position;\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n";
    shader.fragmentSource = "void main() { gl_FragColor = vec4(1.0); }\n";
    shader.attributes = {"in_Position"};
    ShaderResourceRecord extended = shader;
    extended.name = "sh_extended";
    extended.extendedVersion = 2;
    p.shaders = {shader, extended};

    ExtensionFunctionRecord function{"ext_add", "ext_add", 0, 11, 2, {2, 2}};
    ExtensionFileRecord library{"ext_none.so", 1, std::string("ext_init"), std::string("ext_final"), {function}};
    p.extensions = {{false, "pkg", "ext_package", "1.0.0", {library}, {{"option", "dmFsdWU=", 2}}}};

    p.effects = {{"_filter_tintfilter", R"({"name": "_filter_tintfilter", "displayname": "Tint", "type": "filter",
        "parameters": [{"name": "g_TintCol", "type": "float", "elements": 4, "defaults": [1, 0, 0, 1]}]})"}};

    p.tags = TagsRecord{1, {"enemy", "ui"}, {{AssetKey(1, 0), {"enemy"}}, {AssetKey(0, 1), {"ui", "enemy"}}}};
    p.languages = LanguagesRecord{1, {"greeting", "farewell"}, {{"English", "en", {"Hello", "Bye"}},
                                                              {"Deutsch", "de", {"Hallo", "Tschuss"}}}};

    RoomRecord second = first;
    second.name = "r_second";
    second.version = 3;
    second.persistent = true;
    second.instances.clear();
    second.layers.resize(1);
    second.layers[0].instances.clear();
    second.sequences = {0};
    // A room the load only checks: no effect parameters, no sequence list.
    // Its layers are built on first use, from the same damaged records.
    RoomRecord third = first;
    third.name = "r_third";
    third.layers.back().effectParams.clear();
    p.rooms = {first, second, third};
    p.effects = {{"_filter_tintfilter", R"({"name": "_filter_tintfilter", "type": "filter", "parameters": [
        {"name": "g_TintCol", "type": "float", "elements": 4, "defaults": [1, 0, 1, 1]},
        {"name": "g_Pattern", "type": "sampler", "elements": 1, "default": "spr_hero", "options": "repeat"}]})"}};
    return p;
}

void Hostile_InstallLoader()
{
    // No native code is linked: the game runs its byte code, which the
    // loader then reads and checks whole.
    g_ByteCodeMode = true;
    UseDummyAudio();
    // The start-up's hooks and modules, as each run's start makes them.
    App_InstallHooks();
    g_CommandLine = CommandLineSettings{};
    g_CommandLine.headless = true;
    Runner_InitModules();
    g_ValueCodeHooks.endProcess = Fuzz_End;
}

void Hostile_LoadGame(const MutatedBytes& file)
{
    // The start-up's game steps: the passes over the image and the game's
    // preparation. A file the prescan refuses leaves nothing behind (the next
    // case reads in this process); past it, a refusal shuts the modules down
    // and ends the process with exit code 1 as the runner does (a damaged
    // chunk ends it at once, through the loader's fatal path), and a game
    // that loads is shut down and the modules start again, as a relaunch
    // ("-exit") does, for the next case in this process. Images live until
    // the process ends.
    static std::vector<std::unique_ptr<uint8_t[]>> images;
    images.emplace_back(new uint8_t[file.size() + 1]);
    uint8_t* image = images.back().get();
    std::memcpy(image, file.data(), file.size());
    const uint32_t size = uint32_t(file.size());
    if (!GameData_Prescan(image, size) || !g_GameData.hasHeader) {
        BuiltinFunction_FreeTable(); // the next case's header registers them again
        return;
    }
    const bool loaded = Game_LoadChunks(image, size) && PrepareGame();
    // Each room's and sprite's first use: the layers and the sprites the
    // load only checked are built.
    for (int32_t i = 0; loaded && i < Room_Count(); ++i)
        Room_Get(i);
    for (int32_t i = 0; loaded && i < Sprite_Count(); ++i)
        Sprite_Lookup(i);
    Runner_ShutdownModules();
    if (!loaded)
        Fuzz_End(1);
    Hostile_InstallLoader();
}

// Most damaged copies keep their FORM size right, so that the damage reaches
// the chunk readers past the framing check.
void RepairFormSize(MutatedBytes& file, std::mt19937& random)
{
    if (file.size() >= 8 && random() % 8 != 0) {
        const uint32_t form = uint32_t(file.size() - 8);
        std::memcpy(file.data() + 4, &form, 4);
    }
}

// --- sequences ------------------------------------------------------------------------------------

// A file of sequence records only; the reader finds its SEQN chunk by the tag.
std::vector<MutatedBytes> SequenceSeeds()
{
    GameProject p;
    p.header.gameName = "Sequences";
    SequenceRecord nested = SequenceRecord_EveryTrackKind();
    nested.tracks.resize(1);
    SequenceRecord emptySlot;
    emptySlot.emptySlot = true;
    p.sequences = {SequenceRecord_EveryTrackKind(), emptySlot, nested};
    return {GameData_Build(p)};
}

void ReadSequences(const MutatedBytes& input)
{
    static const uint8_t kTag[4] = {'S', 'E', 'Q', 'N'};
    auto at = std::search(input.begin(), input.end(), kTag, kTag + 4);
    if (input.end() - at < 8)
        return;
    const uint32_t offset = uint32_t(at - input.begin()) + 8;
    uint32_t size;
    std::memcpy(&size, &*at + 4, 4);
    size = std::min<uint32_t>(size, uint32_t(input.size()) - offset);
    GameDataImage image;
    image.data = input.data();
    image.size = uint32_t(input.size());
    GameDataSpan chunk{input.data() + offset, size};
    // What the load took builds when first asked for: every slot is asked.
    if (Sequences_Load(chunk, image))
        for (int32_t i = 0; i < Sequence_Capacity(); ++i)
            SequenceManager_GetSequence(i);
    Sequences_FreeAll();
}

// --- skeletons ------------------------------------------------------------------------------------

// An atlas text, a byte 1, and the skeleton JSON text.
std::vector<MutatedBytes> SkeletonSeeds()
{
    const auto [atlas, json] = SkeletonSeedTexts();
    return {Text(atlas + '\x01' + json)};
}

// Reads the atlas and the skeleton, poses it through a mix of animations
// and skins, and takes its bounds and every attachment's world vertices.
void ReadSkeleton(const MutatedBytes& input)
{
    const std::string text = AsText(input);
    const size_t split = std::min(text.find('\x01'), text.size());
    CSkAtlas atlas;
    CSkSkeletonData data;
    std::string error;
    if (!SkAtlas_Read(text.data(), split, "", &atlas, &error))
        return;
    const std::string json = split < text.size() ? text.substr(split + 1) : std::string();
    if (!SkSkeletonJson_Read(json.data(), json.size(), &atlas, &data, &error))
        return;
    CSkSkeleton skeleton(&data);
    CSkAnimationStateData mixes(&data);
    mixes.defaultMix = 0.3f;
    CSkAnimationState state(&mixes);
    CSkBounds bounds;
    std::vector<float> vertices;
    for (int step = 0; step < 6; ++step) {
        if (!data.animations.empty())
            state.SetAnimation(step % 2, &data.animations[size_t(step) % data.animations.size()], step % 3 == 0);
        if (step == 3)
            state.SetEmptyAnimation(0, 0.2f);
        if (!data.skins.empty())
            skeleton.SetSkin(data.skins[size_t(step) % data.skins.size()].get());
        state.Update(0.37f);
        state.Apply(&skeleton);
        skeleton.UpdateWorldTransform();
        bounds.Update(skeleton, true);
        bounds.ContainsPoint(1, 1);
        bounds.IntersectsSegment(-5, -5, 5, 5);
        for (const SkSlot& slot : skeleton.slots)
            if (slot.attachment != nullptr) {
                vertices.resize(size_t(std::max(8, slot.attachment->worldVerticesLength)));
                SkAttachment_ComputeWorldVertices(*slot.attachment, slot, vertices.data());
            }
    }
}

// A skeleton file's three files as the running game finds them beside
// each other: the atlas text (its page named "hostile_page.raw"), a byte 1,
// the skeleton JSON, a byte 1, the page image ("RAW " header and pixels).
std::vector<MutatedBytes> SkeletonFileSeeds()
{
    auto [atlas, json] = SkeletonSeedTexts();
    atlas.replace(atlas.find("hero.png"), 8, "hostile_page.raw");
    std::vector<uint8_t> page(16 + 4 * 4 * 4, 0x80);
    const int32_t header[4] = {0, 4, 4, 0};
    std::memcpy(page.data(), header, 16);
    std::memcpy(page.data(), "RAW ", 4);
    return {Text(atlas + '\x01' + json + '\x01' + std::string(page.begin(), page.end()))};
}

// The files written into the game's folder, the skeleton added by
// sprite_add (at once) and drawn at two frames, then deleted.
void ReadSkeletonFile(const MutatedBytes& input)
{
    const std::string text = AsText(input);
    const size_t first = std::min(text.find('\x01'), text.size());
    const size_t second = first < text.size() ? std::min(text.find('\x01', first + 1), text.size()) : text.size();
    auto part = [&](size_t from, size_t to) {
        return from < to ? std::vector<uint8_t>(text.begin() + long(from), text.begin() + long(to))
                         : std::vector<uint8_t>();
    };
    WriteBytes(SavesFolder() + "hostile_skel.atlas", part(0, first));
    WriteBytes(SavesFolder() + "hostile_skel.json", part(first + 1, second));
    WriteBytes(SavesFolder() + "hostile_page.raw", part(second + 1, text.size()));
    RValue name;
    RValue_InitUnset(&name);
    RValue_SetString(&name, "hostile_skel.json");
    const RValue sprite = CallBuiltin("sprite_add", nullptr, {name, Num(1), Num(0), Num(0), Num(0), Num(0)});
    if (RValue_GetReal(&sprite) >= 0) {
        for (double frame : {0.0, 7.5})
            CallBuiltin("draw_sprite_ext", nullptr,
                        {sprite, Num(frame), Num(20), Num(20), Num(1), Num(-1), Num(30), Num(0xFFFFFF), Num(1)});
        CallBuiltin("sprite_delete", nullptr, {sprite});
    }
    RValue_FreeIfRef(&name);
}

// --- video files ------------------------------------------------------------------------------------

// A short clip: four frames of 16 x 16 and a tone, as FFmpeg's encoders write them.
std::vector<MutatedBytes> VideoSeeds()
{
    VideoClip clip;
    clip.width = clip.height = 16;
    clip.colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    clip.sampleRate = 8000;
    char folder[] = "/tmp/hostile_video_XXXXXX";
    const std::string dir = mkdtemp(folder) != nullptr ? folder : "/tmp";
    MutatedBytes bytes = Clip_Bytes(dir + "/clip.mkv", clip);
    std::remove(folder);
    return {bytes};
}

// The file as the player's thread reads it: every item decoded, each frame
// converted to RGBA, until the end or an error.
void ReadVideo(const MutatedBytes& input)
{
    FILE* file = fmemopen(const_cast<uint8_t*>(input.data()), input.size(), "rb");
    if (file == nullptr)
        return;
    PlatformMediaInfo info;
    std::string why;
    PlatformMedia* media = PlatformMedia_Open(file, &info, &why);
    if (media == nullptr)
        return;
    std::vector<uint8_t> rgba(size_t(info.width) * size_t(info.height) * 4);
    PlatformMediaOutput out;
    for (int items = 0; items < 4096; ++items) {
        const PlatformMediaItem item = PlatformMedia_Next(media, &out);
        if (item == MEDIA_ITEM_END || item == MEDIA_ITEM_ERROR)
            break;
        if (item == MEDIA_ITEM_VIDEO)
            Video_ConvertYUY2(out.yuy2.data(), out.yuy2.size(), info.width, info.height,
                              ((info.width + 1) & ~1) * 2, rgba.data());
        if (items == 2 && info.seekable) // once back to the start, as a loop does
            PlatformMedia_Seek(media, 0);
    }
    PlatformMedia_Close(media);
}

const std::vector<FuzzTarget>& Hostile_Targets()
{
    static const std::vector<FuzzTarget> targets = {
        {"gamedata", GameDataSeeds, Hostile_LoadGame, true, Hostile_InstallLoader, Runner_ShutdownModules,
         RepairFormSize},
        {"saved_game", SavedGameSeeds, LoadSavedGame, true, StartSavesGame, StopSavesGame},
        {"ds_text", DsTextSeeds, ReadDsText},
        {"zip", ZipSeeds, ReadZip},
        {"json", JsonSeeds, ReadJson},
        {"json_reader", JsonReaderSeeds, CompareJsonReader},
        {"debugger", DebuggerSeeds, ReadDebugRequest, false, StartDebugger},
        {"ini", IniSeeds, ReadIni},
        {"csv", CsvSeeds, ReadCsv},
        {"buffer", BufferSeeds, ReadBuffer},
        {"hiscore", HighScoreSeeds, ReadHighScores},
        {"gamepad_mapping", MappingSeeds, ReadMappings},
        {"input_record", InputRecordSeeds, ReadInputRecord},
        {"input_capture", InputCaptureSeeds, ReadInputCapture, true, StartSavesGame, StopSavesGame},
        {"vector_sprite", VectorSeeds, ReadVector},
        {"font_file", FontFileSeeds, ReadFontFile, true, StartSavesGame, StopSavesGame},
        {"sequence", SequenceSeeds, ReadSequences},
        {"skeleton", SkeletonSeeds, ReadSkeleton},
        {"skeleton_file", SkeletonFileSeeds, ReadSkeletonFile, true, StartSavesGame, StopSavesGame},
        {"wav", WavSeeds, ReadWav, false, StartAudio, StopAudio},
        {"ogg", OggSeeds, ReadOgg, false, StartAudio, StopAudio},
        {"sync_group", OggSeeds, PlaySyncGroup, false, StartAudio, StopAudio},
        {"audiogroup", AudioGroupSeeds, ReadAudioGroup, false, StartAudioGroups, StopAudioGroups},
        {"bytecode", Hostile_ByteCodeSeeds, Hostile_RunByteCode, true, Hostile_StartByteCode, Hostile_StopByteCode},
        {"video", VideoSeeds, ReadVideo},
        Hostile_NetTarget(),
    };
    return targets;
}

const FuzzTarget& Hostile_Target(const char* name)
{
    for (const FuzzTarget& t : Hostile_Targets())
        if (std::strcmp(t.name, name) == 0)
            return t;
    std::abort();
}
