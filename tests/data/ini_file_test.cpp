#include "file_support.h"

#include "data/ini_file.h"

#include <sys/stat.h>

#include <string>

namespace {

using IniTest = FileTest;

TEST_F(IniTest, ValueFormsAndComments)
{
    Call("ini_open_from_string", {"\xEF\xBB\xBFkey=1\n[a]\nx = 5 ; note\r\n"
                                  "q=\"v;w\" rest ignored\n"
                                  "s=' both ends '\n"
                                  "u=plain  \t;cut\n"
                                  "h=hash#cut\n"
                                  "w=\n"
                                  "# a comment line\n"
                                  "  spaced key  = y\n"
                                  "e=\"unclosed\n"
                                  "last="});
    struct Case {
        const char* key;
        const char* value; // null: no such key
    } cases[] = {
        {"x", "5"},         {"q", "v;w"},       {"s", " both ends "}, {"u", "plain"},
        {"h", "hash"},      {"w", nullptr},     {"spaced key", "y"},  {"e", "unclosed"},
        {"last", ""},       {"key", nullptr},   {"X", nullptr},       {"# a comment line\n  spaced key", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("ini_key_exists", {"a", c.key}).Real(), c.value != nullptr ? 1 : 0) << c.key;
        EXPECT_EQ(Call("ini_read_string", {"a", c.key, "-"}).Text(), c.value != nullptr ? c.value : "-") << c.key;
    }
    EXPECT_EQ(Call("ini_section_exists", {"a"}).Real(), 1);
    EXPECT_EQ(Call("ini_section_exists", {"A"}).Real(), 0);
}

TEST_F(IniTest, TheLastOfARepeatedSectionOrKeyIsFound)
{
    Call("ini_open_from_string", {"[s]\nk=1\nonly=here\n[t]\nk=9\n[s]\nk=2\nk=3\n"});
    EXPECT_EQ(Call("ini_read_string", {"s", "k", ""}).Text(), "3");
    EXPECT_EQ(Call("ini_read_string", {"t", "k", ""}).Text(), "9");
    // The earlier section of the same name is not looked at.
    EXPECT_EQ(Call("ini_key_exists", {"s", "only"}).Real(), 0);
    EXPECT_EQ(Call("ini_close").Text(), "[s]\r\nk=\"3\"\r\nk=\"2\"\r\n[t]\r\nk=\"9\"\r\n[s]\r\nonly=\"here\"\r\nk=\"1\"\r\n");
}

TEST_F(IniTest, RoundTripWritesReversedOrderInTheSaveArea)
{
    const std::string original = "[a]\np=1\nq=2\n[b]\np=3\nq=4\n";
    WriteAll(game_ + "/cfg.ini", original);
    Call("ini_open", {"cfg.ini"});
    Call("ini_write_string", {"a", "p", "9"});
    Call("ini_write_string", {"new", "k", "say \"hi\""});
    const std::string text = Call("ini_close").Text();
    const std::string expected = "[new]\r\nk=\"say \"hi\"\"\r\n"
                                 "[b]\r\nq=\"4\"\r\np=\"3\"\r\n"
                                 "[a]\r\nq=\"2\"\r\np=\"9\"\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ReadAll(save_ + "/cfg.ini"), expected);
    EXPECT_EQ(ReadAll(game_ + "/cfg.ini"), original);

    // Read back: a quote inside a value ends it.
    Call("ini_open", {"cfg.ini"});
    EXPECT_EQ(Call("ini_read_string", {"new", "k", ""}).Text(), "say ");
    EXPECT_EQ(Call("ini_read_string", {"a", "p", ""}).Text(), "9");
    Call("ini_close");
}

TEST_F(IniTest, WrittenOnlyWhenChanged)
{
    Call("ini_open", {"fresh.ini"});
    EXPECT_EQ(Call("ini_read_string", {"s", "k", 3}).Text(), "3");
    EXPECT_EQ(Call("ini_close").Text(), "");
    EXPECT_FALSE(File_Exists(save_ + "/fresh.ini")); // found nowhere and unchanged: not made

    // Opening another file writes the changed current one; an empty name does nothing.
    Call("ini_open", {"one.ini"});
    Call("ini_write_real", {"s", "k", 1});
    Call("ini_open", {""});
    EXPECT_FALSE(File_Exists(save_ + "/one.ini"));
    Call("ini_open", {"two.ini"});
    EXPECT_EQ(ReadAll(save_ + "/one.ini"), "[s]\r\nk=\"1.000000\"\r\n");
    Call("ini_key_delete", {"nothing", "here"}); // nothing removed: unchanged
    Call("ini_open_from_string", {"[x]\ny=1\n"});
    EXPECT_FALSE(File_Exists(save_ + "/two.ini"));
    Call("ini_section_delete", {"x"});
    EXPECT_EQ(Call("ini_close").Text(), "");
    EXPECT_FALSE(File_Exists(save_ + "/FileFromString"));

    // Deleting changes the file.
    WriteAll(save_ + "/del.ini", "[a]\nk=1\nm=2\n[b]\nz=1\n");
    Call("ini_open", {"del.ini"});
    Call("ini_key_delete", {"a", "k"});
    Call("ini_section_delete", {"b"});
    EXPECT_EQ(Call("ini_section_exists", {"b"}).Real(), 0);
    Call("ini_close");
    EXPECT_EQ(ReadAll(save_ + "/del.ini"), "[a]\r\nm=\"2\"\r\n");
}

TEST_F(IniTest, SystemCommandFlushWritesAtOnce)
{
    Call("ini_open", {"flush.ini"});
    Call("ini_write_string", {"s", "k", "v"});
    Call("ini_write_string", {"SYSTEM_COMMAND", "OTHER", "NOW"}); // nothing
    EXPECT_FALSE(File_Exists(save_ + "/flush.ini"));
    Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(ReadAll(save_ + "/flush.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Call("ini_section_exists", {"SYSTEM_COMMAND"}).Real(), 0);
    IniFile* ini = Ini_Current();
    ASSERT_NE(ini, nullptr);
    EXPECT_FALSE(ini->Changed());
}

TEST_F(IniTest, Numbers)
{
    Call("ini_open_from_string", {"[n]\na=2.5x\nb=abc\nc=  -1e3\nd=0x10\n"});
    struct Case {
        const char* key;
        double expected;
    } cases[] = {{"a", 2.5}, {"b", 0}, {"c", -1000}, {"d", 16}, {"missing", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(Call("ini_read_real", {"n", c.key, 3}).Real(), c.expected) << c.key;
    EXPECT_EQ(Call("ini_read_string", {"n", "missing", 2.5}).Text(), "2.50");
    Call("ini_write_real", {"n", "w", 0.1});
    EXPECT_EQ(Call("ini_read_string", {"n", "w", ""}).Text(), "0.100000");
    // A number whose "%f" text is long is stored whole.
    Call("ini_write_real", {"n", "big", 1e300});
    const std::string big = Call("ini_read_string", {"n", "big", ""}).Text();
    EXPECT_EQ(big.size(), 301u + 7u);
    EXPECT_EQ(Call("ini_read_real", {"n", "big", 0}).Real(), 1e300);
}

TEST_F(IniTest, NoCurrentFile)
{
    EXPECT_EQ(Call("ini_close").Text(), ""); // no error
    struct Case {
        const char* builtin;
        std::vector<DsValue> args;
        const char* message;
    } cases[] = {
        {"ini_read_string", {"s", "k", ""}, "Trying to read from undefined INI file"},
        {"ini_read_real", {"s", "k", 0}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {"s", "k"}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {"s"}, "Trying to read from undefined INI file"},
        {"ini_write_string", {"s", "k", "v"}, "Trying to write to undefined INI file"},
        {"ini_write_real", {"s", "k", 1}, "Trying to write to undefined INI file"},
        {"ini_key_delete", {"s", "k"}, "Trying to change undefined INI file"},
        {"ini_section_delete", {"s"}, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedMessage([&] { CallByName(c.builtin, c.args); }), c.message) << c.builtin;
    EXPECT_TRUE(Call("ini_open", {"x.ini"}).IsUndefined());
    EXPECT_TRUE(Call("ini_open_from_string", {DsValue()}).IsUndefined()); // a missing text is empty
    EXPECT_EQ(Call("ini_close").Text(), "");
}

// Binary data and files too large to read are no INI text: they read as
// empty, and no change is ever written over them.
TEST_F(IniTest, UnreadableFilesAreNeverOverwritten)
{
    const std::string binary("[s]\nk=1\n\0\xFF\x01 data", 16);
    WriteAll(save_ + "/bin.ini", binary);
    ConsoleCapture console;
    Call("ini_open", {"bin.ini"});
    EXPECT_EQ(Call("ini_read_string", {"s", "k", "default"}).Text(), "default");
    Call("ini_write_string", {"s", "k", "2"});
    EXPECT_EQ(Call("ini_close").Text(), "[s]\r\nk=\"2\"\r\n");
    EXPECT_EQ(ReadAll(save_ + "/bin.ini"), binary);
    EXPECT_EQ(console.Text(), "INI file bin.ini is not text: it reads as empty and is never written\n");

    const std::string huge = save_ + "/huge.ini";
    WriteAll(huge, "[s]");
    ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 31), 0); // sparse
    Call("ini_open", {"huge.ini"});
    Call("ini_write_string", {"s", "k", "2"});
    Call("ini_close");
    struct stat info;
    ASSERT_EQ(stat(huge.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, off_t(1) << 31);
}

TEST_F(IniTest, LongLinesAndDamagedText)
{
    const std::string longValue(1 << 20, 'v');
    const std::string text = "[s]\n" + std::string(1 << 20, 'n') + "\nk=" + longValue + "\n[unclosed\nz=1\n";
    Call("ini_open_from_string", {text.c_str()});
    // The line without "=" runs into the next key's name, as the format reads it.
    EXPECT_EQ(Call("ini_read_string", {"s", "k", "-"}).Text(), "-");
    const std::string joined = std::string(1 << 20, 'n') + "\nk";
    EXPECT_EQ(Call("ini_read_string", {"s", joined.c_str(), "-"}).Text(), longValue);
    EXPECT_EQ(Call("ini_section_exists", {"unclosed"}).Real(), 0);
    Call("ini_close");

    Call("ini_open_from_string", {"no sections at all\nk=v\n"});
    EXPECT_EQ(Call("ini_close").Text(), "");
    Call("ini_open_from_string", {"[]\n=v\n"}); // empty names are names
    EXPECT_EQ(Call("ini_read_string", {"", "", "-"}).Text(), "v");
    Call("ini_close");
}

} // namespace
