// The engine's staff, bar-line and note operations, checked call by call on a
// recording DC (device coordinates; the DC's unit mapping makes them the
// caller's coordinates unless a test maps otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "plat/encoding.h"
#include "recording_fixture.h"

using namespace nimbtest;

// ---- Staff and bar lines ----------------------------------------------------------

TEST_F(Ops, StaffLinesShareTheRemainderOfTheHeight)
{
    const struct {
        int H;
        std::vector<int> ys;
    } cases[] = {
        {16, {0, 4, 8, 12, 16}},
        {17, {0, 5, 9, 13, 17}},
        {18, {0, 5, 10, 14, 18}},
        {48, {0, 12, 24, 36, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.H);
        CDrawNimb& e = Engine(c.H);
        e.DrawStaff(10, 300, 100, 0);
        std::vector<Seg> want;
        for (int y : c.ys)
            want.push_back(Seg{10, 100 + y, 300, 100 + y});
        EXPECT_EQ(Lines(), want);
        Clear();
        e.DrawStaff(10, 300, 100, 1); // a one-line staff: the middle line
        EXPECT_EQ(Lines(), (std::vector<Seg>{{10, 100 + c.ys[2], 300, 100 + c.ys[2]}}));
        e.UnSelect();
    }
}

TEST_F(Ops, StaffInTheViewsMapping)
{
    HalfScale(*m_dc);
    CDrawNimb& e = Engine(96); // u = 48 pixels, pen u/48 = 1
    e.DrawStaff(100, 600, 200, 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(lines[size_t(k)], (Seg{50, 100 + 12 * k, 300, 100 + 12 * k}));
    EXPECT_EQ(Log()[0].penWidth, 1);
    EXPECT_EQ(m_dc->GetMapMode(), MM_ISOTROPIC); // given back
    e.UnSelect();
}

TEST_F(Ops, MeasureBarTypes)
{
    // H = w = u = 48: w/4 12, w/6 8, w/7 6, w/12 4, 2w/5 19; dots at 3/8 and
    // 5/8 of each staff. Two staves joined, 100-148 and 200-248.
    const auto tops = Words({100, 200}), heights = Words({48, 48});
    const int x = 500;
    const struct {
        int type;
        std::vector<int> lines;
        std::vector<std::pair<int, int>> bars;
        std::vector<int> dots;
    } cases[] = {
        {1, {x}, {}, {}},
        {2, {x, x - 8}, {}, {}},
        {3, {x, x - 12}, {{x - 6, x}}, {}},
        {4, {x + 6, x + 12}, {{x, x + 6}}, {x + 19}},
        {5, {x, x - 12}, {{x - 6, x}}, {x - 19}},
        {6, {x + 8, x}, {{x - 4, x}, {x + 4, x + 8}}, {x + 12, x - 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CDrawNimb& e = Engine(48);
        e.DrawMeasureBar(c.type, x, &tops, &heights, nullptr, nullptr);
        std::vector<Seg> lines;
        for (int lx : c.lines)
            lines.push_back(Seg{lx, 100, lx, 248});
        EXPECT_EQ(Lines(), lines);
        std::vector<Seg> bars;
        for (auto [l, r] : c.bars)
            bars.push_back(Seg{l, 100, r, 248}); // u/72 = 0 below
        EXPECT_EQ(Rects(), bars);
        std::vector<std::pair<int, int>> dots, want;
        for (const Glyph& g : Glyphs()) {
            EXPECT_EQ(g.code, 46);
            dots.emplace_back(g.x, g.y);
        }
        for (int dx : c.dots)
            for (int top : {100, 200})
                for (int y : {top + 18, top + 30})
                    want.emplace_back(dx, y);
        std::sort(dots.begin(), dots.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(dots, want);
        EXPECT_EQ(Log()[0].penWidth, 1);
        e.UnSelect();
    }
    CDrawNimb& e = Engine(48);
    e.DrawMeasureBar(0, x, &tops, &heights, nullptr, nullptr);
    e.DrawMeasureBar(7, x, &tops, &heights, nullptr, nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Ops, MeasureBarGroupsByConnection)
{
    CDrawNimb& e = Engine(32);
    const auto tops = Words({0, 100, 200, 300, 400}), heights = Words({32, 32, 32, 32, 32});
    const auto joined = Words({5, 5, 0, 5, 0});
    e.DrawMeasureBar(1, 50, &tops, &heights, &joined, nullptr);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{50, 0, 50, 232}, {50, 300, 50, 432}}));
    Clear();
    // A one-line staff is a quarter shorter at both ends.
    const auto kinds = Words({1, 0, 1, 0, 1});
    e.DrawMeasureBar(1, 50, &tops, &heights, &joined, &kinds);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{50, 8, 50, 224}, {50, 300, 50, 424}}));
    Clear();

    // Arrays of different counts, or none, draw nothing.
    const auto four = Words({5, 5, 0, 5});
    e.DrawMeasureBar(1, 50, &tops, &heights, &four, nullptr);
    e.DrawMeasureBar(1, 50, &tops, &four, nullptr, nullptr);
    e.DrawMeasureBar(1, 50, &tops, &heights, nullptr, &four);
    const CWordArray empty;
    e.DrawMeasureBar(1, 50, &empty, &empty, nullptr, nullptr);
    e.DrawMeasureBar(1, 50, nullptr, &heights, nullptr, nullptr);
    EXPECT_TRUE(Log().empty());

    // A group takes its first 16 staves.
    CWordArray manyTops, manyHeights;
    for (int i = 0; i < 17; ++i) {
        manyTops.Add(WORD(i * 40));
        manyHeights.Add(32);
    }
    e.DrawMeasureBar(4, 50, &manyTops, &manyHeights, nullptr, nullptr);
    for (const Seg& s : Lines()) {
        EXPECT_EQ(s.y1, 0);
        EXPECT_EQ(s.y2, 15 * 40 + 32);
    }
    EXPECT_EQ(Glyphs().size(), 32u);
    e.UnSelect();
}

TEST_F(Ops, InterMeasureBarOnlyBetweenConnectedStaves)
{
    CDrawNimb& e = Engine(48);
    e.DrawInterMeasureBar(3, 500, 148, 52, 0);
    EXPECT_TRUE(Log().empty());
    e.DrawInterMeasureBar(5, 500, 148, 52, 5); // an end repeat joins as a final bar: no dots
    EXPECT_EQ(Lines(), (std::vector<Seg>{{500, 148, 500, 200}, {488, 148, 488, 200}}));
    EXPECT_EQ(Rects(), (std::vector<Seg>{{494, 148, 500, 200}}));
    EXPECT_TRUE(Glyphs().empty());
    e.UnSelect();
}

TEST_F(Ops, SystemLinesBracketsAndBraces)
{
    CDrawNimb& e = Engine(48);
    e.DrawSystemParenthesis(0, 40, 100, 200);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{40, 101, 40, 300}}));
    EXPECT_EQ(Log()[0].penWidth, 2);
    Clear();

    e.DrawSystemParenthesis(3, 40, 100, 200);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{40, 100, 28, 100}, {28, 100, 28, 300}, {28, 300, 40, 300}}));
    Clear();

    // The brace: two halves in a font as tall as the brace, right-aligned.
    e.DrawSystemParenthesis(1, 40, 100, 200);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].code, 167);
    EXPECT_EQ(g[1].code, 234);
    for (const Glyph& b : g) {
        EXPECT_EQ(b.x, 40);
        EXPECT_EQ(b.align, UINT(TA_BASELINE | TA_RIGHT));
        EXPECT_EQ(b.fontHeight, 200);
        EXPECT_EQ(b.rec->face, "Nimb");
        ASSERT_TRUE(b.rec->clipped);
        EXPECT_EQ(b.rec->clip.right, 40);
        EXPECT_EQ(b.rec->clip.top, b.y - 100);
        EXPECT_EQ(b.rec->clip.bottom, b.y + 100);
    }
    EXPECT_EQ(g[0].y, 151);
    EXPECT_EQ(g[1].y, 250);
    LOGFONT lf{};
    GetObject(disp::GetNimbFont(disp::NF_BRACE_FONT)->GetSafeHandle(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfWidth, e.GetAverageWidth()); // the music font's width
    Clear();
    e.DrawSystemParenthesis(1, 40, 100, 2);
    EXPECT_TRUE(Log().empty());

    // The bracket of glyphs: hooks at both ends, segments every u/2 upwards
    // from the bottom, one more a staff height down from the top.
    e.DrawSystemParenthesis(2, 40, 100, 200);
    std::vector<int> ys;
    for (const Glyph& s : Glyphs()) {
        EXPECT_EQ(s.x, 40 - e.GlyphWidth(194) - e.GlyphABC(s.code).abcA);
        EXPECT_EQ(s.align, UINT(TA_BASELINE));
        if (s.code == 91)
            ys.push_back(s.y);
    }
    EXPECT_EQ(Codes().front(), 194);
    EXPECT_EQ(Glyphs()[0].y, 100);
    EXPECT_EQ(Glyphs()[1].code, 76);
    EXPECT_EQ(Glyphs()[1].y, 300);
    EXPECT_EQ(ys, (std::vector<int>{300, 276, 252, 228, 204, 180, 156, 148}));
    Clear();
    e.DrawSystemParenthesis(4, 40, 100, 200);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

// ---- Clefs and signatures ---------------------------------------------------------

TEST_F(Ops, ClefsOnTheirLinesWithOctaveMarks)
{
    CDrawNimb& e = Engine(64); // u = 64
    const struct {
        int type, code, offset, below, above;
    } cases[] = {
        {0, 38, 16, 56, 88},
        {1, 63, 48, 64, 32},
        {2, 66, 32, 48, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Clear();
        e.DrawClef(c.type, 200, 300, 0, 0);
        auto g = Glyphs();
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].code, c.code);
        EXPECT_EQ(g[0].x, 200);
        EXPECT_EQ(g[0].y, 300 + c.offset);
        EXPECT_EQ(g[0].fontHeight, 256);
        Clear();
        e.DrawClef(c.type, 200, 300, 1, 0);
        e.DrawClef(c.type, 200, 300, 2, 0);
        g = Glyphs();
        ASSERT_EQ(g.size(), 4u);
        EXPECT_EQ(g[1].code, 33);
        EXPECT_EQ(g[1].y, 300 - c.above);
        EXPECT_EQ(g[3].y, 300 + c.below);
    }
    // A small clef: small_font1 (3u) and three quarters of the offsets.
    Clear();
    e.DrawClef(0, 200, 300, 2, 1);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].fontHeight, 192);
    EXPECT_EQ(g[0].y, 300 + 12);
    EXPECT_EQ(g[1].y, 300 + 42);
    Clear();
    e.DrawClef(3, 200, 300, 1, 0);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Ops, SmallGlyphsAreCentredByTheirOwnWidth)
{
    CDrawNimb& e = Engine(64);
    e.DrawClef(0, 200, 300, 0, 1);
    ASSERT_EQ(Glyphs().size(), 1u);
    const Glyph g = Glyphs()[0];
    ABC abc{};
    GetCharABCWidths(*m_dc, 38, 38, &abc); // the main font is back on the DC
    const int mainWidth = abc.abcA + int(abc.abcB) + abc.abcC;
    EXPECT_EQ(mainWidth, e.GlyphWidth(38));
    EXPECT_LT(g.advance, mainWidth);
    EXPECT_NEAR(g.advance, mainWidth * 3 / 4, 2);
    EXPECT_EQ(g.x, 200); // centred on its point all the same
    EXPECT_EQ(g.rec->clip.left, 200 - g.advance / 2 - 1);
    EXPECT_EQ(g.rec->clip.right, 200 + g.advance / 2 + 1);
    e.UnSelect();
}

TEST_F(Ops, KeySignaturesPerClef)
{
    CDrawNimb& e = Engine(64); // one step u/8 = 8, signs w/4 = 16 apart
    auto steps = [&](int type, int limit, int count) {
        Clear();
        e.DrawKeySignature(type, 100, 200, limit, count);
        std::vector<int> out;
        int i = 0;
        for (const Glyph& g : Glyphs()) {
            EXPECT_EQ(g.x, 100 + 16 * i++);
            out.push_back((g.y - 200) / 8);
        }
        return out;
    };
    // From the first sign, in steps down: sharps F C G D A E B, flats B E A D G C F.
    // G clef: sharps from the top line (step 8), flats from the middle line (4).
    EXPECT_EQ(steps(0, 8, 7), (std::vector<int>{0, 3, -1, 2, 5, 1, 4}));
    EXPECT_EQ(steps(1, 4, 7), (std::vector<int>{0, -3, 1, -2, 2, -1, 3}));
    EXPECT_EQ(Codes(), std::vector<int>(7, 98));
    // Naturals take the sharps' or the flats' places.
    EXPECT_EQ(steps(2, 8, 3), (std::vector<int>{0, 3, -1}));
    EXPECT_EQ(Codes(), std::vector<int>(3, 110));
    EXPECT_EQ(steps(3, 4, 3), (std::vector<int>{0, -3, 1}));
    // A sign that would fall below step 0 goes an octave up, one that would
    // rise past step 9 an octave down (a C clef starts its sharps on step 2).
    EXPECT_EQ(steps(0, 2, 7), (std::vector<int>{0, -4, -1, 2, -2, 1, -3}));
    EXPECT_EQ(steps(1, 8, 7), (std::vector<int>{0, 4, 1, 5, 2, -1, 3}));
    EXPECT_EQ(steps(0, 8, 0), std::vector<int>{});
    EXPECT_EQ(steps(0, 8, 8), std::vector<int>{});
    EXPECT_EQ(steps(4, 8, 2), std::vector<int>{});
    e.UnSelect();
}

TEST_F(Ops, TimeSignatures)
{
    CDrawNimb& e = Engine(64);
    e.DrawTimeSignature(0, 100, 200, 4, 4);
    e.DrawTimeSignature(1, 100, 200, 2, 2);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].code, 99);
    EXPECT_EQ(g[1].code, 67);
    EXPECT_EQ(g[0].y, 232);
    EXPECT_EQ(g[0].x, 100);
    Clear();
    // Numerator and denominator centred on the middle of each half staff.
    e.DrawTimeSignature(2, 100, 200, 12, 8);
    const auto& log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, "12");
    EXPECT_EQ(log[0].advances, (std::vector<int>{e.GlyphWidth('1'), e.GlyphWidth('2')}));
    EXPECT_EQ(log[0].pts[0].y, 184);
    EXPECT_EQ(log[0].pts[0].x, 100 - (e.GlyphWidth('1') + e.GlyphWidth('2')) / 2);
    EXPECT_EQ(log[1].text, "8");
    EXPECT_EQ(log[1].pts[0].y, 216);
    EXPECT_EQ(Glyphs()[1].x, 100);
    Clear();
    e.DrawTimeSignature(2, 100, 200, -3, 4); // no minus among the digits
    EXPECT_EQ(Codes(), std::vector<int>{'4'});
    Clear();
    e.DrawTimeSignature(3, 100, 200, 3, 4);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

// ---- Rests, accidentals and dots --------------------------------------------------

TEST_F(Ops, Rests)
{
    CDrawNimb& e = Engine(64); // u = w = 64
    const struct {
        int type, code, dy;
    } glyphs[] = {{0, 208, 48}, {3, 206, 32}, {4, 228, 32}, {5, 197, 32}, {6, 168, 32}, {7, 244, 32}};
    for (const auto& c : glyphs) {
        Clear();
        e.DrawRest(c.type, 300, 200);
        auto g = Glyphs();
        ASSERT_EQ(g.size(), 1u) << c.type;
        EXPECT_EQ(g[0].code, c.code);
        EXPECT_EQ(g[0].x, 300);
        EXPECT_EQ(g[0].y, 200 + c.dy);
    }
    // The whole rest hangs from its line, the half rest stands on it.
    Clear();
    e.DrawRest(1, 300, 200);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{281, 200, 319, 200}}));
    EXPECT_EQ(Rects(), (std::vector<Seg>{{288, 200, 312, 209}}));
    Clear();
    e.DrawRest(2, 300, 200);
    EXPECT_EQ(Rects(), (std::vector<Seg>{{288, 192, 312, 200}}));
    Clear();
    e.DrawRest(8, 300, 200);
    e.DrawRest(-1, 300, 200);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Ops, LongRestAndMeasureRepeats)
{
    CDrawNimb& e = Engine(60); // u = 60: g = 6
    e.DrawLongRest(400, 200, 100, 200, 12); // taken in x order
    EXPECT_EQ(Lines(), (std::vector<Seg>{{100, 185, 100, 215}, {400, 185, 400, 215}}));
    EXPECT_EQ(Rects(), (std::vector<Seg>{{100, 194, 400, 206}}));
    ASSERT_EQ(Log()[0].text, "12");
    EXPECT_EQ(Glyphs()[0].x, 250);
    EXPECT_EQ(Glyphs()[0].y, 200 - 30 - 5);
    Clear();
    e.DrawLongRest(100, 200, 400, 200, 0);
    EXPECT_TRUE(Glyphs().empty());
    Clear();
    for (int bars : {1, 2, 3, 4, 5})
        e.DrawAbbreviation(100, 200, bars);
    EXPECT_EQ(Codes(), (std::vector<int>{212, 251, 252}));
    EXPECT_EQ(Glyphs()[0].y, 230);
    e.UnSelect();
}

TEST_F(Ops, AccidentalsAndDots)
{
    CDrawNimb& e = Engine(48);
    for (int small : {0, 1})
        for (int type = -1; type <= 5; ++type)
            e.DrawAccidental(type, 100, 200, small);
    EXPECT_EQ(Codes(), (std::vector<int>{35, 98, 110, 220, 186, 73, 105, 233, 218, 216}));
    for (const Glyph& g : Glyphs()) {
        EXPECT_EQ(g.x, 100);
        EXPECT_EQ(g.y, 200);
        EXPECT_EQ(g.fontHeight, 192);
    }
    Clear();
    e.DrawDot(100, 200, 1);
    e.DrawDot(100, 200, 2); // left-aligned from x - w/24, clipped to its width
    e.DrawDot(100, 200, 3);
    e.DrawDot(100, 200, 0);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].code, 46);
    EXPECT_EQ(g[0].x, 100);
    EXPECT_EQ(g[1].code, 223);
    EXPECT_EQ(g[1].align, UINT(TA_BASELINE));
    EXPECT_EQ(g[1].x, 98);
    EXPECT_EQ(g[1].rec->clip.left, 98);
    EXPECT_EQ(g[1].rec->clip.right, 98 + e.GlyphWidth(223));
    EXPECT_EQ(m_dc->GetTextAlign(), UINT(TA_BASELINE | TA_CENTER));
    e.UnSelect();
}

// ---- Notes --------------------------------------------------------------------------

TEST_F(Ops, StandardNotes)
{
    CDrawNimb& e = Engine(48);
    const int down[8] = {87, 119, 72, 81, 69, 88, 82, 239};
    const int up[8] = {87, 119, 104, 113, 101, 120, 114, 198};
    for (int type = 0; type < 8; ++type)
        for (int stemDown : {1, 0}) {
            Clear();
            e.DrawStandardNote(type, 100, 200, stemDown, 0);
            auto g = Glyphs();
            ASSERT_EQ(g.size(), 1u);
            EXPECT_EQ(g[0].code, stemDown ? down[type] : up[type]) << type;
            EXPECT_EQ(g[0].y, 200);
            if (type >= 4 && !stemDown) { // the flag reaches right: drawn from the head
                EXPECT_EQ(g[0].align, UINT(TA_BASELINE));
                EXPECT_EQ(g[0].x, 100 - e.GetHeadWidthB() / 2);
                EXPECT_TRUE(g[0].rec->clipped);
                EXPECT_EQ(g[0].rec->clip.right, g[0].x + e.GlyphWidth(g[0].code));
            } else
                EXPECT_EQ(g[0].x, 100);
        }
    Clear();
    e.DrawStandardNote(8, 100, 200, 0, 0);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Ops, NoteHeadStemAndFlags)
{
    CDrawNimb& e = Engine(64); // T = 256; default stems 56, 64, 80
    const int W = e.GlyphWidth(207), h = W / 2, T = e.GetTextHeight();
    ASSERT_EQ(T, 256);
    const int g = T / 80;
    // A quarter on the line at y = 200, stem up: the head from x - h, the
    // stem on its right edge up to y - 56.
    e.DrawNote(3, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0);
    auto heads = Glyphs();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].code, 207);
    EXPECT_EQ(heads[0].align, UINT(TA_BASELINE));
    EXPECT_EQ(heads[0].x, 100 - h);
    EXPECT_EQ(heads[0].y, 200);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{100 - h + W, 200 - g, 100 - h + W, 200 - 56}}));
    EXPECT_EQ(Log()[1].penWidth, 1);
    Clear();
    // Stem down on the left edge; a given length in logical units.
    e.DrawNote(3, 100, 200, 0, 0, 1, 40, 0, 0, 0, 0);
    EXPECT_EQ(Lines(), (std::vector<Seg>{{100 - h, 200 + g, 100 - h, 240}}));
    Clear();

    // Flags at the stem tip: their origin on the stem, their baseline where
    // a head of the default stem would be.
    const struct {
        int type, stemDown, length, code, item;
    } flagged[] = {
        {4, 0, -1, 150, 0}, {5, 0, 70, 151, 0}, {6, 0, -1, 152, 1}, {7, 0, 90, 153, 2},
        {4, 1, -1, 74, 0},  {5, 1, 70, 75, 0},  {6, 1, -1, 130, 1}, {7, 1, 90, 131, 2},
    };
    for (const auto& c : flagged) {
        SCOPED_TRACE(c.code);
        Clear();
        e.DrawNote(c.type, 100, 200, 0, 0, c.stemDown, c.length, 0, 0, 0, 0);
        const int m = e.GetDrawInfo(c.item, FALSE);
        const int len = c.length < 0 ? m : c.length;
        auto lines = Lines();
        ASSERT_EQ(lines.size(), 1u);
        const int stemX = c.stemDown ? 100 - h : 100 - h + W;
        EXPECT_EQ(lines[0].x1, stemX);
        EXPECT_EQ(lines[0].y2, c.stemDown ? 200 + len : 200 - len);
        auto gl = Glyphs();
        ASSERT_EQ(gl.size(), 2u);
        EXPECT_EQ(gl[1].code, c.code);
        EXPECT_EQ(gl[1].x, stemX);
        EXPECT_EQ(gl[1].y, c.stemDown ? 200 + len - m : 200 - len + m);
        // In a beam group: the stem only.
        Clear();
        e.DrawNote(c.type, 100, 200, 0, 0, c.stemDown, c.length, 1, 0, 0, 0);
        EXPECT_EQ(Glyphs().size(), 1u);
        EXPECT_EQ(Lines().size(), 1u);
    }
    // Whole notes have no stem; beam mode 2 draws the head alone.
    Clear();
    e.DrawNote(1, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0);
    e.DrawNote(3, 100, 200, 0, 0, 0, -1, 2, 0, 0, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{119, 207}));
    EXPECT_EQ(Glyphs()[0].x, 100 - e.GlyphWidth(119) / 2);
    EXPECT_TRUE(Lines().empty());
    Clear();
    e.DrawNote(8, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Ops, NoteHeadsBesideTheStemAndShifted)
{
    CDrawNimb& e = Engine(64);
    const int W = e.GlyphWidth(207), h = W / 2;
    // The upper head of a second, on the other side of an up stem; the stem
    // starts from the other side of the head.
    e.DrawNote(3, 100, 200, 0, 0, 0, -1, 0, 1, 0, 0);
    EXPECT_EQ(Glyphs()[0].x, 100 - h + W);
    EXPECT_EQ(Lines()[0].x1, 100 - h + W);
    EXPECT_EQ(Lines()[0].y1, 200 + e.GetTextHeight() / 80);
    Clear();
    e.DrawNote(3, 100, 200, 0, 0, 1, -1, 0, 1, 0, 0);
    EXPECT_EQ(Glyphs()[0].x, 100 - h - W);
    Clear();
    // A glyph head moved by a head width moves its stem with it...
    e.DrawNote(3, 100, 200, 0, 0, 0, -1, 0, 0, 1, 0);
    EXPECT_EQ(Glyphs()[0].x, 100 + 2 * h - h);
    EXPECT_EQ(Lines()[0].x1, 100 + 2 * h - h + W);
    Clear();
    // ...a shaped head (a cross) moves off a stem that stays.
    const int X = e.GlyphWidth(79);
    e.DrawNote(3, 100, 200, 1, 0, 0, -1, 0, 0, 2, 0);
    EXPECT_EQ(Glyphs()[0].code, 79);
    EXPECT_EQ(Glyphs()[0].x, 100 - 2 * h - (X / 2 - h));
    EXPECT_TRUE(Glyphs()[0].rec->clipped);
    EXPECT_EQ(Lines()[0].x1, 100 + W - h);
    EXPECT_EQ(Lines()[0].y1, 200 - e.GetTextHeight() / 40);
    Clear();
    e.DrawNote(3, 100, 200, 3, 0, 1, -1, 0, 0, 0, 0);
    EXPECT_EQ(Glyphs()[0].code, 159);
    EXPECT_EQ(Lines()[0].x1, 100 - h);
    EXPECT_EQ(Lines()[0].y1, 200 + e.GetTextHeight() / 120);
    Clear();
    // The box head: two sides and two bars, l = W(87)/2.
    const int l = e.GlyphWidth(87) / 2;
    e.DrawNote(2, 100, 200, 4, 0, 0, -1, 0, 0, 0, 0);
    EXPECT_TRUE(Glyphs().empty());
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (Seg{100 - l, 184, 100 - l, 216}));
    EXPECT_EQ(lines[1], (Seg{100 + l, 184, 100 + l, 216}));
    EXPECT_EQ(Rects(), (std::vector<Seg>{{100 - l, 192, 100 + l, 197}, {100 - l, 204, 100 + l, 209}}));
    e.UnSelect();
}

TEST_F(Ops, StemMarks)
{
    CDrawNimb& e = Engine(64);
    const int W = e.GlyphWidth(207), h = W / 2, T = e.GetTextHeight();
    const int stemX = 100 - h + W;
    e.DrawNote(3, 100, 200, 0, 1, 0, -1, 0, 0, 0, 0);
    e.DrawNote(3, 100, 200, 0, 2, 1, -1, 0, 0, 0, 0);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[1].code, 111);
    EXPECT_EQ(g[1].x, stemX - e.GlyphWidth(111) / 2);
    EXPECT_EQ(g[1].y, 200 - 56 - T / 20);
    EXPECT_EQ(g[3].code, 145);
    EXPECT_EQ(g[3].y, 200 + 56 + T / 20);
    e.UnSelect();
}

TEST_F(Ops, SmallNotes)
{
    CDrawNimb& e = Engine(48); // small_font2 at 8u/3 = 128
    int s = 0;
    {
        CDrawNimb::CFrame probe(e);
        probe.UseIndexFont(2);
        ABC abc{};
        GetCharABCWidths(*m_dc, 207, 207, &abc);
        s = abc.abcA + int(abc.abcB) + abc.abcC;
    }
    const int half = s / 2, T = e.GetTextHeight(), t = T / 120;
    Clear();

    // An eighth grace note with its stroke, stem up: head left of the stem,
    // the flag on the stem at the default small stem.
    e.DrawSmallNote(1, 1, 100, 200, 0, -1, 0, 0, 0);
    const int len = e.GetDrawInfo(3, FALSE), stemX = 100 - half + s;
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].code, 207);
    EXPECT_EQ(g[0].x, 100 - half);
    EXPECT_EQ(g[0].fontHeight, 128);
    EXPECT_EQ(g[1].code, 150);
    EXPECT_EQ(g[1].x, stemX);
    EXPECT_EQ(g[1].y, 200);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Seg{stemX, 200 - t, stemX, 200 - len}));
    const int mid = 200 - len + len / 2;
    EXPECT_EQ(lines[1], (Seg{stemX - 6, mid + 6, stemX + 12, mid - 6}));
    Clear();
    // Stem down, the head on the other side (right-aligned left of the stem).
    e.DrawSmallNote(3, 0, 100, 200, 1, 30, 0, 1, 0);
    g = Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].align, UINT(TA_BASELINE | TA_RIGHT));
    EXPECT_EQ(g[0].x, 100 - half);
    EXPECT_EQ(g[1].code, 130);
    EXPECT_EQ(g[1].y, 200 + 30 - e.GetDrawInfo(4, FALSE));
    EXPECT_EQ(Lines(), (std::vector<Seg>{{100 - half, 200 - t, 100 - half, 230}}));
    Clear();
    // Flag mode 1: no flag; 2: no stem either; a quarter has none.
    e.DrawSmallNote(2, 0, 100, 200, 0, -1, 1, 0, 0);
    e.DrawSmallNote(2, 0, 100, 200, 0, -1, 2, 0, 0);
    e.DrawSmallNote(0, 0, 100, 200, 0, -1, 0, 0, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{207, 207, 207}));
    EXPECT_EQ(Lines().size(), 2u);
    Clear();
    e.DrawSmallNote(5, 0, 100, 200, 0, -1, 0, 0, 0);
    EXPECT_TRUE(Log().empty());
    // The main font is back afterwards.
    EXPECT_EQ(e.GetIndexFont(), 0);
    e.UnSelect();
}

// ---- Ledger lines and dots ----------------------------------------------------------

TEST_F(Ops, LedgerLinesAtTheirTolerance)
{
    CDrawNimb& e = Engine(32); // lines every 8; a note within H/16 = 2 of one gets it
    const int top = 100, w4 = 8;
    auto count = [&](int y) {
        Clear();
        e.DrawLegerLine(300, y, top, 0, 0, 0, 0);
        return int(Lines().size());
    };
    for (int y : {100, 116, 132})
        EXPECT_EQ(count(y), 0) << y;
    EXPECT_EQ(count(137), 0);
    EXPECT_EQ(count(138), 1);
    EXPECT_EQ(Lines()[0], (Seg{300 - w4, 140, 300 + w4, 140}));
    EXPECT_EQ(Log()[0].penWidth, 1);
    EXPECT_EQ(count(148), 2);
    EXPECT_EQ(count(300), 5); // at most five
    EXPECT_EQ(count(95), 0);
    EXPECT_EQ(count(94), 1);
    EXPECT_EQ(Lines()[0], (Seg{300 - w4, 92, 300 + w4, 92}));
    EXPECT_EQ(count(76), 3);
    std::vector<int> ys;
    for (const Seg& s : Lines())
        ys.push_back(s.y1);
    EXPECT_EQ(ys, (std::vector<int>{92, 84, 76}));
    e.UnSelect();
}

TEST_F(Ops, LedgerLineWidthsAndShifts)
{
    CDrawNimb& e = Engine(64); // w/4 = 16, w/6 = 10
    const int s = e.GetDrawInfo(16, FALSE), W = e.GetDrawInfo(19, FALSE);
    auto extent = [&](int swap, int widthType, int shift, int small) {
        Clear();
        e.DrawLegerLine(300, 80, 100, swap, widthType, shift, small);
        auto l = Lines();
        EXPECT_EQ(l.size(), 1u);
        return l.empty() ? std::pair{0, 0} : std::pair{l[0].x1, l[0].x2};
    };
    EXPECT_EQ(extent(0, 0, 0, 0), (std::pair{284, 316}));
    EXPECT_EQ(extent(0, 1, 0, 0), (std::pair{284, 316 + 2 * s})); // a second head right of the note
    EXPECT_EQ(extent(1, 1, 0, 0), (std::pair{284 - 2 * s, 316}));
    EXPECT_EQ(extent(0, 2, 0, 0), (std::pair{284 + s, 316 + s}));
    EXPECT_EQ(extent(1, 2, 0, 0), (std::pair{284 - s, 316 - s}));
    EXPECT_EQ(extent(0, 0, 1, 0), (std::pair{284 + W, 316 + W}));
    EXPECT_EQ(extent(0, 0, 4, 0), (std::pair{284 - W / 2, 316 - W / 2}));
    EXPECT_EQ(Log()[0].penWidth, 2); // u/30
    const int s2 = e.GetDrawInfo(17, FALSE);
    EXPECT_EQ(extent(0, 0, 0, 1), (std::pair{290, 310}));
    EXPECT_EQ(extent(0, 1, 0, 1), (std::pair{290, 310 + 2 * s2}));
    EXPECT_EQ(extent(1, 1, 0, 1), (std::pair{290 - 2 * s2, 310}));
    EXPECT_EQ(Log()[0].penWidth, 1); // u/36
    e.UnSelect();
}

TEST_F(Ops, NoteWithLedgerLinesAndDots)
{
    CDrawNimb& e = Engine(32);
    const int g = e.GetDrawInfo(6, TRUE);
    // A dotted quarter on the first ledger line below: the dot in the space above.
    e.DrawNoteLegerDot(3, 300, 140, 100, 0, 1, 0);
    auto gl = Glyphs();
    ASSERT_EQ(gl.size(), 2u);
    EXPECT_EQ(gl[0].code, 113);
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(gl[1].code, 46);
    EXPECT_EQ(gl[1].x, 300 + g);
    EXPECT_EQ(gl[1].y, 136);
    Clear();
    // In a space it stays; without a staff nothing moves and no lines are drawn.
    e.DrawNoteLegerDot(3, 300, 112, 100, 0, 2, 0);
    e.DrawNoteLegerDot(3, 300, 140, 0, 0, 1, 0);
    gl = Glyphs();
    ASSERT_EQ(gl.size(), 4u);
    EXPECT_EQ(gl[1].code, 223);
    EXPECT_EQ(gl[1].y, 112);
    EXPECT_EQ(gl[3].y, 140);
    EXPECT_TRUE(Lines().empty());
    e.UnSelect();
}

TEST_F(Ops, SmallNoteWithLedgerLinesAndDotsInAutoSelectMode)
{
    // The metronome mark's note: every part in small_font2, and the DC as it
    // was afterwards.
    CDrawNimb e;
    e.Create(48, nullptr);
    HGDIOBJ font = GetCurrentObject(*m_dc, OBJ_FONT), pen = GetCurrentObject(*m_dc, OBJ_PEN);
    ASSERT_EQ(e.SetSelectMode(1, m_dc.get()), 1);
    const int g = e.GetDrawInfo(6, TRUE);
    e.DrawNoteLegerDot(3, 300, 76, 100, 0, 1, 1); // on the second ledger line above
    auto gl = Glyphs();
    ASSERT_EQ(gl.size(), 2u);
    for (const Glyph& x : gl)
        EXPECT_EQ(x.fontHeight, 128);
    EXPECT_EQ(gl[1].x, 300 + g * 3 / 4);
    EXPECT_EQ(gl[1].y, 76 - 6);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x2 - lines[0].x1, 2 * (48 / 6));
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_FONT), font);
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_PEN), pen);
    EXPECT_EQ(m_dc->GetTextAlign(), 0u);
    e.SetSelectMode(0, nullptr);
}

TEST_F(Ops, SmallFlaggedNoteStartsAtItsOwnHead)
{
    // A stem-up eighth of the small font is drawn from its head, as the
    // normal one is from the normal head.
    CDrawNimb& e = Engine(48);
    int headB = 0, width = 0;
    {
        CDrawNimb::CFrame probe(e);
        probe.UseIndexFont(2);
        ABC abc[2]{};
        GetCharABCWidths(*m_dc, 207, 207, &abc[0]);
        GetCharABCWidths(*m_dc, 101, 101, &abc[1]);
        headB = int(abc[0].abcB);
        width = abc[1].abcA + int(abc[1].abcB) + abc[1].abcC;
    }
    ASSERT_LT(headB, e.GetHeadWidthB());
    Clear();
    e.DrawNoteLegerDot(4, 300, 100, 0, 0, 0, 1);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].code, 101);
    EXPECT_EQ(g[0].x, 300 - headB / 2);
    EXPECT_EQ(g[0].advance, width);
    EXPECT_EQ(g[0].rec->clip.right, 300 - headB / 2 + width);
    e.UnSelect();
}

TEST_F(Ops, SyllableOnTheHead)
{
    CDrawNimb& e = Engine(48);
    m_dc->SetTextColor(0x000000);
    e.DrawStandardNote(3, 100, 200, 0, 3);
    const auto& log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].text, AnsiText("ミ"));
    EXPECT_EQ(log[1].textColor, 0x00BF00BFu);
    EXPECT_EQ(log[1].textAlign, UINT(TA_BASELINE));
    EXPECT_EQ(log[1].pts[0].x, 100 - 24);
    EXPECT_EQ(log[1].pts[0].y, 200 - 2);
    EXPECT_EQ(log[1].fontHeight, 16); // scale_font at u/3
    EXPECT_EQ(m_dc->GetTextColor(), 0u);
    EXPECT_EQ(e.GetIndexFont(), 0);
    Clear();
    e.DrawNote(3, 100, 200, 0, 0, 0, -1, 0, 0, 0, 8);
    e.DrawNote(3, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{207, 207}));
    e.UnSelect();
}

// ---- Nothing without a staff -------------------------------------------------------

TEST_F(Ops, StaffHeightZeroDrawsNothing)
{
    CDrawNimb& e = Engine(0);
    CWordArray tops = Words({0}), heights = Words({32});
    e.DrawStaff(0, 100, 0, 0);
    e.DrawMeasureBar(6, 10, &tops, &heights, nullptr, nullptr);
    e.DrawInterMeasureBar(3, 10, 0, 40, 5);
    for (int t = 0; t < 4; ++t)
        e.DrawSystemParenthesis(t, 10, 0, 100);
    e.DrawClef(0, 10, 10, 1, 1);
    e.DrawKeySignature(0, 10, 10, 8, 7);
    e.DrawTimeSignature(2, 10, 10, 3, 4);
    e.DrawRest(1, 10, 10);
    e.DrawLongRest(0, 10, 90, 10, 4);
    e.DrawAbbreviation(10, 10, 1);
    e.DrawAccidental(0, 10, 10, 0);
    e.DrawDot(10, 10, 2);
    e.DrawStandardNote(4, 10, 10, 0, 1);
    e.DrawLegerLine(10, 100, 0, 0, 1, 0, 0);
    e.DrawNoteLegerDot(7, 10, 100, 1, 0, 2, 1);
    e.DrawNote(6, 10, 10, 4, 1, 0, -1, 1, 1, 1, 1);
    e.DrawSmallNote(4, 1, 10, 10, 0, -1, 0, 1, 1);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
    // Nor for a height no page can hold.
    CDrawNimb& huge = Engine(0x8000);
    huge.DrawStaff(0, 100, 0, 0);
    huge.DrawNote(3, 10, 10, 0, 0, 0, -1, 0, 0, 0, 0);
    EXPECT_TRUE(Log().empty());
    huge.UnSelect();
    // Nor without a DC.
    CDrawNimb none;
    none.Create(32, nullptr);
    none.DrawNote(3, 10, 10, 0, 0, 0, -1, 0, 0, 0, 0);
    none.DrawMeasureBar(1, 10, &tops, &heights, nullptr, nullptr);
    none.DrawLegerLine(10, 100, 0, 0, 1, 0, 0);
}

TEST_F(Ops, MetricsInsideAnOperationKeepItsSelection)
{
    // A small note's ledger line beside a second head asks for the small head
    // width while the operation holds the DC: the line keeps the engine's pen.
    CDrawNimb e;
    e.Create(72, nullptr);
    m_dc->SetTextColor(0x0000FF);
    HGDIOBJ pen = GetCurrentObject(*m_dc, OBJ_PEN);
    ASSERT_EQ(e.SetSelectMode(1, m_dc.get()), 1);
    e.DrawLegerLine(300, 64, 100, 0, 1, 0, 1);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Log()[0].penColor, 0x0000FFu);
    EXPECT_EQ(Log()[0].penWidth, 2); // u/36
    EXPECT_EQ(lines[0].x2 - lines[0].x1, 2 * 12 + 2 * e.GetDrawInfo(17, FALSE));
    EXPECT_EQ(GetCurrentObject(*m_dc, OBJ_PEN), pen);
    e.SetSelectMode(0, nullptr);
}
