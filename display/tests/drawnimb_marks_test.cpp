// Marks, lines, ornaments and stamps on a recording DC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "plat/shellapi.h"
#include "recording_fixture.h"

using namespace nimbtest;

namespace {

// Fixture for marks drawn on the recording DC. A test draws, then compares the log, and calls
// Clear() before the next drawing, because the records would otherwise add up. The helpers here
// compute the expected line segments in drawing order, since the lists are compared element by
// element.
class Marks : public Ops {
protected:
    // Dashes of a line as DrawDashLine draws them, device units.
    std::vector<Seg> Dashes(int x1, int y1, int x2, int y2, int u) const
    {
        const int dx = x2 - x1, dy = y2 - y1;
        int n = int(std::floor(std::sqrt(double(dx) * dx + double(dy) * dy)) / (u * 0.125));
        // A line shorter than one period still counts as one dash, which also keeps the divisions
        // by n below from dividing by zero.
        n = std::max(1, n);
        std::vector<Seg> out;
        for (int i = 0; i < n; ++i) {
            // Multiplying before dividing keeps rounding from adding up along the line: with dx =
            // 400 and n = 66, dash 33 starts at exactly x1 + 200, not at 33 times a truncated 6.
            const int x = x1 + i * dx / n, y = y1 + i * dy / n;
            // The length is half the line divided by n, truncated in that order: (400 / 2) / 66 =
            // 3 pixels of each 6-pixel period. Reordering the divisions could shift the expected
            // ends by a pixel.
            out.push_back(Seg{x, y, x + (dx / 2) / n, y + (dy / 2) / n});
        }
        return out;
    }
    // Takes its first list by value and appends to that copy, so the caller's list stays as it
    // was. The order of the arguments is the expected drawing order.
    static std::vector<Seg> Join(std::vector<Seg> a, const std::vector<Seg>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

} // namespace

// Draws each mark at (100, 200) and compares the one text record it leaves. Selector values
// without a symbol are in the table too, with empty codes, so that a new symbol or a changed range
// shows up here.
TEST_F(Marks, SingleGlyphs)
{
    CDrawNimb& e = Engine(48); // u = 48
    const struct {
        const char* what;
        std::function<void()> draw;
        std::string codes; // as one text; empty: nothing drawn
        bool centred;      // a centred glyph, clipped around its width
        int dy;
        UINT align = TA_BASELINE | TA_CENTER;
    } cases[] = {
        {"staccato", [&] { e.DrawStaccato(0, 100, 200); }, ".", false, 0},
        {"tenuto", [&] { e.DrawStaccato(1, 100, 200); }, "-", false, 0},
        {"staccatissimo", [&] { e.DrawStaccato(2, 100, 200); }, "'", false, 0},
        {"staccato 3", [&] { e.DrawStaccato(3, 100, 200); }, "\xAE", true, 0},
        {"staccato 4", [&] { e.DrawStaccato(4, 100, 200); }, "", false, 0},
        {"accent", [&] { e.DrawAccent(100, 200, 0); }, ">", false, 0},
        {"marcato", [&] { e.DrawAccent(100, 200, 1); }, "^", false, 0},
        {"accent 2", [&] { e.DrawAccent(100, 200, 2); }, "", false, 0},
        {"fermata", [&] { e.DrawFermata(100, 200, 0); }, "U", false, 0},
        {"fermata below", [&] { e.DrawFermata(100, 200, 1); }, "u", false, 0},
        {"pizzicato", [&] { e.DrawPizzicato(100, 200); }, "+", false, 0},
        {"harmonics", [&] { e.DrawHarmonics(100, 200); }, "o", false, 0},
        {"martellato", [&] { e.DrawMartellato(100, 200); }, "\xAE", false, 0},
        {"pedal", [&] { e.DrawPedalSenza(0, 100, 200); }, "\xA1", true, 0},
        {"pedal release", [&] { e.DrawPedalSenza(1, 100, 200); }, "*", true, 0},
        {"sf", [&] { e.DrawDynamicNote(0, 100, 200); }, "\xEB", true, 0},
        {"dynamic note 1", [&] { e.DrawDynamicNote(1, 100, 200); }, "", false, 0},
        {"fz", [&] { e.DrawDynamicNote(2, 100, 200); }, "\xB6", true, 0},
        {"pf", [&] { e.DrawDynamicNote(3, 100, 200); }, "pf", false, 0},
        {"end mark", [&] { e.DrawEndMark(0, 100, 200); }, "@", false, 36, TA_BASELINE | TA_RIGHT},
        {"break mark", [&] { e.DrawEndMark(1, 100, 200); }, "A", false, 36},
        {"end mark 2", [&] { e.DrawEndMark(2, 100, 200); }, "", false, 0},
        {"breath", [&] { e.DrawBreath(100, 200, 0); }, "v", false, 0},
        {"breath in parentheses", [&] { e.DrawBreath(100, 200, 1); }, "(v)", false, 0},
        {"breath 3", [&] { e.DrawBreath(100, 200, 3); }, "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        c.draw();
        // Nothing may reach the DC for these selectors. The loop goes on at once because the
        // checks below read Log()[0], which does not exist here.
        if (c.codes.empty()) {
            EXPECT_TRUE(Log().empty());
            continue;
        }
        // Texts of several characters, such as "(v)" and "pf", must also go out as a single record
        // with one advance per character.
        ASSERT_EQ(Log().size(), 1u);
        const DcRecord& r = Log()[0];
        EXPECT_EQ(r.text, c.codes);
        EXPECT_EQ(r.face, "Nimb");
        EXPECT_EQ(r.textAlign, c.align);
        std::vector<int> advances;
        int total = 0;
        for (char ch : c.codes) {
            // The cast to BYTE matters for codes above 127: where char is signed, "\xAE" would be
            // passed as a negative number instead of 174.
            advances.push_back(e.GlyphWidth(BYTE(ch)));
            total += advances.back();
        }
        EXPECT_EQ(r.advances, advances);
        // Only the end and break marks move vertically: dy = 36 is three quarters of u = 48,
        // downwards.
        EXPECT_EQ(r.pts[0].y, 200 + c.dy);
        EXPECT_EQ(Glyphs()[0].x, 100);
        EXPECT_EQ(r.clipped, c.centred);
        if (c.centred) {
            // The clip is half the width plus one pixel on either side, with the half truncated. A
            // glyph 25 wide gives 12, so the clip runs from 87 to 113.
            EXPECT_EQ(r.clip.left, 100 - total / 2 - 1);
            EXPECT_EQ(r.clip.right, 100 + total / 2 + 1);
        }
    }

    // The comma is the text font's, a quarter of the staff above the point.
    Clear();
    e.DrawBreath(100, 200, 2);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].text, ",");
    EXPECT_EQ(Log()[0].face, "Times New Roman");
    EXPECT_EQ(Log()[0].pts[0].y, 200 - 12);
    // Vide: right-aligned, clipped to its width.
    Clear();
    e.DrawVide(100, 200);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].text, "\xDE");
    EXPECT_EQ(Log()[0].clip.left, 100 - e.GlyphWidth(222));
    EXPECT_EQ(Log()[0].clip.right, 100);
    EXPECT_EQ(Glyphs()[0].x, 100);
    // DrawVide has to put the alignment back after its right-aligned text, since the centred marks
    // depend on the DC's baseline and centre setting.
    EXPECT_EQ(m_dc->GetTextAlign(), UINT(TA_BASELINE | TA_CENTER));
    e.UnSelect();
}

// The mapping halves the caller's units, so a height of 96 gives u = 48 and the point (400, 600)
// lands on device pixel (200, 300). A clip left in caller's units would be twice too large and
// show up as a mismatch.
TEST_F(Marks, DynamicsAreClippedToTheirSymbolsBox)
{
    HalfScale(*m_dc); // the box is the caller's: it is converted too
    CDrawNimb& e = Engine(96);
    // The index runs from softest to loudest, with the single capitals at 4 and 5 in the middle.
    // Upper and lower case are different glyph codes, so the case of these strings counts.
    const char* texts[10] = {"pppp", "ppp", "pp", "p", "P", "F", "f", "ff", "fff", "ffff"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        Clear();
        e.DrawDynamicMarks(i, 400, 600);
        ASSERT_EQ(Log().size(), 1u);
        const DcRecord& r = Log()[0];
        EXPECT_EQ(r.text, texts[i]);
        RECT box{};
        // GetDrawRect numbers the dynamics from 103, so index 3 ("p") is looked up as 106. The
        // result is in the caller's units and needs LPtoDP before it can be compared with the
        // recorded device clip.
        e.GetDrawRect(&box, 103 + i, 400, 600, 0);
        EXPECT_TRUE(r.clipped);
        m_dc->LPtoDP(&box);
        EXPECT_EQ(r.clip, box);
        EXPECT_EQ(Glyphs()[0].x, 200); // the run centred on the point
        EXPECT_EQ(r.pts[0].y, 300);
    }
    Clear();
    // The first index past either end of the table: both must be refused before a text is looked
    // up.
    e.DrawDynamicMarks(10, 400, 600);
    e.DrawDynamicMarks(-1, 400, 600);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

// Types 0 and 2 open to the right, 1 and 3 to the left; 2 and 3 keep their narrow end apart. The
// two lines run from the wide end to the narrow one and back. With u = 60 the wide end is at 200 -
// 10 and 200 + 10, a continued narrow end at 194 and 206. The gap parts a closed tip by one pixel
// each way, 199 and 201, and leaves a continued end unchanged.
TEST_F(Marks, HairpinsOpenAtTheirWideEnd)
{
    CDrawNimb& e = Engine(60); // opening u/6 = 10, a continued end u/10 = 6
    const struct {
        int type, gap;
        std::vector<Seg> lines;
    } cases[] = {
        {0, 0, {{400, 190, 100, 200}, {100, 200, 400, 210}}},
        {0, 1, {{400, 190, 100, 199}, {100, 201, 400, 210}}},
        {2, 0, {{400, 190, 100, 194}, {100, 206, 400, 210}}},
        {1, 0, {{100, 190, 400, 200}, {400, 200, 100, 210}}},
        {3, 1, {{100, 190, 400, 194}, {400, 206, 100, 210}}},
        {4, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Clear();
        e.DrawLineCresc(c.type, 100, 200, 400, 200, c.gap);
        EXPECT_EQ(Lines(), c.lines);
        // Type 4 draws nothing, so there is no first record whose pen could be read.
        if (!c.lines.empty()) {
            EXPECT_EQ(Log()[0].penWidth, 1);
        }
    }
    e.UnSelect();
}

TEST_F(Marks, TurnsMordentsAndTheirAccidentals)
{
    CDrawNimb& e = Engine(48);
    // Rows are forms and columns are types. A 0 is not the same as nothing drawn: the combination
    // still leaves one clipped glyph with code 0.
    const int codes[3][3] = {{86, 109, 181}, {0, 77, 180}, {84, 0, 0}};
    for (int form = 0; form < 4; ++form)
        for (int type = 0; type < 4; ++type) {
            Clear();
            e.DrawTurnMordent(type, 100, 200, form, 0, 0);
            if (type == 3) {
                EXPECT_TRUE(Log().empty());
                continue;
            }
            ASSERT_EQ(Codes().size(), 1u);
            // Form 3 has no row in the table and must behave like the 0 entries. Testing form < 3
            // first also keeps the index inside the array.
            EXPECT_EQ(Codes()[0], form < 3 ? codes[form][type] : 0) << form << " " << type;
            EXPECT_TRUE(Log()[0].clipped);
        }
    // Small accidentals half a staff above and below.
    Clear();
    // The last two arguments choose the accidental above and the one below, 0 meaning none. Values
    // 1 and 2 give codes 73 and 105, at 200 - 24 and 200 + 24.
    e.DrawTurnMordent(0, 100, 200, 0, 1, 2);
    auto g = Glyphs();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1].code, 73);
    EXPECT_EQ(g[1].y, 200 - 24);
    EXPECT_EQ(g[2].code, 105);
    EXPECT_EQ(g[2].y, 200 + 24);
    Clear();
    // An accidental number without a sign is passed over, while the turn itself is still drawn.
    e.DrawTurnMordent(0, 100, 200, 0, 6, 0);
    EXPECT_EQ(Codes().size(), 1u);
    e.UnSelect();
}

// The strokes lie u/6 = 8 pixels apart and symmetrically about the point, so an odd count has one
// at offset 0 and an even count has none: three give -8, 0, 8 and four give -12, -4, 4, 12. Single
// glyphs and spans share these offsets.
TEST_F(Marks, TremoloStrokes)
{
    CDrawNimb& e = Engine(48); // u/12 = 4, u/6 = 8, (u/6)·3/2 = 12, u/24 = 2
    const std::vector<std::vector<int>> offsets = {{0}, {-4, 4}, {-8, 0, 8}, {-12, -4, 4, 12}};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        Clear();
        e.DrawTremolo(100, 200, 0, n);
        std::vector<int> ys;
        for (const Glyph& g : Glyphs()) {
            EXPECT_EQ(g.code, 230);
            ys.push_back(g.y - 200);
        }
        EXPECT_EQ(ys, offsets[size_t(n - 1)]);
        Clear();
        e.DrawTremoloSpan(100, 200, 300, 220, n);
        std::vector<std::vector<POINT>> want;
        // Each bar is a parallelogram whose ends stay vertical, u/24 = 2 pixels to either side of
        // its centre line. For n = 2 the upper bar runs from y 194..198 at x = 100 to 214..218 at
        // x = 300.
        for (int o : offsets[size_t(n - 1)])
            want.push_back(Pts({{100, 200 + o - 2}, {100, 200 + o + 2}, {300, 220 + o + 2}, {300, 220 + o - 2}}));
        EXPECT_EQ(Points(DcOp::Polygon), want);
    }
    Clear();
    // Five strokes, a third argument of 1 and a span of no strokes are each refused as a whole,
    // without falling back to fewer strokes.
    e.DrawTremolo(100, 200, 0, 5);
    e.DrawTremolo(100, 200, 1, 2);
    e.DrawTremoloSpan(100, 200, 300, 220, 0);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Marks, OctaveLinesLabelsDashesAndHooks)
{
    CDrawNimb& e = Engine(48); // w/5 = 9, u/2 = 24
    // Line pens take the DC's text colour, so a colour other than black is set to make that
    // visible in the records.
    m_dc->SetTextColor(0x0000C0);
    const int W = e.GlyphWidth(195), W15 = e.GlyphWidth(146);
    // Variants 0 and 2 clip the label to its leading figure: 0.4 of the width for code 195, 0.48
    // for 146. With W = 50 the clip ends at 120 and the line starts at 129, 9 pixels after it.
    // Variants 2 and 4 turn the hook up, 6 leaves it out, and type 10 starts the line at the given
    // x, without label or gap.
    const struct {
        const char* what;
        int type, variant;
        std::vector<int> codes;
        int clipRight, lineFrom, hook; // hook: dy of the end hook, 0 for none
    } cases[] = {
        {"8va with its hook down", 0, 1, {195}, 100 + W, 100 + W + 9, 24},
        {"the figure alone", 0, 0, {195}, 100 + int(0.4 * W), 100 + 9 + int(0.4 * W), 24},
        {"15ma, figure, hook up", 1, 2, {146}, 100 + int(0.48 * W15), 100 + 9 + int(0.48 * W15), -24},
        {"bassa", 0, 4, {195, 147}, 100 + W, 100 + W + 9, -24},
        {"continued: no hook", 0, 6, {195}, 100 + W, 100 + W + 9, 0},
        {"no label", 10, 0, {}, 0, 100, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        e.DrawOctaver(c.type, 100, 200, 500, 200, c.variant, 1);
        EXPECT_EQ(Codes(), c.codes);
        if (!c.codes.empty()) {
            const Glyph g = Glyphs()[0];
            // TA_LEFT is 0, so TA_BASELINE alone means left-aligned: the label begins at the
            // line's start and is not centred like the marks.
            EXPECT_EQ(g.align, UINT(TA_BASELINE));
            EXPECT_EQ(g.x, 100);
            EXPECT_EQ(g.rec->clip.left, 100);
            EXPECT_EQ(g.rec->clip.right, c.clipRight);
        }
        // The second glyph sits 32 pixels lower and is clipped to its own width, not to that of
        // the first.
        if (c.codes.size() == 2) {
            EXPECT_EQ(Glyphs()[1].y, 200 + 32);
            EXPECT_EQ(Glyphs()[1].rec->clip.right, 100 + e.GlyphWidth(147));
        }
        std::vector<Seg> want = Dashes(c.lineFrom, 200, 500, 200, 48);
        // The hook is a dashed line of its own from the end point, here 4 dashes of 3 pixels. A
        // hook of 0 must be left out, because Dashes would return one dash of no length for it.
        if (c.hook)
            want = Join(want, Dashes(500, 200, 500, 200 + c.hook, 48));
        EXPECT_EQ(Lines(), want);
        for (const DcRecord* r : Of(DcOp::Line)) {
            EXPECT_EQ(r->penColor, 0x0000C0u); // the DC's text colour
            EXPECT_EQ(r->penWidth, 1);
        }
    }
    // Without the label shown its room stays; too short a line: the label alone.
    Clear();
    e.DrawOctaver(0, 100, 200, 500, 200, 1, 0);
    EXPECT_TRUE(Glyphs().empty());
    EXPECT_EQ(Lines().front().x1, 100 + W + 9);
    Clear();
    // Only 2 pixels remain behind the label and its gap, less than one dash period of 6.
    e.DrawOctaver(0, 100, 200, 100 + W + 9 + 2, 200, 1, 1);
    EXPECT_EQ(Codes(), std::vector<int>{195});
    EXPECT_TRUE(Lines().empty());
    Clear();
    e.DrawOctaver(2, 100, 200, 500, 200, 1, 1);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Marks, TrillLinesTileTheirSegments)
{
    HalfScale(*m_dc); // device units are half the caller's
    CDrawNimb& e = Engine(96); // u = w = 48: d = 24
    const int W = e.GlyphWidth(126), d = 24;
    ASSERT_GT(W, 0);
    POINT end{};
    // 25 segments: five, then two runs of ten, from after the sign.
    const int x2 = 2 * (100 + d + 25 * W + W / 2);
    ASSERT_EQ(e.DrawTrill(&end, 0, 200, 400, x2, 400, 2, 0), &end);
    // Sign, accidental and three runs make five texts. The segments go out at most ten at a time
    // with the odd remainder first: 25 = 5 + 10 + 10.
    auto texts = Of(DcOp::Text);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0]->text, "\xD9");
    EXPECT_EQ(Glyphs()[0].x, 100);
    EXPECT_EQ(texts[1]->text, "i"); // a small flat above
    EXPECT_EQ(texts[1]->pts[0].y, 200 - 48 * 2 / 5);
    const int starts[3] = {100 + d, 100 + d + 5 * W, 100 + d + 15 * W};
    const size_t counts[3] = {5, 10, 10};
    for (int i = 0; i < 3; ++i) {
        const DcRecord& r = *texts[size_t(2 + i)];
        EXPECT_EQ(r.text, std::string(counts[i], '~'));
        // Explicit advances of W keep the segments joined exactly, whatever the font's own
        // spacing.
        EXPECT_EQ(r.advances, std::vector<int>(counts[i], W));
        EXPECT_EQ(r.pts[0].x, starts[i]);
        EXPECT_EQ(r.pts[0].y, 200);
        // With TA_UPDATECP, GDI starts each text at the current position and moves it on by the
        // text's width, so one run begins where the last one ended.
        EXPECT_EQ(r.textAlign, UINT(TA_BASELINE | TA_UPDATECP));
    }
    // The returned point is the end of the last whole segment, not x2. With W = 10, x2 is 758 and
    // the end is 748, which lets a caller go on from there without a gap.
    EXPECT_EQ(end.x, 2 * (100 + d + 25 * W)); // in the caller's units
    EXPECT_EQ(end.y, 400);
    EXPECT_EQ(m_dc->GetTextAlign(), UINT(TA_BASELINE | TA_CENTER));

    // Without the sign the line starts at once; no room: the sign alone.
    Clear();
    // Room for exactly three segments holds all three, so an exact fit counts and the end equals
    // the given x2.
    e.DrawTrill(&end, 10, 200, 400, 200 + 2 * 3 * W, 400, 0, 0);
    EXPECT_EQ(Of(DcOp::Text).size(), 1u);
    EXPECT_EQ(Of(DcOp::Text)[0]->pts[0].x, 100);
    EXPECT_EQ(end.x, 200 + 2 * 3 * W);
    Clear();
    // The room is just the sign's own d pixels. The returned point is then the start, not the
    // place after the sign.
    e.DrawTrill(&end, 0, 200, 400, 200 + 2 * d, 400, 0, 0);
    EXPECT_EQ(Codes(), std::vector<int>{217});
    EXPECT_EQ(end, (POINT{200, 400}));
    // Dashed: the dashes start after the sign, and it ends at the end.
    Clear();
    // The dashed line covers device x 124 to 400. It has no whole segments to round to, so the
    // given end comes back unchanged.
    e.DrawTrill(&end, 0, 200, 400, 800, 400, 0, 1);
    EXPECT_EQ(Lines(), Dashes(100 + d, 200, 400, 200, 48));
    EXPECT_EQ(end, (POINT{800, 400}));
    e.UnSelect();
}

TEST_F(Marks, ArpeggioSegmentsEveryStep)
{
    CDrawNimb& e = Engine(48);
    const int step = e.GlyphStep(126), W = e.GlyphWidth(103);
    POINT end{};
    // From y1 + e while above y2 + e/2.
    e.DrawArpeggioSpan(&end, 100, 200, 999, 200 + 3 * step, 0);
    // The second x, 999 here, has no effect: the segments stay in the column of the first, as the
    // clip boxes and the end point show.
    std::vector<int> ys;
    for (const Glyph& g : Glyphs()) {
        EXPECT_EQ(g.code, 103);
        EXPECT_EQ(g.rec->clip, (RECT{100 - W, g.y - 48, 100 + W, g.y}));
        ys.push_back(g.y);
    }
    // The limit half a step past y2 lets the segment at exactly 3 steps in and keeps the fourth
    // out, so small rounding differences do not change the count.
    EXPECT_EQ(ys, (std::vector<int>{200 + step, 200 + 2 * step, 200 + 3 * step}));
    EXPECT_EQ(end, (POINT{100, 200 + 3 * step}));
    // One segment for a single point; the arrow head adds u/4.
    Clear();
    e.DrawArpeggioSpan(&end, 100, 200, 100, 200, 1);
    EXPECT_EQ(Glyphs().size(), 1u);
    const int y = 200 + step;
    // The arrow head hangs on the last segment: its tip is u/4 = 12 below, its barbs are 4 to
    // either side. The end point moves to the tip.
    EXPECT_EQ(Points(DcOp::Polygon),
              (std::vector<std::vector<POINT>>{Pts({{100, y - 1}, {100 - 4, y - 3}, {100, y + 12}, {100 + 4, y - 3}})}));
    EXPECT_EQ(end, (POINT{100, y + 12}));
    // Upwards: nothing, and the start back.
    Clear();
    e.DrawArpeggioSpan(&end, 100, 200, 100, 150, 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(end, (POINT{100, 200}));
    e.UnSelect();
}

TEST_F(Marks, TheSmallestStaffStillStepsThroughItsSegments)
{
    // u = 1: the music font at 4 pixels, where the segments may have no
    // width. Loops and divisions go by steps of at least a pixel.
    CDrawNimb& e = Engine(1);
    POINT end{};
    e.DrawTrill(&end, 10, 0, 0, 300, 0, 0, 0);
    e.DrawArpeggioSpan(&end, 0, 0, 0, 300, 1);
    size_t glyphs = 0;
    for (const DcRecord* r : Of(DcOp::Text))
        glyphs += r->text.size();
    // At most one glyph per pixel over 300 across and 300 down, plus one for each line. Characters
    // are counted, not records, because a trill run holds several in one text.
    EXPECT_LE(glyphs, size_t(2 * 300 + 2));
    EXPECT_GT(glyphs, 0u);
    e.UnSelect();
}

TEST_F(Marks, EndingBracketsAndTheirNumbers)
{
    // The top line is level at y1 - 36 = 164 even where the ends differ in height. Each hook
    // reaches its own end's y, 200 on the left and 210 on the right. Type 0 has both hooks, 1 the
    // left, 2 the right and 3 neither.
    CDrawNimb& e = Engine(48); // u·3/4 = 36, u/6 = 8, w/4 = 12, pen u/24 = 2
    const int numbers[2] = {1, 2};
    const struct {
        int type;
        std::vector<Seg> lines;
    } cases[] = {
        {0, {{100, 164, 400, 164}, {100, 200, 100, 164}, {400, 164, 400, 210}}},
        {1, {{100, 164, 400, 164}, {100, 200, 100, 164}}},
        {2, {{100, 164, 400, 164}, {400, 164, 400, 210}}},
        {3, {{100, 164, 400, 164}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Clear();
        e.DrawRepeatParenthesisNumbers(100, 200, 400, 210, numbers, 2, c.type, 1);
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(Log()[0].penWidth, 2);
        auto texts = Of(DcOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, "1.2.");
        EXPECT_EQ(texts[0]->face, "Times New Roman");
        EXPECT_EQ(texts[0]->fontHeight, 36);
        EXPECT_EQ(texts[0]->textAlign, UINT(TA_BASELINE));
        // The text starts w/4 = 12 right of the bracket and u/6 = 8 above the left end.
        EXPECT_EQ(texts[0]->pts[0], (POINT{112, 192}));
    }
    Clear();
    e.DrawRepeatParenthesisNumbers(100, 200, 400, 210, numbers, 2, 0, 0);
    EXPECT_TRUE(Of(DcOp::Text).empty());
    // A long list stops before the number that would not fit in fifty bytes.
    std::vector<int> many;
    for (int i = 1; i <= 30; ++i)
        many.push_back(i);
    Clear();
    e.DrawRepeatParenthesisNumbers(100, 200, 400, 210, many.data(), int(many.size()), 0, 1);
    ASSERT_EQ(Of(DcOp::Text).size(), 1u);
    // Nine numbers of two characters and ten of three make 48; "20." would bring it to 51. The
    // list is cut between numbers, so no half number appears.
    EXPECT_EQ(Of(DcOp::Text)[0]->text, "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.");
    e.UnSelect();
}

TEST_F(Marks, TupletNumbersAndBrackets)
{
    CDrawNimb& e = Engine(60); // u = w = 60: 3u/20 = 9, 9u/20 = 27, c = 18, w/10 = 6, w/3 = 20
    for (int type : {1, 3}) {
        Clear();
        // The ends are given right to left and must be swapped as pairs, so that 210 stays with x
        // = 100. The number is centred between them at (250, 220) and lifted by 9.
        e.DrawTuplet(400, 230, 100, 210, 3, type); // taken in x order
        auto texts = Of(DcOp::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, "3");
        EXPECT_EQ(texts[0]->pts[0].y, 220 - 9);
        EXPECT_EQ(Glyphs()[0].x, 250);
        EXPECT_EQ(texts[0]->face, "Times New Roman");
        if (type == 1) {
            EXPECT_TRUE(Lines().empty());
            continue;
        }
        // Hooks up by c, the bracket line broken around the number.
        auto lines = Lines();
        // The order is left hook, left part, right hook, right part. Both parts run inwards, so
        // their second points are the edges of the gap.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], (Seg{100, 210, 100, 192}));
        EXPECT_EQ(lines[2], (Seg{400, 230, 400, 212}));
        const int xa = lines[1].x2, xb = lines[3].x2;
        EXPECT_EQ(250 - xa, xb - 250);
        // The broken line follows the slope of the ends, 20 down over 300 across: a gap edge at xa
        // = 220 would lie at 192 + 120 * 20 / 300 = 200.
        EXPECT_EQ(lines[1].y2, 192 + (xa - 100) * 20 / 300);
        EXPECT_EQ(Log()[1].penWidth, 2);
    }
    // Even types below, bracket hooks down.
    Clear();
    e.DrawTuplet(100, 210, 400, 230, 5, 4);
    EXPECT_EQ(Of(DcOp::Text)[0]->pts[0].y, 220 + 27);
    EXPECT_EQ(Lines()[0], (Seg{100, 210, 100, 228}));
    // Too narrow for the number and w/3: no bracket; type 7: nothing.
    Clear();
    // Only 20 pixels wide, which w/3 = 20 uses up before the number has any room. The number is
    // still drawn.
    e.DrawTuplet(100, 210, 120, 210, 3, 3);
    EXPECT_EQ(Of(DcOp::Text).size(), 1u);
    EXPECT_TRUE(Lines().empty());
    Clear();
    e.DrawTuplet(100, 210, 400, 210, 3, 7);
    e.DrawTuplet(100, 210, 400, 210, 3, 0);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Marks, BowingMarksAntiAliasedOnScreenPlainWhenPrinting)
{
    const struct {
        const char* what;
        // The drawing functions take the engine as an argument, because each pass of the loop
        // below obtains its own.
        std::function<void(CDrawNimb&)> draw;
        size_t lines, fills;
        int printPen;
    } cases[] = {
        {"up-bow", [](CDrawNimb& e) { e.DrawAufstrich(100, 200); }, 1, 0, 2},
        {"down-bow", [](CDrawNimb& e) { e.DrawAbstrich(100, 200); }, 2, 1, 2},
        {"chevrons", [](CDrawNimb& e) { e.DrawTavosh(100, 200); }, 2, 0, 2},
        {"slash", [](CDrawNimb& e) { e.DrawSlash1(100, 200); }, 0, 1, 1},
        {"two slashes", [](CDrawNimb& e) { e.DrawSlash2(100, 200); }, 0, 2, 1},
    };
    for (bool printing : {false, true}) {
        // The mode is set before the engine is obtained, so set-up and drawing of a pass agree on
        // it.
        m_dc->m_bPrinting = printing;
        CDrawNimb& e = Engine(48);
        e.SetColor(0x123456);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (printing ? " printed" : ""));
            Clear();
            c.draw(e);
            EXPECT_EQ(Of(DcOp::Polyline).size(), c.lines);
            EXPECT_EQ(Of(DcOp::Polygon).size(), c.fills);
            for (const DcRecord& r : Log()) {
                EXPECT_EQ(r.antialiased, !printing);
                EXPECT_EQ(r.penColor, 0x123456u);
                if (r.op == DcOp::Polyline) {
                    EXPECT_EQ(r.penWidth, printing ? c.printPen : 2); // u/24
                }
            }
        }
        e.UnSelect();
    }
    // The shapes where they belong (w = u = 48: w/8 = 6, u/4 = 12).
    CDrawNimb& e = Engine(48);
    e.DrawAufstrich(100, 200);
    EXPECT_EQ(Points(DcOp::Polyline), (std::vector<std::vector<POINT>>{Pts({{94, 188}, {100, 212}, {106, 188}})}));
    Clear();
    e.DrawSlash1(100, 200);
    EXPECT_EQ(Points(DcOp::Polygon), (std::vector<std::vector<POINT>>{Pts({{104, 188}, {108, 188}, {96, 212}, {92, 212}})}));
    e.UnSelect();
}

TEST_F(Marks, CursorAndWaveObject)
{
    HalfScale(*m_dc);
    CDrawNimb& e = Engine(96); // u = 48
    e.DrawImageCursor(0, 200, 400);
    // Two lines through the device point (100, 200), horizontal first, each reaching u/2 = 24 to
    // both sides.
    EXPECT_EQ(Lines(), (std::vector<Seg>{{76, 200, 124, 200}, {100, 176, 100, 224}}));
    Clear();
    e.DrawImageCursor(1, 200, 400);
    EXPECT_TRUE(Log().empty());

    // The wave file's icon above the point, 32 pixels square; the box in the
    // caller's units.
    const int icons = plat::test::LiveIconCount();
    e.DrawWaveObject(200, 400);
    auto images = Of(DcOp::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->rc, (RECT{100, 200 - 32, 132, 200}));
    EXPECT_EQ(plat::test::LiveIconCount(), icons);
    RECT box{};
    EXPECT_EQ(e.GetDrawWaveObjectRect(&box, 200, 400), &box);
    // The icon keeps 32 device pixels at any scale, which are 64 of the caller's units under this
    // mapping.
    EXPECT_EQ(box, (RECT{200, 400 - 64, 264, 400}));
    e.UnSelect();
    // An engine without a selected DC has no mapping to convert with, so 32 pixels count as 32
    // units.
    CDrawNimb none;
    none.GetDrawWaveObjectRect(&box, 200, 400);
    EXPECT_EQ(box, (RECT{200, 400 - 32, 232, 400}));
}

TEST_F(Marks, StampsDrawWhatTheirOperationsDraw)
{
    CDrawNimb& e = Engine(48);
    // Stamp codes lie in separate ranges, and the table takes their ends and the places where
    // arguments change. Codes 17 and 18, for instance, are the same note with a different sixth
    // argument, and code 54 is accidental 4.
    const struct {
        int code;
        std::function<void()> draw;
    } cases[] = {
        {1, [&] { e.DrawClef(0, 100, 200, 0, 0); }},
        {3, [&] { e.DrawClef(2, 100, 200, 0, 0); }},
        {10, [&] { e.DrawNote(1, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0); }},
        {11, [&] { e.DrawNote(2, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0); }},
        {14, [&] { e.DrawNote(3, 100, 200, 0, 0, 1, -1, 0, 0, 0, 0); }},
        {17, [&] { e.DrawNote(5, 100, 200, 0, 0, 0, -1, 0, 0, 0, 0); }},
        {18, [&] { e.DrawNote(5, 100, 200, 0, 0, 1, -1, 0, 0, 0, 0); }},
        {30, [&] { e.DrawRest(1, 100, 200); }},
        {34, [&] { e.DrawRest(5, 100, 200); }},
        {50, [&] { e.DrawAccidental(0, 100, 200, 0); }},
        {54, [&] { e.DrawAccidental(4, 100, 200, 0); }},
        {60, [&] { e.DrawDot(100, 200, 1); }},
        {70, [&] { e.DrawBreath(100, 200, 0); }},
        {71, [&] { e.DrawBreath(100, 200, 1); }},
        {80, [&] { e.DrawPizzicato(100, 200); }},
        {81, [&] { e.DrawHarmonics(100, 200); }},
        {82, [&] { e.DrawAufstrich(100, 200); }},
        {83, [&] { e.DrawAbstrich(100, 200); }},
        {84, [&] { e.DrawMartellato(100, 200); }},
        {85, [&] { e.DrawFermata(100, 200, 0); }},
        {86, [&] { e.DrawTavosh(100, 200); }},
        {87, [&] { e.DrawTurnMordent(0, 100, 200, 0, 0, 0); }},
        {88, [&] { e.DrawSlash1(100, 200); }},
        {89, [&] { e.DrawSlash2(100, 200); }},
    };
    // Compares operation, text, points and rectangle, but not pens, colours or clips. The sizes
    // are compared first, so the index stays inside both lists.
    auto same = [](const std::vector<DcRecord>& a, const std::vector<DcRecord>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].op != b[i].op || a[i].text != b[i].text || a[i].pts != b[i].pts || !(a[i].rc == b[i].rc))
                return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Clear();
        e.DrawStamp(c.code, 100, 200);
        // A copy, because the Clear() that follows empties the log for the direct drawing.
        const std::vector<DcRecord> stamp = Log();
        Clear();
        c.draw();
        // Without this, a stamp and an operation that both drew nothing would pass as equal.
        EXPECT_FALSE(stamp.empty());
        EXPECT_TRUE(same(stamp, Log()));
    }
    Clear();
    // Codes in the gaps next to the ranges, where a limit that is off by one would draw something.
    for (int code : {0, 4, 9, 19, 29, 35, 49, 55, 61, 72, 90})
        e.DrawStamp(code, 100, 200);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

// At height 0 the sizes taken from u are 0 as well, so a drawing has to stop before it divides or
// steps by them. The log is checked once at the end and covers all the calls.
TEST_F(Marks, StaffHeightZeroDrawsNothing)
{
    CDrawNimb& e = Engine(0);
    const int numbers[1] = {1};
    CBeamData beam;
    // The flags form a group that can be drawn at other heights, so an empty log is due to the
    // height and not to a refused group.
    beam.Add(0, 100, 0, 0, 20, 0x01, 0);
    beam.Add(50, 100, 0, 0, 20, 0x10, 0);
    e.DrawBeam(&beam);
    e.DrawSmallBeam(&beam);
    e.DrawSlurTie(0, 0, 100, 0, 50, 1);
    for (int t = 0; t < 4; ++t) {
        e.DrawStaccato(t, 10, 10);
        e.DrawLineCresc(t, 0, 10, 100, 10, 1);
        e.DrawRepeatParenthesisNumbers(0, 10, 100, 10, numbers, 1, t, 1);
        e.DrawDynamicNote(t, 10, 10);
        e.DrawBreath(10, 10, t);
    }
    e.DrawDynamicMarks(3, 10, 10);
    e.DrawTurnMordent(0, 10, 10, 0, 1, 1);
    e.DrawTremolo(10, 10, 0, 2);
    e.DrawTremoloSpan(0, 10, 100, 10, 2);
    e.DrawOctaver(0, 0, 10, 100, 10, 1, 1);
    POINT end{};
    // With nothing drawn, both spans give back their start, so a caller that goes on from the end
    // point still has a valid one.
    EXPECT_EQ(*e.DrawTrill(&end, 0, 7, 8, 100, 8, 1, 0), (POINT{7, 8}));
    EXPECT_EQ(*e.DrawArpeggioSpan(&end, 7, 8, 7, 100, 1), (POINT{7, 8}));
    e.DrawTuplet(0, 10, 100, 10, 3, 3);
    e.DrawAufstrich(10, 10);
    e.DrawSlash2(10, 10);
    e.DrawEndMark(0, 10, 10);
    e.DrawVide(10, 10);
    e.DrawImageCursor(0, 10, 10);
    e.DrawWaveObject(10, 10);
    e.DrawStamp(14, 10, 10);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}
