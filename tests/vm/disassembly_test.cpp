// Disassembly lines of byte code, and line numbers and source lines from a
// code entry's line table.
#include "code/vm.h"
#include "gamedata/assembler.h"
#include "value/console.h"
#include "value/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The lines of the code from the offset on, each without its address field.
std::vector<std::string> Lines(const std::vector<uint32_t>& words, int32_t from = 0)
{
    VMBuffer code(reinterpret_cast<const uint8_t*>(words.data()), int32_t(words.size() * 4), 0, 0, true);
    std::vector<std::string> lines;
    for (int32_t at = from; at < code.size;) {
        TErrStreamConsole out;
        at = VM_DisassembleOne("test", &code, at, &out);
        const std::string text = out.Text();
        lines.push_back(text.substr(text.find("] ") + 2));
    }
    return lines;
}

TEST(Disassembly, LinesShowOffsetBytesMnemonicTypesAndOperand)
{
    const std::vector<std::string> lines =
        Lines(gamedata::Assemble("pushi -1\npush.b 1\nadd.i.d\npush.d 2.5\n").words);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "00000000 : ffff0f84                 push.i.e  -1\n");
    EXPECT_EQ(lines[1], "00000004 : 000004c001000000         push.b    true\n");
    EXPECT_EQ(lines[2], "0000000c : 0000020c                 add.i.d   \n");
    EXPECT_EQ(lines[3], "00000010 : 000000c00000000000000440 push.d    2.500000\n");
}

TEST(Disassembly, BranchesShowTheirTargetOffset)
{
    std::vector<uint32_t> words(11, 0x840F0000); // pushi 0
    words[10] = gamedata::Assemble("bf -2\n").words[0];
    const std::vector<std::string> lines = Lines(words, 40);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bf"), std::string::npos);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 11), "0x00000020\n");
}

// A line table of {offset, position} pairs over a three-line source.
TEST(LineInfo, OffsetsFindTheirLineAndSourceText)
{
    const uint32_t table[] = {8, 0, 16, 2, 24, 4};
    VMBuffer lines(reinterpret_cast<const uint8_t*>(table), int32_t(sizeof table), 0, 0, true);
    const char* source = "a\nb\nc";
    DebugLineEntry e{};
    EXPECT_FALSE(DebugInfo_FindLineEntry(&lines, 4, &e)); // before the first entry
    EXPECT_EQ(DebugInfo_GetLine(nullptr, source, nullptr), -1);
    EXPECT_STREQ(DebugInfo_GetSourceLine(nullptr, source), "<unknown source line>");
    ASSERT_TRUE(DebugInfo_FindLineEntry(&lines, 20, &e));
    EXPECT_EQ(e.offset, 16u);
    EXPECT_EQ(DebugInfo_GetLine(&e, source, nullptr), 2);
    EXPECT_STREQ(DebugInfo_GetSourceLine(&e, source), "b");
    const DebugLineEntry feed{0, 1}; // the first line feed already counts as line 2
    EXPECT_EQ(DebugInfo_GetLine(&feed, source, nullptr), 2);
    ASSERT_TRUE(DebugInfo_FindLineEntry(&lines, 1000, &e));
    EXPECT_EQ(DebugInfo_GetLine(&e, source, nullptr), 3);
    EXPECT_STREQ(DebugInfo_GetSourceLine(&e, source), "c");
}

TEST(LineInfo, LineDirectivesRenumberAndNameTheFile)
{
    const char* source = "a\nb#line scr_x.gml 40\nc\n#line other 7\nd";
    char* file = nullptr;
    const DebugLineEntry second{0, 3}, third{0, 22}, fourth{0, 24}, last{0, 38};
    EXPECT_EQ(DebugInfo_GetLine(&second, source, &file), 40);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "scr_x.gml");
    Memory_Free(file);
    EXPECT_EQ(DebugInfo_GetLine(&third, source, nullptr), 41);
    // A line that starts with the directive is no directive.
    EXPECT_EQ(DebugInfo_GetLine(&fourth, source, nullptr), 42);
    EXPECT_EQ(DebugInfo_GetLine(&last, source, nullptr), 43);
    std::string longLine(400, 'x');
    const DebugLineEntry start{0, 0};
    EXPECT_EQ(std::strlen(DebugInfo_GetSourceLine(&start, longLine.c_str())), 255u);
}

} // namespace
