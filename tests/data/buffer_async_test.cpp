#include "ds_support.h"
#include "sandbox_support.h"

#include "core/async_queue.h"
#include "data/async_request.h"
#include "data/buffer_async.h"
#include "data/buffer_registry.h"

#include <cstdio>
#include <map>

namespace {

// An asynchronous event as the objects would see it: its subtype and the
// keys and values of its async_load map (numbers printed with %g).
struct SeenEvent {
    int32_t subtype;
    int32_t map;
    std::map<std::string, std::string> values;
};
std::vector<SeenEvent> g_Seen;

std::string ValueText(const RValue& v)
{
    if (RValue_Kind(&v) == KIND_STRING)
        return RValue_StringText(&v);
    char text[32];
    std::snprintf(text, sizeof text, "%g", v.real);
    return text;
}

// Stands in for the event pass: the queue calls it with async_load set.
void RecordEvent(int32_t, int32_t subtype)
{
    SeenEvent seen{subtype, g_AsyncLoad, {}};
    if (const CDS_Map* map = g_DSMaps.Get(g_AsyncLoad))
        map->ForEach([&seen](const DS_MapEntry& e) { seen.values[RValue_StringText(&e.key)] = ValueText(e.value); });
    g_Seen.push_back(seen);
}

std::map<std::string, std::string> SaveLoadMap(double id, int status)
{
    return {{"id", ValueText(DsValue(id).v)}, {"status", std::to_string(status)}, {"error", "0"}};
}

// The buffer and container built-ins over a game folder and a save area,
// with the asynchronous phase's events recorded.
class BufferAsync : public DsTest, protected SandboxFolders {
protected:
    void SetUp() override
    {
        MakeFolders();
        Buffer_Init();
        AsyncRequest_Init();
        g_AsyncQueueHooks.sequencesPerformEvent = RecordEvent;
        g_Seen.clear();
    }
    void TearDown() override
    {
        while (g_pHttpHead != nullptr)
            HttpRequest_Remove(g_pHttpHead);
        BufferAsync_Reset();
        Buffer_DeleteAll();
        g_AsyncQueueHooks = {};
        RemoveFolders();
    }

    // A new buffer holding the bytes (used size = their count).
    static int NewBuffer(const std::string& bytes, int type = BUFFER_GROW, int size = -1)
    {
        const int id = Buffer_Create(size < 0 ? static_cast<int>(bytes.size()) : size, type, 1);
        Buffer_WriteBytesByIndex(id, bytes.data(), static_cast<int>(bytes.size()));
        return id;
    }
    static std::string Used(int id)
    {
        const Buffer_Standard* b = Buffer_Get(id);
        return std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->usedSize));
    }
    static std::string Block(int id)
    {
        const Buffer_Standard* b = Buffer_Get(id);
        return std::string(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->size));
    }
    static double Number(const char* name, std::initializer_list<DsValue> args) { return Call(name, args).Real(); }
    // One pass of the asynchronous phase; the events it delivered.
    static std::vector<SeenEvent> Pass()
    {
        g_Seen.clear();
        Async_DispatchQueue();
        return g_Seen;
    }
};

TEST_F(BufferAsync, ASaveOutsideAGroupGoesToDefaultWhenThePhaseRuns)
{
    const int b = NewBuffer("hello");
    const double id = Number("buffer_save_async", {b, "one.bin", 0, -1});
    EXPECT_GE(id, 0);
    EXPECT_FALSE(File_Exists(save_ + "/default/one.bin")); // nothing before the phase
    Buffer_Get(b)->data[0] = 'J';                         // the bytes were taken at the call

    const std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, kAsyncSaveLoadEvent);
    EXPECT_EQ(events[0].values, SaveLoadMap(id, 1));
    EXPECT_EQ(ReadAll(save_ + "/default/one.bin"), "hello");
    EXPECT_EQ(g_DSMaps.Get(events[0].map), nullptr); // the map went after the event
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_TRUE(Pass().empty());
}

TEST_F(BufferAsync, GroupSavesShareOneRequestAndTheirFolder)
{
    const int a = NewBuffer("first"), b = NewBuffer("second"), c = NewBuffer("0123456789");
    Call("buffer_async_group_begin", {"slot1"});
    EXPECT_EQ(Number("buffer_save_async", {a, "a.bin", 0, -1}), -1);
    EXPECT_EQ(Number("buffer_save_async", {b, "b.bin", 0, -1}), -1);
    // The same file twice: the first call's bytes stay (the most recent call is written first).
    EXPECT_EQ(Number("buffer_save_async", {a, "same.bin", 0, -1}), -1);
    EXPECT_EQ(Number("buffer_save_async", {b, "same.bin", 0, -1}), -1);
    // Offsets clamp to the used bytes; a negative or long size takes the rest.
    struct Region {
        const char* file;
        int offset, size;
        const char* bytes;
    } regions[] = {
        {"r0", 0, -1, "0123456789"}, {"r1", 2, 3, "234"}, {"r2", -4, 2, "01"},
        {"r3", 7, 100, "789"},       {"r4", 12, 1, ""},  {"r5", 4, 0, ""},
    };
    for (const Region& r : regions)
        Call("buffer_save_async", {c, r.file, r.offset, r.size});
    EXPECT_TRUE(Pass().empty()); // nothing queued before the group ends
    const double id = Number("buffer_async_group_end", {});
    EXPECT_GE(id, 0);

    const std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, SaveLoadMap(id, 1));
    EXPECT_EQ(ReadAll(save_ + "/slot1/a.bin"), "first");
    EXPECT_EQ(ReadAll(save_ + "/slot1/b.bin"), "second");
    EXPECT_EQ(ReadAll(save_ + "/slot1/same.bin"), "first");
    for (const Region& r : regions) {
        EXPECT_TRUE(File_Exists(save_ + "/slot1/" + r.file)) << r.file;
        EXPECT_EQ(ReadAll(save_ + "/slot1/" + r.file), r.bytes) << r.file;
    }
    // The group closed: a new one opens.
    Call("buffer_async_group_begin", {"slot2"});
    EXPECT_EQ(Raised("buffer_async_group_end", {}), "no content in group to save");
}

TEST_F(BufferAsync, SavedFilesLoadBackThroughTheEvent)
{
    Call("buffer_async_group_begin", {"round"});
    Call("buffer_save_async", {NewBuffer("abcdef"), "x.bin", 0, -1});
    Call("buffer_save_async", {NewBuffer("XY"), "y.bin", 0, -1});
    Call("buffer_async_group_end", {});
    ASSERT_EQ(Pass().size(), 1u);

    const int grow = NewBuffer("", BUFFER_GROW, 1);
    const int fixed = NewBuffer("........", BUFFER_FIXED);
    const int small = NewBuffer("...", BUFFER_FIXED);
    const int tail = NewBuffer("------", BUFFER_FIXED);
    Call("buffer_async_group_begin", {"round"});
    EXPECT_EQ(Number("buffer_load_async", {grow, "x.bin", 0, -1}), -1);
    EXPECT_EQ(Number("buffer_load_async", {fixed, "y.bin", 3, -1}), -1);
    EXPECT_EQ(Number("buffer_load_async", {small, "x.bin", 0, -1}), -1); // only what fits
    EXPECT_EQ(Number("buffer_load_async", {tail, "x.bin", 1, 2}), -1);   // the count asked for
    // A buffer with a load pending cannot go.
    EXPECT_EQ(Raised("buffer_delete", {grow}), "Cannot delete buffer, it's in use by 1 others");
    const double id = Number("buffer_async_group_end", {});

    const std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, kAsyncSaveLoadEvent);
    EXPECT_EQ(events[0].values, SaveLoadMap(id, 1));
    EXPECT_EQ(Used(grow), "abcdef");
    EXPECT_EQ(Block(fixed), "...XY...");
    EXPECT_EQ(Block(small), "abc");
    EXPECT_EQ(Block(tail), "-ab---");
    for (int b : {grow, fixed, small, tail})
        EXPECT_EQ(Buffer_Get(b)->useCount, 0);
    Call("buffer_delete", {grow});
    EXPECT_EQ(Buffer_Get(grow), nullptr);

    // A single load tries "default/<name>", then the name alone, from the
    // save area first, then from the game folder.
    WriteAll(game_ + "/bundled.bin", "from game");
    WriteAll(save_ + "/default/mine.bin", "from save");
    const int one = NewBuffer("", BUFFER_GROW, 1), two = NewBuffer("", BUFFER_GROW, 1);
    Call("buffer_load_async", {one, "bundled.bin", 0, -1});
    Call("buffer_load_async", {two, "mine.bin", 0, -1});
    ASSERT_EQ(Pass().size(), 2u);
    EXPECT_EQ(Used(one), "from game");
    EXPECT_EQ(Used(two), "from save");
}

TEST_F(BufferAsync, FailedFilesGiveStatusZeroAndTouchNothing)
{
    // A missing file: status 0, the buffer as it was, deletable after the event.
    const int b = NewBuffer("keep", BUFFER_GROW);
    const double id = Number("buffer_load_async", {b, "missing.bin", 0, -1});
    std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, SaveLoadMap(id, 0));
    EXPECT_EQ(Used(b), "keep");
    Call("buffer_delete", {b});
    EXPECT_EQ(Buffer_Get(b), nullptr);

    // A save that would leave the save area writes nothing; the other file of
    // the group is still written, and the request reports 0.
    const int c = NewBuffer("data");
    Call("buffer_async_group_begin", {"g"});
    Call("buffer_save_async", {c, "../../../../escape.bin", 0, -1});
    Call("buffer_save_async", {c, "fine.bin", 0, -1});
    const double group = Number("buffer_async_group_end", {});
    events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, SaveLoadMap(group, 0));
    EXPECT_EQ(ReadAll(save_ + "/g/fine.bin"), "data");
    EXPECT_FALSE(File_Exists(root_ + "/escape.bin"));
    EXPECT_FALSE(File_Exists(root_ + "/../escape.bin"));

    // A group name that would climb out of the save area gives no folder:
    // the file lands in the save area itself.
    Call("buffer_async_group_begin", {".."});
    Call("buffer_save_async", {c, "up.bin", 0, -1});
    Call("buffer_async_group_end", {});
    ASSERT_EQ(Pass().size(), 1u);
    EXPECT_EQ(ReadAll(save_ + "/up.bin"), "data");
    EXPECT_FALSE(File_Exists(root_ + "/xdg/up.bin"));

    // A file that cannot be written (a folder stands there) stays as it was.
    Directory_Create(save_ + "/default/taken.bin");
    Call("buffer_save_async", {c, "taken.bin", 0, -1});
    events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values.at("status"), "0");
    EXPECT_TRUE(Directory_Exists(save_ + "/default/taken.bin"));
}

TEST_F(BufferAsync, MisuseRaisesScriptErrors)
{
    const int b = NewBuffer("x");
    EXPECT_EQ(Raised("buffer_save_async", {7, "f", 0, -1}), "Illegal Buffer Index 7");
    EXPECT_EQ(Raised("buffer_load_async", {-1, "f", 0, -1}), "Illegal Buffer Index -1");
    EXPECT_EQ(Raised("buffer_async_group_end", {}), "no matching buffer_group_begin");
    for (const char* name : {"a b", "a\tb", "a\rb", "a\nb", "a/b", "a\\b"}) {
        EXPECT_EQ(Raised("buffer_async_group_begin", {name}),
                  "Group name should not contain whitespace or slash characters.")
            << name;
        EXPECT_EQ(Raised("buffer_async_group_end", {}), "no matching buffer_group_begin"); // still closed
    }
    Call("buffer_async_group_begin", {"g"});
    EXPECT_EQ(Raised("buffer_async_group_begin", {"h"}), "only one buffer group at a time");
    EXPECT_EQ(Raised("buffer_async_group_end", {}), "no content in group to save");
    EXPECT_EQ(Raised("buffer_async_group_begin", {"h"}), "only one buffer group at a time"); // left open

    // Saves and loads do not mix in one group, in either order.
    Call("buffer_save_async", {b, "s", 0, -1});
    EXPECT_EQ(Raised("buffer_load_async", {b, "s", 0, -1}), "mixing async save and loads in the same group");
    EXPECT_EQ(Buffer_Get(b)->useCount, 0);
    Call("buffer_async_group_end", {});
    Call("buffer_async_group_begin", {"g"});
    Call("buffer_load_async", {b, "s", 0, -1});
    EXPECT_EQ(Raised("buffer_save_async", {b, "s", 0, -1}), "mixing async save and loads in the same group");
    EXPECT_EQ(Pass().size(), 1u); // only the save group went
}

TEST_F(BufferAsync, ALoadGroupMustNotMixGameAndSaveFiles)
{
    WriteAll(game_ + "/in_game.bin", "g");
    WriteAll(save_ + "/grp/in_save.bin", "s");
    const int a = NewBuffer("a"), b = NewBuffer("b");
    ConsoleCapture console;
    Call("buffer_async_group_begin", {"grp"});
    Call("buffer_load_async", {a, "in_game.bin", 0, -1});
    Call("buffer_load_async", {b, "in_save.bin", 0, -1});
    EXPECT_EQ(Raised("buffer_async_group_end", {}), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(console.Text(), "LOAD: checking file in_save.bin\nLOAD: checking file in_game.bin\n"
                              "LOAD: numFiles 2, numBundleFiles 1\n");
    EXPECT_EQ(g_pHttpHead, nullptr); // no request
    // The refused loads give their buffers back; the group stays open and empty.
    EXPECT_EQ(Buffer_Get(a)->useCount, 0);
    EXPECT_EQ(Buffer_Get(b)->useCount, 0);
    EXPECT_EQ(Raised("buffer_async_group_end", {}), "no content in group to save");

    // All from the save area: one request.
    WriteAll(save_ + "/grp/also_save.bin", "t");
    Call("buffer_load_async", {a, "in_save.bin", 0, -1});
    Call("buffer_load_async", {b, "also_save.bin", 0, -1});
    const double id = Number("buffer_async_group_end", {});
    const std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, SaveLoadMap(id, 1));
    EXPECT_EQ(Used(a), "s");
    EXPECT_EQ(Used(b), "t");
}

TEST_F(BufferAsync, GroupOptions)
{
    struct Case {
        const char* option;
        DsValue value;
        double result;
    } cases[] = {
        {"subtitle", "Sub", 1},          {"slottitle", "Slot", 1},     {"ps4_titleid", "T4", 1},
        {"ps4_fingerprint", "F4", 1},    {"ps5_titleid", "T5", 1},     {"ps5_fingerprint", "", 1},
        {"showdialog", Bool(true), 1},   {"savepadindex", 3, 0},       {"saveslotsize", 4096, 0},
        {"vita_outofspace_msg", 2, 0},   {"accountindex", 5, 0},       {"ps_create_backup", 1, 0},
        {"ps5_nospace_dialog", 2, 0},    {"ps5_retrysavewhennospace", 0, 0}, {"SUBTITLE", "x", 0},
    };
    ConsoleCapture console;
    for (const Case& c : cases)
        EXPECT_EQ(Number("buffer_async_group_option", {c.option, c.value}), c.result) << c.option;
    EXPECT_EQ(console.Text(), "unknown option SUBTITLE passed to F_BUFFER_Async_Group_Option\n");
    const BufferAsyncOptions& o = BufferAsync_Options();
    EXPECT_EQ(o.subtitle, "Sub");
    EXPECT_EQ(o.slotTitle, "Slot");
    EXPECT_EQ(o.ps4TitleId, "T4");
    EXPECT_EQ(o.ps5Fingerprint, "");
    EXPECT_TRUE(o.showDialog);
    EXPECT_EQ(o.savePadIndex, 3);
    EXPECT_EQ(o.saveSlotSize, 4096);
    EXPECT_EQ(o.accountIndex, 5);
    EXPECT_TRUE(o.ps5NoSpaceDialog);
    EXPECT_FALSE(o.ps5RetryWhenNoSpace);
    Number("buffer_async_group_option", {"ps4_titleid", ""}); // an empty value clears
    EXPECT_EQ(o.ps4TitleId, "");

    // "temprloc" opens a folder for writing.
    const std::string outside = root_ + "/outside";
    EXPECT_FALSE(LoadSave_IsInWhitelistedDir(WHITELIST_WRITE, (outside + "/f.bin").c_str()));
    EXPECT_EQ(Number("buffer_async_group_option", {"temprloc", outside.c_str()}), 0);
    EXPECT_TRUE(LoadSave_IsInWhitelistedDir(WHITELIST_WRITE, (outside + "/f.bin").c_str()));

    // Ending a group resets the account index.
    Call("buffer_async_group_begin", {"g"});
    Call("buffer_save_async", {NewBuffer("x"), "f", 0, -1});
    Call("buffer_async_group_end", {});
    EXPECT_EQ(o.accountIndex, -1);
}

// --- the request list ------------------------------------------------------------------------

TEST_F(BufferAsync, PostedEventsComeInOrderAfterTheRequests)
{
    const int32_t first = AsyncRequest_NextId();
    const int mapA = DS_Map_CreateWithPairs(1, "which", 0.0, "a");
    const int mapB = DS_Map_CreateWithPairs(1, "which", 0.0, "b");
    const int mapQuiet = DS_Map_CreateWithPairs(1, "which", 0.0, "quiet");
    const int buffer = NewBuffer("posted");
    Async_Post(mapA, 75);
    Async_Post(mapQuiet, 30); // below 60: no event, still freed
    Async_PostWithBuffer(mapB, buffer, 60);
    // A buffer request goes to the head of the list: delivered first.
    const double save = Number("buffer_save_async", {NewBuffer("s"), "s.bin", 0, -1});
    EXPECT_EQ(save, first + 3); // ids rise by one across every kind
    EXPECT_EQ(AsyncRequest_NextId(), first + 4);

    const std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].subtype, kAsyncSaveLoadEvent);
    EXPECT_EQ(events[1].subtype, 75);
    EXPECT_EQ(events[1].values.at("which"), "a");
    EXPECT_EQ(events[1].map, mapA);
    EXPECT_EQ(events[2].subtype, 60);
    EXPECT_EQ(events[2].values.at("which"), "b");
    for (int map : {mapA, mapB, mapQuiet})
        EXPECT_EQ(g_DSMaps.Get(map), nullptr) << map;
    EXPECT_EQ(Buffer_Get(buffer), nullptr); // the posted buffer went with its event
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(BufferAsync, RecordsCarryTheirStartValues)
{
    static int completions = 0;
    completions = 0;
    const auto complete = [](HTTP_REQ_CONTEXT*, void*, int32_t*) {
        ++completions;
        return int32_t(62);
    };
    auto* head = new HTTP_REQ_CONTEXT("http://example.invalid/a", 4, complete, nullptr, nullptr, false);
    auto* appended = new HTTP_REQ_CONTEXT(nullptr, 0, complete, nullptr, nullptr, true);
    auto* newest = new HTTP_REQ_CONTEXT(nullptr, 0, complete, nullptr, nullptr, false);
    EXPECT_EQ(g_pHttpHead, newest);
    EXPECT_EQ(newest->next, head);
    EXPECT_EQ(head->next, appended);
    EXPECT_EQ(appended->next, nullptr);
    EXPECT_EQ(appended->id, head->id + 1);
    EXPECT_EQ(std::string(head->url), "http://example.invalid/a");
    EXPECT_EQ(appended->url, nullptr);
    ASSERT_NE(head->data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head->data), 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(head->dataSize, 4);
    EXPECT_EQ(appended->data, nullptr);
    EXPECT_EQ(head->state, 1);
    EXPECT_EQ(head->active, 1);
    EXPECT_EQ(head->httpStatus, 200);
    EXPECT_EQ(head->contentLength, -1);
    EXPECT_EQ(head->bytesReceived, 0);
    EXPECT_EQ(head->kindWord, 0);
    EXPECT_EQ(head->perPass, nullptr);
    const int32_t headers = head->headerMap;
    ASSERT_NE(g_DSMaps.Get(headers), nullptr);
    EXPECT_NE(headers, appended->headerMap);

    // Records in state 1 wait; one receiving reports progress once a pass.
    head->state = ASYNC_STATE_RECEIVING;
    head->contentLength = 100;
    head->bytesReceived = 40;
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<SeenEvent> events = Pass();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].subtype, 62);
        const std::map<std::string, std::string> progress = {{"id", std::to_string(head->id)},
                                                             {"status", "1"},
                                                             {"url", "http://example.invalid/a"},
                                                             {"contentLength", "100"},
                                                             {"sizeDownloaded", "40"}};
        EXPECT_EQ(events[0].values, progress);
        EXPECT_EQ(g_DSMaps.Get(events[0].map), nullptr);
    }
    EXPECT_EQ(completions, 0);

    // Removal unlinks and frees the header map; a finished record is delivered.
    HttpRequest_Remove(head);
    EXPECT_EQ(g_DSMaps.Get(headers), nullptr);
    EXPECT_EQ(newest->next, appended);
    newest->state = ASYNC_STATE_FINISHED;
    const std::vector<SeenEvent> events = Pass();
    ASSERT_EQ(events.size(), 1u); // its completion named no map: the event runs without one
    EXPECT_EQ(events[0].map, -1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(g_pHttpHead, appended);
}

} // namespace
