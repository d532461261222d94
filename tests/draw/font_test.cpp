// Fonts from writer-made FONT chunks: the record layouts, damaged records,
// glyph and kerning lookup, and text splitting and measuring.
#include "font_support.h"

#include "draw/primitives.h"
#include "draw/sprite.h"

#include <string>

namespace {

class FontTest : public ::testing::Test, public FontLoader {};

std::string Narrow(const char32_t* line)
{
    std::string s;
    for (; *line != 0; ++line)
        s += *line < 0x80 ? char(*line) : '?';
    return s;
}

std::vector<std::string> Lines(const char* text, int32_t width)
{
    TextLines lines;
    Text_SplitLines(*Text_SelectFont(), text, width, &lines);
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.starts.size(); ++i)
        out.push_back(Narrow(lines.Line(i)));
    return out;
}

} // namespace

TEST_F(FontTest, RecordFieldsInBothLayouts)
{
    FontRecord a = TestFont("fnt_a");
    a.size = -14.5f;
    a.bold = true;
    a.rangeWord = 0x03010020; // antialiasing 2, character set 1, first 32
    a.last = 200;
    a.scaleX = 1.5f;
    a.ascenderOffset = 3;
    a.ascender = 9;
    a.sdfSpread = 6;
    FontRecord b = TestFont("fnt_b");
    b.rangeWord = 0x00000041;
    FontRecord gap;
    gap.emptySlot = true;
    ASSERT_TRUE(Load(Project({a, gap, b}))) << output_;

    ASSERT_EQ(Font_Count(), 3);
    const CFontOV* f = Font_Lookup(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "Test Face");
    EXPECT_STREQ(Font_GetName(0), "fnt_a");
    EXPECT_FLOAT_EQ(f->size, 14.5f);
    EXPECT_TRUE(f->bold);
    EXPECT_FALSE(f->italic);
    EXPECT_EQ(f->first, 32u);
    EXPECT_EQ(f->charset, 1u);
    EXPECT_EQ(f->antialias, 2u);
    EXPECT_EQ(f->last, 200u);
    EXPECT_FLOAT_EQ(f->scaleX, 1.5f);
    EXPECT_EQ(f->ascenderOffset, 3);
    EXPECT_EQ(f->ascender, 9);
    EXPECT_TRUE(f->sdfEnabled);
    EXPECT_EQ(f->sdfSpread, 6);
    EXPECT_EQ(f->textureWidth, 64u);
    EXPECT_EQ(f->textureHeight, 16u);
    EXPECT_EQ(f->lineHeight, 9); // the tallest glyph, M
    EXPECT_EQ(f->GlyphCount(), 6);

    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_FALSE(Font_Exists(-1));
    const CFontOV* second = Font_Lookup(2);
    EXPECT_EQ(second->first, 65u);
    EXPECT_EQ(second->antialias, 0u); // a zero top byte leaves it
    EXPECT_FALSE(second->sdfEnabled);
    EXPECT_EQ(Font_FindByName("fnt_b"), 2);
    EXPECT_EQ(Font_FindByName("fnt_c"), -1);

    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_EQ(Font_FindByName("fnt_a"), -1);

    // The older layout: an integer size, no ascender and no SDF.
    FontRecord old = TestFont("fnt_old");
    old.size = 11;
    old.ascenderOffset = 5;
    old.sdfSpread = 4;
    ASSERT_TRUE(Load(Project({old}, 16))) << output_;
    EXPECT_FLOAT_EQ(Font_Lookup(0)->size, 11.0f);
    EXPECT_EQ(Font_Lookup(0)->ascenderOffset, 0);
    EXPECT_FALSE(Font_Lookup(0)->sdfEnabled);
    EXPECT_EQ(Font_Lookup(0)->GlyphCount(), 6);
    EXPECT_NE(Font_Lookup(0)->FindGlyph('b'), nullptr);
}

TEST_F(FontTest, DamagedRecordsAreRefused)
{
    const struct {
        const char* what;
        void (*damage)(FontLoader& t);
        const char* says;
    } cases[] = {
        {"record past the end", [](FontLoader& t) { t.SetU32(t.ChunkData() + 4, uint32_t(t.file_.size()) - 8); },
         "its name lies outside the file"},
        {"record cut short", [](FontLoader& t) { t.SetU32(t.ChunkData() + 4, uint32_t(t.file_.size()) - 30); },
         "font 0 (record at"},
        {"glyph count too large", [](FontLoader& t) { t.SetU32(t.RecordAt(0) + 52, 0x10000000); },
         "its glyph list does not fit the file"},
        {"negative glyph count", [](FontLoader& t) { t.SetU32(t.RecordAt(0) + 52, 0xFFFFFFFF); },
         "its glyph list does not fit the file"},
        {"glyph past the end", [](FontLoader& t) { t.SetU32(t.RecordAt(0) + 56, uint32_t(t.file_.size()) - 4); },
         "a glyph record lies outside the file"},
        {"glyph offset 0", [](FontLoader& t) { t.SetU32(t.RecordAt(0) + 60, 0); },
         "a glyph record lies outside the file"},
        {"entry past the end", [](FontLoader& t) { t.SetU32(t.RecordAt(0) + 28, uint32_t(t.file_.size()) - 10); },
         "its texture-page entry lies outside the file"},
        {"name outside", [](FontLoader& t) { t.SetU32(t.RecordAt(0), 0x7FFFFFFF); },
         "its name lies outside the file"},
        {"font name outside", [](FontLoader& t) { t.SetU32(t.RecordAt(0) + 4, 0x7FFFFFFF); },
         "its font name lies outside the file"},
        {"chunk list too long", [](FontLoader& t) { t.SetU32(t.ChunkData(), 0x1000000); }, "cannot hold its list"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(Project({TestFont()})));
        c.damage(*this);
        EXPECT_FALSE(LoadBytes()) << c.what;
        EXPECT_NE(output_.find(c.says), std::string::npos) << c.what << ": " << output_;
        EXPECT_EQ(Font_Count(), 0) << c.what;
    }

    // Kerning pairs that would run past the end of the file.
    FontRecord f = TestFont();
    f.glyphs.back().kerningCountWord = 0x7FFF;
    EXPECT_FALSE(Load(Project({f})));
    EXPECT_NE(output_.find("a glyph record lies outside the file"), std::string::npos) << output_;
    f.glyphs.back().kerningCountWord = -1;
    EXPECT_FALSE(Load(Project({f})));
}

TEST_F(FontTest, GlyphAndKerningLookup)
{
    FontRecord f = TestFont();
    f.glyphs[3].kerning = {{'a', -2}, {'c', 1}}; // b after a, b after c
    FontRecord box = TestFont("fnt_box");
    box.glyphs.push_back(Glyph(u'\u25AF', 41, 5, 7, 4));
    ASSERT_TRUE(Load(Project({f, box}))) << output_;

    const CFontOV& plain = *Font_Lookup(0);
    EXPECT_EQ(plain.FindGlyph('z'), nullptr);
    EXPECT_EQ(plain.GetCharWidth('z'), 0);
    EXPECT_EQ(plain.GetCharWidth('c'), 7);
    const FontGlyph* b = plain.FindGlyph('b');
    ASSERT_NE(b, nullptr);
    ASSERT_NE(CFontOV::FindKerning(b, 'a'), nullptr);
    EXPECT_EQ(CFontOV::FindKerning(b, 'a')->amount, -2);
    EXPECT_EQ(CFontOV::FindKerning(b, 'c')->amount, 1);
    EXPECT_EQ(CFontOV::FindKerning(b, 'b'), nullptr);
    EXPECT_EQ(CFontOV::FindKerning(plain.FindGlyph('a'), 'b'), nullptr);

    // A missing character stands as the box glyph when the font has one.
    const CFontOV& withBox = *Font_Lookup(1);
    ASSERT_NE(withBox.FindGlyph('z'), nullptr);
    EXPECT_EQ(withBox.FindGlyph('z')->ch, 0x25AF);
    const char32_t text[] = U"azb";
    EXPECT_EQ(withBox.GetStringWidth(text, 0), 14);
    EXPECT_EQ(plain.GetStringWidth(text, 0), 10);
}

TEST_F(FontTest, SplittingIntoLines)
{
    ASSERT_TRUE(Load(Project({TestFont()}))) << output_;
    Text_SetFont(0);
    using L = std::vector<std::string>;
    const struct {
        const char* text;
        int32_t width;
        L want;
    } cases[] = {
        {"", -1, {}},
        {"a\r\nb", -1, {"a", "b"}},
        {"a\n\rb", -1, {"a", "b"}},
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\r\rb", -1, {"a", "", "b"}},
        {"a\r\n\nb", -1, {"a", "b"}}, // LFs after CR LF are skipped too
        {"a\n", -1, {"a"}},
        {"\nb", -1, {"", "b"}},
        {"aa bb", -1, {"aa bb"}},
        {"aa bb", 12, {"aa", "bb"}},           // the space overflows: the line ends there
        {"aaaa b", 12, {"aaaa", "b"}},         // a word too long stays whole
        {"aa  bb", 16, {"aa", "bb"}},          // runs out in the second word
        {"aa  bb", 12, {"aa", " bb"}},         // runs out on the first space
        {"aa\xC2\xA0" "bb", 12, {"aa?bb"}},    // no-break space holds the words together
        {"aa\xE2\x80\x89" "bb b", 12, {"aa?bb", "b"}}, // thin space: no backward break there
        {"ab ab ab", 13, {"ab", "ab", "ab"}},
        {"aa bb", 10, {"aa", "bb"}},           // exactly full: the space ends it
        {"aa  \nbb", 40, {"aa  ", "bb"}},      // trailing spaces before a break stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text, c.width), c.want) << '"' << c.text << "\" width " << c.width;

    testing::internal::CaptureStdout();
    EXPECT_EQ(Lines("aa", 3), L{});
    EXPECT_EQ(Lines("bb\naa", 3), L{});
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("string \"aa\" with width 3 - unable to fit\ncallstack - \n"), std::string::npos) << said;
}

TEST_F(FontTest, MeasuringWidthAndHeight)
{
    FontRecord scaled = TestFont("fnt_scaled");
    scaled.scaleX = 1.5f;
    scaled.scaleY = 2.0f;
    ASSERT_TRUE(Load(Project({TestFont(), scaled}))) << output_;
    Text_SetFont(0);
    const struct {
        const char* text;
        int32_t separation, width;
        int32_t wantWidth, wantHeight;
    } cases[] = {
        {"", -1, -1, 0, 0},
        {"a", -1, -1, 5, 9},
        {"aa\nbbc", -1, -1, 17, 18},
        {"aa\nbbc", 4, -1, 17, 13},
        {"aa\nbbc", 0, -1, 17, 9},
        {"aa bb cc", 20, 12, 14, 49},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text_GetWidth(c.text, c.separation, c.width), c.wantWidth) << c.text;
        EXPECT_EQ(Text_GetHeight(c.text, c.separation, c.width), c.wantHeight) << c.text;
    }
    // Each advance is scaled, then the running width truncated.
    Text_SetFont(1);
    EXPECT_EQ(Text_GetWidth("ab", -1, -1), 14);
    EXPECT_EQ(Text_GetHeight("ab", -1, -1), 18);
    // The spacing follows every counted character that has a successor.
    EXPECT_FLOAT_EQ(Font_Lookup(1)->GetStringWidthN(U"abc", 2, 1.0f), 17.0f);
    EXPECT_FLOAT_EQ(Font_Lookup(1)->GetStringWidthN(U"ab", 5, 1.0f), 16.0f);
    const char32_t spaced[] = U"ab";
    EXPECT_EQ(Font_Lookup(0)->GetStringWidth(spaced, 2), 12);
}

TEST_F(FontTest, CurrentFontAndAlignment)
{
    ASSERT_TRUE(Load(Project({TestFont(), TestFont("fnt_two")}))) << output_;
    Text_SetFont(1);
    EXPECT_EQ(Text_GetFont(), 1);
    EXPECT_EQ(Text_SelectFont(), Font_Lookup(1));
    // A deleted font falls back to the built-in one without an error.
    Font_Delete(1);
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_NE(Text_SelectFont(), nullptr);
    EXPECT_NE(Text_SelectFont(), Font_Lookup(0));
    Text_SetFont(7);
    EXPECT_EQ(Text_GetFont(), -1);

    const struct {
        int32_t given, kept;
    } aligns[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& a : aligns) {
        Text_SetHAlign(a.given);
        Text_SetVAlign(a.given);
        EXPECT_EQ(Draw_GetHAlign(), a.kept) << a.given;
        EXPECT_EQ(Draw_GetVAlign(), a.kept) << a.given;
    }
    Text_SetFont(0);
    Text_SetHAlign(2);
    Draw_ResetState();
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_EQ(Draw_GetHAlign(), 0);
}

TEST_F(FontTest, TextBoxLayout)
{
    ASSERT_TRUE(Load(Project({TestFont()}))) << output_;
    Text_SetFont(0);
    struct Want {
        std::string text;
        float x, y, extra, width;
        bool last;
    };
    const struct {
        const char* what;
        const char* text;
        float frameWidth, frameHeight;
        uint32_t alignment;
        bool wrap;
        float lineSpacing, paragraphSpacing;
        std::vector<Want> want;
        float widest, total;
    } cases[] = {
        {"justified: the last line stays", "ab ab ab ab ab", 24, 0, 3, true, 1, 0,
         {{"ab ab", 0, 0, 1, 23, false}, {"ab ab", 0, 10, 1, 23, false}, {"ab", 0, 20, 0, 10, true}}, 23, 29},
        {"middle and right", "ab ab ab", 24, 35, 0x102, true, 1, 0,
         {{"ab ab", 1, 8, 0, 23, false}, {"ab", 14, 18, 0, 10, true}}, 23, 19},
        {"unwrapped, centred on the widest", "ab\nc", 0, 0, 1, false, 1, 0,
         {{"ab", 0, 0, 0, 10, false}, {"c", 1.5f, 10, 0, 7, true}}, 10, 19},
        {"blank lines vanish, spaces shrink", "\nab   ab\r\n\r\nc", 100, 0, 0, true, 1, 5,
         {{"ab ab", 0, 15, 0, 23, true}, {"c", 0, 30, 0, 7, true}}, 23, 39},
        {"a word too wide takes its own line", "abab c", 12, 0, 0, true, 0, 0,
         {{"abab", 0, 0, 0, 20, false}, {"c", 0, 9, 0, 7, true}}, 20, 18},
    };
    for (const auto& c : cases) {
        TextBox box;
        float widest = -1, total = -1;
        Text_LayoutBox(c.text, &box, c.frameWidth, c.frameHeight, c.alignment, c.wrap, 0, c.lineSpacing,
                       c.paragraphSpacing, &widest, &total);
        EXPECT_FLOAT_EQ(widest, c.widest) << c.what;
        EXPECT_FLOAT_EQ(total, c.total) << c.what;
        ASSERT_EQ(box.lines.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < c.want.size(); ++i) {
            const TextBox::Line& l = box.lines[i];
            EXPECT_EQ(Narrow(box.chars.data() + l.start), c.want[i].text) << c.what << " line " << i;
            EXPECT_FLOAT_EQ(l.x, c.want[i].x) << c.what << " line " << i;
            EXPECT_FLOAT_EQ(l.y, c.want[i].y) << c.what << " line " << i;
            EXPECT_FLOAT_EQ(l.extraPerSpace, c.want[i].extra) << c.what << " line " << i;
            EXPECT_FLOAT_EQ(l.width, c.want[i].width) << c.what << " line " << i;
            EXPECT_EQ(l.last, c.want[i].last) << c.what << " line " << i;
        }
    }
}

namespace {

// A project whose sprite 0 has the two frames of entries 1 and 2.
GameProject WithSprite(std::vector<FontRecord> fonts)
{
    GameProject p = FontLoader::Project(std::move(fonts));
    gamedata::SpriteRecord s;
    s.name = "spr_letters";
    s.frames = {1, 2};
    p.sprites.push_back(s);
    return p;
}

} // namespace

TEST_F(FontTest, SpriteFonts)
{
    ASSERT_TRUE(Load(WithSprite({TestFont()}))) << output_;
    ASSERT_TRUE(Sprite_Exists(0));

    // Two frames: A and B, then a space as wide as the widest; C is dropped.
    ASSERT_EQ(Font_AddSpriteExt(0, "ABC", false, 2), 1);
    const CFontOV& f = *Font_Lookup(1);
    EXPECT_STREQ(Font_GetName(1), "__newfont1");
    EXPECT_EQ(f.name, "spr_letters");
    EXPECT_EQ(f.spriteIndex, 0);
    ASSERT_EQ(f.GlyphCount(), 3);
    EXPECT_EQ(f.FindGlyph('C'), nullptr);
    EXPECT_EQ(f.GetCharWidth('A'), 18);
    EXPECT_EQ(f.GetCharWidth(' '), 18);
    EXPECT_EQ(f.FindGlyph('B')->width, 1); // its frame
    EXPECT_EQ(f.first, 32u);
    EXPECT_EQ(f.last, 35u); // first + glyph count
    EXPECT_EQ(f.lineHeight, 16);

    // Proportional: the frame's visible columns; a space in the text is kept as given.
    ASSERT_EQ(Font_AddSpriteExt(0, "x ", true, 1), 2);
    const CFontOV& p = *Font_Lookup(2);
    ASSERT_EQ(p.GlyphCount(), 2);
    EXPECT_EQ(p.GetCharWidth('x'), 11);
    EXPECT_EQ(p.FindGlyph('x')->offset, -2);
    EXPECT_EQ(p.GetCharWidth(' '), 17); // frame 1, whole

    // A failed add uses up no index; a deleted slot is not reused.
    EXPECT_EQ(Font_AddSprite(9, 'a', false, 0), -1);
    EXPECT_EQ(Font_AddSprite(0, 'a', false, 0), 3);
    EXPECT_NE(Font_Lookup(3)->FindGlyph('b'), nullptr);
    EXPECT_EQ(Font_Lookup(3)->last, 35u);
    EXPECT_TRUE(Font_Delete(3));
    EXPECT_EQ(Font_AddSprite(0, 'a', false, 0), 4);

    // Replacing keeps the slot's name; a bad sprite or index leaves things be.
    EXPECT_TRUE(Font_ReplaceSpriteExt(0, 0, "QR", false, 0));
    EXPECT_STREQ(Font_GetName(0), "fnt_test");
    EXPECT_NE(Font_Lookup(0)->FindGlyph('Q'), nullptr);
    EXPECT_TRUE(Font_ReplaceSprite(1, 0, 'k', false, 0));
    EXPECT_STREQ(Font_GetName(1), "__newfont1");
    EXPECT_FALSE(Font_ReplaceSprite(1, 5, 'k', false, 0));
    EXPECT_NE(Font_Lookup(1)->FindGlyph('k'), nullptr);
    EXPECT_FALSE(Font_ReplaceSprite(40, 0, 'k', false, 0));
    EXPECT_TRUE(Font_ReplaceSprite(3, 0, 'k', false, 0)); // an emptied slot takes it

    // FreeType's start-up empties the table and gives the default spread.
    Fonts_InitFreeType();
    EXPECT_EQ(Font_Count(), 0);
    EXPECT_GE(Fonts_DefaultSDFSpread(), 2);
    EXPECT_EQ(Font_AddFromFile("missing.ttf", 12, false, false, 32, 127), -1);
}
