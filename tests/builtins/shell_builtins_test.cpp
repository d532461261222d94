// URLs handed to the desktop's opener (never through a shell, only the
// schemes it may open), the clipboard's text and the window handles.
#include "builtins_support.h"
#include "core/child_process.h"
#include "data/sandbox_support.h"

#include "builtins/shell_builtins.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"

#include <cstdlib>
#include <fstream>

// The file's helpers and tests keep to a namespace of their own inside the
// shared helpers', so a unity batch's other files see none of them.
namespace builtintest::shell_builtins_test {

namespace {

std::vector<std::string>& Opened()
{
    static std::vector<std::string> opened;
    return opened;
}

class ShellTest : public ::testing::Test, protected SandboxFolders {
protected:
    void SetUp() override
    {
        MakeFolders();
        BuiltinFunction_FreeTable();
        UrlFunctions_Register();
        ClipboardFunctions_Register();
        WindowHandleFunctions_Register();
        Opened().clear();
        PlatformShell_SetOpenUrlHook([](const char* url, void*) {
            Opened().push_back(url);
            return true;
        }, nullptr);
    }
    void TearDown() override
    {
        PlatformShell_SetOpenUrlHook(nullptr, nullptr);
        BuiltinFunction_FreeTable();
        RemoveFolders();
    }
    ReporterState reporter_;
};

} // namespace

TEST_F(ShellTest, UrlsReachTheOpenerWithTheirSlashesTidied)
{
    const struct {
        const char* name;
        std::vector<Val> args;
        const char* opened;
    } cases[] = {
        {"url_open", {"https://example.org\\\\a//b\\\\c"}, "https://example.org/a/b/c"},
        {"url_open", {"http:///example.org//x"}, "http://example.org/x"}, // a run after the colon keeps two
        {"url_open", {"mailto:someone@example.org"}, "mailto:someone@example.org"},
        {"url_open_ext", {"https://a.example/", "_blank"}, "https://a.example/"},
        {"Tamber_OpenURL_full", {"https://b.example/", "_blank", "width=10"}, "https://b.example/"},
    };
    for (const auto& c : cases) {
        Opened().clear();
        EXPECT_EQ(Call(c.name, c.args).Real(), 0) << c.opened;
        ASSERT_EQ(Opened().size(), 1u) << c.opened;
        EXPECT_EQ(Opened()[0], c.opened);
    }
    EXPECT_EQ(Call("url_get_domain", {"ignored"}).Text(), "localhost");
}

TEST_F(ShellTest, RefusedUrlsNeverReachTheOpener)
{
    const struct {
        std::vector<Val> args;
        const char* message; // "" : refused by the opener's rules, the result 1
    } cases[] = {
        {{"JavaScript:alert(1)"}, "Requested URI protocol is not supported."},
        {{"FILE:/etc/passwd"}, "Requested URI protocol is not supported."},
        {{"C:\\\\missing.txt"}, "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                                "saved or included file."},
        {{"no_such_file.txt"}, "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                               "saved or included file."},
        {{3}, "Illegal argument type"},
        {{"https://a.example/", "extra"}, "Illegal argument count"},
        {{"steam://run/1"}, ""},
        {{"https://a.example/\n--option"}, ""}, // a control character
    };
    for (const auto& c : cases) {
        if (c.message[0] != 0) {
            EXPECT_EQ(Raised("url_open", c.args), c.message);
        } else {
            testing::internal::CaptureStdout();
            EXPECT_EQ(Call("url_open", c.args).Real(), 1);
            EXPECT_NE(testing::internal::GetCapturedStdout().find("OpenURL: "), std::string::npos);
        }
    }
    EXPECT_TRUE(Opened().empty());
}

TEST_F(ShellTest, ASavedFileOpensByItsAbsolutePath)
{
    WriteAll(save_ + "/page.html", "<p>");
    EXPECT_EQ(Call("url_open", {"page.html"}).Real(), 0);
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], "file://" + save_ + "/page.html");
}

TEST(ShellClipboard, TextGoesOnAndOffTheClipboard)
{
    const ChildRun run = RunInChild([] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        const char* error = "";
        if (!PlatformVideo_Init(&error))
            return 90;
        BuiltinFunction_FreeTable();
        ClipboardFunctions_Register();
        Call("clipboard_set_text", {"h\xC3\xA9llo"});
        const bool had = Call("clipboard_has_text").Real() == 1;
        const bool same = Call("clipboard_get_text").Text() == "h\xC3\xA9llo";
        Call("clipboard_set_text", {""});
        const bool emptied = Call("clipboard_has_text").Real() == 0 && Call("clipboard_get_text").Text().empty();
        PlatformVideo_Quit();
        return (had ? 0 : 1) | (same ? 0 : 2) | (emptied ? 0 : 4);
    });
    EXPECT_EQ(run.ExitCode(), 0) << run.output;
}

} // namespace builtintest::shell_builtins_test
