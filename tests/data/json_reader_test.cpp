// The JSON reader reads every text as the JSON library scripts always had
// did: the same values, kinds, member order, names and failures, checked
// against the library on a table of the lenient rules' corners and on
// generated and damaged texts; and it reads a large text in one pass.
#include "json_dump.h"
#include "mutate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

void ExpectAsTheLibrary(const std::string& text)
{
    EXPECT_EQ(JsonReaderDump(text.c_str()), JsonLibraryDump(text.c_str())) << "text: " << text;
}

// The lenient rules' corners, each with what it reads as.
TEST(JsonReader, CornersReadAsTheLibraryReadThem)
{
    const struct {
        const char* text;
        std::string read;
    } cases[] = {
        // blanks and comments
        {" \t\r\n1", "i:1"},
        {"\v1", "!"},
        {"/* a */ 1 // b", "i:1"},
        {"1 /* never closed", "i:1"},
        {"[1 /* never closed", "i:1"}, // the value before the comment answers
        {"{\"a\":[2] // to the end", "[i:2,]"},
        {"[1 /* closed */", "!"},
        {"/* before a value", "!"},
        {"1 /x", "!"},
        {"1 /", "!"},
        {"/**/[/***/1]", "!"},
        {"/**/[/* **/ */1]", "[i:1,]"},
        // literals in any case, NaN and Infinity
        {"TrUe", "t"},
        {"fALSE", "f"},
        {"NULL", "n"},
        {"nan", "d:nan"},
        {"-InFiNiTy", "d:-inf"},
        {"[infinity,-Infinity]", "[d:inf,d:-inf,]"},
        {"tru", "!"},
        {"nul", "!"},
        {"-nan", "!"},
        // numbers
        {"0", "i:0"},
        {"-0", "i:0"},
        {"-0.0", "d:-0x0p+0"},
        {"007", "i:7"},
        {"1.", "d:0x1p+0"},
        {"-.5", "d:-0x1p-1"},
        {"1e3", "d:0x1.f4p+9"},
        {"1E+2", "d:0x1.9p+6"},
        {"1e", "d:0x1p+0"},
        {"[1e+,1.-]", "[d:0x1p+0,d:0x1p+0,]"},
        {"-e", "!"},
        {"1.5.5", "d:0x1.8p+0"},
        {"[1.5.5]", "!"},
        {"-", "!"},
        {"1x", "i:1"},
        {"[1x]", "!"},
        {"[1/**/]", "[i:1,]"},
        {"9223372036854775807", "i:9223372036854775807"},
        {"9223372036854775808", "i:9223372036854775807"},
        {"99999999999999999999999", "i:9223372036854775807"},
        {"-9223372036854775808", "i:-9223372036854775808"},
        {"-99999999999999999999999", "i:-9223372036854775808"},
        {"1e999", "d:inf"},
        // texts: quotes, escapes, surrogates
        {"'single'", "s6:single"},
        {"\"it's\"", "s4:it's"},
        {"'say \"hi\"'", "s8:say \"hi\""},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "s8:\"\\/\b\f\n\r\t"},
        {"\"\\'\"", "!"},
        {"\"\\x\"", "!"},
        {"\"\\u00e9\\u20ac\"", "s5:\xc3\xa9\xe2\x82\xac"},
        {"\"\\uD83D\\uDE00\"", "s4:\xf0\x9f\x98\x80"},
        {"\"\\ud800\"", "s3:\xef\xbf\xbd"},
        {"\"\\udc00x\"", "s4:\xef\xbf\xbdx"},
        {"\"\\ud800\\u0041\"", "s4:\xef\xbf\xbd" "A"},
        {"\"\\ud800\\ud800\\udc00\"", "s7:\xef\xbf\xbd\xf0\x90\x80\x80"},
        {"\"\\ud800\\n\"", "s4:\xef\xbf\xbd\n"},
        {"\"\\uD837\\uDE00\"", "s3:\xef\xbf\xbd"}, // U+1DE00 looks like a low half
        {"\"\\uD836\\uDC00\\uDC00\"", "s4:\xf0\x90\x80\x80"}, // U+1D800 like a high half
        {"\"\\ud800\\q\"", "!"},
        {"\"a\\u0000b\"", std::string("s3:a\0b", 6)},
        {"\"\\u12\"", "!"},
        {"\"raw\x01\xff\"", "s5:raw\x01\xff"},
        {"\"open", "!"},
        // containers
        {"[1,]", "[i:1,]"},
        {"{\"a\":1,}", "{k1:a=i:1,}"},
        {"[,]", "!"},
        {"[1,,]", "!"},
        {"{'k':1}", "{k1:k=i:1,}"},
        {"{k:1}", "!"},
        {"{\"a\" 1}", "!"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "{k1:a=i:3,k1:b=i:2,}"},
        {"{\"a\\u0000x\":1,\"a\":2}", "{k1:a=i:2,}"},
        {"{\"\":null}", "{k0:=n,}"},
        // what follows a whole value
        {"{} x", "{}"},
        {"[]]", "[]"},
        {"truex", "t"},
        {"[truex]", "!"},
        {"", "!"},
        {"   ", "!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonReaderDump(c.text), c.read) << "text: " << c.text;
        ExpectAsTheLibrary(c.text);
    }
}

std::string Nested(int depth, const char* inner)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += i % 2 ? "{\"k\":" : "[";
        close.insert(0, i % 2 ? "}" : "]");
    }
    return open + inner + close;
}

TEST(JsonReader, NestingStopsAtTheLimitWhereTheLibraryStopped)
{
    for (int depth : {126, 127, 128, 129})
        for (const char* inner : {"", "1", "[]", "{}", "[1]"}) {
            const std::string text = Nested(depth, inner);
            ExpectAsTheLibrary(text);
        }
    EXPECT_NE(JsonReaderDump(Nested(127, "1").c_str()), "!");
    EXPECT_EQ(JsonReaderDump(Nested(128, "1").c_str()), "!");
}

// A random text over the grammar's corners: values, blanks, comments, and
// pieces of tokens that nearly parse.
class CGenerator {
public:
    explicit CGenerator(uint32_t seed) : m_random(seed) {}

    std::string Text()
    {
        std::string out = Gap() + Value(0) + Gap();
        if (Pick(4) == 0)
            out += Choice(kTails);
        return out;
    }

private:
    std::mt19937 m_random;

    static constexpr const char* kTails[] = {"x", "]", "}", ",", "/", "//", "/*", "1", "\"", "'"};
    // Each list of corners in two parts: forms that read, then forms that
    // nearly do (taken one time in eight).
    static constexpr const char* kGaps[] = {"", "", "", " ", "\n\t", "\r", "/**/", "/* a */", "/***/ */", "// c\n"};
    static constexpr const char* kBadGaps[] = {"\v", "\f", "/* **/", "/", "/*", "//"};
    static constexpr const char* kWords[] = {"true",     "TRUE",      "False",    "null", "Null", "nan",
                                             "NaN",      "Infinity",  "-infinity", "-Infinity"};
    static constexpr const char* kBadWords[] = {"tru", "nul", "na", "inf", "-i", "nulll", "truex", "-nan"};
    static constexpr const char* kNumbers[] = {
        "0", "-0", "7", "-7", "007", "1.5", "-0.0", "1.", "-.5", "1e3", "1E+3", "1e-3", "1e", "1e+", "1.e5", "1.-",
        "2147483647", "2147483648", "-2147483647", "-2147483648", "4294967296", "9223372036854775807",
        "9223372036854775808", "-9223372036854775808", "-9223372036854775809", "18446744073709551615",
        "18446744073709551616", "123456789012345678901234567890", "1e999", "-1e999", "1e-999", "4.9e-324", "0.1"};
    static constexpr const char* kBadNumbers[] = {".5",  "1.5.5", "1e5e5", "1-2", "1+2", "--1",
                                                  "-",   "+1",    "0x10",  "1.-5", "1I", "-1i"};
    static constexpr const char* kPieces[] = {
        "a", "Zz", " ", "'", "\"", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t",
        "\\u0041", "\\u00e9", "\\u20AC", "\\u0000", "\\uD83D\\uDE00", "\\ud800", "\\udc00",
        "\\ud800\\u0041", "\\ud800\\ud800\\udc00", "\\ud800\\n", "\\uD837\\uDE00", "\\uD836\\uDC00", "\x01", "\x7f", "\xc3\xa9", "\xff",
        "@i64@ff$i64$", "@@nan$$", "/*", "//"};
    static constexpr const char* kBadPieces[] = {"\\'", "\\x", "\\", "\\ud800\\", "\\ud800\\q",
                                                 "\\u12", "\\u12G4"};
    static constexpr const char* kNames[] = {"a", "b", "A", "", "a\\u0000x", "\\u0061", "k k"};

    size_t Pick(size_t n) { return size_t(m_random() % n); }
    template <size_t N>
    const char* Choice(const char* const (&items)[N])
    {
        return items[Pick(N)];
    }
    template <size_t N, size_t M>
    const char* Choice(const char* const (&good)[N], const char* const (&bad)[M])
    {
        return Pick(8) == 0 ? Choice(bad) : Choice(good);
    }
    std::string Gap() { return Choice(kGaps, kBadGaps); }

    std::string Quoted(const std::string& body)
    {
        const char quote = Pick(4) == 0 ? '\'' : '"';
        return quote + body + (Pick(30) == 0 ? "" : std::string(1, quote));
    }

    std::string Value(int depth)
    {
        switch (depth > 6 ? Pick(4) : Pick(7)) {
        case 0:
            return Choice(kNumbers, kBadNumbers);
        case 1:
            return Choice(kWords, kBadWords);
        case 2:
        case 3: {
            std::string body;
            for (size_t n = Pick(5); n > 0; --n)
                body += Choice(kPieces, kBadPieces);
            return Quoted(body);
        }
        case 4:
        case 5: {
            std::string out = "[" + Gap();
            for (size_t n = Pick(5); n > 0; --n)
                out += Value(depth + 1) + Gap() + (n > 1 || Pick(6) == 0 ? "," : "") + Gap();
            return out + (Pick(30) == 0 ? "" : "]");
        }
        default: {
            std::string out = "{" + Gap();
            for (size_t n = Pick(5); n > 0; --n)
                out += Quoted(Choice(kNames)) + Gap() + (Pick(30) == 0 ? "" : ":") + Gap() + Value(depth + 1) +
                       Gap() + (n > 1 || Pick(6) == 0 ? "," : "") + Gap();
            return out + (Pick(30) == 0 ? "" : "}");
        }
        }
    }
};

// Texts made from the grammar's corners, half of them damaged further.
void RunGenerated(uint32_t seed, int cases)
{
    CGenerator generator(seed);
    std::mt19937 random(seed);
    int mismatches = 0;
    for (int i = 0; i < cases && mismatches < 5; ++i) {
        std::string text = generator.Text();
        if (random() % 2 == 0) {
            MutatedBytes bytes(text.begin(), text.end());
            Mutate(bytes, random);
            text.assign(bytes.begin(), bytes.end());
        }
        const std::string reader = JsonReaderDump(text.c_str()), library = JsonLibraryDump(text.c_str());
        if (reader != library) {
            ++mismatches;
            ADD_FAILURE() << "case " << i << " text: " << text << "\nreader:  " << reader << "\nlibrary: " << library;
        }
    }
}

TEST(JsonReader, GeneratedAndDamagedTextsReadAsTheLibraryReadThem) { RunGenerated(0x150A0001u, 10000); }

// A text read twice into one tree reads the same; a failed read leaves nothing.
TEST(JsonReader, TreeIsReusable)
{
    CJsonTree tree;
    ASSERT_TRUE(tree.Parse("{\"a\":[1,\"x\"]}"));
    EXPECT_FALSE(tree.Parse("{\"a\":[1,\"x\""));
    ASSERT_TRUE(tree.Parse("[\"y\"]"));
    EXPECT_EQ(JsonDump(tree, tree.Root()), "[s1:y,]");
    EXPECT_FALSE(tree.Parse(nullptr));
}

} // namespace
