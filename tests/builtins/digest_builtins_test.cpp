// Digests of texts and files and base64 texts, as scripts get them.
#include "builtins_support.h"
#include "data/sandbox_support.h"

#include "builtins/digest_builtins.h"

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::digest_builtins_test {

namespace {

class DigestTest : public ::testing::Test, protected SandboxFolders {
protected:
    void SetUp() override
    {
        MakeFolders();
        BuiltinFunction_FreeTable();
        DigestFunctions_Register();
    }
    void TearDown() override
    {
        BuiltinFunction_FreeTable();
        RemoveFolders();
    }
    ReporterState reporter_;
};

} // namespace

TEST_F(DigestTest, TextsInTheirTwoByteForms)
{
    const struct {
        const char* name;
        Val text;
        const char* digest;
    } cases[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md5_string_utf8", 5, "e4da3b7fbbce2345d7772b0674a318d5"}, // a number in its text form
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // Each letter followed by a zero byte.
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {"md5_string_unicode", "h\xC3\xA9llo \xE2\x82\xAC", "7ccd190cae24b8ea46e88574a709e583"},
        {"md5_string_utf8", "h\xC3\xA9llo \xE2\x82\xAC", "6a1950b864488746748ba6312d3ce712"},
        // Above U+FFFF: the low 16 bits, then the upper bits (00 F6 01 00), no surrogate pair.
        {"md5_string_unicode", "a\xF0\x9F\x98\x80", "258580ee252dca40e905b660d43e744f"},
        {"sha1_string_unicode", "a\xF0\x9F\x98\x80", "c18880f707edfe8968142f6d3098c4d2bc826e4a"},
        {"md5_string_unicode", "", "d41d8cd98f00b204e9800998ecf8427e"},
        // A sequence cut by the end of the text ends the walk there.
        {"md5_string_unicode", "a\xF0\x9F", "4144e195f46de78a3623da7364d04f11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.name, {c.text}).Text(), c.digest) << c.name << " " << c.text.Text();
}

TEST_F(DigestTest, FilesFromTheSaveAreaFirst)
{
    std::string big;
    for (int r = 0; r < 20; ++r)
        for (int b = 0; b < 256; ++b)
            big.push_back(char(b));
    big += "tail"; // 5,124 bytes: three pieces from the save area
    WriteAll(game_ + "/big.bin", big);
    EXPECT_EQ(Call("md5_file", {"big.bin"}).Text(), "1cc746193256e3e4e6dba1d4d4d1d56e");
    EXPECT_EQ(Call("sha1_file", {"big.bin"}).Text(), "410c74e022d70bca78089ea48f156f1ce444e339");
    WriteAll(save_ + "/big.bin", big);
    EXPECT_EQ(Call("md5_file", {"big.bin"}).Text(), "1cc746193256e3e4e6dba1d4d4d1d56e");
    EXPECT_EQ(Call("sha1_file", {"big.bin"}).Text(), "410c74e022d70bca78089ea48f156f1ce444e339");

    WriteAll(game_ + "/both.txt", "included");
    EXPECT_EQ(Call("md5_file", {"both.txt"}).Text(), "99f78c54130e752954404fff0707dcbd");
    WriteAll(save_ + "/both.txt", "saved");
    EXPECT_EQ(Call("md5_file", {"both.txt"}).Text(), "536a056b710e94b16169efd17a4a657b");

    WriteAll(root_ + "/outside.txt", "beside the game folder");
    WriteAll(game_ + "/empty.txt", "");
    EXPECT_EQ(Call("md5_file", {"empty.txt"}).Text(), "d41d8cd98f00b204e9800998ecf8427e");
    for (const char* name : {"md5_file", "sha1_file"}) {
        EXPECT_EQ(Call(name, {"missing.txt"}).Text(), "") << name;
        EXPECT_EQ(Call(name, {"../outside.txt"}).Text(), "") << name;
    }
}

TEST_F(DigestTest, Base64BothWays)
{
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"base64_encode", "", ""},
        {"base64_encode", "M", "TQ=="},
        {"base64_encode", "Ma", "TWE="},
        {"base64_encode", "Man", "TWFu"},
        {"base64_encode", "hello", "aGVsbG8="},
        {"base64_encode", "\xE2\x82\xAC", "4oKs"},
        {"base64_decode", "aGVsbG8=", "hello"},
        {"base64_decode", "TWFu", "Man"},
        {"base64_decode", "", ""},
        {"base64_decode", "YQBi", "a"},     // decoded bytes stop at the first zero byte
        {"base64_decode", "aGVs!bG8=", "hel"}, // and at the first character outside the alphabet
        {"base64_decode", "TQ==TWFu", "M"}, // and at the first "="
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(c.name, {c.in}).Text(), c.out) << c.name << " " << c.in;
    EXPECT_EQ(Call("base64_encode", {12}).Text(), "MTI=");
}

} // namespace builtintest::digest_builtins_test
