// Beams of beamed groups, slurs and ties on a recording DC.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/drawnimb.h"
#include "display/settings.h"
#include "plat/profile.h"
#include "recording_fixture.h"

using namespace nimbtest;

namespace {

class Beams : public Ops {
protected:
    // At H = 48 on the unit mapping: u = w = 48, T = 192, so the beam is
    // t = 3 thick, levels s = 8 apart, hooks k = 12 long.
    static constexpr int kT = 3, kS = 8, kK = 12;

    struct Note {
        int x, y, down, length;
        BYTE beams;
        int shift = 0;
    };
    static void Fill(CBeamData& g, const std::vector<Note>& notes)
    {
        g.RemoveAll();
        for (const Note& n : notes)
            g.Add(n.x, n.y, 0, n.down, n.length, n.beams, n.shift);
    }
    // The stem's x as DrawNote draws it.
    int StemX(const CDrawNimb& e, int x, bool down) const
    {
        const int W = e.GlyphWidth(207);
        return down ? x - W / 2 : x - W / 2 + W;
    }
    // A beam polygon of a group whose first stem is up, on a level line at y.
    static std::vector<POINT> Flat(int x1, int x2, int y) { return Pts({{x1, y}, {x1, y + kT}, {x2, y + kT}, {x2, y}}); }
};

} // namespace

TEST_F(Beams, LevelsHooksAndTheStemsTheyMeet)
{
    CDrawNimb& e = Engine(48);
    ASSERT_EQ(e.GetTextHeight(), 192);
    const int a = StemX(e, 100, false), b = StemX(e, 200, false), c = StemX(e, 300, false);
    const struct {
        const char* what;
        std::vector<Note> notes;
        std::vector<std::vector<POINT>> beams;
    } cases[] = {
        {"two eighths", {{100, 300, 0, 100, 0x01}, {200, 300, 0, 100, 0x10}}, {Flat(a, b, 200)}},
        {"eighth and two sixteenths",
         {{100, 300, 0, 100, 0x01}, {200, 300, 0, 100, 0x12}, {300, 300, 0, 100, 0x20}},
         {Flat(a, c, 200), Flat(b, c, 200 + kS)}},
        {"a hook pointing right", {{100, 300, 0, 100, 0x02}, {200, 300, 0, 100, 0x10}},
         {Flat(a, b, 200), Flat(a, a + kK, 200 + kS)}},
        {"a short hook between close notes", {{100, 300, 0, 100, 0x02}, {110, 300, 0, 100, 0x10}},
         {Flat(a, a + 10, 200), Flat(a, a + 5, 200 + kS)}},
        {"a hook pointing left",
         {{100, 300, 0, 100, 0x01}, {200, 300, 0, 100, 0x21}, {300, 300, 0, 100, 0x10}},
         {Flat(a, c, 200), Flat(b - kK, b, 200 + kS)}},
        {"a note of the same x counts once",
         {{100, 300, 0, 100, 0x01}, {100, 280, 0, 100, 0x11}, {200, 300, 0, 100, 0x10}},
         {Flat(a, b, 200)}},
        {"heads shifted by a head and by half",
         {{100, 300, 0, 100, 0x01, 1}, {200, 300, 0, 100, 0x10, 4}},
         {Flat(a + e.GlyphWidth(207), b - e.GlyphWidth(207) / 2, 200)}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Clear();
        CBeamData g;
        Fill(g, t.notes);
        e.DrawBeam(&g);
        EXPECT_EQ(Points(DcOp::Polygon), t.beams);
    }

    // The stems of the notes drawn in beam mode reach the beam's edge.
    Clear();
    CBeamData g;
    Fill(g, {{100, 300, 0, 100, 0x01}, {200, 250, 0, 50, 0x10}});
    e.DrawNote(4, 100, 300, 0, 0, 0, 100, 1, 0, 0, 0);
    e.DrawNote(4, 200, 250, 0, 0, 0, 50, 1, 0, 0, 0);
    e.DrawBeam(&g);
    const auto stems = Lines();
    const auto beam = Points(DcOp::Polygon);
    ASSERT_EQ(stems.size(), 2u);
    ASSERT_EQ(beam.size(), 1u);
    EXPECT_EQ(beam[0][0], (POINT{stems[0].x1, stems[0].y2}));
    EXPECT_EQ(beam[0][3], (POINT{stems[1].x1, stems[1].y2}));
    e.UnSelect();
}

TEST_F(Beams, StemsChangingDirectionShareTheirBeams)
{
    // Up, then down: the base level moves so that both beams run on, and the
    // line's end moves by the thickness, so that the lower beam ends on the
    // down stem's tip.
    CDrawNimb& e = Engine(48);
    CBeamData g;
    Fill(g, {{100, 300, 0, 100, 0x02}, {200, 100, 1, 100, 0x20}});
    e.DrawBeam(&g);
    const int a = StemX(e, 100, false), b = StemX(e, 200, true);
    const int ys = 200, ye = 100 + 100 + (8 - 9) * kS - kT;
    auto at = [&](int x) { return ys + (x - a) * (ye - ys) / (b - a); };
    const auto beams = Points(DcOp::Polygon);
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_EQ(beams[0], Pts({{a, at(a)}, {a, at(a) + kT}, {b, at(b) + kT}, {b, at(b)}}));
    EXPECT_EQ(beams[1], Pts({{a, at(a) + kS}, {a, at(a) + kS + kT}, {b, at(b) + kS + kT}, {b, at(b) + kS}}));
    EXPECT_EQ(beams[1][2].y, 200); // the down stem's tip
    e.UnSelect();
}

TEST_F(Beams, DefaultStemsAtTheEndsByTheirBeams)
{
    CDrawNimb& e = Engine(48);
    const struct {
        int beams, item; // item -1: the given length stays
    } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beams);
        Clear();
        CBeamData g;
    Fill(g, {{100, 300, 0, -1, BYTE(c.beams)}, {200, 300, 0, -1, BYTE(c.beams << 4)}});
        e.DrawBeam(&g);
        const auto beams = Points(DcOp::Polygon);
        ASSERT_FALSE(beams.empty());
        const int length = c.item < 0 ? -1 : e.GetDrawInfo(c.item, FALSE);
        EXPECT_EQ(beams[0][0].y, 300 - length);
    }
    e.UnSelect();
}

TEST_F(Beams, GroupsThatCannotBeDrawn)
{
    CDrawNimb& e = Engine(48);
    const std::vector<std::vector<Note>> groups = {
        {{100, 300, 0, 100, 0x01}},                                                      // one note
        {{200, 300, 0, 100, 0x01}, {100, 300, 0, 100, 0x10}},                            // going back
        {{100, 300, 0, 100, 0x01}, {100, 300, 0, 100, 0x10}},                            // one x only
        {{100, 300, 0, 100, 0x11}, {200, 300, 0, 100, 0x10}},                            // arriving at the first
        {{100, 300, 0, 100, 0x01}, {200, 300, 0, 100, 0x11}},                            // leaving the last
        {{100, 300, 0, 100, 0x01}, {150, 300, 0, 100, 0x10}, {200, 300, 0, 100, 0x10}},  // an inner end
    };
    for (const auto& notes : groups) {
        CBeamData g;
        Fill(g, notes);
        e.DrawBeam(&g);
        Fill(g, notes);
        e.DrawSmallBeam(&g);
    }
    // Arrays of different lengths are no group.
    CBeamData odd;
    Fill(odd, {{100, 300, 0, 100, 0x01}, {200, 300, 0, 100, 0x10}});
    odd.m_awHeadShift.RemoveAt(1);
    e.DrawBeam(&odd);
    e.DrawBeam(nullptr);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();
}

TEST_F(Beams, SmallBeams)
{
    CDrawNimb& e = Engine(48);
    const int half = e.GetDrawInfo(17, FALSE), s = e.GetSmallHeadWidth(), shift = e.GetDrawInfo(22, FALSE);
    const int t = e.GetDrawInfo(15, FALSE), sp = e.GetDrawInfo(14, FALSE), k = 12;
    // Stems at the small heads' sides; a negative length is the small notes'
    // default; a hook stays w/4 however close the notes are.
    CBeamData g;
    Fill(g, {{100, 300, 0, -1, 0x02}, {110, 300, 0, -1, 0x10, 1}});
    e.DrawSmallBeam(&g);
    const int a = 100 - half + s, b = 110 + shift - half + s, y = 300 - e.GetDrawInfo(3, FALSE);
    EXPECT_EQ(Points(DcOp::Polygon),
              (std::vector<std::vector<POINT>>{Pts({{a, y}, {a, y + t}, {b, y + t}, {b, y}}),
                                               Pts({{a, y + sp}, {a, y + sp + t}, {a + k, y + sp + t}, {a + k, y + sp}})}));
    e.UnSelect();
}

// ---- Slurs and ties -------------------------------------------------------------------

TEST_F(Beams, SlurControlPointsAndPasses)
{
    // u = 48: E = int((48 / 48.0f) / 0.6) = 1, so two passes.
    CDrawNimb& e = Engine(48);
    // Length 200: r = int(sqrt(200) * 2 * 50 / 100) = 14, bent towards growing y.
    e.DrawSlurTie(300, 200, 100, 200, 50, 1); // taken from left to right
    auto curves = Points(DcOp::Bezier);
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_EQ(curves[0], Pts({{100, 200}, {110, 206}, {120, 213}, {200, 214}}));
    EXPECT_EQ(curves[1], Pts({{200, 214}, {280, 213}, {290, 206}, {300, 200}}));
    EXPECT_EQ(curves[2][3], (POINT{200, 213})); // the apex a pixel nearer: thick in the middle
    EXPECT_EQ(curves[2][1], curves[0][1]);     // the other control points stay
    EXPECT_EQ(Of(DcOp::Bezier)[0]->penWidth, 1); // u/75 = 0: one pixel
    Clear();

    // A negative height bends towards shrinking y.
    e.DrawSlurTie(100, 200, 300, 200, -50, 1);
    curves = Points(DcOp::Bezier);
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_EQ(curves[0], Pts({{100, 200}, {110, 194}, {120, 187}, {200, 186}}));
    Clear();

    // Height 0 still bends by E and passes E + 1 times; without thickening once.
    e.DrawSlurTie(100, 200, 300, 200, 0, 1);
    curves = Points(DcOp::Bezier);
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_EQ(curves[0][3], (POINT{200, 201}));
    EXPECT_EQ(curves[2][3], (POINT{200, 200}));
    Clear();
    e.DrawSlurTie(100, 200, 300, 200, 0, 0);
    EXPECT_EQ(Of(DcOp::Bezier).size(), 2u);
    Clear();

    // A slanted chord: the bend is across it, the ends stay on the points.
    e.DrawSlurTie(100, 100, 300, 300, 50, 1);
    curves = Points(DcOp::Bezier);
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_EQ(curves[0][0], (POINT{100, 100}));
    EXPECT_EQ(curves[1][3], (POINT{300, 300}));
    EXPECT_LT(curves[0][3].x, 200); // below the chord: down and to the left
    EXPECT_GT(curves[0][3].y, 200);
    Clear();

    e.DrawSlurTie(100, 200, 100, 200, 50, 1);
    EXPECT_TRUE(Log().empty());
    e.UnSelect();

    // At 100 percent (u = 24) the curve is not thickened.
    HalfScale(*m_dc);
    CDrawNimb& small = Engine(48);
    small.DrawSlurTie(100, 200, 300, 200, 50, 1);
    EXPECT_EQ(Of(DcOp::Bezier).size(), 2u);
    small.UnSelect();
}

TEST_F(Beams, PrintedSlursTakeTheirPenFromTheProfile)
{
    m_dc->m_bPrinting = TRUE;
    CDrawNimb& e = Engine(48);
    char value[16] = {};
    ASSERT_EQ(GetPrivateProfileString("Nimb", "TieSlurThickness", "", value, sizeof value, disp::kControlProfile), 0u);
    e.DrawSlurTie(100, 200, 300, 200, 50, 1);
    // Missing: written as 0 (a one-pixel pen).
    GetPrivateProfileString("Nimb", "TieSlurThickness", "", value, sizeof value, disp::kControlProfile);
    EXPECT_STREQ(value, "0");
    ASSERT_FALSE(Of(DcOp::Bezier).empty());
    EXPECT_EQ(Of(DcOp::Bezier)[0]->penWidth, 1);
    Clear();
    WritePrivateProfileString("Nimb", "TieSlurThickness", "3", disp::kControlProfile);
    e.DrawSlurTie(100, 200, 300, 200, 50, 1);
    ASSERT_FALSE(Of(DcOp::Bezier).empty());
    EXPECT_EQ(Of(DcOp::Bezier)[0]->penWidth, 3);
    // A negative width is no width.
    Clear();
    WritePrivateProfileString("Nimb", "TieSlurThickness", "-4", disp::kControlProfile);
    e.DrawSlurTie(100, 200, 300, 200, 50, 1);
    ASSERT_FALSE(Of(DcOp::Bezier).empty());
    EXPECT_EQ(Of(DcOp::Bezier)[0]->penWidth, 1);
    e.UnSelect();
}
