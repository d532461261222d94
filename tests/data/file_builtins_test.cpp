#include "file_support.h"

#include "core/async_queue.h"
#include "core/command_line.h"
#include "data/ds_grid.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST_F(FileTest, RegistersTheGroupInItsFixedOrder)
{
    const Strings expected = {
        "file_bin_open", "file_bin_rewrite", "file_bin_close", "file_bin_position", "file_bin_size",
        "file_bin_seek", "file_bin_read_byte", "file_bin_write_byte", "file_text_open_from_string",
        "file_text_open_read", "file_text_open_write", "file_text_open_append", "file_text_close",
        "file_text_read_string", "file_text_read_real", "file_text_readln", "file_text_eof", "file_text_eoln",
        "file_text_write_string", "file_text_write_real", "file_text_writeln", "file_exists", "file_delete",
        "file_rename", "file_copy", "directory_exists", "directory_create", "directory_destroy",
        "file_find_first", "file_find_next", "file_find_close", "file_attributes", "filename_name",
        "filename_path", "filename_dir", "filename_drive", "filename_ext", "filename_change_ext",
        "parameter_count", "parameter_string", "environment_get_variable", "ini_open_from_string", "ini_open",
        "ini_close", "ini_read_string", "ini_read_real", "ini_write_string", "ini_write_real", "ini_key_exists",
        "ini_section_exists", "ini_key_delete", "ini_section_delete", "http_post_string", "http_get",
        "http_get_file", "http_request", "http_get_request_crossorigin", "http_set_request_crossorigin",
        "json_encode", "json_decode", "json_stringify", "json_parse", "zip_unzip", "load_csv"};
    ASSERT_EQ(BuiltinFunction_Count(), int(expected.size()));
    for (int i = 0; i < BuiltinFunction_Count(); ++i) {
        BuiltinFunctionEntry* entry = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        ASSERT_TRUE(BuiltinFunction_GetEntry(i, &entry, &routine, &argc));
        EXPECT_EQ(entry->name, expected[i]) << i;
    }
    int id = 0;
    ASSERT_TRUE(FunctionId_FindByName("json_encode", &id));
    BuiltinFunctionEntry* entry = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    BuiltinFunction_GetEntry(id, &entry, &routine, &argc);
    EXPECT_EQ(argc, -1);
}

TEST_F(FileTest, ThirtyOneSlotsPerTableAndTheTablesApart)
{
    WriteAll(game_ + "/t.txt", "x");
    EXPECT_EQ(Call("file_text_open_read", {"t.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_bin_open", {"t.txt", 0}).Real(), 1); // a table of its own
    for (int i = 2; i <= 31; ++i) {
        EXPECT_EQ(Call("file_text_open_read", {"t.txt"}).Real(), i);
        EXPECT_EQ(Call("file_bin_open", {"t.txt", 0}).Real(), i);
    }
    const std::string full = "Cannot open another file (maximum exceeded).";
    EXPECT_EQ(Raised("file_text_open_read", {"t.txt"}), full);
    EXPECT_EQ(Raised("file_text_open_from_string", {"y"}), full);
    EXPECT_EQ(Raised("file_bin_open", {"t.txt", 0}), full);
    // Closing frees the slot at once; the lowest free one is taken next.
    Call("file_text_close", {7});
    Call("file_bin_close", {4});
    EXPECT_EQ(Call("file_text_open_from_string", {"z"}).Real(), 7);
    EXPECT_EQ(Call("file_bin_open", {"t.txt", 0}).Real(), 4);
}

TEST_F(FileTest, BinaryFilesOpenByModeAndLandInTheSaveArea)
{
    ConsoleCapture console;
    EXPECT_EQ(Call("file_bin_open", {"missing.bin", 0}).Real(), -1);
    EXPECT_EQ(console.Text(), "Error opening binary file missing.bin\n");

    // Mode 1 starts empty and replaces the file at close, even unwritten.
    const double w = Call("file_bin_open", {"new/one.bin", 1}).Real();
    ASSERT_EQ(w, 1);
    EXPECT_FALSE(File_Exists(save_ + "/new/one.bin")); // nothing reaches the disk before the close
    Call("file_bin_close", {w});
    EXPECT_TRUE(File_Exists(save_ + "/new/one.bin"));
    EXPECT_EQ(ReadAll(save_ + "/new/one.bin"), "");

    // Mode 2 of a game-directory file: changed, written to the save area only.
    WriteAll(game_ + "/g.bin", "ABC");
    const double rw = Call("file_bin_open", {"g.bin", 2}).Real();
    EXPECT_EQ(Call("file_bin_size", {rw}).Real(), 3);
    EXPECT_EQ(Call("file_bin_read_byte", {rw}).Real(), 'A');
    Call("file_bin_write_byte", {rw, 300}); // low 8 bits: 44
    EXPECT_EQ(Call("file_bin_position", {rw}).Real(), 2);
    Call("file_bin_seek", {rw, 5});
    Call("file_bin_write_byte", {rw, 'Z'});
    EXPECT_EQ(Call("file_bin_size", {rw}).Real(), 6);
    Call("file_bin_seek", {rw, -4});
    EXPECT_EQ(Call("file_bin_position", {rw}).Real(), 0);
    Call("file_bin_close", {rw});
    EXPECT_EQ(ReadAll(game_ + "/g.bin"), "ABC");
    EXPECT_EQ(ReadAll(save_ + "/g.bin"), std::string("A,C\0\0Z", 6));

    // The save area's copy now shadows the game directory's.
    const double r = Call("file_bin_open", {"g.bin", 0}).Real();
    EXPECT_EQ(Call("file_bin_size", {r}).Real(), 6);
    Call("file_bin_seek", {r, 1});
    EXPECT_EQ(Call("file_bin_read_byte", {r}).Real(), 44);
    Call("file_bin_write_byte", {r, 'q'}); // read-only: nothing happens
    Call("file_bin_seek", {r, 6});
    EXPECT_EQ(Raised("file_bin_read_byte", {r}), "Error reading byte.");
    Call("file_bin_close", {r});
    EXPECT_EQ(ReadAll(save_ + "/g.bin"), std::string("A,C\0\0Z", 6));
}

TEST_F(FileTest, BinaryRewriteEmptiesAndWritesOnly)
{
    WriteAll(save_ + "/r.bin", "old");
    const double f = Call("file_bin_open", {"r.bin", 2}).Real();
    Call("file_bin_write_byte", {f, 'N'});
    Call("file_bin_rewrite", {f});
    EXPECT_EQ(ReadAll(save_ + "/r.bin"), "Nld"); // the old handle was written back first
    EXPECT_EQ(Call("file_bin_size", {f}).Real(), 0);
    Call("file_bin_write_byte", {f, 'x'});
    EXPECT_EQ(Raised("file_bin_read_byte", {f}), "Error reading byte."); // now mode 1
    Call("file_bin_close", {f});
    EXPECT_EQ(ReadAll(save_ + "/r.bin"), "x");
}

TEST_F(FileTest, ManyBytesWrittenOneByOne)
{
    const double f = Call("file_bin_open", {"big.bin", 1}).Real();
    for (int i = 0; i < 100000; ++i)
        Call("file_bin_write_byte", {f, i});
    EXPECT_EQ(Call("file_bin_size", {f}).Real(), 100000);
    Call("file_bin_close", {f});
    const std::string bytes = ReadAll(save_ + "/big.bin");
    ASSERT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(uint8_t(bytes[99999]), 99999 & 0xFF);
}

TEST_F(FileTest, SlotErrors)
{
    struct Case {
        const char* builtin;
        std::vector<DsValue> args;
        const char* message;
    } cases[] = {
        {"file_bin_rewrite", {1}, "Trying to rewrite unopened file."},
        {"file_bin_close", {0}, "Trying to close unopened file."},
        {"file_bin_close", {32}, "Trying to close unopened file."},
        {"file_bin_position", {3}, "File is not opened."},
        {"file_bin_size", {-1}, "File is not opened."},
        {"file_bin_seek", {1, 0}, "File is not opened."},
        {"file_bin_read_byte", {1}, "File is not opened."},
        {"file_bin_write_byte", {1, 0}, "File is not opened."},
        {"file_text_close", {0}, "Trying to close text file that has not been opened."},
        {"file_text_close", {32}, "Trying to close text file that has not been opened."},
        {"file_text_close", {5}, ""}, // a free slot in range: silent
        {"file_text_read_string", {1}, "File is not opened for reading."},
        {"file_text_read_real", {1}, "File is not opened for reading."},
        {"file_text_readln", {1}, "File is not opened for reading."},
        {"file_text_eof", {1}, "File is not opened for reading."},
        {"file_text_eoln", {1}, "File is not opened for reading."},
        {"file_text_write_string", {2, "x"}, "File not opened for writing."},
        {"file_text_write_real", {2, 1}, "File not opened for writing."},
        {"file_text_writeln", {2}, "File not opened for writing."},
    };
    // Slot 1 open for writing, slot 2 for reading: each refuses the other's use.
    ASSERT_EQ(Call("file_text_open_write", {"w.txt"}).Real(), 1);
    ASSERT_EQ(Call("file_text_open_from_string", {"r"}).Real(), 2);
    for (const Case& c : cases) {
        const std::string message = RaisedMessage([&] { CallByName(c.builtin, c.args); });
        EXPECT_EQ(message, c.message) << c.builtin;
    }
}

TEST_F(FileTest, TextReadingAcrossNumbersAndLineBreaks)
{
    WriteAll(game_ + "/n.txt", "12 34\r\nx");
    const double f = Call("file_text_open_read", {"n.txt"}).Real();
    ASSERT_EQ(f, 1);
    EXPECT_EQ(Call("file_text_read_real", {f}).Real(), 12);
    EXPECT_EQ(Call("file_text_read_real", {f}).Real(), 34);
    EXPECT_EQ(Call("file_text_eoln", {f}).Real(), 1);
    EXPECT_EQ(Call("file_text_eof", {f}).Real(), 0);
    EXPECT_EQ(Call("file_text_readln", {f}).Text(), "\r\n");
    EXPECT_EQ(Call("file_text_eoln", {f}).Real(), 0);
    EXPECT_EQ(Call("file_text_read_string", {f}).Text(), "x");
    EXPECT_EQ(Call("file_text_eof", {f}).Real(), 1);
    EXPECT_EQ(Call("file_text_eoln", {f}).Real(), 1);
    EXPECT_EQ(Call("file_text_readln", {f}).Text(), "");
    EXPECT_EQ(Call("file_text_read_string", {f}).Text(), "");
    Call("file_text_close", {f});
    EXPECT_FALSE(File_Exists(save_ + "/n.txt")); // read-only files are never written back

    // A byte-order mark is skipped; lone CR and LF both end a line.
    WriteAll(save_ + "/bom.txt", "\xEF\xBB\xBF" "a\rb\nc");
    const double b = Call("file_text_open_read", {"bom.txt"}).Real();
    EXPECT_EQ(Call("file_text_read_string", {b}).Text(), "a");
    EXPECT_EQ(Call("file_text_readln", {b}).Text(), "\rb\n");
    EXPECT_EQ(Call("file_text_readln", {b}).Text(), "c");
}

TEST_F(FileTest, TextOpenFailuresAndStrings)
{
    ConsoleCapture console;
    EXPECT_EQ(Call("file_text_open_read", {"nowhere.txt"}).Real(), -1);
    EXPECT_EQ(Call("file_text_open_from_string", {5}).Real(), -1);
    EXPECT_EQ(console.Text(), "ERROR!!! :: Failed to open file: nowhere.txt\nERROR!!! :: wrong type for filename\n");
    // From a string: no byte-order-mark skipping, never written anywhere.
    const double s = Call("file_text_open_from_string", {"\xEF\xBB\xBFx\ny"}).Real();
    EXPECT_EQ(Call("file_text_read_string", {s}).Text(), "\xEF\xBB\xBFx");
    Call("file_text_readln", {s});
    EXPECT_EQ(Call("file_text_read_string", {s}).Text(), "y");
    Call("file_text_close", {s});
    EXPECT_FALSE(File_Exists(save_ + "/FileFromString"));
    EXPECT_FALSE(File_Exists(game_ + "/FileFromString"));
}

TEST_F(FileTest, TextWritingAndAppending)
{
    struct Case {
        std::vector<DsValue> writes; // a number: file_text_write_real; a text: file_text_write_string; undefined: writeln
        std::string bytes;
    } cases[] = {
        {{0.1}, "0.1 "},
        {{1234567}, "1.23457e+06 "},
        {{"a\nb", DsValue()}, "a\r\nb\r\n"},
        {{"x\r\ny"}, "x\r\ny"},
    };
    for (const Case& c : cases) {
        const double f = Call("file_text_open_write", {"out/w.txt"}).Real();
        for (const DsValue& w : c.writes) {
            if (w.IsUndefined())
                Call("file_text_writeln", {f});
            else if (w.Kind() == KIND_STRING)
                Call("file_text_write_string", {f, w});
            else
                Call("file_text_write_real", {f, w});
        }
        Call("file_text_write_string", {f, DsValue()}); // a missing text writes nothing
        EXPECT_FALSE(File_Exists(save_ + "/out/w.txt"));
        Call("file_text_close", {f});
        EXPECT_EQ(ReadAll(save_ + "/out/w.txt"), c.bytes);
        std::remove((save_ + "/out/w.txt").c_str());
    }

    // Appending to a game-directory file: its copy in the save area grows.
    WriteAll(game_ + "/log.txt", "old\r\n");
    const double a = Call("file_text_open_append", {"log.txt"}).Real();
    Call("file_text_write_string", {a, "new"});
    Call("file_text_close", {a});
    EXPECT_EQ(ReadAll(save_ + "/log.txt"), "old\r\nnew");
    EXPECT_EQ(ReadAll(game_ + "/log.txt"), "old\r\n");
    const double again = Call("file_text_open_append", {"log.txt"}).Real();
    Call("file_text_writeln", {again});
    Call("file_text_close", {again});
    EXPECT_EQ(ReadAll(save_ + "/log.txt"), "old\r\nnew\r\n");
}

TEST_F(FileTest, RefusedNamesReachNoFile)
{
    ConsoleCapture console;
    const double f = Call("file_text_open_write", {"../escape.txt"}).Real();
    EXPECT_GE(f, 1); // a slot, whose text is lost at close
    Call("file_text_write_string", {f, "x"});
    Call("file_text_close", {f});
    EXPECT_FALSE(File_Exists(root_ + "/escape.txt"));
    EXPECT_NE(console.Text().find("Error! not allowing file operation"), std::string::npos);

    WriteAll(root_ + "/secret.txt", "s");
    EXPECT_EQ(Call("file_text_open_read", {"../secret.txt"}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {"../secret.txt", 0}).Real(), -1);
    EXPECT_EQ(Call("file_exists", {"../secret.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_delete", {"../secret.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_copy", {"../secret.txt", "stolen.txt"}).Real(), -1);
    EXPECT_EQ(Call("file_copy", {"nothing.txt", "../secret.txt"}).Real(), -1);
    WriteAll(game_ + "/a.txt", "a");
    EXPECT_EQ(Call("file_copy", {"a.txt", "../secret.txt"}).Real(), -1);
    Call("directory_destroy", {".."});
    EXPECT_EQ(ReadAll(root_ + "/secret.txt"), "s");
    EXPECT_FALSE(File_Exists(save_ + "/stolen.txt"));
}

// Links planted in the save area, dangling ones too, never let a write
// built-in reach outside it, and a file out there keeps its bytes.
TEST_F(FileTest, PlantedLinksNeverLeadAWriteOutside)
{
    const std::string outside = root_ + "/outside";
    Directory_Create(outside);
    WriteAll(outside + "/kept.txt", "kept");
    WriteAll(game_ + "/src.txt", "src");
    using Writer = std::function<void(const char*)>;
    const auto text = [](const char* open) {
        return [open](const char* name) {
            const DsValue f = Call(open, {name});
            Call("file_text_write_string", {f, "x"});
            Call("file_text_close", {f});
        };
    };
    const auto binary = [](int mode) {
        return [mode](const char* name) {
            const DsValue f = Call("file_bin_open", {name, mode});
            Call("file_bin_write_byte", {f, 65});
            Call("file_bin_close", {f});
        };
    };
    const std::pair<const char*, Writer> writers[] = {
        {"file_text_open_write", text("file_text_open_write")},
        {"file_text_open_append", text("file_text_open_append")},
        {"file_bin_open 1", binary(1)},
        {"file_bin_open 2", binary(2)},
        {"file_copy", [](const char* name) { Call("file_copy", {"src.txt", name}); }},
        {"file_rename",
         [this](const char* name) {
             WriteAll(save_ + "/mine.txt", "mine");
             Call("file_rename", {"mine.txt", name});
         }},
        {"directory_create", [](const char* name) { Call("directory_create", {name}); }},
        {"ini_close",
         [](const char* name) {
             Call("ini_open", {name});
             Call("ini_write_string", {"s", "k", "v"});
             Call("ini_close");
         }},
        {"whole file", [](const char* name) { LoadSave_WriteSaveFile(name, "x", 1); }},
    };
    ConsoleCapture quiet;
    int n = 0;
    for (const auto& [what, write] : writers) {
        // A dangling link to a file, one to a folder, one to a file that exists.
        const std::string tag = std::to_string(n++);
        Directory_Create(save_);
        ASSERT_EQ(symlink((outside + "/f" + tag).c_str(), (save_ + "/f" + tag).c_str()), 0);
        ASSERT_EQ(symlink((outside + "/d" + tag).c_str(), (save_ + "/d" + tag).c_str()), 0);
        ASSERT_EQ(symlink((outside + "/kept.txt").c_str(), (save_ + "/k" + tag).c_str()), 0);
        for (const std::string& name : {"f" + tag, "d" + tag + "/x.txt", "k" + tag})
            write(name.c_str());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1) << what;
        EXPECT_EQ(ReadAll(outside + "/kept.txt"), "kept") << what;
    }
}

// A pipe in the save area is no file: nothing waits on it.
TEST_F(FileTest, PipesAreNoFiles)
{
    Directory_Create(save_);
    ASSERT_EQ(mkfifo((save_ + "/pipe").c_str(), 0600), 0);
    PipeWatchdog watchdog(save_ + "/pipe");
    ConsoleCapture quiet;
    EXPECT_EQ(Call("file_exists", {"pipe"}).Real(), 0);
    EXPECT_EQ(Call("file_text_open_read", {"pipe"}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {"pipe", 0}).Real(), -1);
    EXPECT_EQ(Call("file_copy", {"pipe", "copy.txt"}).Real(), -1);
    EXPECT_FALSE(watchdog.Waited());
}

// A folder on the write whitelist (buffer_async_group_option's "temprloc")
// takes writes only: reads, existence tests and deletes keep to the read rules.
TEST_F(FileTest, TheWriteWhitelistOpensWritesOnly)
{
    const std::string spool = root_ + "/spool";
    WriteAll(spool + "/secret.txt", "secret");
    LoadSave_AddWhitelistEntry(WHITELIST_WRITE, spool.c_str(), WHITELIST_DIRECTORY);
    const std::string secret = spool + "/secret.txt";
    ConsoleCapture quiet;
    EXPECT_EQ(Call("file_exists", {secret.c_str()}).Real(), 0);
    EXPECT_EQ(Call("file_text_open_read", {secret.c_str()}).Real(), -1);
    EXPECT_EQ(Call("file_copy", {secret.c_str(), "stolen.txt"}).Real(), -1);
    EXPECT_EQ(Call("file_delete", {secret.c_str()}).Real(), 0);
    EXPECT_TRUE(Call("file_rename", {secret.c_str(), "moved.txt"}).IsUndefined());
    Call("directory_destroy", {spool.c_str()});
    EXPECT_EQ(LoadSave_ReadSaveOrBundleFile(secret.c_str(), nullptr), nullptr);
    EXPECT_EQ(ReadAll(secret), "secret");
    EXPECT_FALSE(File_Exists(save_ + "/stolen.txt"));
    // Writes there still work.
    const DsValue f = Call("file_text_open_write", {(spool + "/out.txt").c_str()});
    Call("file_text_write_string", {f, "out"});
    Call("file_text_close", {f});
    EXPECT_EQ(ReadAll(spool + "/out.txt"), "out");
}

// Files of 2 GiB or more cannot be held in memory: opening one to change it
// is refused rather than replacing it with the few bytes written.
TEST_F(FileTest, FilesTooLargeToReadAreNeverReplaced)
{
    const std::string huge = save_ + "/huge.bin";
    Directory_Create(save_);
    ASSERT_EQ(truncate((WriteAll(huge, "h"), huge.c_str()), off_t(1) << 31), 0); // sparse
    ConsoleCapture console;
    EXPECT_EQ(Call("file_bin_open", {"huge.bin", 2}).Real(), -1);
    EXPECT_EQ(Call("file_bin_open", {"huge.bin", 0}).Real(), -1);
    EXPECT_EQ(Call("file_text_open_append", {"huge.bin"}).Real(), -1);
    EXPECT_EQ(console.Text(), "Error opening binary file huge.bin\nError opening binary file huge.bin\n"
                              "ERROR!!! :: Failed to open file: " + huge + "\n");
    struct stat info;
    ASSERT_EQ(stat(huge.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, off_t(1) << 31);
}

TEST_F(FileTest, WholeFiles)
{
    WriteAll(game_ + "/g.txt", "game");
    WriteAll(save_ + "/s.txt", "save");
    EXPECT_EQ(Call("file_exists", {"g.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"s.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"none.txt"}).Real(), 0);
    Directory_Create(save_ + "/folder");
    EXPECT_EQ(Call("file_exists", {"folder"}).Real(), 0);

    // Deleting and renaming touch the save area only.
    EXPECT_EQ(Call("file_delete", {"g.txt"}).Real(), 0);
    EXPECT_TRUE(File_Exists(game_ + "/g.txt"));
    EXPECT_TRUE(Call("file_rename", {"g.txt", "h.txt"}).IsUndefined());
    EXPECT_TRUE(File_Exists(game_ + "/g.txt"));
    EXPECT_FALSE(File_Exists(save_ + "/h.txt"));
    EXPECT_EQ(Call("file_rename", {"s.txt", "t.txt"}).Real(), 1);
    EXPECT_EQ(ReadAll(save_ + "/t.txt"), "save");
    WriteAll(save_ + "/u.txt", "u");
    EXPECT_EQ(Call("file_rename", {"t.txt", "u.txt"}).Real(), 0); // never over an existing file
    EXPECT_EQ(ReadAll(save_ + "/u.txt"), "u");
    EXPECT_EQ(Call("file_delete", {"t.txt"}).Real(), 1);
    EXPECT_FALSE(File_Exists(save_ + "/t.txt"));

    // Copying: from the game directory into the save area, folders made.
    ConsoleCapture console;
    EXPECT_EQ(Call("file_copy", {"g.txt", "copies/g2.txt"}).Real(), 0);
    EXPECT_EQ(ReadAll(save_ + "/copies/g2.txt"), "game");
    EXPECT_EQ(Call("file_copy", {"none.txt", "x.txt"}).Real(), -1);
    EXPECT_EQ(console.Text(), "Unable to open source file none.txt\n");
    const std::string big(10000, 'b');
    WriteAll(save_ + "/big.txt", big + "end");
    EXPECT_EQ(Call("file_copy", {"big.txt", "big2.txt"}).Real(), 0);
    EXPECT_EQ(ReadAll(save_ + "/big2.txt"), big + "end");
    // Onto itself: the file stays as it was.
    EXPECT_EQ(Call("file_copy", {"big.txt", "big.txt"}).Real(), 0);
    EXPECT_EQ(ReadAll(save_ + "/big.txt"), big + "end");
}

TEST_F(FileTest, Directories)
{
    EXPECT_EQ(Call("directory_create", {"a/b/c"}).Real(), 1);
    EXPECT_TRUE(Directory_Exists(save_ + "/a/b/c"));
    EXPECT_EQ(Call("directory_exists", {"a/b"}).Real(), 1);
    Directory_Create(game_ + "/levels");
    EXPECT_EQ(Call("directory_exists", {"levels"}).Real(), 1);
    EXPECT_EQ(Call("directory_exists", {"nope"}).Real(), 0);
    EXPECT_EQ(Call("directory_create", {"../outside"}).Real(), 0);
    EXPECT_FALSE(Directory_Exists(root_ + "/outside"));

    WriteAll(save_ + "/a/b/c/f.txt", "f");
    Call("directory_destroy", {"a"});
    EXPECT_FALSE(Directory_Exists(save_ + "/a"));
    Call("directory_destroy", {"levels"}); // only the save area's
    EXPECT_TRUE(Directory_Exists(game_ + "/levels"));
}

TEST_F(FileTest, ListingsMergeBothRootsAndFilterByAttributes)
{
    WriteAll(save_ + "/one.sav", "1");
    WriteAll(save_ + "/both.sav", "s");
    WriteAll(game_ + "/both.sav", "g");
    WriteAll(game_ + "/two.SAV", "2");
    WriteAll(game_ + "/other.txt", "t");
    Directory_Create(save_ + "/dir.sav");

    auto list = [&](const char* mask, int attributes) {
        Strings names;
        for (std::string name = Call("file_find_first", {mask, attributes}).Text(); !name.empty();
             name = Call("file_find_next").Text())
            names.push_back(name);
        EXPECT_EQ(Call("file_find_next").Text(), ""); // stays past the end
        Call("file_find_close");
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list("*.sav", 0), (Strings{"both.sav", "one.sav", "two.SAV"}));
    EXPECT_EQ(list("*.sav", 16), (Strings{"both.sav", "dir.sav", "one.sav", "two.SAV"}));
    EXPECT_EQ(list("o??.*", 0), (Strings{"one.sav"}));
    EXPECT_EQ(list("*.*", 0), (Strings{"both.sav", "one.sav", "other.txt", "two.SAV"}));
    EXPECT_EQ(list("*.none", 0), Strings{});
    EXPECT_EQ(list("../*", 16), Strings{}); // outside both roots

    chmod((save_ + "/one.sav").c_str(), 0444);
    EXPECT_EQ(list("*", 1), (Strings{"one.sav"})); // read-only asked: only those that are
    chmod((save_ + "/one.sav").c_str(), 0644);

    EXPECT_EQ(Call("file_find_next").Text(), ""); // no listing
    EXPECT_EQ(Call("file_find_first", {"*.txt", 0}).Text(), "other.txt");
    EXPECT_EQ(Call("file_find_first", {"*.zzz", 0}).Text(), ""); // ends the earlier listing
    EXPECT_EQ(Call("file_find_next").Text(), "");
}

TEST_F(FileTest, Attributes)
{
    WriteAll(save_ + "/ro.txt", "r");
    chmod((save_ + "/ro.txt").c_str(), 0444);
    WriteAll(game_ + "/plain.txt", "p");
    WriteAll(game_ + "/.hidden", "h");
    Directory_Create(game_ + "/d");
    struct Case {
        const char* name;
        int asked, expected;
    } cases[] = {
        {"ro.txt", 63, 1 | 32}, {"ro.txt", 16, 0}, {"plain.txt", 63, 32}, {"plain.txt", 1, 0},
        {".hidden", 2, 2},      {"d", 63, 16},     {"missing", 63, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call("file_attributes", {c.name, c.asked}).Real(), c.expected) << c.name << " " << c.asked;
    chmod((save_ + "/ro.txt").c_str(), 0644);
}

TEST_F(FileTest, FileNames)
{
    WriteAll(game_ + "/here.txt", "h");
    struct Case {
        const char* builtin;
        std::vector<DsValue> args;
        std::string expected;
    } cases[] = {
        {"filename_name", {"C:/x\\y.txt"}, "y.txt"},
        {"filename_name", {"plain"}, "plain"},
        {"filename_name", {"dir/"}, ""},
        {"filename_ext", {"dir.old/file"}, ".old/file"},
        {"filename_ext", {"a.tar.gz"}, ".gz"},
        {"filename_ext", {"noext"}, ""},
        {"filename_drive", {"C:\\games\\x"}, "C:"},
        {"filename_drive", {"/home/x"}, ""},
        {"filename_path", {"a/b\\c.txt"}, "a/b\\"},
        {"filename_path", {""}, ""},
        {"filename_path", {"x.txt"}, ""},
        {"filename_path", {"here.txt"}, game_ + "/"},
        {"filename_dir", {"a/b\\c.txt"}, "a/b"},
        {"filename_dir", {"a//c.txt"}, "a"},
        {"filename_dir", {"/c.txt"}, ""},
        {"filename_dir", {"x.txt"}, ""},
        {"filename_dir", {"here.txt"}, game_},
        {"filename_change_ext", {"a.txt", ".png"}, "a.png"},
        {"filename_change_ext", {"a", "png"}, "a.png"},
        {"filename_change_ext", {"a", ".png"}, "a.png"},
        {"filename_change_ext", {"a.txt", ""}, "a"},
        {"filename_change_ext", {"a.txt", "png"}, "apng"},
        {"filename_change_ext", {"a", ""}, "a"},
        {"filename_change_ext", {DsValue(), ".png"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallByName(c.builtin, c.args).Text(), c.expected) << c.builtin << " " << (c.args[0].Kind() == KIND_STRING ? c.args[0].Text() : "?");
    }
    // A file found in the save area names the save area's folder.
    WriteAll(save_ + "/here.txt", "s");
    EXPECT_EQ(Call("filename_path", {"here.txt"}).Text(), save_ + "/");
    EXPECT_EQ(Raised("filename_path", {DsValue()}), "null string passed to filename_path");
    EXPECT_EQ(Raised("filename_dir", {DsValue()}), "null string passed to filename_dir");
}

TEST_F(FileTest, ParametersAndEnvironment)
{
    CommandLine_Parse("-game \"my game.win\" -debug");
    const int count = CommandLine_ParameterCount();
    ASSERT_GE(count, 3);
    EXPECT_EQ(Call("parameter_count").Real(), count);
    EXPECT_EQ(Call("parameter_string", {count - 3}).Text(), "-game");
    EXPECT_EQ(Call("parameter_string", {count - 2}).Text(), "my game.win");
    EXPECT_EQ(Call("parameter_string", {count}).Text(), "");
    EXPECT_EQ(Call("parameter_string", {-1}).Text(), "");

    setenv("FILE_TEST_VARIABLE", "välue", 1);
    unsetenv("FILE_TEST_UNSET");
    EXPECT_EQ(Call("environment_get_variable", {"FILE_TEST_VARIABLE"}).Text(), "välue");
    EXPECT_EQ(Call("environment_get_variable", {"FILE_TEST_UNSET"}).Text(), "");
    DsValue missing = Call("environment_get_variable", {DsValue()});
    EXPECT_EQ(missing.Kind(), KIND_STRING);
    EXPECT_EQ(missing.Text(), "");
    unsetenv("FILE_TEST_VARIABLE");
}

TEST_F(FileTest, LoadCsv)
{
    EXPECT_EQ(Raised("load_csv", {3}), "load_csv - parameter should be a filename");
    EXPECT_EQ(Call("load_csv", {"none.csv"}).Real(), -1);
    WriteAll(game_ + "/t.csv", "a,b\n1,\"x,y\"\n");
    WriteAll(save_ + "/t.csv", "s,t,u\n");
    const int shadowed = int(Call("load_csv", {"t.csv"}).Real()); // the save area's copy first
    CDS_Grid* grid = g_DSGrids.Get(shadowed);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->width, 3);
    RValue scratch;
    EXPECT_EQ(std::string(RValue_StringText(grid->View(grid->Index(2, 0), &scratch))), "u");
    std::remove((save_ + "/t.csv").c_str());
    const int id = int(Call("load_csv", {"t.csv"}).Real());
    grid = g_DSGrids.Get(id);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(std::string(RValue_StringText(grid->View(grid->Index(1, 1), &scratch))), "x,y");
}

// An archive made here: files in folders, an empty entry, and names that
// try to leave the destination.
std::string MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

TEST_F(FileTest, ZipUnzipStaysBelowItsDestination)
{
    Directory_Create(save_);
    MakeArchive(game_ + "/pack.zip", {{"top.txt", "top"},
                                      {"dir/sub/deep.txt", "deep"},
                                      {"empty.txt", ""},
                                      {"../escaped.txt", "x"},
                                      {root_ + "/absolute.txt", "y"},
                                      {"dir/../../up.txt", "z"}});
    EXPECT_EQ(Call("zip_unzip", {"pack.zip", "out"}).Real(), 6);
    EXPECT_EQ(ReadAll(save_ + "/out/top.txt"), "top");
    EXPECT_EQ(ReadAll(save_ + "/out/dir/sub/deep.txt"), "deep");
    EXPECT_FALSE(File_Exists(save_ + "/out/empty.txt"));
    EXPECT_FALSE(File_Exists(save_ + "/escaped.txt"));
    EXPECT_FALSE(File_Exists(save_ + "/up.txt"));
    EXPECT_FALSE(File_Exists(root_ + "/absolute.txt"));
    EXPECT_FALSE(File_Exists(save_ + "/out" + root_ + "/absolute.txt"));

    // A destination outside the save area is refused: nothing is written.
    EXPECT_EQ(Call("zip_unzip", {"pack.zip", "../loose"}).Real(), 6);
    EXPECT_FALSE(Directory_Exists(root_ + "/loose"));
    EXPECT_EQ(Call("zip_unzip", {"missing.zip", "out2"}).Real(), 0);
    WriteAll(game_ + "/broken.zip", "PK\x03\x04 not really");
    EXPECT_EQ(Call("zip_unzip", {"broken.zip", "out3"}).Real(), 0);
    EXPECT_FALSE(Directory_Exists(save_ + "/out3"));
}

TEST_F(FileTest, ShutDownWritesBackOnlyBinaryFiles)
{
    const double b = Call("file_bin_open", {"keep.bin", 1}).Real();
    Call("file_bin_write_byte", {b, 'k'});
    const double t = Call("file_text_open_write", {"lost.txt"}).Real();
    Call("file_text_write_string", {t, "lost"});
    File_CloseAll();
    EXPECT_EQ(ReadAll(save_ + "/keep.bin"), "k");
    EXPECT_FALSE(File_Exists(save_ + "/lost.txt"));
    EXPECT_EQ(Raised("file_bin_close", {b}), "Trying to close unopened file.");

    // Requests still waiting are dropped with the files.
    new HTTP_REQ_CONTEXT("http://a", 4, nullptr, nullptr, nullptr, false);
    new HTTP_REQ_CONTEXT("http://b", 0, nullptr, nullptr, nullptr, true);
    ASSERT_NE(g_pHttpHead, nullptr);
    File_CloseAll();
    EXPECT_EQ(g_pHttpHead, nullptr); // the sanitizer sees whether the records were freed
}

} // namespace
