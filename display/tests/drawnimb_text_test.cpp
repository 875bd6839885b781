// Tempo words, metronome marks, written crescendos, repeat words, chord
// symbols and chord names, rehearsal marks, fingerings, instrument marks and
// multi-line texts on a recording DC.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "plat/encoding.h"
#include "recording_fixture.h"

using namespace nimbtest;

namespace {

// Adds measuring helpers to the recording fixture. The expected positions are worked out from
// recorded advances and real font metrics, so the tests hold for whatever widths the installed
// faces have.
class Texts : public Ops {
protected:
    // The sum of the advances is how far the text moves the pen, so start plus Width is where the
    // next piece should begin.
    static int Width(const DcRecord& r) { return std::accumulate(r.advances.begin(), r.advances.end(), 0); }
    std::vector<const DcRecord*> TextRecords() const { return Of(DcOp::Text); }

    // A font of the DC's own units, as the views make them for texts.
    std::unique_ptr<CFont> Font(const char* face, LONG height)
    {
        LOGFONT lf{};
        // The sign is passed on as GDI reads it: positive for the cell height, negative for the
        // character height without internal leading.
        lf.lfHeight = height;
        lf.lfCharSet = DEFAULT_CHARSET;
        // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name keeps
        // its terminator even when it is cut.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        auto f = std::make_unique<CFont>();
        f->CreateFontIndirect(&lf);
        return f;
    }
    // Measures on the test's own DC, so the numbers are in the units the drawing will use, and
    // puts the previous font back so that the measurement leaves no trace.
    TEXTMETRIC Metrics(CFont* pFont)
    {
        CFont* old = m_dc->SelectObject(pFont);
        TEXTMETRIC tm{};
        m_dc->GetTextMetrics(&tm);
        m_dc->SelectObject(old);
        return tm;
    }
};

} // namespace

TEST_F(Texts, TempoWordsInTheirFonts)
{
    CDrawNimb& e = Engine(48); // tempo_font1 at 3u/4 = 36, tempo_font2 at 3u/5 = 28
    // The words come in two sizes, 3 * 48 / 4 = 36 and 3 * 48 / 5 = 28.8, cut to 28. The indexes
    // without a word include gaps inside the range as well as numbers outside it.
    const struct {
        int index;
        const char* word; // null: not drawn
        LONG height;
    } cases[] = {
        {0, "Grave", 36},        {12, "Prestissimo", 36}, {13, "accel.", 28},     {14, "rit.", 28},
        {15, nullptr, 0},        {16, "allargando", 36},  {23, "a tempo", 28},    {24, "Tempo I", 36},
        {25, "pi\xF9 mosso", 28}, {26, "meno mosso", 28},  {27, nullptr, 0},      {34, nullptr, 0},
        {35, nullptr, 0},        {36, nullptr, 0},        {37, nullptr, 0},       {-1, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Clear();
        e.DrawTempo(c.index, 100, 200);
        // An index without a word must leave the log quite empty, so that not even an empty text
        // is output.
        if (!c.word) {
            EXPECT_TRUE(Log().empty());
            continue;
        }
        ASSERT_EQ(Log().size(), 1u);
        const DcRecord& r = Log()[0];
        EXPECT_EQ(r.text, c.word);
        EXPECT_EQ(r.face, "Times New Roman");
        EXPECT_EQ(r.fontHeight, c.height);
        // Baseline alignment without centring: x is where the word begins. The engine's usual
        // centred alignment has to be back afterwards, as checked below the loop.
        EXPECT_EQ(r.textAlign, UINT(TA_BASELINE));
        EXPECT_EQ(r.pts[0], (POINT{100, 200}));
    }
    EXPECT_EQ(m_dc->GetTextAlign(), UINT(TA_BASELINE | TA_CENTER));
    EXPECT_EQ(e.GetIndexFont(), 0);
    e.UnSelect();
}

TEST_F(Texts, MetronomeMarks)
{
    CDrawNimb& e = Engine(48);
    const int W = e.GlyphWidth(207);
    // A second value makes a range only when it is neither 0 nor equal to the first: 120 and 132
    // give "= 120 ~ 132", 120 and 120 just "= 120".
    const struct {
        int index, value, second;
        int note, dots;
        const char* text;
    } cases[] = {
        {5, 120, 0, 113, 1, "= 120"},          // dotted quarter
        {5, 120, 132, 113, 1, "= 120 ~ 132"},
        {5, 120, 120, 113, 1, "= 120"},
        {4, 60, 0, 113, 0, "= 60"},            // quarter
        {2, 40, 0, 104, 0, "= 40"},            // half
        {9, 200, 0, 120, 1, "= 200"},          // dotted 16th
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Clear();
        e.DrawMetronome(100, 200, c.index, c.value, c.second);
        auto g = Glyphs();
        // One entry for the note, one for a dot if there is one, and one for the words: 2 for a
        // plain quarter, 3 for a dotted one.
        ASSERT_EQ(g.size(), size_t(2 + c.dots));
        EXPECT_EQ(g[0].code, c.note);
        // The small music font is 8/3 of a staff: 8 * 48 / 3 = 128. The note is raised by half a
        // head width so that it stands on the baseline of the words.
        EXPECT_EQ(g[0].fontHeight, 128); // the small music font
        EXPECT_EQ(g[0].y, 200 - W / 2);
        if (c.dots) {
            EXPECT_EQ(g[1].code, 46);
        }
        const DcRecord& text = *g.back().rec;
        EXPECT_EQ(text.text, c.text);
        EXPECT_EQ(text.face, "Times New Roman");
        EXPECT_EQ(text.fontHeight, 28);
        EXPECT_EQ(text.textAlign, UINT(TA_BASELINE | TA_UPDATECP));
        // The words start one and a half head widths after x, and half a head further when there
        // is a dot. With W = 20 that is 130, or 140 with the dot.
        EXPECT_EQ(text.pts[0], (POINT{100 + W * 6 / 4 + (c.dots ? W / 2 : 0), 200}));
    }
    Clear();
    // Both ends of the index range: 10 is the first number past the notes and -1 lies before them.
    // Neither draws a note or the words.
    e.DrawMetronome(100, 200, 10, 120, 0);
    e.DrawMetronome(100, 200, -1, 120, 0);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Texts, WrittenCrescendosAndTheirDashes)
{
    CDrawNimb& e = Engine(48); // w/5 = 9; dashes every u/8 = 6
    // The colour is set after the engine has been selected, and the dashes still have to come out
    // in it, as the pen check further down shows.
    m_dc->SetTextColor(0x0000C0);
    e.DrawCharCresc(0, 100, 200, 500, 260, 1);
    auto texts = TextRecords();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "cresc.");
    EXPECT_EQ(texts[0]->fontHeight, 28);
    EXPECT_EQ(texts[0]->textAlign, UINT(TA_LEFT | TA_TOP));
    EXPECT_EQ(texts[0]->pts[0].x, 100);
    // The dashes begin after the word and a gap of w/5 = 9. The later cases compare with this
    // value, so it is kept.
    const int from = 100 + Width(*texts[0]) + 9;
    auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    // The number of dashes is the room divided by 6, and a dash fills half of its share. If the
    // word were 51 wide, from would be 160, with 340 / 6 = 56 dashes, the first running to 160 +
    // 170 / 56 = 163.
    EXPECT_EQ(lines.front(), (Seg{from, 200, from + (500 - from) / 2 / int(lines.size()), 200}));
    EXPECT_EQ(lines.size(), size_t((500 - from) / 6));
    for (const Seg& s : lines)
        EXPECT_EQ(s.y2, 200); // along y1, whatever y2 says
    EXPECT_EQ(Of(DcOp::Line)[0]->penColor, 0x0000C0u);

    // The word's room stays when it is not shown; the dashes alone from x1.
    Clear();
    e.DrawCharCresc(0, 100, 200, 500, 200, 0);
    EXPECT_TRUE(TextRecords().empty());
    EXPECT_EQ(Lines().front().x1, from);
    Clear();
    // Kind 10 has no word at all, so no room is kept for one and the dashes start at x1 itself,
    // even with the word switched on.
    e.DrawCharCresc(10, 100, 200, 500, 200, 1);
    EXPECT_TRUE(TextRecords().empty());
    EXPECT_EQ(Lines().front().x1, 100);
    Clear();
    // The line is only 10 units long, less than the word and its gap need. The word is still drawn
    // whole, and the dash count must not go negative.
    e.DrawCharCresc(2, 100, 200, 110, 200, 1); // no room for dashes
    EXPECT_EQ(TextRecords().size(), 1u);
    EXPECT_EQ(TextRecords()[0]->text, "dim.");
    EXPECT_TRUE(Lines().empty());
    Clear();
    // Kind 3 belongs to neither the words nor the plain dashes and draws nothing.
    e.DrawCharCresc(3, 100, 200, 500, 200, 1);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Texts, RepeatWordsSignsAndTheirNumbers)
{
    CDrawNimb& e = Engine(48); // w/8 = 6, u/16 = 3; repeat_font at 2u/3 = 32
    LOGFONT built{};
    // Reads the style from the font object built last, while StoredTextLogFont shows the
    // description the next build starts from. The two can differ, and the checks below need both.
    auto repeatFontItalic = [&] {
        GetObject(disp::GetNimbFont(disp::NF_REPEAT_FONT)->GetSafeHandle(), sizeof built, &built);
        return int(built.lfItalic);
    };

    // D.S. with an italic label; the stored font is italic afterwards.
    e.DrawRepeatSignature(3, 100, 200, 2);
    auto texts = TextRecords();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "D.S.");
    EXPECT_EQ(texts[0]->fontHeight, 32);
    EXPECT_EQ(texts[0]->pts[0], (POINT{100, 200}));
    EXPECT_EQ(texts[1]->text, "2.");
    // The number follows the word directly: its start is the word's start plus the word's
    // advances, with no gap added.
    EXPECT_EQ(texts[1]->pts[0], (POINT{100 + Width(*texts[0]), 200}));
    EXPECT_EQ(texts[1]->textAlign, UINT(TA_BASELINE));
    EXPECT_EQ(repeatFontItalic(), 1);
    EXPECT_EQ(disp::StoredTextLogFont(4).lfItalic, 1);

    // After D.C. the label is upright, and the stored font italic again: the
    // next word is built italic.
    Clear();
    e.DrawRepeatSignature(0, 100, 200, 1);
    ASSERT_EQ(TextRecords().size(), 2u);
    EXPECT_EQ(TextRecords()[1]->text, "1.");
    // The built font is upright because the label was the last thing made with it. Were the stored
    // description left upright too, the next word, "Fine", would lose its italics.
    EXPECT_EQ(repeatFontItalic(), 0);
    EXPECT_EQ(disp::StoredTextLogFont(4).lfItalic, 1);
    Clear();
    // A number of 0 means no label, so the word is the single record.
    e.DrawRepeatSignature(1, 100, 200, 0);
    ASSERT_EQ(TextRecords().size(), 1u);
    EXPECT_EQ(TextRecords()[0]->text, "Fine");
    EXPECT_EQ(repeatFontItalic(), 1);
    // Numbers of two digits are written whole.
    Clear();
    e.DrawRepeatSignature(1, 100, 200, 12);
    ASSERT_EQ(TextRecords().size(), 2u);
    EXPECT_EQ(TextRecords()[1]->text, "12.");

    // The signs: segno and coda end at x, "to Coda" starts after w/8.
    const int w8 = 6;
    Clear();
    e.DrawRepeatSignature(2, 100, 200, 3);
    texts = TextRecords();
    ASSERT_EQ(texts.size(), 2u);
    // The character "%" is code 37 in the music font. Right alignment makes the sign end at x, and
    // its clip reaches 2 * 48 = 96 above and below the baseline.
    EXPECT_EQ(texts[0]->text, "%");
    EXPECT_EQ(texts[0]->textAlign, UINT(TA_BASELINE | TA_RIGHT));
    EXPECT_EQ(texts[0]->clip, (RECT{100 - e.GlyphWidth(37), 200 - 96, 100, 200 + 96}));
    // The number starts at 100 + 6 and is raised by u/16 = 3, which gives (106, 197).
    EXPECT_EQ(texts[1]->pts[0], (POINT{100 + w8, 197}));
    Clear();
    e.DrawRepeatSignature(4, 100, 200, 3);
    texts = TextRecords();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "\xDE\xDB");
    // The two glyphs, codes 222 and 219, go out as one text. The gap between them is added to the
    // first advance, so the total still ends exactly at x.
    EXPECT_EQ(texts[0]->advances, (std::vector<int>{e.GlyphWidth(222) + w8, e.GlyphWidth(219)}));
    EXPECT_EQ(texts[0]->pts[0].x + Width(*texts[0]), 100);
    EXPECT_EQ(texts[1]->pts[0], (POINT{100 + w8, 197}));
    Clear();
    e.DrawRepeatSignature(5, 100, 200, 3);
    texts = TextRecords();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "\x8A\xDE");
    // This sign grows to the right from x + 6, unlike the two before it, so its number has to be
    // placed after both glyphs and two gaps.
    EXPECT_EQ(texts[0]->pts[0].x, 100 + w8);
    EXPECT_EQ(texts[0]->clip.right, 100 + w8 + e.GlyphWidth(138) + e.GlyphWidth(222));
    EXPECT_EQ(texts[1]->pts[0], (POINT{100 + e.GlyphWidth(222) + e.GlyphWidth(138) + 2 * w8, 197}));
    Clear();
    // One number past the last sign and one before the first: neither the sign nor its number 3
    // may appear.
    e.DrawRepeatSignature(6, 100, 200, 3);
    e.DrawRepeatSignature(-1, 100, 200, 3);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Texts, ChordSymbols)
{
    CDrawNimb& e = Engine(48); // chord_root_font at u = 48, chord_type_font at 2u/3 = 32
    // The root splits into a letter and an accidental, and the dot in the type marks where its
    // raised part begins. That makes seven records: B, flat, m7, 5, slash, F and sharp.
    e.DrawChord(100, 200, "Bb", "m7.5", "F#");
    const auto& log = Log();
    ASSERT_EQ(log.size(), 7u);
    const int h = 48;
    EXPECT_EQ(log[0].text, "B");
    EXPECT_EQ(log[0].face, "Arial");
    EXPECT_EQ(log[0].fontHeight, h);
    EXPECT_EQ(log[0].pts[0], (POINT{100, 200}));
    // x is carried along as the expected pen position, so each check depends on the pieces before
    // it, just as the drawing does.
    int x = 100 + Width(log[0]);
    EXPECT_EQ(log[1].text, "i"); // a small flat
    // The accidental is centred in a slot h / 4 = 12 wide, hence 6 to the right of the root, and
    // raised by half the height, 200 - 24 = 176.
    EXPECT_EQ(Glyphs()[1].x, x + h / 8);
    EXPECT_EQ(log[1].pts[0].y, 200 - h / 2);
    x += h / 4;
    EXPECT_EQ(log[2].text, "m7");
    EXPECT_EQ(log[2].fontHeight, 32);
    EXPECT_EQ(log[2].pts[0], (POINT{x, 200}));
    // The raised 5 stands over the 7, not after it: it starts once the first character, m, has
    // been passed.
    const int m = log[2].advances[0];
    EXPECT_EQ(log[3].text, "5");
    EXPECT_EQ(log[3].pts[0], (POINT{x + m, 200 - h / 2}));
    // The lower and the raised part overlap, so the pen moves on by the wider of the two. With m
    // at 27 and both digits at 18, each side comes to 45.
    x += std::max(Width(log[2]), Width(log[3]) + m);
    EXPECT_EQ(log[4].text, "/");
    EXPECT_EQ(log[4].pts[0], (POINT{x, 200}));
    x += Width(log[4]);
    EXPECT_EQ(log[5].text, "F");
    EXPECT_EQ(log[5].pts[0], (POINT{x, 200}));
    x += Width(log[5]);
    EXPECT_EQ(log[6].text, "I"); // a small sharp
    EXPECT_EQ(Glyphs()[6].x, x + h / 8);

    // A double-byte root is one character; a root of three characters has no
    // accidental; without root and type nothing is drawn.
    Clear();
    e.DrawChord(100, 200, AnsiText("Ｃ"), nullptr, nullptr);
    ASSERT_EQ(TextRecords().size(), 1u);
    EXPECT_EQ(TextRecords()[0]->text, AnsiText("Ｃ"));
    Clear();
    e.DrawChord(100, 200, "C#m", nullptr, nullptr);
    EXPECT_EQ(TextRecords().size(), 1u);
    Clear();
    // With no root before it, the type starts at x itself and no room is left for the missing
    // letter.
    e.DrawChord(100, 200, nullptr, "7", nullptr);
    ASSERT_EQ(TextRecords().size(), 1u);
    EXPECT_EQ(TextRecords()[0]->pts[0].x, 100);
    Clear();
    // A bass alone is no chord. Empty strings count as missing here, just as null does.
    e.DrawChord(100, 200, nullptr, nullptr, "F");
    e.DrawChord(100, 200, "", "", "F");
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(e.GetIndexFont(), 0);
    e.UnSelect();
}

TEST_F(Texts, ChordNameMarkup)
{
    auto font = Font("Arial", 30); // cell height: a raised level moves up by 30·4/7
    // Raised text is set at two thirds of the base size, 30 * 2 / 3 = 20. A separate font of that
    // size supplies its descent for the expected baseline.
    auto small = Font("Arial", 20);
    const TEXTMETRIC tm = Metrics(font.get()), tms = Metrics(small.get());
    RECT rc{100, 100, 300, 200};
    // In the markup ">" goes up a level and "<" comes back down; neither is drawn. The raised 7
    // moves up by 30 * 4 / 7 = 17.
    CDrawNimb::DrawChordName(m_dc.get(), font.get(), "C>7<", &rc);
    auto texts = TextRecords();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text, "C");
    EXPECT_EQ(texts[0]->fontHeight, 30);
    EXPECT_EQ(texts[1]->text, "7");
    EXPECT_EQ(texts[1]->fontHeight, 20); // two thirds
    // Bottom-aligned: the raised level 17 units higher.
    EXPECT_EQ(texts[0]->pts[0].y, 200 - tm.tmDescent);
    EXPECT_EQ(texts[1]->pts[0].y, 200 - 17 - tms.tmDescent);
    // One unit between characters, the run centred in the rectangle.
    const int width = Width(*texts[0]) + 1 + Width(*texts[1]) + 1;
    EXPECT_EQ(texts[0]->pts[0].x, 200 - width / 2);
    EXPECT_EQ(texts[1]->pts[0].x, 200 - width / 2 + Width(*texts[0]) + 1);
    RECT size{};
    EXPECT_EQ(CDrawNimb::GetDrawChordNameRectSize(&size, m_dc.get(), font.get(), "C>7<"), &size);
    // The size is given as a rectangle around the origin, reaching a full width and height to
    // either side, so the text's own width is half of it. With cells of 30 and 20 the height is
    // the greater of 30 and 20 + 17 = 37.
    EXPECT_EQ(size, (RECT{-width, -std::max<int>(tm.tmHeight, tms.tmHeight + 17), width,
                          std::max<int>(tm.tmHeight, tms.tmHeight + 17)}));

    // Accidentals in the music font, symbols in the Gothic face.
    Clear();
    // Here "<" comes first and goes below the base level, where "$" stands for a symbol. The sharp
    // is set in the music font at 30 * 9 / 2 = 135.
    CDrawNimb::DrawChordName(m_dc.get(), font.get(), "F#<$>", &rc);
    texts = TextRecords();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1]->text, "#");
    EXPECT_EQ(texts[1]->face, "Nimb");
    EXPECT_EQ(texts[1]->fontHeight, 30 * 9 / 2);
    EXPECT_EQ(texts[2]->text, AnsiText("φ"));
    EXPECT_EQ(texts[2]->face, AnsiText("ＭＳ ゴシック"));
    EXPECT_EQ(texts[2]->fontHeight, 20); // level 2: two thirds, not moved
    Clear();
    // The flat is made an eighth larger than the sharp: 135 * 9 / 8 = 151 after cutting off the
    // fraction. The triangle for "^" is 24 high, four fifths of the base size.
    CDrawNimb::DrawChordName(m_dc.get(), font.get(), "Cb@^", &rc);
    texts = TextRecords();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1]->fontHeight, 30 * 9 / 2 * 9 / 8);
    EXPECT_EQ(texts[2]->text, AnsiText("○"));
    EXPECT_EQ(texts[3]->text, AnsiText("△"));
    EXPECT_EQ(texts[3]->fontHeight, 24);

    // The DC as it was.
    EXPECT_EQ(m_dc->GetBkMode(), OPAQUE);
    Clear();
    // Null text is allowed for both calls: nothing is drawn, and the size comes back as an empty
    // rectangle, not left as it was.
    CDrawNimb::DrawChordName(m_dc.get(), font.get(), nullptr, &rc);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(CDrawNimb::GetDrawChordNameRectSize(&size, m_dc.get(), font.get(), nullptr), &size);
    EXPECT_EQ(size, RECT{});
}

TEST_F(Texts, RehearsalMarksInTheirBox)
{
    auto font = Font("Times New Roman", -24);
    m_dc->SetTextColor(0x00A000);
    HGDIOBJ pen = GetCurrentObject(*m_dc, OBJ_PEN), brush = GetCurrentObject(*m_dc, OBJ_BRUSH);
    RECT rc{100, 100, 140, 130};
    // Only the low 16 bits choose the style, so 0x10001 is boxed just like 1, while 0 and 2 give
    // the letter alone.
    for (int style : {1, 0x10001, 0, 2}) {
        SCOPED_TRACE(style);
        Clear();
        CDrawNimb::DrawRehearsalMark(m_dc.get(), font.get(), "A", &rc, style);
        const bool boxed = (style & 0xFFFF) == 1;
        auto boxes = Of(DcOp::Rectangle);
        ASSERT_EQ(boxes.size(), boxed ? 1u : 0u);
        if (boxed) {
            // The box is 3 wider than the rectangle on either side and moved 3 down: 100 - 3, 100
            // + 3, 140 + 3, 130 + 3. It is filled with white, so it has to be drawn before the
            // letter.
            EXPECT_EQ(boxes[0]->rc, (RECT{97, 103, 143, 133}));
            EXPECT_EQ(boxes[0]->brushColor, 0xFFFFFFu);
            EXPECT_FALSE(boxes[0]->brushHollow);
            EXPECT_EQ(boxes[0]->penColor, 0x00A000u);
            EXPECT_EQ(boxes[0]->penWidth, 1);
        }
        auto texts = TextRecords();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, "A");
        EXPECT_EQ(texts[0]->pts[0].x, 100 + (40 - Width(*texts[0])) / 2); // centred
        // The text sits on the bottom of the given rectangle, not of the box, so the baseline is
        // 130 less the descent.
        EXPECT_EQ(texts[0]->pts[0].y, 130 - Metrics(font.get()).tmDescent);
    }
    // The drawing works with a pen and brush of its own, and the caller's handles must be back in
    // the DC afterwards.
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_BRUSH), brush);
    Clear();
    CDrawNimb::DrawRehearsalMark(m_dc.get(), font.get(), nullptr, &rc, 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Texts, Fingerings)
{
    CDrawNimb& e = Engine(48);
    // Indexed by the digit itself, so entry 0 is unused.
    int advance[6] = {};
    {
        // The widths have to be read while the frame is open, because it keeps the font and the
        // device units in place. The closing brace puts the DC back before the real drawing
        // starts.
        CDrawNimb::CFrame probe(e);
        probe.UseIndexFont(2);
        for (int d = 1; d <= 5; ++d) {
            ABC abc{};
            GetCharABCWidths(*m_dc, UINT('0' + d), UINT('0' + d), &abc);
            advance[d] = abc.abcA + int(abc.abcB) + abc.abcC;
        }
    }
    Clear();
    CByteArray fingers;
    // The values 7 and 0 are not fingers. They sit in the middle to show that the rest closes up
    // in its given order.
    for (BYTE b : {1, 2, 5, 7, 0, 3})
        fingers.Add(b);
    e.DrawFingering(100, 200, &fingers);
    auto texts = TextRecords();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "1253"); // values other than 1 to 5 are left out
    EXPECT_EQ(texts[0]->face, "Nimb");
    EXPECT_EQ(texts[0]->fontHeight, 128);
    EXPECT_EQ(texts[0]->textAlign, UINT(TA_BASELINE | TA_CENTER));
    // One more pixel between the digits.
    EXPECT_EQ(texts[0]->advances, (std::vector<int>{advance[1] + 1, advance[2] + 1, advance[5] + 1, advance[3] + 1}));
    EXPECT_EQ(Glyphs()[0].x, 100);
    // The wider spacing is a setting of the DC, so if it stayed on, texts drawn later would be
    // stretched.
    EXPECT_EQ(m_dc->GetTextCharacterExtra(), 0);
    Clear();
    CByteArray none;
    // With no valid value left, the list behaves like a missing one and no empty text is output.
    none.Add(9);
    e.DrawFingering(100, 200, &none);
    e.DrawFingering(100, 200, nullptr);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Texts, InstrumentMarks)
{
    CDrawNimb& e = Engine(48); // instrument_font at u/3 = 16
    LOGFONT lf{};
    // The caller's height of 500 must have no effect: the mark takes only the face from the
    // LOGFONT, and its height from the staff, 48 / 3 = 16.
    lf.lfHeight = 500;
    std::strcpy(lf.lfFaceName, "Arial");
    e.DrawInstrumentMark(100, 200, "Pf", &lf);
    auto texts = TextRecords();
    ASSERT_EQ(texts.size(), 1u);
    // A copy, since texts holds pointers into the log, which Clear empties before the second
    // drawing is compared with the first.
    const std::vector<int> advances = texts[0]->advances;
    EXPECT_EQ(texts[0]->text, "Pf");
    EXPECT_EQ(texts[0]->face, "Arial");
    EXPECT_EQ(texts[0]->fontHeight, 16);
    EXPECT_EQ(texts[0]->textAlign, UINT(TA_LEFT | TA_BOTTOM));
    EXPECT_EQ(texts[0]->pts[0].x, 100);
    // A width given for the caller's units does not stretch it.
    Clear();
    lf.lfWidth = 300;
    e.DrawInstrumentMark(100, 200, "Pf", &lf);
    ASSERT_EQ(TextRecords().size(), 1u);
    EXPECT_EQ(TextRecords()[0]->advances, advances);
    EXPECT_EQ(disp::StoredTextLogFont(7).lfWidth, 0);
    Clear();
    e.DrawInstrumentMark(100, 200, nullptr, &lf);
    EXPECT_TRUE(Log().empty());

    RECT r{};
    // The rectangle is an estimate that needs no font: a third of the staff high, and as wide for
    // each character. "Pf" at staff 48 gives 2 * 16 = 32 across and 16 upwards from y = 200.
    EXPECT_EQ(e.GetDrawInstrumentMarkRect(&r, 100, 200, "Pf", &lf, 0), &r);
    EXPECT_EQ(r, (RECT{100, 184, 132, 200}));
    // A size above 0 replaces the created staff height: 30 / 3 = 10 per character, so three
    // characters reach 130. Null text keeps the height and has no width.
    e.GetDrawInstrumentMarkRect(&r, 100, 200, "Pft", nullptr, 30);
    EXPECT_EQ(r, (RECT{100, 190, 130, 200}));
    e.GetDrawInstrumentMarkRect(&r, 100, 200, nullptr, nullptr, 30);
    EXPECT_EQ(r, (RECT{100, 190, 100, 200}));
    e.UnSelect();
}

TEST_F(Texts, LinesOfTexts)
{
    auto font = Font("Arial", -20);
    const TEXTMETRIC tm = Metrics(font.get());
    CFont* old = m_dc->SelectObject(font.get());
    // Returns the drawn pieces with the top of their lines. The recorded y is the baseline, so the
    // ascent is taken off to make the first line start at 0.
    auto lines = [&](const char* text, int count, UINT format, int lineHeight) {
        Clear();
        RECT rc{0, 0, 200, 100};
        EXPECT_EQ(CDrawNimb::MultiLineDrawText(m_dc.get(), text, count, &rc, format, lineHeight), 1);
        std::vector<std::pair<std::string, int>> out;
        for (const DcRecord* r : TextRecords())
            out.emplace_back(r->text, r->pts[0].y - tm.tmAscent);
        return out;
    };
    using Out = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(lines("a\r\nb", -1, DT_LEFT, 30), (Out{{"a", 0}, {"b", 30}}));
    // A line height of -1 stands for the font's own height. The empty line draws nothing but still
    // takes its room, so "c" stands at three heights.
    EXPECT_EQ(lines("a\nb\n\nc", -1, DT_LEFT, -1), (Out{{"a", 0}, {"b", tm.tmHeight}, {"c", 3 * tm.tmHeight}}));
    // The count is in bytes and includes the line feed: "ab", the feed and "c" make four, and "d"
    // is left out.
    EXPECT_EQ(lines("ab\ncd", 4, DT_LEFT, 30), (Out{{"ab", 0}, {"c", 30}})); // four bytes at most
    EXPECT_EQ(lines("a\rb\nc", -1, DT_LEFT, 30), (Out{{"a", 0}, {"c", 30}}));  // a piece after CR is not drawn
    // A line feed turns word breaking off.
    EXPECT_EQ(lines("one two three four five six\nx", -1, DT_LEFT | DT_WORDBREAK, 30),
              (Out{{"one two three four five six", 0}, {"x", 30}}));
    // Room for overhangs without word breaking, on the side the text grows to.
    lines("a", -1, DT_LEFT, -1);
    // The clip is widened by the widest character, so that the overhang of a slanted letter is not
    // cut off at the rectangle's edge. Left-aligned text gets this room on the right, centred text
    // on both sides.
    EXPECT_EQ(TextRecords()[0]->clip, (RECT{0, 0, 200 + tm.tmMaxCharWidth, 100}));
    lines("a", -1, DT_CENTER, -1);
    EXPECT_EQ(TextRecords()[0]->clip, (RECT{-tm.tmMaxCharWidth, 0, 200 + tm.tmMaxCharWidth, 100}));
    lines("a", -1, DT_RIGHT, -1);
    EXPECT_EQ(TextRecords()[0]->clip, (RECT{-tm.tmMaxCharWidth, 0, 200, 100}));
    m_dc->SelectObject(old);
}

TEST_F(Texts, TextCountLinesOneFontHeightApart)
{
    // Lines go down by the font's height whichever sign its LOGFONT gives it.
    for (LONG height : {-20L, 20L, 0L}) {
        SCOPED_TRACE(height);
        auto font = Font("Arial", height);
        const TEXTMETRIC tm = Metrics(font.get());
        Clear();
        RECT rc{0, 0, 200, 100};
        HGDIOBJ before = GetCurrentObject(*m_dc, OBJ_FONT);
        EXPECT_EQ(CDrawNimb::DrawTextCount(m_dc.get(), font.get(), "a\nb", -1, &rc, DT_LEFT), 1);
        auto texts = TextRecords();
        ASSERT_EQ(texts.size(), 2u);
        // The distance is the size of lfHeight without its sign. A height of 0 lets GDI choose the
        // size, so there the measured cell height is used instead.
        EXPECT_EQ(texts[1]->pts[0].y - texts[0]->pts[0].y, height ? std::abs(int(height)) : int(tm.tmHeight));
        EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_FONT), before);
        EXPECT_EQ(m_dc->GetBkMode(), OPAQUE);
    }
    RECT rc{};
    // Without a font and a text there is nothing to do, and the result is 0 where a drawn text
    // gives 1.
    EXPECT_EQ(CDrawNimb::DrawTextCount(m_dc.get(), nullptr, nullptr, -1, &rc, 0), 0);
}

TEST_F(Texts, StaffHeightZeroDrawsNothing)
{
    // With a staff height of 0 the sizes derived from it would be 0 as well, and some of them are
    // divisors or dash steps. The log is read once at the end, so any one of these operations that
    // draws fails the test.
    CDrawNimb& e = Engine(0);
    CByteArray fingers;
    fingers.Add(1);
    e.DrawTempo(0, 10, 10);
    e.DrawMetronome(10, 10, 4, 120, 0);
    e.DrawCharCresc(0, 10, 10, 200, 10, 1);
    e.DrawRepeatSignature(3, 10, 10, 2);
    e.DrawChord(10, 10, "C", "m7", "G");
    e.DrawInstrumentMark(10, 10, "Pf", nullptr);
    e.DrawFingering(10, 10, &fingers);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Texts, NestedPartsInAutoSelectMode)
{
    // Operations made of others draw in their own selection, and the DC is as
    // it was afterwards.
    CDrawNimb e;
    e.Create(48, nullptr);
    HGDIOBJ font = GetCurrentObject(*m_dc, OBJ_FONT), pen = GetCurrentObject(*m_dc, OBJ_PEN);
    // No Select comes before the drawing. An operation that calls others must not let an inner one
    // give the DC back too early, or the remaining parts would come out in the DC's own font.
    ASSERT_EQ(e.SetSelectMode(1, m_dc.get()), 1);
    Clear();
    e.DrawMetronome(100, 200, 3, 96, 0);
    e.DrawTurnMordent(0, 100, 200, 0, 1, 2);
    e.DrawChord(100, 200, "Bb", "7", nullptr);
    // The heights tell which font was in use at each step: 8 * 48 / 3 = 128, 3 * 48 / 5 = 28, 4 *
    // 48 = 192, 48 for the root and 2 * 48 / 3 = 32 for the type.
    std::vector<LONG> heights;
    for (const DcRecord* r : TextRecords())
        heights.push_back(r->fontHeight);
    // Note and dot small, "= 96"; the turn and its accidentals; B, flat, 7.
    EXPECT_EQ(heights, (std::vector<LONG>{128, 128, 28, 192, 192, 192, 48, 192, 32}));
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_FONT), font);
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_PEN), pen);
    // 0 is TA_LEFT | TA_TOP, the alignment of a fresh DC, so the engine's centred baseline setting
    // has not stayed behind.
    EXPECT_EQ(m_dc->GetTextAlign(), 0u);
    EXPECT_EQ(e.GetIndexFont(), 0);
    e.SetSelectMode(0, nullptr);
}
