#include "core/filesystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileSystem : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "fs_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    std::string At(const std::string& relative) const { return root + "/" + relative; }
    static void Touch(const std::string& path, const char* text = "x") { std::ofstream(path) << text; }

    std::string root;
};

} // namespace

TEST_F(FileSystem, ExistenceTests)
{
    Touch(At("file.txt"));
    EXPECT_TRUE(File_Exists(At("file.txt")));
    EXPECT_FALSE(File_Exists(root));        // a directory
    EXPECT_FALSE(File_Exists("/dev/null")); // a device
    EXPECT_FALSE(File_Exists(At("missing")));
    EXPECT_TRUE(Directory_Exists(root));
    EXPECT_FALSE(Directory_Exists(At("file.txt")));
    EXPECT_FALSE(Directory_Exists(""));
}

TEST_F(FileSystem, CreateBuildsParentsFirst)
{
    EXPECT_TRUE(Directory_Create(At("games/save/"))); // one trailing separator is dropped
    EXPECT_TRUE(Directory_Exists(At("games")));
    EXPECT_TRUE(Directory_Exists(At("games/save")));
    EXPECT_TRUE(Directory_Create(At("games/save"))); // existing: success
    EXPECT_FALSE(Directory_CreateOne(At("games")));  // one level: made or not
    EXPECT_TRUE(Directory_CreateOne(At("games/one")));
    EXPECT_TRUE(Directory_Create("/"));
    EXPECT_FALSE(Directory_Create(""));
    EXPECT_FALSE(Directory_Create("no_separator_here_xyz"));
    EXPECT_FALSE(Directory_Exists("no_separator_here_xyz"));

    Touch(At("blocker"));
    EXPECT_FALSE(Directory_Create(At("blocker/below")));
}

TEST_F(FileSystem, DeleteTreeRemovesLinksWithoutFollowing)
{
    ASSERT_TRUE(Directory_Create(At("tree/a/b")));
    Touch(At("tree/top.txt"));
    Touch(At("tree/a/b/deep.txt"));
    ASSERT_TRUE(Directory_Create(At("outside")));
    Touch(At("outside/keep.txt"));
    fs::create_directory_symlink(At("outside"), At("tree/a/link"));

    EXPECT_TRUE(Directory_Delete(At("tree")));
    EXPECT_FALSE(fs::exists(At("tree")));
    EXPECT_TRUE(File_Exists(At("outside/keep.txt")));
    EXPECT_FALSE(Directory_Delete(At("tree")));
}

TEST_F(FileSystem, RenameNeverReplaces)
{
    Touch(At("a"), "first");
    Touch(At("b"), "second");
    EXPECT_NE(File_Rename(At("a"), At("b")), 0);
    EXPECT_EQ(File_Rename(At("a"), At("c")), 0);
    EXPECT_FALSE(File_Exists(At("a")));
    std::string text;
    std::ifstream(At("b")) >> text;
    EXPECT_EQ(text, "second");
    EXPECT_NE(File_Rename(At("missing"), At("d")), 0);
}

// The working folder as the system has it, also below a path longer than
// PATH_MAX (reached a folder at a time).
TEST_F(FileSystem, WorkingDirectoryFollowsEveryChange)
{
    const std::string before = GetWorkingDirectory();
    const std::string real = fs::canonical(root).string();
    ASSERT_EQ(chdir(root.c_str()), 0);
    EXPECT_EQ(GetWorkingDirectory(), real);
    std::string deep = real;
    const std::string part(200, 'd');
    int depth = 0;
    for (; deep.size() <= PATH_MAX && mkdir(part.c_str(), 0700) == 0 && chdir(part.c_str()) == 0; ++depth)
        deep += "/" + part;
    EXPECT_EQ(GetWorkingDirectory(), deep);
    // Taken down a folder at a time: the whole path is too long for one call.
    for (; depth > 0; --depth)
        EXPECT_TRUE(chdir("..") == 0 && rmdir(part.c_str()) == 0);
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(GetWorkingDirectory(), before);
}

TEST(Path, Splitting)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* directoryWithSeparator;
        const char* fileName;
        const char* extension;
    };
    const Case cases[] = {
        {"/home/me/.local/share/game/save", "/home/me/.local/share/game", "/home/me/.local/share/game/", "save", ""},
        {"dir/file.tar.gz", "dir", "dir/", "file.tar.gz", ".gz"},
        {"C:\\games\\data.win", "C:\\games", "C:\\games\\", "data.win", ".win"},
        {"mixed\\a/b.txt", "mixed\\a", "mixed\\a/", "b.txt", ".txt"},
        {"plain.ini", "", "", "plain.ini", ".ini"},
        {"/root", "", "/", "root", ""},
        {"trailing/", "trailing", "trailing/", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path_GetDirectory(c.path, false), c.directory) << c.path;
        EXPECT_EQ(Path_GetDirectory(c.path, true), c.directoryWithSeparator) << c.path;
        EXPECT_EQ(Path_GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(Path_GetExtension(c.path), c.extension) << c.path;
    }
    EXPECT_EQ(Path_GetDrive("C:\\games"), "C:");
    EXPECT_EQ(Path_GetDrive("/games"), "");
    EXPECT_EQ(Path_AddTrailingSlash("/a/b"), "/a/b/");
    EXPECT_EQ(Path_AddTrailingSlash("/a/b/"), "/a/b/");
    EXPECT_EQ(Path_AddTrailingSlash("c:\\x\\"), "c:\\x\\");
    EXPECT_EQ(Text_NarrowWide(u"A\u00E9\u0142"), "A\xE9\x42");
}

TEST(TempDirectory, FromTheEnvironmentElseTheSystem)
{
    char made[] = "/tmp/temp_dir_test_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string longName(300, 'x'); // too long: passed over
    const struct {
        const char *temp, *tmp, *tmpdir;
        std::string expected; // empty: the system's own answer
    } cases[] = {
        {"/some/temp", nullptr, nullptr, "/some/temp"},
        {nullptr, "/other/tmp", made, "/other/tmp"},
        {"", longName.c_str(), made, made},
        {nullptr, nullptr, made, made},
        {nullptr, nullptr, "/no/such/folder", "/tmp"},
        {nullptr, nullptr, nullptr, ""},
    };
    const auto put = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* savedTmpdir = std::getenv("TMPDIR");
    const std::string saved = savedTmpdir != nullptr ? savedTmpdir : "";
    for (const auto& c : cases) {
        put("temp", c.temp);
        put("tmp", c.tmp);
        put("TMPDIR", c.tmpdir);
        TempDirectory_Init();
        std::error_code ec;
        const std::string expected = !c.expected.empty() ? c.expected : fs::temp_directory_path(ec).string();
        EXPECT_EQ(TempDirectory_Get(), expected) << (c.tmpdir != nullptr ? c.tmpdir : "-");
        EXPECT_EQ(TempDirectory_Get(), expected); // asked again: the same
    }
    put("temp", nullptr);
    put("tmp", nullptr);
    put("TMPDIR", savedTmpdir != nullptr ? saved.c_str() : nullptr);
    rmdir(made);
    EXPECT_FALSE(GetWorkingDirectory().empty());
}
