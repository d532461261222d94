#include "buffer_support.h"
#include "sandbox_support.h"

#include "gfx/image_codec.h"
#include "value/job_manager.h"
#include "value/memory.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <chrono>
#include <random>
#include <thread>

namespace {

TEST_F(Sandbox, ResolutionTable)
{
    struct Case {
        std::string name, read, write;
    } cases[] = {
        {"a/b.txt", game_ + "/a/b.txt", save_ + "/a/b.txt"},
        {"a\\b.txt", game_ + "/a/b.txt", save_ + "/a/b.txt"},
        {"./x/../c.txt", game_ + "/c.txt", save_ + "/c.txt"},
        {game_ + "/f.txt", game_ + "/f.txt", save_ + "/f.txt"},
        {save_ + "/f.txt", "", save_ + "/f.txt"}, // the save area only through the write path
        {"../escape.txt", "", ""},
        {"a/../../../../etc/passwd", "", ""},
        {"/etc/passwd", "", ""},
        {root_ + "/gamex/f.txt", "", ""}, // a sibling that shares the root's first letters
        {save_ + "x/f.txt", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSave_BundlePath(c.name.c_str()), c.read) << c.name;
        EXPECT_EQ(LoadSave_SavePath(c.name.c_str()), c.write) << c.name;
    }
    char path[1024];
    EXPECT_EQ(LoadSave_GetBundlePath(path, sizeof path, ""), -1);
    EXPECT_EQ(LoadSave_GetSavePath(path, sizeof path, nullptr), -1);
    EXPECT_EQ(LoadSave_GetSavePath(path, sizeof path, "q.txt"), 0);
    EXPECT_EQ(path, save_ + "/q.txt");
    EXPECT_EQ(LoadSave_GetSavePath(path, 8, "q.txt"), 0); // longer than the destination: refused
    EXPECT_STREQ(path, "");
}

TEST_F(Sandbox, RefusalsAndTheirMessages)
{
    ConsoleCapture console;
    EXPECT_EQ(LoadSave_BundlePath("/etc/passwd"), "");
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(LoadSave_SavePath("/etc/passwd"), "");
    EXPECT_EQ(console.Text(), "Error! not allowing file operation with filename '/etc/passwd'.\n");
    EXPECT_FALSE(LoadSave_WriteSaveFile("../out.txt", "x", 1));
    EXPECT_FALSE(File_Exists(root_ + "/out.txt"));

    g_Options.flags |= uint64_t(1) << OptionBit_SandboxOff;
    EXPECT_EQ(LoadSave_BundlePath("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(LoadSave_SavePath("../out.txt"), root_ + "/out.txt");
}

TEST_F(Sandbox, CurrentDirectoryOutsideTheGameFolder)
{
    ASSERT_EQ(chdir(root_.c_str()), 0);
    EXPECT_EQ(LoadSave_BundlePath("game/z.txt"), game_ + "/z.txt");
    EXPECT_EQ(LoadSave_BundlePath("q.txt"), game_ + "/q.txt");
    EXPECT_EQ(LoadSave_SavePath("q.txt"), save_ + "/q.txt");
    // The current directory holds the save area: a path in it stays, and a
    // text file's write-back (its resolved path resolved again) lands where
    // reads look.
    EXPECT_EQ(LoadSave_SavePath((save_ + "/f.txt").c_str()), save_ + "/f.txt");
    const std::string path = LoadSave_SavePath("w.txt");
    LoadSave_CreateParentDirectory(path.c_str());
    LoadSaveFile* w = LoadSaveFile_Open(path.c_str(), "w");
    ASSERT_NE(w, nullptr);
    LoadSaveFile_WriteText(w, "kept");
    LoadSaveFile_Close(w);
    EXPECT_TRUE(LoadSave_SaveFileExists("w.txt"));
    EXPECT_EQ(ReadAll(save_ + "/w.txt"), "kept");
    // Names under the working-directory root map into the game folder.
    Directory_Create(save_);
    ASSERT_EQ(chdir(save_.substr(0, save_.rfind('/')).c_str()), 0);
    EXPECT_EQ(LoadSave_BundlePath((game_ + "/sub/k.txt").c_str()), game_ + "/sub/k.txt");
    EXPECT_EQ(LoadSave_SavePath((game_ + "/sub/k.txt").c_str()), save_ + "/sub/k.txt");
}

TEST_F(Sandbox, Whitelists)
{
    const std::string data = root_ + "/Data";
    EXPECT_EQ(LoadSave_BundlePath((data + "/x").c_str()), "");
    EXPECT_STREQ(LoadSave_AddWhitelistEntry(WHITELIST_READ, data.c_str(), WHITELIST_DIRECTORY), data.c_str());
    EXPECT_EQ(LoadSave_BundlePath((data + "/x").c_str()), data + "/x");
    EXPECT_EQ(LoadSave_BundlePath((root_ + "/Database/x").c_str()), ""); // whole components only
    EXPECT_EQ(LoadSave_BundlePath((root_ + "/DATA/x").c_str()), "");     // directories compare case exactly
    EXPECT_TRUE(LoadSave_IsInWhitelistedDir(WHITELIST_READ, (data + "/y/z").c_str()));
    EXPECT_FALSE(LoadSave_IsInWhitelistedDir(WHITELIST_WRITE, (data + "/y/z").c_str()));

    const std::string file = root_ + "/Files/f.txt";
    LoadSave_AddWhitelistEntry(WHITELIST_WRITE, file.c_str(), WHITELIST_FILE);
    EXPECT_TRUE(LoadSave_IsWhitelisted(WHITELIST_WRITE, (root_ + "/FILES/F.TXT").c_str()));
    EXPECT_FALSE(LoadSave_IsInWhitelistedDir(WHITELIST_WRITE, file.c_str()));
    EXPECT_EQ(LoadSave_SavePath(file.c_str()), file);
    EXPECT_EQ(LoadSave_SavePath((root_ + "/Files/g.txt").c_str()), "");

    // A whitelisted name that the sandbox places anyway is redirected, with a warning.
    ConsoleCapture console;
    LoadSave_AddWhitelistEntry(WHITELIST_WRITE, (game_ + "/w.txt").c_str(), WHITELIST_FILE);
    EXPECT_EQ(LoadSave_SavePath("w.txt"), save_ + "/w.txt");
    EXPECT_EQ(console.Text(), "Warning! Save location - redirected to: '" + save_ + "/w.txt'\n");
}

TEST_F(Sandbox, LinksOutOfARootAreRefused)
{
    const std::string outside = root_ + "/outside";
    Directory_Create(outside);
    Directory_Create(save_);
    ASSERT_EQ(symlink(outside.c_str(), (save_ + "/out").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (game_ + "/out").c_str()), 0);
    ASSERT_EQ(symlink((game_ + "/a").c_str(), (game_ + "/in").c_str()), 0);
    Directory_Create(game_ + "/a");
    WriteAll(outside + "/secret.txt", "secret");
    EXPECT_EQ(LoadSave_SavePath("out/x.txt"), "");
    EXPECT_FALSE(LoadSave_WriteSaveFile("out/x.txt", "x", 1));
    EXPECT_FALSE(File_Exists(outside + "/x.txt"));
    EXPECT_EQ(LoadSave_BundlePath("out/secret.txt"), "");
    EXPECT_EQ(LoadSave_ReadBundleFile("out/secret.txt", nullptr), nullptr);
    EXPECT_EQ(LoadSave_BundlePath("in/f.txt"), game_ + "/a/f.txt"); // a link that stays inside, resolved
    // A file that is itself a link out.
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (save_ + "/s.txt").c_str()), 0);
    EXPECT_FALSE(LoadSave_WriteSaveFile("s.txt", "y", 1));
    EXPECT_EQ(ReadAll(outside + "/secret.txt"), "secret");
    EXPECT_EQ(LoadSave_ReadSaveFile("s.txt", nullptr), nullptr);

    // Dangling links: out of the root (absolute, relative, through a chain
    // and a loop) they are refused; one that stays inside is followed.
    struct Link {
        const char* name;
        std::string target;
    } const links[] = {
        {"d.txt", outside + "/new.txt"},
        {"rel.txt", "../../outside/new.txt"},
        {"dir", outside + "/newdir"},
        {"chain.txt", "d.txt"},
        {"loop1", "loop2"},
        {"loop2", "loop1"},
        {"inner.txt", "made/inner-target.txt"},
    };
    for (const Link& l : links)
        ASSERT_EQ(symlink(l.target.c_str(), (save_ + "/" + l.name).c_str()), 0) << l.name;
    for (const char* name : {"d.txt", "rel.txt", "dir/x.txt", "chain.txt", "loop1", "loop2/x"}) {
        EXPECT_EQ(LoadSave_SavePath(name), "") << name;
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "x", 1)) << name;
    }
    EXPECT_FALSE(File_Exists(outside + "/new.txt"));
    EXPECT_FALSE(Directory_Exists(outside + "/newdir"));
    EXPECT_EQ(LoadSave_SavePath("inner.txt"), save_ + "/made/inner-target.txt");
    EXPECT_TRUE(LoadSave_WriteSaveFile("inner.txt", "in", 2));
    EXPECT_EQ(ReadAll(save_ + "/made/inner-target.txt"), "in");
}

// A save is written whole beside its file and renamed over it: a write that
// fails half-way (here the file-size limit cuts it) leaves the old file.
// A root reached through a link resolves to where the link points now: a
// link pointed elsewhere between two resolutions moves the second along.
TEST_F(Sandbox, ARootThroughALinkFollowsItWhenItIsPointedElsewhere)
{
    const std::string link = root_ + "/current";
    for (const char* folder : {"/one/d", "/two/d"})
        Directory_Create(root_ + folder);
    ASSERT_EQ(symlink("one", link.c_str()), 0);
    g_CommandLine.gameFile = link + "/data.win";
    Paths_ResetRun();
    const std::string name = link + "/d/f.txt";
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), root_ + "/one/d/f.txt");
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), root_ + "/one/d/f.txt"); // asked again, the same
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(symlink("two", link.c_str()), 0);
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), root_ + "/two/d/f.txt");
    ASSERT_EQ(symlink("../one/d", (root_ + "/two/e").c_str()), 0); // out of the root it points at now
    EXPECT_EQ(LoadSave_BundlePath((link + "/e/f.txt").c_str()), "");
    // The link gone: nothing below it can be a link, the path stays lexical.
    ASSERT_EQ(unlink(link.c_str()), 0);
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), name);
}

// A root that was its own real path, moved and replaced by a link to where
// it went: the same folder, but the paths below it name no link.
TEST_F(Sandbox, ARootReplacedByALinkToItselfIsFollowed)
{
    const std::string folder = root_ + "/current";
    Directory_Create(folder + "/d");
    g_CommandLine.gameFile = folder + "/data.win";
    Paths_ResetRun();
    const std::string name = folder + "/d/f.txt";
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), name);
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), name); // asked again, the same
    ASSERT_EQ(rename(folder.c_str(), (root_ + "/moved").c_str()), 0);
    ASSERT_EQ(symlink("moved", folder.c_str()), 0);
    EXPECT_EQ(LoadSave_BundlePath(name.c_str()), root_ + "/moved/d/f.txt");
}

TEST_F(Sandbox, ACutWriteLeavesTheOldFileWhole)
{
    Directory_Create(save_);
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.uwu", "old save", 8));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 16, 'n');
        _exit(LoadSave_WriteSaveFile("slot.uwu", big.data(), int(big.size())) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut write was reported as done";
    EXPECT_EQ(ReadAll(save_ + "/slot.uwu"), "old save");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(save_))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.uwu", "new", 3));
    EXPECT_EQ(ReadAll(save_ + "/slot.uwu"), "new");
}

void KillSelf(int) { raise(SIGKILL); }

// A save killed at any moment leaves the old file or the new one whole. A
// child writes the new save and is killed (SIGKILL, from the file-size
// limit's signal) when its write reaches a chosen byte count; then children
// that rewrite the save over and over are killed after seeded delays, which
// lands kills in the flushes and the rename as well.
TEST_F(Sandbox, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    Directory_Create(save_);
    const std::string oldSave(100000, 'o'), newSave(250000, 'n');
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.uwu", oldSave.data(), int(oldSave.size())));
    const auto killed = [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    };
    for (const rlim_t at : {0, 1, 4095, 4096, 65536, 99999, 100000, 131073, 249999}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, KillSelf);
            const rlimit limit{at, at};
            setrlimit(RLIMIT_FSIZE, &limit);
            LoadSave_WriteSaveFile("slot.uwu", newSave.data(), int(newSave.size()));
            _exit(0);
        }
        EXPECT_TRUE(killed(child)) << "not killed at byte " << at;
        EXPECT_EQ(ReadAll(save_ + "/slot.uwu"), oldSave) << "killed at byte " << at;
    }
    std::mt19937 random(55);
    for (int run = 0; run < 25; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (int i = 0;; ++i) {
                const std::string& text = i % 2 == 0 ? newSave : oldSave;
                LoadSave_WriteSaveFile("slot.uwu", text.data(), int(text.size()));
            }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        EXPECT_TRUE(killed(child));
        const std::string now = ReadAll(save_ + "/slot.uwu");
        EXPECT_TRUE(now == oldSave || now == newSave) << "torn: " << now.size() << " bytes after run " << run;
    }
}

// Pipes and devices in the save area are no files: nothing waits on them.
TEST_F(Sandbox, PipesAreNeverOpened)
{
    Directory_Create(save_);
    const std::string pipe = save_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    PipeWatchdog watchdog(pipe);
    EXPECT_FALSE(LoadSave_SaveFileExists("pipe"));
    EXPECT_EQ(LoadSave_ReadSaveOrBundleFile("pipe", nullptr), nullptr); // what buffer_load reads through
    EXPECT_EQ(LoadSave_LookupPath("pipe", false), "");
    EXPECT_EQ(LoadSave_fopen(pipe.c_str(), "rb"), nullptr);
    EXPECT_EQ(LoadSave_fopen(pipe.c_str(), "wb"), nullptr);
    EXPECT_EQ(LoadSaveFile_Open(pipe.c_str(), "r"), nullptr);
    EXPECT_FALSE(watchdog.Waited());
}

TEST_F(Sandbox, WholeFiles)
{
    const char bytes[] = {'a', 0, 'b'};
    EXPECT_TRUE(LoadSave_WriteSaveFile("dir/sub/f.bin", bytes, 3));
    EXPECT_EQ(ReadAll(save_ + "/dir/sub/f.bin"), std::string(bytes, 3));
    EXPECT_TRUE(LoadSave_SaveFileExists("dir/sub/f.bin"));
    EXPECT_FALSE(LoadSave_BundleFileExists("dir/sub/f.bin"));
    EXPECT_FALSE(LoadSave_SaveFileExists("dir/sub")); // a folder is no file
    int size = -1;
    uint8_t* block = LoadSave_ReadSaveFile("dir/sub/f.bin", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[3], 0); // the zero byte after the data
    Memory_Free(block);
    EXPECT_TRUE(LoadSave_DeleteSaveFile("dir/sub/f.bin"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("dir/sub/f.bin"));
    size = 7;
    EXPECT_EQ(LoadSave_ReadSaveFile("dir/sub/f.bin", &size), nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(LoadSave_ReadFile("/dev/zero", &size), nullptr); // no regular file
    EXPECT_TRUE(LoadSave_WriteSaveFile("empty.bin", nullptr, 0));
    EXPECT_EQ(ReadAll(save_ + "/empty.bin"), "");
}

TEST_F(Sandbox, BuffersSaveAndLoad)
{
    Buffer_Standard b(16, BUFFER_FIXED, 1);
    std::memcpy(b.data, "hello", 5);
    b.usedSize = 5;
    EXPECT_TRUE(b.Save("out/b.bin", 1, 100)); // only the used bytes from the offset
    EXPECT_EQ(ReadAll(save_ + "/out/b.bin"), "ello");

    // The save area shadows the game folder.
    WriteAll(game_ + "/both.bin", "GAME");
    Buffer_Standard grow(0, BUFFER_GROW, 1);
    EXPECT_EQ(grow.Load("both.bin", 0, -1, 2), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.data) + 2, 4), "GAME");
    EXPECT_EQ(grow.size, 6);
    WriteAll(save_ + "/both.bin", "SAVE!");
    EXPECT_EQ(grow.Load("both.bin", 1, 3, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grow.data), 6), "AVEAME");
    EXPECT_EQ(grow.position, 0);
    EXPECT_EQ(grow.usedSize, 6);

    Buffer_Standard fixed(3, BUFFER_FIXED, 1);
    EXPECT_EQ(fixed.Load("both.bin", 0, -1, 1), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fixed.data), 3), std::string("\0SA", 3));
    EXPECT_EQ(fixed.Load("missing.bin", 0, -1, 0), 0);
    EXPECT_EQ(fixed.Load("https://example.invalid/x", 0, -1, 0), 0);
    EXPECT_EQ(fixed.Load("http://both.bin", 0, -1, 0), 0);
}

TEST_F(Sandbox, PngWritesGoThroughTheSaveArea)
{
    LoadSave_Init();
    const uint8_t pixels[4] = {255, 0, 0, 255};
    EXPECT_TRUE(write_png_file("shots/p.png", pixels, 1, 1));
    EXPECT_TRUE(File_Exists(save_ + "/shots/p.png"));
    EXPECT_FALSE(write_png_file("../p.png", pixels, 1, 1));
    Image_WriteSaveFile = nullptr;
}

TEST_F(Sandbox, AsynchronousRead)
{
    WriteAll(game_ + "/async.bin", "abc");
    static std::atomic<int> got{-1};
    got = -1;
    const auto callback = [](uint8_t* data, int size, uint64_t user) {
        got = data != nullptr && user == 77 ? size : -2;
        Memory_Free(data);
    };
    JobManager_Init();
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync("async.bin", callback, 77)); // no workers
    JobManager_CreateWorkerCount(1);
    JobManager_StartWorkers();
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync("async.bin", nullptr, 77));
    EXPECT_TRUE(LoadSave_ReadBundleFileAsync("async.bin", callback, 77));
    for (int i = 0; i < 500 && got == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, 3);
    JobManager_Shutdown();
}

TEST_F(Sandbox, FileHandles)
{
    EXPECT_EQ(LoadSaveFile_Open("missing.txt", "r"), nullptr);

    WriteAll(save_ + "/f.txt", "old");
    LoadSaveFile* w = LoadSaveFile_Open("f.txt", "w");
    ASSERT_NE(w, nullptr);
    LoadSaveFile_Close(w);
    EXPECT_EQ(ReadAll(save_ + "/f.txt"), "");

    WriteAll(save_ + "/a.txt", "one");
    LoadSaveFile* a = LoadSaveFile_Open("a.txt", "a");
    EXPECT_EQ(LoadSaveFile_Tell(a), 3);
    EXPECT_EQ(LoadSaveFile_WriteText(a, "a\nb\r\nc"), 7);
    LoadSaveFile_Close(a);
    EXPECT_EQ(ReadAll(save_ + "/a.txt"), "onea\r\nb\r\nc");

    // Read from the game folder, written back to the save area.
    WriteAll(game_ + "/g.txt", "12 -3.5e1x");
    LoadSaveFile* g = LoadSaveFile_Open("g.txt", "r+");
    EXPECT_EQ(LoadSaveFile_ReadReal(g), 12);
    EXPECT_EQ(LoadSaveFile_ReadReal(g), -35);
    EXPECT_EQ(LoadSaveFile_ReadReal(g), 0); // "x" does not parse
    EXPECT_EQ(LoadSaveFile_Tell(g), 9);
    EXPECT_FALSE(LoadSaveFile_AtLineEnd(g));
    EXPECT_EQ(LoadSaveFile_ReadChar(g), 'x');
    EXPECT_EQ(LoadSaveFile_ReadChar(g), 0xFF);
    EXPECT_EQ(LoadSaveFile_Tell(g), 11);
    EXPECT_TRUE(LoadSaveFile_AtEnd(g));
    EXPECT_TRUE(LoadSaveFile_AtLineEnd(g));
    EXPECT_EQ(LoadSaveFile_Seek(g, 2, 2), 8);
    EXPECT_EQ(LoadSaveFile_Seek(g, -20, 1), 0);
    EXPECT_EQ(LoadSaveFile_Seek(g, 12, 0), 12);
    EXPECT_EQ(LoadSaveFile_Write(g, "!", 1, 1), 1); // the gap fills with zero bytes
    LoadSaveFile_Close(g);
    EXPECT_EQ(ReadAll(save_ + "/g.txt"), std::string("12 -3.5e1x\0\0!", 13));
    EXPECT_EQ(ReadAll(game_ + "/g.txt"), "12 -3.5e1x");

    WriteAll(game_ + "/bom.txt", "\xEF\xBB\xBF");
    LoadSaveFile* t = LoadSaveFile_Open("bom.txt", "rt");
    EXPECT_EQ(LoadSaveFile_Tell(t), 3);
    EXPECT_TRUE(LoadSaveFile_AtEnd(t));
    char out[4];
    EXPECT_EQ(LoadSaveFile_Read(t, out, 1, 4), 0);
    LoadSaveFile_Close(t);
    EXPECT_FALSE(File_Exists(save_ + "/bom.txt")); // read-only handles write nothing back
}

} // namespace
