#include "core/csv.h"

#include <gtest/gtest.h>

using Rows = std::vector<std::vector<std::string>>;

TEST(Csv, QuotedFieldsKeepCommasAndHalveDoubledQuotes)
{
    const auto t = CSV_Parse("a,\"b,c\",d\r\n1,\"say \"\"hi\"\"\",3\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->columns, 3);
    EXPECT_EQ(t->rows, (Rows{{"a", "b,c", "d"}, {"1", "say \"hi\"", "3"}}));
}

TEST(Csv, LinesAndColumns)
{
    struct Case {
        const char* what;
        const char* text;
        int columns;
        Rows rows;
    };
    const Case cases[] = {
        {"mixed breaks, empty lines skipped, last line without a break",
         "x,y\r\rp,q\n\n\r\nr,s", 2, {{"x", "y"}, {"p", "q"}, {"r", "s"}}},
        {"the first line sets the width; extra fields are dropped",
         "a,b\n1,2,3,4\n5", 2, {{"a", "b"}, {"1", "2"}, {"5"}}},
        {"a trailing comma makes an empty last field", "a,b,\n", 3, {{"a", "b", ""}}},
        {"empty fields", ",,", 3, {{"", "", ""}}},
        {"an unterminated quote runs to the end of its line",
         "\"open,still,open\nnext", 1, {{"open,still,open"}, {"next"}}},
        {"a quote not followed by a comma stays inside", "\"a\"b\",c", 2, {{"a\"b", "c"}}},
        {"a field of one quote character", "\"\"\"\",z", 2, {{"\"", "z"}}},
        {"an empty quoted field", "\"\",z", 2, {{"", "z"}}},
    };
    for (const Case& c : cases) {
        const auto t = CSV_Parse(c.text);
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->columns, c.columns) << c.what;
        EXPECT_EQ(t->rows, c.rows) << c.what;
    }
}

TEST(Csv, NothingToLoad)
{
    EXPECT_FALSE(CSV_Parse(""));
    EXPECT_FALSE(CSV_Parse("\r\n\n\r"));
}

TEST(Csv, RefusesAGridFarLargerThanItsText)
{
    // A 15 KB file asking for 5001 x 5000 cells: refused, not allocated.
    std::string text(5000, ',');
    for (int i = 0; i < 5000; ++i)
        text += "\nx";
    EXPECT_FALSE(CSV_Parse(text));
}
